// The installer's and the uninstaller's pages as a user meets them: the welcome page, the finish
// page whose box starts the installed program (and starts nothing when unticked), the publisher
// in the uninstall entry, and the uninstaller's second page, which says what it asks. The texts
// are read from the real windows; each page is pictured at 96 and 144 dpi.
#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/version.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/installer.h"

using namespace qvgui;

namespace {

std::wstring SetupExe() { return Widen(WindowsPath(QV_SETUP_EXE)); }
std::wstring InstallDir() {
    return ShellFolderWide(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Quorvel Converter\\";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

// The texts of the visible controls of the window, at any depth, in creation order.
std::vector<std::string> VisibleTexts(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&children));
    std::vector<std::string> texts;
    for (HWND c : children)
        if (IsWindowVisible(c)) texts.push_back(TextOf(c));
    return texts;
}

bool Shows(HWND window, const std::string& text) {
    for (const std::string& t : VisibleTexts(window))
        if (t == text) return true;
    return false;
}

// The visible check box of the page, null when there is none.
HWND VisibleCheckBox(HWND window) {
    std::vector<HWND> children;
    EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&children));
    for (HWND c : children) {
        LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
        if (IsWindowVisible(c) && Lower(ClassOf(c)) == "button" &&
            (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
            return c;
    }
    return nullptr;
}

// Waits until the window shows the text, then pictures the window as NAME-<dpi>dpi.
void ExpectPage(HWND window, const std::string& text, const std::string& shot, int dpi) {
    SCOPED_TRACE(shot);
    ASSERT_TRUE(WaitUntil([&] { return Shows(window, text); }, 15000))
        << "no \"" << text << "\" among the window's texts";
    RECT r;
    GetWindowRect(window, &r);
    Sleep(300); // painting comes after everything else in the installer's queue
    Screenshot(shot + "-" + std::to_string(dpi) + "dpi", &r);
}

HWND StartAndFindWindow(const std::wstring& exe, const std::string& caption) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw Failure("cannot start " + Narrow(exe));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    HWND window = nullptr;
    if (!WaitUntil([&] { return (window = VisibleWindowCaptioned(caption)) != nullptr; }))
        throw Failure("no window captioned " + caption);
    return window;
}

// The processes of the installed program, by their image's full path.
std::vector<DWORD> InstalledProgramsRunning() {
    std::vector<DWORD> found;
    const std::string program = Lower(Narrow(InstallDir() + L"quorvel.exe"));
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) && Lower(Narrow(image)) == program)
            found.push_back(entry.th32ProcessID);
        CloseHandle(process);
    }
    CloseHandle(snap);
    return found;
}

struct ProcessWindow {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchProcess(HWND hwnd, LPARAM param) {
    ProcessWindow* search = reinterpret_cast<ProcessWindow*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || !IsWindowVisible(hwnd)) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The started program shows its sheet; closing it ends the program.
void ExpectProgramShownThenClose(DWORD pid) {
    ProcessWindow search{pid, nullptr};
    ASSERT_TRUE(WaitUntil([&] {
        search.found = nullptr;
        EnumWindows(MatchProcess, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    })) << "the started program shows no window";
    EXPECT_EQ(TextOf(search.found), "Quorvel Converter");
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    ASSERT_NE(process, nullptr);
    PostMessageA(search.found, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 15000), WAIT_OBJECT_0) << "the program did not end";
    CloseHandle(process);
}

// Runs the installer through its pages as a user does, with the finish page's box as given.
void InstallThroughThePages(int dpi, bool run) {
    HWND window = StartAndFindWindow(SetupExe(), QV_NAME_AND_VERSION " Setup");
    ExpectPage(window, "Welcome to " QV_NAME_AND_VERSION " Setup", "Installer-Welcome", dpi);
    EXPECT_TRUE(Shows(window, "This installs " QV_NAME_AND_VERSION
                              " for you alone, into your own programs folder: it asks for no administrator "
                              "rights.\r\n\r\nAn earlier version is replaced; its tables, settings and "
                              "PREFIXES.TXT are kept as they are.\r\n\r\nClick Next to continue."));
    PassTheWelcomePage(window);
    PressNext(window); // Install

    ExpectPage(window, "Completing " QV_NAME_AND_VERSION " Setup", "Installer-Finish", dpi);
    HWND box = VisibleCheckBox(window);
    ASSERT_NE(box, nullptr) << "the finish page has no box";
    EXPECT_EQ(TextOf(box), "Run Quorvel Converter");
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "the box is ticked to start with";
    EXPECT_TRUE(Shows(window, "&Finish"));
    if (!run) {
        PostMessageA(box, BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 5000));
    }
    PressNext(window); // Finish
    ASSERT_TRUE(WaitUntil([] { return !InstallerRunning(); })) << "the installer did not end";
}

TEST(InstallerPages, TheWelcomeAndFinishPagesAndTheBoxThatStartsTheProgram) {
    struct Case {
        int dpi;
        bool run;
    };
    // A fresh install with the box ticked, then an upgrade with it unticked.
    for (const Case& c : {Case{96, true}, Case{144, false}}) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi, box " + (c.run ? "ticked" : "unticked"));
        ScopedDpi dpi(c.dpi);
        InstallThroughThePages(c.dpi, c.run);
        EXPECT_EQ(UninstallEntryWide()["Publisher"], Widen(QV_COMPANY_NAME));
        std::vector<DWORD> running = InstalledProgramsRunning();
        if (!c.run) {
            EXPECT_TRUE(running.empty()) << "the unticked box started the program";
            continue;
        }
        ASSERT_EQ(running.size(), 1u) << "the ticked box did not start the installed program";
        ExpectProgramShownThenClose(running.front());
    }
}

TEST(InstallerPages, ASilentInstallNamesThePublisherAndStartsNothing) {
    ASSERT_EQ(RunAndWait(SetupExe(), L"/S"), 0);
    EXPECT_EQ(UninstallEntryWide()["Publisher"], Widen(QV_COMPANY_NAME));
    EXPECT_TRUE(InstalledProgramsRunning().empty());
}

TEST(InstallerPages, TheUninstallersSecondPageSaysWhatItAsks) {
    ASSERT_EQ(RunAndWait(SetupExe(), L"/S"), 0);
    const std::wstring uninstaller = InstallDir() + L"uninstall.exe";
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        ScopedDpi scoped(dpi);
        HWND window = StartAndFindWindow(uninstaller, QV_NAME_AND_VERSION " Uninstall");
        PressNext(window);
        ExpectPage(window, "Your tables and settings", "Uninstaller-Data", dpi);
        const std::vector<std::string> texts = VisibleTexts(window);
        for (const char* text :
             {"Choose whether they are removed with the program.",
              "Tick the box to remove your tables and settings with the program. Otherwise your categories, "
              "units, settings and PREFIXES.TXT stay in the program's folder, where a later install finds "
              "them.",
              "Your data:"})
            EXPECT_TRUE(Shows(window, text)) << text;
        for (const std::string& t : texts) {
            EXPECT_EQ(t.find("Check the components"), std::string::npos) << t;
            EXPECT_EQ(t.find("Space required"), std::string::npos) << t;
        }
        // Cancel leaves the program and the data where they are.
        HWND cancel = GetDlgItem(window, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        PostMessageA(cancel, BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([] { return !InstallerRunning(); })) << "the uninstaller did not end";
        EXPECT_TRUE(IsFileWide(uninstaller));
        EXPECT_TRUE(IsFileWide(InstallDir() + L"UNIT.DBF"));
    }
}

} // namespace
