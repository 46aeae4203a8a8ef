// CCategoryPage: the Category Manager page (tab 3).
#ifndef MANAGER_CATEGORYPAGE_H
#define MANAGER_CATEGORYPAGE_H

#include "ui/proppage.h"

class CCategoryPage : public CPropertyPage {
public:
    CCategoryPage();
};

#endif
