// The pieces of cbtool convert that stand on their own: the order of a sorted list, the settings
// file read as the platform reads it, and text between the tables and a terminal.
#include "tools/cbtool/convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConvertListOrder, LettersWithoutCaseOrAccentAfterDigitsAfterTheRestHyphensOnlyToSettleATie) {
    struct Case {
        const char* first;
        const char* second;
    };
    // Each pair in the order a sorted list shows it.
    const Case cases[] = {
        {"foot (ft)", "foot (US survey)"}, // f before U whatever their case
        {"foot", "foot (ft)"},             // a name before the longer names it begins
        {"mile (mi)", "mile (Scandinavian)"},
        {"gallon (US dry)", "gallon (US)"},               // the blank before the parenthesis
        {"mil (1/6000 turn)", "mil (NATO, 1/6400 turn)"}, // a digit before a letter
        {"mil (thou)", "mile"},                           // the blank before a letter
        {"rad", "R-value (US)"},                          // the hyphen counts for nothing here
        {"R-value", "rvalues"},
        {"baker's dozen", "bakers dozens"},
        {"coop", "co-op"}, // equal but for the hyphen: the hyphen settles it
        {"degree Rankine", "degree R\xE9"
                           "aumur"}, // a before e, the accent aside
        {"R\xE9"
         "aumur",
         "Rf"},
        {"\xC9tendue", "ezz"}, // capital E acute is an e
        {"kilowatt", "KILOWATT HOUR"},
        {"item 9", "item A"},
        {"x (m\xB2)", "x (m3)"}, // a superscript two is a digit
        {"m/s", "m+s"},          // plus, less, equals and greater after the other signs
        {"meter", "\xB5meter"},  // the micro sign after the letters
        {"Zulu", "\xB5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + c.second);
        EXPECT_LT(CompareListNames(c.first, c.second), 0);
        EXPECT_GT(CompareListNames(c.second, c.first), 0);
    }
    EXPECT_EQ(CompareListNames("Meter", "meter"), 0) << "names that differ only in case are equal";
    EXPECT_EQ(CompareListNames("", ""), 0);
}

TEST(ConvertSettings, AKeyIsReadAsThePlatformReadsTheSettingsFile) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        bool found;
        const char* value;
    };
    const Case cases[] = {
        {"[Main]\r\nRootDir=C:\\A\\\r\nDataDir=D:\\Data\\\r\n", "Main", "DataDir", true, "D:\\Data\\"},
        {"[main]\nDATADIR = x y \n", "Main", "DataDir", true, "x y"}, // no case; the blanks around cut
        {"  [Main]  \n\tPrecision\t=\t8\t\n", "Main", "Precision", true, "8"},
        {"[ Main ]\nPrecision=8\n", "Main", "Precision", false, ""},     // the blanks inside are the name's
        {"[Main]]\nPrecision=8\n", "Main]", "Precision", true, "8"},     // up to the last bracket
        {"[Main]\nPrecision=\"12\"\n", "Main", "Precision", true, "12"}, // one pair of quotes taken off
        {"[Main]\nPrecision='6'\n", "Main", "Precision", true, "6"},
        {"[Main]\nPrecision=\"6\n", "Main", "Precision", true, "\"6"}, // not a pair
        {"[Main]\nPrecision=\n", "Main", "Precision", true, ""},
        {"[Main]\nPrecision\n", "Main", "Precision", true, ""},
        {"[Main]\nPrecision=8\nPrecision=6\n", "Main", "Precision", true, "8"}, // the first key
        {"[Main]\nA=1\n[Main]\nPrecision=6\n", "Main", "Precision", false, ""}, // the first section only
        {"[Last]\nPrecision=6\n[Main]\nA=1\n", "Main", "Precision", false, ""},
        {"[Main]\n;Precision=6\n", "Main", "Precision", false, ""}, // a comment
        {"Precision=6\n[Main]\n", "Main", "Precision", false, ""},  // before any section
        {"[Main]\nPrecisions=6\n", "Main", "Precision", false, ""},
        {"", "Main", "Precision", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value = "unchanged";
        EXPECT_EQ(ReadIniValue(c.text, c.section, c.key, &value), c.found);
        EXPECT_EQ(value, c.found ? c.value : "unchanged");
    }
}

TEST(ConvertSettings, AnIntegerSettingIsItsLeadingNumber) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"12", 12},
        {" 8", 8},
        {"12abc", 12},
        {"-6", -6},
        {"+10", 10},
        {"abc", 0},
        {"", 0},
        {"0", 0},
        {"150", 150},
        {"0x0C", 12},
        {"0XF", 15},
        {"0o14", 12},
        {"0b110", 6},
        {"0x", 0},
        {"08", 8},
        {"1 5", 1},
        {"\xB9"
         "5",
         0},
    };
    for (const Case& c : cases) EXPECT_EQ(IniInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ConvertText, TheTablesBytesAndWhatATerminalShows) {
    struct Case {
        const char* typed; // at the terminal
        const char* bytes; // in the tables
    };
#ifdef _WIN32
    // The console passes the tables' own bytes.
    const Case cases[] = {{"\xB0"
                           "C",
                           "\xB0"
                           "C"},
                          {"plain", "plain"}};
#else
    const Case cases[] = {
        {"\xC2\xB0"
         "C",
         "\xB0"
         "C"},                  // degree sign
        {"\xC2\xB5m", "\xB5m"}, // micro sign
        {"R\xC3\xA9"
         "aumur",
         "R\xE9"
         "aumur"},                // e acute
        {"\xE2\x82\xAC", "\x80"}, // the euro sign, from Windows-1252's own range
        {"\xC5\xA0", "\x8A"},     // S caron
        {"plain", "plain"},
    };
    // Bytes that are no UTF-8, or UTF-8 of what Windows-1252 cannot spell, are taken as they are.
    EXPECT_EQ(FromTerminal("\xB0"
                           "C"),
              "\xB0"
              "C");
    EXPECT_EQ(FromTerminal("\xE2\x88\x9E"), "\xE2\x88\x9E"); // infinity
    EXPECT_EQ(FromTerminal("\xC2"), "\xC2");
    EXPECT_EQ(ToTerminal("\x81"), "\xEF\xBF\xBD") << "a byte Windows-1252 leaves undefined";
#endif
    for (const Case& c : cases) {
        EXPECT_EQ(FromTerminal(c.typed), c.bytes) << c.typed;
        EXPECT_EQ(ToTerminal(c.bytes), c.typed) << c.bytes;
    }
}

} // namespace
