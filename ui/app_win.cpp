#include "ui/app.h"

#include "base/utf8.h"
#include "ui/dialog.h"
#include "ui/htmlhelp_win.h"
#include "ui/msgbox.h"
#include "ui/wnd.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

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

// Opens the help in the system's viewer for HTML: the URL with the topic's anchor first; where
// the shell cannot open such a URL, the file itself at its start. Both are UTF-8. The shell is
// loaded only when help is asked for, so the program does not import it.
bool OpenInViewer(const char* url, const char* path) {
    typedef HINSTANCE(WINAPI * ShellExecuteFn)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell) return false;
    auto execute =
        reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteW")));
    if (!execute) return false;
    for (const char* target : {url, path})
        if (reinterpret_cast<INT_PTR>(execute(nullptr, L"open", WideFromUtf8(target).c_str(), nullptr,
                                              nullptr, SW_SHOWNORMAL)) > 32)
            return true;
    // The shell stays loaded: a viewer it started may still be using it.
    return false;
}

// The window that F1 pressed in `pressed` asks help of: that window itself in the main window
// and in the program's own dialogs, which hand the request on to their page or dialog; in any
// other top-level window (a message box) the nearest of its owners that is the program's own,
// or none. A message box would hand the request to its owner itself, and then once more through
// its default handling; asked directly, its owner opens the topic of the page or dialog the box
// belongs to, once.
HWND HelpTarget(HWND pressed) {
    HWND main = g_pApp && g_pApp->m_pMainWnd ? g_pApp->m_pMainWnd->m_hWnd : nullptr;
    HWND root = GetAncestor(pressed, GA_ROOT);
    if (!root || root == main || CDialog::IsModalDialog(root)) return pressed;
    for (HWND owner = GetWindow(root, GW_OWNER); owner; owner = GetWindow(owner, GW_OWNER))
        if (owner == main || CDialog::IsModalDialog(owner)) return owner;
    return nullptr;
}

} // namespace

CWinApp::CWinApp() {
    g_pApp = this;
    RegisterAppName(&m_pszAppName);
}

CWinApp::~CWinApp() {
    RemoveHelpKey();
    if (g_pApp == this) {
        g_pApp = nullptr;
        RegisterAppName(nullptr);
    }
}

void CWinApp::InitNames(HINSTANCE instance) {
    m_hInstance = instance;
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) path[n == 0 ? 0 : MAX_PATH - 1] = L'\0';
    NameAfter(Utf8FromWide(path).c_str());
}

void CWinApp::NameAfter(const char* programPath) {
    char path[sizeof m_szHelpFilePath];
    snprintf(path, sizeof path, "%s", programPath ? programPath : "");
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    snprintf(m_szAppName, sizeof m_szAppName, "%s", base);
    if (char* dot = strrchr(m_szAppName, '.')) *dot = '\0';

    snprintf(m_szHelpFilePath, sizeof m_szHelpFilePath, "%s", path);
    char* dot = strrchr(m_szHelpFilePath, '.');
    if (!dot || dot < m_szHelpFilePath + (base - path)) dot = m_szHelpFilePath + strlen(m_szHelpFilePath);
    size_t room = sizeof m_szHelpFilePath - static_cast<size_t>(dot - m_szHelpFilePath);
    if (room > 4) snprintf(dot, room, ".htm");
}

// Dialogs' own message loops (modal dialogs, message boxes and the sheet) pass each message
// through the thread's message filter before handling it; F1 there becomes one WM_HELP to the
// window HelpTarget names, which a control hands on to its dialog. The key itself is consumed,
// so help opens once.
LRESULT CALLBACK CWinApp::HelpKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 &&
        GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
        HELPINFO info = {};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = GetDlgCtrlID(msg->hwnd);
        info.hItemHandle = msg->hwnd;
        GetCursorPos(&info.MousePos);
        if (HWND target = HelpTarget(msg->hwnd))
            SendMessage(target, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return 1;
    }
    HHOOK hook = g_pApp ? g_pApp->m_hHelpKeyHook : nullptr;
    return CallNextHookEx(hook, code, wParam, lParam);
}

void CWinApp::InstallHelpKey() {
    if (!m_hHelpKeyHook)
        m_hHelpKeyHook = SetWindowsHookEx(WH_MSGFILTER, HelpKeyFilter, nullptr, GetCurrentThreadId());
}

void CWinApp::RemoveHelpKey() {
    if (m_hHelpKeyHook) UnhookWindowsHookEx(m_hHelpKeyHook);
    m_hHelpKeyHook = nullptr;
}

int CWinApp::Run() {
    MSG msg;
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
    // The compiled help beside the program first; where its viewer cannot show the topic, the
    // HTML file in the system's viewer; then the message. The help window belongs to the main
    // window, so that it stays open when the dialog it was asked from closes.
    HWND owner = m_pMainWnd && m_pMainWnd->m_hWnd ? m_pMainWnd->m_hWnd : GetActiveWindow();
    char chm[sizeof m_szHelpFilePath];
    if (CompiledHelpPath(m_pszHelpFilePath, chm, sizeof chm) && OpenCompiledHelp(owner, chm, context)) return;
    char url[3 * sizeof m_szHelpFilePath + 64];
    MakeHelpUrl(m_pszHelpFilePath, context, url, sizeof url);
    bool ok = GetFileAttributesW(WideFromUtf8(m_pszHelpFilePath).c_str()) != INVALID_FILE_ATTRIBUTES &&
              OpenInViewer(url, m_pszHelpFilePath);
    if (!ok) AfxMessageBox("Failed to launch help.", MB_OK | MB_ICONEXCLAMATION);
}

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetInstanceHandle() { return g_pApp ? g_pApp->m_hInstance : GetModuleHandleA(nullptr); }

int AfxMessageBox(const char* text, UINT type) {
    HWND owner = GetActiveWindow();
    if (!owner && g_pApp && g_pApp->m_pMainWnd) owner = g_pApp->m_pMainWnd->m_hWnd;
    return ScreenMessageBox(owner, text, AfxGetAppName(), type);
}
