// The installer keeps what the user made: a PREFIXES.TXT the user edited survives upgrades and
// uninstalls that keep the data; and neither the installer nor the uninstaller changes anything
// while the program runs from the folder. Silent runs then fail with exit code 2; interactive
// ones ask to close the program, with Retry and Cancel.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "res/version.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/installer.h"

using namespace qvgui;

namespace {

const std::vector<std::string> kInstalled = {"quorvel.exe",  "cbase40.dll",  "cbtool.exe",    "quorvel.chm",
                                             "quorvel.htm",  "PREFIXES.TXT", "uninstall.exe", "CATEGORY.DBF",
                                             "CATEGORY.CDX", "UNIT.DBF",     "UNIT.CDX",      "QUORVEL.INI"};
const std::string kUsersPrefixes = "k  kilo   1000\r\nMy own line, kept.\r\n";
const int kExitWhileRunning = 2;

std::wstring Dir() { return ShellFolderWide(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Quorvel Converter\\"; }
std::wstring SetupExe() { return Widen(WindowsPath(QV_SETUP_EXE)); }

void Install() { ASSERT_EQ(RunAndWait(SetupExe(), L"/S"), 0); }

void Uninstall(const std::wstring& args) {
    ASSERT_EQ(RunAndWait(Dir() + L"uninstall.exe", args), 0);
    ASSERT_TRUE(WaitUntil([] { return !IsFileWide(Dir() + L"uninstall.exe") && !InstallerRunning(); }))
        << "the uninstaller did not finish";
}

TEST(InstallerKeeps, ThePrefixesTheUserEditedThroughUpgradesAndUninstalls) {
    Install();
    const std::string shipped = ReadWholeFile(Dir() + L"PREFIXES.TXT");
    ASSERT_FALSE(shipped.empty());
    WriteFileWide(Dir() + L"PREFIXES.TXT", kUsersPrefixes);

    // Each step in turn, with PREFIXES.TXT as it must be afterwards ("" for none).
    const struct {
        const char* step;
        const wchar_t* uninstallArgs; // null: install (again) instead
        std::string prefixes;
    } kSteps[] = {
        {"an upgrade over it", nullptr, kUsersPrefixes},
        {"an uninstall keeping the data", L"/S", kUsersPrefixes},
        {"an install over the kept data", nullptr, kUsersPrefixes},
        {"an uninstall removing the data", L"/S /REMOVEDATA", ""},
        {"a fresh install", nullptr, shipped},
        {"an uninstall of the file as shipped", L"/S", ""},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.step);
        if (s.uninstallArgs)
            Uninstall(s.uninstallArgs);
        else
            Install();
        EXPECT_EQ(IsFileWide(Dir() + L"PREFIXES.TXT"), !s.prefixes.empty());
        EXPECT_EQ(ReadWholeFile(Dir() + L"PREFIXES.TXT"), s.prefixes);
    }
    // What the user made is gone only when asked: the last uninstall left the tables and settings.
    EXPECT_TRUE(IsFileWide(Dir() + L"UNIT.DBF"));
}

// The uninstaller's own exit code: run as a copy in the temporary folder with _?=, as the
// uninstaller runs itself; the process started as uninstall.exe ends as soon as it has started it.
int RunUninstallerCopy(const std::wstring& args) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring copy = std::wstring(temp) + L"qv-uninstall-copy.exe";
    if (!CopyFileW((Dir() + L"uninstall.exe").c_str(), copy.c_str(), FALSE))
        throw Failure("cannot copy the uninstaller");
    std::wstring folder = Dir();
    int code = RunAndWait(copy, args + L" _?=" + folder.substr(0, folder.size() - 1));
    DeleteFileW(copy.c_str());
    return code;
}

TEST(InstallerKeeps, EverythingAsItWasWhileTheProgramRunsAndFailsSilentRuns) {
    Install();
    App app = App::Start(qvgui::Folder::ExistingWide(Dir()));
    app.Sheet();
    const InstallState before = StateOf(Dir(), kInstalled);
    ASSERT_FALSE(before.entry.empty());
    ASSERT_TRUE(before.link);

    const struct {
        const char* what;
        std::function<int()> run;
        int code;
    } kRuns[] = {
        {"an upgrade", [] { return RunAndWait(SetupExe(), L"/S"); }, kExitWhileRunning},
        {"an uninstall", [] { return RunAndWait(Dir() + L"uninstall.exe", L"/S"); }, 0},
        {"the uninstaller's own process", [] { return RunUninstallerCopy(L"/S"); }, kExitWhileRunning},
        {"an uninstall removing the data", [] { return RunUninstallerCopy(L"/S /REMOVEDATA"); },
         kExitWhileRunning},
    };
    for (const auto& r : kRuns) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.run(), r.code);
        EXPECT_TRUE(StateOf(Dir(), kInstalled) == before) << "something changed";
    }
    EXPECT_TRUE(app.Running());
    app.Exit();

    // Once it is closed, both go on.
    Install();
    Uninstall(L"/S");
    EXPECT_FALSE(IsFileWide(Dir() + L"quorvel.exe"));
    EXPECT_TRUE(UninstallEntryWide().empty());
}

// The installer's Retry / Cancel box: a visible window of its caption with a Retry button.
HWND WaitRetryBox() {
    HWND box = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
            box = nullptr;
            for (HWND w : VisibleWindowsCaptioned(QV_NAME_AND_VERSION))
                if (GetDlgItem(w, IDRETRY)) box = w;
            return box != nullptr;
        },
        15000))
        << "no Retry / Cancel box";
    return box;
}

void ExpectAskedToClose(HWND box) {
    std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    EXPECT_EQ(text.rfind("Quorvel Converter is running from ", 0), 0u) << text;
    EXPECT_NE(text.find("(its file quorvel.exe is in use)"), std::string::npos) << text;
    EXPECT_NE(text.find("then choose Retry. Cancel leaves everything as it is."), std::string::npos) << text;
    std::vector<int> buttons;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (_stricmp(ClassOf(c).c_str(), "Button") == 0 && IsWindowVisible(c))
            buttons.push_back(GetDlgCtrlID(c));
    EXPECT_EQ(buttons, (std::vector<int>{IDRETRY, IDCANCEL}));
}

void Press(HWND box, int id) { PostMessageA(GetDlgItem(box, id), BM_CLICK, 0, 0); }

TEST(InstallerKeeps, TheInstallerAsksToCloseTheProgramUntilItIsClosed) {
    Install();
    App app = App::Start(qvgui::Folder::ExistingWide(Dir()));
    app.Sheet();
    const InstallState before = StateOf(Dir(), kInstalled);

    // Interactive: Install, then the question; Retry asks again while the program runs.
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::wstring cmd = L"\"" + SetupExe() + L"\"";
    ASSERT_TRUE(
        CreateProcessW(SetupExe().c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return (window = VisibleWindowCaptioned(QV_NAME_AND_VERSION " Setup")) != nullptr; }));
    PassTheWelcomePage(window);
    PressNext(window);
    HWND box = WaitRetryBox();
    ASSERT_NE(box, nullptr);
    ExpectAskedToClose(box);
    Press(box, IDRETRY);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
    HWND again = WaitRetryBox();
    ASSERT_NE(again, nullptr);
    ExpectAskedToClose(again);
    EXPECT_TRUE(StateOf(Dir(), kInstalled) == before) << "something changed while it asked";

    // Cancel ends the installer with nothing changed.
    Press(again, IDCANCEL);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 15000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, static_cast<DWORD>(kExitWhileRunning));
    EXPECT_TRUE(StateOf(Dir(), kInstalled) == before) << "Cancel changed something";
    app.Exit();
}

} // namespace
