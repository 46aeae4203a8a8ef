// The harness itself, driven against its probe program: every action must reach the
// program as a user's does, and must return only once the program has dealt with it.
#include <gtest/gtest.h>

#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

// The Harness tests start the probe program, act on it as a user would, and then check both what
// its controls show and which trace lines it sent. The counts of trace lines are exact, so a
// notice given twice fails just as one that never came. Since no test sleeps between an action and
// its check, each harness call has to wait for its own effect. The IniFile test needs no process,
// and the TraceView test runs the viewer itself with its output in a pipe.
App StartProbe() { return App::Start(Fixture("").Program(QV_PROBE_EXE)); }

TEST(Harness, ReadsTheSheetAndItsTabs) {
    App app = StartProbe();
    EXPECT_EQ(app.Sheet().Caption(), "Probe");
    EXPECT_EQ(app.Tabs(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(app.CurrentTab(), "Alpha");
    EXPECT_EQ(app.Sheet().Button(IDCANCEL).Text(), "Exit");
    // SheetCallback in the probe hides OK and renames Cancel while the sheet is being set up, so
    // both must be in place by the time Start returns.
    EXPECT_FALSE(app.Sheet().Item(IDOK).Visible());
    EXPECT_EQ(app.TraceCount("Probe start\n"), 1);
    // A property sheet creates a page only when it is first shown, so only Alpha has been
    // initialised here.
    EXPECT_EQ(app.TraceCount("Alpha init\n"), 1);
    app.Exit();
    // 7 is what the probe's WinMain returns, after it has sent "Probe end". Together they show
    // that the process ran to its own end.
    EXPECT_EQ(app.ExitCode(), 7);
    EXPECT_EQ(app.Trace().back(), "Probe end\n");
}

TEST(Harness, SelectingAnItemGivesOneSelectionNoticeAndWaitsForItsHandler) {
    App app = StartProbe();
    ListBox list = app.List(1001);
    // The list box's own word sort: hyphens are ignored, "_" sorts before letters.
    std::vector<std::string> names = list.Names();
    // ASSERT, not EXPECT: with fewer than four names the iterators below would run past the end of
    // the vector.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"chain", "foot", "foot_2", "Foot-pound"}));
    list.Select("span");                           // below the visible rows: the list is scrolled first
    EXPECT_EQ(app.TraceCount("Select span\n"), 1); // the handler sleeps; Select waited for it
    EXPECT_EQ(list.SelectedName(), "span");
    EXPECT_TRUE(list.HasFocus());
    list.Select("Inch");
    EXPECT_EQ(app.TraceCount("Select Inch\n"), 1);
    // "parsec" is not among the names AlphaProc puts in the list, so Select has to throw instead
    // of leaving the old selection in place unnoticed.
    EXPECT_THROW(list.Select("parsec"), Failure);
    app.Exit();
}

TEST(Harness, TypingAndFocusGiveTheFieldsTheirNotices) {
    App app = StartProbe();
    app.Edit(1002).Type("12.5");
    EXPECT_EQ(app.Edit(1002).Text(), "12.5");
    EXPECT_EQ(app.TraceCount("Setfocus 1002\n"), 1);
    EXPECT_EQ(app.FocusedControl().Id(), 1002);
    app.Edit(1002).Type("7"); // types over the old text, as after tabbing into the field
    EXPECT_EQ(app.Edit(1002).Text(), "7");
    app.Focus(1001);
    // The count covers the whole run so far, so 1 also shows that the second Type did not take the
    // focus away from the field and give it back.
    EXPECT_EQ(app.TraceCount("Killfocus 1002\n"), 1);
    EXPECT_EQ(app.FocusedControl().Id(), 1001);
    // There is no character to send here, yet the "7" must still go: an empty text clears the
    // field.
    app.Edit(1002).Type("");
    EXPECT_EQ(app.Edit(1002).Text(), "");
    app.Exit();
}

TEST(Harness, AnswersAQuestionBox) {
    App app = StartProbe();
    app.Click(1003);
    // The probe is still inside MessageBoxA in its handler for 1003. Click therefore has to return
    // while that command is unfinished, or the box could never be answered from here.
    MsgBox box = app.WaitMessageBox();
    EXPECT_EQ(box.Caption(), "Delete a record");
    EXPECT_EQ(box.Text(), "Are you sure?");
    EXPECT_EQ(box.GetIcon(), Icon::Question);
    EXPECT_EQ(box.Buttons(), (std::vector<int>{IDYES, IDNO}));
    EXPECT_THROW(app.Click(1004), Failure); // the sheet is behind the box: no user can click there
    box.Press(IDNO);
    // MessageBoxA returns the id of the pressed button: IDNO is 7 and IDYES, below, is 6. The
    // probe sends the line after the box has closed, so Press must wait for more than the closing.
    EXPECT_EQ(app.TraceCount("Answer 7\n"), 1);
    app.Click(1003);
    app.WaitMessageBox().Press(IDYES);
    EXPECT_EQ(app.TraceCount("Answer 6\n"), 1);
    app.Exit();
}

TEST(Harness, TellsTheIconsApart) {
    App app = StartProbe();
    app.Tab("Beta");
    EXPECT_EQ(app.TraceCount("Beta setactive\n"), 1);
    // One click opens four boxes in a row from a single handler in BetaProc. Button 1005 is on the
    // Beta page, so the tab has to be changed first.
    app.Click(1005);
    const struct {
        const char* text;
        Icon icon;
    } kBoxes[] = {{"Stop", Icon::Hand},
                  {"Warning", Icon::Exclamation},
                  {"Information", Icon::Asterisk},
                  {"Plain", Icon::None}};
    for (const auto& expected : kBoxes) {
        SCOPED_TRACE(expected.text);
        // The next box opens only after the last one is pressed, so the order of kBoxes must be
        // that of the calls in BetaProc. A wait that found the box just closed would fail on its
        // text.
        MsgBox box = app.WaitMessageBox();
        EXPECT_EQ(box.Text(), expected.text);
        EXPECT_EQ(box.Caption(), "gui_probe");
        EXPECT_EQ(box.GetIcon(), expected.icon);
        EXPECT_EQ(box.Buttons(), (std::vector<int>{IDOK}));
        box.Press(IDOK);
    }
    EXPECT_EQ(app.TraceCount("Warned\n"), 1);
    app.Exit();
}

TEST(Harness, FindsADialogByItsTemplate) {
    App app = StartProbe();
    app.Click(1004);
    // 210 is the number of the dialog template that AlphaProc passes to DialogBoxParamA, not a
    // control id.
    Window dialog = app.WaitDialog(210);
    EXPECT_EQ(dialog.Caption(), "Probe Name");
    dialog.Edit(1011).Type("Speed");
    dialog.Click(IDOK);
    // This is checked at once, with no wait of its own, so Click may return only when the dialog
    // is gone.
    EXPECT_FALSE(dialog.Exists());
    EXPECT_EQ(app.TraceCount("Name Speed\n"), 1);
    app.Click(1004);
    app.WaitDialog(210).Click(IDCANCEL);
    EXPECT_EQ(app.TraceCount("Cancelled\n"), 1);
    // Enter reaches the dialog manager, which presses the default button.
    app.Click(1004);
    Window again = app.WaitDialog(210);
    again.Edit(1011).Type("Area");
    app.Enter();
    EXPECT_FALSE(again.Exists());
    // "Name Area" tells OK from Cancel: both would close the dialog, but only OK reports the typed
    // name.
    EXPECT_EQ(app.TraceCount("Name Area\n"), 1);
    app.Exit();
}

TEST(Harness, APageThatRefusesToBeLeftStaysActive) {
    App app = StartProbe();
    // "stay" is the one text for which AlphaProc refuses PSN_KILLACTIVE. It shows its warning
    // first, so Tab must return with the box still open.
    app.Edit(1002).Type("stay");
    app.Tab("Beta");
    MsgBox box = app.WaitMessageBox();
    EXPECT_EQ(box.Text(), "Please enter a number.");
    EXPECT_EQ(box.GetIcon(), Icon::Exclamation);
    box.Press(IDOK);
    EXPECT_EQ(app.CurrentTab(), "Alpha");
    // The refusal comes before Beta is activated, so its page must not have seen PSN_SETACTIVE at
    // all.
    EXPECT_EQ(app.TraceCount("Beta setactive\n"), 0);
    app.Edit(1002).Type("1");
    Window beta = app.Tab("Beta");
    EXPECT_EQ(beta.Caption(), "Beta");
    EXPECT_EQ(app.CurrentTab(), "Beta");
    // Two notices: the first was refused with "stay" in the field, the second accepted with "1".
    EXPECT_EQ(app.TraceCount("Alpha killactive\n"), 2);
    EXPECT_EQ(app.Edit(1006).Text(), "first line\r\nsecond line");
    app.Exit();
}

TEST(Harness, EndsTheSheetEachWayAUserCan) {
    {
        App app = StartProbe();
        app.Enter(); // OK is disabled: Enter does nothing
        EXPECT_TRUE(app.Sheet().Exists());
        // Esc counts as the sheet's Cancel button and ends the program, so ExitCode can be read
        // without a call to Exit. The second way out needs a new probe for the same reason.
        app.Esc();
        EXPECT_EQ(app.ExitCode(), 7);
    }
    {
        App app = StartProbe();
        app.CloseBox();
        EXPECT_EQ(app.ExitCode(), 7);
    }
}

TEST(Harness, TimesOutRatherThanHangs) {
    App app = StartProbe();
    // Three waits of 300 ms come to about 900 ms, so the limit of 3000 below leaves room for a
    // slow machine but not for waits of normal length.
    ScopedTimeout shortWaits(300);
    DWORD start = GetTickCount();
    EXPECT_THROW(app.WaitMessageBox(), Failure);
    EXPECT_THROW(app.WaitDialog(210), Failure);
    EXPECT_THROW(app.WaitDialog(999), Failure); // no such template at all
    // The unsigned subtraction stays right even if GetTickCount wraps round to 0 between the two
    // calls.
    EXPECT_LT(GetTickCount() - start, 3000u);
    app.Exit();
}

TEST(Harness, WithoutTheTraceWindowNothingIsRecorded) {
    App app = App::Start(Fixture("").Program(QV_PROBE_EXE).NoTraceWindow());
    // The probe finds no window to report to and drops its lines. Select must work all the same,
    // so it cannot depend on the trace to know when the handler is done.
    app.List(1001).Select("foot");
    EXPECT_TRUE(app.Trace().empty());
    app.Exit();
}

TEST(Harness, MakesTheProgramFolderAsAsked) {
    App app = App::Start(Fixture("")
                             .Program(QV_PROBE_EXE)
                             .Ini("[Main]\r\nRootDir={dir}\r\n")
                             .File("sub\\NOTE.TXT", std::string("a\0b", 3))
                             .Without("QUORVEL.INI.none"));
    // The reference is used after Exit too: the folder belongs to app and outlives the process.
    Folder& dir = app.Dir();
    EXPECT_EQ(dir.Path().back(), '\\');
    // The length 3 is given because the text holds a zero byte; without it the string would end
    // after "a".
    EXPECT_EQ(dir.Read("sub\\NOTE.TXT"), std::string("a\0b", 3));
    EXPECT_EQ(app.Ini().Keys(), (std::vector<std::string>{"Main/RootDir"}));
    // Section and key are found whatever their case, and {dir} has been replaced by the folder's
    // path with its ending backslash.
    EXPECT_EQ(app.Ini().Get("main", "ROOTDIR"), dir.Path());
    app.Exit();

    std::string before = dir.Path();
    // The move is made after Exit, when the probe no longer runs. The second start then takes the
    // folder at its new place through SharedDir.
    dir.MoveTo("moved");
    EXPECT_NE(dir.Path(), before);
    EXPECT_TRUE(dir.Exists("sub\\NOTE.TXT"));
    App again = App::Start(app.SharedDir());
    EXPECT_EQ(again.Tabs().size(), 2u);
    again.Exit();
}

TEST(Harness, MakesFixtureTablesAndReadsThemBack) {
    App app = App::Start(Fixture("basic").Program(QV_PROBE_EXE).TablesIn("data"));
    EXPECT_TRUE(app.Dir().Exists("data\\UNIT.CDX"));
    std::vector<std::string> categories;
    for (const Row& row : app.Table("CATEGORY.DBF"))
        categories.push_back(row.at("ID") + " " + row.at("NAME"));
    EXPECT_EQ(categories,
              (std::vector<std::string>{"100 Length", "101 Weight", "102 Fuel_Economy", "103 Volume"}));
    std::vector<std::string> length;
    // The tag gives the order by name within a category. "league" has HIDE set to Y and must still
    // be read, since hiding is the program's affair and not the reader's.
    for (const Row& row : app.Table("UNIT.DBF", "CATID_NAME"))
        if (row.at("CATID") == "100") length.push_back(row.at("NAME") + " " + row.at("HIDE"));
    EXPECT_EQ(length, (std::vector<std::string>{"foot N", "inch N", "league Y", "meter N", "mile N"}));
    std::vector<Row> units = app.Table("UNIT.DBF", "ID");
    // ASSERT, because units[3] is read next.
    ASSERT_EQ(units.size(), 10u);
    EXPECT_EQ(units[3].at("NAME"), "mile");
    // The number is compared as stored text, so each digit and the form of the exponent count:
    // 1.609344E+003 is 1609.344.
    EXPECT_EQ(units[3].at("QTYSTRING"), "1.609344000000000E+003");
    EXPECT_THROW(app.Table("NONE.DBF"), Failure);
    app.Exit();
}

TEST(IniFile, ReadsSectionsKeysAndValuesInFileOrder) {
    // The text mixes CR LF with bare LF and has blanks around a key and its value, an empty line
    // and a comment. None of these may show up in the keys or values.
    IniFile ini = IniFile::Parse("[Main]\r\nRootDir=C:\\APP\\\r\n DataDir = D:\\DATA \r\n\r\n"
                                 "; note\n[Last]\nCategory=Length\nLength_Source=\n");
    EXPECT_EQ(ini.Keys(), (std::vector<std::string>{"Main/RootDir", "Main/DataDir", "Last/Category",
                                                    "Last/Length_Source"}));
    EXPECT_EQ(ini.Get("Main", "DataDir"), "D:\\DATA");
    EXPECT_TRUE(ini.Has("last", "length_source"));
    // A key with nothing after "=" is present with an empty value, so the default "x" is not used.
    // Only a missing key gives the default.
    EXPECT_EQ(ini.Get("Last", "Length_Source", "x"), "");
    EXPECT_EQ(ini.Get("Last", "Missing", "x"), "x");
}

} // namespace

namespace {

// The trace viewer prints each text it receives as one line on its standard output.
TEST(TraceView, PrintsEveryTextItReceivesAsALine) {
    // TRUE makes both ends of the pipe inheritable, as the viewer must receive the write end as
    // its standard output.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &sa, 0));
    // The read end stays with the test; the viewer inherits only what it needs.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION viewer = {};
    // The quotes keep a path with blanks together as one program name. The text is in a string of
    // its own because CreateProcessA takes a writable buffer.
    std::string cmd = "\"" + WindowsPath(QV_TRACEVIEW_EXE) + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &viewer));
    // ReadFile reports the end only when no write handle is left open. With this one still open
    // the loop below would wait for ever.
    CloseHandle(writeEnd);
    // The probe drops a line when it finds no viewer window, so starting it too early would lose
    // "Probe start".
    DWORD start = GetTickCount();
    while (!FindWindowA("SMSIDBWin", nullptr) && GetTickCount() - start < 5000) Sleep(5);
    ASSERT_NE(FindWindowA("SMSIDBWin", nullptr), nullptr) << "the viewer shows no trace window";

    {
        // The harness must not put up its own trace window here: the probe sends to the one window
        // FindWindowA gives it, and that has to be the viewer's.
        App app = App::Start(Fixture("").Program(QV_PROBE_EXE).NoTraceWindow());
        app.List(1001).Select("foot");
        app.Exit();
    }
    PostMessageA(FindWindowA("QuorvelTraceView", nullptr), WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(viewer.hProcess, 5000), WAIT_OBJECT_0);
    // The pipe is read only after the viewer has ended. That works because these few lines fit in
    // its buffer; a long trace would block the viewer's writes before it could close.
    std::string out;
    char buf[512];
    DWORD n = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(readEnd);
    CloseHandle(viewer.hThread);
    CloseHandle(viewer.hProcess);
    // Line ends may come back as CR LF through the console layer.
    std::string lines;
    for (char c : out)
        if (c != '\r') lines += c;
    // The text is compared whole, so it also shows that leaving the sheet through Exit gives no
    // "Alpha killactive".
    EXPECT_EQ(lines, "Probe start\nAlpha init\nSelect foot\nProbe end\n");
}

} // namespace
