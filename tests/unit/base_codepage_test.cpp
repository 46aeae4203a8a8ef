// The Windows-1252 byte of a UTF-16 code unit: the catalogue's code page, into which a typed
// character is turned before it is compared with the texts of a list.
#include "base/codepage.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>

namespace {

std::string Hex(unsigned int unit) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", unit);
    return text;
}

} // namespace

TEST(CodePage1252, GivesTheByteOfEveryCharacterOfTheCodePageAndNoneForOthers) {
    struct Case {
        unsigned int unit;
        bool inCodePage;
        unsigned char byte;
    } cases[] = {
        {'a', true, 'a'},
        {0x00, true, 0x00},
        {0x7F, true, 0x7F},
        {0x20AC, true, 0x80}, // euro sign
        {0x201A, true, 0x82},
        {0x0152, true, 0x8C}, // capital OE
        {0x017D, true, 0x8E},
        {0x2122, true, 0x99}, // trade mark sign
        {0x0153, true, 0x9C}, // small oe
        {0x0178, true, 0x9F}, // capital Y with diaeresis
        {0x00A0, true, 0xA0},
        {0x00AC, true, 0xAC}, // not sign: the euro's low byte, which is not the euro
        {0x00E9, true, 0xE9},
        {0x00FF, true, 0xFF},
        // The five bytes without a character stand for the controls of their numbers.
        {0x0081, true, 0x81},
        {0x009D, true, 0x9D},
        // Not in the code page: controls whose bytes have characters, other scripts, surrogates.
        {0x0080, false, 0},
        {0x009C, false, 0},
        {0x0100, false, 0},
        {0x0436, false, 0}, // Cyrillic zhe, whose low byte is '6'
        {0x2030 + 1, false, 0},
        {0xD83D, false, 0},
        {0xFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.unit));
        unsigned char byte = 0x5A;
        EXPECT_EQ(Cp1252FromUtf16(c.unit, &byte), c.inCodePage);
        EXPECT_EQ(byte, c.inCodePage ? c.byte : 0x5A);
    }
}

// Every byte turns into a code unit and back into itself; the five without a character stand for
// the controls of their own numbers, and the euro sign's byte is 0x80.
TEST(CodePage1252, EveryByteGoesToItsCodeUnitAndBack) {
    for (unsigned b = 0; b < 256; b++) {
        SCOPED_TRACE(b);
        unsigned char back = 0;
        ASSERT_TRUE(Cp1252FromUtf16(Utf16FromCp1252(static_cast<unsigned char>(b)), &back));
        EXPECT_EQ(back, b);
    }
    EXPECT_EQ(Utf16FromCp1252(0x80), 0x20ACu);
    EXPECT_EQ(Utf16FromCp1252(0x81), 0x81u);
    EXPECT_EQ(Utf16FromCp1252(0xE9), 0xE9u);
}

#ifdef _WIN32
// Every code unit converts as the system's own conversion without best fit converts it.
TEST(CodePage1252, AgreesWithTheSystemsConversionForEveryCodeUnit) {
    int inCodePage = 0;
    for (unsigned int unit = 0; unit <= 0xFFFF; unit++) {
        wchar_t wide = static_cast<wchar_t>(unit);
        char system = 0;
        BOOL usedDefault = FALSE;
        int written =
            WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &wide, 1, &system, 1, nullptr, &usedDefault);
        bool systemHas = written == 1 && !usedDefault;
        unsigned char byte = 0;
        bool has = Cp1252FromUtf16(unit, &byte);
        ASSERT_EQ(has, systemHas) << Hex(unit);
        if (has) {
            ASSERT_EQ(byte, static_cast<unsigned char>(system)) << Hex(unit);
            inCodePage++;
        }
    }
    EXPECT_EQ(inCodePage, 256);
}
#endif
