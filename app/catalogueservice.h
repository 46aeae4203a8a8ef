// CCatalogueService: what the pages need of the program to work on the catalogue. It reaches the
// two table wrappers (owned by the application object; each table's engine context comes with its
// wrapper), checks every read and write of them, offers to rebuild a damaged index, and gives out
// IDs. Every table problem is told through one ITableProblemUi, so that a failed read or write
// is handled here and nowhere else. Portable: no platform header.
#ifndef APP_CATALOGUESERVICE_H
#define APP_CATALOGUESERVICE_H

#include "app/tableproblemui.h"
#include "catalogue/nextid.h"
#include "catalogue/tables.h"

class CCatalogueService {
public:
    // The tables are open (their m_pData may change when an index is rebuilt, the wrappers stay)
    // and outlive the service, as the teller does.
    CCatalogueService(CUnitTable* pUnitTable, CCategoryTable* pCategoryTable, ITableProblemUi& ui);
    CCatalogueService(const CCatalogueService&) = delete;
    CCatalogueService& operator=(const CCatalogueService&) = delete;

    CUnitTable* UnitTable() const { return m_pUnitTable; }
    CCategoryTable* CategoryTable() const { return m_pCategoryTable; }

    // The next free ID of the table as text (see catalogue/nextid.h); empty when it no longer
    // fits the ID field.
    char* NextId(CTable* pTable, char* szBuffer, size_t nCapacity) const {
        return ::NextId(pTable, szBuffer, nCapacity);
    }
    template <size_t N> char* NextId(CTable* pTable, char (&szBuffer)[N]) const {
        return ::NextId(pTable, szBuffer, N);
    }

    // Checks both tables once they are open. First their fields against what the program needs
    // (schema.h: names, character type, widths, and a CATID as wide as the category IDs): the first
    // mismatch is told and the program ends. Then each table in turn: a damaged table, or records
    // that cannot be right (a name that is not text, two records with one ID), is told and the
    // program ends; a damaged index is offered for rebuilding; a check that cannot run is told.
    // The first one at fault is the only one told, and nothing is written but a rebuilt index.
    // True when the program can go on.
    bool CheckTablesAtStart();

    // What the program did after a read of a table (CheckRead).
    enum ReadResult {
        // The table's context holds no error: what was read is the table's.
        READ_SOUND,
        // The read met damage to the index, which the user let the program rebuild: read again.
        READ_REBUILT,
        // The read failed and the user has been told; the program may be ending.
        READ_FAILED,
    };
    // To be called after reading the table. When its context holds an error, tells one message
    // that names the file at fault and the engine's cause; the other table is never affected.
    // Damage to the index comes with the offer to rebuild it from the tags the program knows:
    // Yes rebuilds it, No ends the program in order. A damaged table ends the program after its
    // message. Any other error (a failed read) is cleared, so the table is read again later.
    // Once the program is ending, tells nothing more and gives READ_FAILED for every table.
    ReadResult CheckRead(CTable* pTable);
    // Runs read, checks the table as CheckRead does, and runs read again after a rebuild; read
    // starts afresh each time. True when what read got is the whole table's.
    template <typename Read> bool ReadChecked(CTable* pTable, Read read) {
        read();
        ReadResult result = CheckRead(pTable);
        if (result != READ_REBUILT) return result == READ_SOUND;
        read();
        return CheckRead(pTable) == READ_SOUND;
    }

    // Checks the result of a write (d4append, d4flush, ...) to pTable, named szTable. When the
    // write failed, tells one message that names the table and gives the reason that table's own
    // context holds, and clears that error so that the lists can be read again and later changes
    // are written. True when the write succeeded.
    bool CheckWrite(int nResult, CTable* pTable, const char* szTable);

    // Whether the program is ending after a table problem.
    bool Ending() const { return m_bEnding; }

private:
    // Tells that the table's index is missing, damaged or not the program's (`what`, with the
    // engine's `problem`) and offers to rebuild it. True when it was rebuilt; otherwise the
    // program is ending.
    bool OfferRebuild(CTable* pTable, const char* what, const char* problem);
    // Tells that the table itself is damaged (`problem`: what the engine's check or the records'
    // own check found) and what to do besides restoring it (`remedy`); the program ends.
    void TellTableDamaged(CTable* pTable, const char* problem, const char* remedy);
    // The parts of CheckTablesAtStart: both tables' fields, then one table's files and records.
    bool CheckFieldsAtStart();
    bool CheckTableAtStart(CTable* pTable);
    // Ends the program once; later reads tell nothing more.
    void EndInOrder();

    CUnitTable* m_pUnitTable;
    CCategoryTable* m_pCategoryTable;
    ITableProblemUi& m_ui;
    bool m_bEnding = false;
};

#endif
