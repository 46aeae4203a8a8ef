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
        {"lbx", -1},   {"p", 8},      {"pound (LB)", 8},
        {"k", -1},     {"", -1},      {"inch                          x", -1},
        {"f", 0},      {"FOOT", 0},   {"l", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(FindTypedItem(kUnits, c.prefix), c.index) << '"' << c.prefix << '"';
    EXPECT_EQ(FindTypedItem({}, "m"), -1);
}

// A list where each rule has something to find: names, symbols in the closing parentheses and
// later words, with an item of each kind that an earlier rule or an earlier item wins over.
const std::vector<std::string> kPressure = {
    "atmosphere (atm)             ",
    "degree Fahrenheit (\xB0"
    "F)       ",
    "kgf per square centimeter    ",
    "kilopascal (kPa)             ",
    "mile per gallon (US, mpg)    ",
    "million BTU (IT) (MMBtu)     ",
    "pascal (Pa)                  ",
    "pound per square foot (psf)  ",
    "pound per square inch (psi)  ",
    "pressure-foot (x)            ",
    "stick of butter (US)         ",
    "US ton                       ",
};

TEST(TypeAheadFind, TheNameFirstThenASymbolInTheClosingParenthesesThenALaterWord) {
    struct Case {
        const char* typed;
        int index;
    };
    const Case cases[] = {
        {"p", 6},  // pascal: its name begins with p, before every symbol and word
        {"ps", 7}, // no name begins with ps; psf is the first symbol that does
        {"psi", 8},
        {"PSI", 8},
        {"kp", 3},
        {"kpa", 3}, // kgf per ... sorts first but has no symbol kp
        {"mpg", 4},
        {"us", 11}, // the name US ton before the symbol US of mpg's item
        {"US, m", 4},
        {"mmbtu", 5}, // a word goes on into the rest of the name
        {"it", 5},    // no symbol (only the closing parentheses hold them), but a later word
        {"\xB0"
         "f",
         1},
        {"fahr", 1}, // a symbol with a degree sign; a later word
        {"cent", 2},
        {"per sq", 2}, // a word, and the words after it
        {"foot", 7},
        {"inch", 8}, // later words
        {"butter", 10},
        {"(us", -1}, // the parenthesis is no part of a word
        {"square inch (psi)", 8},
        {"x", 9}, // a symbol (pressure-foot's x) before any word that begins with x
        {"ton", 11},
        {"dry", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTypedItem(kPressure, c.typed), c.index) << '"' << c.typed << '"';
    // In the first list no name begins with lb or dry: the symbol of pound (lb), a later word of
    // gallon (US dry).
    EXPECT_EQ(FindTypedItem(kUnits, "lb"), 8);
    EXPECT_EQ(FindTypedItem(kUnits, "dry"), 1);
}

TEST(TypeAheadFind, EachRuleOnItsOwnAndWhatAWholeMatchTakes) {
    struct Case {
        const char* item;
        const char* typed;
        TypedRule rule;
        bool begins; // the rule finds the item for the text
        bool whole;  // and it is all of what it matches
    };
    const Case cases[] = {
        {"kilogram (kg)        ", "kilogram (kg)", TYPED_NAME, true, true},
        {"kilogram (kg)        ", "KILOGRAM", TYPED_NAME, true, true}, // the name without its parentheses
        {"kilogram (kg)        ", "kilo", TYPED_NAME, true, false},
        {"kilogram (kg)        ", "kilogram (kg)  ", TYPED_NAME, true, false}, // blanks as listed
        {"kilogram-force (kgf) ", "kilogram", TYPED_NAME, true, false},
        {"gallon (US) (gal)", "gallon (us)", TYPED_NAME, true, true}, // without the last parentheses
        {"gallon (US) (gal)", "gallon", TYPED_NAME, true, true},      // and without those before them
        {"gallon (US) (gal)", "gallon (US", TYPED_NAME, true, false},
        {"gallon (US) (gal)", "gallon (US) ", TYPED_NAME, true, false},
        {"kilogram (kg)        ", "kg", TYPED_SYMBOL, true, true},
        {"kilogram-force (kgf) ", "kg", TYPED_SYMBOL, true, false},
        {"kilogram-force (kgf) ", "force", TYPED_WORD, true, true},
        {"kilogram-force (kgf) ", "kgf", TYPED_WORD, true, true},        // a symbol is a word as well
        {"kilogram-force (kgf) ", "kilogram", TYPED_WORD, false, false}, // the first word is no later one
        {"fluid ounce (US, fl oz)", "fl oz", TYPED_SYMBOL, true, true},
        {"fluid ounce (US, fl oz)", "fl", TYPED_SYMBOL, true, false},
        {"fluid ounce (US, fl oz)", "oz", TYPED_WORD, true, true},
        {"fluid ounce (US, fl oz)", "us", TYPED_SYMBOL, true, true},
        {"fluid ounce (US, fl oz)", "fluid ounce", TYPED_NAME, true, true},
        {"fluid ounce (US, fl oz)", "fluid ounce (US)", TYPED_NAME, false, false},
        {"degree Celsius (\xB0"
         "C) ",
         "celsius", TYPED_WORD, true, true},
        {"degree Celsius (\xB0"
         "C) ",
         "cels", TYPED_WORD, true, false},
        {"kilometer per hour (km/h)", "h", TYPED_WORD, true, true},
        {"kilometer per hour (km/h)", "km/h", TYPED_SYMBOL, true, true},
        {"kilometer per hour (km/h)", "per hour", TYPED_WORD, true, true},
        {"mile per gallon (US, mpg)", "US,", TYPED_SYMBOL, false, false}, // a symbol ends at its comma
        {"mile per gallon (US, mpg)", "mpg)", TYPED_SYMBOL, false, false},
        {"million BTU (IT) (MMBtu)", "IT", TYPED_SYMBOL, false, false},
        {"million BTU (IT) (MMBtu)", "IT", TYPED_WORD, true, true},
        {"(kg)", "kg", TYPED_SYMBOL, false, false}, // parentheses alone are the name, not a symbol
        {"meter", "", TYPED_NAME, false, false},
        {"meter", "", TYPED_WORD, false, false},
        {"\xC5ngstr\xF6m (\xC5)", "\xE5", TYPED_SYMBOL, true, true}, // case as for names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " / \"" + c.typed + "\" rule " + std::to_string(c.rule));
        EXPECT_EQ(TypedTextFinds(c.item, c.typed, c.rule), c.begins);
        EXPECT_EQ(TypedTextFinds(c.item, c.typed, c.rule, true), c.whole);
    }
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
