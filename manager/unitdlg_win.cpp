#include "manager/unitdlg.h"

#include "base/numtext.h"
#include "catalogue/amount.h"
#include "catalogue/schema.h"
#include "res/resource.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// An offset as typed: blank (0), or one number with nothing but blanks and tabs around it. Unlike
// the amount's exchange it takes every spelling of 0 ("-0", ".0"); a value beyond a double fails.
bool ReadOffsetField(const char* field, double* value) {
    const char* text = field + strspn(field, " \t");
    size_t n = ScanNumber(text);
    if (text[n + strspn(text + n, " \t")] != '\0') return false;
    double d = n ? ConvertNumber(text, n) : 0;
    if (std::isinf(d)) return false;
    // Adding +0 turns -0 into 0.
    *value = d + 0.0;
    return true;
}

} // namespace

CUnitDlg::CUnitDlg(CWnd* pParent) : CUnitDlg(false, pParent) {}

// Help on the dialog is the Unit Manager's, the page it belongs to.
CUnitDlg::CUnitDlg(bool bScales, CWnd* pParent)
    : CDialog(bScales ? IDD_UNIT_SCALE : IDD_UNIT, pParent), m_bScales(bScales) {
    m_nIDHelp = HELP_UNIT_MANAGER;
}

BOOL CUnitDlg::OnInitDialog() {
    // Save reads this many characters of the amount and the offset: the fields take no more, so
    // that nothing typed is dropped unseen.
    SendDlgItemMessage(IDC_AMOUNT, EM_LIMITTEXT, EXCHANGE_READ_LIMIT, 0);
    if (m_bScales) SendDlgItemMessage(IDC_OFFSET, EM_LIMITTEXT, EXCHANGE_READ_LIMIT, 0);
    return CDialog::OnInitDialog();
}

void CUnitDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_UNIT_NAME, m_strUnitName);
    if (!pDX->m_bSaveAndValidate && !m_strAmountText.IsEmpty())
        SetDlgItemText(IDC_AMOUNT, m_strAmountText);
    else
        DDX_Text(pDX, IDC_AMOUNT, m_dAmount);
    if (pDX->m_bSaveAndValidate)
        RefuseUnfit(pDX, IDC_AMOUNT, m_dAmount, m_nAmountWidth, "amount", schema::kUnitQtyString.name);
    if (m_bScales) {
        ExchangeOffset(pDX);
        DDX_Check(pDX, IDC_RECIPROCAL, m_bReciprocal);
    }
    DDX_Check(pDX, IDC_HIDE, m_bHide);
}

void CUnitDlg::ExchangeOffset(CDataExchange* pDX) {
    if (pDX->m_bFailed) return;
    HWND ctrl = pDX->PrepareCtrl(IDC_OFFSET);
    if (!ctrl) return;
    char szOffset[EXCHANGE_READ_LIMIT + 1];
    if (!pDX->m_bSaveAndValidate) {
        FormatGeneral(m_dOffset, 15, szOffset, sizeof szOffset);
        ::SetWindowText(ctrl, szOffset);
        m_strShownOffset = szOffset;
        return;
    }
    ::GetWindowText(ctrl, szOffset, sizeof szOffset);
    // Untouched, the offset keeps every digit it had, not only the 15 shown.
    if (m_strShownOffset == szOffset) return;
    // A blank offset is 0, as a blank OFFSET field reads, and is stored blank.
    if (ReadOffsetField(szOffset, &m_dOffset)) {
        if (m_dOffset != 0)
            RefuseUnfit(pDX, IDC_OFFSET, m_dOffset, m_nOffsetWidth, "offset", schema::kUnitOffset.name);
        return;
    }
    MessageBox("The offset should be a number");
    pDX->Fail(ctrl);
}

void CUnitDlg::RefuseUnfit(CDataExchange* pDX, int nIDC, double dValue, int nWidth, const char* szWhat,
                           const char* szField) {
    if (pDX->m_bFailed || nWidth <= 0) return;
    char szFitted[32];
    if (FitAmount(dValue, nWidth, szFitted, sizeof szFitted)) return;
    std::string text = std::string("The ") + szWhat + " cannot be stored in the field " + szField +
                       ", which holds " + std::to_string(nWidth) +
                       (nWidth == 1 ? " character" : " characters") +
                       (szFitted[0] ? std::string(": it would become ") + szFitted : std::string()) +
                       ". Type an " + szWhat + " with fewer digits.";
    MessageBox(text.c_str());
    pDX->Fail(pDX->PrepareCtrl(nIDC));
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
