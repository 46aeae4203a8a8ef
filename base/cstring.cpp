#include "base/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int Lower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c); }

} // namespace

CString::CString(const char* text, int length) {
    if (text && length > 0) m_s.assign(text, strnlen(text, static_cast<size_t>(length)));
}

CString& CString::operator=(const char* text) {
    // The text may point into this string itself.
    std::string copy(text ? text : "");
    m_s.swap(copy);
    return *this;
}

CString& CString::operator+=(const char* text) {
    if (text) m_s += std::string(text);
    return *this;
}

CString& CString::operator+=(char c) {
    m_s += c;
    return *this;
}

CString& CString::operator+=(const CString& other) {
    m_s += other.m_s;
    return *this;
}

int CString::Compare(const char* text) const { return strcmp(m_s.c_str(), text ? text : ""); }

int CString::CompareNoCase(const char* text) const {
    const char* a = m_s.c_str();
    const char* b = text ? text : "";
    for (;; a++, b++) {
        int d = Lower(*a) - Lower(*b);
        if (d != 0 || *a == '\0') return d;
    }
}

int CString::Find(char c, int start) const {
    if (start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
    size_t at = m_s.find(c, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* text, int start) const {
    if (!text || start < 0 || static_cast<size_t>(start) > m_s.size()) return -1;
    size_t at = m_s.find(text, static_cast<size_t>(start));
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    CString r;
    r.m_s = m_s.substr(0, static_cast<size_t>(count));
    return r;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (count <= 0 || first >= GetLength()) return CString();
    CString r;
    r.m_s = m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count));
    return r;
}

CString& CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && IsWhite(m_s[n - 1])) n--;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimRight(char c) {
    size_t n = m_s.size();
    while (n > 0 && m_s[n - 1] == c) n--;
    m_s.resize(n);
    return *this;
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && IsWhite(m_s[i])) i++;
    m_s.erase(0, i);
    return *this;
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    m_s.swap(text);
}

char* CString::GetBuffer(int minLength) {
    if (minLength > 0 && static_cast<size_t>(minLength) > m_s.size()) m_s.resize(static_cast<size_t>(minLength));
    return &m_s[0];
}

void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0 || static_cast<size_t>(newLength) > m_s.size())
        m_s.resize(strlen(m_s.c_str()));
    else
        m_s.resize(static_cast<size_t>(newLength));
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
