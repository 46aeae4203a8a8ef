// CUnitDlg: a unit's name, its amount of the category's base unit and whether the Conversion
// page hides it, for Add Unit and Edit Unit alike. Save refuses an amount that is not above 0.
#ifndef MANAGER_UNITDLG_H
#define MANAGER_UNITDLG_H

#include "ui/dialog.h"

class CUnitDlg : public CDialog {
public:
    explicit CUnitDlg(CWnd* pParent = nullptr);

    CString m_strUnitName;
    double m_dAmount = 0;
    // 1 when the Conversion page leaves the unit out.
    int m_bHide = 0;

protected:
    // Name, amount, hide, in that order.
    void DoDataExchange(CDataExchange* pDX) override;
    // Save and Enter: refuses an amount whose leading number is not above 0, then reads the
    // fields, which refuses an amount that is not one number as a whole.
    void OnOK() override;
};

#endif
