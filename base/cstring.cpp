#include "base/cstring.h"

#include <cstring>

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

CString& CString::operator=(const char* text) {
    // The text may point into this string itself.
    std::string copy(text ? text : "");
    m_s.swap(copy);
    return *this;
}

int CString::Compare(const char* text) const { return strcmp(m_s.c_str(), text ? text : ""); }

int CString::Find(char c, int start) const {
    if (start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
    size_t at = m_s.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString& CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsWhite(m_s[n - 1])) n--;
    m_s.resize(n);
    return *this;
}
