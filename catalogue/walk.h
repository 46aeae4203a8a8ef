// The walks that fill the pages' lists: the live categories in name order, the live units of
// one category, and the lookup of a record by its ID. The Conversion page and the two manager
// pages walk the same way but for the rules below, which each page's set names.
// Portable: no platform header. A walk hands each record to an ItemSink, which a page adapts to
// its list box.
#ifndef CATALOGUE_WALK_H
#define CATALOGUE_WALK_H

#include "catalogue/everyunit.h"
#include "catalogue/tables.h"
#include "catalogue/unitread.h"

#include <vector>

// A walk sees the tables as its first positioning call (the top, or the seek) saw them: what
// other programs wrote before it is listed; the steps after it read through the engine's caches
// (d4skip_cached) and may not see what was written later.

// Receives the records of a walk, in tag order.
class ItemSink {
public:
    // One record: its NAME text at the field's full width, trailing blanks included, valid only
    // during the call; and its ID as atol reads the ID text.
    virtual void Add(const char* name, long id) = 0;

protected:
    ~ItemSink() = default;
};

// What the pages' walks differ in.
struct WalkRules {
    // When a walk looks up the fields it reads. A field the table lacks reads as "" and records
    // an error in the context, which refuses every later move of any table in it.
    enum FieldLookup {
        // Once, after the tag is selected and before the table is positioned: a field the
        // table lacks refuses the positioning, so nothing is listed.
        LOOK_UP_FIELDS_FIRST,
        // By name at every read, as CTable::GetField does: a field the table lacks is noticed
        // at the first record read, which is then listed with "" for that field, and the
        // refused move after it ends the walk.
        LOOK_UP_FIELDS_AT_EACH_READ,
    };
    // Which category numbers stand for no category, for which the unit walk lists nothing and
    // does not touch the table.
    enum NoCategory {
        // Only 0. A negative number is walked with its key text, which no CATID holds.
        NO_CATEGORY_IS_ZERO,
        // 0 and every negative number.
        NO_CATEGORY_IS_BELOW_ONE,
    };
    // Where the run of one category's units, which stand together in the CATID_NAME tag, ends.
    enum RunEnd {
        // At the first live record of another category: deleted records are passed over
        // without a look at their CATID.
        RUN_ENDS_AT_LIVE_OTHER,
        // At the first record of another category, deleted or not.
        RUN_ENDS_AT_ANY_OTHER,
    };
    // Whether the units that the Conversion page hides are listed.
    enum Hidden {
        // A unit whose HIDE text holds a capital Y anywhere is left out; a lower-case y hides
        // nothing. HIDE is looked up with the other fields.
        HIDDEN_LEFT_OUT,
        // Hidden units are listed like the others; HIDE is never read.
        HIDDEN_LISTED,
    };

    FieldLookup lookup;
    NoCategory noCategory;
    RunEnd runEnd;
    Hidden hidden;
};

// The Conversion page: fields looked up first, only 0 is no category, the run ends at a live
// record of another category, hidden units left out.
inline constexpr WalkRules kConversionWalk = {WalkRules::LOOK_UP_FIELDS_FIRST, WalkRules::NO_CATEGORY_IS_ZERO,
                                              WalkRules::RUN_ENDS_AT_LIVE_OTHER, WalkRules::HIDDEN_LEFT_OUT};
// The Category Manager and Unit Manager pages: fields read by name at every read, no category
// below 1, the run ends at any record of another category, hidden units listed.
inline constexpr WalkRules kManagerWalk = {WalkRules::LOOK_UP_FIELDS_AT_EACH_READ,
                                           WalkRules::NO_CATEGORY_IS_BELOW_ONE,
                                           WalkRules::RUN_ENDS_AT_ANY_OTHER, WalkRules::HIDDEN_LISTED};

// The live categories in the order of the NAME tag, which the walk selects: from the top,
// deleted records passed over.
void WalkCategories(CCategoryTable* table, const WalkRules& rules, ItemSink& sink);

// The live units of the category, in the order of the CATID_NAME tag, which the walk selects:
// a seek of the category's ID key finds the first of them, and the run lasts while the whole
// CATID text, trailing blanks included, equals the key. A seek that finds nothing lists
// nothing.
void WalkUnits(CUnitTable* table, long categoryId, const WalkRules& rules, ItemSink& sink);

// Receives the units of a walk with their stored texts.
class UnitTextSink {
public:
    // One unit: its NAME text at the field's full width and its ID, as ItemSink gets them, and
    // its amount text and, in a table with the scale fields, its offset and reciprocal texts.
    // All are valid only during the call.
    virtual void Add(const char* name, long id, const UnitTexts& texts) = 0;

protected:
    ~UnitTextSink() = default;
};

// The units WalkUnits lists, each with its stored texts, read in the same steps.
void WalkUnitTexts(CUnitTable* table, long categoryId, const WalkRules& rules, UnitTextSink& sink);

// Positions the table on the record with this ID through its "ID" tag, which stays selected,
// deleted records included; the key is the ID's text left-padded with '0' to the width of the
// table's ID field (3 for a category and 5 for a unit in the tables the program makes), so 0
// finds nothing. True when found; the record is then current.
bool SeekCategoryById(CCategoryTable* table, long id);
bool SeekUnitById(CUnitTable* table, long id);

// What a calculation reads of a unit: its QTYSTRING text, "" when no unit has the ID; and, when
// `scales` (the table has the scale fields), its OFFSET and RECIPROCAL texts. Leaves the "ID" tag
// selected. The optional fields are read only when the table has them, so a table without them
// is read exactly as before.
UnitTexts ReadUnitTexts(CUnitTable* table, long unitId, bool scales);

// The units of the category with these IDs, in their order, as the Conversion page lists and
// reads them: the Conversion page's walk of the category gives their names, trailing blanks cut,
// and their texts; a unit that the walk does not list (another program changed the table since
// the list was filled) is read by its ID, deleted records included, and one that no record has
// gets an empty name and empty texts.
std::vector<ListedUnit> ReadListedUnits(CUnitTable* table, long categoryId, const std::vector<long>& ids);

// The width of a category's key in the unit table: its CATID field's, which the check at start
// makes sure is the width of the category table's ID field.
int CategoryKeyWidth(const CUnitTable* table);

// What a record is now, as its file holds it.
enum class RecordNow {
    // There, and not deleted.
    LIVE,
    // Deleted (by another program: the pages list only live records), or no record has the ID.
    GONE,
    // The read failed; the engine's error stays recorded in the table's context.
    UNREAD,
};

// Reads the category with this ID afresh: a seek reads the record it lands on from the file, so a
// deletion that another program wrote before it is seen.
RecordNow CategoryNow(CCategoryTable* table, long id);

// Reads the record with this ID afresh, then takes its lock as the first change to a record
// does: its ID is given its own text, which changes nothing, and the engine locks the record and
// reads it again under the lock. No other program writes the record until this handle's next
// positioning, d4flush or d4close writes the change that follows.
// LIVE: the record is there and not deleted; the table stands on it, locked, for the caller's
// changes and d4flush. GONE: it is deleted or missing, and nothing of this handle is pending:
// when the deletion was written in the moment between the seek and the lock, the record is
// written back exactly as the file holds it, which releases the lock. UNREAD: a read or that write
// failed; the error stays recorded.
RecordNow LockUnitNow(CUnitTable* table, long id);
RecordNow LockCategoryNow(CCategoryTable* table, long id);

#endif
