/*
 * Constructs the page without touching the table; the list is filled in OnInitDialog.
 */
#include "manager/categorypage.h"

#include "res/resource.h"

CCategoryPage::CCategoryPage() : CPropertyPage(IDD_CATEGORY_MANAGER) { m_nIDHelp = HELP_CATEGORY_MANAGER; }
