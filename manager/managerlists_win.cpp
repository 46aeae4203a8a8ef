#include "manager/managerlists.h"

#include "app/converterapp.h"
#include "catalogue/keytext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Adds the current record as an item: its NAME as read, its ID's number as the item's data.
void AddRecordItem(HWND hList, CTable* pTable) {
    // GetField's text lasts only until the next GetField: the ID is converted first.
    long nId = atol(pTable->GetField("ID"));
    LRESULT index = SendMessage(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pTable->GetField("Name")));
    if (index >= 0) SendMessage(hList, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(nId));
}

}  // namespace

void FillCategoryListBox(HWND hList, CCategoryTable* pTable) {
    SendMessage(hList, LB_RESETCONTENT, 0, 0);
    DATA4* data = pTable->m_pData;
    pTable->SelectTag("NAME");
    d4top(data);
    while (!d4eof(data)) {
        if (!d4deleted(data)) AddRecordItem(hList, pTable);
        d4skip(data, 1);
    }
}

void FillUnitListBox(HWND hList, CUnitTable* pTable, int nCategoryId) {
    SendMessage(hList, LB_RESETCONTENT, 0, 0);
    if (nCategoryId < 1) return;
    char szKey[16];
    MakeIdKey(nCategoryId, CATEGORY_ID_WIDTH, szKey, sizeof szKey);
    DATA4* data = pTable->m_pData;
    pTable->SelectTag("CATID_NAME");
    d4top(data);
    if (d4seek(data, szKey) != 0 || d4eof(data)) return;
    // One category's units lie together; the first record of another category ends the run,
    // whether or not it is deleted.
    while (strcmp(pTable->GetField("CATID"), szKey) == 0) {
        if (!d4deleted(data)) AddRecordItem(hList, pTable);
        d4skip(data, 1);
        if (d4eof(data)) break;
    }
}

int SelectedItemData(HWND hList) {
    LRESULT index = SendMessage(hList, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return 0;
    return static_cast<int>(SendMessage(hList, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

void SelectedItemText(HWND hList, char* szText, int nCapacity) {
    if (nCapacity <= 0) return;
    szText[0] = '\0';
    LRESULT index = SendMessage(hList, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return;
    LRESULT length = SendMessage(hList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return;
    // The item may be wider than the caller's buffer: read it whole, then cut.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessage(hList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    snprintf(szText, static_cast<size_t>(nCapacity), "%s", text.c_str());
    TrimTrailingBlanks(szText);
}

void SelectByName(HWND hList, const char* szName) {
    LRESULT index =
        SendMessage(hList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(szName));
    SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void SelectAfterWrite(HWND hList, bool bWritten, const char* szName, int nPreviousIndex) {
    if (bWritten)
        SelectByName(hList, szName);
    else
        SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(nPreviousIndex), 0);
}

int SelectedIndex(HWND hList) { return static_cast<int>(SendMessage(hList, LB_GETCURSEL, 0, 0)); }

void SelectAfterDelete(HWND hList, int nDeletedIndex) {
    int count = static_cast<int>(SendMessage(hList, LB_GETCOUNT, 0, 0));
    int index = nDeletedIndex < count ? nDeletedIndex : nDeletedIndex - 1;
    SendMessage(hList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool SeekById(CTable* pTable, int nId, int nWidth) {
    char szKey[16];
    MakeIdKey(nId, nWidth, szKey, sizeof szKey);
    pTable->SelectTag("ID");
    d4top(pTable->m_pData);
    return d4seek(pTable->m_pData, szKey) == 0;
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
    if (!CheckWrite(owner, d4append_start(pTable->m_pData, 0), szTable)) return false;
    d4blank(pTable->m_pData);
    return true;
}

bool AppendAndFlush(const CWnd& owner, CTable* pTable, const char* szTable) {
    // The append writes the record, then its index keys; the flush forces both to disk. Dying
    // halfway leaves the table without the record, or with it and keys still missing, which
    // cbtool check reports and cbtool reindex mends.
    return CheckWrite(owner, d4append(pTable->m_pData), szTable) &&
           CheckWrite(owner, d4flush(pTable->m_pData), szTable);
}

bool CheckWrite(const CWnd& owner, int nResult, const char* szTable) {
    CODE4* code4 = &GetConverterApp()->m_code4;
    if (nResult >= 0 && code4error(code4) == 0) return true;
    char szMessage[600];
    snprintf(szMessage, sizeof szMessage, "The change could not be written to %s.\n\n%s", szTable,
             code4error(code4) ? code4error_text(code4) : "The table refused the change.");
    // The engine refuses every further read and write while it holds an error.
    code4error_clear(code4);
    owner.MessageBox(szMessage);
    return false;
}
