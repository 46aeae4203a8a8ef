/*
 * Drives the program under test from outside its process: starts it, finds its windows and turns
 * clicks, keys and tab changes into window messages. App is a handle on a shared Process, which it
 * passes on to the Window, Control and MsgBox objects it hands out. Input is mostly posted and
 * followed by Process::Idle, so that the next read sees its effect. Waits are bounded by
 * TimeoutMs, and what does not come in time mostly ends in a Failure. After a failed check a
 * listener asks for a screenshot, and App's destructor leaves the program on the screen.
 */
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tests/gui/harness/process.h"

namespace qvgui {

// ---- Process ----

Process::~Process() {
    if (hProcess && Running() && !leftRunning) {
        TerminateProcess(hProcess, 255);
        // TerminateProcess only starts the ending, so this waits until the process is really gone
        // before the trace window and the handles are given up.
        WaitForSingleObject(hProcess, static_cast<DWORD>(TimeoutMs()));
    }
    trace.reset();
    if (hThread) CloseHandle(hThread);
    if (hProcess) CloseHandle(hProcess);
}

// A wait of 0 ms is a poll: the process handle is signalled once the process has ended, so a
// timeout means that it still runs. Without a process the answer is false.
bool Process::Running() const { return hProcess && WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT; }

namespace {

struct TopWindowSearch {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND> found;
};

// EnumWindows goes through the top-level windows of all processes, hence the comparison with the
// program's process ID. TRUE keeps the enumeration going to its end.
BOOL CALLBACK CollectTopWindow(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<TopWindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == c->pid && (!c->visibleOnly || IsWindowVisible(hwnd))) c->found.push_back(hwnd);
    return TRUE;
}

struct ChildSearch {
    const char* wanted;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match. EnumChildWindows also descends into
// children of children, so controls on a page inside the sheet are found.
BOOL CALLBACK FindChildOfClass(HWND hwnd, LPARAM lp) {
    auto* c = reinterpret_cast<ChildSearch*>(lp);
    if (_stricmp(ClassOf(hwnd).c_str(), c->wanted) != 0) return TRUE;
    c->found = hwnd;
    return FALSE;
}

} // namespace

std::vector<HWND> Process::TopWindows(bool visibleOnly) const {
    TopWindowSearch search{pid, visibleOnly, {}};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "#32770" is the class of every standard dialog, message boxes included. A tab control as a
// direct child is what tells the sheet from the others.
bool IsSheetWindow(HWND hwnd) {
    return ClassOf(hwnd) == "#32770" && FindWindowExA(hwnd, nullptr, WC_TABCONTROLA, nullptr) != nullptr;
}

// Recognises a message box by its children: a static with ID 0xFFFF for the text, perhaps an icon,
// and buttons with the standard IDs from IDOK to IDCONTINUE. Any other child, such as an edit,
// rules the window out, and so does a missing text.
bool IsMessageBoxWindow(HWND hwnd) {
    if (ClassOf(hwnd) != "#32770") return false;
    bool text = false;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::string cls = ClassOf(c);
        int id = GetDlgCtrlID(c);
        if (_stricmp(cls.c_str(), "Static") == 0 && id == 0xFFFF)
            text = true;
        else if (_stricmp(cls.c_str(), "Static") == 0 &&
                 (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            continue;
        else if (_stricmp(cls.c_str(), "Button") != 0 || id < IDOK || id > IDCONTINUE)
            return false;
    }
    return text;
}

// Prefers the handle that App::Sheet stored, as long as that window exists, even if it is hidden
// at the moment. A fresh search takes visible windows only. Null means that there is no sheet yet,
// or no longer.
HWND Process::FindSheet() const {
    if (sheet && IsWindow(sheet)) return sheet;
    for (HWND hwnd : TopWindows(true))
        if (IsSheetWindow(hwnd)) return hwnd;
    return nullptr;
}

HWND Process::PickBarrier() const {
    // A list box or an edit of the UI thread: posting to them a setting nobody uses and
    // reading it back tells when the thread has worked through its queue. The sheet's pages
    // live longest, so they come first.
    std::vector<HWND> roots;
    if (HWND s = FindSheet()) roots.push_back(s);
    // Hidden windows count here too, since their controls take messages as well. The sheet is
    // already in the list and must not be added twice.
    for (HWND hwnd : TopWindows(false))
        if (std::find(roots.begin(), roots.end(), hwnd) == roots.end()) roots.push_back(hwnd);
    // The class is the outer loop, so a list box in any window is preferred to an edit in the
    // first one.
    for (const char* wanted : {"ListBox", "Edit"}) {
        for (HWND root : roots) {
            ChildSearch search{wanted, nullptr};
            EnumChildWindows(root, FindChildOfClass, reinterpret_cast<LPARAM>(&search));
            if (search.found) return search.found;
        }
    }
    return nullptr;
}

// Waits until the program's UI thread has handled the messages posted before this call. Posted
// messages are taken in order, so once the marker posted here can be read back, the earlier ones
// have been taken too. A modal message box runs its own message loop, which also delivers the
// marker, so Idle returns while such a box is up. If the program ends, it returns without a
// Failure.
void Process::Idle() {
    for (int attempt = 0; attempt < 3 && Running(); ++attempt) {
        // The control is kept between calls and chosen again only when its window is gone.
        if (!barrier || !IsWindow(barrier)) barrier = PickBarrier();
        HWND target = barrier;
        if (!target) {
            // Nothing to post to (only a message box is up): give the queue a moment instead.
            Sleep(50);
            return;
        }
        bool list = _stricmp(ClassOf(target).c_str(), "ListBox") == 0;
        UINT get = list ? LB_GETHORIZONTALEXTENT : EM_GETLIMITTEXT;
        UINT set = list ? LB_SETHORIZONTALEXTENT : EM_SETLIMITTEXT;
        bool ok = false;
        LRESULT old = Send(target, get, 0, 0, &ok);
        if (!ok) {
            // A window that vanished during the call is no error: the next attempt picks another.
            // Only a living window that gives no answer counts as hung.
            if (!Running() || !IsWindow(target)) continue;
            throw Failure("the program does not answer (busy or hung)");
        }
        // A list's horizontal extent only matters with a horizontal scroll bar, an edit's limit
        // only while typing; either is put back at once.
        LRESULT marker = list ? (old == 30001 ? 30002 : 30001) : (old > 1 ? old - 1 : old + 1);
        // Must be posted: a sent message would overtake the queue and prove nothing. The marker
        // has to differ from the old value, so an extent of 0 becomes 30001 and a limit of 100
        // becomes 99. A limit of 1 becomes 2, because an edit takes 0 as a request for its default
        // limit and would not read back as 0.
        if (!PostMessageA(target, set, static_cast<WPARAM>(marker), 0)) continue;
        // The wait also ends when the program or the control goes away, so the checks below must
        // first rule out both before they look at the result.
        bool reached = WaitFor(TimeoutMs(), [&] {
            if (!Running() || !IsWindow(target)) return true;
            bool answered = false;
            return Send(target, get, 0, 0, &answered) == marker && answered;
        });
        if (!Running()) return;
        if (!IsWindow(target)) continue; // it went away meanwhile: once more with another
        if (!reached) throw Failure("the program stayed busy for " + std::to_string(TimeoutMs()) + " ms");
        // The old value can be sent directly only now: before the marker had arrived, this message
        // would have overtaken it and the marker would have stayed.
        Send(target, set, static_cast<WPARAM>(old), 0);
        return;
    }
}

// ---- Screenshots ----

bool Screenshot(const std::string& name, const RECT* rect) {
    // The wrapper (run-scenario.sh) watches for the request file that QV_GUI_SHOT_REQUEST
    // names, writes the picture and then removes the file.
    const char* request = std::getenv("QV_GUI_SHOT_REQUEST");
    // Without the variable no wrapper is listening, and waiting for the file to disappear would
    // only use up the timeout.
    if (!request || !*request) return false;
    std::string path = WindowsPath(request);
    std::string line = name;
    // The rectangle follows the name after a tab, as size and position: left 10, top 20, right
    // 110, bottom 70 gives "100x50+10+20".
    if (rect)
        line += "\t" + std::to_string(rect->right - rect->left) + "x" +
                std::to_string(rect->bottom - rect->top) + "+" + std::to_string(rect->left) + "+" +
                std::to_string(rect->top);
    line += "\n";
    // Written under another name first, so the wrapper never reads half a request.
    std::string temp = path + ".new";
    HANDLE file =
        CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    // The file was opened without sharing, so it has to be closed before it can be renamed. A
    // request left over under the final name is replaced.
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    // True once the request file is gone, which is the wrapper's answer; false if it is still
    // there after the timeout.
    return WaitFor(TimeoutMs(),
                   [&path] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

namespace {

// A screenshot at the moment of the first failure shows the screen as the failing check saw
// it, not as it is after the scenario went on.
class FailureShot : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_taken = false; }
    // Successful results are reported here as well, hence the first check. The flag limits a test
    // to one picture, and OnTestStart clears it for the next. A failure outside any test has no
    // test info and gets a plain name.
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || m_taken) return;
        m_taken = true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Screenshot(info ? std::string(info->test_suite_name()) + "." + info->name() : "failure");
    }

private:
    bool m_taken = false;
};

// Initialised before main runs, so the listener is in place for the first test. Google Test takes
// ownership of the appended object and deletes it.
const bool g_failureShotInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailureShot);
    return true;
}();

} // namespace

// ---- App ----

App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

App::~App() {
    (void)g_failureShotInstalled;
    // An App that has been moved from holds no Process and has nothing to clean up.
    if (!m_process) return;
    // A thrown Failure unwinds through here before Google Test has recorded it, so HasFailure
    // alone would miss it. The flag has to be set in this body, because the Process may be
    // destroyed right after it, when the last reference to it goes.
    bool failed = std::uncaught_exceptions() > 0 || ::testing::Test::HasFailure();
    if (failed && m_process->Running()) {
        // Leave it on the screen for the wrapper's screenshot; the wrapper ends it.
        m_process->leftRunning = true;
        std::printf("[ harness ] the program is left running for the screenshot\n");
    }
    if (failed && m_process->trace) {
        std::printf("[ harness ] trace texts received:\n");
        for (const std::string& t : m_process->trace->Texts()) std::printf("  %s", t.c_str());
        std::printf("\n");
    }
}

App App::Start(const FolderPlan& plan) { return Start(Folder::Create(plan), plan.m_traceWindow); }

// Starts the program in the given folder and returns once it shows any visible window, which may
// be a message box instead of the sheet. Passing another App's SharedDir starts the program again
// on the files the earlier run left.
App App::Start(std::shared_ptr<Folder> folder, bool traceWindow) {
    App app;
    app.m_process = std::make_shared<Process>();
    Process& p = *app.m_process;
    p.folder = std::move(folder);
    if (traceWindow) {
        // Opened before the program starts, so that texts from its first moments are received too.
        p.trace = std::make_unique<CTraceSink>();
        if (!p.trace->IsOpen()) throw Failure("cannot create the trace window");
    }
    // Keep the real pointer out of the way: windows that appear under it get mouse moves.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);

    std::string exe = p.folder->ProgramPath();
    std::string cmd = "\"" + exe + "\"";
    // The working folder is the folder's parent, where no tables lie, so that a table found
    // there by accident cannot hide a wrong path.
    std::string cwd = p.folder->Path().substr(0, p.folder->Path().size() - 1);
    // The folder's path ends in a backslash, which the line above removes; this one then drops the
    // last name. "C:\run\prog\" becomes "C:\run\prog" and then "C:\run\".
    cwd = cwd.substr(0, cwd.find_last_of('\\') + 1);
    PROCESS_INFORMATION pi = {};
    if (!p.folder->WidePath().empty()) {
        // Through the folder's full name, as a user starts it.
        std::wstring wideExe =
            p.folder->WidePath() + std::wstring(p.folder->ExeName().begin(), p.folder->ExeName().end());
        std::wstring wideCmd = L"\"" + wideExe + L"\"";
        std::wstring wideCwd(cwd.begin(), cwd.end());
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        if (!CreateProcessW(wideExe.c_str(), &wideCmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                            wideCwd.c_str(), &si, &pi))
            throw Failure("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    } else {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si, &pi))
            throw Failure("cannot start " + exe + " (error " + std::to_string(GetLastError()) + ")");
    }
    // Stored before the waits below, so that the destructors know the process if one of them
    // throws.
    p.hProcess = pi.hProcess;
    p.hThread = pi.hThread;
    p.pid = pi.dwProcessId;
    p.tid = pi.dwThreadId;
    // The result is not used: whether the program came up is decided by the wait for a window that
    // follows.
    WaitForInputIdle(pi.hProcess, static_cast<DWORD>(TimeoutMs()));

    bool shown = WaitFor(3 * TimeoutMs(), [&p] { return !p.Running() || !p.TopWindows(true).empty(); });
    // Checked before the window result, because the wait also succeeds when the program ends
    // early. The exit code then says more than a missing window.
    if (!p.Running()) {
        DWORD code = 0;
        GetExitCodeProcess(p.hProcess, &code);
        throw Failure("the program ended with code " + std::to_string(code) + " before showing a window");
    }
    if (!shown)
        throw Failure("the program showed no window within " + std::to_string(3 * TimeoutMs()) + " ms");
    return app;
}

Folder& App::Dir() const { return *m_process->folder; }
std::shared_ptr<Folder> App::SharedDir() const { return m_process->folder; }

// Waits for the main window, so it can be called straight after Start. If another window is up
// instead, its caption and text go into the Failure, which shows for instance an unanswered
// message box.
Window App::Sheet() const {
    Process& p = *m_process;
    if (!WaitFor(TimeoutMs(), [&p] { return p.FindSheet() != nullptr || !p.Running(); }) || !p.FindSheet()) {
        if (!p.Running()) throw Failure("the program has ended");
        std::string shown;
        for (const Window& w : OtherWindows())
            shown += " \"" + w.Caption() + "\": \"" + MsgBox(w).Text() + "\"";
        throw Failure("the main window did not appear" + (shown.empty() ? "" : "; shown instead:" + shown));
    }
    // Remembered so that later calls of FindSheet need no search while this window exists.
    p.sheet = p.FindSheet();
    return Window(m_process, p.sheet);
}

// Asked anew on each call, because the active page changes with the tab.
Window App::Page() const {
    Window sheet = Sheet();
    HWND page = reinterpret_cast<HWND>(Send(sheet.Hwnd(), PSM_GETCURRENTPAGEHWND, 0, 0));
    if (!page) throw Failure("the main window has no active page");
    return Window(m_process, page);
}

namespace {

HWND TabControl(const Window& sheet) {
    HWND tab = reinterpret_cast<HWND>(Send(sheet.Hwnd(), PSM_GETTABCONTROL, 0, 0));
    if (!tab) throw Failure("the main window has no tab control");
    return tab;
}

// Reads one tab's text. TCM_GETITEMA carries a pointer that is used inside the program's process,
// so both the structure and the text lie in memory there: TCITEMA first, then 256 bytes of text.
// The structure is copied as it is, so the driver and the program need the same pointer size.
std::string TabText(HANDLE process, HWND tab, int index) {
    const size_t kText = 256;
    RemoteBuffer remote(process, sizeof(TCITEMA) + kText);
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = static_cast<char*>(remote.Address()) + sizeof(TCITEMA);
    item.cchTextMax = static_cast<int>(kText);
    remote.Write(0, &item, sizeof item);
    char zero = 0;
    // Makes the remote text empty to begin with, so that nothing undefined is read back if the
    // control writes no text.
    remote.Write(sizeof(TCITEMA), &zero, 1);
    if (!Send(tab, TCM_GETITEMA, index, reinterpret_cast<LPARAM>(remote.Address()))) return "";
    char text[kText] = "";
    remote.Read(sizeof(TCITEMA), text, kText);
    text[kText - 1] = 0;
    return text;
}

} // namespace

std::vector<std::string> App::Tabs() const {
    HWND tab = TabControl(Sheet());
    std::vector<std::string> texts;
    int n = static_cast<int>(Send(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) texts.push_back(TabText(m_process->hProcess, tab, i));
    return texts;
}

std::string App::CurrentTab() const {
    HWND tab = TabControl(Sheet());
    int index = static_cast<int>(Send(tab, TCM_GETCURSEL, 0, 0));
    // TCM_GETCURSEL gives -1 when no tab is selected; the result is then empty.
    return index < 0 ? "" : TabText(m_process->hProcess, tab, index);
}

// Clicks the tab with exactly this text and returns the page that is active afterwards. It is not
// for a page that answers with a message box when it is activated.
Window App::Tab(const std::string& text) const {
    Window sheet = Sheet();
    HWND tab = TabControl(sheet);
    std::vector<std::string> texts = Tabs();
    auto it = std::find(texts.begin(), texts.end(), text);
    if (it == texts.end()) throw Failure("there is no tab \"" + text + "\"");
    int index = static_cast<int>(it - texts.begin());
    RemoteBuffer remote(m_process->hProcess, sizeof(RECT));
    RECT r = {};
    if (!Send(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.Address())))
        throw Failure("cannot find where tab \"" + text + "\" lies");
    remote.Read(0, &r, sizeof r);
    // The middle of the tab in the tab control's own coordinates: left 60, right 120, top 2,
    // bottom 22 gives the point (90, 12).
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Post(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(tab, WM_LBUTTONUP, 0, at);
    m_process->Idle();
    return Page();
}

void App::Click(int id) const {
    Window page = Page();
    // The active page is asked first and wins if both have the ID; what it lacks is taken to be a
    // button of the sheet itself.
    if (GetDlgItem(page.Hwnd(), id))
        page.Click(id);
    else
        Sheet().Click(id);
}

// GetFocus would only see the driver's own thread, so the focus is read from the program's UI
// thread. If no window has it, the Control gets a null handle.
Control App::FocusedControl() const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    GetGUIThreadInfo(m_process->tid, &gti);
    return Control(m_process, gti.hwndFocus);
}

void App::Key(int vk) const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    GetGUIThreadInfo(m_process->tid, &gti);
    // Keys go to the focused window, as from the keyboard, then to the active one, and to the
    // sheet as a last resort.
    HWND target = gti.hwndFocus ? gti.hwndFocus : gti.hwndActive;
    if (!target) target = Sheet().Hwnd();
    UINT scan = MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    // The low word is the repeat count and the next byte the scan code. Esc, with scan code 1,
    // gives 0x00010001; its key-up below also sets the two top bits and gives 0xC0010001.
    Post(target, WM_KEYDOWN, static_cast<WPARAM>(vk), static_cast<LPARAM>(1 | (scan << 16)));
    // The key-down may already have closed the window (Esc, Enter): a user's key-up then goes
    // elsewhere, so a key-up that finds no window is not a failure.
    if (IsWindow(target))
        PostMessageA(target, WM_KEYUP, static_cast<WPARAM>(vk),
                     static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
    m_process->Idle();
}

void App::Type(const std::string& text) const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    GetGUIThreadInfo(m_process->tid, &gti);
    // Read once, so the whole text goes to the window that had the focus at the start, even if a
    // key moves the focus.
    HWND target = gti.hwndFocus ? gti.hwndFocus : Sheet().Hwnd();
    for (unsigned char c : text) {
        if (c < ' ' && c != '\b') {
            // Control characters other than backspace, such as 3 for Ctrl+C, are posted as
            // finished characters, with no key press before them.
            Post(target, WM_CHAR, c, 1);
            continue;
        }
        UINT vk = c == '\b' ? VK_BACK : static_cast<UINT>(VkKeyScanA(static_cast<char>(c)) & 0xFF);
        UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
        Post(target, WM_KEYDOWN, vk, static_cast<LPARAM>(1 | (scan << 16)));
        Post(target, WM_KEYUP, vk, static_cast<LPARAM>(1 | (scan << 16) | 0xC0000000u));
        // The character that TranslateMessage posts arrives before the next key, as it does
        // for a user, who types slower than the program takes the keys.
        m_process->Idle();
    }
    m_process->Idle();
}

// Picks an entry of the open popup menu by its index, counted from 0. The menu is expected to open
// with nothing selected, so the first Down reaches entry 0 and index 2 takes three of them.
void App::ChooseMenuItem(int index) const {
    HWND menu = nullptr;
    Process& p = *m_process;
    WaitFor(TimeoutMs(), [&] {
        for (HWND hwnd : p.TopWindows(true))
            if (ClassOf(hwnd) == "#32768") menu = hwnd;
        return menu != nullptr;
    });
    if (!menu) throw Failure("no popup menu appeared");
    // The menu's own loop takes the keys posted to any window of the program's thread.
    for (int i = 0; i <= index; i++) Post(menu, WM_KEYDOWN, VK_DOWN, 1);
    Post(menu, WM_KEYDOWN, VK_RETURN, 1);
    // The menu window may be destroyed or just hidden; either one means that the choice was taken.
    if (!WaitFor(TimeoutMs(), [&] { return !IsWindow(menu) || !IsWindowVisible(menu); }))
        throw Failure("the popup menu stayed open");
    m_process->Idle();
}

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) throw Failure("the clipboard cannot be opened");
    // The clipboard owns this handle: it must not be freed, and the text has to be copied before
    // the clipboard is closed. Without text on the clipboard the result is empty.
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(GlobalLock(data))) {
            text = bytes;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void ClearClipboard() {
    if (!OpenClipboard(nullptr)) throw Failure("the clipboard cannot be opened");
    EmptyClipboard();
    CloseClipboard();
}

// Lists the program's visible windows except the sheet, the input method's window and windows of
// the desktop class, none of which a scenario opens. While there is no sheet, the list holds
// whatever else is shown.
std::vector<Window> App::OtherWindows() const {
    std::vector<Window> windows;
    HWND sheet = m_process->FindSheet();
    for (HWND hwnd : m_process->TopWindows(true))
        if (hwnd != sheet && ClassOf(hwnd) != "IME" && ClassOf(hwnd) != "#32769")
            windows.emplace_back(m_process, hwnd);
    return windows;
}

// Looks at the windows directly and does not call Idle, since a box may appear only after some
// work. It gives up early if the program ends, and the Failure then names the other windows that
// were up.
MsgBox App::WaitMessageBox() const {
    HWND found = nullptr;
    Process& p = *m_process;
    WaitFor(TimeoutMs(), [&] {
        for (HWND hwnd : p.TopWindows(true))
            if (IsMessageBoxWindow(hwnd)) {
                found = hwnd;
                return true;
            }
        return !p.Running();
    });
    if (!found) {
        std::string others;
        for (const Window& w : OtherWindows()) others += " \"" + w.Caption() + "\"";
        throw Failure(std::string("no message box appeared within ") + std::to_string(TimeoutMs()) + " ms" +
                      (p.Running() ? "" : " (the program has ended)") +
                      (others.empty() ? "" : "; other windows:" + others));
    }
    return MsgBox(m_process, found);
}

// Finds an open dialog by comparing it with its template in the program file: the caption and the
// sorted control IDs must both agree, repeated IDs included.
Window App::WaitDialog(int templateId) const {
    DialogTemplateInfo info = ReadDialogTemplate(Dir().ProgramPath(), templateId);
    if (!info.found) throw Failure("the program has no dialog template " + std::to_string(templateId));
    std::vector<int> wanted = info.ids;
    std::sort(wanted.begin(), wanted.end());
    HWND found = nullptr;
    Process& p = *m_process;
    WaitFor(TimeoutMs(), [&] {
        for (HWND hwnd : p.TopWindows(true)) {
            if (ClassOf(hwnd) != "#32770" || IsMessageBoxWindow(hwnd) || IsSheetWindow(hwnd)) continue;
            if (TextOf(hwnd) != info.caption) continue;
            std::vector<int> ids = Window(m_process, hwnd).ChildIds();
            // 0xFFFF is the ID of controls without one of their own. It is removed only from the
            // window's list, so a match needs a template list that does not contain it.
            ids.erase(std::remove(ids.begin(), ids.end(), 0xFFFF), ids.end());
            std::sort(ids.begin(), ids.end());
            if (ids == wanted) {
                found = hwnd;
                return true;
            }
        }
        return !p.Running();
    });
    if (!found)
        throw Failure("dialog " + std::to_string(templateId) + " \"" + info.caption + "\" did not appear");
    return Window(m_process, found);
}

bool App::Running() const { return m_process->Running(); }

bool App::WaitEnded() const {
    return WaitForSingleObject(m_process->hProcess, static_cast<DWORD>(TimeoutMs())) == WAIT_OBJECT_0;
}

int App::ExitCode() const {
    DWORD code = 0;
    // Running is asked first because GetExitCodeProcess also succeeds for a living process and
    // then gives STILL_ACTIVE instead of an exit code.
    if (Running() || !GetExitCodeProcess(m_process->hProcess, &code))
        throw Failure("the program is still running");
    return static_cast<int>(code);
}

void App::Exit() const {
    Sheet().Click(IDCANCEL);
    if (!WaitEnded()) throw Failure("the program did not end after Exit");
}

void App::Esc() const {
    // Called for its waiting alone: the main window has to be there before the key is posted.
    Sheet();
    Key(VK_ESCAPE);
    if (!WaitEnded()) throw Failure("the program did not end after Escape");
}

void App::CloseBox() const {
    // The command that a click on the close box causes. It is posted, so the driver is not held up
    // if the program answers with a message box.
    Post(Sheet().Hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    m_process->Idle();
    if (!WaitEnded()) throw Failure("the program did not end after the close box");
}

void App::Idle() const { m_process->Idle(); }

std::vector<std::string> App::Trace() const {
    // Empty also when the App was started without a trace window, so an empty list alone does not
    // prove that the program wrote nothing.
    if (!m_process->trace) return {};
    return m_process->trace->Texts();
}

int App::TraceCount(const std::string& text) const {
    std::vector<std::string> texts = Trace();
    // Compares whole texts, so a line break at the end of a trace text has to be part of the
    // wanted text too.
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

void App::ClearTrace() const {
    if (m_process->trace) m_process->trace->Clear();
}

} // namespace qvgui
