// cbtool convert QUANTITY FROM [TO]: the Conversion page's calculation from a command prompt.
// The tables are read as the page reads them (the live categories, their visible units, each
// unit's stored texts through the one reader of unitread.h), the units are found by the rules
// the lists' type-ahead finds them by, and the messages are the page's own.
#include "tools/cbtool/convert.h"

#include "base/codepage.h"
#include "base/numtext.h"
#include "base/utf8.h"
#include "catalogue/scale.h"
#include "catalogue/schema.h"
#include "catalogue/tables.h"
#include "catalogue/unitread.h"
#include "catalogue/walk.h"
#include "ui/typeahead.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const char kUsage[] = "convert QUANTITY FROM [TO] [--data FOLDER] [--digits N] [--category NAME]";
// The page's messages.
const char kNotANumber[] = "Please enter a number.";
const char kNoSourceAmount[] = "Source Unit doesn't have the amount";
const char kNoTargetAmount[] = "Target Unit doesn't have the amount";
const char kNotFinite[] = "The result is not a finite number";
// The precisions the result field offers, the first the one it has without a setting.
const int kPrecisions[] = {15, 12, 10, 8, 6};
// The longest name the page holds: it copies a list item into 30 bytes.
const size_t kNameMax = 29;

int Usage() {
    std::fprintf(stderr, "usage: cbtool %s\n", kUsage);
    return 2;
}

// ---- The order of a sorted list ----

// The letter a Windows-1252 letter is without its accent and case; 0 for other characters.
int BaseLetter(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
    if (c >= 'a' && c <= 'z') return c;
    // 0xC0..0xDF and, lower case, 0xE0..0xFF; '*' marks the multiplication and division signs.
    static const char kLatin1[] = "aaaaaaaceeeeiiiidnooooo*ouuuuyts";
    if (c >= 0xC0) return kLatin1[(c - 0xC0) % 32] == '*' ? 0 : kLatin1[(c - 0xC0) % 32];
    switch (c) {
    case 0x8A:
    case 0x9A: return 's';
    case 0x8C:
    case 0x9C: return 'o';
    case 0x8E:
    case 0x9E: return 'z';
    case 0x9F: return 'y';
    default: return 0;
    }
}

// A character's place: other characters first (+ < = > after the rest of them), then digits
// (the superscript ones with them), then letters, the micro sign after z.
int ListWeight(unsigned char c) {
    if (int letter = BaseLetter(c)) return 3000 + letter;
    if (c == 0xB5) return 3000 + 'z' + 1;
    if (c >= '0' && c <= '9') return 2000 + c;
    if (c == 0xB9) return 2000 + '1';
    if (c == 0xB2 || c == 0xB3) return 2000 + '0' + (c - 0xB0);
    if (c == '+' || c == '<' || c == '=' || c == '>') return 1000 + c;
    return c;
}

int CompareWeights(const std::string& a, const std::string& b, bool skipHyphens) {
    size_t i = 0, j = 0;
    for (;;) {
        if (skipHyphens) {
            while (i < a.size() && (a[i] == '-' || a[i] == '\'')) i++;
            while (j < b.size() && (b[j] == '-' || b[j] == '\'')) j++;
        }
        if (i == a.size() || j == b.size()) return (i < a.size()) - (j < b.size());
        int wa = ListWeight(static_cast<unsigned char>(a[i++]));
        int wb = ListWeight(static_cast<unsigned char>(b[j++]));
        if (wa != wb) return wa < wb ? -1 : 1;
    }
}

} // namespace

int CompareListNames(const std::string& a, const std::string& b) {
    int order = CompareWeights(a, b, true);
    if (order != 0) return order;
    // Equal but for hyphens and apostrophes: the name with fewer comes first.
    auto marks = [](const std::string& s) {
        return std::count(s.begin(), s.end(), '-') + std::count(s.begin(), s.end(), '\'');
    };
    if (marks(a) != marks(b)) return marks(a) < marks(b) ? -1 : 1;
    return CompareWeights(a, b, false);
}

// ---- Text at the command prompt ----

// The tables hold Windows-1252, as does a Windows console; a terminal elsewhere takes UTF-8.
std::string FromTerminal(const std::string& text) {
#ifdef _WIN32
    return text;
#else
    // Bytes that are no UTF-8 read as U+FFFD, which Windows-1252 cannot spell either: then, as for
    // UTF-8 of anything else it cannot spell, the bytes are taken as they are.
    std::u16string wide = Utf16FromText(text.c_str());
    std::string bytes;
    for (char16_t unit : wide) {
        unsigned char byte = 0;
        if (!Cp1252FromUtf16(unit, &byte)) return text;
        bytes += static_cast<char>(byte);
    }
    return bytes;
#endif
}

std::string ToTerminal(const std::string& text) {
#ifdef _WIN32
    return text;
#else
    std::u16string wide;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        char16_t unit = static_cast<char16_t>(Utf16FromCp1252(c));
        // The five bytes the code page leaves without a character show as the replacement mark.
        wide.push_back(c >= 0x80 && c < 0xA0 && unit == c ? u'\uFFFD' : unit);
    }
    return Utf8FromUtf16(wide.c_str(), wide.size());
#endif
}

// ---- The settings file ----

namespace {

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && BeginsWithIgnoringCase(a.c_str(), b);
}

} // namespace

bool ReadIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string* value) {
    std::istringstream lines(text);
    std::string line;
    // 0 before the section, 1 in it, 2 past it: only the first section of the name counts.
    int state = 0;
    while (state < 2 && std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The name is all between the bracket and the last closing one on the line.
            size_t close = line.rfind(']');
            if (state == 1) state = 2;
            if (close != std::string::npos && state == 0 &&
                SameIgnoringCase(line.substr(1, close - 1), section))
                state = 1;
            continue;
        }
        size_t equals = line.find('=');
        if (state != 1 || !SameIgnoringCase(Trimmed(line.substr(0, equals)), key)) continue;
        std::string found = equals == std::string::npos ? "" : Trimmed(line.substr(equals + 1));
        if (found.size() > 1 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0])
            found = found.substr(1, found.size() - 2);
        *value = found;
        return true;
    }
    return false;
}

int IniInteger(const std::string& value) {
    size_t at = 0;
    while (at < value.size() && static_cast<unsigned char>(value[at]) <= ' ') at++;
    bool negative = at < value.size() && value[at] == '-';
    if (at < value.size() && (value[at] == '-' || value[at] == '+')) at++;
    int base = 10;
    if (at + 1 < value.size() && value[at] == '0') {
        const char marks[] = {'x', 'X', 'o', 'O', 'b', 'B'};
        const int bases[] = {16, 16, 8, 8, 2, 2};
        for (int m = 0; m < 6; m++)
            if (value[at + 1] == marks[m]) base = bases[m];
        if (base != 10) at += 2;
    }
    unsigned long result = 0;
    for (; at < value.size(); at++) {
        char c = value[at];
        int digit = c >= '0' && c <= '9' ? c - '0' : BaseLetter(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit < 0 || digit >= base || (c & 0x80)) break;
        result = result * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    }
    return static_cast<int>(negative ? 0 - result : result);
}

namespace {

// The folder of the running cbtool with its trailing separator; "" when it cannot be found.
std::string ProgramFolder() {
#ifdef _WIN32
    // The wide name, which keeps a folder of any name; started through wmain, the runtime sets it.
    std::string path = _wpgmptr ? Utf8FromWide(_wpgmptr) : _pgmptr ? _pgmptr : "";
#else
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string path(buffer, length > 0 ? static_cast<size_t>(length) : 0);
#endif
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// What the program would read of its settings file, were it beside cbtool.
struct Settings {
    std::string dataDir;
    int precision = kPrecisions[0];
};

// The settings file's text: one that starts with the UTF-16 byte-order mark, as the program and
// the installer write it so that it holds a folder of any name, in UTF-8; any other as it is.
std::string IniText(const std::string& bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        return bytes;
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8));
    return Utf8FromUtf16(wide.c_str(), wide.size());
}

Settings ReadSettings() {
    Settings settings;
    std::string folder = ProgramFolder();
    if (folder.empty()) return settings;
    std::ifstream in(std::filesystem::u8path(folder + "QUORVEL.INI"), std::ios::binary);
    if (!in) return settings;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = IniText(bytes.str());
    std::string value;
    // The program reads DataDir into 260 bytes.
    if (ReadIniValue(text, "Main", "DataDir", &value)) settings.dataDir = value.substr(0, 259);
    if (ReadIniValue(text, "Main", "Precision", &value)) {
        int stored = IniInteger(value);
        for (int precision : kPrecisions)
            if (stored == precision) settings.precision = precision;
    }
    return settings;
}

std::string InFolder(const std::string& folder, const char* name) {
    if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

// ---- The catalogue as the page lists it ----

struct Category;

struct Unit {
    std::string name;
    long id;
    const Category* category;
};

struct Category {
    std::string name;
    long id;
    std::vector<Unit> units;
};

// The name as the page holds it: cut to what its buffer takes, then the trailing blanks cut.
std::string ListedName(const char* text) {
    std::string name = std::string(text).substr(0, kNameMax);
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

struct NamedItems : ItemSink {
    std::vector<std::pair<std::string, long>> items;
    void Add(const char* name, long id) override { items.push_back({ListedName(name), id}); }
};

template <class T> void SortAsListed(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return CompareListNames(a.name, b.name) < 0; });
}

// The open tables, closed when it ends.
struct Tables {
    CODE4 c4;
    std::unique_ptr<CCategoryTable> categories;
    std::unique_ptr<CUnitTable> units;

    bool Open(const std::string& folder) {
        d4init(&c4);
        c4.readOnly = 1;
        c4.indexMode = CB_INDEX_REQUIRED;
        categories.reset(new CCategoryTable(&c4, InFolder(folder, "CATEGORY.DBF").c_str()));
        units.reset(new CUnitTable(&c4, InFolder(folder, "UNIT.DBF").c_str()));
        return categories->m_pData && units->m_pData;
    }
    int Failed() {
        std::fprintf(stderr, "cbtool: %s\n", code4error_text(&c4));
        return 1;
    }
    ~Tables() {
        if (units && units->m_pData) d4close(units->m_pData);
        if (categories && categories->m_pData) d4close(categories->m_pData);
    }
};

// The live categories and their visible units, each in list order. False when a table could
// not be read.
bool ReadCatalogue(Tables& tables, std::vector<Category>* catalogue) {
    NamedItems categories;
    WalkCategories(tables.categories.get(), kConversionWalk, categories);
    for (const auto& item : categories.items) catalogue->push_back({item.first, item.second, {}});
    SortAsListed(*catalogue);
    for (Category& category : *catalogue) {
        NamedItems units;
        WalkUnits(tables.units.get(), category.id, kConversionWalk, units);
        for (const auto& item : units.items) category.units.push_back({item.first, item.second, &category});
        SortAsListed(category.units);
    }
    return code4error(&tables.c4) == 0;
}

// A unit's stored texts, as the page reads them when it calculates.
UnitTexts ReadTexts(CUnitTable* table, long id) {
    UnitTexts texts;
    if (!SeekUnitById(table, id)) return texts;
    texts.amount = table->GetField(schema::kUnitQtyString.name);
    if (table->HasScaleFields()) {
        texts.offset = table->GetField(schema::kUnitOffset.name);
        texts.reciprocal = table->GetField(schema::kUnitReciprocal.name);
    }
    return texts;
}

// ---- Finding a name ----

bool Separates(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '-' || c == '/'; }

template <class T, class Keep> std::vector<const T*> Kept(const std::vector<const T*>& items, Keep keep) {
    std::vector<const T*> kept;
    for (const T* item : items)
        if (keep(item)) kept.push_back(item);
    return kept;
}

// Whether the name holds the text in its own case where a rule could have found it: at the
// name's start or after a separator, and, for a whole match, up to a separator or the end.
bool HasVerbatim(const std::string& name, const std::string& text, bool whole) {
    for (size_t at = name.find(text); at != std::string::npos; at = name.find(text, at + 1)) {
        size_t after = at + text.size();
        if ((at == 0 || Separates(name[at - 1])) &&
            (!whole || after == name.size() || Separates(name[after])))
            return true;
    }
    return false;
}

// What a text finds among the items of one list: the items, and the rank of the rule that found
// them (0 the best); no items when nothing does.
template <class T> struct Found {
    std::vector<const T*> items;
    int rank = 0;
};

// The items of one list that the text finds by the first rule that finds any: whole names
// (with or without their closing parentheses; the name itself first, so that "mile" is not also
// "mile (US survey)"), whole symbols and whole words, then names, symbols and words that begin
// with it. Among several, those that hold the text in its own case, when some do: "MW" is the
// megawatt, "mW" the milliwatt.
template <class T> Found<T> FindNamed(const std::vector<const T*>& list, const std::string& text) {
    Found<T> found;
    for (bool whole : {true, false}) {
        for (int rule = TYPED_NAME; rule < TYPED_RULES; rule++, found.rank++) {
            std::vector<const T*> matches = Kept(list, [&](const T* item) {
                return TypedTextFinds(item->name.c_str(), text, static_cast<TypedRule>(rule), whole);
            });
            if (matches.empty()) continue;
            std::vector<const T*> named =
                Kept(matches, [&](const T* i) { return SameIgnoringCase(i->name, text); });
            std::vector<const T*> verbatim =
                Kept(matches, [&](const T* i) { return HasVerbatim(i->name, text, whole); });
            found.items = !named.empty() ? named : verbatim.empty() ? matches : verbatim;
            return found;
        }
    }
    return found;
}

// A category where both texts find units, and how well.
struct Pairing {
    const Category* category;
    Found<Unit> from, to;
    int Rank() const { return from.rank + to.rank; }
};

void ListUnits(const std::vector<const Unit*>& units) {
    for (const Unit* unit : units)
        std::fprintf(stderr, "  %s: %s\n", ToTerminal(unit->category->name).c_str(),
                     ToTerminal(unit->name).c_str());
}

std::vector<const Unit*> UnitsOf(const Category& category) {
    std::vector<const Unit*> units;
    for (const Unit& unit : category.units) units.push_back(&unit);
    return units;
}

int Ambiguous(const std::string& text, const std::vector<const Unit*>& units) {
    std::fprintf(stderr, "cbtool: \"%s\" is more than one unit:\n", ToTerminal(text).c_str());
    ListUnits(units);
    if (Kept(units, [&](const Unit* u) { return u->category != units[0]->category; }).size())
        std::fprintf(stderr, "cbtool: name the category with --category NAME\n");
    return 2;
}

// Nothing found: the units the text could have named, when they are those of one category.
int Unknown(const std::string& text, const std::vector<const Category*>& categories) {
    if (categories.size() != 1) {
        std::fprintf(stderr, "cbtool: no unit is called \"%s\"\n", ToTerminal(text).c_str());
        return 2;
    }
    std::fprintf(stderr, "cbtool: %s has no unit called \"%s\"; its units are:\n",
                 ToTerminal(categories[0]->name).c_str(), ToTerminal(text).c_str());
    ListUnits(UnitsOf(*categories[0]));
    return 2;
}

// The ranks of FindNamed's rules that match a whole name, symbol or word.
const int kWholeRanks = TYPED_RULES;

// Keeps the pairings whose side matches a whole name, symbol or word, when any does: a text
// that is all of some unit's name or symbol does not also stand for the beginning of another's.
template <class Side> void KeepWhole(std::vector<Pairing>& pairings, Side side) {
    bool whole = false;
    for (const Pairing& p : pairings) whole = whole || side(p).rank < kWholeRanks;
    if (whole)
        pairings.erase(std::remove_if(pairings.begin(), pairings.end(),
                                      [&](const Pairing& p) { return side(p).rank >= kWholeRanks; }),
                       pairings.end());
}

// The source and, when a target is asked for, the target, of one category: in each category of
// the scope the texts find units by the rules above, and the categories where both find units by
// the best rules are taken. A text that finds more than one unit there is told with them.
int FindUnits(const std::vector<const Category*>& scope, const std::string& fromText,
              const std::string& toText, const Unit** from, const Unit** to) {
    std::vector<Pairing> pairings;
    for (const Category* category : scope) {
        Pairing pairing = {category, FindNamed(UnitsOf(*category), fromText), {}};
        if (!pairing.from.items.empty()) pairings.push_back(pairing);
    }
    if (pairings.empty()) return Unknown(fromText, scope);
    KeepWhole(pairings, [](const Pairing& p) -> const Found<Unit>& { return p.from; });
    std::vector<const Category*> withSource;
    for (Pairing& pairing : pairings) {
        withSource.push_back(pairing.category);
        if (!toText.empty()) pairing.to = FindNamed(UnitsOf(*pairing.category), toText);
    }
    if (!toText.empty()) {
        pairings.erase(std::remove_if(pairings.begin(), pairings.end(),
                                      [](const Pairing& p) { return p.to.items.empty(); }),
                       pairings.end());
        KeepWhole(pairings, [](const Pairing& p) -> const Found<Unit>& { return p.to; });
    }
    if (pairings.empty()) {
        if (withSource.size() == 1) return Unknown(toText, withSource);
        std::fprintf(stderr, "cbtool: no category has both \"%s\" and \"%s\"\n", ToTerminal(fromText).c_str(),
                     ToTerminal(toText).c_str());
        return 2;
    }
    int best = std::min_element(pairings.begin(), pairings.end(), [](const Pairing& a, const Pairing& b) {
                   return a.Rank() < b.Rank();
               })->Rank();
    std::vector<const Unit*> sources, targets;
    for (const Pairing& pairing : pairings) {
        if (pairing.Rank() != best) continue;
        sources.insert(sources.end(), pairing.from.items.begin(), pairing.from.items.end());
        targets.insert(targets.end(), pairing.to.items.begin(), pairing.to.items.end());
    }
    if (sources.size() > 1) return Ambiguous(fromText, sources);
    if (targets.size() > 1) return Ambiguous(toText, targets);
    *from = sources[0];
    *to = targets.empty() ? nullptr : targets[0];
    return 0;
}

// ---- The command ----

struct Request {
    std::string quantity, from, to, data, category;
    bool hasData = false;
    int digits = 0; // 0: the settings' precision
};

bool ParseRequest(const std::vector<std::string>& args, Request* request) {
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        bool valued = arg == "--data" || arg == "--digits" || arg == "--category";
        if (valued && i + 1 == args.size()) return false;
        if (arg == "--data") {
            request->data = args[++i];
            request->hasData = true;
        } else if (arg == "--category") {
            request->category = FromTerminal(args[++i]);
        } else if (arg == "--digits") {
            const std::string& n = args[++i];
            char* end = nullptr;
            long digits = std::strtol(n.c_str(), &end, 10);
            if (n.empty() || *end || digits < 1 || digits > 17) return false;
            request->digits = static_cast<int>(digits);
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return false;
        } else {
            words.push_back(FromTerminal(arg));
        }
    }
    if (words.size() < 2 || words.size() > 3 || words[1].empty() || (words.size() == 3 && words[2].empty()))
        return false;
    request->quantity = words[0];
    request->from = words[1];
    if (words.size() == 3) request->to = words[2];
    return true;
}

// What the page shows for the quantity of the source unit in the target unit: the result and
// 0, or the page's message and 1. Faulty units are told of once, as on the page.
int Calculate(double quantity, const Unit& source, const UnitTexts& sourceTexts, const Unit& target,
              const UnitTexts& targetTexts, CToldUnits& told, double* result, std::string* message) {
    UnitReading sourceUnit = ReadUnit(sourceTexts), targetUnit = ReadUnit(targetTexts);
    if (sourceUnit.amount == StoredAmount::Blank) {
        *message = kNoSourceAmount;
    } else if (targetUnit.amount == StoredAmount::Blank) {
        *message = kNoTargetAmount;
    } else if (!sourceUnit.Converts() || !targetUnit.Converts()) {
        const CalculationUnit units[] = {{static_cast<int>(source.id), source.name.c_str(), &sourceTexts},
                                         {static_cast<int>(target.id), target.name.c_str(), &targetTexts}};
        *message = told.Tell(units, 2);
    } else if (!ConvertQuantity(quantity, sourceUnit.scale, targetUnit.scale, result)) {
        *message = kNotFinite;
    } else {
        // As on the page: -0 is shown as 0.
        *result += 0.0;
        return 0;
    }
    return 1;
}

std::string Number(double value, int digits) {
    char text[64];
    FormatGeneral(value, digits, text, sizeof text);
    return text;
}

// Without a source amount no unit of the listing converts: one message says so instead of one
// for each. 1 then, else 0.
int SourceFails(const Unit& source, const UnitTexts& texts) {
    UnitReading reading = ReadUnit(texts);
    if (reading.amount == StoredAmount::Blank) {
        std::fprintf(stderr, "%s\n", kNoSourceAmount);
        return 1;
    }
    if (reading.Converts()) return 0;
    const CalculationUnit unit = {static_cast<int>(source.id), source.name.c_str(), &texts};
    std::fprintf(stderr, "%s\n", ToTerminal(CToldUnits().Tell(&unit, 1)).c_str());
    return 1;
}

// The quantity in the target unit, or, without one, in every unit of the source's category.
int Convert(Tables& tables, double quantity, const Unit& source, const Unit* target, int digits) {
    UnitTexts sourceTexts = ReadTexts(tables.units.get(), source.id);
    if (code4error(&tables.c4)) return tables.Failed();
    if (!target && SourceFails(source, sourceTexts)) return 1;
    CToldUnits told;
    int failed = 0;
    for (const Unit& unit : source.category->units) {
        if (target && &unit != target) continue;
        UnitTexts targetTexts = ReadTexts(tables.units.get(), unit.id);
        if (code4error(&tables.c4)) return tables.Failed();
        double result = 0;
        std::string message;
        if (Calculate(quantity, source, sourceTexts, unit, targetTexts, told, &result, &message) == 0) {
            std::string number = Number(result, digits);
            if (target)
                std::printf("%s\n", number.c_str());
            else
                std::printf("%s %s\n", number.c_str(), ToTerminal(unit.name).c_str());
            continue;
        }
        failed = 1;
        if (message.empty()) continue; // told of already
        if (target)
            std::fprintf(stderr, "%s\n", ToTerminal(message).c_str());
        else
            std::fprintf(stderr, "%s: %s\n", ToTerminal(unit.name).c_str(), ToTerminal(message).c_str());
    }
    return failed;
}

// The categories the request may name units of: the one it names, or all of them.
int Scope(const std::vector<Category>& catalogue, const Request& request,
          std::vector<const Category*>* scope) {
    for (const Category& category : catalogue) scope->push_back(&category);
    if (request.category.empty()) return 0;
    std::vector<const Category*> found = FindNamed(*scope, request.category).items;
    if (found.size() == 1) {
        *scope = found;
        return 0;
    }
    std::fprintf(stderr, "cbtool: \"%s\" is %s; the categories are:\n", ToTerminal(request.category).c_str(),
                 found.empty() ? "no category" : "more than one category");
    for (const Category* category : found.empty() ? *scope : found)
        std::fprintf(stderr, "  %s\n", ToTerminal(category->name).c_str());
    return 2;
}

} // namespace

int ConvertCommand(const std::vector<std::string>& args) {
    Request request;
    if (!ParseRequest(args, &request)) return Usage();
    double quantity = 0;
    if (!ParseExchangeNumber(request.quantity.c_str(), &quantity)) {
        std::fprintf(stderr, "%s\n", kNotANumber);
        return 2;
    }
    Settings settings = ReadSettings();
    Tables tables;
    if (!tables.Open(request.hasData ? request.data : settings.dataDir)) return tables.Failed();
    std::vector<Category> catalogue;
    if (!ReadCatalogue(tables, &catalogue)) return tables.Failed();
    std::vector<const Category*> scope;
    if (int rc = Scope(catalogue, request, &scope)) return rc;
    const Unit* from = nullptr;
    const Unit* to = nullptr;
    if (int rc = FindUnits(scope, request.from, request.to, &from, &to)) return rc;
    return Convert(tables, quantity, *from, to, request.digits ? request.digits : settings.precision);
}
