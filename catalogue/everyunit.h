// One quantity of a unit in every unit of its category, a row for each unit in the order the
// units are listed: what the every-unit window shows and copies. Each row is converted as the
// Conversion page converts the quantity to that unit, and a unit without a result says why in its
// row with the sentences of the unit reader (unitread.h).
//
// Portable: no platform header.
#ifndef CATALOGUE_EVERYUNIT_H
#define CATALOGUE_EVERYUNIT_H

#include "catalogue/unitread.h"

#include <string>
#include <vector>

// How the numbers are written: significant digits and the decimal separator.
struct NumberStyle {
    int precision = 15;
    char separator = '.';
};

// A number as the Conversion page's fields show it: "%.*g" with the style's digits, a
// three-digit exponent, and the style's separator in place of the point.
std::string FormatNumber(double value, const NumberStyle& style);

// One unit as listed: its ID, its name without trailing blanks, and its stored texts (all empty
// when no record has the ID, which reads as a unit without amount).
struct ListedUnit {
    long id;
    std::string name;
    UnitTexts texts;
};

struct EveryUnitRow {
    std::string unit;
    // The quantity in this unit; empty when there is none, and then the note says why.
    std::string quantity;
    std::string note;
};

struct EveryUnitTable {
    // The source unit is among the listed units and converts; only then are there rows.
    bool sourceConverts = false;
    std::vector<EveryUnitRow> rows;
};

// The columns' titles, in their order; the third only when a row has a note.
inline constexpr const char* kEveryUnitColumns[] = {"Unit", "Quantity", "Note"};

// `quantity` of the listed unit with the ID `sourceId` in each listed unit, in their order. A unit
// without an amount has the note "<unit> has no amount", a faulty one the sentence that tells
// what is wrong with it, and a result that is not a finite number "The result is not a finite
// number".
EveryUnitTable ConvertToEveryUnit(double quantity, long sourceId, const std::vector<ListedUnit>& units,
                                  const NumberStyle& style);

// Whether a row of the table has a note, and so the table a third column.
bool HasNotes(const EveryUnitTable& table);

// The table as tab-separated text, for the clipboard: a line of the columns' titles, then a line
// for each row, each line ending in CR LF. The note column is there only when a row has a note.
// A tab or a line break inside a cell is written as a blank.
std::string EveryUnitText(const EveryUnitTable& table);

#endif
