// The installer into folders whose names have letters outside the code page (Windows-1252 here):
// a folder the user gives with /D, and the default folder inside a user profile with such a
// name. The installed program starts, converts and stores a unit there; cbtool and an outside
// reader read the tables back; the uninstaller removes the program and keeps the data.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/installer.h"
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

const wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::vector<std::string> kProgramFiles = {"quorvel.exe", "cbase40.dll", "cbtool.exe",
                                                "quorvel.chm", "quorvel.htm", "uninstall.exe"};
const std::vector<std::string> kDataFiles = {"CATEGORY.DBF", "CATEGORY.CDX", "UNIT.DBF",
                                             "UNIT.CDX",     "QUORVEL.INI",  "PREFIXES.TXT"};

// Points the user's local application data, where the default install folder lies, at another
// folder while it lives, as a profile of that name has it.
class ScopedLocalAppData {
public:
    explicit ScopedLocalAppData(const std::wstring& folder) {
        RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_READ | KEY_WRITE, &m_key);
        DWORD size = sizeof m_old - sizeof(wchar_t);
        m_had = RegQueryValueExW(m_key, L"Local AppData", nullptr, &m_type, reinterpret_cast<BYTE*>(m_old),
                                 &size) == ERROR_SUCCESS;
        // Made folder by folder below the drive's root.
        for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        Set(REG_EXPAND_SZ, folder.c_str());
    }
    ~ScopedLocalAppData() {
        if (m_had) Set(m_type, m_old);
        RegCloseKey(m_key);
    }
    ScopedLocalAppData(const ScopedLocalAppData&) = delete;
    ScopedLocalAppData& operator=(const ScopedLocalAppData&) = delete;

private:
    void Set(DWORD type, const wchar_t* value) {
        RegSetValueExW(m_key, L"Local AppData", 0, type, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    }
    HKEY m_key = nullptr;
    wchar_t m_old[MAX_PATH] = L"";
    DWORD m_type = REG_EXPAND_SZ;
    bool m_had = false;
};

std::wstring SetupExe() { return Widen(WindowsPath(QV_SETUP_EXE)); }

// The first screen and one conversion, then a unit of the user's own, in the installed program.
void ConvertAndAddAUnit(const std::wstring& dir) {
    App app = App::Start(qvgui::Folder::ExistingWide(dir));
    ExpectFirstScreenAndConversion(app);
    // The trace channel takes text in the code page: the folder as the code page spells it.
    EXPECT_EQ(app.TraceCount("m_szRootDir=" + app.Dir().Path() + "\n"), 1);
    AddLeague(app);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);

    // The tables read back whole.
    ExpectTablesHoldTheLeague(dir, dir);
}

void InstallUseAndUninstall(const std::wstring& dir, const std::wstring& args) {
    ASSERT_FALSE(IsDirWide(dir)) << "the prefix already has an install there";
    ASSERT_EQ(RunAndWait(SetupExe(), args), 0);
    for (const std::string& f : kProgramFiles) EXPECT_TRUE(IsFileWide(dir + Widen(f))) << f;
    for (const std::string& f : kDataFiles) EXPECT_TRUE(IsFileWide(dir + Widen(f))) << f;
    EXPECT_EQ(UninstallEntryWide()["InstallLocation"] + L"\\", dir);

    // The settings name the folder whole.
    IniFile ini = IniFile::Parse(ReadWholeFile(dir + L"QUORVEL.INI"));
    EXPECT_TRUE(ini.Utf16());
    EXPECT_EQ(ini.GetWide("Main", "RootDir"), dir);
    EXPECT_EQ(ini.GetWide("Main", "DataDir"), dir);

    ConvertAndAddAUnit(dir);
    const std::string units = ReadWholeFile(dir + L"UNIT.DBF");

    // Uninstalling removes the program and keeps the user's data.
    ASSERT_EQ(RunAndWait(dir + L"uninstall.exe", L"/S"), 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsFileWide(dir + L"uninstall.exe") && !InstallerRunning(); }));
    for (const std::string& f : kProgramFiles) EXPECT_FALSE(IsFileWide(dir + Widen(f))) << f;
    EXPECT_TRUE(UninstallEntryWide().empty());
    EXPECT_FALSE(IsFileWide(ShellFolderWide(CSIDL_PROGRAMS) + L"\\Quorvel Converter.lnk"));
    EXPECT_EQ(ReadWholeFile(dir + L"UNIT.DBF"), units);
    EXPECT_TRUE(IsFileWide(dir + L"QUORVEL.INI"));
}

// The system's ANSI code page is Windows-1252, as on a Western European system, and lacks some of
// the folder's letters.
void AssertOutsideTheCodePage(const std::wstring& dir) {
    ASSERT_EQ(GetACP(), 1252u);
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, dir.c_str(), -1, nullptr, 0, nullptr, &lost);
    ASSERT_TRUE(lost) << "the code page spells the folder";
}

// C:\Программы\Конвертер, given with /D.
TEST(InstallerFolders, InstallUseAndUninstallInACyrillicFolderGivenWithD) {
    const std::wstring programs = L"C:\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x044B\\"
                                  L"\x041A\x043E\x043D\x0432\x0435\x0440\x0442\x0435\x0440\\";
    ASSERT_NO_FATAL_FAILURE(AssertOutsideTheCodePage(programs));
    InstallUseAndUninstall(programs, L"/S /D=" + programs.substr(0, programs.size() - 1));
}

// C:\users\Łukasz Żółć: the default folder lies in the profile's local application data.
TEST(InstallerFolders, InstallUseAndUninstallInTheDefaultFolderOfAProfileNamedOutsideTheCodePage) {
    const std::wstring profile = L"C:\\users\\\x0141ukasz \x017B\x00F3\x0142\x0107";
    ASSERT_NO_FATAL_FAILURE(AssertOutsideTheCodePage(profile));
    ScopedLocalAppData local(profile + L"\\AppData\\Local");
    InstallUseAndUninstall(profile + L"\\AppData\\Local\\Programs\\Quorvel Converter\\", L"/S");
}

} // namespace
