// Paths inside the program are UTF-8, so that a folder of any name keeps every character; they
// reach the system through its wide (UTF-16) functions. The rest of the program's text is
// single-byte: names from the tables, the program's own sentences. A message may hold both, a
// path among the program's words, so the readers here take a text as UTF-8 wherever its bytes
// form a well-formed UTF-8 sequence and every other byte as one character of the single-byte
// text. Portable: no platform header.
#ifndef BASE_UTF8_H
#define BASE_UTF8_H

#include <stddef.h>

#include <string>

// The length (2 to 4) of the well-formed UTF-8 sequence of more than one byte that begins at
// `text`, looking at no more than `available` bytes; 0 when none begins there (an ASCII byte, a
// stray continuation byte, a cut, overlong or surrogate sequence, or one beyond U+10FFFF).
size_t Utf8SequenceAt(const char* text, size_t available);

// The bytes of the one character that begins at `text`: the length of a well-formed sequence,
// else 1; 0 only when `available` is 0.
size_t CharacterAt(const char* text, size_t available);

// The text (zero-terminated, null for none) in UTF-16. A byte outside any well-formed sequence
// becomes highBytes[byte - 0x80] when it is 0x80 or above and a table is given, U+FFFD when no
// table is given; a byte below 0x80 is itself.
std::u16string Utf16FromText(const char* text, const char16_t* highBytes = nullptr);

// The UTF-16 text in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const char16_t* text, size_t length);

// The number of UTF-16 units the text takes, as Utf16FromText makes it: what the platform
// counts as the characters of a path.
size_t Utf16Length(const char* text);

#ifdef _WIN32
// The same for the platform's wide texts, which are UTF-16.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the platform's wide text is UTF-16");
inline std::wstring WideFromUtf8(const char* text) {
    std::u16string wide = Utf16FromText(text);
    return std::wstring(wide.begin(), wide.end());
}
inline std::string Utf8FromWide(const wchar_t* text) {
    if (!text) return std::string();
    size_t n = 0;
    while (text[n]) n++;
    std::u16string wide(text, text + n);
    return Utf8FromUtf16(wide.c_str(), wide.size());
}
#endif

#endif
