// CMyPropertySheet: the main window, a modal sheet with the five pages and the buttons Exit
// and Help. Its pages live in mysheet_win.cpp, so that a page can include this header.
#ifndef APP_MYSHEET_H
#define APP_MYSHEET_H

#include "ui/propsheet.h"

class CMyPropertySheet : public CPropertySheet {
public:
    CMyPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CMyPropertySheet() override;

    // Sets the text of the first tab to "Conversion" (its template is captioned "Convert").
    void LabelConversionTab();

protected:
    // Hides Apply and OK (OK also disabled, so Enter ends nothing), names Cancel "Exit", then
    // the sheet's own initialisation.
    BOOL OnInitDialog() override;

private:
    struct CPages;
    CPages* m_pPages;
};

#endif
