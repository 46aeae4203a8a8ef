// CUnitPage: the Unit Manager page (tab 4).
#ifndef MANAGER_UNITPAGE_H
#define MANAGER_UNITPAGE_H

#include "ui/proppage.h"

class CUnitPage : public CPropertyPage {
public:
    CUnitPage();
};

#endif
