/*
 * Keeps one application object reachable through a global pointer, so the free functions can
 * supply its name, instance handle and main window to callers that hold no reference. InitNames
 * derives the application name and a default help path from the module's own path. WinHelp turns
 * the help path and a context number into a file URL and hands that to the shell, with a message
 * box as the fallback.
 */
#include "ui/app.h"

#include "ui/wnd.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace {

CWinApp* g_pApp = nullptr;

// The URL of the help file at an anchor. Blanks, '#' and '%' in the path are escaped.
void MakeHelpUrl(const char* path, DWORD context, char* url, size_t cap) {
    size_t n = static_cast<size_t>(snprintf(url, cap, "file:///"));
    for (const char* p = path; *p && n + 4 < cap; p++) {
        char c = *p == '\\' ? '/' : *p;
        if (c == ' ' || c == '#' || c == '%')
            n += static_cast<size_t>(snprintf(url + n, cap - n, "%%%02X", static_cast<unsigned char>(c)));
        else
            url[n++] = c;
    }
    url[n < cap ? n : cap - 1] = '\0';
    snprintf(url + strlen(url), cap - strlen(url), "#context-%lu", static_cast<unsigned long>(context));
}

// The shell is loaded only when help is asked for, so the program does not import it.
bool OpenInViewer(const char* url) {
    typedef HINSTANCE(WINAPI * ShellExecuteFn)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell) return false;
    auto execute = reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteA")));
    // ShellExecute reports success as a value above 32; smaller values are error codes.
    bool ok = execute && reinterpret_cast<INT_PTR>(execute(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    // The shell stays loaded: the viewer may still be starting through it.
    return ok;
}

} // namespace

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    // A newer object may have taken over the pointer, which must then stay.
    if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::InitNames(HINSTANCE instance) {
    m_hInstance = instance;
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(instance, path, sizeof path);
    // A zero length means failure and gives an empty path; a full buffer means truncation, so it
    // is terminated by hand.
    if (n == 0 || n >= sizeof path) path[n == 0 ? 0 : sizeof path - 1] = '\0';
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    snprintf(m_szAppName, sizeof m_szAppName, "%s", base);
    if (char* dot = strrchr(m_szAppName, '.')) *dot = '\0';

    snprintf(m_szHelpFilePath, sizeof m_szHelpFilePath, "%s", path);
    char* dot = strrchr(m_szHelpFilePath, '.');
    // A dot before the file name belongs to a directory: C:\v1.2\app becomes C:\v1.2\app.htm, not
    // C:\v1.htm.
    if (!dot || dot < m_szHelpFilePath + (base - path)) dot = m_szHelpFilePath + strlen(m_szHelpFilePath);
    size_t room = sizeof m_szHelpFilePath - static_cast<size_t>(dot - m_szHelpFilePath);
    if (room > 4) snprintf(dot, room, ".htm");
}

int CWinApp::Run() {
    MSG msg;
    // WM_QUIT yields 0 and an error -1; both end the loop.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return ExitInstance();
}

void CWinApp::Enable3dControlsStatic() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
}

void CWinApp::WinHelp(DWORD context) {
    // Escaping can triple each path character; the extra 64 bytes hold the scheme and anchor.
    char url[3 * MAX_PATH + 64];
    MakeHelpUrl(m_pszHelpFilePath, context, url, sizeof url);
    bool ok = GetFileAttributesA(m_pszHelpFilePath) != INVALID_FILE_ATTRIBUTES && OpenInViewer(url);
    if (!ok) AfxMessageBox("Failed to launch help.", MB_OK | MB_ICONEXCLAMATION);
}

CWinApp* AfxGetApp() { return g_pApp; }

const char* AfxGetAppName() { return g_pApp ? g_pApp->m_pszAppName : ""; }

HINSTANCE AfxGetInstanceHandle() { return g_pApp ? g_pApp->m_hInstance : GetModuleHandleA(nullptr); }

int AfxMessageBox(const char* text, UINT type) {
    HWND owner = GetActiveWindow();
    if (!owner && g_pApp && g_pApp->m_pMainWnd) owner = g_pApp->m_pMainWnd->m_hWnd;
    return MessageBoxA(owner, text, AfxGetAppName(), type);
}
