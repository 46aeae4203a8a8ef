// One quantity in every unit of a category: the rows as the Conversion page would convert to
// each unit, the notes of units without a result, and the table as tab-separated text.
#include "catalogue/everyunit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Length with the meter as base, two faulty units and two without amount; Temperature in
// kelvin with the two offset scales; Fuel with a reciprocal unit. IDs in the order listed.
const std::vector<ListedUnit> kLength = {
    {1, "angstrom", {"1.000000000000000E-010", "", ""}},
    {2, "foot", {"3.048000000000000E-001", "", ""}},
    {3, "hex", {"0x10", "", ""}},
    {4, "inch", {"2.540000000000000E-002  ", "", ""}},
    {5, "light-year", {"9.460730472580800E+015", "", ""}},
    {6, "meter", {"1", "", ""}},
    {7, "nothing", {"      ", "", ""}},
    {8, "unstored", {"", "", ""}},
    {9, "odd offset", {"1", "abc", ""}},
};
const std::vector<ListedUnit> kTemperature = {
    {20, "degree Celsius", {"1", "273.15", "N"}},
    {21, "degree Fahrenheit", {"5.555555555555556E-001", "459.67", ""}},
    {22, "kelvin", {"1", "", ""}},
};
const std::vector<ListedUnit> kFuel = {
    {30, "km per liter", {"1", "", ""}},
    {31, "liter per 100 km", {"100", "", "Y"}},
};

std::string HexFault() { return "The unit \"hex\" has the amount \"0x10\", which is not a positive number."; }
std::string OffsetFault() { return "The unit \"odd offset\" has the offset \"abc\", which is not a number."; }
const char kNotFinite[] = "The result is not a finite number";

// "unit=quantity" or "unit:note" for each row.
std::vector<std::string> Shown(const EveryUnitTable& table) {
    std::vector<std::string> shown;
    for (const EveryUnitRow& row : table.rows) {
        EXPECT_TRUE(row.quantity.empty() != row.note.empty())
            << row.unit << ": a quantity or a note, never both";
        shown.push_back(row.quantity.empty() ? row.unit + ":" + row.note : row.unit + "=" + row.quantity);
    }
    return shown;
}

} // namespace

TEST(EveryUnit, EachListedUnitShowsTheQuantityAsThePageConvertsItOrWhyNot) {
    const NumberStyle usual;
    const NumberStyle comma6 = {6, ','};
    const struct Case {
        const char* what;
        const std::vector<ListedUnit>* units;
        long source;
        double quantity;
        NumberStyle style;
        std::vector<std::string> rows;
    } cases[] = {
        {"2.5 foot",
         &kLength,
         2,
         2.5,
         usual,
         {"angstrom=7620000000", "foot=2.5", "hex:" + HexFault(), "inch=30",
          "light-year=8.05434635526757e-017", "meter=0.762", "nothing:nothing has no amount",
          "unstored:unstored has no amount", "odd offset:" + OffsetFault()}},
        {"six digits with a comma",
         &kLength,
         4,
         1,
         comma6,
         {"angstrom=2,54e+008", "foot=0,0833333", "hex:" + HexFault(), "inch=1", "light-year=2,68478e-018",
          "meter=0,0254", "nothing:nothing has no amount", "unstored:unstored has no amount",
          "odd offset:" + OffsetFault()}},
        {"a result beyond a double",
         &kLength,
         5,
         1e290,
         usual,
         {std::string("angstrom:") + kNotFinite, "foot=3.10391419704095e+306", "hex:" + HexFault(),
          "inch=3.72469703644913e+307", "light-year=1e+290", "meter=9.4607304725808e+305",
          "nothing:nothing has no amount", "unstored:unstored has no amount", "odd offset:" + OffsetFault()}},
        {"100 degree Celsius",
         &kTemperature,
         20,
         100,
         usual,
         {"degree Celsius=100", "degree Fahrenheit=212", "kelvin=373.15"}},
        {"-40 degree Fahrenheit with a comma",
         &kTemperature,
         21,
         -40,
         {15, ','},
         {"degree Celsius=-40", "degree Fahrenheit=-40", "kelvin=233,15"}},
        {"5 liter per 100 km", &kFuel, 31, 5, usual, {"km per liter=20", "liter per 100 km=5"}},
        {"a reciprocal 0 has no base value",
         &kFuel,
         31,
         0,
         usual,
         {std::string("km per liter:") + kNotFinite, std::string("liter per 100 km:") + kNotFinite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EveryUnitTable table = ConvertToEveryUnit(c.quantity, c.source, *c.units, c.style);
        EXPECT_TRUE(table.sourceConverts);
        EXPECT_EQ(Shown(table), c.rows);
    }
}

TEST(EveryUnit, ASourceUnitThatDoesNotConvertOrIsNotListedGivesNoRows) {
    const struct Case {
        const char* what;
        long source;
    } cases[] = {{"faulty amount", 3},
                 {"blank amount", 7},
                 {"no record", 8},
                 {"faulty offset", 9},
                 {"not listed", 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EveryUnitTable table = ConvertToEveryUnit(1, c.source, kLength, NumberStyle());
        EXPECT_FALSE(table.sourceConverts);
        EXPECT_TRUE(table.rows.empty());
    }
}

TEST(EveryUnit, TheTextHasATitleLineAndALinePerRowWithTheNoteColumnOnlyWhenNeeded) {
    const struct Case {
        const char* what;
        std::vector<ListedUnit> units;
        long source;
        std::string text;
    } cases[] = {
        {"no notes",
         {{1, "meter", {"1", "", ""}}, {2, "foot", {"0.3048", "", ""}}},
         2,
         "Unit\tQuantity\r\nmeter\t0.3048\r\nfoot\t1\r\n"},
        {"a note",
         {{1, "meter", {"1", "", ""}}, {2, "none", {"", "", ""}}},
         1,
         "Unit\tQuantity\tNote\r\nmeter\t1\t\r\nnone\t\tnone has no amount\r\n"},
        {"tabs and line breaks in a name",
         {{1, "a\tb", {"1", "", ""}}, {2, "c\r\nd", {"2", "", ""}}},
         1,
         "Unit\tQuantity\r\na b\t1\r\nc  d\t0.5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EveryUnitTable table = ConvertToEveryUnit(1, c.source, c.units, NumberStyle());
        EXPECT_EQ(EveryUnitText(table), c.text);
        EXPECT_EQ(HasNotes(table), c.text.find("Note") != std::string::npos);
    }
}
