// Scales and reciprocal units: the conversion through the base value, the linear case's exact
// arithmetic, the results that are not finite, and the optional fields' texts.
#include "catalogue/amount.h"
#include "catalogue/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

UnitScale Linear(double amount) { return {amount, 0, false}; }
UnitScale Offset(double amount, double offset) { return {amount, offset, false}; }
UnitScale Reciprocal(double amount) { return {amount, 0, true}; }

// Temperature with the kelvin as base; fuel economy in km/L; speed in m/s.
const UnitScale kKelvin = Linear(1);
const UnitScale kCelsius = Offset(1, 273.15);
const UnitScale kFahrenheit = Offset(0.5555555555555556, 459.67);
const UnitScale kRankine = Linear(0.5555555555555556);
const UnitScale kReaumur = Offset(1.25, 218.52);
const UnitScale kMpgUs = Linear(0.42514370743027197);
const UnitScale kLitrePer100Km = Reciprocal(100);
const UnitScale kKmPerHour = Linear(0.2777777777777778);
const UnitScale kMinutePerKm = Reciprocal(16.666666666666668);
const UnitScale kMinutePerMile = Reciprocal(26.8224);

bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(UnitScale, ConvertsScalesAndReciprocalUnitsThroughTheBase) {
    struct Case {
        const char* what;
        double quantity;
        UnitScale source, target;
        double expected;
    } cases[] = {
        {"100 C in F", 100, kCelsius, kFahrenheit, 212},
        {"-40 F in C", -40, kFahrenheit, kCelsius, -40},
        {"0 K in C", 0, kKelvin, kCelsius, -273.15},
        {"20 C in K", 20, kCelsius, kKelvin, 293.15},
        {"32 F in C", 32, kFahrenheit, kCelsius, 0},
        {"80 Re in C", 80, kReaumur, kCelsius, 100},
        {"0 F in R", 0, kFahrenheit, kRankine, 459.67},
        {"30 mpg in L/100 km", 30, kMpgUs, kLitrePer100Km, 7.840486111},
        {"5 L/100 km in mpg", 5, kLitrePer100Km, kMpgUs, 47.04291667},
        {"5 min/km in km/h", 5, kMinutePerKm, kKmPerHour, 12},
        {"12 km/h in min/km", 12, kKmPerHour, kMinutePerKm, 5},
        {"6 min/mile in min/km", 6, kMinutePerMile, kMinutePerKm, 3.728227153},
        {"8 L/100 km in L/100 km", 8, kLitrePer100Km, kLitrePer100Km, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double result = std::nan("");
        ASSERT_TRUE(ConvertQuantity(c.quantity, c.source, c.target, &result));
        EXPECT_NEAR(result, c.expected, 1e-8 * std::fmax(1, std::fabs(c.expected)));
    }
}

TEST(UnitScale, ToBaseAndFromBaseAreInverse) {
    for (const UnitScale& unit : {kCelsius, kFahrenheit, kReaumur, kLitrePer100Km, kMinutePerKm, kRankine}) {
        for (double q : {-40.0, 0.5, 1.0, 37.0, 1000.0}) {
            SCOPED_TRACE(q);
            EXPECT_NEAR(FromBase(unit, ToBase(unit, q)), q, 1e-12 * std::fmax(1, std::fabs(q)));
        }
    }
    EXPECT_DOUBLE_EQ(ToBase(kCelsius, 0), 273.15);
    EXPECT_DOUBLE_EQ(ToBase(kLitrePer100Km, 4), 25);
    EXPECT_DOUBLE_EQ(FromBase(kFahrenheit, 0), -459.67);
}

// Two linear units, and units whose offset is 0, compute q * source / target in that order.
TEST(UnitScale, LinearUnitsGiveTheProductThenTheQuotientBitForBit) {
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> exponent(-30, 30);
    for (int i = 0; i < 2000; i++) {
        double q = std::pow(10, exponent(random)) * (i % 3 == 0 ? -1 : 1);
        double a = std::pow(10, exponent(random)), b = std::pow(10, exponent(random));
        double result = 0;
        ASSERT_TRUE(ConvertQuantity(q, Linear(a), Offset(b, 0), &result));
        ASSERT_TRUE(SameBits(result, q * a / b)) << q << " " << a << " " << b;
    }
    double result = 1;
    ASSERT_TRUE(ConvertQuantity(-0.0, Linear(2), Linear(4), &result));
    EXPECT_TRUE(std::signbit(result)) << "an offset of 0 is not added, so -0 stays -0";
}

TEST(UnitScale, ResultsThatAreNotFiniteAreRefused) {
    struct Case {
        const char* what;
        double quantity;
        UnitScale source, target;
    } cases[] = {
        {"reciprocal 0 to linear", 0, kLitrePer100Km, kMpgUs},
        {"reciprocal 0 to reciprocal", 0, kLitrePer100Km, kLitrePer100Km},
        {"linear 0 to reciprocal", 0, kMpgUs, kLitrePer100Km},
        {"target amount 0", 1, Linear(1), Linear(0)},
        {"source amount NaN", 1, Linear(std::nan("")), Linear(1)},
        {"offset NaN", 1, Offset(1, std::nan("")), Linear(1)},
        {"overflow", 1e300, Linear(1e300), Linear(1)},
        {"offset to the pole of a reciprocal", -5, UnitScale{100, 5, true}, Linear(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double result = 42;
        EXPECT_FALSE(ConvertQuantity(c.quantity, c.source, c.target, &result));
        EXPECT_EQ(result, 42) << "the result is left as it was";
    }
}

TEST(UnitScale, ReadsTheOptionalFieldsTexts) {
    char negative[32];
    ASSERT_EQ(FormatAmount(-459.67, negative, sizeof negative), AMOUNT_TEXT_WIDTH + 1);
    struct Case {
        const char* text;
        double offset;
    } offsets[] = {
        {nullptr, 0},
        {"", 0},
        {"                       ", 0},
        {"2.731500000000000E+002 ", 273.15},
        {negative, -459.67},
        {"0.000000000000000E+000", 0},
    };
    for (const Case& c : offsets) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ReadOffsetText(c.text), c.offset);
    }
    EXPECT_TRUE(std::isnan(ReadOffsetText("abc")));
    EXPECT_TRUE(std::isnan(ReadOffsetText("  -")));

    struct Stored {
        const char* text;
        bool intact;
        double offset;
    } stored[] = {
        {nullptr, true, 0},
        {"                       ", true, 0},
        {"2.731500000000000E+002 ", true, 273.15},
        {negative, true, -459.67},
        {"abc", false, 0},
        {"  -", false, 0},
        {"273.15 K", true, 273.15}, // the number the text begins with, as for an amount
        {" -40 \t", true, -40},
        {"K 273.15", false, 0},
        {"1e400", false, 0},
    };
    for (const Stored& c : stored) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        double v = -77;
        EXPECT_EQ(ReadStoredOffset(c.text, &v), c.intact);
        EXPECT_EQ(v, c.intact ? c.offset : -77);
    }

    EXPECT_TRUE(ReadReciprocalText("Y"));
    EXPECT_TRUE(ReadReciprocalText(" Y "));
    for (const char* text : {"N", " ", "", "y"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReadReciprocalText(text));
    }
    EXPECT_FALSE(ReadReciprocalText(nullptr));
}

// The same amount, offset and flag on both sides: the quantity comes back as it was, where the
// offset added and taken away again would round it, and a reciprocal's two divisions would too.
TEST(UnitScale, AUnitConvertedToItselfGivesItsQuantityBackExactly) {
    const UnitScale units[] = {
        Offset(1, 1e20),  Offset(0.5555555555555556, 459.67),
        Offset(3, -1e16), UnitScale{100, 1e-3, true},
        kMinutePerKm,     Linear(0.1),
        Linear(1e-300),
    };
    const double quantities[] = {5, -12.5, 0.1, 1e-10, 123456.789, -0.3, 7e15};
    for (const UnitScale& unit : units)
        for (double q : quantities) {
            SCOPED_TRACE(std::to_string(unit.amount) + " " + std::to_string(unit.offset) + " " +
                         std::to_string(q));
            double result = 42;
            ASSERT_TRUE(ConvertQuantity(q, unit, unit, &result));
            EXPECT_TRUE(SameBits(result, q)) << result;
        }
    // A base value that is not finite is still refused, the unit's own included.
    double result = 42;
    EXPECT_FALSE(ConvertQuantity(0, kLitrePer100Km, kLitrePer100Km, &result));
    EXPECT_FALSE(ConvertQuantity(1e300, Linear(1e300), Linear(1e300), &result));
    EXPECT_EQ(result, 42);
}

TEST(UnitScale, AReciprocalFlagIsIntactWhenBlankNOrY) {
    struct Case {
        const char* text;
        bool intact;
    } cases[] = {
        {nullptr, true}, {"", true},     {" ", true},  {"N", true},     {"Y", true},    {" Y ", true},
        {"N\t", true},   {"y", true},    {"X", false}, {"n", false},    {"1", false},   {"0", false},
        {"YN", false},   {"Y N", false}, {"-", false}, {"\x80", false}, {" YY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ReciprocalTextIntact(c.text), c.intact);
    }
}
