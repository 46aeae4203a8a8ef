// The health of an open catalogue table and the mending of its index. A table is checked as the
// engine's d4check sees it, and its tags against the ones the program builds (schema.h): a tag
// that another program changed (made descending, say) lists the records in another order or not
// at all. Only the index is ever mended, from the tags the program knows; of the .DBF only the
// header's index generation moves on, so that every other handle drops the index it had.
// Portable: no platform header.
#ifndef CATALOGUE_INTEGRITY_H
#define CATALOGUE_INTEGRITY_H

#include "catalogue/schema.h"
#include "catalogue/tables.h"

#include <string>

struct TableHealth {
    enum State {
        // Table and index agree with each other and with the program's tags.
        SOUND,
        // The structural index file does not exist.
        INDEX_MISSING,
        // The index is damaged, or its keys do not match the records.
        INDEX_DAMAGED,
        // The index is sound but one of the program's tags is missing or built otherwise.
        INDEX_OTHER_TAGS,
        // The .DBF itself (or its memo file) is damaged; rebuilding the index would not mend it.
        TABLE_DAMAGED,
        // The check could not run (a read failed); the error stays recorded in the context.
        CHECK_FAILED,
    };
    State state = SOUND;
    // What was found, as one line: the engine's first problem or the tag that differs.
    std::string problem;
};

// Checks the open table and its index against the tags. A table that is not open is
// CHECK_FAILED.
TableHealth CheckCatalogueTable(CTable* table, const TAG4INFO* tags, int tagCount);

// The first way the table's fields differ from what the program needs (in the order given), as
// one phrase: "it has no field QTYSTRING", "its field QTYSTRING is of type N, not a character
// field", "its field ID is 12 characters wide, and the program works with 1 to 9". "" when they
// do not, or when the table is not open.
std::string FieldMismatch(const CTable* table, const schema::FieldNeed* needs, int count);

// The first fault of the table's records that the engine's check does not look for, as one
// sentence; "" when there is none. First a live record whose NAME holds bytes that are not text
// (IsTextByte, keytext.h), which no list can show and nobody can have typed: the record, its ID
// and the name with blanks for those bytes, and how many records have such names. Then two
// records with one ID (as ReadIdNumber reads it) where the later one in record order is live: a
// seek of that ID finds the earlier one, which the ID tag holds first. `noun` and `nouns` name a
// record ("unit", "units"). Walks the table in record order and selects its tag again afterwards;
// a read that fails leaves its error recorded in the context and ends the walk.
std::string FindRecordFault(CTable* table, const char* noun, const char* nouns);

// Whether the index needs rebuilding, that is, the state is one of the INDEX_ ones.
inline bool IndexNeedsRebuild(TableHealth::State state) {
    return state == TableHealth::INDEX_MISSING || state == TableHealth::INDEX_DAMAGED ||
           state == TableHealth::INDEX_OTHER_TAGS;
}

// Replaces the table's structural index with a new one holding exactly these tags, built from
// the records, and opens the table again with it: closes the handle, clears the context's error,
// opens the table leaving its old index aside, adds each tag, flushes and closes, then opens it
// as before. Of the .DBF only the index generation in its header is written, never a record.
// Dying halfway leaves an index with the first tags only, which the next check reports again. True when the
// table is open again with its index sound; otherwise the engine's error stays recorded in the context and
// m_pData may be null.
bool RebuildCatalogueIndex(CTable* table, const TAG4INFO* tags, int tagCount);

#endif
