// Number text, amount text, key text and the string class.
#include "catalogue/amount.h"
#include "catalogue/cstring.h"
#include "catalogue/keytext.h"
#include "catalogue/numtext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Amount(double v) {
    char buf[40];
    FormatAmount(v, buf, sizeof buf);
    return buf;
}

std::string General15(double v) {
    char buf[40];
    FormatGeneral(v, 15, buf, sizeof buf);
    return buf;
}

const double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(AmountText, WritesTwentyTwoCharactersWithAThreeDigitExponent) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1609.344, "1.609344000000000E+003"},
        {1, "1.000000000000000E+000"},
        {0.0254, "2.540000000000000E-002"},
        {0.3048, "3.048000000000000E-001"},
        {1e20, "1.000000000000000E+020"},
        {1e-300, "1.000000000000000E-300"},
        {DBL_MAX, "1.797693134862316E+308"},
        {5e-324, "4.940656458412465E-324"},
        {123456789012345678.0, "1.234567890123457E+017"},
        {0.1234567890123456, "1.234567890123456E-001"},
        {0, "0.000000000000000E+000"},
        {-1, "-1.000000000000000E+000"},
        {kInf, "                   INF"},
        {-kInf, "                  -INF"},
        {std::nan(""), "                   NAN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Amount(c.value), c.text);
    }
    EXPECT_EQ(Amount(42).size(), size_t{AMOUNT_TEXT_WIDTH});
}

TEST(AmountText, CutsToTheBufferAndReportsTheFullLength) {
    char buf[5];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(FormatAmount(1609.344, buf, sizeof buf), 22);
    EXPECT_STREQ(buf, "1.60");
    EXPECT_EQ(FormatAmount(1609.344, buf, 0), 22);
    EXPECT_EQ(buf[0], '1');
}

TEST(AmountText, RoundTripsToSixteenSignificantDigits) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 2000; i++) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        std::string text = Amount(v);
        SCOPED_TRACE(text);
        ASSERT_EQ(text.size(), 22u);
        double back = 0;
        ASSERT_EQ(ParseAmount(text.c_str(), &back), 1);
        EXPECT_LE(std::fabs(back - v), std::fabs(v) * 6e-16);
    }
}

TEST(AmountText, ReadsLikePercentLg) {
    struct Case {
        const char* text;
        int read;
        double value;
    } cases[] = {
        {"1.609344000000000E+003", 1, 1609.344},
        {"   1.5", 1, 1.5},
        {"\n\t\r\v\f 1.5", 1, 1.5},
        {"1.5 metres", 1, 1.5},
        {"1.5abc", 1, 1.5},
        {"-2", 1, -2},
        {"+.5", 1, 0.5},
        {"1d2", 1, 100},
        {"1D-2", 1, 0.01},
        {"1e", 1, 1},
        {"2.5e+x", 1, 2.5},
        {"0", 1, 0},
        {"", 0, 0},
        {"                      ", 0, 0},
        {"abc", 0, 0},
        {"E+003", 0, 0},
        {".", 0, 0},
        {"-", 0, 0},
        {"inf", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -77;
        EXPECT_EQ(ParseAmount(c.text, &v), c.read);
        EXPECT_DOUBLE_EQ(v, c.read ? c.value : -77);
    }
    double v = -77;
    EXPECT_EQ(ParseAmount(nullptr, &v), 0);
    EXPECT_EQ(v, -77);
}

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

TEST(KeyText, PadsWithZerosToTheWidth) {
    struct Case {
        const char* text;
        int width;
        const char* padded;
    } cases[] = {
        {"7", 3, "007"}, {"123", 3, "123"}, {"1234", 3, "1234"}, {"", 3, "000"},
        {"42", 5, "00042"}, {"1", 4, "0001"}, {"5", 0, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padded);
        char buf[16];
        strcpy(buf, c.text);
        EXPECT_EQ(PadLeftZeros(buf, c.width), buf);
        EXPECT_STREQ(buf, c.padded);
    }
}

TEST(KeyText, TrimsTrailingBlanksOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"Length   ", "Length"}, {"   ", ""}, {"", ""}, {"foot\t", "foot\t"},
        {"  lead", "  lead"}, {"a b  ", "a b"}, {"x\t ", "x\t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char buf[16];
        strcpy(buf, c.text);
        EXPECT_EQ(TrimTrailingBlanks(buf), buf);
        EXPECT_STREQ(buf, c.trimmed);
    }
}

TEST(KeyText, MakesIdKeys) {
    char key[8];
    EXPECT_STREQ(MakeIdKey(7, 3, key, sizeof key), "007");
    EXPECT_STREQ(MakeIdKey(0, 5, key, sizeof key), "00000");
    EXPECT_STREQ(MakeIdKey(10040, 5, key, sizeof key), "10040");
    EXPECT_STREQ(MakeIdKey(1234, 3, key, sizeof key), "1234");
    char tiny[3];
    EXPECT_STREQ(MakeIdKey(7, 3, tiny, sizeof tiny), "00");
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
