#include "ui/typeahead.h"

namespace {

unsigned char FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
    // Windows-1252 capitals: À..Þ except the multiplication sign, and Š Œ Ž Ÿ.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 0x10);
    if (c == 0x9F) return 0xFF;
    return c;
}

} // namespace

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
        if (t == '\0' || FoldCase(t) != FoldCase(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

int FindTypedItem(const std::vector<std::string>& items, const std::string& prefix) {
    if (prefix.empty()) return -1;
    for (size_t i = 0; i < items.size(); i++)
        if (BeginsWithIgnoringCase(items[i].c_str(), prefix)) return static_cast<int>(i);
    return -1;
}
