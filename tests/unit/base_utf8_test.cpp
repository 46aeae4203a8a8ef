// The UTF-8 of paths, and text in which UTF-8 paths stand among single-byte words.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A table for the bytes 0x80 to 0xFF that gives each byte its own value, as Latin-1 does.
struct Latin1 {
    char16_t units[128];
    Latin1() {
        for (int i = 0; i < 128; i++) units[i] = static_cast<char16_t>(0x80 + i);
    }
};

TEST(Utf8, FindsWellFormedSequencesOnly) {
    struct Case {
        const char* name;
        std::string bytes;
        size_t length;
    } cases[] = {
        {"ASCII", "A", 0},
        {"two bytes", "\xC5\x81", 2},          // U+0141
        {"three bytes", "\xE2\x82\xAC", 3},    // U+20AC
        {"four bytes", "\xF0\x9F\x98\x80", 4}, // U+1F600
        {"the last code point", "\xF4\x8F\xBF\xBF", 4},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"overlong two bytes", "\xC0\xAF", 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
        {"a surrogate", "\xED\xA0\x80", 0},
        {"a stray continuation", "\x80\x80", 0},
        {"cut short", "\xE2\x82", 0},
        {"a lead without its continuation", "\xC5\x41", 0},
        // Windows-1252 text: "Å" before a letter, and "Ã" before "©" (which does look like UTF-8).
        {"single-byte Å and a letter", "\xC5ngstr\xF6m", 0},
        {"single-byte Ã©", "\xC3\xA9", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8SequenceAt(c.bytes.c_str(), c.bytes.size()), c.length);
        EXPECT_EQ(CharacterAt(c.bytes.c_str(), c.bytes.size()), c.length ? c.length : 1u);
    }
    // Never past what is available.
    EXPECT_EQ(Utf8SequenceAt("\xE2\x82\xAC", 2), 0u);
    EXPECT_EQ(CharacterAt("\xE2\x82\xAC", 0), 0u);
    EXPECT_EQ(Utf8SequenceAt(nullptr, 4), 0u);
}

TEST(Utf8, ReadsUtf8AndSingleByteTextTogether) {
    const Latin1 latin1;
    struct Case {
        const char* name;
        std::string text;
        std::u16string withTable, withoutTable;
    } cases[] = {
        {"empty", "", u"", u""},
        {"ASCII", "C:\\APP\\", u"C:\\APP\\", u"C:\\APP\\"},
        {"a Cyrillic path", "C:\\\xD0\x9A\xD0\xBE\xD0\xBD\\", u"C:\\\x041A\x043E\x043D\\",
         u"C:\\\x041A\x043E\x043D\\"},
        {"a Polish name", "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82\xC4\x87",
         u"\x0141ukasz \x017B\x00F3\x0142\x0107", u"\x0141ukasz \x017B\x00F3\x0142\x0107"},
        {"a character beyond the first plane", "a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z", u"a\xD83D\xDE00z"},
        // A unit name in the single-byte text, then a UTF-8 path, in one message.
        {"both in one text", "The unit \xC5ngstr\xF6m in C:\\\xD0\x9A\\",
         u"The unit \x00C5ngstr\x00F6m in C:\\\x041A\\", u"The unit \xFFFDngstr\xFFFDm in C:\\\x041A\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf16FromText(c.text.c_str(), latin1.units), c.withTable);
        EXPECT_EQ(Utf16FromText(c.text.c_str()), c.withoutTable);
        EXPECT_EQ(Utf16Length(c.text.c_str()), c.withTable.size());
    }
    EXPECT_EQ(Utf16FromText(nullptr), u"");
    EXPECT_EQ(Utf16Length(nullptr), 0u);
}

TEST(Utf8, WritesUtf16BackAsUtf8) {
    struct Case {
        const char* name;
        std::u16string wide;
        std::string utf8;
    } cases[] = {
        {"ASCII", u"UNIT.DBF", "UNIT.DBF"},
        {"two-byte letters", u"\x0141\x00F3", "\xC5\x81\xC3\xB3"},
        {"three-byte letters", u"\x20AC\x041A", "\xE2\x82\xAC\xD0\x9A"},
        {"a surrogate pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", u"a\xD83D\x0062", "a\xEF\xBF\xBD\x62"},
        {"a lone low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
        {"a high surrogate at the end", u"\xD83D", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string utf8 = Utf8FromUtf16(c.wide.c_str(), c.wide.size());
        EXPECT_EQ(utf8, c.utf8);
        // What was whole comes back whole.
        if (c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(Utf16FromText(utf8.c_str()), c.wide);
        }
    }
    EXPECT_EQ(Utf8FromUtf16(nullptr, 3), "");
}

#ifdef _WIN32
TEST(Utf8, ConvertsThePlatformsWideText) {
    const std::string path = "C:\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B\\";
    std::wstring wide = WideFromUtf8(path.c_str());
    EXPECT_EQ(wide, L"C:\\\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x044B\\");
    EXPECT_EQ(Utf8FromWide(wide.c_str()), path);
    EXPECT_EQ(Utf8FromWide(nullptr), "");
}
#endif

} // namespace
