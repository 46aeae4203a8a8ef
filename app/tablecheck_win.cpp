// The application object's care of damaged tables: the check of both tables at start-up, the
// report of an error that a read meets later, and the rebuild of a damaged index.
#include "app/converterapp.h"

#include "catalogue/integrity.h"
#include "catalogue/schema.h"
#include "ui/wnd.h"

#include <commctrl.h>
#include <cstdio>
#include <cstring>

namespace {

// The tags the program builds for the table: the unit table's, or the category table's.
struct KnownTags {
    const TAG4INFO* tags;
    int count;
};

KnownTags TagsOf(const CConverterApp& app, const CTable* pTable) {
    if (pTable == app.m_pUnitTable) return {schema::kUnitTags, schema::kUnitTagCount};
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

// The file an engine error text names before its first ": ".
bool NamesIndexFile(const char* szError) {
    const char* end = strstr(szError, ": ");
    size_t length = end ? static_cast<size_t>(end - szError) : strlen(szError);
    for (size_t i = 0; i + 4 <= length; i++)
        if (_strnicmp(szError + i, ".CDX", 4) == 0) return true;
    return false;
}

const char* WhatHappened(TableHealth::State state) {
    switch (state) {
    case TableHealth::INDEX_MISSING: return "is missing";
    case TableHealth::INDEX_OTHER_TAGS: return "does not hold the tags the program uses";
    default: return "is damaged or out of step with its table";
    }
}

} // namespace

int CConverterApp::ShowMessage(const char* text, UINT type) {
    return m_pMainWnd ? m_pMainWnd->MessageBox(text, nullptr, type) : AfxMessageBox(text, type);
}

void CConverterApp::EndInOrder() {
    m_bEnding = true;
    m_nExitCode = 1;
    // Posted: the read that found the damage may run inside the sheet's own change of page.
    if (m_pMainWnd) ::PostMessage(m_pMainWnd->m_hWnd, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

bool CConverterApp::OfferRebuild(CTable* pTable, const char* what, const char* problem) {
    char szIndex[PATH_BYTES];
    IndexPathOf(pTable->Path(), szIndex, sizeof szIndex);
    const char* table = strrchr(pTable->Path(), '\\') ? strrchr(pTable->Path(), '\\') + 1 : pTable->Path();
    char message[1400];
    snprintf(
        message, sizeof message,
        "The index %s %s.\n\n%s\n\nThe program can rebuild the index from the tags it knows; the records "
        "of %s stay as they are. Rebuild the index now?\n\nNo ends the program.",
        szIndex, what, problem, table);
    if (ShowMessage(message, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        EndInOrder();
        return false;
    }
    KnownTags known = TagsOf(*this, pTable);
    if (RebuildCatalogueIndex(pTable, known.tags, known.count)) return true;
    snprintf(message, sizeof message, "The index %s could not be rebuilt.\n\n%s", szIndex,
             code4error(pTable->Context()) ? code4error_text(pTable->Context())
                                           : "The table could not be opened.");
    ShowMessage(message, MB_OK | MB_ICONSTOP);
    EndInOrder();
    return false;
}

void CConverterApp::TellTableDamaged(CTable* pTable, const char* problem) {
    char message[1400];
    snprintf(
        message, sizeof message,
        "The table %s is damaged.\n\n%s\n\nThe program does not repair a table. Restore it from a backup "
        "copy, or run cbtool check on it to see what is wrong.",
        pTable->Path(), problem);
    ShowMessage(message, MB_OK | MB_ICONSTOP);
    EndInOrder();
}

// Each table in turn: the first one found at fault is told, and the program goes on only when
// both are sound (an index rebuilt counts as sound).
bool CConverterApp::CheckTablesAtStart() {
    CTable* tables[] = {m_pUnitTable, m_pCategoryTable};
    for (CTable* pTable : tables) {
        KnownTags known = TagsOf(*this, pTable);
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
            ShowMessage(message, MB_OK | MB_ICONSTOP);
            return false;
        }
    }
    return true;
}

CConverterApp::ReadResult CConverterApp::CheckRead(CTable* pTable) {
    // Once the program is ending nothing is read to the end, and nothing more is told.
    if (m_bEnding) return READ_FAILED;
    CODE4* code4 = pTable->Context();
    if (code4error(code4) == 0) return READ_SOUND;
    char problem[sizeof code4->errorText];
    snprintf(problem, sizeof problem, "%s", code4error_text(code4));
    bool damaged = code4error_cause(code4) == CB_CAUSE_DAMAGED;
    // Damage keeps the error recorded, so that nothing more is read from the table unless its
    // index is rebuilt (which clears it).
    if (code4error(code4) == CB_E_INDEX || (damaged && NamesIndexFile(problem)))
        return OfferRebuild(pTable, WhatHappened(TableHealth::INDEX_DAMAGED), problem) ? READ_REBUILT
                                                                                       : READ_FAILED;
    if (damaged) {
        TellTableDamaged(pTable, problem);
        return READ_FAILED;
    }
    code4error_clear(code4);
    char message[1400];
    snprintf(message, sizeof message, "The table %s could not be read.\n\n%s", pTable->Path(), problem);
    ShowMessage(message, MB_OK | MB_ICONEXCLAMATION);
    return READ_FAILED;
}
