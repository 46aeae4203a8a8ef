// How a unit's stored texts read for every page: the amount, offset and flag, the sentence that
// tells of a faulty unit, which units have been told of, and the Unit Manager's line.
#include "catalogue/unitread.h"

#include "base/numtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Show(const UnitTexts& t) {
    return "\"" + t.amount + "\" \"" + t.offset + "\" \"" + t.reciprocal + "\"";
}

std::string AmountFault(const std::string& unit, const std::string& stored) {
    return "The unit \"" + unit + "\" has the amount \"" + stored + "\", which is not a positive number.";
}
std::string OffsetFault(const std::string& unit, const std::string& stored) {
    return "The unit \"" + unit + "\" has the offset \"" + stored + "\", which is not a number.";
}
std::string FlagFault(const std::string& unit, const std::string& stored) {
    return "The unit \"" + unit + "\" has the reciprocal flag \"" + stored + "\", which is neither Y nor N.";
}
const char kCorrectIt[] = "\n\nCorrect it on the Unit Manager page: select the unit and click Edit Unit.";
const char kCorrectThem[] =
    "\n\nCorrect them on the Unit Manager page: select each unit and click Edit Unit.";

} // namespace

TEST(UnitRead, ReadsTheAmountTheOffsetAndTheFlag) {
    struct Case {
        UnitTexts texts;
        StoredAmount amount;
        bool offsetIntact;
        double amountValue, offsetValue;
        bool reciprocal;
    } cases[] = {
        {{"1.609344000000000E+003", "", ""}, StoredAmount::Intact, true, 1609.344, 0, false},
        {{"1.000000000000000E+000      ", "                       ", "N"},
         StoredAmount::Intact,
         true,
         1,
         0,
         false},
        // The number the text begins with; what follows it is ignored.
        {{"1.5 metres", "", ""}, StoredAmount::Intact, true, 1.5, 0, false},
        {{"\t2.5e-3x", "", ""}, StoredAmount::Intact, true, 0.0025, 0, false},
        {{"", "", ""}, StoredAmount::Blank, true, 0, 0, false},
        {{"                      ", "", ""}, StoredAmount::Blank, true, 0, 0, false},
        {{"0x10", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"0.000000000000000E+000", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"-1.5 metres", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"1e400", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"1e-400", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"metres", "", ""}, StoredAmount::Faulty, true, 0, 0, false},
        {{"1", "2.731500000000000E+002 ", "N"}, StoredAmount::Intact, true, 1, 273.15, false},
        {{"1", "273.15 K", ""}, StoredAmount::Intact, true, 1, 273.15, false},
        {{"1", "-4.596700000000000E+002", ""}, StoredAmount::Intact, true, 1, -459.67, false},
        {{"1", "abc", ""}, StoredAmount::Intact, false, 1, 0, false},
        {{"1", "1e400", ""}, StoredAmount::Intact, false, 1, 0, false},
        {{"100", "", "Y"}, StoredAmount::Intact, true, 100, 0, true},
        {{"100", "", " Y "}, StoredAmount::Intact, true, 100, 0, true},
        {{"100", "", "y"}, StoredAmount::Intact, true, 100, 0, false},
        {{"", "abc", "Y"}, StoredAmount::Blank, false, 0, 0, true},
        {{"abc", "abc", ""}, StoredAmount::Faulty, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.texts));
        UnitReading r = ReadUnit(c.texts);
        EXPECT_EQ(r.amount, c.amount);
        EXPECT_EQ(r.offsetIntact, c.offsetIntact);
        EXPECT_DOUBLE_EQ(r.scale.amount, c.amountValue);
        EXPECT_DOUBLE_EQ(r.scale.offset, c.offsetValue);
        EXPECT_EQ(r.scale.reciprocal, c.reciprocal);
        EXPECT_EQ(r.Converts(), c.amount == StoredAmount::Intact && c.offsetIntact);
        EXPECT_EQ(r.Faulty(), c.amount == StoredAmount::Faulty || !c.offsetIntact);
    }
}

TEST(UnitRead, DescribesAFaultyUnitByItsFaultyText) {
    struct Case {
        const char* name;
        UnitTexts texts;
        std::string sentence;
    } cases[] = {
        {"hex", {"0x10", "", ""}, AmountFault("hex", "0x10")},
        {"zero", {"0.000000000000000E+000", "", ""}, AmountFault("zero", "0.000000000000000E+000")},
        {"negative", {" \t-1.5 metres  \r\n", "", ""}, AmountFault("negative", "-1.5 metres")},
        {"letters", {"abc                   ", "", ""}, AmountFault("letters", "abc")},
        {"gas mark", {"2", "  abc  ", "N"}, OffsetFault("gas mark", "abc")},
        {"hot", {"1.5 metres", "1e400", ""}, OffsetFault("hot", "1e400")},
        // Both wrong: the amount is told of.
        {"both", {"-1", "abc", ""}, AmountFault("both", "-1")},
        {"pace", {"16.7", "", "X"}, FlagFault("pace", "X")},
        {"wide", {"1", "", " YN "}, FlagFault("wide", "YN")},
        {"offset first", {"1", "abc", "X"}, OffsetFault("offset first", "abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadUnit(c.texts).Faulty());
        EXPECT_EQ(DescribeUnitFault(c.name, c.texts), c.sentence);
    }
}

TEST(UnitRead, ToldUnitsAreToldOnceWithTheirTextsUntilCleared) {
    const UnitTexts one{"1.000000000000000E+000", "", ""};
    const UnitTexts blank{"                      ", "", ""};
    const UnitTexts zero{"0.000000000000000E+000", "", ""};
    const UnitTexts minusZero{"-0", "", ""};
    const UnitTexts hex{"0x10", "", ""};
    const UnitTexts letters{"abc", "", ""};
    const UnitTexts badOffset{"1", "abc", ""};
    const UnitTexts metres{"1.5 metres", "", ""};
    struct Step {
        const char* what;
        CalculationUnit source, target;
        std::string message;
        bool clearFirst;
    } steps[] = {
        {"intact units", {1, "one", &one}, {6, "metres", &metres}, "", false},
        {"a blank amount is not told", {1, "one", &one}, {2, "blank", &blank}, "", false},
        {"the target",
         {1, "one", &one},
         {3, "zero", &zero},
         AmountFault("zero", "0.000000000000000E+000") + kCorrectIt,
         false},
        {"told already", {3, "zero", &zero}, {1, "one", &one}, "", false},
        {"a new one beside a told one",
         {4, "hex", &hex},
         {3, "zero", &zero},
         AmountFault("hex", "0x10") + kCorrectIt,
         false},
        {"one unit as source and target",
         {5, "letters", &letters},
         {5, "letters", &letters},
         AmountFault("letters", "abc") + kCorrectIt,
         false},
        {"two at once, the source first",
         {7, "gas mark", &badOffset},
         {3, "zero", &minusZero},
         OffsetFault("gas mark", "abc") + "\n" + AmountFault("zero", "-0") + kCorrectThem,
         false},
        {"told again after a clear",
         {4, "hex", &hex},
         {3, "zero", &zero},
         AmountFault("hex", "0x10") + "\n" + AmountFault("zero", "0.000000000000000E+000") + kCorrectThem,
         true},
        {"and then once only", {3, "zero", &zero}, {4, "hex", &hex}, "", false},
    };
    CToldUnits told;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.clearFirst) told.Clear();
        const CalculationUnit units[] = {s.source, s.target};
        EXPECT_EQ(told.Tell(units, 2), s.message);
    }
}

TEST(UnitRead, TheUnitManagersLineSaysWhatOneUnitIsInTheBaseUnit) {
    struct Case {
        const char* name;
        const char* amount;
        const char* base;
        const char* line;
    } cases[] = {
        {"mile", "1.609344000000000E+003", "meter", "1 mile = 1609.344 meter"},
        {"meter", "1.000000000000000E+000", "meter", "1 meter = 1 meter"},
        {"sixteen", "1.234567890123456E+000", "meter", "1 sixteen = 1.23456789012346 meter"},
        {"lower", "2", "", "1 lower = 2"},
        {"step", "1.5 metres", "meter", "1 step = 1.5 meter"},
        {"tiny", "1e-300", "meter", "1 tiny = 1e-300 meter"},
        {"blank", "                      ", "meter", "blank has no amount"},
        {"empty", "", "", "empty has no amount"},
        {"letters", "abc", "meter", "letters has no amount"},
        {"zero", "0.000000000000000E+000", "meter", "zero has no amount"},
        {"negative", "-1", "meter", "negative has no amount"},
        {"hex", "0x10", "meter", "hex has no amount"},
        {"huge", "1e400", "meter", "huge has no amount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeUnitLine(c.name, {c.amount, "", ""}, c.base), c.line);
    }
}

TEST(UnitRead, TheBaseUnitIsOneWhoseAmountReadsAsExactlyOne) {
    struct Case {
        const char* amount;
        bool base;
    } cases[] = {
        {"1.000000000000000E+000", true},
        {" 1 ", true},
        {"1 metre", true},
        {"1e0", true},
        {"1.000000000000001E+000", false},
        {"2", false},
        {"", false},
        {"abc", false},
        {"0", false},
        {"-1", false},
        {"0x1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(IsBaseUnit({c.amount, "", ""}), c.base);
    }
}

// A scale's line gives its zero and its step, a reciprocal unit's what 1 of it is; each number is
// the base value the Conversion page converts through.
TEST(UnitRead, TheUnitManagersLineGivesTheRelationOfScalesAndReciprocalUnits) {
    struct Case {
        const char* name;
        UnitTexts texts;
        const char* base;
        const char* line;
    } cases[] = {
        {"degree Fahrenheit",
         {"5.555555555555556E-001", "4.596700000000000E+002", "N"},
         "kelvin",
         "0 degree Fahrenheit = 255.372222222222 kelvin; a step of 1 = 0.555555555555556 kelvin"},
        {"degree Celsius",
         {"1", "273.15", ""},
         "kelvin",
         "0 degree Celsius = 273.15 kelvin; a step of 1 = 1 kelvin"},
        // A scale's relations leave out the symbols that end the names, not a name's other words.
        {"degree Fahrenheit (\xB0"
         "F)",
         {"5.555555555555556E-001", "4.596700000000000E+002", "N"},
         "kelvin (K)",
         "0 degree Fahrenheit = 255.372222222222 kelvin; a step of 1 = 0.555555555555556 kelvin"},
        {"scale (US) (s)", {"2", "1", ""}, "(K)", "0 scale (US) = 2 (K); a step of 1 = 2 (K)"},
        {"below", {"2", "-10", ""}, "", "0 below = -20; a step of 1 = 2"},
        // An offset that reads as 0 is no offset.
        {"plain", {"3", "0.000", ""}, "meter", "1 plain = 3 meter"},
        {"liter per 100 kilometers",
         {"1.000000000000000E+002", "", "Y"},
         "kilometer per liter",
         "1 liter per 100 kilometers = 100 kilometer per liter"},
        {"gallon (US) per 100 miles",
         {"4.251437074302720E+001", "", "Y"},
         "kilometer per liter",
         "1 gallon (US) per 100 miles = 42.5143707430272 kilometer per liter"},
        {"minute per kilometer",
         {"16.666666666666668", "", "Y"},
         "meter per second",
         "1 minute per kilometer = 16.6666666666667 meter per second"},
        // A reciprocal unit with an offset: its amount over 1 plus the offset.
        {"shifted", {"10", "1", "Y"}, "base", "1 shifted = 5 base"},
        {"pole", {"10", "-1", "Y"}, "base", "1 pole gives no finite number"},
        {"far", {"1e300", "1e300", ""}, "base", "0 far gives no finite number; a step of 1 = 1e+300 base"},
        // An intact amount beside an offset that cannot be right: the fault, as the Conversion
        // page tells it.
        {"gas mark",
         {"1", "abc", ""},
         "kelvin",
         "The unit \"gas mark\" has the offset \"abc\", which is not a number."},
        {"nothing", {"", "273.15", ""}, "kelvin", "nothing has no amount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeUnitLine(c.name, c.texts, c.base), c.line);
    }
}

TEST(UnitRead, TheBaseUnitHasNoOffsetAndIsNotReciprocal) {
    struct Case {
        UnitTexts texts;
        bool base;
    } cases[] = {
        {{"1", "", ""}, true},        {{"1", "", "N"}, true},        {{"1", "0", "N"}, true},
        {{"1", "273.15", ""}, false}, {{"1", "-1e-300", ""}, false}, {{"1", "", "Y"}, false},
        {{"1", "abc", ""}, false},    {{"2", "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.amount + "|" + c.texts.offset + "|" + c.texts.reciprocal);
        EXPECT_EQ(IsBaseUnit(c.texts), c.base);
    }
}

// The Conversion page converts with a unit exactly when the Unit Manager's line gives it an
// amount, and the line shows the amount the page converts with.
TEST(UnitRead, TheLineAndTheCalculationReadEveryAmountTextAlike) {
    const std::vector<std::string> texts = {
        "1.609344000000000E+003",
        "1.5 metres",
        "  .5",
        "2,5",
        "1e-310",
        "1e-400",
        "1e400",
        "-0",
        "+3 ",
        "0x10",
        "abc",
        "",
        " ",
        "1d2",
        "1.",
        ".",
        "-",
        "7 x 2",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        UnitReading r = ReadUnit({text, "", ""});
        std::string line = DescribeUnitLine("u", {text, "", ""}, "");
        EXPECT_EQ(r.Converts(), line != "u has no amount") << line;
        if (!r.Converts()) continue;
        char number[64];
        FormatGeneral(r.scale.amount, 15, number, sizeof number);
        EXPECT_EQ(line, std::string("1 u = ") + number);
    }
}

// A flag that is neither blank, N nor Y makes the unit faulty: it converts to nothing and is told
// of once for each text it has, as an offset that is no number is.
TEST(UnitRead, AReciprocalFlagThatIsNeitherBlankNorNOrYIsAFault) {
    struct Case {
        UnitTexts texts;
        bool faulty;
    } cases[] = {
        {{"100", "", "Y"}, false}, {{"100", "", "N"}, false}, {{"100", "", " "}, false},
        {{"100", "", "X"}, true},  {{"100", "", "n"}, true},  {{"100", "", "YY"}, true},
        {{"", "", "X"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.texts));
        UnitReading r = ReadUnit(c.texts);
        EXPECT_EQ(r.reciprocalIntact, !c.faulty);
        EXPECT_EQ(r.Faulty(), c.faulty);
        EXPECT_EQ(r.Converts(), !c.faulty && r.amount == StoredAmount::Intact);
    }
    const UnitTexts x{"16.7", "", "X"}, z{"16.7", "", "Z"}, one{"1", "", "N"};
    CToldUnits told;
    const CalculationUnit first[] = {{8, "pace", &x}, {1, "one", &one}};
    EXPECT_EQ(told.Tell(first, 2), FlagFault("pace", "X") + kCorrectIt);
    EXPECT_EQ(told.Tell(first, 2), "");
    const CalculationUnit changed[] = {{1, "one", &one}, {8, "pace", &z}};
    EXPECT_EQ(told.Tell(changed, 2), FlagFault("pace", "Z") + kCorrectIt);
}
