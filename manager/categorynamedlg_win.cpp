#include "manager/categorynamedlg.h"

#include "res/resource.h"

CCategoryNameDlg::CCategoryNameDlg(CWnd* pParent) : CDialog(IDD_CATEGORY_NAME, pParent) {}

void CCategoryNameDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_CATEGORY_NAME, m_strCategoryName);
}

BOOL CCategoryNameDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetFocus(GetDlgItem(IDC_CATEGORY_NAME));
    // The focus is placed: the dialog manager must not pick a control of its own.
    return FALSE;
}
