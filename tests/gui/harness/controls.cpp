#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "tests/gui/harness/process.h"

namespace qvgui {

const char* IconName(Icon icon) {
    switch (icon) {
    case Icon::None: return "no icon";
    case Icon::Hand: return "stop icon";
    case Icon::Question: return "question icon";
    case Icon::Exclamation: return "warning icon";
    case Icon::Asterisk: return "information icon";
    case Icon::Unknown: break;
    }
    return "unknown icon";
}

// ---- Control ----

bool Control::Exists() const {
    if (!m_hwnd || !IsWindow(m_hwnd) || !m_process) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(m_hwnd, &pid);
    return pid == m_process->pid;
}

HWND Control::Require(const char* what) const {
    if (!Exists()) throw Failure(std::string("cannot ") + what + ": the window is gone");
    return m_hwnd;
}

HWND Control::RequireUsable(const char* what) const {
    HWND hwnd = Require(what);
    std::string name = ClassOf(hwnd) + " " + std::to_string(GetDlgCtrlID(hwnd));
    if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
        throw Failure(std::string("cannot ") + what + ": " + name + " is hidden or disabled");
    HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root && !IsWindowEnabled(root)) {
        // A modal window is up and has disabled this one: a user cannot reach the control.
        std::string open;
        for (HWND top : m_process->TopWindows(true))
            if (top != root && IsWindowEnabled(top)) open += " \"" + TextOf(top) + "\"";
        throw Failure(std::string("cannot ") + what + ": " + name + " is behind a modal window" + open);
    }
    return hwnd;
}

int Control::Id() const { return Exists() ? GetDlgCtrlID(m_hwnd) : 0; }
std::string Control::Class() const { return Exists() ? ClassOf(m_hwnd) : ""; }
std::string Control::Text() const { return Exists() ? TextOf(m_hwnd) : ""; }
std::wstring Control::WideText() const { return Exists() ? WideTextOf(m_hwnd) : L""; }
bool Control::Visible() const { return Exists() && IsWindowVisible(m_hwnd); }
bool Control::Enabled() const { return Exists() && IsWindowEnabled(m_hwnd); }
LONG Control::Style() const { return Exists() ? GetWindowLongA(m_hwnd, GWL_STYLE) : 0; }

bool Control::HasFocus() const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    return Exists() && GetGUIThreadInfo(m_process->tid, &gti) && gti.hwndFocus == m_hwnd;
}

void Control::Focus() const {
    HWND hwnd = RequireUsable("move the focus");
    // The dialog manager of the top-level dialog moves the focus as the Tab key does: the old
    // control gets its kill-focus notice, an edit gets its text selected.
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Post(root ? root : hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwnd), TRUE);
    m_process->Idle();
}

void Control::RightClick() const {
    HWND hwnd = RequireUsable("right-click");
    RECT client = {};
    GetClientRect(hwnd, &client);
    LPARAM at = MAKELPARAM((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    // The release asks the control for its menu (WM_CONTEXTMENU).
    Post(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, at);
    Post(hwnd, WM_RBUTTONUP, 0, at);
    m_process->Idle();
}

// ---- ListBox ----

int ListBox::Count() const {
    if (!Exists()) return 0;
    return static_cast<int>(Send(m_hwnd, LB_GETCOUNT, 0, 0));
}

std::vector<std::string> ListBox::Items() const {
    std::vector<std::string> items;
    int n = Count();
    for (int i = 0; i < n; ++i) {
        // Sent as a wide message: the system carries that text across processes correctly.
        LRESULT len = SendW(m_hwnd, LB_GETTEXTLEN, i, 0);
        std::wstring text(static_cast<size_t>(len > 0 ? len : 0) + 8, L'\0');
        LRESULT got = SendW(m_hwnd, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&text[0]));
        text.resize(got > 0 ? std::min<size_t>(static_cast<size_t>(got), text.size()) : 0);
        items.push_back(Narrow(text));
    }
    return items;
}

std::vector<std::string> ListBox::Names() const {
    std::vector<std::string> names = Items();
    for (std::string& s : names) s = TrimRight(s);
    return names;
}

int ListBox::Selected() const { return Exists() ? static_cast<int>(Send(m_hwnd, LB_GETCURSEL, 0, 0)) : -1; }

std::string ListBox::SelectedName() const {
    int index = Selected();
    std::vector<std::string> names = Names();
    return index >= 0 && index < static_cast<int>(names.size()) ? names[index] : "";
}

long ListBox::Data(int index) const {
    return Exists() ? static_cast<long>(Send(m_hwnd, LB_GETITEMDATA, index, 0)) : 0;
}

int ListBox::IndexOf(const std::string& name) const {
    std::vector<std::string> names = Names();
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

void ListBox::Select(const std::string& name) const {
    Require("select in a list");
    int index = IndexOf(name);
    if (index < 0) {
        std::string all;
        for (const std::string& s : Names()) all += (all.empty() ? "" : ", ") + ("\"" + s + "\"");
        throw Failure("list " + std::to_string(Id()) + " has no item \"" + name + "\"; it holds " +
                      (all.empty() ? "nothing" : all));
    }
    SelectIndex(index);
}

void ListBox::SelectIndex(int index) const {
    HWND hwnd = RequireUsable("select in a list");
    if (index < 0 || index >= Count())
        throw Failure("list " + std::to_string(Id()) + " has no item " + std::to_string(index));
    RECT client, item;
    GetClientRect(hwnd, &client);
    Send(hwnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    if (item.top < client.top || item.bottom > client.bottom) {
        // Scroll it into view first, as a user would.
        Send(hwnd, LB_SETTOPINDEX, index, 0);
        Send(hwnd, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
    }
    LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    // A click: the list takes the focus and selects on the press, and tells its parent
    // LBN_SELCHANGE on the release.
    Post(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(hwnd, WM_LBUTTONUP, 0, at);
    m_process->Idle();
}

// ---- EditBox ----

void EditBox::Type(const std::string& text) const {
    HWND hwnd = RequireUsable("type into a field");
    Focus();
    Post(hwnd, EM_SETSEL, 0, -1);
    if (text.empty()) Post(hwnd, WM_CHAR, VK_BACK, 1);
    for (unsigned char c : text) Post(hwnd, WM_CHAR, c, 1);
    m_process->Idle();
}

std::pair<int, int> EditBox::Selection() const {
    if (!Exists()) return {-1, -1};
    DWORD sel = static_cast<DWORD>(Send(m_hwnd, EM_GETSEL, 0, 0));
    return {LOWORD(sel), HIWORD(sel)};
}

int EditBox::FirstVisibleLine() const {
    return Exists() ? static_cast<int>(Send(m_hwnd, EM_GETFIRSTVISIBLELINE, 0, 0)) : -1;
}

bool EditBox::ReadOnly() const { return (Style() & ES_READONLY) != 0; }

// ---- PushButton ----

void PushButton::Click() const {
    HWND hwnd = RequireUsable(("click the button \"" + Text() + "\"").c_str());
    // Posted, so that a handler which opens a modal window does not hold the harness up.
    Post(hwnd, BM_CLICK, 0, 0);
    m_process->Idle();
}

bool PushButton::Checked() const { return Exists() && Send(m_hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// ---- Window ----

Control Window::Item(int id) const {
    HWND hwnd = Require("find a control");
    HWND child = GetDlgItem(hwnd, id);
    if (!child) {
        std::string ids;
        for (int i : ChildIds()) ids += (ids.empty() ? "" : " ") + std::to_string(i);
        throw Failure("window \"" + Caption() + "\" has no control " + std::to_string(id) +
                      " (it has: " + ids + ")");
    }
    return Control(m_process, child);
}

std::vector<Control> Window::Children() const {
    std::vector<Control> children;
    if (!Exists()) return children;
    for (HWND c = GetWindow(m_hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.emplace_back(m_process, c);
    return children;
}

std::vector<int> Window::ChildIds() const {
    std::vector<int> ids;
    if (!Exists()) return ids;
    for (HWND c = GetWindow(m_hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ids.push_back(GetDlgCtrlID(c));
    return ids;
}

bool Window::WaitClosed() const {
    return WaitFor(TimeoutMs(), [this] { return !Exists(); });
}

// ---- MsgBox ----

std::string MsgBox::Text() const {
    if (!Exists()) return "";
    HWND text = GetDlgItem(m_hwnd, 0xFFFF);
    return text ? TextOf(text) : "";
}

std::wstring MsgBox::WideText() const {
    if (!Exists()) return L"";
    HWND text = GetDlgItem(m_hwnd, 0xFFFF);
    return text ? WideTextOf(text) : L"";
}

std::vector<int> MsgBox::Buttons() const {
    std::vector<int> ids;
    if (!Exists()) return ids;
    for (HWND c = GetWindow(m_hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (_stricmp(ClassOf(c).c_str(), "Button") == 0 && IsWindowVisible(c)) ids.push_back(GetDlgCtrlID(c));
    return ids;
}

std::vector<std::string> MsgBox::ButtonTexts() const {
    std::vector<std::string> texts;
    for (int id : Buttons()) texts.push_back(TextOf(GetDlgItem(m_hwnd, id)));
    return texts;
}

void MsgBox::Press(int id) const {
    HWND hwnd = Require("press a message box button");
    HWND button = GetDlgItem(hwnd, id);
    if (!button || !IsWindowVisible(button))
        throw Failure("message box \"" + Text() + "\" has no button " + std::to_string(id));
    Post(button, BM_CLICK, 0, 0);
    if (!WaitClosed()) throw Failure("message box \"" + Text() + "\" did not close");
    m_process->Idle();
}

Icon MsgBox::GetIcon() const {
    if (!Exists()) return Icon::None;
    HWND icon = nullptr;
    for (HWND c = GetWindow(m_hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (_stricmp(ClassOf(c).c_str(), "Static") == 0 &&
            (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            icon = c;
    if (!icon || !IsWindowVisible(icon) || !Send(icon, STM_GETICON, 0, 0)) return Icon::None;

    // The icon's handle belongs to the program, so compare pixels: draw each standard icon on
    // the box's own background and find the one that matches what the screen shows.
    static const struct {
        LPCSTR id;
        Icon icon;
    } kStandard[] = {{IDI_HAND, Icon::Hand},
                     {IDI_QUESTION, Icon::Question},
                     {IDI_EXCLAMATION, Icon::Exclamation},
                     {IDI_ASTERISK, Icon::Asterisk}};
    RECT r;
    GetWindowRect(icon, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    Icon best = Icon::Unknown;
    WaitFor(TimeoutMs(), [&] {
        std::vector<DWORD> shown = CaptureScreen(r);
        if (shown.empty()) return false;
        size_t bestDiff = shown.size();
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        for (const auto& candidate : kStandard) {
            BITMAPINFO bi = {};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = -h;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HBITMAP bitmap = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (!bitmap || !bits) continue;
            HGDIOBJ old = SelectObject(mem, bitmap);
            DWORD* px = static_cast<DWORD*>(bits);
            std::fill(px, px + shown.size(), shown[0]); // the corner is background
            DrawIconEx(mem, 0, 0, LoadIconA(nullptr, candidate.id), w, h, 0, nullptr, DI_NORMAL);
            GdiFlush();
            size_t diff = 0;
            for (size_t i = 0; i < shown.size(); ++i) diff += ((px[i] ^ shown[i]) & 0xFFFFFF) != 0;
            if (diff < bestDiff) {
                bestDiff = diff;
                best = candidate.icon;
            }
            SelectObject(mem, old);
            DeleteObject(bitmap);
        }
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        if (bestDiff == 0) return true; // exact: the box has been painted
        best = Icon::Unknown;
        return false;
    });
    return best;
}

} // namespace qvgui
