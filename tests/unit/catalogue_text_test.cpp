// Amount text and key text.
#include "catalogue/amount.h"
#include "catalogue/keytext.h"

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
TEST(AmountText, AStoredAmountIsIntactWhenItBeginsWithAPositiveFiniteNumber) {
    struct Case {
        const char* text;
        StoredAmount kind;
        double value; // for an intact amount
    } cases[] = {
        {"1.609344000000000E+003", StoredAmount::Intact, 1609.344},
        {" 2.540000000000000E-002   ", StoredAmount::Intact, 0.0254},
        {"\t1\r\n", StoredAmount::Intact, 1},
        {"1e-310", StoredAmount::Intact, 1e-310}, // below the normal range, still above 0
        {"1D3", StoredAmount::Intact, 1000},
        {nullptr, StoredAmount::Blank, 0},
        {"", StoredAmount::Blank, 0},
        {"                      ", StoredAmount::Blank, 0},
        {" \t\n", StoredAmount::Blank, 0},
        {"0", StoredAmount::Faulty, 0},
        {"0.000000000000000E+000", StoredAmount::Faulty, 0},
        {"-0", StoredAmount::Faulty, 0},
        {"-1", StoredAmount::Faulty, 0},
        {"-1.000000000000000E+000", StoredAmount::Faulty, 0},
        {"1e-400", StoredAmount::Faulty, 0}, // reads as 0
        {"1e400", StoredAmount::Faulty, 0},  // beyond a double
        {"0x10", StoredAmount::Faulty, 0},   // reads as 0
        {"1.5 metres", StoredAmount::Intact, 1.5},
        {"1.5abc", StoredAmount::Intact, 1.5},
        {" 2e3 m", StoredAmount::Intact, 2000},
        {"0 metres", StoredAmount::Faulty, 0},
        {"-1.5 metres", StoredAmount::Faulty, 0},
        {"abc", StoredAmount::Faulty, 0},
        {"inf", StoredAmount::Faulty, 0},
        {"nan", StoredAmount::Faulty, 0},
        {"-", StoredAmount::Faulty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        double v = -77;
        EXPECT_EQ(ReadStoredAmount(c.text, &v), c.kind);
        EXPECT_DOUBLE_EQ(v, c.kind == StoredAmount::Intact ? c.value : -77);
    }
}
TEST(AmountText, AWholeAmountHasNothingButWhiteSpaceAfterIt) {
    struct Case {
        const char* text;
        int read;
        double value;
    } cases[] = {
        {"1.5", 1, 1.5}, {"  -2 \t", 1, -2}, {"0", 1, 0},   {"1.5 m", 0, 0},
        {"0x10", 0, 0},  {"", 0, 0},         {"   ", 0, 0}, {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -77;
        EXPECT_EQ(ParseWholeAmount(c.text, &v), c.read);
        EXPECT_DOUBLE_EQ(v, c.read ? c.value : -77);
    }
    double v = -77;
    EXPECT_EQ(ParseWholeAmount(nullptr, &v), 0);
    EXPECT_EQ(v, -77);
}
TEST(KeyText, PadsWithZerosToTheWidth) {
    struct Case {
        const char* text;
        int width;
        const char* padded;
    } cases[] = {
        {"7", 3, "007"},    {"123", 3, "123"}, {"1234", 3, "1234"}, {"", 3, "000"},
        {"42", 5, "00042"}, {"1", 4, "0001"},  {"5", 0, "5"},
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
        {"Length   ", "Length"}, {"   ", ""},      {"", ""},        {"foot\t", "foot\t"},
        {"  lead", "  lead"},    {"a b  ", "a b"}, {"x\t ", "x\t"},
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
TEST(AmountText, AFieldTooNarrowForTheFullTextGetsTheWidestFormThatFits) {
    struct Case {
        double value;
        int width;
        const char* text;
        int fits; // within the tolerance
    } cases[] = {
        // Wide enough, or no limit: the full text, as before.
        {1609.344, 22, "1.609344000000000E+003", 1},
        {1609.344, 40, "1.609344000000000E+003", 1},
        {1609.344, 0, "1.609344000000000E+003", 1},
        {-273.15, 23, "-2.731500000000000E+002", 1},
        // Narrower: the most digits that fit, the same value.
        {1609.344, 16, "1609.344", 1},
        {-273.15, 10, "-273.15", 1},
        {-273.15, 22, "-273.15", 1},
        {1e-300, 10, "1e-300", 1},
        {1e20, 6, "1e+020", 1},
        {2.54, 4, "2.54", 1},
        {5, 1, "5", 1},
        {1.0 / 3, 16, "0.33333333333333", 1},
        // Too few digits for the value: the closest text, refused.
        {1.0 / 3, 10, "0.33333333", 0},
        {0.1234567890123456, 12, "0.123456789", 0},
        {12345678901234567.0, 12, "1.23457E+016", 0},
        {0.5, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.width));
        char buf[32];
        EXPECT_EQ(FitAmount(c.value, c.width, buf, sizeof buf), c.fits);
        EXPECT_STREQ(buf, c.text);
    }
}

// The significant digits a number text shows: those of its mantissa from the first that is not 0.
int SignificantDigits(const char* text) {
    int digits = 0;
    for (const char* p = text; *p && *p != 'e' && *p != 'E'; p++)
        if (*p >= '1' && *p <= '9')
            digits++;
        else if (*p == '0' && digits > 0)
            digits++;
    return digits;
}

// Whatever the value and the width, the text fits the field, reads back as one number, and is
// called fitting exactly when it is within the tolerance; a width of 22 never loses a digit.
TEST(AmountText, AFittedAmountFitsItsFieldAndReadsBackAsTheSameNumberToItsDigits) {
    std::mt19937_64 random(20240229);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-40, 40), width(1, 24);
    for (int i = 0; i < 20000; i++) {
        double value = mantissa(random) * std::pow(10.0, exponent(random)) * (i % 3 == 0 ? -1 : 1);
        int w = width(random);
        char buf[32];
        int fits = FitAmount(value, w, buf, sizeof buf);
        SCOPED_TRACE(std::to_string(value) + " in " + std::to_string(w) + ": " + buf);
        ASSERT_LE(strlen(buf), static_cast<size_t>(w < 23 ? w : 23));
        if (!buf[0]) {
            EXPECT_EQ(fits, 0);
            continue;
        }
        double back = 0;
        ASSERT_EQ(ParseWholeAmount(buf, &back), 1);
        EXPECT_EQ(fits, std::fabs(back - value) <= AMOUNT_FIT_TOLERANCE * std::fabs(value));
        // Rounded, never cut: the text is the value to the digits it keeps, within one of the last.
        EXPECT_LE(std::fabs(back - value), std::fabs(value) * std::pow(10.0, 1 - SignificantDigits(buf)));
        if (w >= 22 + (value < 0)) {
            EXPECT_STREQ(buf, Amount(value).c_str());
        }
    }
}

TEST(KeyText, ReadsIdNumbersAsAtolDoes) {
    struct Case {
        const char* text;
        long number;
    } cases[] = {
        {"10000", 10000}, {"010000", 10000}, {"  105", 105}, {"100  ", 100},           {"", 0},
        {"     ", 0},     {"abc", 0},        {"-7", -7},     {"123456789", 123456789}, {"12x", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadIdNumber(c.text), c.number);
    }
    EXPECT_EQ(ReadIdNumber(nullptr), 0);
}

TEST(KeyText, ControlCharactersAreNoTextAndBecomeBlanks) {
    struct Case {
        const char* text;
        bool control;
        const char* blanked;
    } cases[] = {
        {"meter", false, "meter"},
        {"M\xE8tre (fr.)", false, "M\xE8tre (fr.)"},
        {"\xA0nbsp \x80", false, "\xA0nbsp \x80"},
        {"", false, ""},
        {"mile\tUS", true, "mile US"},
        {"\x01\x02gram", true, "  gram"},
        {"end\x7F", true, "end "},
        {"line\r\nbreak", true, "line  break"},
        {"\x1F", true, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasControlCharacters(c.text), c.control);
        EXPECT_EQ(BlankControlCharacters(c.text), c.blanked);
    }
    EXPECT_FALSE(HasControlCharacters(nullptr));
    EXPECT_EQ(BlankControlCharacters(nullptr), "");
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(IsTextByte(static_cast<unsigned char>(c)), c >= 32 && c != 127) << c;
}
