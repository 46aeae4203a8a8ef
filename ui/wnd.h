// CWnd: holds a window handle and wraps the few calls the pages make on it.
#ifndef UI_WND_H
#define UI_WND_H

#include <windows.h>

#include <utility>
#include <vector>

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The child window of that ID, as ::GetDlgItem finds it. Each ID is looked up once and its
    // handle kept, for as long as that window is still this window's child of that ID: where
    // the window manager runs in another process, every look-up is a round trip to it.
    HWND GetDlgItem(int id) const;
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, msg, wParam, lParam);
    }
    // The dialog-item calls below go through GetDlgItem, and so use its kept handles.
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SetWindowText(const char* text) const { ::SetWindowText(m_hWnd, text); }
    void SetDlgItemText(int id, const char* text) const {
        SendDlgItemMessage(id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // Copies at most capacity - 1 characters of the control's text; returns the length copied.
    int GetDlgItemText(int id, char* buffer, int capacity) const;
    BOOL ShowWindow(int show) const { return ::ShowWindow(m_hWnd, show); }
    BOOL EnableWindow(BOOL enable) const { return ::EnableWindow(m_hWnd, enable); }
    void SetFocus() const { ::SetFocus(m_hWnd); }
    // The window's dots per inch: its own where the system keeps one per window, else the
    // screen's; 96 when neither can be read.
    int GetDpi() const;
    // Moves the window to the middle of `over`, or of the work area when that is null.
    void CenterWindow(HWND over = nullptr) const;

    // A modal message box owned by this window; no caption means the program's name.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK) const;

    HWND m_hWnd = nullptr;

private:
    // The handles GetDlgItem found, by ID, and the window they are children of.
    mutable std::vector<std::pair<int, HWND>> m_items;
    mutable HWND m_itemsParent = nullptr;
};

#endif
