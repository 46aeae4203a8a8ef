#include "catalogue/unitread.h"

#include "base/numtext.h"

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

bool IsBaseAmount(const char* amountText) {
    double amount = 0;
    return ReadStoredAmount(amountText, &amount) == StoredAmount::Intact && amount == 1;
}

std::string DescribeUnitAmount(const char* unitName, const char* amountText, const char* baseName) {
    double amount = 0;
    if (ReadStoredAmount(amountText, &amount) != StoredAmount::Intact)
        return std::string(unitName) + " has no amount";
    char number[64];
    FormatGeneral(amount, 15, number, sizeof number);
    std::string line = std::string("1 ") + unitName + " = " + number;
    // A category without a unit of amount 1 has no base unit to name.
    if (*baseName) line += std::string(" ") + baseName;
    return line;
}
