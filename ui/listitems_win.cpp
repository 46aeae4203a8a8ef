#include "ui/listitems.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The list box's locale, which its comparison uses.
LCID ListLocale(CListBox list) {
    return static_cast<LCID>(SendMessage(list.GetSafeHwnd(), LB_GETLOCALE, 0, 0));
}

// The sort key of the text as the list box compares it: the text as the list box stores it
// (converted from the ANSI code page), mapped with the flags of its comparison. Appended to
// `keys` with its terminating zero; false when it cannot be made.
bool AppendSortKey(LCID locale, const char* text, std::wstring& wide, std::vector<unsigned char>& keys) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<size_t>(length));
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length) != length) return false;
    int bytes = LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.c_str(), -1, nullptr, 0);
    if (bytes <= 0) return false;
    size_t at = keys.size();
    keys.resize(at + static_cast<size_t>(bytes));
    return LCMapStringW(locale, LCMAP_SORTKEY | NORM_IGNORECASE, wide.c_str(), -1,
                        reinterpret_cast<LPWSTR>(&keys[at]), bytes) == bytes &&
           keys.back() == 0;
}

// Sort keys end in their one zero byte, so strcmp orders them as their bytes do.
int CompareKeys(const unsigned char* a, const unsigned char* b) {
    return strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
}

// Sends a list box's messages straight to its class's window procedure, past the subclasses
// the pages give their lists (type-ahead, Ctrl+C), which let these messages through untouched:
// under Wine each message through a subclass chain looks the chain up in the window's
// properties, which costs far more than the message itself, and a fill sends two an item.
class DirectSender {
public:
    explicit DirectSender(CListBox list)
        : m_hWnd(list.GetSafeHwnd()),
          m_proc(reinterpret_cast<WNDPROC>(GetClassLongPtrA(m_hWnd, GCLP_WNDPROC))) {}
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
        return m_proc ? CallWindowProcA(m_proc, m_hWnd, msg, wParam, lParam)
                      : SendMessageA(m_hWnd, msg, wParam, lParam);
    }
    // LB_ADDSTRING or LB_INSERTSTRING (which does not sort) and the item's data, as
    // CListBox::AddItem does.
    void Add(UINT msg, WPARAM index, const char* text, LPARAM data) const {
        LRESULT at = Send(msg, index, reinterpret_cast<LPARAM>(text));
        if (at >= 0) Send(LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }

private:
    HWND m_hWnd;
    WNDPROC m_proc;
};

} // namespace

void CListItems::Add(const char* text, LPARAM data) {
    m_items.push_back({m_texts.size(), data});
    m_texts.insert(m_texts.end(), text, text + strlen(text) + 1);
}

CListItems::Order CListItems::SortedOrder(CListBox list) const {
    Order order;
    order.locale = ListLocale(list);
    std::vector<unsigned char> keys;
    std::vector<size_t> at(m_items.size());
    std::wstring wide;
    for (size_t i = 0; i < m_items.size(); i++) {
        at[i] = keys.size();
        if (!AppendSortKey(order.locale, Text(i), wide, keys)) return order;
    }
    std::vector<size_t> items(m_items.size());
    for (size_t i = 0; i < items.size(); i++) items[i] = i;
    const unsigned char* base = keys.data();
    std::sort(items.begin(), items.end(),
              [&](size_t a, size_t b) { return CompareKeys(base + at[a], base + at[b]) < 0; });
    for (size_t i = 1; i < items.size(); i++)
        if (CompareKeys(base + at[items[i - 1]], base + at[items[i]]) == 0) return order;
    order.items.swap(items);
    return order;
}

void CListItems::Fill(CListBox list, const Order& order) const {
    if (m_items.empty()) return;
    list.InitStorage(m_items.size(), m_texts.size());
    DirectSender direct(list);
    if (order.items.size() != m_items.size() || order.locale != ListLocale(list)) {
        for (size_t i = 0; i < m_items.size(); i++) direct.Add(LB_ADDSTRING, 0, Text(i), Data(i));
        return;
    }
    for (size_t i : order.items) direct.Add(LB_INSERTSTRING, static_cast<WPARAM>(-1), Text(i), Data(i));
}
