// CCategoryPage: the Category Manager page (tab 3). Lists the live categories and adds,
// renames and deletes them; every change is written and flushed at once.
#ifndef MANAGER_CATEGORYPAGE_H
#define MANAGER_CATEGORYPAGE_H

#include "ui/proppage.h"

class CCategoryPage : public CPropertyPage {
public:
    CCategoryPage();

protected:
    // Fills the list and selects its first item.
    BOOL OnInitDialog() override;

private:
    void FillCategoryList();
    // The selected item's ID into m_nCategoryId; 0 when nothing is selected.
    void ReadSelection();

    void OnAddCategory();
    void OnRenameCategory();
    void OnDeleteCategory();

    // The selected category's ID; set only by ReadSelection.
    int m_nCategoryId = 0;

    DECLARE_COMMAND_TABLE()
};

#endif
