#include "manager/categorypage.h"

#include "app/catalogueservice.h"
#include "catalogue/keytext.h"
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "manager/categorynamedlg.h"
#include "manager/managerlists.h"
#include "res/resource.h"
#include "ui/controlkeys.h"

namespace {

const char kTable[] = "CATEGORY.DBF";

} // namespace

BEGIN_COMMAND_TABLE(CCategoryPage, CPropertyPage)
ON_BN_CLICKED(IDC_ADD, OnAddCategory)
ON_BN_CLICKED(IDC_RENAME_CATEGORY, OnRenameCategory)
ON_BN_CLICKED(IDC_DELETE, OnDeleteCategory)
END_COMMAND_TABLE()

CCategoryPage::CCategoryPage(CCatalogueService& catalogue)
    : CPropertyPage(IDD_CATEGORY_MANAGER), m_catalogue(catalogue) {
    m_nIDHelp = HELP_CATEGORY_MANAGER;
}

BOOL CCategoryPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    EnableTypeAhead(GetDlgItem(IDC_CATEGORY));
    FillCategoryList();
    CListBox(*this, IDC_CATEGORY).SetCurSel(0);
    return TRUE;
}

void CCategoryPage::FillCategoryList() { FillCategoryListBox(m_catalogue, CListBox(*this, IDC_CATEGORY)); }

void CCategoryPage::ReadSelection() { m_nCategoryId = CListBox(*this, IDC_CATEGORY).GetSelectedId(); }

void CCategoryPage::OnAddCategory() {
    CCategoryTable* table = m_catalogue.CategoryTable();
    int nPrevious = CListBox(*this, IDC_CATEGORY).GetCurSel();
    const std::string noIdLeft = NoIdLeftMessage(table, "categories", "category");
    char szId[16];
    if (!StartNewRecord(*this, m_catalogue, table, kTable, szId, sizeof szId, noIdLeft.c_str())) return;
    table->LoadFields();

    CCategoryNameDlg dlg;
    dlg.m_strCategoryName = "";
    if (dlg.DoModal() != IDOK) return;

    table->m_strName = BlankControlCharacters(dlg.m_strCategoryName).c_str();
    bool bWritten = AppendWithNewId(*this, m_catalogue, table, kTable, noIdLeft.c_str(), table->m_strId,
                                    [](CTable* t) { static_cast<CCategoryTable*>(t)->StoreFields(); });

    FillCategoryList();
    SelectAfterWrite(CListBox(*this, IDC_CATEGORY), bWritten, table->m_strName, nPrevious);
}

bool CCategoryPage::TellIfGone(RecordNow now, const char* szName, int nIndex) {
    if (now == RecordNow::LIVE) return false;
    TellGone(*this, m_catalogue, m_catalogue.CategoryTable(), now, "category", szName, false);
    FillCategoryList();
    SelectAfterDelete(CListBox(*this, IDC_CATEGORY), nIndex);
    return true;
}

void CCategoryPage::OnRenameCategory() {
    ReadSelection();
    int nPrevious = CListBox(*this, IDC_CATEGORY).GetCurSel();
    std::string name = SelectedName(CListBox(*this, IDC_CATEGORY));
    CCategoryTable* table = m_catalogue.CategoryTable();
    if (!SeekCategoryById(table, m_nCategoryId)) {
        m_catalogue.CheckRead(table);
        return;
    }
    // The list holds live categories only: another user deleted this one since.
    if (TellIfGone(d4deleted(table->m_pData) ? RecordNow::GONE : RecordNow::LIVE, name.c_str(), nPrevious))
        return;

    CCategoryNameDlg dlg;
    dlg.m_strCategoryName = table->GetField(schema::kCategoryName.name);
    dlg.m_strCategoryName.TrimRight();
    table->LoadFields();
    if (dlg.DoModal() != IDOK) return;

    // Another user may have deleted the category while the dialog was open: it is read afresh
    // under the lock that the write takes, and a deleted category gets nothing written.
    if (TellIfGone(LockCategoryNow(table, m_nCategoryId), name.c_str(), nPrevious)) return;
    // Only NAME changes; the ID goes back as it was, so the category's units follow the name.
    table->m_strName = BlankControlCharacters(dlg.m_strCategoryName).c_str();
    table->StoreFields();
    // The flush rewrites the index keys that change, then the record in place. Dying halfway
    // leaves the old name with keys already changed, which cbtool check reports and cbtool
    // reindex mends, or the new one.
    bool bWritten = m_catalogue.CheckWrite(d4flush(table->m_pData), table, kTable);

    FillCategoryList();
    SelectAfterWrite(CListBox(*this, IDC_CATEGORY), bWritten, table->m_strName, nPrevious);
}

void CCategoryPage::OnDeleteCategory() {
    ReadSelection();
    int index = CListBox(*this, IDC_CATEGORY).GetCurSel();
    CCategoryTable* table = m_catalogue.CategoryTable();
    if (!SeekCategoryById(table, m_nCategoryId)) {
        if (m_catalogue.CheckRead(table) == CCatalogueService::READ_SOUND) MessageBox("Cannot delete.");
        return;
    }
    if (MessageBox("Are you sure?", "Delete a record", MB_YESNO | MB_ICONQUESTION) != IDYES) return;

    // The record only gets its deletion mark and keeps its ID, which is never given out again.
    // Dying halfway leaves the record marked or not.
    d4delete(table->m_pData);
    m_catalogue.CheckWrite(d4flush(table->m_pData), table, kTable);

    FillCategoryList();
    SelectAfterDelete(CListBox(*this, IDC_CATEGORY), index);
}
