// Help: the compiled help (quorvel.chm beside the program) through the HTML Help API at the
// active page's topic; where that cannot open, the HTML file; where neither opens, the message.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/gui/harness/gui.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

using namespace qvgui;

namespace {

std::string BuiltHelp() {
    std::string bytes = ReadWholeFile(QV_HELP_CHM);
    if (bytes.empty()) throw Failure("the compiled help is not built: " QV_HELP_CHM);
    return bytes;
}

std::vector<Window> HelpWindows(const App& app) {
    std::vector<Window> found;
    for (const Window& w : app.OtherWindows())
        if (w.Class() == "HH Parent") found.push_back(w);
    return found;
}

// The topics Wine's HTML Help resolved context numbers to, in order (its htmlhelp channel).
std::vector<std::string> ResolvedTopics() {
    std::vector<std::string> topics;
    std::istringstream log(WineLog());
    const std::string mark = "FindContextAlias returning \"";
    for (std::string line; std::getline(log, line);) {
        size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        size_t from = at + mark.size();
        topics.push_back(line.substr(from, line.find('"', from) - from));
    }
    return topics;
}

// The program with the compiled help beside it, Wine's HTML Help tracing what it resolves.
std::unique_ptr<App> StartTracingHelp() {
    ScopedWineDebug debug("+htmlhelp");
    return std::make_unique<App>(App::Start(Fixture("basic").File("quorvel.chm", BuiltHelp())));
}

TEST(Help, EachPageOpensItsOwnTopicOfTheCompiledHelp) {
    const struct {
        const char* tab;
        const char* trace;
        const char* topic;
    } kPages[] = {{"Conversion", "Help context 0x20002\n", "/conversion.htm"},
                  {"Prefixes", "Help context 0x20003\n", "/prefixes.htm"},
                  {"Category Manager", "Help context 0x20004\n", "/category_manager.htm"},
                  {"Unit Manager", "Help context 0x20005\n", "/unit_manager.htm"},
                  {"About", "Help context 0x20001\n", "/about.htm"}};
    std::unique_ptr<App> app = StartTracingHelp();
    std::vector<std::string> expected;
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.tab);
        app->Tab(page.tab);
        app->ClearTrace();
        app->Click(IDHELP);
        EXPECT_EQ(app->Trace(), (std::vector<std::string>{page.trace}));
        std::vector<Window> help = HelpWindows(*app);
        ASSERT_EQ(help.size(), 1u) << "one help window, reused for every page";
        EXPECT_EQ(help[0].Caption(), "Quorvel Converter Help");
        EXPECT_TRUE(help[0].Visible());
        EXPECT_EQ(app->OtherWindows().size(), 1u) << "no message besides the help window";
        expected.push_back(page.topic);
        EXPECT_EQ(ResolvedTopics(), expected);
    }
    // F1 asks for the same topic as the Help button.
    app->Tab("Unit Manager");
    app->ClearTrace();
    app->Key(VK_F1);
    EXPECT_EQ(app->Trace(), (std::vector<std::string>{"Help context 0x20005\n"}));
    expected.push_back("/unit_manager.htm");
    EXPECT_EQ(ResolvedTopics(), expected);
    app->Exit();
    EXPECT_EQ(app->ExitCode(), 0);
}

TEST(Help, OpensFromAProgramFolderTheCodePageCannotSpell) {
    App app = App::Start(Fixture("basic").WideLeaf(kCyrillicLeaf).File("quorvel.chm", BuiltHelp()));
    app.Tab("About");
    app.ClearTrace();
    app.Click(IDHELP);
    EXPECT_EQ(app.Trace(), (std::vector<std::string>{"Help context 0x20001\n"}));
    std::vector<Window> help = HelpWindows(app);
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0].Caption(), "Quorvel Converter Help");
    EXPECT_EQ(app.OtherWindows().size(), 1u) << "no message besides the help window";
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(Help, WhenNeitherHelpFileOpensTheMessageSaysSo) {
    const struct {
        const char* name;
        bool chm;
        std::string bytes;
    } kCases[] = {{"no help files", false, ""}, {"a damaged compiled help", true, std::string(4096, 'x')}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FolderPlan plan = Fixture("basic").Without("quorvel.htm");
        if (c.chm) plan.File("quorvel.chm", c.bytes);
        App app = App::Start(plan);
        app.Tab("Category Manager");
        app.ClearTrace();
        app.Click(IDHELP);
        EXPECT_EQ(app.TraceCount("Help context 0x20004\n"), 1);
        MsgBox box = app.WaitMessageBox();
        EXPECT_EQ(box.Caption(), "quorvel");
        EXPECT_EQ(box.Text(), "Failed to launch help.");
        EXPECT_EQ(box.GetIcon(), Icon::Exclamation);
        EXPECT_EQ(box.Buttons(), (std::vector<int>{IDOK}));
        box.Press(IDOK);
        EXPECT_TRUE(HelpWindows(app).empty());
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);
    }
}

} // namespace

namespace {

// A window F1 is pressed in, opened from a page as a user opens it; close answers it again.
struct HelpWindowCase {
    const char* name;
    const char* tab;
    std::function<Window(const App&)> open;
    int close; // the button that closes it
    const char* trace;
    const char* topic;
};

Window ClickFor(const App& app, int button, int templateId) {
    app.Click(button);
    return app.WaitDialog(templateId);
}

Window ClickForMessage(const App& app, int button) {
    app.Click(button);
    return app.WaitMessageBox();
}

// The amount box of the unit dialog: Save with the amount left at 0.
Window AmountRefused(const App& app) {
    Window dlg = ClickFor(app, IDC_ADD, IDD_UNIT);
    dlg.Click(IDOK);
    return app.WaitMessageBox();
}

// The Conversion page's field exchange refuses a quantity that is no number.
Window QuantityRefused(const App& app) {
    app.Edit(IDC_SOURCEQTY).Type("abc");
    app.Click(IDC_CALCULATE);
    return app.WaitMessageBox();
}

// Cancels the dialogs still open besides the sheet and the help window.
void CancelDialogs(const App& app) {
    for (const Window& w : app.OtherWindows()) {
        std::vector<int> ids = w.ChildIds();
        if (w.Class() != "HH Parent" && std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end())
            w.Click(IDCANCEL);
    }
}

TEST(Help, F1InTheManagersDialogsAndInMessageBoxesOpensTheTopicOfTheirPageOnce) {
    const HelpWindowCase kCases[] = {
        {"Add Unit", "Unit Manager", [](const App& a) { return ClickFor(a, IDC_ADD, IDD_UNIT); }, IDCANCEL,
         "Help context 0x20005\n", "/unit_manager.htm"},
        {"Edit Unit", "Unit Manager", [](const App& a) { return ClickFor(a, IDC_EDIT_UNIT, IDD_UNIT); },
         IDCANCEL, "Help context 0x20005\n", "/unit_manager.htm"},
        {"the unit dialog's amount message", "Unit Manager", AmountRefused, IDOK, "Help context 0x20005\n",
         "/unit_manager.htm"},
        {"Delete Unit's question", "Unit Manager",
         [](const App& a) { return ClickForMessage(a, IDC_DELETE); }, IDNO, "Help context 0x20005\n",
         "/unit_manager.htm"},
        {"Add Category", "Category Manager",
         [](const App& a) { return ClickFor(a, IDC_ADD, IDD_CATEGORY_NAME); }, IDCANCEL,
         "Help context 0x20004\n", "/category_manager.htm"},
        {"Rename Category", "Category Manager",
         [](const App& a) { return ClickFor(a, IDC_RENAME_CATEGORY, IDD_CATEGORY_NAME); }, IDCANCEL,
         "Help context 0x20004\n", "/category_manager.htm"},
        {"Delete Category's question", "Category Manager",
         [](const App& a) { return ClickForMessage(a, IDC_DELETE); }, IDNO, "Help context 0x20004\n",
         "/category_manager.htm"},
        {"the Conversion page's number message", "Conversion", QuantityRefused, IDOK,
         "Help context 0x20002\n", "/conversion.htm"},
    };
    std::unique_ptr<App> app = StartTracingHelp();
    std::vector<std::string> expected;
    for (const HelpWindowCase& c : kCases) {
        SCOPED_TRACE(c.name);
        app->Tab(c.tab);
        Window window = c.open(*app);
        app->ClearTrace();
        app->Key(VK_F1);
        EXPECT_EQ(app->Trace(), (std::vector<std::string>{c.trace}));
        expected.push_back(c.topic);
        EXPECT_EQ(ResolvedTopics(), expected) << "the topic is asked for once";
        std::vector<Window> help = HelpWindows(*app);
        ASSERT_EQ(help.size(), 1u);
        EXPECT_TRUE(help[0].Visible());
        // No message that the help failed, not even one owned by the window F1 was pressed in.
        for (const Window& w : app->OtherWindows()) EXPECT_NE(MsgBox(w).Text(), "Failed to launch help.");
        ASSERT_TRUE(window.Exists());
        if (c.close == IDCANCEL)
            window.Click(IDCANCEL);
        else
            MsgBox(window).Press(c.close);
        CancelDialogs(*app);
    }
    app->Exit();
    EXPECT_EQ(app->ExitCode(), 0);
}

} // namespace
