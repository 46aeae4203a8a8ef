// CAbout: the About page, the program's icon and title.
#ifndef INFO_ABOUT_H
#define INFO_ABOUT_H

#include "ui/proppage.h"

class CAbout : public CPropertyPage {
public:
    CAbout();
};

#endif
