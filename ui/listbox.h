// CListBox: a list box by its handle, with one-line wrappers of the list-box messages the pages
// send. The object only holds the handle: copies share the window, which belongs to its dialog.
#ifndef UI_LISTBOX_H
#define UI_LISTBOX_H

#include "ui/wnd.h"

#include <cstring>
#include <string>

class CListBox {
public:
    CListBox() = default;
    explicit CListBox(HWND window) : m_hWnd(window) {}
    // The dialog's control of that ID.
    CListBox(const CWnd& dialog, int id) : m_hWnd(dialog.GetDlgItem(id)) {}

    void Attach(HWND window) { m_hWnd = window; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    int GetCount() const { return static_cast<int>(Send(LB_GETCOUNT)); }
    void ResetContent() const { Send(LB_RESETCONTENT); }
    // Reserves room for `items` more items holding `textBytes` bytes of text in all, so that
    // adding them does not grow the list's storage item by item.
    void InitStorage(size_t items, size_t textBytes) const {
        Send(LB_INITSTORAGE, items, static_cast<LPARAM>(textBytes));
    }
    // Adds the text where the sorted list places it, with `data` as the item's data. Returns the
    // item's index, or a negative value when the list refused it (the data then goes nowhere).
    int AddItem(const char* text, LPARAM data) const {
        LRESULT index = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (index >= 0) Send(LB_SETITEMDATA, static_cast<WPARAM>(index), data);
        return static_cast<int>(index);
    }
    // The index of the first item whose text begins with the prefix, ignoring case, searched
    // from the top; LB_ERR when none does.
    int FindString(const char* prefix) const {
        return static_cast<int>(
            Send(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix)));
    }

    // The item's data as an ID, and its whole text (trailing blanks kept); 0 and "" for an
    // index that is no item's.
    int GetItemId(int index) const {
        LRESULT data = Send(LB_GETITEMDATA, static_cast<WPARAM>(index));
        return data == LB_ERR ? 0 : static_cast<int>(data);
    }
    std::string GetItemText(int index) const {
        LRESULT length = Send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
        if (length < 0) return std::string();
        std::string text(static_cast<size_t>(length) + 1, '\0');
        Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(strlen(text.c_str()));
        return text;
    }

    // Scrolls the list so that the item is at the top, as far as the list can scroll.
    void SetTopIndex(int index) const { Send(LB_SETTOPINDEX, static_cast<WPARAM>(index)); }

    // The selected index, or LB_ERR when nothing is selected.
    int GetCurSel() const { return static_cast<int>(Send(LB_GETCURSEL)); }
    // Selects the item; an index that is no item's (LB_ERR among them) selects nothing.
    void SetCurSel(int index) const { Send(LB_SETCURSEL, static_cast<WPARAM>(index)); }

    // The selected item's data as an ID, or 0 when nothing is selected.
    int GetSelectedId() const {
        int index = GetCurSel();
        return index < 0 ? 0 : static_cast<int>(Send(LB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    // The selected item's data as an ID, and its text cut to capacity - 1 characters into `name`
    // (trailing blanks kept). Nothing selected: false, with 0 and "".
    bool GetSelection(int& id, char* name, size_t capacity) const {
        id = 0;
        if (capacity > 0) name[0] = '\0';
        int index = GetCurSel();
        LRESULT length = index < 0 ? LB_ERR : Send(LB_GETTEXTLEN, static_cast<WPARAM>(index));
        if (length < 0) return false;
        id = static_cast<int>(Send(LB_GETITEMDATA, static_cast<WPARAM>(index)));
        // The item may be wider than the caller's buffer: read it whole, then cut.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
        if (capacity > 0) {
            size_t n = strlen(text.c_str());
            if (n > capacity - 1) n = capacity - 1;
            memcpy(name, text.data(), n);
            name[n] = '\0';
        }
        return true;
    }

private:
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return ::SendMessage(m_hWnd, msg, wParam, lParam);
    }

    HWND m_hWnd = nullptr;
};

// Stops a list box from repainting itself for its scope, while items go in, and repaints all of
// it, frame and scroll bar included, at the end. For the scope the list is also marked hidden,
// as the default handling of WM_SETREDRAW marks other windows: the list box's own handling
// leaves it visible, and then each scroll-bar update it makes draws the scroll bar at once,
// which under Wine costs milliseconds a list, only for the bar to be drawn again at the next
// paint.
class CListRedrawOff {
public:
    explicit CListRedrawOff(CListBox list) : m_hWnd(list.GetSafeHwnd()) {
        SendMessage(m_hWnd, WM_SETREDRAW, FALSE, 0);
        LONG_PTR style = GetWindowLongPtr(m_hWnd, GWL_STYLE);
        m_shown = (style & WS_VISIBLE) != 0;
        if (m_shown) SetWindowLongPtr(m_hWnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
    }
    ~CListRedrawOff() {
        SendMessage(m_hWnd, WM_SETREDRAW, TRUE, 0);
        if (m_shown) {
            SetWindowLongPtr(m_hWnd, GWL_STYLE, GetWindowLongPtr(m_hWnd, GWL_STYLE) | WS_VISIBLE);
            RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        } else {
            InvalidateRect(m_hWnd, nullptr, TRUE);
        }
    }
    CListRedrawOff(const CListRedrawOff&) = delete;
    CListRedrawOff& operator=(const CListRedrawOff&) = delete;

private:
    HWND m_hWnd;
    bool m_shown;
};

#endif
