#include "ui/typeahead.h"

#include "base/case1252.h"

#include <utility>

void TypeAhead::Stamp(std::uint32_t time) {
    // Unsigned difference: right across the clock's wrap.
    if (time - m_last > PAUSE_MS) m_text.clear();
    m_last = time;
}

void TypeAhead::Type(char c, std::uint32_t time) {
    Stamp(time);
    m_text += c;
}

void TypeAhead::Backspace(std::uint32_t time) {
    Stamp(time);
    if (!m_text.empty()) m_text.pop_back();
}

bool BeginsWithIgnoringCase(const char* text, const std::string& prefix) {
    for (size_t i = 0; i < prefix.size(); i++) {
        unsigned char t = static_cast<unsigned char>(text[i]);
        if (t == '\0' || ToLower1252(t) != ToLower1252(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

namespace {

// What a name is made of for the rules: its text without trailing blanks, where the name
// before its closing parentheses ends, and where each symbol and each later word begins.
struct NameParts {
    std::string text;
    // The lengths of the name without the parentheses that end it, and the blanks before them:
    // without the last of them, then without each one before that ("gallon (US) (gal)" is
    // also "gallon (US)" and "gallon").
    std::vector<size_t> bare;
    std::vector<std::pair<size_t, size_t>> symbols; // begin, length
    std::vector<size_t> words;
};

bool Separates(char c) { return c == ' ' || c == '(' || c == ')' || c == ',' || c == '-' || c == '/'; }

// The symbols between the last parentheses, when the name ends with them.
void FindSymbols(NameParts& parts) {
    const std::string& text = parts.text;
    size_t open = text.empty() || text.back() != ')' ? std::string::npos : text.rfind('(');
    if (open == std::string::npos || open == 0) return;
    for (size_t end = open; end > 0 && text[end] == '(';) {
        size_t before = text.find_last_not_of(' ', end - 1);
        if (before == std::string::npos) break;
        parts.bare.push_back(before + 1);
        if (text[before] != ')') break;
        end = text.rfind('(', before);
        if (end == std::string::npos) break;
    }
    for (size_t at = open + 1; at < text.size() - 1;) {
        size_t end = text.find(',', at);
        if (end == std::string::npos || end > text.size() - 1) end = text.size() - 1;
        size_t first = text.find_first_not_of(' ', at);
        size_t last = text.find_last_not_of(' ', end - 1);
        if (first < end && last != std::string::npos && last >= first)
            parts.symbols.push_back({first, last + 1 - first});
        at = end + 1;
    }
}

NameParts SplitName(const char* item) {
    NameParts parts;
    parts.text = item;
    parts.text.erase(parts.text.find_last_not_of(' ') + 1);
    FindSymbols(parts);
    for (size_t i = 1; i < parts.text.size(); i++)
        if (Separates(parts.text[i - 1]) && !Separates(parts.text[i])) parts.words.push_back(i);
    return parts;
}

// The text at `at` begins with the typed text, within the part that ends at `end` (with `whole`,
// filling it). A word (end npos) may be followed by more of the name, or, with `whole`, by a
// separator or the name's end.
bool FindsAt(const std::string& text, size_t at, size_t end, const std::string& typed, bool whole) {
    if (!BeginsWithIgnoringCase(text.c_str() + at, typed)) return false;
    size_t after = at + typed.size();
    if (end != std::string::npos) return whole ? after == end : after <= end;
    return !whole || after == text.size() || Separates(text[after]);
}

} // namespace

bool TypedTextFinds(const char* item, const std::string& typed, TypedRule rule, bool whole) {
    if (typed.empty()) return false;
    // A name is matched from its start as listed, so that trailing blanks that were typed count.
    if (rule == TYPED_NAME && !whole) return BeginsWithIgnoringCase(item, typed);
    NameParts parts = SplitName(item);
    switch (rule) {
    case TYPED_NAME:
        if (FindsAt(parts.text, 0, parts.text.size(), typed, true)) return true;
        for (size_t bare : parts.bare)
            if (FindsAt(parts.text, 0, bare, typed, true)) return true;
        return false;
    case TYPED_SYMBOL:
        for (const auto& symbol : parts.symbols)
            if (FindsAt(parts.text, symbol.first, symbol.first + symbol.second, typed, whole)) return true;
        return false;
    case TYPED_WORD:
        for (size_t word : parts.words)
            if (FindsAt(parts.text, word, std::string::npos, typed, whole)) return true;
        return false;
    default: return false;
    }
}

int FindTypedItem(const std::vector<std::string>& items, const std::string& typed) {
    if (typed.empty()) return -1;
    for (int rule = TYPED_NAME; rule < TYPED_RULES; rule++)
        for (size_t i = 0; i < items.size(); i++)
            if (TypedTextFinds(items[i].c_str(), typed, static_cast<TypedRule>(rule)))
                return static_cast<int>(i);
    return -1;
}
