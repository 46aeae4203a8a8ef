// Letter case in Windows-1252, the code page of the tables and of the program's text: one byte in
// upper or lower case. Header only, without state or anything to link, so that the table engine
// (which includes nothing else from outside its folder) and the framework's type-ahead use this
// one table. Portable: no platform header.
#ifndef BASE_CASE1252_H
#define BASE_CASE1252_H

// The ASCII letters, the accented Latin letters of 0xC0-0xFE (except the multiplication and
// division signs), and the pairs S/s, OE/oe, Z/z with caron and Y/y with diaeresis that the code
// page keeps in 0x8A-0x9F.
inline unsigned char ToUpper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16);
    if (c == 0xFF) return 0x9F;
    return c;
}

inline unsigned char ToLower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
    if (c == 0x9F) return 0xFF;
    return c;
}

#endif
