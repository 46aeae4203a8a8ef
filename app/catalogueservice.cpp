// The catalogue service's care of damaged tables: the check of both tables at start-up, the
// report of an error that a read or a write meets later, and the rebuild of a damaged index.
#include "app/catalogueservice.h"

#include "app/paths.h"
#include "catalogue/integrity.h"
#include "catalogue/schema.h"

#include <cstdio>
#include <cstring>

namespace {

// The tags the program builds for a table.
struct KnownTags {
    const TAG4INFO* tags;
    int count;
};

// The tags the program builds for the table: the unit table's when it is that one, or the
// category table's.
KnownTags TagsOf(const CTable* pUnitTable, const CTable* pTable) {
    if (pTable == pUnitTable) return {schema::kUnitTags, schema::kUnitTagCount};
    return {schema::kCategoryTags, schema::kCategoryTagCount};
}

// The table's structural index file: its path with the extension .CDX.
void IndexPathOf(const char* szTable, char* szIndex, size_t nCapacity) {
    snprintf(szIndex, nCapacity, "%s", szTable);
    char* dot = strrchr(szIndex, '.');
    char* slash = strrchr(szIndex, '\\');
    if (!dot || (slash && dot < slash)) dot = szIndex + strlen(szIndex);
    snprintf(dot, nCapacity - static_cast<size_t>(dot - szIndex), ".CDX");
}

const char* WhatHappened(TableHealth::State state) {
    switch (state) {
    case TableHealth::INDEX_MISSING: return "is missing";
    case TableHealth::INDEX_OTHER_TAGS: return "does not hold the tags the program uses";
    default: return "is damaged or out of step with its table";
    }
}

} // namespace

CCatalogueService::CCatalogueService(CUnitTable* pUnitTable, CCategoryTable* pCategoryTable,
                                     ITableProblemUi& ui)
    : m_pUnitTable(pUnitTable), m_pCategoryTable(pCategoryTable), m_ui(ui) {}

void CCatalogueService::EndInOrder() {
    m_bEnding = true;
    m_ui.EndInOrder();
}

bool CCatalogueService::OfferRebuild(CTable* pTable, const char* what, const char* problem) {
    char szIndex[PATH_TEXT_BYTES];
    IndexPathOf(pTable->Path(), szIndex, sizeof szIndex);
    const char* table = strrchr(pTable->Path(), '\\') ? strrchr(pTable->Path(), '\\') + 1 : pTable->Path();
    char message[1400];
    snprintf(
        message, sizeof message,
        "The index %s %s.\n\n%s\n\nThe program can rebuild the index from the tags it knows; the records "
        "of %s stay as they are. Rebuild the index now?\n\nNo ends the program.",
        szIndex, what, problem, table);
    if (!m_ui.AskRebuild(message)) {
        EndInOrder();
        return false;
    }
    KnownTags known = TagsOf(m_pUnitTable, pTable);
    if (RebuildCatalogueIndex(pTable, known.tags, known.count)) return true;
    snprintf(message, sizeof message, "The index %s could not be rebuilt.\n\n%s", szIndex,
             code4error(pTable->Context()) ? code4error_text(pTable->Context())
                                           : "The table could not be opened.");
    m_ui.Tell(message, ITableProblemUi::FATAL);
    EndInOrder();
    return false;
}

void CCatalogueService::TellTableDamaged(CTable* pTable, const char* problem) {
    char message[1400];
    snprintf(
        message, sizeof message,
        "The table %s is damaged.\n\n%s\n\nThe program does not repair a table. Restore it from a backup "
        "copy, or run cbtool check on it to see what is wrong.",
        pTable->Path(), problem);
    m_ui.Tell(message, ITableProblemUi::FATAL);
    EndInOrder();
}

bool CCatalogueService::CheckTablesAtStart() {
    CTable* tables[] = {m_pUnitTable, m_pCategoryTable};
    for (CTable* pTable : tables) {
        KnownTags known = TagsOf(m_pUnitTable, pTable);
        TableHealth health = CheckCatalogueTable(pTable, known.tags, known.count);
        if (health.state == TableHealth::SOUND) continue;
        if (IndexNeedsRebuild(health.state)) {
            if (!OfferRebuild(pTable, WhatHappened(health.state), health.problem.c_str())) return false;
        } else if (health.state == TableHealth::TABLE_DAMAGED) {
            TellTableDamaged(pTable, health.problem.c_str());
            return false;
        } else {
            char message[1400];
            snprintf(message, sizeof message, "The table %s could not be checked.\n\n%s", pTable->Path(),
                     health.problem.c_str());
            m_ui.Tell(message, ITableProblemUi::FATAL);
            return false;
        }
    }
    return true;
}

CCatalogueService::ReadResult CCatalogueService::CheckRead(CTable* pTable) {
    // Once the program is ending nothing is read to the end, and nothing more is told.
    if (m_bEnding) return READ_FAILED;
    CODE4* code4 = pTable->Context();
    if (code4error(code4) == 0) return READ_SOUND;
    char problem[sizeof code4->errorText];
    snprintf(problem, sizeof problem, "%s", code4error_text(code4));
    bool damaged = code4error_cause(code4) == CB_CAUSE_DAMAGED;
    // Damage keeps the error recorded, so that nothing more is read from the table unless its
    // index is rebuilt (which clears it). Damage to the index (a short read of it, say) is
    // offered for rebuilding whatever the code.
    if (code4error(code4) == CB_E_INDEX || (damaged && code4error_part(code4) == CB_PART_INDEX))
        return OfferRebuild(pTable, WhatHappened(TableHealth::INDEX_DAMAGED), problem) ? READ_REBUILT
                                                                                       : READ_FAILED;
    if (damaged) {
        TellTableDamaged(pTable, problem);
        return READ_FAILED;
    }
    code4error_clear(code4);
    char message[1400];
    snprintf(message, sizeof message, "The table %s could not be read.\n\n%s", pTable->Path(), problem);
    m_ui.Tell(message, ITableProblemUi::FAILED);
    return READ_FAILED;
}

bool CCatalogueService::CheckWrite(int nResult, CTable* pTable, const char* szTable) {
    CODE4* code4 = pTable->Context();
    if (nResult >= 0 && code4error(code4) == 0) return true;
    char szMessage[600];
    snprintf(szMessage, sizeof szMessage, "The change could not be written to %s.\n\n%s", szTable,
             code4error(code4) ? code4error_text(code4) : "The table refused the change.");
    // The engine refuses every further read and write while it holds an error.
    code4error_clear(code4);
    m_ui.Tell(szMessage, ITableProblemUi::REFUSED);
    return false;
}
