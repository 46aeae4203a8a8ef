#include "ui/proppage.h"

#include "ui/app.h"

#include <uxtheme.h>

namespace {

// The sheet gives each page the tab's texture of the visual style when it makes the page: a white
// body, on which labels and read-only fields draw white as well, whatever colours the user chose.
// A page draws in the system's colours instead, so that a high-contrast scheme, or any other,
// reaches the page and its read-only fields. The theme library is loaded only for this, so the
// program does not import it.
void UseSystemColours(HWND page) {
    typedef HRESULT(WINAPI * EnableTextureFn)(HWND, DWORD);
    static EnableTextureFn enable = [] {
        HMODULE theme = LoadLibraryA("uxtheme.dll");
        return theme ? reinterpret_cast<EnableTextureFn>(
                           reinterpret_cast<void*>(GetProcAddress(theme, "EnableThemeDialogTexture")))
                     : nullptr;
    }();
    if (enable) enable(page, ETDT_DISABLE);
}

} // namespace

CPropertyPage::CPropertyPage(UINT nIDTemplate) : CDialog(nIDTemplate) {}

BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

void CPropertyPage::OnReset() {}

BOOL CPropertyPage::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return FALSE;
    switch (header->code) {
    case PSN_SETACTIVE:
        // The sheet has given the page its texture by now: the page is made before it is shown.
        UseSystemColours(m_hWnd);
        *pResult = OnSetActive() ? 0 : -1;
        return TRUE;
    case PSN_KILLACTIVE: *pResult = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_QUERYCANCEL: *pResult = OnQueryCancel() ? FALSE : TRUE; return TRUE;
    case PSN_RESET:
        OnReset();
        *pResult = 0;
        return TRUE;
    case PSN_APPLY: *pResult = PSNRET_NOERROR; return TRUE;
    case PSN_HELP:
        OnHelp();
        *pResult = 0;
        return TRUE;
    default: return FALSE;
    }
}

PROPSHEETPAGE CPropertyPage::BuildPage() {
    PROPSHEETPAGE page = {};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DEFAULT | PSP_HASHELP;
    page.hInstance = AfxGetInstanceHandle();
    page.pszTemplate = MAKEINTRESOURCE(m_nIDTemplate);
    page.pfnDlgProc = PageProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return page;
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The page's WM_INITDIALOG carries the sheet's copy of its PROPSHEETPAGE.
    CDialog* self =
        msg == WM_INITDIALOG
            ? reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGE*>(lParam)->lParam)
            : reinterpret_cast<CDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
    return Dispatch(self, hwnd, msg, wParam, lParam);
}
