// CString: the program's single-byte string, with the operations the pages and the table
// wrappers use. Portable: no platform header.
#ifndef BASE_CSTRING_H
#define BASE_CSTRING_H

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}

    CString& operator=(const char* text);

    operator const char*() const { return m_s.c_str(); }
    bool IsEmpty() const { return m_s.empty(); }

    // strcmp-style comparison; the comparison operators below use it, so that two strings are
    // never compared as pointers through the conversion above.
    int Compare(const char* text) const;

    // Index of the first occurrence, or -1.
    int Find(char c, int start = 0) const;

    // Cuts white space (blank, tab, line feed, carriage return, vertical tab, form feed) at the end.
    CString& TrimRight();

private:
    std::string m_s;
};

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }

#endif
