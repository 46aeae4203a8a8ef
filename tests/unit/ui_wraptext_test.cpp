// Breaking a message's words that are wider than the screen.
#include "ui/wraptext.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One unit per character, as a fixed-pitch font measures.
int Chars(const char*, size_t n) { return static_cast<int>(n); }

// Characters in the first n that are 'W' count twice, as a wide letter in a proportional font.
int WideW(const char* text, size_t n) {
    int w = 0;
    for (size_t i = 0; i < n; i++) w += text[i] == 'W' ? 2 : 1;
    return w;
}

std::string WithoutLineFeeds(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\n') out += c;
    return out;
}

TEST(BreakLongWords, BreaksOnlyWordsWiderThanTheLimit) {
    struct Case {
        const char* text;
        int limit;
        TextWidth width;
        const char* broken;
    } cases[] = {
        {"", 6, Chars, ""},
        {"Short words stay as they are.", 6, Chars, "Short words stay as they are."},
        {"abcdef", 6, Chars, "abcdef"},
        {"C:\\ab\\cd\\ef", 6, Chars, "C:\\ab\\\ncd\\ef"},
        // No separator in the second half of the room: cut where the room ends.
        {"abcdefghijklm", 5, Chars, "abcde\nfghij\nklm"},
        {"a\\bcdefghij", 5, Chars, "a\\bcd\nefghi\nj"},
        {"one-two-three", 5, Chars, "one-\ntwo-\nthree"},
        {"x/yy/zzzz/w", 5, Chars, "x/yy/\nzzzz/\nw"},
        // A long word among short ones, and paragraphs kept.
        {"Path:\n\nC:\\long\\folder\\name\n\nMove it.", 8, Chars,
         "Path:\n\nC:\\long\\\nfolder\\\nname\n\nMove it."},
        {"see  aaaaaaaa  end", 4, Chars, "see  aaaa\naaaa  end"},
        // The measure decides, not the count of characters.
        {"WWWabc", 6, WideW, "WWW\nabc"},
        {"WWWW", 3, WideW, "W\nW\nW\nW"},
        // One character is a piece even when it alone is wider than the limit.
        {"WW", 1, WideW, "W\nW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string broken = BreakLongWords(c.text, c.limit, c.width);
        EXPECT_EQ(broken, c.broken);
        EXPECT_EQ(WithoutLineFeeds(broken), WithoutLineFeeds(c.text)) << "every character kept, in order";
    }
    EXPECT_EQ(BreakLongWords(nullptr, 6, Chars), "");
}

TEST(BreakLongWords, EveryLineOfALongPathFits) {
    std::string path = "C:\\";
    for (int i = 0; i < 30; i++) path += "folder" + std::to_string(i) + "\\";
    path += std::string(120, 'x') + "\\";
    for (int limit : {10, 37, 80}) {
        SCOPED_TRACE(limit);
        std::string broken = BreakLongWords(path.c_str(), limit, Chars);
        EXPECT_EQ(WithoutLineFeeds(broken), path);
        size_t start = 0;
        while (start <= broken.size()) {
            size_t end = broken.find('\n', start);
            if (end == std::string::npos) end = broken.size();
            EXPECT_LE(static_cast<int>(end - start), limit) << broken.substr(start, end - start);
            EXPECT_GT(end - start, 0u);
            start = end + 1;
        }
    }
}

// One unit per letter of UTF-8 text, as a fixed-pitch font measures the letters it shows; the
// bytes of a letter cut short show nothing and take no room.
int Letters(const char* text, size_t n) {
    int letters = 0;
    for (size_t i = 0; i < n; i += CharacterAt(text + i, n - i))
        if (static_cast<unsigned char>(text[i]) < 0x80 || Utf8SequenceAt(text + i, n - i)) letters++;
    return letters;
}

TEST(BreakLongWords, KeepsEachLetterOfAUtf8PathWhole) {
    // C:\Программы\Конвертер\UNIT.DBF: nine Cyrillic letters of two bytes in each folder.
    const std::string program = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B";
    const std::string converter = "\xD0\x9A\xD0\xBE\xD0\xBD\xD0\xB2\xD0\xB5\xD1\x80\xD1\x82\xD0\xB5\xD1\x80";
    const std::string path = "C:\\" + program + "\\" + converter + "\\UNIT.DBF";
    struct Case {
        int limit;
        std::string broken;
    } cases[] = {
        // Ten letters to a line; no backslash lies in the second half of the first line's room.
        {10, "C:\\" + program.substr(0, 14) + "\n" + program.substr(14) + "\\" + converter.substr(0, 14) +
                 "\n" + converter.substr(14) + "\\UNIT.DB\nF"},
        // Four letters to a line: the cuts fall between letters, never inside one.
        {4, "C:\\\n" + program.substr(0, 8) + "\n" + program.substr(8, 8) + "\n" + program.substr(16) + "\\" +
                converter.substr(0, 4) + "\n" + converter.substr(4, 8) + "\n" + converter.substr(12) +
                "\\\n" + "UNIT\n.DBF"},
        // Twelve: the first folder fills the first line; the backslash after the second ends one.
        {12, "C:\\" + program + "\n\\" + converter + "\\\nUNIT.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string broken = BreakLongWords(path.c_str(), c.limit, Letters);
        EXPECT_EQ(broken, c.broken);
        EXPECT_EQ(WithoutLineFeeds(broken), path);
        // Every line is whole UTF-8 and fits.
        size_t start = 0;
        while (start <= broken.size()) {
            size_t end = broken.find('\n', start);
            if (end == std::string::npos) end = broken.size();
            std::string line = broken.substr(start, end - start);
            for (size_t i = 0; i < line.size(); i += CharacterAt(&line[i], line.size() - i))
                EXPECT_FALSE((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
                    << "a line begins inside a letter";
            EXPECT_LE(Letters(line.c_str(), line.size()), c.limit) << line;
            start = end + 1;
        }
    }
}

} // namespace

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(WrapLines, FewestLinesThenTheBestBreaks) {
    struct Case {
        const char* text;
        int limit;
        TextWidth width;
        const char* wrapped;
    } cases[] = {
        {"", 10, Chars, ""},
        {"1 mile = 1609.344 meter", 23, Chars, "1 mile = 1609.344 meter"},
        // The clause first, then after the equals sign, then the earlier lines full.
        {"0 F = 255 K; a step of 1 = 0.5 K", 20, Chars, "0 F = 255 K;\na step of 1 = 0.5 K"},
        {"0 F = 255 K; a step of 1 = 0.5 K", 31, Chars, "0 F = 255 K;\na step of 1 = 0.5 K"},
        {"1 gallon (US) per 100 miles = 42.5143707430272 kilometer per liter", 40, Chars,
         "1 gallon (US) per 100 miles =\n42.5143707430272 kilometer per liter"},
        {"aa bb cc dd ee", 8, Chars, "aa bb cc\ndd ee"},
        // A better break only where it takes no more lines.
        {"a = bbbbbbbb cc", 11, Chars, "a =\nbbbbbbbb cc"},
        {"a = bb cc dd ee", 9, Chars, "a = bb cc\ndd ee"},
        {"x; yy zz ww vv", 8, Chars, "x; yy zz\nww vv"},
        // As many lines as it takes; of equal breaks, the earlier lines fuller.
        {"one two three four five six", 9, Chars, "one two\nthree\nfour five\nsix"},
        // Runs of blanks become one line feed; line feeds in the text stay.
        {"aaa   bbb", 5, Chars, "aaa\nbbb"},
        {"ab\ncd ef", 5, Chars, "ab\ncd ef"},
        // A word wider than the limit is broken into pieces.
        {"see abcdefghij end", 5, Chars, "see\nabcde\nfghij\nend"},
        // The measure decides.
        {"WW a b", 4, WideW, "WW\na b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string wrapped = WrapLines(c.text, c.limit, c.width);
        EXPECT_EQ(wrapped, c.wrapped);
        for (const std::string& line : Lines(wrapped))
            EXPECT_LE(c.width(line.c_str(), line.size()), c.limit) << line;
    }
    EXPECT_EQ(WrapLines(nullptr, 6, Chars), "");
}
