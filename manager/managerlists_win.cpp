#include "manager/managerlists.h"

#include "app/catalogueservice.h"
#include "catalogue/walk.h"
#include "ui/listitems.h"

#include <cstdio>

namespace {

// Gathers the records of a walk: each one's NAME as read, its ID's number as the item's data.
class ListSink : public ItemSink {
public:
    void Add(const char* name, long id) override { m_items.Add(name, static_cast<LPARAM>(id)); }
    // Fills the list with what the walk gave, in the list's sorted order.
    void Fill(CListBox list) const { m_items.Fill(list, m_items.SortedOrder(list)); }

private:
    CListItems m_items;
};

} // namespace

void FillCategoryListBox(CCatalogueService& catalogue, CListBox list) {
    CListRedrawOff redraw(list);
    CCategoryTable* pTable = catalogue.CategoryTable();
    catalogue.ReadChecked(pTable, [&] {
        CListItems::Empty(list);
        ListSink sink;
        WalkCategories(pTable, kManagerWalk, sink);
        sink.Fill(list);
    });
}

void FillUnitListBox(CCatalogueService& catalogue, CListBox list, int nCategoryId) {
    CListRedrawOff redraw(list);
    CUnitTable* pTable = catalogue.UnitTable();
    catalogue.ReadChecked(pTable, [&] {
        CListItems::Empty(list);
        ListSink sink;
        WalkUnits(pTable, nCategoryId, kManagerWalk, sink);
        sink.Fill(list);
    });
}

void SelectByName(CListBox list, const char* szName) { list.SetCurSel(list.FindString(szName)); }

void SelectAfterWrite(CListBox list, bool bWritten, const char* szName, int nPreviousIndex) {
    if (bWritten)
        SelectByName(list, szName);
    else
        list.SetCurSel(nPreviousIndex);
}

void SelectAfterDelete(CListBox list, int nDeletedIndex) {
    int count = list.GetCount();
    int index = nDeletedIndex < count ? nDeletedIndex : nDeletedIndex - 1;
    list.SetCurSel(index);
}

bool StartNewRecord(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, const char* szTable,
                    char* szId, size_t nCapacity, const char* szNoIdLeft) {
    catalogue.NextId(pTable, szId, nCapacity);
    if (!szId[0]) {
        owner.MessageBox(szNoIdLeft);
        return false;
    }
    // A refused start leaves the current record current: blanking it then would turn it into a
    // pending change that the next positioning writes over the record.
    if (!catalogue.CheckWrite(d4append_start(pTable->m_pData, 0), pTable, szTable)) return false;
    d4blank(pTable->m_pData);
    return true;
}

bool AppendWithNewId(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, const char* szTable,
                     const char* szNoIdLeft, CString& strId, void (*pfnStore)(CTable*),
                     const std::function<bool()>& stillWanted) {
    DATA4* data = pTable->m_pData;
    if (!catalogue.CheckWrite(d4lock_append(data), pTable, szTable)) return false;
    if (stillWanted && !stillWanted()) {
        d4unlock_append(data);
        return false;
    }
    char szId[16];
    catalogue.NextId(pTable, szId);
    bool bAppended = false;
    if (!szId[0]) {
        owner.MessageBox(szNoIdLeft);
    } else if (catalogue.CheckWrite(d4append_start(data, 0), pTable, szTable)) {
        d4blank(data);
        strId = szId;
        pfnStore(pTable);
        bAppended = catalogue.CheckWrite(d4append(data), pTable, szTable);
    }
    d4unlock_append(data);
    return bAppended && catalogue.CheckWrite(d4flush(data), pTable, szTable);
}

std::string NoIdLeftMessage(const CTable* pTable, const char* szRecords, const char* szRecord) {
    int width = pTable->FieldWidth("ID");
    return std::string("No more ") + szRecords + " can be added: " + szRecord + " IDs end at " +
           std::string(static_cast<size_t>(width > 0 ? width : 1), '9') + ".";
}

std::string SelectedName(CListBox list) {
    std::string name = list.GetItemText(list.GetCurSel());
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void TellGone(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, RecordNow now,
              const char* szKind, const char* szName, bool bLists) {
    if (now == RecordNow::UNREAD) {
        catalogue.CheckRead(pTable);
        return;
    }
    std::string text = std::string("The ") + szKind + " " + szName + " was deleted by another user. " +
                       (bLists ? "The lists are read again." : "The list is read again.");
    owner.MessageBox(text.c_str());
}
