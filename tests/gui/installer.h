// Helpers of the installer scenarios: running the installer and the uninstaller to their end,
// the per-user install's places, its files and its uninstall entry, for folders of any name.
#ifndef TESTS_GUI_INSTALLER_H
#define TESTS_GUI_INSTALLER_H

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvgui {

class App;

// A folder of the shell (CSIDL_...), in full.
std::wstring ShellFolderWide(int csidl);

bool IsFileWide(const std::wstring& path);
bool IsDirWide(const std::wstring& path);
void WriteFileWide(const std::wstring& path, const std::string& bytes);

// A program of the installer's kind still running: the uninstaller returns at once and goes on
// in a copy of itself in the temporary folder, so that it can delete its own file.
bool InstallerRunning();

// Polls done() every 50 ms until it holds or ms have passed.
bool WaitUntil(const std::function<bool()>& done, DWORD ms = 30000);

// Runs a program and waits for it and for whatever it started of the installer's kind; its exit
// code.
int RunAndWait(const std::wstring& exe, const std::wstring& args);

// The values of the uninstall entry, by name; empty when the key is missing.
std::map<std::string, std::wstring> UninstallEntryWide();

// The visible top-level windows whose captions begin with the text, and the first of them (null
// when there is none).
std::vector<HWND> VisibleWindowsCaptioned(const std::string& prefix);
HWND VisibleWindowCaptioned(const std::string& prefix);
// The first window of the class below the parent, at any depth.
HWND FindDescendant(HWND parent, const char* cls);
// The next page of an installer's or uninstaller's window: its first button (Next, Install or
// Uninstall, then Close), once it is enabled.
void PressNext(HWND window);
// From the installer's welcome page to its folder page, whose first button is Install.
void PassTheWelcomePage(HWND window);

// The installed program's first screen, Length with kilometer to mile, and 5 km in miles.
void ExpectFirstScreenAndConversion(const App& app);
// The user's own unit, "league (test)" in Length, added on the Unit Manager.
void AddLeague(const App& app);
// The tables of the folder read back whole after AddLeague: the engine's own check through the
// cbtool.exe of the folder tool (any name), and python3-dbf, which shares no code with it and
// finds the league's amount as stored.
void ExpectTablesHoldTheLeague(const std::wstring& tool, const std::wstring& tables);

// What an install leaves that a scenario compares before and after a step: each file's bytes
// ("" for a missing one), the uninstall entry and whether the Start-menu link is there.
struct InstallState {
    std::map<std::string, std::string> files;
    std::map<std::string, std::wstring> entry;
    bool link = false;
    bool operator==(const InstallState& o) const {
        return files == o.files && entry == o.entry && link == o.link;
    }
};
InstallState StateOf(const std::wstring& dir, const std::vector<std::string>& names);

} // namespace qvgui

#endif
