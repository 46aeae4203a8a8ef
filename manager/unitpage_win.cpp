#include "manager/unitpage.h"

#include "app/catalogueservice.h"
#include "catalogue/amount.h"
#include "catalogue/keytext.h"
#include "catalogue/schema.h"
#include "catalogue/unitread.h"
#include "catalogue/walk.h"
#include "manager/managerlists.h"
#include "manager/unitdlg.h"
#include "res/resource.h"
#include "ui/controlkeys.h"
#include "ui/textlines.h"

#include <string>

namespace {

const char kTable[] = "UNIT.DBF";

// The loaded unit's texts that say how it converts; the offset and flag are empty in a table
// without the scale fields.
UnitTexts LoadedTexts(const CUnitTable& table) {
    UnitTexts texts;
    texts.amount = table.m_strQtyString;
    texts.offset = table.m_strOffset;
    texts.reciprocal = table.m_strReciprocal;
    return texts;
}

// The current record's texts that say how it converts, as GetField gives them; the offset and flag
// are empty in a table without the scale fields.
UnitTexts CurrentTexts(CUnitTable* table) {
    UnitTexts texts;
    texts.amount = table->GetField(schema::kUnitQtyString.name);
    if (table->HasScaleFields()) {
        texts.offset = table->GetField(schema::kUnitOffset.name);
        texts.reciprocal = table->GetField(schema::kUnitReciprocal.name);
    }
    return texts;
}

} // namespace

BEGIN_COMMAND_TABLE(CUnitPage, CPropertyPage)
ON_LBN_SELCHANGE(IDC_CATEGORY, OnSelchangeCategory)
ON_LBN_SELCHANGE(IDC_UNITS, OnSelchangeUnit)
ON_BN_CLICKED(IDC_ADD, OnAddUnit)
ON_BN_CLICKED(IDC_EDIT_UNIT, OnEditUnit)
ON_BN_CLICKED(IDC_DELETE, OnDeleteUnit)
END_COMMAND_TABLE()

CUnitPage::CUnitPage(CCatalogueService& catalogue) : CPropertyPage(IDD_UNIT_MANAGER), m_catalogue(catalogue) {
    m_nIDHelp = HELP_UNIT_MANAGER;
}

BOOL CUnitPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    EnableTypeAhead(GetDlgItem(IDC_CATEGORY));
    EnableTypeAhead(GetDlgItem(IDC_UNITS));
    // Where the template puts the line under the unit list: its corner, its width, one line.
    if (HWND line = GetDlgItem(IDC_UNIT_INFO)) {
        ::GetWindowRect(line, &m_rcUnitLine);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_rcUnitLine), 2);
    }
    RefreshLists();
    return TRUE;
}

BOOL CUnitPage::OnSetActive() {
    // The other pages, or another instance, may have changed either table since this page was
    // last shown.
    RefreshLists();
    return CPropertyPage::OnSetActive();
}

// The marks are read before the fills, so that a write ending while they read the tables shows
// on the next activation.
void CUnitPage::RefreshLists() {
    CListedMarks marks;
    marks.Read(m_catalogue.CategoryTable(), m_catalogue.UnitTable());
    bool unchanged = marks.Same(m_listedMarks);
    m_listedMarks = marks;
    CListBox categories(*this, IDC_CATEGORY), units(*this, IDC_UNITS);
    if (unchanged)
        categories.SetTopIndex(0);
    else
        FillCategoryList();
    categories.SetCurSel(0);
    ReadSelection();
    if (unchanged && m_nCategoryId == m_nListedCategoryId)
        units.SetTopIndex(0);
    else
        FillUnitList(m_nCategoryId);
    units.SetCurSel(0);
    ShowUnitLine();
}

void CUnitPage::FillCategoryList() { FillCategoryListBox(m_catalogue, CListBox(*this, IDC_CATEGORY)); }

void CUnitPage::FillUnitList(int nCategoryId) {
    m_nListedCategoryId = nCategoryId;
    FillUnitListBox(m_catalogue, CListBox(*this, IDC_UNITS), nCategoryId);
}

void CUnitPage::ReadSelection() {
    // The item may be wider than the name member: it is cut to fit, then its trailing blanks.
    CListBox(*this, IDC_CATEGORY).GetSelection(m_nCategoryId, m_szCategoryName, sizeof m_szCategoryName);
    TrimTrailingBlanks(m_szCategoryName);
    m_nUnitId = CListBox(*this, IDC_UNITS).GetSelectedId();
}

void CUnitPage::OnSelchangeCategory() {
    ReadSelection();
    FillUnitList(m_nCategoryId);
    CListBox(*this, IDC_UNITS).SetCurSel(0);
    ShowUnitLine();
}

void CUnitPage::StageUnit(const CUnitDlg& dlg, double dShownOffset) {
    CUnitTable* table = m_catalogue.UnitTable();
    // In the widest form that fits the field, which the dialog made sure holds the same number.
    char szAmount[32];
    FitAmount(dlg.m_dAmount, dlg.m_nAmountWidth, szAmount, sizeof szAmount);
    table->m_strQtyString = szAmount;
    table->m_strName = BlankControlCharacters(dlg.m_strUnitName).c_str();
    table->m_strCategory = m_szCategoryName;
    table->m_strHide = dlg.m_bHide ? "Y" : "N";
    if (!table->HasScaleFields()) return;
    if (dlg.m_dOffset != dShownOffset) {
        // Amount text, blank for 0, which reads as 0.
        char szOffset[32] = "";
        if (dlg.m_dOffset != 0) FitAmount(dlg.m_dOffset, dlg.m_nOffsetWidth, szOffset, sizeof szOffset);
        table->m_strOffset = szOffset;
    }
    table->m_strReciprocal = dlg.m_bReciprocal ? "Y" : "N";
}

void CUnitPage::PrepareDialog(CUnitDlg& dlg) const {
    CUnitTable* table = m_catalogue.UnitTable();
    dlg.m_nAmountWidth = table->FieldWidth(schema::kUnitQtyString.name);
    dlg.m_nOffsetWidth = table->FieldWidth(schema::kUnitOffset.name);
}

bool CUnitPage::TellIfCategoryGone(RecordNow now) {
    if (now == RecordNow::LIVE) return false;
    TellGone(*this, m_catalogue, m_catalogue.CategoryTable(), now, "category", m_szCategoryName, true);
    ReadListsAgain();
    return true;
}

bool CUnitPage::TellIfUnitGone(RecordNow now, const char* szName, int nIndex) {
    if (now == RecordNow::LIVE) return false;
    TellGone(*this, m_catalogue, m_catalogue.UnitTable(), now, "unit", szName, false);
    FillUnitList(m_nCategoryId);
    SelectAfterDelete(CListBox(*this, IDC_UNITS), nIndex);
    ShowUnitLine();
    return true;
}

void CUnitPage::ReadListsAgain() {
    // Marks that equal no others: both lists are filled again.
    m_listedMarks = CListedMarks();
    RefreshLists();
}

void CUnitPage::OnAddUnit() {
    // A unit outside every category would be stored where no list shows it.
    ReadSelection();
    if (m_nCategoryId < 1) {
        MessageBox("Please select a category for the new unit.");
        return;
    }
    // Nor would a unit of a category that another user deleted.
    if (TellIfCategoryGone(CategoryNow(m_catalogue.CategoryTable(), m_nCategoryId))) return;
    CUnitTable* table = m_catalogue.UnitTable();
    int nPrevious = CListBox(*this, IDC_UNITS).GetCurSel();
    const std::string noIdLeft = NoIdLeftMessage(table, "units", "unit");
    char szId[16];
    if (!StartNewRecord(*this, m_catalogue, table, kTable, szId, sizeof szId, noIdLeft.c_str())) return;
    table->LoadFields();

    CUnitDlg dlg(table->HasScaleFields(), nullptr);
    PrepareDialog(dlg);
    if (dlg.DoModal() != IDOK) return;

    ReadSelection();
    char szCatId[16];
    MakeIdKey(m_nCategoryId, CategoryKeyWidth(table), szCatId, sizeof szCatId);
    table->m_strCatId = szCatId;
    StageUnit(dlg, 0);
    // The category is read afresh under the append lock, just before the unit is written.
    RecordNow category = RecordNow::LIVE;
    bool bWritten = AppendWithNewId(
        *this, m_catalogue, table, kTable, noIdLeft.c_str(), table->m_strId,
        [](CTable* t) { static_cast<CUnitTable*>(t)->StoreFields(); },
        [&] {
            category = CategoryNow(m_catalogue.CategoryTable(), m_nCategoryId);
            return category == RecordNow::LIVE;
        });
    if (TellIfCategoryGone(category)) return;

    FillUnitList(m_nCategoryId);
    SelectAfterWrite(CListBox(*this, IDC_UNITS), bWritten, table->m_strName, nPrevious);
    ShowUnitLine();
}

void CUnitPage::OnEditUnit() {
    ReadSelection();
    int nPrevious = CListBox(*this, IDC_UNITS).GetCurSel();
    std::string name = SelectedName(CListBox(*this, IDC_UNITS));
    CUnitTable* table = m_catalogue.UnitTable();
    if (!SeekUnitById(table, m_nUnitId)) {
        m_catalogue.CheckRead(table);
        return;
    }
    // The lists hold live units only: another user deleted this one since.
    if (TellIfUnitGone(d4deleted(table->m_pData) ? RecordNow::GONE : RecordNow::LIVE, name.c_str(),
                       nPrevious))
        return;
    table->LoadFields();

    bool bScales = table->HasScaleFields();
    CUnitDlg dlg(bScales, nullptr);
    PrepareDialog(dlg);
    dlg.m_strUnitName = table->m_strName;
    dlg.m_strUnitName.TrimRight();
    dlg.m_bHide = table->m_strHide.Find('Y') >= 0 ? 1 : 0;
    // The unit as the Conversion page reads it. A blank amount opens as 0, which Save refuses;
    // one that cannot be right opens as stored.
    UnitReading unit = ReadUnit(LoadedTexts(*table));
    dlg.m_dAmount = unit.scale.amount;
    if (unit.amount == StoredAmount::Faulty) {
        dlg.m_strAmountText = table->m_strQtyString;
        dlg.m_strAmountText.TrimRight();
    }
    if (bScales) {
        // An offset that cannot be right opens as 0; left so, its text is kept as stored.
        dlg.m_dOffset = unit.scale.offset;
        dlg.m_bReciprocal = unit.scale.reciprocal ? 1 : 0;
    }
    double dShownOffset = dlg.m_dOffset;
    if (dlg.DoModal() != IDOK) return;

    // Another user may have deleted the unit while the dialog was open: it is read afresh under
    // the lock that the write takes, and a deleted unit gets nothing written.
    if (TellIfUnitGone(LockUnitNow(table, m_nUnitId), name.c_str(), nPrevious)) return;
    // ID and CATID stay as loaded; CATEGORY catches up with the category's current name.
    StageUnit(dlg, dShownOffset);
    table->StoreFields();
    // The flush rewrites the index keys that change, then the record in place. Dying halfway
    // leaves the old unit with keys already changed, which cbtool check reports and cbtool
    // reindex mends, or the new one.
    bool bWritten = m_catalogue.CheckWrite(d4flush(table->m_pData), table, kTable);

    FillUnitList(m_nCategoryId);
    SelectAfterWrite(CListBox(*this, IDC_UNITS), bWritten, table->m_strName, nPrevious);
    ShowUnitLine();
}

void CUnitPage::OnDeleteUnit() {
    ReadSelection();
    int index = CListBox(*this, IDC_UNITS).GetCurSel();
    CUnitTable* table = m_catalogue.UnitTable();
    if (!SeekUnitById(table, m_nUnitId)) {
        m_catalogue.CheckRead(table);
        return;
    }
    if (MessageBox("Are you sure?", "Delete a record", MB_YESNO | MB_ICONQUESTION) != IDYES) return;

    // The record only gets its deletion mark and keeps its ID, which is never given out again.
    // Dying halfway leaves the record marked or not.
    d4delete(table->m_pData);
    m_catalogue.CheckWrite(d4flush(table->m_pData), table, kTable);

    FillUnitList(m_nCategoryId);
    SelectAfterDelete(CListBox(*this, IDC_UNITS), index);
    ShowUnitLine();
}

void CUnitPage::OnSelchangeUnit() { ShowUnitLine(); }

void CUnitPage::ShowUnitLine() {
    CListBox units(*this, IDC_UNITS);
    int index = units.GetCurSel();
    if (index < 0) {
        SetUnitLine("");
        return;
    }
    CUnitTable* table = m_catalogue.UnitTable();
    // The base unit: the first unit in list order with an amount of 1, no offset and not
    // reciprocal.
    CString base;
    for (int i = 0; i < units.GetCount() && base.IsEmpty(); i++) {
        if (!SeekUnitById(table, units.GetItemId(i)) || !IsBaseUnit(CurrentTexts(table))) continue;
        base = units.GetItemText(i).c_str();
        base.TrimRight();
    }
    CString name = units.GetItemText(index).c_str();
    name.TrimRight();
    // No unit with the ID reads as a blank amount.
    UnitTexts texts;
    if (SeekUnitById(table, units.GetItemId(index))) texts = CurrentTexts(table);
    std::string text = DescribeUnitLine(name, texts, base);
    // A unit that could not be read is described only once it can be.
    CCatalogueService::ReadResult read = m_catalogue.CheckRead(table);
    if (read != CCatalogueService::READ_SOUND) text.clear();
    SetUnitLine(text.c_str());
    if (read == CCatalogueService::READ_REBUILT) ShowUnitLine();
}

void CUnitPage::SetUnitLine(const char* text) {
    HWND line = GetDlgItem(IDC_UNIT_INFO);
    if (!line) return;
    // As wide as the template makes it, one line high at the least, and growing down into the
    // page under the list for as many lines as the text takes; a text with the longest names
    // and numbers that would not fit so takes the page's width as well, up to the margin the
    // category list keeps on the left. Nothing of it is cut off.
    RECT page, categories;
    ::GetClientRect(m_hWnd, &page);
    ::GetWindowRect(GetDlgItem(IDC_CATEGORY), &categories);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&categories), 2);
    TextRoom room;
    room.width = m_rcUnitLine.right - m_rcUnitLine.left;
    room.wideWidth = page.right - categories.left - m_rcUnitLine.left;
    room.minHeight = m_rcUnitLine.bottom - m_rcUnitLine.top;
    room.maxHeight = page.bottom - m_rcUnitLine.top;
    SetTextOnLines(line, text, room);
}
