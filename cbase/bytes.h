// The engine's bottom floor: byte order and letter case, the two things every file format and
// the expression layer need.
//
// The table, index and memo formats mix byte orders: the table header, field values and index
// node headers are little-endian, while the memo file's block numbers and lengths, the index
// header's change counter and interior-node entries are big-endian (so that keys and record
// numbers compare as raw bytes). Text in the tables is Windows-1252.
#ifndef CBASE_BYTES_H
#define CBASE_BYTES_H

#include <cstdint>
#include <string>

#include "base/case1252.h"

namespace cbase {

// ---- Little-endian ----

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Big-endian ----

inline uint16_t Get16BE(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline void Put16BE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint32_t Get32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void Put32BE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// ---- Letter case ----

// One Windows-1252 byte in upper or lower case: the table in base/case1252.h, the engine's one
// header from outside its folder (it has nothing to link), which the framework's type-ahead
// shares.
using ::ToLower1252;
using ::ToUpper1252;

// Names (fields, tags, file extensions, expression words) change case in ASCII only: a name
// with other bytes keeps them as they are.
inline std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
inline std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

} // namespace cbase

#endif
