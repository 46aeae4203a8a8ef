#include "base/codepage.h"

namespace {

// The characters of the bytes 0x80 to 0x9F; a byte without a character stands for itself.
const unsigned short kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

bool Cp1252FromUtf16(unsigned int unit, unsigned char* byte) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        *byte = static_cast<unsigned char>(unit);
        return true;
    }
    for (unsigned int i = 0; i < 32; i++)
        if (kHighControls[i] == unit) {
            *byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    return false;
}

unsigned int Utf16FromCp1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}
