#include "catalogue/unitread.h"

#include "base/numtext.h"

#include <cmath>

namespace {

const char kWhite[] = " \t\n\r\v\f";

// The stored text without the white space around it.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(kWhite);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kWhite) + 1 - first);
}

} // namespace

UnitReading ReadUnit(const UnitTexts& texts) {
    UnitReading reading;
    reading.amount = ReadStoredAmount(texts.amount.c_str(), &reading.scale.amount);
    reading.offsetIntact = ReadStoredOffset(texts.offset.c_str(), &reading.scale.offset);
    reading.scale.reciprocal = ReadReciprocalText(texts.reciprocal.c_str());
    reading.reciprocalIntact = ReciprocalTextIntact(texts.reciprocal.c_str());
    return reading;
}

std::string DescribeUnitFault(const char* unitName, const UnitTexts& texts) {
    std::string line = std::string("The unit \"") + unitName + "\" has the ";
    UnitReading reading = ReadUnit(texts);
    if (reading.amount == StoredAmount::Faulty)
        return line + "amount \"" + Trimmed(texts.amount) + "\", which is not a positive number.";
    if (!reading.offsetIntact)
        return line + "offset \"" + Trimmed(texts.offset) + "\", which is not a number.";
    return line + "reciprocal flag \"" + Trimmed(texts.reciprocal) + "\", which is neither Y nor N.";
}

std::string CToldUnits::Tell(const CalculationUnit* units, size_t count) {
    std::string message;
    int told = 0;
    for (size_t i = 0; i < count; i++) {
        const CalculationUnit& unit = units[i];
        if (!ReadUnit(*unit.texts).Faulty()) continue;
        std::string key = std::to_string(unit.id) + '\n' + unit.texts->amount + '\n' + unit.texts->offset +
                          '\n' + unit.texts->reciprocal;
        if (!m_told.insert(key).second) continue;
        if (!message.empty()) message += "\n";
        message += DescribeUnitFault(unit.name, *unit.texts);
        told++;
    }
    if (told == 0) return message;
    message += told == 1 ? "\n\nCorrect it on the Unit Manager page: select the unit and click Edit Unit."
                         : "\n\nCorrect them on the Unit Manager page: select each unit and click Edit Unit.";
    return message;
}

bool IsBaseUnit(const UnitTexts& texts) {
    UnitReading reading = ReadUnit(texts);
    return reading.Converts() && reading.scale.amount == 1 && reading.scale.offset == 0 &&
           !reading.scale.reciprocal;
}

namespace {

// "<what> = <value> <base>": the base value with up to 15 significant digits, the base unit
// named when the category has one.
std::string Relation(const std::string& what, double value, const char* baseName) {
    if (!std::isfinite(value)) return what + " gives no finite number";
    char number[64];
    FormatGeneral(value, 15, number, sizeof number);
    std::string line = what + " = " + number;
    if (*baseName) line += std::string(" ") + baseName;
    return line;
}

// The name without the parenthesised group that ends it, when something is left before it.
std::string WithoutEndingSymbol(const char* name) {
    std::string text = name;
    if (text.empty() || text.back() != ')') return text;
    size_t open = text.rfind('(');
    if (open == std::string::npos || open == 0) return text;
    size_t end = text.find_last_not_of(' ', open - 1);
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

} // namespace

std::string DescribeUnitLine(const char* unitName, const UnitTexts& texts, const char* baseName) {
    UnitReading reading = ReadUnit(texts);
    if (reading.amount != StoredAmount::Intact) return std::string(unitName) + " has no amount";
    if (!reading.Converts()) return DescribeUnitFault(unitName, texts);
    const UnitScale& unit = reading.scale;
    // A scale's zero lies elsewhere than the base unit's: its zero, then the size of its step. The
    // two relations name the units without the symbol that ends their names ("degree Fahrenheit"
    // for "degree Fahrenheit (°F)"), so that the line keeps to two lines under the list.
    std::string name = unitName;
    if (unit.offset != 0 && !unit.reciprocal) {
        std::string base = WithoutEndingSymbol(baseName);
        return Relation("0 " + WithoutEndingSymbol(unitName), ToBase(unit, 0), base.c_str()) + "; " +
               Relation("a step of 1", unit.amount, base.c_str());
    }
    return Relation("1 " + name, ToBase(unit, 1), baseName);
}
