#include "catalogue/everyunit.h"

#include "base/numtext.h"

namespace {

const char kNotFinite[] = "The result is not a finite number";

const ListedUnit* FindListed(const std::vector<ListedUnit>& units, long id) {
    for (const ListedUnit& unit : units)
        if (unit.id == id) return &unit;
    return nullptr;
}

EveryUnitRow ConvertRow(double quantity, const UnitScale& source, const ListedUnit& unit,
                        const NumberStyle& style) {
    EveryUnitRow row;
    row.unit = unit.name;
    UnitReading reading = ReadUnit(unit.texts);
    double result = 0;
    if (reading.Converts()) {
        if (ConvertQuantity(quantity, source, reading.scale, &result))
            // Adding +0 turns -0 into 0, as the page shows it.
            row.quantity = FormatNumber(result + 0.0, style);
        else
            row.note = kNotFinite;
    } else if (reading.Faulty()) {
        row.note = DescribeUnitFault(unit.name.c_str(), unit.texts);
    } else {
        row.note = DescribeUnitLine(unit.name.c_str(), unit.texts, "");
    }
    return row;
}

// A cell of the text: tabs and line breaks would start another cell or row.
void AppendCell(std::string& text, const std::string& cell) {
    for (char c : cell) text += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

} // namespace

std::string FormatNumber(double value, const NumberStyle& style) {
    char text[64];
    FormatGeneral(value, style.precision, text, sizeof text);
    SetDecimalSeparator(text, style.separator);
    return text;
}

EveryUnitTable ConvertToEveryUnit(double quantity, long sourceId, const std::vector<ListedUnit>& units,
                                  const NumberStyle& style) {
    EveryUnitTable table;
    const ListedUnit* source = FindListed(units, sourceId);
    if (!source) return table;
    UnitReading sourceReading = ReadUnit(source->texts);
    if (!sourceReading.Converts()) return table;
    table.sourceConverts = true;
    table.rows.reserve(units.size());
    for (const ListedUnit& unit : units)
        table.rows.push_back(ConvertRow(quantity, sourceReading.scale, unit, style));
    return table;
}

bool HasNotes(const EveryUnitTable& table) {
    for (const EveryUnitRow& row : table.rows)
        if (!row.note.empty()) return true;
    return false;
}

std::string EveryUnitText(const EveryUnitTable& table) {
    bool notes = HasNotes(table);
    std::string text = std::string(kEveryUnitColumns[0]) + '\t' + kEveryUnitColumns[1];
    if (notes) text += std::string("\t") + kEveryUnitColumns[2];
    text += "\r\n";
    for (const EveryUnitRow& row : table.rows) {
        AppendCell(text, row.unit);
        text += '\t';
        AppendCell(text, row.quantity);
        if (notes) {
            text += '\t';
            AppendCell(text, row.note);
        }
        text += "\r\n";
    }
    return text;
}
