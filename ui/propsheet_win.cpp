#include "ui/propsheet.h"

#include "ui/app.h"
#include "ui/caught.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The sheets whose windows are subclassed, by window. Each message of a sheet looks its object
// up here: a window property would cost a round trip to the window server every time.
std::vector<std::pair<HWND, CPropertySheet*>> g_sheets;

CPropertySheet* FindSheet(HWND hwnd) {
    for (const auto& sheet : g_sheets)
        if (sheet.first == hwnd) return sheet.second;
    return nullptr;
}

void ForgetSheet(HWND hwnd) {
    g_sheets.erase(
        std::remove_if(g_sheets.begin(), g_sheets.end(),
                       [hwnd](const std::pair<HWND, CPropertySheet*>& s) { return s.first == hwnd; }),
        g_sheets.end());
}

// The sheet whose window is about to be created, and the hook that catches its creation.
CPropertySheet* g_pCreating = nullptr;
HHOOK g_hook = nullptr;

void Unhook() {
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
}

} // namespace

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage) {
    m_szCaption[0] = '\0';
    LoadString(AfxGetInstanceHandle(), nIDCaption, m_szCaption, sizeof m_szCaption);
}

CPropertySheet::~CPropertySheet() {
    if (m_hWnd) {
        ForgetSheet(m_hWnd);
        if (m_pfnSuper) SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    }
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
    // The window that showed them is gone.
    for (HICON icon : m_icons) DestroyIcon(icon);
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage) return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    HWND current = m_hWnd ? reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND)) : nullptr;
    for (CPropertyPage* page : m_pages)
        if (current && page->m_hWnd == current) return page;
    return nullptr;
}

HWND CPropertySheet::GetTabControl() const {
    return m_hWnd ? reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL)) : nullptr;
}

INT_PTR CPropertySheet::DoModal() {
    std::vector<PROPSHEETPAGE> pages;
    for (CPropertyPage* page : m_pages) pages.push_back(page->BuildPage());

    PROPSHEETHEADER header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP | PSH_USECALLBACK;
    header.pfnCallback = SheetCallback;
    header.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    header.hInstance = AfxGetInstanceHandle();
    header.pszCaption = m_szCaption;
    header.nPages = static_cast<UINT>(pages.size());
    header.nStartPage = m_nStartPage;
    header.ppsp = pages.data();

    // The sheet's window is subclassed the moment it is created, so that its WM_INITDIALOG
    // reaches OnInitDialog before the common controls create the first page.
    g_pCreating = this;
    g_hook = SetWindowsHookEx(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    INT_PTR result = PropertySheet(&header);
    Unhook();
    g_pCreating = nullptr;
    return result;
}

int CALLBACK CPropertySheet::SheetCallback(HWND, UINT msg, LPARAM lParam) {
    // Before the sheet's window is made from its template: the extra styles go into the
    // template, so that the caption and the system menu are made with them. The template is an
    // extended one when its second word is 0xFFFF; its style follows the help ID and the
    // extended style there.
    if (msg != PSCB_PRECREATE || !lParam || !g_pCreating) return 0;
    WORD* words = reinterpret_cast<WORD*>(lParam);
    DWORD* style = words[1] == 0xFFFF ? reinterpret_cast<DWORD*>(words + 6) : reinterpret_cast<DWORD*>(words);
    *style |= g_pCreating->m_dwExtraStyle;
    return 0;
}

LRESULT CALLBACK CPropertySheet::CreationHook(int code, WPARAM wParam, LPARAM lParam) {
    bool caught = false;
    if (code == HCBT_CREATEWND && g_pCreating) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        char className[16] = "";
        GetClassName(hwnd, className, sizeof className);
        if (strcmp(className, "#32770") == 0) {
            CPropertySheet* self = g_pCreating;
            g_pCreating = nullptr;
            self->m_hWnd = hwnd;
            try {
                g_sheets.emplace_back(hwnd, self);
                self->m_pfnSuper = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SheetProc)));
            } catch (const std::bad_alloc&) {
                // Not subclassed: the sheet runs without the object's handlers.
            }
            caught = true;
        }
    }
    LRESULT result = CallNextHookEx(g_hook, code, wParam, lParam);
    // The hook has done its work: left in place it would be called for every window, focus and
    // activation the program has until the sheet closes, each call a look-up of the hook chain.
    if (caught) Unhook();
    return result;
}

LRESULT CALLBACK CPropertySheet::SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    CPropertySheet* self = FindSheet(hwnd);
    if (!self || !self->m_pfnSuper) return DefDlgProc(hwnd, msg, wParam, lParam);
    UINT outerMsg = self->m_msg;
    WPARAM outerW = self->m_wParam;
    LPARAM outerL = self->m_lParam;
    self->m_msg = msg;
    self->m_wParam = wParam;
    self->m_lParam = lParam;
    LRESULT result = 0;
    try {
        result = self->WindowProc(msg, wParam, lParam);
    } catch (...) {
        // No exception leaves a window procedure; it is told.
        ReportCaughtException("the sheet's procedure", msg);
        result = 0;
    }
    if (msg != WM_NCDESTROY) {
        self->m_msg = outerMsg;
        self->m_wParam = outerW;
        self->m_lParam = outerL;
    }
    return result;
}

LRESULT CPropertySheet::Default() { return CallWindowProc(m_pfnSuper, m_hWnd, m_msg, m_wParam, m_lParam); }

BOOL CPropertySheet::OnInitDialog() {
    BOOL result = static_cast<BOOL>(Default());
    if (m_nIDIcon) {
        // Each size from the icon's own images, as this screen's metrics ask for them. Not
        // shared: a shared icon is whichever size of it was loaded first.
        const struct {
            WPARAM which;
            int cx, cy;
        } kIcons[] = {{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}, {ICON_BIG, SM_CXICON, SM_CYICON}};
        for (const auto& icon : kIcons) {
            HICON image =
                static_cast<HICON>(LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(m_nIDIcon), IMAGE_ICON,
                                             GetSystemMetrics(icon.cx), GetSystemMetrics(icon.cy), 0));
            if (!image) continue;
            m_icons.push_back(image);
            SendMessage(WM_SETICON, icon.which, reinterpret_cast<LPARAM>(image));
        }
    }
    CenterWindow(nullptr);
    return result;
}

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND: {
        // Enter sends IDOK even where the OK button is disabled; a disabled OK ends nothing.
        HWND ok = GetDlgItem(IDOK);
        if (LOWORD(wParam) == IDOK && ok && !IsWindowEnabled(ok)) return 0;
        return Default();
    }
    case WM_HELP: {
        if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return TRUE;
        // F1 where the focus is on the sheet itself (tab strip, buttons): the active page's help.
        CPropertyPage* page = GetActivePage();
        if (page && AfxGetApp()) AfxGetApp()->WinHelp(HID_BASE_RESOURCE + page->m_nIDHelp);
        return TRUE;
    }
    case WM_NCDESTROY: {
        if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
        HWND hwnd = m_hWnd;
        WNDPROC super = m_pfnSuper;
        ForgetSheet(hwnd);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
        m_hWnd = nullptr;
        m_pfnSuper = nullptr;
        return CallWindowProc(super, hwnd, msg, wParam, lParam);
    }
    default: return Default();
    }
}
