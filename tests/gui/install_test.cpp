// The installer end to end: a silent install for the current user, the installed program's
// first screen and one conversion, an upgrade that keeps what the user added, and the two
// ways to uninstall (keeping the data, and removing it), with the files, the shortcut and the
// uninstall entry checked after each step.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "res/version.h"
#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/installer.h"
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuorvelConverter";
const std::vector<std::string> kProgramFiles = {"quorvel.exe", "cbase40.dll",  "cbtool.exe",   "quorvel.chm",
                                                "quorvel.htm", "PREFIXES.TXT", "uninstall.exe"};
const std::vector<std::string> kDataFiles = {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX",
                                             "QUORVEL.INI"};

std::string ShellFolder(int csidl) {
    char path[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        throw Failure("no shell folder " + std::to_string(csidl));
    return path;
}

// Where a per-user install goes: the user's own programs folder, which needs no administrator.
std::string InstallDir() { return ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Quorvel Converter\\"; }
std::string ShortcutPath() { return ShellFolder(CSIDL_PROGRAMS) + "\\Quorvel Converter.lnk"; }

bool IsFile(const std::string& path) { return IsFileWide(Widen(path)); }
bool IsDir(const std::string& path) { return IsDirWide(Widen(path)); }

// The uninstall entry's values; empty when the key is missing.
std::map<std::string, std::string> UninstallEntry() {
    std::map<std::string, std::string> values;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[1024];
        DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        if (type == REG_SZ) {
            data[dataLen] = 0;
            values[name] = reinterpret_cast<char*>(data);
        } else if (type == REG_DWORD) {
            values[name] = std::to_string(*reinterpret_cast<DWORD*>(data));
        }
    }
    RegCloseKey(key);
    return values;
}

// Runs a program and waits for it and for whatever it started of the installer's kind.
int RunAndWait(const std::string& exe, const std::string& args) {
    return qvgui::RunAndWait(Widen(exe), Widen(args));
}

void Install() { ASSERT_EQ(RunAndWait(WindowsPath(QV_SETUP_EXE), "/S"), 0); }

void Uninstall(const std::string& args) {
    ASSERT_TRUE(IsFile(InstallDir() + "uninstall.exe"));
    ASSERT_EQ(RunAndWait(InstallDir() + "uninstall.exe", args), 0);
    // The copy may not have started when the first process ended; it deletes uninstall.exe.
    ASSERT_TRUE(WaitUntil([] { return !IsFile(InstallDir() + "uninstall.exe") && !InstallerRunning(); }))
        << "the uninstaller did not finish";
}

struct Shortcut {
    std::string target, icon;
    int iconIndex = -1;
};

Shortcut ReadShortcut(const std::string& path) {
    Shortcut s;
    HRESULT com = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        if (SUCCEEDED(com)) CoUninitialize();
        throw Failure("no shell link object");
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        std::wstring wide(path.begin(), path.end());
        if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
            char buf[MAX_PATH] = "";
            if (SUCCEEDED(link->GetPath(buf, sizeof buf, nullptr, 0))) s.target = buf;
            int index = -1;
            buf[0] = 0;
            if (SUCCEEDED(link->GetIconLocation(buf, sizeof buf, &index))) {
                s.icon = buf;
                s.iconIndex = index;
            }
        }
        file->Release();
    }
    link->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

void ExpectInstalled(const char* step) {
    SCOPED_TRACE(step);
    const std::string dir = InstallDir();
    for (const std::string& f : kProgramFiles) EXPECT_TRUE(IsFile(dir + f)) << f;
    for (const std::string& f : kDataFiles) EXPECT_TRUE(IsFile(dir + f)) << f;
    std::map<std::string, std::string> entry = UninstallEntry();
    EXPECT_EQ(entry["DisplayName"], "Quorvel Converter");
    EXPECT_EQ(entry["DisplayVersion"], QV_VERSION_TEXT);
    EXPECT_EQ(Lower(entry["DisplayIcon"]), Lower(dir + "quorvel.exe,0"));
    EXPECT_EQ(Lower(entry["UninstallString"]), Lower("\"" + dir + "uninstall.exe\""));
    EXPECT_EQ(Lower(entry["InstallLocation"] + "\\"), Lower(dir));
    ASSERT_TRUE(IsFile(ShortcutPath()));
    Shortcut link = ReadShortcut(ShortcutPath());
    EXPECT_EQ(Lower(link.target), Lower(dir + "quorvel.exe"));
    EXPECT_EQ(Lower(link.icon), Lower(dir + "quorvel.exe"));
    EXPECT_EQ(link.iconIndex, 0);
}

void ExpectProgramGone(const char* step) {
    SCOPED_TRACE(step);
    for (const std::string& f : kProgramFiles) EXPECT_FALSE(IsFile(InstallDir() + f)) << f;
    EXPECT_TRUE(UninstallEntry().empty()) << "the uninstall entry is left";
    EXPECT_FALSE(IsFile(ShortcutPath()));
}

App StartInstalled() { return App::Start(qvgui::Folder::Existing(InstallDir())); }

TEST(Installer, InstallUseUpgradeAndUninstallKeepingThenRemovingTheData) {
    ASSERT_FALSE(IsDir(InstallDir())) << "the prefix already has an install";

    // A fresh install: the first screen is Length, kilometer to mile.
    Install();
    ExpectInstalled("fresh install");
    IniFile ini = IniFile::Parse(ReadWholeFile(InstallDir() + "QUORVEL.INI"));
    EXPECT_EQ(ini.Keys(), (std::vector<std::string>{"Main/RootDir", "Main/DataDir", "Last/Category",
                                                    "Last/Length_Source", "Last/Length_Target"}));
    {
        App app = StartInstalled();
        // The entries the installer wrote are the ones the program would have written itself.
        ExpectFirstScreenAndConversion(app);
        EXPECT_EQ(app.TraceCount("m_szRootDir=" + ini.Get("Main", "RootDir") + "\n"), 1);
        EXPECT_EQ(ini.Get("Main", "DataDir"), ini.Get("Main", "RootDir"));

        // The user adds a unit of their own.
        AddLeague(app);
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);
    }
    const std::string iniBefore = ReadWholeFile(InstallDir() + "QUORVEL.INI");
    const std::string unitsBefore = ReadWholeFile(InstallDir() + "UNIT.DBF");
    ASSERT_FALSE(unitsBefore.empty());

    // An upgrade over it replaces the program's files and keeps the tables and the settings.
    HANDLE prefixes = CreateFileA((InstallDir() + "PREFIXES.TXT").c_str(), GENERIC_WRITE, 0, nullptr,
                                  TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(prefixes, INVALID_HANDLE_VALUE);
    CloseHandle(prefixes);
    Install();
    ExpectInstalled("upgrade");
    EXPECT_FALSE(ReadWholeFile(InstallDir() + "PREFIXES.TXT").empty()) << "the upgrade did not replace it";
    EXPECT_EQ(ReadWholeFile(InstallDir() + "QUORVEL.INI"), iniBefore);
    EXPECT_EQ(ReadWholeFile(InstallDir() + "UNIT.DBF"), unitsBefore);
    {
        App app = StartInstalled();
        EXPECT_EQ(Source(app), "kilometer");
        app.Tab("Unit Manager");
        app.List(IDC_CATEGORY).Select("Length");
        EXPECT_GE(app.List(IDC_UNITS).IndexOf("league (test)"), 0) << "the user's unit is gone";
        app.Exit();
    }

    // Uninstalling keeps the tables and the settings.
    Uninstall("/S");
    ExpectProgramGone("uninstall keeping the data");
    for (const std::string& f : kDataFiles) EXPECT_TRUE(IsFile(InstallDir() + f)) << f;
    EXPECT_EQ(ReadWholeFile(InstallDir() + "UNIT.DBF"), unitsBefore);

    // Installing again finds them.
    Install();
    ExpectInstalled("install over kept data");
    EXPECT_EQ(ReadWholeFile(InstallDir() + "QUORVEL.INI"), iniBefore);
    EXPECT_EQ(ReadWholeFile(InstallDir() + "UNIT.DBF"), unitsBefore);

    // Uninstalling with /REMOVEDATA removes them and the folder.
    Uninstall("/S /REMOVEDATA");
    ExpectProgramGone("uninstall removing the data");
    for (const std::string& f : kDataFiles) EXPECT_FALSE(IsFile(InstallDir() + f)) << f;
    EXPECT_FALSE(IsDir(InstallDir()));
}

// The uninstaller's window: a visible top-level dialog whose caption names it and the page.
HWND UninstallerWindow() { return VisibleWindowCaptioned(QV_NAME_AND_VERSION " Uninstall"); }

std::string TreeItemText(HWND tree, HTREEITEM item) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return "";
    std::string text;
    {
        const size_t kText = 256;
        RemoteBuffer remote(process, sizeof(TVITEMA) + kText);
        TVITEMA tv = {};
        tv.mask = TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = static_cast<char*>(remote.Address()) + sizeof(TVITEMA);
        tv.cchTextMax = kText;
        remote.Write(0, &tv, sizeof tv);
        if (SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.Address()))) {
            char buf[kText] = "";
            remote.Read(sizeof(TVITEMA), buf, kText - 1);
            text = buf;
        }
    }
    CloseHandle(process);
    return text;
}

TEST(Installer, TheUninstallersBoxRemovesTheData) {
    Install();
    ExpectInstalled("fresh install");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string exe = InstallDir() + "uninstall.exe";
    std::string cmd = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    // Confirmation, then the components page with its one box, not ticked.
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&window] { return (window = UninstallerWindow()) != nullptr; }));
    PressNext(window);
    HWND tree = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (tree = FindDescendant(window, WC_TREEVIEWA)) && IsWindowVisible(tree); }));
    HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(TreeItemText(tree, item), "Remove my tables and settings");
    EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)), 0)
        << "the data box is the only choice";
    auto state = [&] {
        return SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK);
    };
    const LRESULT unticked = state();

    // Space on the selected box ticks it, as a user does.
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    SetForegroundWindow(window);
    PostMessageA(tree, WM_KEYDOWN, VK_SPACE, 1 | (MapVirtualKeyA(VK_SPACE, MAPVK_VK_TO_VSC) << 16));
    PostMessageA(tree, WM_KEYUP, VK_SPACE,
                 1 | (MapVirtualKeyA(VK_SPACE, MAPVK_VK_TO_VSC) << 16) | 0xC0000000u);
    ASSERT_TRUE(WaitUntil([&] { return state() != unticked; }, 5000)) << "the box did not tick";

    PressNext(window); // Uninstall
    ASSERT_TRUE(WaitUntil([] { return !IsFile(InstallDir() + "uninstall.exe"); }));
    PressNext(window); // Close
    ASSERT_TRUE(WaitUntil([] { return !InstallerRunning(); }));
    ExpectProgramGone("uninstall with the box ticked");
    for (const std::string& f : kDataFiles) EXPECT_FALSE(IsFile(InstallDir() + f)) << f;
    EXPECT_FALSE(IsDir(InstallDir()));
}

// The folder the installer and the zip carry: the build's staging copy of dist/quorvel/.
std::string StagedFolder() {
    std::string setup = WindowsPath(QV_SETUP_EXE);
    return setup.substr(0, setup.find_last_of('\\') + 1) + "quorvel";
}

// The packaged folder, run from another writable folder as an unpacked zip is: the first start
// writes the program's own two settings, the page shows the shipped catalogue, and Help opens
// the compiled help.
TEST(Installer, ThePackagedFolderRunsFromAnyWritableFolder) {
    App app = App::Start(FolderPlan::CopyOf(StagedFolder()));
    EXPECT_EQ(app.Ini().Keys(), (std::vector<std::string>{"Main/RootDir", "Main/DataDir"}));
    EXPECT_EQ(app.Ini().Get("Main", "RootDir"), app.Dir().Path());
    EXPECT_GE(app.List(IDC_CATEGORY).Count(), 48);
    app.Tab("Prefixes");
    EXPECT_FALSE(app.Edit(IDC_PREFIXES_TEXT).Text().empty());
    app.Key(VK_F1);
    bool help = false;
    for (const Window& w : app.OtherWindows()) help = help || w.Class() == "HH Parent";
    EXPECT_TRUE(help) << "no help window";
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

// The zip carries the packaged folder and the settings file data/QUORVEL.INI, with the first
// conversion a fresh install shows and without the folders. Unpacked anywhere and started, it
// opens on Length, kilometer to mile; the program adds its folder as RootDir and DataDir, finds
// its tables there and keeps the rest; the next start leaves the file as it is.
TEST(Installer, TheZipsFolderOpensOnLengthKilometerToMileAsAFreshInstallDoes) {
    const std::string settings = ReadWholeFile(WindowsPath(QV_ZIP_SETTINGS));
    ASSERT_FALSE(settings.empty());
    ASSERT_FALSE(IniFile::Parse(settings).Has("Main", "RootDir")) << "the zip's settings name no folder";
    App app = App::Start(FolderPlan::CopyOf(StagedFolder()).Ini(settings));
    ExpectFirstScreenAndConversion(app);
    IniFile ini = app.Ini();
    EXPECT_EQ(ini.Get("Main", "RootDir"), app.Dir().Path());
    EXPECT_EQ(ini.Get("Main", "DataDir"), app.Dir().Path());
    for (const char* key : {"Category", "Length_Source", "Length_Target"})
        EXPECT_EQ(ini.Get("Last", key), IniFile::Parse(settings).Get("Last", key)) << key;
    const std::string shipped = IniFile::Parse(settings).Text();
    EXPECT_NE(ini.Text().find(shipped.substr(0, shipped.find("[Last]"))), std::string::npos)
        << "the file's comment is kept";
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    const std::string written = app.Dir().Read("QUORVEL.INI");
    App again = App::Start(app.SharedDir());
    EXPECT_EQ(Category(again), "Length");
    again.Exit();
    EXPECT_EQ(again.Dir().Read("QUORVEL.INI"), written);
}

// The zip's settings file keeps a folder of any name whole. Unpacked into a folder whose name
// the code page cannot spell, the zip's folder opens on Length, kilometer to mile, and the file
// stays in the form it came in. The user then moves the tables into a folder of their own with
// such a name and points DataDir at it through the profile functions, as any settings editor
// does: the file names the folder whole, the program finds its tables there and stores a unit
// of the user's own, and cbtool and python3-dbf read them back.
TEST(Installer, TheZipsSettingsKeepADataFolderWhateverLettersItsNameHas) {
    const std::string settings = ReadWholeFile(WindowsPath(QV_ZIP_SETTINGS));
    App app = App::Start(FolderPlan::CopyOf(StagedFolder()).WideLeaf(kCyrillicLeaf).Ini(settings));
    ExpectFirstScreenAndConversion(app);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(app.Ini().Utf16(), IniFile::Parse(settings).Utf16())
        << "the first start changed the file's form";
    EXPECT_EQ(app.Ini().Get("Main", "RootDir"), app.Dir().Path());

    // ...\Конвертер\Данные\, a folder named in Cyrillic letters.
    const std::wstring program = app.Dir().WidePath();
    const std::wstring data = program + L"\x0414\x0430\x043D\x043D\x044B\x0435\\";
    ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
    for (const char* table : {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF", "UNIT.CDX"})
        ASSERT_TRUE(MoveFileW((program + Widen(table)).c_str(), (data + Widen(table)).c_str())) << table;
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"Main", L"DataDir", data.c_str(), (program + L"QUORVEL.INI").c_str()));
    EXPECT_EQ(IniFile::Parse(app.Dir().Read("QUORVEL.INI")).GetWide("Main", "DataDir"), data);

    App again = App::Start(app.SharedDir());
    ExpectFirstScreenAndConversion(again);
    AddLeague(again);
    again.Exit();
    EXPECT_EQ(again.ExitCode(), 0);
    ExpectTablesHoldTheLeague(program, data);
}

} // namespace
