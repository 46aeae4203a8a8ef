// The two catalogue tables as they are created: CATEGORY.DBF and UNIT.DBF, their fields in
// record order with type and width, and the tags of their structural indexes. cbtool
// create-catalogue, the tests' table builders and the benchmark create their tables from these;
// the pages take their ID key widths and their field and tag names from them.
//
// A table that the program opens may have wider fields than these (a NAME of 40 characters,
// say): whoever reads a table reads the widths that table has. Only the ID keys are built to the
// widths here, since they are what the ID tags and CATID hold.
//
// Portable: no platform header; plain data over the engine's field and tag descriptions.
#ifndef CATALOGUE_SCHEMA_H
#define CATALOGUE_SCHEMA_H

#include "catalogue/amount.h"
#include "cbase/cbase.h"

namespace schema {

// ---- CATEGORY.DBF ----

// The category's number, left-padded with '0': 100 to 999.
inline constexpr FIELD4INFO kCategoryId = {"ID", 'C', 3, 0};
inline constexpr FIELD4INFO kCategoryName = {"NAME", 'C', 29, 0};

inline constexpr FIELD4INFO kCategoryFields[] = {kCategoryId, kCategoryName};
inline constexpr int kCategoryFieldCount = sizeof kCategoryFields / sizeof kCategoryFields[0];

inline constexpr TAG4INFO kCategoryIdTag = {"ID", "ID", nullptr, 0, 0};
// Upper-cased, so that the tag lists names without regard to case, as the list boxes sort; equal
// keys stand in record order.
inline constexpr TAG4INFO kCategoryNameTag = {"NAME", "UPPER(NAME)", nullptr, 0, 0};

inline constexpr TAG4INFO kCategoryTags[] = {kCategoryIdTag, kCategoryNameTag};
inline constexpr int kCategoryTagCount = sizeof kCategoryTags / sizeof kCategoryTags[0];

// ---- UNIT.DBF ----

// The unit's number, left-padded with '0': 10000 to 99999.
inline constexpr FIELD4INFO kUnitId = {"ID", 'C', 5, 0};
// The category's name when the unit was last written; nothing reads it back.
inline constexpr FIELD4INFO kUnitCategory = {"CATEGORY", 'C', 29, 0};
// The ID of the unit's category, at the category ID's width.
inline constexpr FIELD4INFO kUnitCatId = {"CATID", 'C', 3, 0};
inline constexpr FIELD4INFO kUnitName = {"NAME", 'C', 29, 0};
// The unit's amount of its category's base unit, as "%22.15E" writes it.
inline constexpr FIELD4INFO kUnitQtyString = {"QTYSTRING", 'C', 22, 0};
// A capital Y anywhere hides the unit from the Conversion page.
inline constexpr FIELD4INFO kUnitHide = {"HIDE", 'C', 1, 0};

inline constexpr FIELD4INFO kUnitFields[] = {kUnitId,   kUnitCategory,  kUnitCatId,
                                             kUnitName, kUnitQtyString, kUnitHide};
inline constexpr int kUnitFieldCount = sizeof kUnitFields / sizeof kUnitFields[0];

// Optional fields for scales and reciprocal units. A table has them both or neither; without them,
// and where they are blank, a unit is linear: base value = quantity x amount.
// The offset added to a quantity before it is multiplied by the amount, as amount text; blank is
// 0. A negative offset takes 23 characters.
inline constexpr FIELD4INFO kUnitOffset = {"OFFSET", 'C', AMOUNT_TEXT_WIDTH + 1, 0};
// "Y": the unit is reciprocal, base value = amount / (quantity + offset); blank or "N": linear.
inline constexpr FIELD4INFO kUnitReciprocal = {"RECIPROCAL", 'C', 1, 0};

// UNIT.DBF with the optional fields after the others.
inline constexpr FIELD4INFO kUnitScaleFields[] = {
    kUnitId, kUnitCategory, kUnitCatId, kUnitName, kUnitQtyString, kUnitHide, kUnitOffset, kUnitReciprocal};
inline constexpr int kUnitScaleFieldCount = sizeof kUnitScaleFields / sizeof kUnitScaleFields[0];

inline constexpr TAG4INFO kUnitIdTag = {"ID", "ID", nullptr, 0, 0};
// CATID first, so that one category's units stand together and a seek of the category's ID
// text finds the first of them; then the names without regard to case.
inline constexpr TAG4INFO kUnitCatIdNameTag = {"CATID_NAME", "CATID+UPPER(NAME)", nullptr, 0, 0};

inline constexpr TAG4INFO kUnitTags[] = {kUnitIdTag, kUnitCatIdNameTag};
inline constexpr int kUnitTagCount = sizeof kUnitTags / sizeof kUnitTags[0];

static_assert(kUnitCatId.len == kCategoryId.len, "a unit's CATID holds its category's ID key");

// ---- What the program needs of the tables it opens ----

// A character field of this name, from minWidth to maxWidth characters wide. A table that another
// program made may have other widths than the schema's: every reader takes the width the table
// has, amounts are written in the widest form that fits their field, and ID keys are padded to the
// width of the table's ID field.
struct FieldNeed {
    const char* name;
    int minWidth;
    int maxWidth;
};

// An ID holds at most 9 digits, so that every ID is a list item's 32-bit data; a character field
// holds at most 254 characters.
inline constexpr int kMaxIdWidth = 9;
inline constexpr int kMaxTextWidth = 254;

inline constexpr FieldNeed kCategoryNeeds[] = {{kCategoryId.name, 1, kMaxIdWidth},
                                               {kCategoryName.name, 1, kMaxTextWidth}};
inline constexpr int kCategoryNeedCount = sizeof kCategoryNeeds / sizeof kCategoryNeeds[0];

// CATID is also as wide as the category table's ID field, which the check at start compares.
inline constexpr FieldNeed kUnitNeeds[] = {
    {kUnitId.name, 1, kMaxIdWidth},          {kUnitCategory.name, 1, kMaxTextWidth},
    {kUnitCatId.name, 1, kMaxIdWidth},       {kUnitName.name, 1, kMaxTextWidth},
    {kUnitQtyString.name, 1, kMaxTextWidth}, {kUnitHide.name, 1, kMaxTextWidth}};
inline constexpr int kUnitNeedCount = sizeof kUnitNeeds / sizeof kUnitNeeds[0];

// The optional fields, needed as character fields only in a table that has them both: with one
// of them alone the table is read and written without either.
inline constexpr FieldNeed kUnitScaleNeeds[] = {{kUnitOffset.name, 1, kMaxTextWidth},
                                                {kUnitReciprocal.name, 1, kMaxTextWidth}};
inline constexpr int kUnitScaleNeedCount = sizeof kUnitScaleNeeds / sizeof kUnitScaleNeeds[0];

} // namespace schema

#endif
