#include "base/utf8.h"

namespace {

unsigned char Byte(const char* text, size_t i) { return static_cast<unsigned char>(text[i]); }

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point of the well-formed sequence of `length` bytes at text.
char32_t Decode(const char* text, size_t length) {
    static const unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t c = Byte(text, 0) & kLeadBits[length];
    for (size_t i = 1; i < length; i++) c = (c << 6) | (Byte(text, i) & 0x3F);
    return c;
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

size_t Utf8SequenceAt(const char* text, size_t available) {
    if (!text || available < 2) return 0;
    unsigned char lead = Byte(text, 0);
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0 || length > available) return 0;
    for (size_t i = 1; i < length; i++)
        if (!Continuation(Byte(text, i))) return 0;
    char32_t c = Decode(text, length);
    // Overlong forms, surrogates and code points beyond U+10FFFF are not characters.
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || (c >= 0xD800 && c <= 0xDFFF) ||
        c > 0x10FFFF)
        return 0;
    return length;
}

size_t CharacterAt(const char* text, size_t available) {
    if (!text || available == 0) return 0;
    size_t length = Utf8SequenceAt(text, available);
    return length ? length : 1;
}

std::u16string Utf16FromText(const char* text, const char16_t* highBytes) {
    std::u16string out;
    if (!text) return out;
    size_t n = 0;
    while (text[n]) n++;
    for (size_t i = 0; i < n;) {
        size_t length = Utf8SequenceAt(text + i, n - i);
        if (length) {
            AppendUtf16(out, Decode(text + i, length));
            i += length;
            continue;
        }
        unsigned char b = Byte(text, i++);
        out += b < 0x80 ? static_cast<char16_t>(b) : highBytes ? highBytes[b - 0x80] : u'\xFFFD';
    }
    return out;
}

std::string Utf8FromUtf16(const char16_t* text, size_t length) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < length; i++) {
        char32_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

size_t Utf16Length(const char* text) {
    size_t units = 0;
    if (!text) return 0;
    size_t n = 0;
    while (text[n]) n++;
    for (size_t i = 0; i < n;) {
        size_t length = CharacterAt(text + i, n - i);
        units += length == 4 ? 2 : 1;
        i += length;
    }
    return units;
}
