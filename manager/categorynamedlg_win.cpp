#include "manager/categorynamedlg.h"

#include "res/resource.h"

// Help on the dialog is the Category Manager's, the page it belongs to.
CCategoryNameDlg::CCategoryNameDlg(CWnd* pParent) : CDialog(IDD_CATEGORY_NAME, pParent) {
    m_nIDHelp = HELP_CATEGORY_MANAGER;
}

void CCategoryNameDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_CATEGORY_NAME, m_strCategoryName);
}

BOOL CCategoryNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetFocus(GetDlgItem(IDC_CATEGORY_NAME));
    // The focus is placed: the dialog manager must not pick a control of its own.
    return FALSE;
}
