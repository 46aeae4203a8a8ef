// cbtool create-catalogue SRC DIR: builds CATEGORY.DBF/.CDX and UNIT.DBF/.CDX from the catalogue
// source, a CSV table with the columns category,unit,amount,hidden,definition and optionally
// offset,reciprocal:
//
//   category    the category's name (required, at most 29 characters)
//   unit        the unit's name (at most 29 characters); empty: the row only declares its
//               category, so that a category without units can exist
//   amount      a decimal number, stored in QTYSTRING as the program writes amounts ("%22.15E"
//               with a three-digit exponent; a negative amount only when its text, cut to the
//               field's 22 characters, reads back the same); empty: QTYSTRING all blank;
//               "=text": the text is stored verbatim (raw QTYSTRING texts, such as 16-digit
//               amounts or no number)
//   hidden      stored verbatim into HIDE ("Y", "N", ...); empty: "N"
//   definition  the unit in GNU units syntax, for the catalogue check only; ignored here
//   offset      a decimal number added to a quantity before the amount applies (a scale such as
//               degrees Celsius), stored in OFFSET as an amount text; empty: OFFSET all blank
//   reciprocal  "Y": the unit's base value is the amount divided by the quantity; "N" or empty:
//               linear. Stored verbatim in RECIPROCAL
//
// UNIT.DBF has the fields OFFSET and RECIPROCAL only when some row gives an offset or a
// reciprocal flag; otherwise it is the plain table of the schema.
//
// Category IDs run from 100 in the order the categories first appear, unit IDs from 10000 in row
// order, so rebuilding from the same source gives the same tables (the header date aside).
#include "tools/cbtool/create_catalogue.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "catalogue/amount.h"
#include "catalogue/schema.h"
#include "cbase/cbase.h"

namespace {

namespace fs = std::filesystem;

const char kHeader[] = "category,unit,amount,hidden,definition";
const std::vector<std::string> kColumns = {"category", "unit", "amount", "hidden", "definition"};
const std::vector<std::string> kScaleColumns = {"offset", "reciprocal"};
// Category and unit names alike.
const size_t kNameWidth = schema::kUnitName.len;
static_assert(schema::kCategoryName.len == schema::kUnitName.len, "one name width for both tables");
// The program's amount text fills QTYSTRING exactly.
static_assert(schema::kUnitQtyString.len == AMOUNT_TEXT_WIDTH, "QTYSTRING holds an amount text");
const int kFirstCategoryId = 100, kLastCategoryId = 999;
const int kFirstUnitId = 10000, kLastUnitId = 99999;

std::string LineError(int line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

// Splits the text into records of fields. A record ends at LF or CRLF outside quotes; a quoted
// field keeps commas, quotes ("") and line breaks.
bool SplitRecords(const std::string& text, std::vector<std::vector<std::string>>* records,
                  std::vector<int>* lines, std::string* error) {
    size_t i = 0, n = text.size();
    int line = 1;
    while (i < n) {
        std::vector<std::string> fields;
        int start = line;
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = LineError(start, "a quoted field has no closing quote");
                        return false;
                    }
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (text[i] == '\n') ++line;
                    field += text[i++];
                }
                if (i < n && text[i] != ',' && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                    *error = LineError(line, "text follows a closing quote");
                    return false;
                }
            } else {
                while (i < n && text[i] != ',' && text[i] != '\n' &&
                       !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                    if (text[i] == '"') {
                        *error = LineError(line, "a quote inside a field that is not quoted");
                        return false;
                    }
                    field += text[i++];
                }
            }
            fields.push_back(field);
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        ++line;
        if (fields.size() == 1 && fields[0].empty()) continue; // an empty line
        records->push_back(fields);
        lines->push_back(start);
    }
    return true;
}

// A plain decimal number: optional sign, digits with an optional point, optional exponent.
bool IsDecimal(const std::string& s) {
    size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++digits;
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// The QTYSTRING text of a row's amount column, or false with the reason.
bool AmountText(const std::string& amount, std::string* text, std::string* reason) {
    if (amount.empty()) {
        text->clear(); // f4assign fills the field with blanks
        return true;
    }
    if (amount[0] == '=') {
        *text = amount.substr(1);
        if (text->size() > AMOUNT_TEXT_WIDTH) {
            *reason = "the verbatim amount has more than 22 characters";
            return false;
        }
        return true;
    }
    if (!IsDecimal(amount)) {
        *reason = "the amount '" + amount + "' is not a decimal number (write =text for a raw text)";
        return false;
    }
    errno = 0;
    double value = std::strtod(amount.c_str(), nullptr);
    bool zeroMantissa =
        amount.substr(0, amount.find_first_of("eE")).find_first_of("123456789") == std::string::npos;
    if (errno == ERANGE || (value == 0 && !zeroMantissa)) {
        *reason = "the amount '" + amount + "' is out of the range of a double";
        return false;
    }
    char buf[32];
    FormatAmount(value, buf, sizeof buf);
    *text = buf;
    if (text->size() > AMOUNT_TEXT_WIDTH) {
        // A negative value takes 23 characters, one more than QTYSTRING holds. The field keeps
        // the first 22, as it would of the program's own text; that loses the last exponent
        // digit, so it is stored only when the cut text still reads as the same value (-1 does,
        // -1609.344 would read as -1.609344).
        text->resize(AMOUNT_TEXT_WIDTH);
        double stored = 0;
        if (!ParseAmount(text->c_str(), &stored) || stored != value) {
            *reason = "the amount '" + amount + "' does not fit the 22 characters of QTYSTRING " +
                      "(write =text for a raw text)";
            return false;
        }
    }
    return true;
}

struct Category {
    std::string id, name;
};

struct Unit {
    std::string id, category, catId, name, qtyString, hide, offset, reciprocal;
};

// The OFFSET text of a row's offset column: the program's amount text, which has room for a
// negative value; empty: blank.
bool OffsetText(const std::string& offset, std::string* text, std::string* reason) {
    text->clear();
    if (offset.empty()) return true;
    errno = 0;
    double value = IsDecimal(offset) ? std::strtod(offset.c_str(), nullptr) : 0;
    if (!IsDecimal(offset) || errno == ERANGE) {
        *reason = "the offset '" + offset + "' is not a decimal number";
        return false;
    }
    char buf[32];
    FormatAmount(value, buf, sizeof buf);
    *text = buf;
    return true;
}

bool BuildRecords(const std::vector<CatalogueRow>& rows, std::vector<Category>* categories,
                  std::vector<Unit>* units, std::string* error) {
    std::map<std::string, size_t> byName;
    for (const CatalogueRow& row : rows) {
        if (row.category.empty()) {
            *error = LineError(row.line, "the category is empty");
            return false;
        }
        for (const std::string* name : {&row.category, &row.unit}) {
            if (name->size() > kNameWidth) {
                *error = LineError(row.line, "the name '" + *name + "' has more than 29 characters");
                return false;
            }
            if (name->find_first_of("\r\n") != std::string::npos) {
                *error = LineError(row.line, "a name holds a line break");
                return false;
            }
        }
        auto found = byName.find(row.category);
        if (found == byName.end()) {
            int id = kFirstCategoryId + static_cast<int>(categories->size());
            if (id > kLastCategoryId) {
                *error = LineError(row.line, "more than 900 categories");
                return false;
            }
            found = byName.emplace(row.category, categories->size()).first;
            categories->push_back({std::to_string(id), row.category});
        }
        if (row.unit.empty()) {
            if (!row.amount.empty() || !row.hidden.empty() || !row.offset.empty() ||
                !row.reciprocal.empty()) {
                *error = LineError(row.line, "a row without a unit declares its category only; "
                                             "it takes no amount, hidden flag, offset or reciprocal flag");
                return false;
            }
            continue;
        }
        int id = kFirstUnitId + static_cast<int>(units->size());
        if (id > kLastUnitId) {
            *error = LineError(row.line, "more than 90000 units");
            return false;
        }
        Unit unit;
        unit.id = std::to_string(id);
        unit.category = row.category;
        unit.catId = (*categories)[found->second].id;
        unit.name = row.unit;
        std::string reason;
        if (!AmountText(row.amount, &unit.qtyString, &reason)) {
            *error = LineError(row.line, reason);
            return false;
        }
        if (!OffsetText(row.offset, &unit.offset, &reason)) {
            *error = LineError(row.line, reason);
            return false;
        }
        if (!row.reciprocal.empty() && row.reciprocal != "Y" && row.reciprocal != "N") {
            *error = LineError(row.line, "the reciprocal flag '" + row.reciprocal + "' is neither Y nor N");
            return false;
        }
        unit.reciprocal = row.reciprocal;
        unit.hide = row.hidden.empty() ? "N" : row.hidden;
        if (unit.hide.size() > 1) {
            *error = LineError(row.line, "the hidden flag '" + row.hidden + "' is longer than 1");
            return false;
        }
        units->push_back(unit);
    }
    return true;
}

std::string EngineError(CODE4* c4, const std::string& what) {
    const char* text = code4error_text(c4);
    return what + ": " + (text && *text ? text : "the table engine failed");
}

// Appends one record with the given field texts (name, text pairs).
bool AppendRecord(DATA4* d4, const std::vector<std::pair<const char*, const std::string*>>& fields) {
    if (d4append_start(d4, 0) != 0) return false;
    d4blank(d4);
    for (const auto& f : fields) {
        FIELD4* field = d4field(d4, f.first);
        if (!field || f4assign(field, f.second->c_str()) < 0) return false;
    }
    return d4append(d4) == 0;
}

// Writes one table at `path` (d4create replaces what is there) and closes it.
template <typename Record, typename FieldsOf>
bool WriteTable(CODE4* c4, const fs::path& path, const std::vector<FIELD4INFO>& fields,
                const std::vector<TAG4INFO>& tags, const std::vector<Record>& records, FieldsOf fieldsOf,
                std::string* error) {
    DATA4* d4 = d4create(c4, path.u8string().c_str(), fields.data(), static_cast<int>(fields.size()),
                         tags.data(), static_cast<int>(tags.size()));
    if (!d4) {
        *error = EngineError(c4, "cannot create " + path.u8string());
        return false;
    }
    // One batch under the table lock: the index is written once, at the end.
    if (d4lock_all(d4) != 0) {
        *error = EngineError(c4, "cannot lock " + path.u8string());
        d4close(d4);
        return false;
    }
    for (const Record& r : records) {
        if (!AppendRecord(d4, fieldsOf(r))) {
            *error = EngineError(c4, "cannot append to " + path.u8string());
            d4close(d4);
            return false;
        }
    }
    int unlocked = d4unlock_all(d4);
    if (d4close(d4) != 0 || unlocked != 0 || code4error(c4) != 0) {
        *error = EngineError(c4, "cannot write " + path.u8string());
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::string* text) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return !in.bad();
}

// The table engine names a table's structural index after the table: same folder and base
// name, extension CDX.
fs::path IndexOf(const fs::path& table) {
    fs::path index = table;
    return index.replace_extension(".CDX");
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

} // namespace

bool ParseCatalogueCsv(const std::string& text, std::vector<CatalogueRow>* rows, std::string* error) {
    std::vector<std::vector<std::string>> records;
    std::vector<int> lines;
    if (!SplitRecords(text, &records, &lines, error)) return false;
    std::vector<std::string> scaleHeader = kColumns;
    scaleHeader.insert(scaleHeader.end(), kScaleColumns.begin(), kScaleColumns.end());
    if (records.empty() || (records[0] != kColumns && records[0] != scaleHeader)) {
        *error = LineError(1, std::string("the first line must be ") + kHeader + " or " + kHeader +
                                  ",offset,reciprocal");
        return false;
    }
    const size_t columns = records[0].size();
    for (size_t r = 1; r < records.size(); ++r) {
        const std::vector<std::string>& f = records[r];
        if (f.size() != columns && f.size() != kColumns.size()) {
            *error = LineError(lines[r],
                               std::to_string(f.size()) + " fields, expected " +
                                   (columns == kColumns.size() ? std::string("5") : std::string("5 or 7")));
            return false;
        }
        CatalogueRow row{lines[r], f[0], f[1], f[2], f[3], f[4], "", ""};
        if (f.size() > kColumns.size()) {
            row.offset = f[5];
            row.reciprocal = f[6];
        }
        rows->push_back(row);
    }
    return true;
}

namespace {

// The list boxes sort case-insensitively and keep insertion order for names that differ only in
// case; the pages insert in tag order. Keys on UPPER(NAME) make the tag order case-insensitive
// too, and equal upper-cased keys stand in record order, so such names list oldest first,
// whatever their case. CATID_NAME begins with the 3-character CATID, so one category's units
// stand together and a 3-character seek finds the first of them.
bool WriteCategoryTable(CODE4* c4, const fs::path& path, const std::vector<Category>& categories,
                        std::string* error) {
    const std::vector<FIELD4INFO> fields(std::begin(schema::kCategoryFields),
                                         std::end(schema::kCategoryFields));
    const std::vector<TAG4INFO> tags(std::begin(schema::kCategoryTags), std::end(schema::kCategoryTags));
    return WriteTable(
        c4, path, fields, tags, categories,
        [](const Category& c) {
            return std::vector<std::pair<const char*, const std::string*>>{
                {schema::kCategoryId.name, &c.id}, {schema::kCategoryName.name, &c.name}};
        },
        error);
}

// UNIT.DBF gets the offset and reciprocal fields only when some unit uses them, so a catalogue
// of plain factors makes exactly the table it always made.
bool WriteUnitTable(CODE4* c4, const fs::path& path, const std::vector<Unit>& units, std::string* error) {
    bool scales = false;
    for (const Unit& u : units) scales = scales || !u.offset.empty() || !u.reciprocal.empty();
    const std::vector<FIELD4INFO> fields =
        scales ? std::vector<FIELD4INFO>(std::begin(schema::kUnitScaleFields),
                                         std::end(schema::kUnitScaleFields))
               : std::vector<FIELD4INFO>(std::begin(schema::kUnitFields), std::end(schema::kUnitFields));
    const std::vector<TAG4INFO> tags(std::begin(schema::kUnitTags), std::end(schema::kUnitTags));
    return WriteTable(
        c4, path, fields, tags, units,
        [scales](const Unit& u) {
            std::vector<std::pair<const char*, const std::string*>> values{
                {schema::kUnitId.name, &u.id},
                {schema::kUnitCategory.name, &u.category},
                {schema::kUnitCatId.name, &u.catId},
                {schema::kUnitName.name, &u.name},
                {schema::kUnitQtyString.name, &u.qtyString},
                {schema::kUnitHide.name, &u.hide}};
            if (scales) {
                values.push_back({schema::kUnitOffset.name, &u.offset});
                values.push_back({schema::kUnitReciprocal.name, &u.reciprocal});
            }
            return values;
        },
        error);
}

// Renames each (from, to) pair in turn; stops at the first that fails.
bool RenameAll(const std::vector<std::pair<fs::path, fs::path>>& moves, std::string* error) {
    for (const auto& move : moves) {
        std::error_code ec;
        fs::rename(move.first, move.second, ec);
        if (ec) {
            *error = "cannot rename " + move.first.u8string() + " to " + move.second.u8string() + ": " +
                     ec.message();
            return false;
        }
    }
    return true;
}

} // namespace

bool CreateCatalogue(const std::string& src, const std::string& dir, std::string* error) {
    std::string text;
    if (!ReadFile(src, &text)) {
        *error = "cannot read " + src;
        return false;
    }
    std::vector<CatalogueRow> rows;
    std::vector<Category> categories;
    std::vector<Unit> units;
    if (!ParseCatalogueCsv(text, &rows, error) || !BuildRecords(rows, &categories, &units, error)) {
        *error = src + ": " + *error;
        return false;
    }

    // The new tables are written under temporary names beside the old ones and renamed into
    // place only when all four files are complete. If the process dies while writing, only the
    // temporary files are incomplete and the tables in `dir` are untouched; if it dies during
    // the renames at the end, a new table can stand beside an old one, and running the command
    // again rebuilds all four.
    const fs::path folder = fs::u8path(dir);
    const fs::path newCategory = folder / "~CATEGORY.DBF", newUnit = folder / "~UNIT.DBF";
    const fs::path finalCategory = folder / "CATEGORY.DBF", finalUnit = folder / "UNIT.DBF";
    CODE4 c4;
    d4init(&c4);
    bool done = WriteCategoryTable(&c4, newCategory, categories, error) &&
                WriteUnitTable(&c4, newUnit, units, error) &&
                RenameAll({{newUnit, finalUnit},
                           {IndexOf(newUnit), IndexOf(finalUnit)},
                           {newCategory, finalCategory},
                           {IndexOf(newCategory), IndexOf(finalCategory)}},
                          error);
    if (!done) {
        for (const fs::path& p : {newCategory, IndexOf(newCategory), newUnit, IndexOf(newUnit)})
            RemoveQuietly(p);
    }
    return done;
}

int CreateCatalogueCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: cbtool create-catalogue SRC DIR\n");
        return 2;
    }
    std::string error;
    if (!CreateCatalogue(args[0], args[1], &error)) {
        std::fprintf(stderr, "cbtool create-catalogue: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
