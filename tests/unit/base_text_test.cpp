// Number text and the string class.
#include "base/cstring.h"
#include "base/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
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
        {"0", 0},
        {"0.0", 0},
        {"00", 0},
        {"0e5", 0},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E3", 1000},
        {"1d3", 1000},
        {"1D3", 1000},
        {"1e+3", 1000},
        {"1e-3", 0.001},
        {"  2.5  ", 2.5},
        {"\t2.5\t", 2.5},
        {"+5", 5},
        {"-5", -5},
        {"1609.344", 1609.344},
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
        "",  "   ", "\t", "abc",  "12abc", "-0",  ".0",  "+0",    "1,5",   "1e",     "1e+",   "e3",
        ".", "+",   "-",  "0x10", "inf",   "nan", "1 2", "1.5\n", "1e999", "1e-999", "1.5.2", "--1",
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

TEST(NumberText, ExchangeWithADecimalCommaReadsTheCommaAndRefusesThePoint) {
    struct Case {
        const char* text;
        bool passes;
        double value;
    } cases[] = {
        {"1,5", true, 1.5},    {"  2,5 ", true, 2.5}, {",5", true, 0.5},      {"0", true, 0},
        {"0,0", true, 0},      {"1e3", true, 1000},   {"-1,5D2", true, -150}, {"12", true, 12},
        {"1.5", false, 0},     {"1,5.2", false, 0},   {"1,5,2", false, 0},    {"1.000,5", false, 0},
        {",0", false, 0},      {"-0", false, 0},      {"", false, 0},         {"abc", false, 0},
        {"1,5e999", false, 0}, {"1 ,5", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -77;
        EXPECT_EQ(ParseExchangeNumber(c.text, &v, ','), c.passes);
        EXPECT_DOUBLE_EQ(v, c.passes ? c.value : -77);
    }
    // The point keeps its own rules: the comma is the one refused.
    double v = -77;
    EXPECT_FALSE(ParseExchangeNumber("1,5", &v, '.'));
    EXPECT_TRUE(ParseExchangeNumber("1.5", &v, '.'));
    EXPECT_EQ(v, 1.5);
}

TEST(NumberText, AWrittenNumberTakesTheSeparatorInPlaceOfItsPoint) {
    struct Case {
        double value;
        char separator;
        const char* text;
    } cases[] = {
        {1.5, ',', "1,5"},     {-0.0833333333333333, ',', "-0,0833333333333333"},
        {12, ',', "12"},       {1.5e-7, ',', "1,5e-007"},
        {1e20, ',', "1e+020"}, {1.5, '.', "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[40];
        FormatGeneral(c.value, 15, text, sizeof text);
        SetDecimalSeparator(text, c.separator);
        EXPECT_STREQ(text, c.text);
        // What is written reads back with the same separator.
        double back = 0;
        EXPECT_TRUE(ParseExchangeNumber(text, &back, c.separator));
        EXPECT_DOUBLE_EQ(back, c.value);
    }
}

TEST(CStringTest, TrimsFindsAndCompares) {
    CString s("  Inch \t\r\n");
    s.TrimRight();
    EXPECT_EQ(s, "  Inch");
    CString hide("  Y");
    EXPECT_EQ(hide.Find('Y'), 2);
    EXPECT_EQ(CString("y").Find('Y'), -1);
    EXPECT_TRUE(CString("abc") != "abd");
}

TEST(CStringTest, AssignsFromItsOwnText) {
    CString s("new");
    s = static_cast<const char*>(s) + 1;
    EXPECT_EQ(s, "ew");
}
