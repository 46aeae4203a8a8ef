// Number text and the string class.
#include "base/cstring.h"
#include "base/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string General15(double v) {
    char buf[40];
    FormatGeneral(v, 15, buf, sizeof buf);
    return buf;
}

const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(NumberText, WritesFifteenDigitsWithAThreeDigitExponent) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},
        {0.3048 / 0.0254, "12"},
        {1.0 / 12, "0.0833333333333333"},
        {1.0 / 3, "0.333333333333333"},
        {1609.344, "1609.344"},
        {0, "0"},
        {-2.5, "-2.5"},
        {1000, "1000"},
        {1e14, "100000000000000"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1e+015"},
        {1e20, "1e+020"},
        {1.5e100, "1.5e+100"},
        {0.0001, "0.0001"},
        {0.00001, "1e-005"},
        {1.5e-7, "1.5e-007"},
        {1e-300, "1e-300"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(General15(c.value), c.text);
    }
    char small[4];
    EXPECT_EQ(FormatGeneral(1e20, 15, small, sizeof small), 6);
    EXPECT_STREQ(small, "1e+");
}

TEST(NumberText, ExchangeAcceptsOneWholeNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0},         {"0.0", 0},       {"00", 0},         {"0e5", 0},      {".5", 0.5},
        {"5.", 5},        {"1e3", 1000},    {"1E3", 1000},     {"1d3", 1000},   {"1D3", 1000},
        {"1e+3", 1000},   {"1e-3", 0.001},  {"  2.5  ", 2.5},  {"\t2.5\t", 2.5}, {"+5", 5},
        {"-5", -5},       {"1609.344", 1609.344},
        // Only the first 31 characters are read: what follows them does not count.
        {"1.5                            x", 1.5},
        {"1234567890123456789012345678901234", 1234567890123456789012345678901.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -77;
        EXPECT_TRUE(ParseExchangeNumber(c.text, &v));
        EXPECT_DOUBLE_EQ(v, c.value);
    }
}

TEST(NumberText, ExchangeRefusesAnythingElseAndKeepsTheValue) {
    const char* cases[] = {
        "",      "   ",  "\t",  "abc",  "12abc", "-0",  ".0",   "+0",   "1,5",  "1e",    "1e+",
        "e3",    ".",    "+",   "-",    "0x10",  "inf", "nan",  "1 2",  "1.5\n", "1e999", "1e-999",
        "1.5.2", "--1",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        double v = -77;
        EXPECT_FALSE(ParseExchangeNumber(text, &v));
        EXPECT_EQ(v, -77);
    }
    double v = -77;
    EXPECT_FALSE(ParseExchangeNumber(nullptr, &v));
}

TEST(CStringTest, TrimsFindsAndFormats) {
    CString s("  Inch \t\r\n");
    s.TrimRight();
    EXPECT_EQ(s, "  Inch");
    s.TrimLeft();
    EXPECT_EQ(s, "Inch");
    EXPECT_EQ(s.GetLength(), 4);
    CString hide("  Y");
    EXPECT_EQ(hide.Find('Y'), 2);
    EXPECT_EQ(CString("y").Find('Y'), -1);
    EXPECT_EQ(CString("Fuel_Economy").Find("_E"), 4);
    CString f;
    f.Format("%s_%d", "Last", 42);
    EXPECT_STREQ(f, "Last_42");
    EXPECT_TRUE(CString("abc") != "abd");
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_EQ(CString("Length").Left(3) + CString("Mid").Mid(1), "Lenid");
}

TEST(CStringTest, FillsThroughABuffer) {
    CString s("old text");
    char* p = s.GetBuffer(20);
    strcpy(p, "new");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "new");
    EXPECT_EQ(s.GetLength(), 3);
    s = s.GetString() + 1; // assigning from its own storage
    EXPECT_EQ(s, "ew");
}
