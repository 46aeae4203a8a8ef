#include "manager/managerlists.h"

#include "app/converterapp.h"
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

void FillCategoryListBox(CListBox list, CCategoryTable* pTable) {
    CListRedrawOff redraw(list);
    GetConverterApp()->ReadChecked(pTable, [&] {
        CListItems::Empty(list);
        ListSink sink;
        WalkCategories(pTable, kManagerWalk, sink);
        sink.Fill(list);
    });
}

void FillUnitListBox(CListBox list, CUnitTable* pTable, int nCategoryId) {
    CListRedrawOff redraw(list);
    GetConverterApp()->ReadChecked(pTable, [&] {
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

bool StartNewRecord(const CWnd& owner, CTable* pTable, const char* szTable, char* szId, size_t nCapacity,
                    const char* szNoIdLeft) {
    GetConverterApp()->NextId(pTable, szId, nCapacity);
    if (!szId[0]) {
        owner.MessageBox(szNoIdLeft);
        return false;
    }
    // A refused start leaves the current record current: blanking it then would turn it into a
    // pending change that the next positioning writes over the record.
    if (!CheckWrite(owner, d4append_start(pTable->m_pData, 0), pTable, szTable)) return false;
    d4blank(pTable->m_pData);
    return true;
}

bool AppendAndFlush(const CWnd& owner, CTable* pTable, const char* szTable) {
    // The append writes the record, then its index keys; the flush forces both to disk. Dying
    // halfway leaves the table without the record, or with it and keys still missing, which
    // cbtool check reports and cbtool reindex mends.
    return CheckWrite(owner, d4append(pTable->m_pData), pTable, szTable) &&
           CheckWrite(owner, d4flush(pTable->m_pData), pTable, szTable);
}

bool AppendWithNewId(const CWnd& owner, CTable* pTable, const char* szTable, const char* szNoIdLeft,
                     CString& strId, void (*pfnStore)(CTable*)) {
    DATA4* data = pTable->m_pData;
    if (!CheckWrite(owner, d4lock_append(data), pTable, szTable)) return false;
    char szId[16];
    GetConverterApp()->NextId(pTable, szId, sizeof szId);
    bool bAppended = false;
    if (!szId[0]) {
        owner.MessageBox(szNoIdLeft);
    } else if (CheckWrite(owner, d4append_start(data, 0), pTable, szTable)) {
        d4blank(data);
        strId = szId;
        pfnStore(pTable);
        bAppended = CheckWrite(owner, d4append(data), pTable, szTable);
    }
    d4unlock_append(data);
    return bAppended && CheckWrite(owner, d4flush(data), pTable, szTable);
}

bool CheckWrite(const CWnd& owner, int nResult, CTable* pTable, const char* szTable) {
    CODE4* code4 = pTable->Context();
    if (nResult >= 0 && code4error(code4) == 0) return true;
    char szMessage[600];
    snprintf(szMessage, sizeof szMessage, "The change could not be written to %s.\n\n%s", szTable,
             code4error(code4) ? code4error_text(code4) : "The table refused the change.");
    // The engine refuses every further read and write while it holds an error.
    code4error_clear(code4);
    owner.MessageBox(szMessage);
    return false;
}
