/*
 * Constructs the page with no units listed: m_nListedCategoryId stays -1 until FillUnitList runs.
 */
#include "manager/unitpage.h"

#include "res/resource.h"

CUnitPage::CUnitPage() : CPropertyPage(IDD_UNIT_MANAGER) { m_nIDHelp = HELP_UNIT_MANAGER; }
