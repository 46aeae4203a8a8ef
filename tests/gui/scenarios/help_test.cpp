// Help: the compiled help (quorvel.chm beside the program) through the HTML Help API at the
// active page's topic; where that cannot open, the HTML file; where neither opens, the message.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

using namespace qvgui;

namespace {

// Throws on an empty read, so a test stops here with the file's path rather than starting the
// program beside an empty quorvel.chm and failing later on the window count.
std::string BuiltHelp() {
    std::string bytes = ReadWholeFile(QV_HELP_CHM);
    if (bytes.empty()) throw Failure("the compiled help is not built: " QV_HELP_CHM);
    return bytes;
}

// Picks by window class, so a message box is not counted. That is why the tests also check the
// size of OtherWindows(): one help window and a total of one leave no room for a message.
std::vector<Window> HelpWindows(const App& app) {
    std::vector<Window> found;
    for (const Window& w : app.OtherWindows())
        if (w.Class() == "HH Parent") found.push_back(w);
    return found;
}

// The topics Wine's HTML Help resolved context numbers to, in order (its htmlhelp channel).
std::vector<std::string> ResolvedTopics() {
    // Parses the whole log on each call, so the list covers the run so far and not just the latest
    // request.
    std::vector<std::string> topics;
    std::istringstream log(WineLog());
    const std::string mark = "FindContextAlias returning \"";
    for (std::string line; std::getline(log, line);) {
        size_t at = line.find(mark);
        if (at == std::string::npos) continue;
        // For a line holding returning "/about.htm", from is the index of the slash and the search
        // finds the closing quote, which gives /about.htm. Without a closing quote the count is
        // huge and substr takes the rest of the line.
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
    // The htmlhelp channel is not switched on here, so the test relies on the trace for the number
    // asked for and on the help window for the file having opened.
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
        // Takes away the HTML file too, as it would otherwise open in place of the compiled help
        // and no message would appear.
        FolderPlan plan = Fixture("basic").Without("quorvel.htm");
        // The 4096 bytes of 'x' make a file that exists but is no compiled help, so finding the
        // file is not enough to pass for opening it.
        if (c.chm) plan.File("quorvel.chm", c.bytes);
        App app = App::Start(plan);
        app.Tab("Category Manager");
        app.ClearTrace();
        app.Click(IDHELP);
        // Counts one line rather than comparing the whole trace, so other lines may stand beside
        // it.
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

// The Every Unit window of the Conversion page, from Ctrl+L.
Window EveryUnitWindow(const App& app) {
    app.Focus(IDC_SOURCEQTY);
    app.Type(std::string(1, 'L' - '@'));
    return app.WaitDialog(IDD_EVERY_UNIT);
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
        {"the Every Unit window", "Conversion", EveryUnitWindow, IDCANCEL, "Help context 0x20002\n",
         "/conversion.htm"},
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
namespace {

// Windows inside the help window, by class, in the order a depth-first walk meets them.
std::vector<HWND> Descendants(HWND parent, const char* cls) {
    std::vector<HWND> found;
    for (HWND c = FindWindowExA(parent, nullptr, nullptr, nullptr); c;
         c = FindWindowExA(parent, c, nullptr, nullptr)) {
        if (ClassOf(c) == cls) found.push_back(c);
        for (HWND d : Descendants(c, cls)) found.push_back(d);
    }
    return found;
}

HANDLE OpenOwner(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) throw Failure("cannot reach the help window's process");
    return process;
}

// The texts of a control's items (a tab control's tabs, a list view's first column): countMsg
// gives their number, and textMsg fills an Item whose text pointer points into the program.
template <class Item>
std::vector<std::string> ItemTexts(HWND control, UINT countMsg, UINT textMsg, Item item) {
    HANDLE process = OpenOwner(control);
    std::vector<std::string> texts;
    {
        const size_t kText = 256;
        RemoteBuffer remote(process, sizeof(Item) + kText);
        item.pszText = static_cast<char*>(remote.Address()) + sizeof(Item);
        item.cchTextMax = kText;
        int count = static_cast<int>(Send(control, countMsg, 0, 0));
        for (int i = 0; i < count; ++i) {
            remote.Write(0, &item, sizeof item);
            char text[kText] = "";
            if (Send(control, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote.Address())))
                remote.Read(sizeof(Item), text, kText - 1);
            texts.push_back(text);
        }
    }
    CloseHandle(process);
    return texts;
}

std::vector<std::string> TabTexts(HWND tabs) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    return ItemTexts(tabs, TCM_GETITEMCOUNT, TCM_GETITEMA, item);
}

std::vector<std::string> ListViewTexts(HWND list) {
    return ItemTexts(list, LVM_GETITEMCOUNT, LVM_GETITEMTEXTA, LVITEMA{});
}

// Clicks the tab at this index, as a user does.
void ClickTab(HWND tabs, int index) {
    HANDLE process = OpenOwner(tabs);
    RECT r = {};
    {
        RemoteBuffer remote(process, sizeof r);
        if (Send(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(remote.Address())))
            remote.Read(0, &r, sizeof r);
    }
    CloseHandle(process);
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Post(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(tabs, WM_LBUTTONUP, 0, at);
}

TEST(Help, TheHelpWindowHasAnIndexOfTopicsCategoriesUnitsAndSymbolsAndASearch) {
    App app = App::Start(Fixture("basic").File("quorvel.chm", BuiltHelp()));
    app.Key(VK_F1);
    std::vector<Window> help = HelpWindows(app);
    ASSERT_EQ(help.size(), 1u);
    std::vector<HWND> tabs = Descendants(help[0].Hwnd(), "SysTabControl32");
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(TabTexts(tabs[0]), (std::vector<std::string>{"&Contents", "I&ndex", "&Search"}));
    // The index is the first list; the search pane holds the second, under its field.
    std::vector<HWND> lists = Descendants(help[0].Hwnd(), "SysListView32");
    ASSERT_EQ(lists.size(), 2u);
    std::vector<std::string> index = ListViewTexts(lists[0]);
    for (const char* keyword : {"Unit Manager", "Delete Unit", "Length", "Temperature", "kilometer",
                                "degree Fahrenheit", "psi", "mpg", "lb"}) {
        SCOPED_TRACE(keyword);
        EXPECT_NE(std::find(index.begin(), index.end(), keyword), index.end());
    }
    // A symbol searched for finds the page that lists the units.
    ClickTab(tabs[0], 2);
    app.Idle();
    std::vector<HWND> fields = Descendants(help[0].Hwnd(), "Edit");
    ASSERT_EQ(fields.size(), 1u);
    Send(fields[0], WM_SETTEXT, 0, reinterpret_cast<LPARAM>("psi"));
    UINT scan = MapVirtualKeyA(VK_RETURN, MAPVK_VK_TO_VSC);
    Post(fields[0], WM_KEYDOWN, VK_RETURN, 1 | (scan << 16));
    Post(fields[0], WM_KEYUP, VK_RETURN, 1 | (scan << 16) | 0xC0000000u);
    app.Idle();
    std::vector<std::string> found = ListViewTexts(lists[1]);
    EXPECT_NE(std::find(found.begin(), found.end(), "Units of the shipped catalogue"), found.end())
        << ::testing::PrintToString(found);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

} // namespace
