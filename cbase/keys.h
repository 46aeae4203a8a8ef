// Index keys under MACHINE collation, and the calendar that dates are keyed by.
//
// A compact index compares keys as unsigned bytes, so every value is encoded to sort that way:
//   C  the text, padded with blanks to the key length (the tree's pad byte is then 0x20)
//   N  8 bytes: the IEEE double big-endian, with the sign bit flipped for a positive value and
//      every bit flipped for a negative one; -0 keys as +0 (pad byte 0x00, as for the others)
//   I  4 bytes: the integer offset by 2^31, big-endian
//   D  the N key of the date's Julian day number; an empty date is day 0
//   T  the N key of the Julian day with the time as a fraction of a day
//   L  1 byte: 'T' or 'F'
// A tag that may hold NULL keys puts one indicator byte before each key: 0x80 for a value, and a
// NULL key is zeros throughout, indicator included, so NULLs sort first.
#ifndef CBASE_KEYS_H
#define CBASE_KEYS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace cbase {

constexpr uint8_t kKeyNotNull = 0x80; // indicator byte of a value in a tag that keys NULLs
constexpr uint8_t kKeyNull = 0x00;    // every byte of a NULL key

// The byte that trails a key of this type when the value is shorter: trailing compression in
// the index's leaves leaves it out.
inline uint8_t KeyPad(char keyType) { return keyType == 'C' ? 0x20 : 0x00; }

inline uint8_t LogicalKey(bool value) { return value ? 'T' : 'F'; }

// The encoders are inline: they run for every key an append, an edit or a build computes.

// Text keyed into len bytes: cut, or padded with blanks.
inline void EncodeTextKey(const char* text, size_t n, uint8_t* out, size_t len) {
    if (n > len) n = len;
    if (n > 0) std::memcpy(out, text, n);
    if (n < len) std::memset(out + n, ' ', len - n);
}

inline void EncodeNumericKey(double value, uint8_t out[8]) {
    if (value == 0) value = 0; // -0 keys as +0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
    for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<uint8_t>(bits);
}

inline double DecodeNumericKey(const uint8_t in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | in[i];
    bits = (bits & 0x8000000000000000ull) ? bits ^ 0x8000000000000000ull : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void EncodeIntegerKey(int32_t value, uint8_t out[4]) {
    uint32_t u = static_cast<uint32_t>(value) ^ 0x80000000u;
    for (int i = 3; i >= 0; --i, u >>= 8) out[i] = static_cast<uint8_t>(u);
}

inline int32_t DecodeIntegerKey(const uint8_t in[4]) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u = (u << 8) | in[i];
    return static_cast<int32_t>(u ^ 0x80000000u);
}

// A DBF date text YYYYMMDD keyed as its Julian day (a blank or unreadable date as day 0).
void EncodeDateKey(const char yyyymmdd[8], uint8_t out[8]);

// ---- Calendar ----

// The Julian day number of a proleptic Gregorian date, and back. Dates and datetimes are
// stored and keyed as Julian days; the reverse works on any 32-bit day without overflow.
int32_t JulianDay(int y, int m, int d);
void CivilFromJulian(int32_t jd, int* y, int* m, int* d);
// A DBF date text YYYYMMDD as its Julian day; 0 (the empty date) for a blank or unreadable date.
int32_t DateTextToJulian(const char* yyyymmdd);

// The days a date or datetime value stands for count only within the years 1..9999.
constexpr double kFirstDay = 1721426; // 0001-01-01
constexpr double kLastDay = 5373484;  // 9999-12-31

} // namespace cbase

#endif
