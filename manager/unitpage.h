// CUnitPage: the Unit Manager page (tab 4). Lists the live categories and the live units of the
// selected one, hidden units included, and adds, edits and deletes units; every change is
// written and flushed at once. Both lists are rebuilt from the tables on every activation on
// which either table has been written since they were filled.
#ifndef MANAGER_UNITPAGE_H
#define MANAGER_UNITPAGE_H

#include "base/cstring.h"
#include "catalogue/marks.h"
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "ui/proppage.h"

class CCatalogueService;
class CUnitDlg;

class CUnitPage : public CPropertyPage {
public:
    // The page works on both tables through the service, which outlives it.
    explicit CUnitPage(CCatalogueService& catalogue);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

private:
    // Selects the first category and its first unit, after rebuilding both lists unless they
    // still hold what the tables do (no write to either since they were filled).
    void RefreshLists();
    void FillCategoryList();
    // The live units of the category; the list is empty for a number below 1.
    void FillUnitList(int nCategoryId);
    // Both lists' selections into m_nCategoryId, m_szCategoryName and m_nUnitId.
    void ReadSelection();

    // The line under the unit list: what the selected unit is in the category's base unit.
    void ShowUnitLine();
    // Puts the text on the line under the unit list, on as many lines of its width as it takes.
    void SetUnitLine(const char* text);

    void OnSelchangeCategory();
    void OnSelchangeUnit();
    void OnAddUnit();
    void OnEditUnit();
    void OnDeleteUnit();

    // Writes the dialog's name, amount and hide flag and the selected category's name into the
    // unit wrapper's cached texts; in a table with the scale fields also the reciprocal flag, and
    // the offset unless it is still dShownOffset, the value the dialog opened with, so that the
    // stored text stays as it was.
    void StageUnit(const CUnitDlg& dlg, double dShownOffset);
    // Gives the dialog the widths of the fields its amount and offset go into.
    void PrepareDialog(CUnitDlg& dlg) const;

    // When a fresh read found the selected category (or the unit szName, the unit list's item
    // nIndex) deleted by another user, or could not read it: tells the user, reads the lists
    // (the unit list) again and returns true. False when it is there.
    bool TellIfCategoryGone(RecordNow now);
    bool TellIfUnitGone(RecordNow now, const char* szName, int nIndex);
    // Both lists filled again from the tables, the first category and its first unit selected.
    void ReadListsAgain();

    CCatalogueService& m_catalogue;
    // The selected category's name with trailing blanks cut, its ID and the selected unit's ID;
    // empty and 0 when nothing is selected. Set only by ReadSelection.
    char m_szCategoryName[schema::kCategoryName.len + 1] = "";
    int m_nCategoryId = 0;
    int m_nUnitId = 0;
    // The tables' change marks as they stood before RefreshLists last filled the lists, and the
    // category whose units the unit list holds (-1: none).
    CListedMarks m_listedMarks;
    int m_nListedCategoryId = -1;
    // The line under the unit list as the template places it, in the page's coordinates.
    RECT m_rcUnitLine = {0, 0, 0, 0};

    DECLARE_COMMAND_TABLE()
};

#endif
