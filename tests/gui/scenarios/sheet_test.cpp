// The main window: its tabs, its button row, how it ends, and help for each page.
#include <gtest/gtest.h>

#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const std::vector<std::string> kTabs = {"Conversion", "Prefixes", "Category Manager", "Unit Manager",
                                        "About"};

TEST(Sheet, TheFiveTabsReadInOrderAndTheFirstIsActive) {
    App app = App::Start(Fixture("basic"));
    EXPECT_EQ(app.Tabs(), kTabs);
    EXPECT_EQ(app.CurrentTab(), "Conversion");
    // The first page's template is captioned "Convert"; the tab is relabelled.
    EXPECT_EQ(app.Page().Caption(), "Convert");
    app.Exit();
}

TEST(Sheet, TheButtonRowShowsExitAndHelpOnly) {
    App app = App::Start(Fixture("basic"));
    Window sheet = app.Sheet();
    std::vector<std::string> shown;
    for (const Control& c : sheet.Children())
        if (c.Class() == "Button" && c.Visible()) shown.push_back(c.Text());
    EXPECT_EQ(shown, (std::vector<std::string>{"Exit", "Help"}));
    EXPECT_FALSE(sheet.Item(IDOK).Enabled());
    EXPECT_FALSE(sheet.Item(12321).Visible()); // Apply
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Sheet, EnterOnAnyPageDoesNotEndTheProgramEscapeDoes) {
    App app = App::Start(Fixture("basic"));
    for (const std::string& tab : kTabs) {
        SCOPED_TRACE(tab);
        app.Tab(tab);
        app.Enter();
        EXPECT_TRUE(app.Sheet().Exists());
        EXPECT_EQ(app.CurrentTab(), tab);
        EXPECT_TRUE(app.OtherWindows().empty());
    }
    app.Esc();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Sheet, TheCloseBoxEndsTheProgramAsExitDoes) {
    App app = App::Start(Fixture("basic"));
    app.Tab("About");
    app.CloseBox();
    EXPECT_EQ(app.ExitCode(), 0);
}

// The help viewer may or may not start in the test's Wine; what the program asked for is
// what counts, and a box saying it could not start is answered.
void DismissHelpFailure(const App& app) {
    for (const Window& w : app.OtherWindows()) {
        MsgBox box(w);
        if (box.Text() == "Failed to launch help.") box.Press(IDOK);
    }
}

TEST(Sheet, HelpAsksForThePagesOwnTopic) {
    App app = App::Start(Fixture("basic"));
    const struct {
        const char* tab;
        const char* trace;
    } kTopics[] = {{"Conversion", "Help context 0x20002\n"},
                   {"Prefixes", "Help context 0x20003\n"},
                   {"Category Manager", "Help context 0x20004\n"},
                   {"Unit Manager", "Help context 0x20005\n"},
                   {"About", "Help context 0x20001\n"}};
    for (const auto& topic : kTopics) {
        SCOPED_TRACE(topic.tab);
        app.Tab(topic.tab);
        app.ClearTrace();
        app.Click(IDHELP);
        EXPECT_EQ(app.TraceCount(topic.trace), 1);
        DismissHelpFailure(app);
    }
    app.Exit();
}

TEST(Sheet, F1OnTheUnitManagerAsksForItsTopicOnce) {
    App app = App::Start(Fixture("basic"));
    app.Tab("Unit Manager");
    app.ClearTrace();
    app.Key(VK_F1);
    std::vector<std::string> trace = app.Trace();
    EXPECT_EQ(trace, (std::vector<std::string>{"Help context 0x20005\n"}));
    DismissHelpFailure(app);
    app.Exit();
}

} // namespace
