// The text a user types into a list, and the item that text finds.
#include "ui/typeahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Items as a sorted list box holds them: NAME fields at their full width.
const std::vector<std::string> kUnits = {
    "foot                         ", "gallon (US dry)              ", "gallon (US)                  ",
    "inch                         ", "league (land)                ", "Mile (nautical)              ",
    "mile                         ", "millimeter                   ", "pound (lb)                   ",
};

TEST(TypeAheadText, KeysWithinThePauseExtendTheTextAndAPauseStartsAgain) {
    struct Key {
        char c; // '\b' for Backspace
        std::uint32_t time;
        const char* text; // the text afterwards
    };
    const Key keys[] = {
        {'m', 1000, "m"},        {'i', 1400, "mi"},        {'l', 2400, "mil"}, // 1000 ms apart still extends
        {'\b', 3000, "mi"},      {'\b', 3100, "m"},        {'\b', 3200, ""},
        {'\b', 3300, ""},        {'g', 3400, "g"},         {'a', 4401, "a"}, // 1001 ms: a new search
        {'\b', 6000, ""},                                                    // nothing left after a pause
        {'x', 0xFFFFFF00u, "x"}, {'y', 0x00000100u, "xy"},                   // across the clock's wrap
    };
    TypeAhead typed;
    for (const Key& key : keys) {
        if (key.c == '\b')
            typed.Backspace(key.time);
        else
            typed.Type(key.c, key.time);
        EXPECT_EQ(typed.Text(), key.text) << "key '" << key.c << "' at " << key.time;
    }
    typed.Reset();
    EXPECT_EQ(typed.Text(), "");
    typed.Type('k', 0xFFFFFF10u);
    EXPECT_EQ(typed.Text(), "k") << "Reset forgets the text; the next key starts a new one";
}

TEST(TypeAheadFind, FirstItemInListOrderThatBeginsWithTheTextIgnoringCase) {
    struct Case {
        const char* prefix;
        int index;
    };
    const Case cases[] = {
        {"m", 5},      {"mi", 5},     {"mil", 5},
        {"MILE ", 5},  {"mile  ", 6}, {"mill", 7},
        {"mile (", 5}, {"gal", 1},    {"gallon (US)", 2},
        {"lb", -1},    {"p", 8},      {"pound (LB)", 8},
        {"k", -1},     {"", -1},      {"inch                          x", -1},
        {"f", 0},      {"FOOT", 0},   {"l", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(FindTypedItem(kUnits, c.prefix), c.index) << '"' << c.prefix << '"';
    EXPECT_EQ(FindTypedItem({}, "m"), -1);
}

TEST(TypeAheadFind, LatinLettersOfWindows1252FoldTheirCase) {
    struct Case {
        const char* text;
        const char* prefix;
        bool begins;
    };
    const Case cases[] = {
        {"\xC5ngstr\xF6m", "\xE5ng", true}, // Å and å
        {"\xE5ngstr\xF6m", "\xC5NG", true},
        {"\xD7 sign", "\xF7", false}, // × and ÷ are no letters
        {"\x8A", "\x9A", true},       // Š and š
        {"\x9F", "\xFF", true},       // Ÿ and ÿ
        {"ab", "abc", false},         // a text shorter than the prefix
        {"abc", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(BeginsWithIgnoringCase(c.text, c.prefix), c.begins) << c.text;
}

} // namespace
