// CLengthPage: the Conversion page (tab 1).
#ifndef CONVERSION_LENGTHPAGE_H
#define CONVERSION_LENGTHPAGE_H

#include "ui/proppage.h"

class CLengthPage : public CPropertyPage {
public:
    CLengthPage();

protected:
    // Relabels the first tab "Conversion".
    BOOL OnInitDialog() override;
};

#endif
