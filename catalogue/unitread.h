// How a unit's stored texts read, for every page that reads them: its amount, its offset and its
// reciprocal flag; whether they can be right; what the pages say of a unit whose texts cannot;
// and which such units the user has been told of. A stored text therefore means the same on the
// Conversion page, in the Unit Manager's line and in the unit dialog that Edit Unit opens.
//
// A stored number is the number its text begins with, as "%lg" reads it: leading white space
// skipped, anything after the number ignored ("1.5 metres" reads as 1.5, "0x10" as 0). An amount
// is intact when that number is above 0 and finite (ReadStoredAmount); an offset when it is blank
// or that number is finite (ReadStoredOffset); the flag when it is blank, N or Y
// (ReciprocalTextIntact). The flag is set by a capital Y anywhere in its text.
//
// Portable: no platform header.
#ifndef CATALOGUE_UNITREAD_H
#define CATALOGUE_UNITREAD_H

#include "catalogue/amount.h"
#include "catalogue/scale.h"

#include <set>
#include <stddef.h>
#include <string>

// A unit's stored texts as the table gives them, trailing blanks included. A table without the
// offset and reciprocal fields leaves those two empty, which reads as a linear unit.
struct UnitTexts {
    std::string amount;
    std::string offset;
    std::string reciprocal;
};

// What a unit's stored texts say.
struct UnitReading {
    StoredAmount amount = StoredAmount::Blank;
    bool offsetIntact = true;
    bool reciprocalIntact = true;
    // The amount when it is intact, else 0; the offset when it is intact, else 0; the flag.
    UnitScale scale;

    // An intact amount, offset and flag: the unit converts with `scale`.
    bool Converts() const { return amount == StoredAmount::Intact && offsetIntact && reciprocalIntact; }
    // A stored text that cannot be right: an amount that is not blank but not intact, or an
    // offset or a flag that is not intact. A blank amount is no fault of this kind: the unit has
    // none.
    bool Faulty() const { return amount == StoredAmount::Faulty || !offsetIntact || !reciprocalIntact; }
};

UnitReading ReadUnit(const UnitTexts& texts);

// The sentence that tells what is wrong with a unit whose reading is Faulty: it names the unit
// and shows the faulty stored text without the white space around it, the amount's when the
// amount is faulty, else the offset's when the offset is, else the flag's.
//   The unit "hex" has the amount "0x10", which is not a positive number.
//   The unit "gas mark" has the offset "abc", which is not a number.
//   The unit "pace" has the reciprocal flag "X", which is neither Y nor N.
std::string DescribeUnitFault(const char* unitName, const UnitTexts& texts);

// A unit of a calculation: its ID, its name as listed, and its stored texts.
struct CalculationUnit {
    int id;
    const char* name;
    const UnitTexts* texts;
};

// The faulty units the user has been told of, each with its stored texts, so that a unit changed
// to another wrong text is told of again.
class CToldUnits {
public:
    // Forgets them all: the units may have been corrected, or spoilt again, since.
    void Clear() { m_told.clear(); }
    // The message that tells of the faulty units among these that have not been told of yet,
    // one sentence each in the given order, and how to correct them; "" when there are none.
    // They count as told from now on; one unit given twice (as source and target) is told once.
    std::string Tell(const CalculationUnit* units, size_t count);

private:
    std::set<std::string> m_told;
};

// Whether a unit with these stored texts can be its category's base unit: it converts, its
// amount is exactly 1, it has no offset (blank, or one that reads as 0) and it is not reciprocal.
bool IsBaseUnit(const UnitTexts& texts);

// The Unit Manager's line for a unit: what it is in the category's base unit, which is named when
// the category has one, every number with up to 15 significant digits, as the Conversion page
// converts it:
//   a linear unit       "1 mile = 1609.344 meter";  "1 lower = 2" (no base unit to name)
//   an offset unit      "0 degree Fahrenheit = 255.372222222222 kelvin; a step of 1 =
//                        0.555555555555556 kelvin"
//   a reciprocal unit   "1 liter per 100 kilometers = 100 kilometer per liter"
// A unit whose amount does not convert, blank or faulty, "has no amount" ("abc has no amount");
// a unit whose amount is intact but whose other stored texts cannot be right gets the sentence of
// DescribeUnitFault; a relation that gives no finite number says so ("1 odd gives no finite
// number").
std::string DescribeUnitLine(const char* unitName, const UnitTexts& texts, const char* baseName);

#endif
