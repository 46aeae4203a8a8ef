// The harness's probe: a small property sheet with the kinds of controls, notices and modal
// windows the real program has, each of which reports through the trace channel. The
// harness's own tests drive it to show that every harness action reaches a program the way
// a user's action does.
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shows a property sheet of two pages and reports what reaches it as lines of text sent to the
// window of class SMSIDBWin. WinMain stays inside PropertySheetA until the sheet ends; meanwhile
// the page procedures run from its message loop and open further modal windows of their own.
// Reports go out by SendMessageA, which returns only when the receiver has dealt with the text, so
// a line is in before the probe takes its next step. The receiver is looked up afresh for each
// line, and without one the line is dropped. Lines are cut to 255 characters.
void Trace(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (HWND viewer = FindWindowA("SMSIDBWin", nullptr))
        SendMessageA(viewer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

std::string TextOf(HWND hwnd, int id) {
    // The buffer starts empty, so a control that gives no text yields "". Longer texts are cut to
    // 255 characters.
    char text[256] = "";
    GetDlgItemTextA(hwnd, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK NameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    // TRUE lets the dialog manager give the focus to the first control.
    if (msg == WM_INITDIALOG) return TRUE;
    // Enter and Esc arrive here as well, as IDOK and IDCANCEL, so the keys and the buttons share
    // one path.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        if (LOWORD(wParam) == IDOK)
            Trace("Name %s\n", TextOf(hwnd, 1011).c_str());
        else
            Trace("Cancelled\n");
        // The report is sent before EndDialog, so whoever sees the dialog gone will find its line
        // already recorded.
        EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK AlphaProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        for (const char* name : {"foot", "Inch", "foot_2", "Foot-pound", "mile", "yard", "meter", "kilometer",
                                 "league", "furlong", "chain", "rod", "span"})
            SendDlgItemMessageA(hwnd, 1001, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        Trace("Alpha init\n");
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1001:
            // The list box sends its other notices under the same id, so only a changed selection
            // is reported.
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                Sleep(100); // some work, so that a harness which does not wait would see nothing
                HWND list = reinterpret_cast<HWND>(lParam);
                // LB_GETTEXT is given no buffer size, so this must hold the longest name in the
                // list with its terminator. "Foot-pound" needs 11 bytes.
                char text[64] = "";
                SendMessageA(list, LB_GETTEXT, SendMessageA(list, LB_GETCURSEL, 0, 0),
                             reinterpret_cast<LPARAM>(text));
                Trace("Select %s\n", text);
            }
            return TRUE;
        case 1002:
            if (HIWORD(wParam) == EN_SETFOCUS) Trace("Setfocus 1002\n");
            if (HIWORD(wParam) == EN_KILLFOCUS) Trace("Killfocus 1002\n");
            return TRUE;
        case 1003: {
            // MessageBoxA runs its own message loop, so this handler stays open until the box is
            // answered and "Answer" follows only then.
            int answer = MessageBoxA(hwnd, "Are you sure?", "Delete a record", MB_YESNO | MB_ICONQUESTION);
            Trace("Answer %d\n", answer);
            return TRUE;
        }
        case 1004:
            // The page is a child window, so its parent, the sheet, is made the owner. The sheet
            // is then disabled as long as the dialog is open.
            DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(210), GetParent(hwnd), NameProc, 0);
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE) {
            Trace("Alpha killactive\n");
            bool stay = TextOf(hwnd, 1002) == "stay";
            if (stay) MessageBoxA(hwnd, "Please enter a number.", "gui_probe", MB_OK | MB_ICONEXCLAMATION);
            // A dialog procedure hands its answer to a notice back through DWLP_MSGRESULT, and
            // returning TRUE says that it is set. With "stay" in the field the value is 1 and the
            // page keeps the sheet; otherwise it is 0 and the tab may change.
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, stay);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK BetaProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: SetDlgItemTextA(hwnd, 1006, "first line\r\nsecond line"); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == 1005) {
            MessageBoxA(hwnd, "Stop", "gui_probe", MB_OK | MB_ICONHAND);
            MessageBoxA(hwnd, "Warning", "gui_probe", MB_OK | MB_ICONEXCLAMATION);
            MessageBoxA(hwnd, "Information", "gui_probe", MB_OK | MB_ICONASTERISK);
            MessageBoxA(hwnd, "Plain", "gui_probe", MB_OK);
            Trace("Warned\n");
            return TRUE;
        }
        break;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(lParam)->code == PSN_SETACTIVE) {
            Trace("Beta setactive\n");
            // 0 accepts the activation; another value would send the sheet to a different page or
            // back.
            SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM) {
    if (msg == PSCB_INITIALIZED) {
        // The real program's button row: OK hidden and disabled, Cancel reads Exit.
        ShowWindow(GetDlgItem(hwnd, IDOK), SW_HIDE);
        // Hiding is not enough: Enter goes to the default button, and it is the disabled state
        // that keeps it from being pressed.
        EnableWindow(GetDlgItem(hwnd, IDOK), FALSE);
        SetDlgItemTextA(hwnd, IDCANCEL, "Exit");
    }
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    Trace("Probe start\n");
    PROPSHEETPAGEA pages[2] = {};
    DLGPROC procs[2] = {AlphaProc, BetaProc};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].hInstance = hInstance;
        // Templates 201 and 202 belong to AlphaProc and BetaProc, so the resource numbers and
        // procs must stay in the same order.
        pages[i].pszTemplate = MAKEINTRESOURCEA(201 + i);
        pages[i].pfnDlgProc = procs[i];
    }
    PROPSHEETHEADERA sheet = {};
    sheet.dwSize = sizeof sheet;
    // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of pages instead of page handles,
    // and without PSH_USECALLBACK it would ignore pfnCallback.
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    sheet.hInstance = hInstance;
    sheet.pszCaption = "Probe";
    sheet.nPages = 2;
    sheet.ppsp = pages;
    sheet.pfnCallback = SheetCallback;
    PropertySheetA(&sheet);
    Trace("Probe end\n");
    // A value other than 0 or 1 lets the tests tell this normal end from a common failure code.
    return 7;
}
