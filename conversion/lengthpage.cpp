/*
 * Gives the page its dialog template and help ID, and labels its tab on initialisation.
 */
#include "conversion/lengthpage.h"

#include "app/converterapp.h"
#include "app/mysheet.h"
#include "res/resource.h"

CLengthPage::CLengthPage() : CPropertyPage(IDD_CONVERSION) { m_nIDHelp = HELP_CONVERSION; }

BOOL CLengthPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // With no main window, labelling is skipped.
    if (CWnd* main = GetConverterApp()->m_pMainWnd) static_cast<CMyPropertySheet*>(main)->LabelConversionTab();
    return TRUE;
}
