// CCategoryPage: the Category Manager page (tab 3). Lists the live categories and adds,
// renames and deletes them; every change is written and flushed at once.
#ifndef MANAGER_CATEGORYPAGE_H
#define MANAGER_CATEGORYPAGE_H

#include "catalogue/walk.h"
#include "ui/proppage.h"

class CCatalogueService;

class CCategoryPage : public CPropertyPage {
public:
    // The page works on the category table through the service, which outlives it.
    explicit CCategoryPage(CCatalogueService& catalogue);

protected:
    // Fills the list and selects its first item.
    BOOL OnInitDialog() override;

private:
    void FillCategoryList();
    // The selected item's ID into m_nCategoryId; 0 when nothing is selected.
    void ReadSelection();

    // When a fresh read found the category szName (the list's item nIndex) deleted by another
    // user, or could not read it: tells the user, reads the list again and returns true. False
    // when it is there.
    bool TellIfGone(RecordNow now, const char* szName, int nIndex);

    void OnAddCategory();
    void OnRenameCategory();
    void OnDeleteCategory();

    CCatalogueService& m_catalogue;
    // The selected category's ID; set only by ReadSelection.
    int m_nCategoryId = 0;

    DECLARE_COMMAND_TABLE()
};

#endif
