#include "ui/wnd.h"

#include "ui/caption.h"
#include "ui/msgbox.h"

HWND CWnd::GetDlgItem(int id) const {
    if (m_itemsParent != m_hWnd) {
        m_items.clear();
        m_itemsParent = m_hWnd;
    }
    for (const auto& item : m_items)
        if (item.first == id) {
            // These three read the window's own record in this process: no round trip.
            HWND kept = item.second;
            if (IsWindow(kept) && GetParent(kept) == m_hWnd && GetDlgCtrlID(kept) == id) return kept;
            break;
        }
    HWND found = ::GetDlgItem(m_hWnd, id);
    if (!found) return nullptr;
    for (auto& item : m_items)
        if (item.first == id) {
            item.second = found;
            return found;
        }
    try {
        m_items.emplace_back(id, found);
    } catch (...) {
        // Not kept: the next call looks it up again.
    }
    return found;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT msg, WPARAM wParam, LPARAM lParam) const {
    HWND item = GetDlgItem(id);
    return item ? ::SendMessage(item, msg, wParam, lParam) : 0;
}

int CWnd::GetDlgItemText(int id, char* buffer, int capacity) const {
    if (buffer && capacity > 0) buffer[0] = '\0';
    return static_cast<int>(
        SendDlgItemMessage(id, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer)));
}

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
