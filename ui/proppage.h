// CPropertyPage: one page of a CPropertySheet, built from its dialog template; the tab shows the
// template's caption.
#ifndef UI_PROPPAGE_H
#define UI_PROPPAGE_H

#include "ui/dialog.h"

#include <prsht.h>

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT nIDTemplate);

    // The page becomes the active page. The first time this does nothing; later it writes the
    // controls from the members. FALSE refuses the activation.
    virtual BOOL OnSetActive();
    // The user moves to another page: reads the controls. FALSE (a field that does not pass)
    // keeps this page active.
    virtual BOOL OnKillActive();
    // The sheet is being cancelled (Exit, Esc, the close box); FALSE keeps it open.
    virtual BOOL OnQueryCancel();
    // The sheet was cancelled.
    virtual void OnReset();

    // The sheet this page was added to, once AddPage ran.
    CPropertySheet* m_pSheet = nullptr;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Enter and Esc belong to the sheet, not to its pages.
    void OnOK() override {}
    void OnCancel() override {}

private:
    friend class CPropertySheet;
    // The page's description for PropertySheet; its lParam carries the object.
    PROPSHEETPAGE BuildPage();
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    bool m_bFirstSetActive = true;
};

#endif
