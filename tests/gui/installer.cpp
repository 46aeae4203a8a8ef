#include "tests/gui/installer.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/gui/conversion_page.h"
#include "tests/gui/harness/gui.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/manager_pages.h"

namespace qvgui {
namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuorvelConverter";

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::wstring ShellFolderWide(int csidl) {
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        throw Failure("no shell folder " + std::to_string(csidl));
    return path;
}

bool IsFileWide(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirWide(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteFileWide(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw Failure("cannot write " + Narrow(path));
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != bytes.size()) throw Failure("cannot write " + Narrow(path));
}

bool InstallerRunning() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL ok = Process32First(snap, &entry); ok; ok = Process32Next(snap, &entry)) {
        std::string name = Lower(entry.szExeFile);
        // The uninstaller's copy is Un.exe (Un_A.exe or Au_.exe in other versions).
        bool copy = name == "un.exe" || name.rfind("un_", 0) == 0 || name.rfind("au_", 0) == 0;
        if (copy || name.find("setup.exe") != std::string::npos || name == "uninstall.exe") found = true;
    }
    CloseHandle(snap);
    return found;
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 50) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

int RunAndWait(const std::wstring& exe, const std::wstring& args) {
    std::wstring cmd = L"\"" + exe + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        throw Failure("cannot start " + Narrow(exe));
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!WaitUntil([] { return !InstallerRunning(); }))
        throw Failure(Narrow(exe) + " left a process running");
    return static_cast<int>(code);
}

std::map<std::string, std::wstring> UninstallEntryWide() {
    std::map<std::string, std::wstring> values;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        BYTE data[2048];
        DWORD nameLen = 256, dataLen = sizeof data - sizeof(wchar_t), type = 0;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        if (type == REG_SZ) {
            data[dataLen] = 0;
            data[dataLen + 1] = 0;
            values[Narrow(name)] = reinterpret_cast<wchar_t*>(data);
        } else if (type == REG_DWORD) {
            values[Narrow(name)] = std::to_wstring(*reinterpret_cast<DWORD*>(data));
        }
    }
    RegCloseKey(key);
    return values;
}

namespace {

struct CaptionSearch {
    std::string prefix;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchCaption(HWND hwnd, LPARAM param) {
    CaptionSearch* search = reinterpret_cast<CaptionSearch*>(param);
    char caption[256] = "";
    GetWindowTextA(hwnd, caption, sizeof caption);
    if (IsWindowVisible(hwnd) && std::string(caption).rfind(search->prefix, 0) == 0)
        search->found.push_back(hwnd);
    return TRUE;
}

} // namespace

std::vector<HWND> VisibleWindowsCaptioned(const std::string& prefix) {
    CaptionSearch search{prefix, {}};
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND VisibleWindowCaptioned(const std::string& prefix) {
    std::vector<HWND> found = VisibleWindowsCaptioned(prefix);
    return found.empty() ? nullptr : found.front();
}

HWND FindDescendant(HWND parent, const char* cls) {
    HWND child = FindWindowExA(parent, nullptr, cls, nullptr);
    if (child) return child;
    for (HWND c = FindWindowExA(parent, nullptr, nullptr, nullptr); c;
         c = FindWindowExA(parent, c, nullptr, nullptr))
        if (HWND found = FindDescendant(c, cls)) return found;
    return nullptr;
}

void PressNext(HWND window) {
    HWND next = GetDlgItem(window, IDOK);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(WaitUntil([next] { return IsWindowEnabled(next) != FALSE; }));
    SendMessageA(next, BM_CLICK, 0, 0);
}

void PassTheWelcomePage(HWND window) {
    PressNext(window);
    HWND next = GetDlgItem(window, IDOK);
    ASSERT_TRUE(WaitUntil([next] { return TextOf(next) == "&Install"; }))
        << "the folder page did not follow the welcome page";
}

void ExpectFirstScreenAndConversion(const App& app) {
    EXPECT_EQ(app.CurrentTab(), "Conversion");
    EXPECT_EQ(Category(app), "Length");
    EXPECT_EQ(Source(app), "kilometer");
    EXPECT_EQ(Target(app), "mile");
    EnterQuantity(app, "5");
    EXPECT_EQ(Result(app), "3.10685596118667");
}

void AddLeague(const App& app) {
    app.Tab("Unit Manager");
    app.List(IDC_CATEGORY).Select("Length");
    // The shipped catalogue has the scale fields, so Add opens their dialog.
    AddUnit(app, "league (test)", "4828.032", false, IDD_UNIT_SCALE);
    EXPECT_GE(app.List(IDC_UNITS).IndexOf("league (test)"), 0);
}

void ExpectTablesHoldTheLeague(const std::wstring& tool, const std::wstring& tables) {
    for (const char* table : {"UNIT.DBF", "CATEGORY.DBF"}) {
        SCOPED_TRACE(table);
        std::string out;
        EXPECT_EQ(RunTool(L"\"" + tool + L"cbtool.exe\" check \"" + tables + Widen(table) + L"\"", &out), 0)
            << out;
        EXPECT_EQ(out, "");
    }
    std::string amount;
    for (const OutsideRecord& r : ReadOutside(*Folder::ExistingWide(tables), "UNIT.DBF"))
        if (!r.deleted && TrimRight(r["NAME"]) == "league (test)") amount = TrimRight(r["QTYSTRING"]);
    EXPECT_EQ(amount, "4.828032000000000E+003");
}

InstallState StateOf(const std::wstring& dir, const std::vector<std::string>& names) {
    InstallState state;
    for (const std::string& name : names) state.files[name] = ReadWholeFile(dir + Widen(name));
    state.entry = UninstallEntryWide();
    state.link = IsFileWide(ShellFolderWide(CSIDL_PROGRAMS) + L"\\Quorvel Converter.lnk");
    return state;
}

} // namespace qvgui
