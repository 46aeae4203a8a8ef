// What the two manager pages share: their lists as built from the tables, the selection after a
// change, and the new records with their IDs. Reads and writes are checked by the catalogue
// service, which tells what failed.
#ifndef MANAGER_MANAGERLISTS_H
#define MANAGER_MANAGERLISTS_H

#include "catalogue/tables.h"
#include "catalogue/walk.h"
#include "ui/listbox.h"
#include "ui/wnd.h"

#include <functional>

class CCatalogueService;

// Rebuilds the list with the service's live categories, walked in NAME tag order: each item is
// the NAME field as stored (trailing blanks included), its data the ID's number. A walk that
// fails is told as CCatalogueService::CheckRead does, and walked again after the index is
// rebuilt; the same for the units.
void FillCategoryListBox(CCatalogueService& catalogue, CListBox list);
// Rebuilds the list with the live units of the category, walked along "CATID_NAME"; hidden
// units are listed too. A category number below 1 (nothing selected) leaves the list empty.
void FillUnitListBox(CCatalogueService& catalogue, CListBox list, int nCategoryId);

// Selects the first item whose text begins with the name, ignoring case; nothing when none does.
void SelectByName(CListBox list, const char* szName);
// After an add or a rename: when it was written, selects the first item that begins with the
// name as SelectByName does; when it failed, the list holds what it held before and gets its
// previous selection back.
void SelectAfterWrite(CListBox list, bool bWritten, const char* szName, int nPreviousIndex);
// After a delete: selects the item now at the deleted item's index (the one that followed it),
// else the new last item, else nothing.
void SelectAfterDelete(CListBox list, int nDeletedIndex);

// Starts a new record: the table's next free ID into szId (of nCapacity bytes), then a blank
// record buffer, which becomes a record only when appended; the engine drops it otherwise at
// the next positioning, so a cancelled Add leaves the files as they were. When the ID field
// has no ID left, shows szNoIdLeft (owned by `owner`), prepares nothing and returns false; when
// the engine refuses to start the record, the service's CheckWrite reports it and the result is
// false.
bool StartNewRecord(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, const char* szTable,
                    char* szId, size_t nCapacity, const char* szNoIdLeft);
// Appends a new record with the next free ID, taken now rather than when the dialog opened:
// under the table's append lock, NextId reads the table as it stands, the ID goes into strId,
// pfnStore writes the wrapper's fields into a blank record buffer, and the record is appended
// before the lock is let go, so two programs adding to one table at once never get one ID. The
// ID that StartNewRecord gave is only a check that one is left. When none is left any more,
// shows szNoIdLeft; failures are reported as CheckWrite does. True when the record is written.
// stillWanted, when given, runs under the lock before anything is written, to read afresh what
// the record depends on; when it returns false nothing is written and the result is false.
bool AppendWithNewId(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, const char* szTable,
                     const char* szNoIdLeft, CString& strId, void (*pfnStore)(CTable*),
                     const std::function<bool()>& stillWanted = nullptr);

// What Add says when the table's ID field has no ID left: "No more units can be added: unit IDs
// end at 99999.", with as many nines as the field is wide.
std::string NoIdLeftMessage(const CTable* pTable, const char* szRecords, const char* szRecord);

// The selected item's text without its trailing blanks; "" when nothing is selected.
std::string SelectedName(CListBox list);

// After a fresh read of a record the user works on found it gone (RecordNow::GONE): tells the
// user in one message that another user deleted it and that the list (bLists: the lists) is read
// again, as in "The unit beta was deleted by another user. The list is read again." A read that
// failed (RecordNow::UNREAD) is told as the service's CheckRead tells it. The caller then reads
// its lists again.
void TellGone(const CWnd& owner, CCatalogueService& catalogue, CTable* pTable, RecordNow now,
              const char* szKind, const char* szName, bool bLists);

#endif
