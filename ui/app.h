// CWinApp: the one application object. WinMain (winmain_win.cpp) finds it, names it after the
// program file, runs InitInstance and, when that returns TRUE, the message loop; ExitInstance's
// result is the process's exit code.
#ifndef UI_APP_H
#define UI_APP_H

#include "ui/caption.h"

#include <windows.h>

class CWnd;

// Help contexts of resources: the base plus a page's help number.
enum : DWORD { HID_BASE_RESOURCE = 0x20000 };

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return m_nExitCode; }

    // Opens the program's help at the context number: the compiled help (the program file's
    // path with ".chm") through the HTML Help API; where that fails, the HTML file's anchor
    // "context-<decimal>" in the system's viewer for HTML. When neither opens, the message
    // "Failed to launch help." is shown.
    virtual void WinHelp(DWORD context);

    // The look of current controls (common controls 6, through the program's manifest).
    void Enable3dControlsStatic();

    // Set by WinMain before InitInstance.
    HINSTANCE m_hInstance = nullptr;
    // The program file's name without its extension: the caption of message boxes (UTF-8).
    const char* m_pszAppName = m_szAppName;
    // The program file's path with the extension ".htm" (UTF-8).
    const char* m_pszHelpFilePath = m_szHelpFilePath;
    // The main window while it exists; the sheet clears it when its window is destroyed.
    CWnd* m_pMainWnd = nullptr;

    // Called by WinMain: names the application after the program file and lets F1 in the
    // program's dialogs ask for help.
    void InitNames(HINSTANCE instance);
    // Names the application after this path of the program file (UTF-8), as InitNames does with
    // the path the platform gives; for a path longer than the one InitNames reads.
    void NameAfter(const char* programPath);
    void InstallHelpKey();
    void RemoveHelpKey();

protected:
    int m_nExitCode = 0;

private:
    static LRESULT CALLBACK HelpKeyFilter(int code, WPARAM wParam, LPARAM lParam);

    HHOOK m_hHelpKeyHook = nullptr;
    // UTF-8: up to three bytes for each character of a path.
    char m_szAppName[3 * MAX_PATH] = "";
    char m_szHelpFilePath[3 * MAX_PATH] = "";
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// A message box owned by the active window (or the main window), with the program's caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);

#endif
