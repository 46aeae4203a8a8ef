// CString: the program's single-byte string, with the operations the pages and the table
// wrappers use. Portable: no platform header. Formatting goes through the C runtime's
// vsnprintf, whose exponent digits differ between runtimes: amounts and shown numbers are
// written with FormatAmount and FormatGeneral instead.
#ifndef BASE_CSTRING_H
#define BASE_CSTRING_H

#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}
    CString(const char* text, int length);

    CString& operator=(const char* text);
    CString& operator+=(const char* text);
    CString& operator+=(char c);
    CString& operator+=(const CString& other);

    operator const char*() const { return m_s.c_str(); }
    const char* GetString() const { return m_s.c_str(); }
    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int index) const { return m_s[static_cast<size_t>(index)]; }

    // strcmp-style comparisons; CompareNoCase ignores ASCII letter case.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Index of the first occurrence, or -1.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // Cut white space (blank, tab, line feed, carriage return, vertical tab, form feed) at the end
    // or at the start; the one-character forms cut only that character.
    CString& TrimRight();
    CString& TrimRight(char c);
    CString& TrimLeft();
    CString& Trim() { return TrimRight().TrimLeft(); }

    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // A writable buffer of at least `minLength` characters plus a terminator, for functions that
    // fill a char buffer; ReleaseBuffer then sets the length (-1: up to the first zero byte).
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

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

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);

#endif
