// CNotepadPage: the Prefixes page, PREFIXES.TXT from the program's folder in a read-only field.
#ifndef INFO_NOTEPADPAGE_H
#define INFO_NOTEPADPAGE_H

#include "app/paths.h"
#include "ui/proppage.h"

class CNotepadPage : public CPropertyPage {
public:
    // Fixes the file's path from the program's folder (UTF-8, with its trailing backslash).
    explicit CNotepadPage(const char* szRootDir);
    ~CNotepadPage() override;

    char m_szFilePath[PATH_TEXT_BYTES];

protected:
    // Reads the file once, when the tab is first shown.
    BOOL OnInitDialog() override;
    INT_PTR OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnSetfocusText();
    DECLARE_COMMAND_TABLE()
};

#endif
