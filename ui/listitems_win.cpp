#include "ui/listitems.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace {

// The list box's locale, which its comparison uses.
LCID ListLocale(CListBox list) {
    return static_cast<LCID>(SendMessage(list.GetSafeHwnd(), LB_GETLOCALE, 0, 0));
}

// Converts texts from the ANSI code page as the list box's ANSI messages convert them. In a
// code page of one byte per character each byte stands for one UTF-16 unit on its own, so the
// 255 conversions are made once, in one call, and a text is converted by looking its bytes up;
// other code pages convert each text with its own call.
class AnsiToWide {
public:
    AnsiToWide() {
        CPINFO info;
        if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return;
        char bytes[255];
        for (int i = 1; i < 256; i++) bytes[i - 1] = static_cast<char>(i);
        m_table[0] = L'\0';
        m_byTable = MultiByteToWideChar(CP_ACP, 0, bytes, 255, m_table + 1, 255) == 255;
    }

    // Appends the text as the list box stores it, with its terminating zero; false when it cannot
    // be converted. A text of n bytes never takes more than n + 1 UTF-16 units.
    bool Append(const char* text, std::vector<wchar_t>& wide) const {
        size_t at = wide.size();
        size_t room = strlen(text) + 1;
        wide.resize(at + room);
        if (m_byTable) {
            for (size_t i = 0; i < room; i++) wide[at + i] = m_table[static_cast<unsigned char>(text[i])];
            return true;
        }
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[at], static_cast<int>(room));
        wide.resize(at + static_cast<size_t>(length > 0 ? length : 0));
        return length > 0;
    }

private:
    bool m_byTable = false;
    wchar_t m_table[256];
};

// The sort key of a text as the list box compares it: the text mapped with the flags of its
// comparison. Appended to `keys` with its terminating zero; false when it cannot be made. The
// key is written straight into room that fits any key of a name-sized text, and only a longer
// text asks for its key's size first.
bool AppendSortKey(LCID locale, const wchar_t* text, std::vector<unsigned char>& keys) {
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    size_t at = keys.size();
    int room = static_cast<int>(wcslen(text)) * 8 + 64;
    keys.resize(at + static_cast<size_t>(room));
    int bytes = LCMapStringW(locale, flags, text, -1, reinterpret_cast<LPWSTR>(&keys[at]), room);
    if (bytes <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        room = LCMapStringW(locale, flags, text, -1, nullptr, 0);
        if (room > 0) {
            keys.resize(at + static_cast<size_t>(room));
            bytes = LCMapStringW(locale, flags, text, -1, reinterpret_cast<LPWSTR>(&keys[at]), room);
        }
    }
    keys.resize(at + static_cast<size_t>(bytes > 0 ? bytes : 0));
    return bytes > 0 && keys.back() == 0;
}

// The items' sort keys, each ending in its one zero byte (a key holds no other zero), so strcmp
// orders two keys as their bytes do. Making a key is most of a big list's fill, and each is
// made on its own, so a long list's keys are made in parts on several threads at once: parts
// of thousands of keys, since under Wine a thread takes a millisecond or more to start and end.
class SortKeys {
public:
    // Makes the key of each text (UTF-16, at wideAt[i] in wide); false when one cannot be made.
    bool Make(LCID locale, const std::vector<wchar_t>& wide, const std::vector<size_t>& wideAt) {
        const size_t count = wideAt.size();
        const size_t kItemsPerPart = 8192;
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        size_t parts = std::min<size_t>(std::max<DWORD>(1, system.dwNumberOfProcessors), 4);
        parts = std::max<size_t>(1, std::min(parts, count / kItemsPerPart));
        m_parts.assign(parts, std::vector<unsigned char>());
        m_key.assign(count, nullptr);
        std::vector<char> made(parts, 0);
        // A part's keys are pointed at once its buffer has stopped growing.
        auto make = [&](size_t part) {
            size_t from = count * part / parts, to = count * (part + 1) / parts;
            try {
                std::vector<size_t> at(to - from);
                for (size_t i = from; i < to; i++) {
                    at[i - from] = m_parts[part].size();
                    if (!AppendSortKey(locale, wide.data() + wideAt[i], m_parts[part])) return;
                }
                for (size_t i = from; i < to; i++)
                    m_key[i] = reinterpret_cast<const char*>(m_parts[part].data() + at[i - from]);
                made[part] = 1;
            } catch (...) {
                // Left unmade: no order.
            }
        };
        // Parts past the first go to threads of their own; a part whose thread cannot start is
        // made here.
        struct Helper {
            decltype(make)* make;
            size_t part;
            static DWORD WINAPI Run(void* self) {
                Helper* helper = static_cast<Helper*>(self);
                (*helper->make)(helper->part);
                return 0;
            }
        };
        std::vector<Helper> helpers(parts);
        std::vector<HANDLE> running;
        for (size_t part = 1; part < parts; part++) {
            helpers[part] = {&make, part};
            HANDLE thread = CreateThread(nullptr, 0, Helper::Run, &helpers[part], 0, nullptr);
            if (thread)
                running.push_back(thread);
            else
                make(part);
        }
        make(0);
        if (!running.empty())
            WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), TRUE, INFINITE);
        for (HANDLE thread : running) CloseHandle(thread);
        return std::find(made.begin(), made.end(), 0) == made.end();
    }

    // The items in their keys' order; empty when two keys are equal. Names in a list often begin
    // alike, so the sort compares first the eight bytes each key holds past the bytes that all
    // keys begin with, as one number, and the rest of the keys only where those are equal.
    std::vector<size_t> Order() const {
        size_t common = CommonPrefix();
        struct Entry {
            uint64_t head;
            size_t item;
        };
        std::vector<Entry> entries(m_key.size());
        for (size_t i = 0; i < entries.size(); i++) entries[i] = {Head(i, common), i};
        auto compare = [&](const Entry& a, const Entry& b) {
            if (a.head != b.head) return a.head < b.head ? -1 : 1;
            return strcmp(Key(a.item) + common, Key(b.item) + common);
        };
        std::sort(entries.begin(), entries.end(),
                  [&](const Entry& a, const Entry& b) { return compare(a, b) < 0; });
        std::vector<size_t> items;
        for (size_t i = 1; i < entries.size(); i++)
            if (compare(entries[i - 1], entries[i]) == 0) return items;
        items.reserve(entries.size());
        for (const Entry& entry : entries) items.push_back(entry.item);
        return items;
    }

private:
    const char* Key(size_t item) const { return m_key[item]; }

    // How many bytes every key begins with; never past a key's zero.
    size_t CommonPrefix() const {
        if (m_key.empty()) return 0;
        const char* first = Key(0);
        size_t common = strlen(first);
        for (size_t i = 1; i < m_key.size() && common > 0; i++) {
            const char* key = Key(i);
            size_t n = 0;
            while (n < common && key[n] == first[n]) n++;
            common = n;
        }
        return common;
    }

    // The eight bytes past `from` as a big-endian number, zeros past the key's end: shorter keys
    // come first, as with strcmp.
    uint64_t Head(size_t item, size_t from) const {
        const char* key = Key(item) + from;
        uint64_t head = 0;
        bool ended = false;
        for (int i = 0; i < 8; i++) {
            unsigned char byte = ended ? 0 : static_cast<unsigned char>(key[i]);
            ended = ended || byte == 0;
            head = head << 8 | byte;
        }
        return head;
    }

    std::vector<std::vector<unsigned char>> m_parts; // the keys end to end, one buffer a part
    std::vector<const char*> m_key;                  // each item's key
};

// Sends a list box's messages straight to its class's window procedure, past the subclasses
// the pages give their lists (type-ahead, Ctrl+C), which let these messages through untouched:
// under Wine each message through a subclass chain looks the chain up in the window's
// properties, which costs far more than the message itself, and a fill sends two an item. The
// wide procedure takes the texts as the list box stores them, so it converts nothing; and when
// it is the address of code (a Unicode list box's class procedure asked for as Unicode is),
// it is called as a function, which under Wine halves the cost of each message. Otherwise it
// may be a handle that only CallWindowProcW can use.
class DirectSender {
public:
    explicit DirectSender(CListBox list)
        : m_hWnd(list.GetSafeHwnd()),
          m_proc(reinterpret_cast<WNDPROC>(GetClassLongPtrA(m_hWnd, GCLP_WNDPROC))),
          m_wideProc(reinterpret_cast<WNDPROC>(GetClassLongPtrW(m_hWnd, GCLP_WNDPROC))),
          m_callable(m_wideProc && IsWindowUnicode(m_hWnd) && IsCode(m_wideProc)) {}
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
        return m_proc ? CallWindowProcA(m_proc, m_hWnd, msg, wParam, lParam)
                      : SendMessageA(m_hWnd, msg, wParam, lParam);
    }
    LRESULT SendWide(UINT msg, WPARAM wParam, LPARAM lParam) const {
        if (m_callable) return m_wideProc(m_hWnd, msg, wParam, lParam);
        return m_wideProc ? CallWindowProcW(m_wideProc, m_hWnd, msg, wParam, lParam)
                          : SendMessageW(m_hWnd, msg, wParam, lParam);
    }
    // LB_ADDSTRING, which places the item itself, and the item's data, as CListBox::AddItem does.
    void Add(const char* text, LPARAM data) const {
        LRESULT at = Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        if (at >= 0) Send(LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }
    // LB_INSERTSTRING at the end (it does not sort) of the text as the list stores it, and the
    // item's data.
    void Append(const wchar_t* text, LPARAM data) const {
        LRESULT at = SendWide(LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        if (at >= 0) SendWide(LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    }

private:
    // Whether the address lies in a loaded module's image.
    static bool IsCode(WNDPROC proc) {
        HMODULE module = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                      GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(proc), &module) != 0;
    }

    HWND m_hWnd;
    WNDPROC m_proc;
    WNDPROC m_wideProc;
    bool m_callable;
};

} // namespace

void CListItems::Add(const char* text, LPARAM data) {
    m_items.push_back({m_texts.size(), data});
    m_texts.insert(m_texts.end(), text, text + strlen(text) + 1);
}

CListItems::Order CListItems::SortedOrder(CListBox list) const {
    Order order;
    order.locale = ListLocale(list);
    const Order none{order.locale, {}, {}, {}};
    AnsiToWide convert;
    order.wideAt.resize(m_items.size());
    for (size_t i = 0; i < m_items.size(); i++) {
        order.wideAt[i] = order.wide.size();
        if (!convert.Append(Text(i), order.wide)) return none;
    }
    SortKeys keys;
    if (!keys.Make(order.locale, order.wide, order.wideAt)) return none;
    order.items = keys.Order();
    return order.items.empty() ? none : order;
}

void CListItems::Fill(CListBox list, const Order& order) const {
    if (m_items.empty()) return;
    list.InitStorage(m_items.size(), m_texts.size());
    DirectSender direct(list);
    if (order.items.size() != m_items.size() || order.locale != ListLocale(list)) {
        for (size_t i = 0; i < m_items.size(); i++) direct.Add(Text(i), Data(i));
        return;
    }
    for (size_t i : order.items) direct.Append(order.wide.data() + order.wideAt[i], Data(i));
}

void CListItems::Empty(CListBox list) {
    DirectSender direct(list);
    LRESULT count = direct.Send(LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) direct.SendWide(LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    list.ResetContent();
}

std::vector<LPARAM> CListItems::ItemData(CListBox list) {
    DirectSender direct(list);
    LRESULT count = direct.Send(LB_GETCOUNT, 0, 0);
    std::vector<LPARAM> data(static_cast<size_t>(count > 0 ? count : 0));
    for (size_t i = 0; i < data.size(); i++) data[i] = direct.SendWide(LB_GETITEMDATA, i, 0);
    return data;
}
