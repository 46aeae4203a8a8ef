/*
 * Constructs the page from its dialog template; m_nIDHelp, being inherited, is assigned in the
 * body.
 */
#include "info/about.h"

#include "res/resource.h"

CAbout::CAbout() : CPropertyPage(IDD_ABOUT) { m_nIDHelp = HELP_ABOUT; }
