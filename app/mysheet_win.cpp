#include "app/mysheet.h"

#include "app/catalogueservice.h"
#include "info/about.h"
#include "info/notepadpage.h"
#include "conversion/lengthpage.h"
#include "manager/categorypage.h"
#include "manager/unitpage.h"
#include "res/resource.h"

#include <commctrl.h>

// The five pages in tab order: constructed in this order and destroyed in reverse.
struct CMyPropertySheet::CPages {
    CPages(CCatalogueService& catalogue, const char* szRootDir)
        : m_conversionPage(catalogue), m_prefixesPage(szRootDir), m_categoryPage(catalogue),
          m_unitPage(catalogue) {}

    CLengthPage m_conversionPage;
    CNotepadPage m_prefixesPage;
    CCategoryPage m_categoryPage;
    CUnitPage m_unitPage;
    CAbout m_aboutPage;
};

CMyPropertySheet::CMyPropertySheet(UINT nIDCaption, CCatalogueService& catalogue, const char* szRootDir,
                                   CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage), m_pPages(new CPages(catalogue, szRootDir)) {
    // A converter is left open beside other work: it can be minimised, and shows its icon in the
    // caption and the task switcher.
    m_dwExtraStyle = WS_MINIMIZEBOX;
    m_nIDIcon = IDI_PROGRAM;
    AddPage(&m_pPages->m_conversionPage);
    AddPage(&m_pPages->m_prefixesPage);
    AddPage(&m_pPages->m_categoryPage);
    AddPage(&m_pPages->m_unitPage);
    AddPage(&m_pPages->m_aboutPage);
}

CMyPropertySheet::~CMyPropertySheet() { delete m_pPages; }

BOOL CMyPropertySheet::OnInitDialog() {
    ::ShowWindow(GetDlgItem(IDC_APPLY_NOW), SW_HIDE);
    HWND ok = GetDlgItem(IDOK);
    ::ShowWindow(ok, SW_HIDE);
    ::EnableWindow(ok, FALSE);
    ::SetWindowText(GetDlgItem(IDCANCEL), "Exit");
    BOOL result = CPropertySheet::OnInitDialog();
    LabelConversionTab();
    return result;
}

// Index 0 is the page added first, so this relies on the order of the AddPage calls; without a tab
// control it does nothing.
void CMyPropertySheet::LabelConversionTab() {
    HWND tab = GetTabControl();
    if (!tab) return;
    char text[] = "Conversion";
    TCITEM item = {};
    // Only the text is marked as valid, so the tab keeps its image and data.
    item.mask = TCIF_TEXT;
    item.pszText = text;
    ::SendMessage(tab, TCM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}
