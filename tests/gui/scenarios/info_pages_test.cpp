// The two information pages: Prefixes shows PREFIXES.TXT from the program's folder, About
// shows the title.
#include <gtest/gtest.h>

#include <cstdio>

#include "res/version.h"
#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

const int kPrefixesField = 1006;

TEST(Prefixes, ShowsTheFileBesideTheProgramNotTheOneInTheDataFolder) {
    const std::string text = "Prefix\tSymbol\tFactor\r\nkilo\tk\t10^3\r\nmilli\tm\t10^-3\r\n";
    // Both folders hold a PREFIXES.TXT, with different texts, and DataDir points at data\, so the
    // text in the field tells which file was read.
    App app = App::Start(Fixture("basic")
                             .TablesIn("data")
                             .Ini("[Main]\r\nRootDir={dir}\r\nDataDir={dir}data\\\r\n")
                             .Prefixes(text)
                             .File("data\\PREFIXES.TXT", "the data folder's copy"));
    app.Tab("Prefixes");
    EditBox field = app.Edit(kPrefixesField);
    EXPECT_EQ(field.Text(), text); // shown exactly as stored, CR LF included
    EXPECT_TRUE(field.ReadOnly());
    app.Exit();
}

// A text longer than the field has the vertical scroll bar beside it, which brings its last line
// into view.
TEST(Prefixes, ALongTextHasAVerticalScrollBarThatReachesItsEnd) {
    std::string text;
    for (int i = 1; i <= 48; ++i) text += "line " + std::to_string(i) + "\r\n";
    App app = App::Start(Fixture("basic").Prefixes(text));
    app.Tab("Prefixes");
    EditBox field = app.Edit(kPrefixesField);
    EXPECT_NE(field.Style() & WS_VSCROLL, 0);
    RECT window, client;
    GetWindowRect(field.Hwnd(), &window);
    GetClientRect(field.Hwnd(), &client);
    EXPECT_GE((window.right - window.left) - client.right, GetSystemMetrics(SM_CXVSCROLL))
        << "no room for the bar";
    // What the bar sends when it is dragged to its end.
    PostMessageA(field.Hwnd(), WM_VSCROLL, SB_BOTTOM, 0);
    app.Idle();
    EXPECT_GT(field.FirstVisibleLine(), 20);
    app.Exit();
}

TEST(Prefixes, AMissingEmptyOrZeroCutFileShowsWhatItHolds) {
    const struct {
        const char* name;
        bool present;
        // A std::string with an explicit length, because a plain literal would end at the zero
        // byte. The 17 bytes are 4 + 2 for the first line, 4 for mega, the zero, then 4 + 2; the
        // 10 before the zero are shown.
        std::string bytes;
        std::string shown;
    } kCases[] = {
        {"missing", false, "", ""},
        {"empty", true, "", ""},
        {"zero byte inside", true, std::string("kilo\r\nmega\0giga\r\n", 17), "kilo\r\nmega"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FolderPlan plan = Fixture("basic");
        if (c.present) plan.Prefixes(c.bytes);
        App app = App::Start(plan);
        // Checks the setup: the fixture brings no PREFIXES.TXT of its own in the missing case, and
        // an empty text still creates a file.
        ASSERT_EQ(app.Dir().Exists("PREFIXES.TXT"), c.present);
        app.Tab("Prefixes");
        EXPECT_EQ(app.Edit(kPrefixesField).Text(), c.shown);
        EXPECT_TRUE(app.OtherWindows().empty());
        app.Exit();
    }
}

// A long file shows its first 64 KB, cut after the last whole line in them, and a line that says
// the rest was left out; a file of exactly 64 KB is shown whole. The page appears within the
// harness's wait, where reading 10 MB into the field took seconds.
TEST(Prefixes, ALongFileShowsItsFirst64KbAndSaysTheRestWasLeftOut) {
    const std::string note =
        "\r\n[The rest of PREFIXES.TXT was left out: this page shows only its first 64 KB.]\r\n";
    std::string lines; // 13-byte lines: the 64 KB end 3 bytes into line 5042
    // Stops at the first whole line reaching 10 MB: 806597 lines, 10485761 bytes. The numbers stay
    // within eight digits, so each line is 13 bytes and fits the buffer with its terminator.
    for (int i = 0; lines.size() < 10u * 1024 * 1024; ++i) {
        char line[16];
        snprintf(line, sizeof line, "pre%08d\r\n", i);
        lines += line;
    }
    const std::string oneLine(10u * 1024 * 1024, 'k');
    // 65535 bytes and a line feed make exactly 65536. The limit then falls right after a line end,
    // so one byte more costs that byte alone and adds the note.
    const std::string exact = lines.substr(0, 64 * 1024 - 1) + "\n";
    const struct {
        const char* name;
        std::string bytes;
        // Integer division gives the whole lines: 65536 / 13 is 5041, and 5041 * 13 keeps 65533
        // bytes. With no line break there is nothing to cut back to, so all 65536 bytes stay.
        std::string shown;
    } kCases[] = {
        {"10 MB of lines", lines, lines.substr(0, 65536 / 13 * 13) + note},
        {"10 MB without a line break", oneLine, oneLine.substr(0, 65536) + note},
        {"exactly 64 KB", exact, exact},
        {"one byte over", exact + "x", exact + note},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        App app = App::Start(Fixture("basic").Prefixes(c.bytes));
        app.Tab("Prefixes");
        EXPECT_EQ(app.Edit(kPrefixesField).Text(), c.shown);
        EXPECT_TRUE(app.OtherWindows().empty());
        app.Exit();
    }
}

TEST(Prefixes, TabbingIntoTheFieldShowsItsStartWithNothingSelected) {
    std::string text;
    // Eighty lines, so that the field has something to scroll through.
    for (int i = 1; i <= 80; ++i) text += "line " + std::to_string(i) + "\r\n";
    App app = App::Start(Fixture("basic").Prefixes(text));
    app.Tab("Prefixes");
    EditBox field = app.Edit(kPrefixesField);
    field.Focus();
    // Page Down moves the caret and the view away from the start, so the zeros expected below can
    // come only from entering the field again.
    for (int i = 0; i < 3; ++i) app.Key(VK_NEXT);
    ASSERT_GT(field.FirstVisibleLine(), 0) << "the field did not scroll, so the check below proves nothing";
    // Focus has to leave the field first, since it is the return that is tested.
    app.Sheet().Item(IDCANCEL).Focus();
    field.Focus();
    // Equal ends mean no selection. A dialog normally selects an edit field's whole text when Tab
    // enters it.
    EXPECT_EQ(field.Selection(), std::make_pair(0, 0));
    EXPECT_EQ(field.FirstVisibleLine(), 0);
    app.Exit();
}

TEST(Prefixes, TheFileIsReadOnceARun) {
    App app = App::Start(Fixture("basic").Prefixes("first\r\n"));
    app.Tab("Prefixes");
    // Rewritten after the page has shown the first text. Leaving the tab and coming back would
    // bring up "second" if the file were read again.
    app.Dir().Write("PREFIXES.TXT", "second\r\n");
    app.Tab("About");
    app.Tab("Prefixes");
    EXPECT_EQ(app.Edit(kPrefixesField).Text(), "first\r\n");
    app.Exit();
}

TEST(About, ShowsTheTitleWithoutAmpersandProcessing) {
    App app = App::Start(Fixture("basic"));
    Window about = app.Tab("About");
    EXPECT_EQ(about.Caption(), "About");
    Control title = about.Item(1025);
    EXPECT_EQ(title.Text(), QV_NAME_AND_VERSION);
    EXPECT_TRUE(title.Visible());
    EXPECT_NE(title.Style() & SS_NOPREFIX, 0);
    app.Exit();
}

} // namespace
