#include "ui/controlkeys.h"

#include "base/codepage.h"
#include "ui/caption.h"
#include "ui/listbox.h"
#include "ui/msgbox.h"
#include "ui/typeahead.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// A control that takes keys for itself gets one window procedure of ours in front of its own.
// That procedure passes each message through the control's handlers, the last one added first,
// and then to the procedure the control had. The handlers are found in a table of the controls
// rather than in a window property: a property is looked up in the window server on every
// message, and a list that is being filled gets several messages for each item. The table
// belongs to the one thread that runs the program's windows.
struct KeyedControl;

// The rest of the chain for one message: the handlers added before the one running, then the
// control's own procedure.
class NextHandler {
public:
    NextHandler(KeyedControl* control, size_t below) : m_control(control), m_below(below) {}
    LRESULT operator()(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const;

private:
    KeyedControl* m_control;
    size_t m_below;
};

typedef LRESULT (*KeyHandler)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR data,
                              const NextHandler& next);

struct KeyedControl {
    HWND hwnd;
    WNDPROC previous;
    std::vector<std::pair<KeyHandler, DWORD_PTR>> handlers;
    // Messages of the control being handled now, one inside another; a control destroyed
    // meanwhile is freed when the outermost returns.
    int running;
    bool destroyed;
};

std::vector<KeyedControl*> g_keyedControls;

KeyedControl* FindKeyed(HWND hwnd) {
    for (KeyedControl* control : g_keyedControls)
        if (control->hwnd == hwnd) return control;
    return nullptr;
}

LRESULT NextHandler::operator()(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) const {
    if (m_below == 0) return CallWindowProcW(m_control->previous, hwnd, msg, wParam, lParam);
    const auto& handler = m_control->handlers[m_below - 1];
    return handler.first(hwnd, msg, wParam, lParam, handler.second, NextHandler(m_control, m_below - 1));
}

// After WM_NCDESTROY the control has its own procedure back and leaves the table.
LRESULT CALLBACK KeyedControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    KeyedControl* control = FindKeyed(hwnd);
    if (!control) return DefWindowProcW(hwnd, msg, wParam, lParam);
    struct Running {
        KeyedControl* control;
        ~Running() {
            if (--control->running == 0 && control->destroyed) delete control;
        }
    } running{control};
    control->running++;
    LRESULT result = NextHandler(control, control->handlers.size())(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY && !control->destroyed) {
        control->destroyed = true;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->previous));
        g_keyedControls.erase(std::find(g_keyedControls.begin(), g_keyedControls.end(), control));
    }
    return result;
}

// Puts the handler in front of those the control has; false when it cannot.
bool AddKeyHandler(HWND hwnd, KeyHandler handler, DWORD_PTR data) {
    KeyedControl* control = FindKeyed(hwnd);
    try {
        if (!control) {
            std::unique_ptr<KeyedControl> made(new KeyedControl{hwnd, nullptr, {}, 0, false});
            made->handlers.reserve(4);
            g_keyedControls.reserve(g_keyedControls.size() + 1);
            made->previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeyedControlProc)));
            if (!made->previous) return false;
            control = made.release();
            g_keyedControls.push_back(control);
        }
        control->handlers.push_back({handler, data});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// What TranslateMessage makes of Ctrl+C.
const WPARAM kCtrlC = 'C' - '@';

std::vector<std::string> ListTexts(HWND list) {
    CListBox box(list);
    std::vector<std::string> texts;
    for (int i = 0, count = box.GetCount(); i < count; i++) texts.push_back(box.GetItemText(i));
    return texts;
}

// Selects the first item that begins with the typed text and tells the parent as a click
// does; a text that no item begins with leaves the selection where it is.
void SelectTyped(HWND list, const TypeAhead& typed) {
    int index = FindTypedItem(ListTexts(list), typed.Text());
    if (index < 0 || index == static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0))) return;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (GetWindowLongPtr(list, GWL_STYLE) & LBS_NOTIFY)
        SendMessage(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(list));
}

bool MovesSelection(WPARAM key) {
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: return true;
    default: return false;
    }
}

// The character of a WM_CHAR as the list's texts hold it, in Windows-1252: a Unicode window gets
// a UTF-16 code unit, an ANSI one a byte of the ANSI code page. False for a character that the
// code page has no byte for, which no text of the list can begin with.
bool TypedByte(HWND hwnd, WPARAM wParam, unsigned char* byte) {
    unsigned int unit = static_cast<unsigned int>(wParam & 0xFFFF);
    if (!IsWindowUnicode(hwnd)) {
        char ansi = static_cast<char>(wParam & 0xFF);
        wchar_t wide = 0;
        if (MultiByteToWideChar(CP_ACP, 0, &ansi, 1, &wide, 1) != 1) return false;
        unit = static_cast<unsigned int>(wide);
    }
    return Cp1252FromUtf16(unit, byte);
}

LRESULT TypeAheadProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR data,
                      const NextHandler& next) {
    TypeAhead* typed = reinterpret_cast<TypeAhead*>(data);
    switch (msg) {
    case WM_CHAR: {
        std::uint32_t time = static_cast<std::uint32_t>(GetMessageTime());
        if (wParam == VK_BACK) {
            typed->Backspace(time);
            SelectTyped(hwnd, *typed);
            return 0;
        }
        unsigned char c = 0;
        // Taken, and nothing found: the list's own search would look for it as well.
        if (!TypedByte(hwnd, wParam, &c)) return 0;
        if (c < ' ' || c == 0x7F) break;
        typed->Type(static_cast<char>(c), time);
        SelectTyped(hwnd, *typed);
        return 0;
    }
    case WM_KEYDOWN:
        // Each character comes after the key-down of its key, which must not end the search;
        // only a key that moves the selection does.
        if (MovesSelection(wParam)) typed->Reset();
        break;
    case WM_LBUTTONDOWN:
    case WM_KILLFOCUS: typed->Reset(); break;
    case WM_NCDESTROY: delete typed; break;
    default: break;
    }
    return next(hwnd, msg, wParam, lParam);
}

LRESULT EnterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR data,
                  const NextHandler& next) {
    switch (msg) {
    case WM_GETDLGCODE: {
        // The dialog manager hands Enter to the field instead of pressing the default button.
        const MSG* pending = reinterpret_cast<const MSG*>(lParam);
        LRESULT code = next(hwnd, msg, wParam, lParam);
        if (pending && (pending->message == WM_KEYDOWN || pending->message == WM_CHAR) &&
            pending->wParam == VK_RETURN)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_KEYDOWN:
        if (wParam != VK_RETURN) break;
        {
            int id = static_cast<int>(data);
            HWND parent = GetParent(hwnd);
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(parent, id)));
        }
        return 0;
    case WM_CHAR:
        // The character that TranslateMessage makes of Enter: the field would only beep.
        if (wParam == VK_RETURN) return 0;
        break;
    default: break;
    }
    return next(hwnd, msg, wParam, lParam);
}

bool HasTextSelected(HWND control) {
    char className[16] = "";
    GetClassName(control, className, sizeof className);
    if (lstrcmpiA(className, "Edit") != 0) return false;
    DWORD start = 0, end = 0;
    SendMessage(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start != end;
}

// What Ctrl+C in a control copies, and what the user is told when it cannot.
struct CopySource {
    HWND source;
    std::string failure;
};

LRESULT CtrlCProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR data,
                  const NextHandler& next) {
    CopySource* copy = reinterpret_cast<CopySource*>(data);
    if (msg == WM_CHAR && wParam == kCtrlC && !HasTextSelected(hwnd)) {
        int length = GetWindowTextLength(copy->source);
        std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        GetWindowText(copy->source, text.data(), static_cast<int>(text.size()));
        if (!CopyTextToClipboard(hwnd, text.data()))
            ScreenMessageBox(GetParent(hwnd), copy->failure.c_str(), AfxGetAppName(),
                             MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        LRESULT result = next(hwnd, msg, wParam, lParam);
        delete copy;
        return result;
    }
    return next(hwnd, msg, wParam, lParam);
}

// The data of a command key: the command in the high bits, the control character in the low
// byte.
DWORD_PTR CommandKeyData(char letter, int commandId) {
    return static_cast<DWORD_PTR>(commandId) << 8 | static_cast<unsigned char>(letter - '@');
}

LRESULT CommandKeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR data,
                       const NextHandler& next) {
    if (msg == WM_CHAR && wParam == (data & 0xFF)) {
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(static_cast<UINT>(data >> 8), 0), 0);
        return 0;
    }
    return next(hwnd, msg, wParam, lParam);
}

// Another program may hold the clipboard for a moment: it is asked for again every 20 ms, for
// about half a second in all.
enum { CLIPBOARD_WAIT_MS = 500, CLIPBOARD_RETRY_MS = 20 };

bool OpenClipboardSoon(HWND owner) {
    DWORD start = GetTickCount();
    while (!OpenClipboard(owner)) {
        if (GetTickCount() - start >= CLIPBOARD_WAIT_MS) return false;
        Sleep(CLIPBOARD_RETRY_MS);
    }
    return true;
}

LRESULT ContextMenuProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD_PTR,
                        const NextHandler& next) {
    if (msg == WM_CONTEXTMENU) {
        SendMessage(GetParent(hwnd), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return 0;
    }
    return next(hwnd, msg, wParam, lParam);
}

} // namespace

void ContextMenuToParent(HWND control) {
    if (control) AddKeyHandler(control, ContextMenuProc, 0);
}

int ChooseFromMenu(HWND owner, HWND anchor, LPARAM at, const MenuChoice* items, int count) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    for (int i = 0; i < count; i++)
        if (items[i].text)
            AppendMenuA(menu, MF_STRING | (items[i].checked ? MF_CHECKED : MF_UNCHECKED),
                        static_cast<UINT_PTR>(items[i].id), items[i].text);
        else
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (point.x == -1 && point.y == -1) {
        RECT rect = {};
        GetWindowRect(anchor, &rect);
        point = {rect.left, rect.bottom};
    }
    int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                 point.x, point.y, 0, owner, nullptr));
    DestroyMenu(menu);
    return chosen;
}

void EnableTypeAhead(HWND list) {
    if (!list) return;
    TypeAhead* typed = new TypeAhead;
    if (!AddKeyHandler(list, TypeAheadProc, reinterpret_cast<DWORD_PTR>(typed))) delete typed;
}

void ClickOnEnter(HWND field, int buttonId) {
    if (field) AddKeyHandler(field, EnterProc, static_cast<DWORD_PTR>(buttonId));
}

void CommandOnCtrlKey(HWND control, char letter, int commandId) {
    if (control) AddKeyHandler(control, CommandKeyProc, CommandKeyData(letter, commandId));
}

void CopyOnCtrlC(HWND control, HWND source) {
    if (control && source) AddKeyHandler(control, CtrlCProc, reinterpret_cast<DWORD_PTR>(source));
}

void CopyOnCtrlC(HWND control, HWND source, const char* failure) {
    if (!control || !source) return;
    CopySource* copy = nullptr;
    try {
        copy = new CopySource{source, failure ? failure : ""};
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!AddKeyHandler(control, CtrlCProc, reinterpret_cast<DWORD_PTR>(copy))) delete copy;
}

bool CopyTextToClipboard(HWND owner, const char* text) {
    size_t bytes = strlen(text) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return false;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return false;
    }
    memcpy(target, text, bytes);
    GlobalUnlock(memory);
    if (!OpenClipboardSoon(owner)) {
        GlobalFree(memory);
        return false;
    }
    EmptyClipboard();
    // Once the clipboard has taken the memory it owns it.
    bool done = SetClipboardData(CF_TEXT, memory) != nullptr;
    CloseClipboard();
    if (!done) GlobalFree(memory);
    return done;
}
