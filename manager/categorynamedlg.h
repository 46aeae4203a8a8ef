// CCategoryNameDlg: asks for a category's name, for Add Category and Rename Category alike.
#ifndef MANAGER_CATEGORYNAMEDLG_H
#define MANAGER_CATEGORYNAMEDLG_H

#include "ui/dialog.h"

class CCategoryNameDlg : public CDialog {
public:
    explicit CCategoryNameDlg(CWnd* pParent = nullptr);

    // The name, shown when the dialog opens and read back on OK, as typed.
    CString m_strCategoryName;
    // The ID text of the category being added; never shown; empty for a rename.

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // Puts the focus in the name field.
    BOOL OnInitDialog() override;
};

#endif
