// CMyPropertySheet: the main window, a modal sheet with the five pages and the buttons Exit
// and Help. It makes each page with what the page needs: the catalogue service, or the program's
// folder. The shell's own header: no page includes it.
#ifndef APP_MYSHEET_H
#define APP_MYSHEET_H

#ifndef QV_SHELL
#error "app/mysheet.h belongs to the shell: a page is given what it needs when the sheet makes it"
#endif

#include "ui/propsheet.h"

class CCatalogueService;

class CMyPropertySheet : public CPropertySheet {
public:
    // The service outlives the sheet; szRootDir is the program's folder with a trailing backslash.
    CMyPropertySheet(UINT nIDCaption, CCatalogueService& catalogue, const char* szRootDir,
                     CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CMyPropertySheet() override;

    // Sets the text of the first tab to "Conversion" (its template is captioned "Convert").
    void LabelConversionTab();

protected:
    // Hides Apply and OK (OK also disabled, so Enter ends nothing), names Cancel "Exit", then
    // the sheet's own initialisation, which makes the first page; then labels the first tab.
    BOOL OnInitDialog() override;

private:
    struct CPages;
    CPages* m_pPages;
};

#endif
