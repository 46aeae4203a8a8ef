#include "ui/typeahead.h"

#include "base/case1252.h"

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

int FindTypedItem(const std::vector<std::string>& items, const std::string& prefix) {
    if (prefix.empty()) return -1;
    for (size_t i = 0; i < items.size(); i++)
        if (BeginsWithIgnoringCase(items[i].c_str(), prefix)) return static_cast<int>(i);
    return -1;
}
