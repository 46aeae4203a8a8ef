// CUnitDlg: a unit's name, its amount of the category's base unit and whether the Conversion
// page hides it, for Add Unit and Edit Unit alike. Save refuses an amount that is not above 0.
// For a unit table with the offset and reciprocal fields the dialog also shows the offset and
// the reciprocal flag (template IDD_UNIT_SCALE); Save refuses an offset that is no number.
#ifndef MANAGER_UNITDLG_H
#define MANAGER_UNITDLG_H

#include "ui/dialog.h"

class CUnitDlg : public CDialog {
public:
    explicit CUnitDlg(CWnd* pParent = nullptr);
    // bScales: the dialog with the offset field and the reciprocal box.
    CUnitDlg(bool bScales, CWnd* pParent);

    CString m_strUnitName;
    double m_dAmount = 0;
    // When not empty, the amount field opens with this text in place of m_dAmount: the stored
    // text of an amount that cannot be right, for the user to correct. Save reads the field as
    // ever.
    CString m_strAmountText;
    // 1 when the Conversion page leaves the unit out.
    int m_bHide = 0;
    // Only with the offset field: added to a quantity before the amount applies, and 1 when the
    // unit is reciprocal. An offset field left as it was shown keeps m_dOffset exactly.
    double m_dOffset = 0;
    int m_bReciprocal = 0;
    // The widths of the fields that the amount and the offset are stored in, 0 for no limit. Save
    // refuses an amount, or a changed offset, that a field this narrow cannot hold to within
    // AMOUNT_FIT_TOLERANCE (FitAmount), naming the field.
    int m_nAmountWidth = 0;
    int m_nOffsetWidth = 0;

protected:
    // The amount and offset fields take as many characters as Save reads; then the fields are
    // written.
    BOOL OnInitDialog() override;
    // Name, amount, (offset, reciprocal,) hide, in that order.
    void DoDataExchange(CDataExchange* pDX) override;
    // Save and Enter: refuses an amount whose leading number is not above 0, then reads the
    // fields, which refuses an amount that is not one number as a whole and an offset that is
    // neither blank nor one number.
    void OnOK() override;

private:
    void ExchangeOffset(CDataExchange* pDX);
    // Fails the exchange at control nIDC, after a message that names the field, when dValue cannot
    // be stored in szField of nWidth characters.
    void RefuseUnfit(CDataExchange* pDX, int nIDC, double dValue, int nWidth, const char* szWhat,
                     const char* szField);

    bool m_bScales = false;
    // The offset's text as the dialog showed it.
    CString m_strShownOffset;
};

#endif
