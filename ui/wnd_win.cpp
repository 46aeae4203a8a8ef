#include "ui/wnd.h"

#include "ui/caption.h"
#include "ui/msgbox.h"

void CWnd::CenterWindow(HWND over) const {
    RECT me, area;
    if (!m_hWnd || !GetWindowRect(m_hWnd, &me)) return;
    if (!over || !GetWindowRect(over, &area)) SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    int width = me.right - me.left, height = me.bottom - me.top;
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    // Keep the caption on the screen when the owner is near an edge.
    RECT screen;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &screen, 0);
    if (x + width > screen.right) x = screen.right - width;
    if (y + height > screen.bottom) y = screen.bottom - height;
    if (x < screen.left) x = screen.left;
    if (y < screen.top) y = screen.top;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) const {
    return ScreenMessageBox(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

int CWnd::GetDpi() const {
    // GetDpiForWindow exists only on newer systems, so it is looked up rather than imported.
    typedef UINT(WINAPI * DpiForWindowFn)(HWND);
    static const DpiForWindowFn dpiForWindow = reinterpret_cast<DpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow && m_hWnd)
        if (UINT dpi = dpiForWindow(m_hWnd)) return static_cast<int>(dpi);
    int dpi = 0;
    if (HDC dc = GetDC(m_hWnd)) {
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(m_hWnd, dc);
    }
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}
