#include "manager/unitdlg.h"

#include "catalogue/amount.h"
#include "res/resource.h"

CUnitDlg::CUnitDlg(CWnd* pParent) : CDialog(IDD_UNIT, pParent) {}

void CUnitDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_UNIT_NAME, m_strUnitName);
    DDX_Text(pDX, IDC_AMOUNT, m_dAmount);
    DDX_Check(pDX, IDC_HIDE, m_bHide);
}

void CUnitDlg::OnOK() {
    char szAmount[100];
    GetDlgItemText(IDC_AMOUNT, szAmount, sizeof szAmount);
    // The leading number, as atof reads it: 0 when the text does not begin with one.
    double dValue = 0;
    ParseAmount(szAmount, &dValue);
    if (!(dValue > 0)) {
        MessageBox("The amount should be bigger than 0");
        return;
    }
    CDialog::OnOK();
}
