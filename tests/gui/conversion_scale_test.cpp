// The Conversion page over a unit table with the offset and reciprocal fields: temperature
// scales, and units whose base value is their amount divided by the quantity.
//
// Fixture scales.csv: Temperature (kelvin, degree Celsius offset 273.15, degree Fahrenheit offset
// 459.67), Fuel (km per liter, mile per gallon (US), liter per 100 km reciprocal) and Speed
// (meter per second, km per hour, minute per km reciprocal).
#include <gtest/gtest.h>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

TEST(ConversionScale, ScalesAndReciprocalUnitsConvertThroughTheBaseValue) {
    App app = App::Start(Fixture("scales"));
    ExpectConversions(
        app, {
                 {"Temperature", "degree Celsius", "degree Fahrenheit", "100", "212", nullptr},
                 {"Temperature", "degree Fahrenheit", "degree Celsius", "-40", "-40", nullptr},
                 {"Temperature", "kelvin", "degree Celsius", "0", "-273.15", nullptr},
                 {"Temperature", "degree Celsius", "kelvin", "20", "293.15", nullptr},
                 {"Temperature", "degree Celsius", "degree Celsius", "-12.5", "-12.5", nullptr},
                 // 235.214583... / 30
                 {"Fuel", "mile per gallon (US)", "liter per 100 km", "30", "7.84048611111111", nullptr},
                 {"Fuel", "liter per 100 km", "km per liter", "4", "25", nullptr},
                 {"Fuel", "liter per 100 km", "liter per 100 km", "6.5", "6.5", nullptr},
                 {"Speed", "minute per km", "km per hour", "5", "12", nullptr},
                 {"Speed", "km per hour", "minute per km", "20", "3", nullptr},
                 {"Speed", "minute per km", "meter per second", "4", "4.16666666666667", nullptr},
             });
    app.Exit();
}

TEST(ConversionScale, ZeroOfAReciprocalUnitIsNotAFiniteResult) {
    App app = App::Start(Fixture("scales"));
    app.List(IDC_CATEGORY).Select("Fuel");
    PickUnits(app, "liter per 100 km", "km per liter");
    EnterQuantity(app, "4");
    EXPECT_EQ(Result(app), "25");
    // An infinite base value: the reciprocal target would turn it back into 0.
    for (const char* target : {"km per liter", "liter per 100 km"}) {
        SCOPED_TRACE(target);
        app.List(IDC_TARGET).Select(target);
        EnterQuantity(app, "0");
        EXPECT_EQ(AnswerMessage(app), kNotFinite);
        ExpectNoOtherWindow(app);
        // The fields keep what they showed.
        EXPECT_EQ(Quantity(app), "0");
        EnterQuantity(app, "4");
    }
    app.Exit();
}

TEST(ConversionScale, SwitchUnitOnAScaleOrAReciprocalPairGivesTheInverse) {
    const ConversionCase kCases[] = {
        {"Temperature", "degree Celsius", "degree Fahrenheit", "100", "212", "37.7777777777778"},
        {"Speed", "minute per km", "km per hour", "5", "12", "12"},
    };
    App app = App::Start(Fixture("scales"));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        app.List(IDC_CATEGORY).Select(c.category);
        PickUnits(app, c.source, c.target);
        EnterQuantity(app, c.quantity);
        EXPECT_EQ(Result(app), c.result);
        app.Click(IDC_SWITCH);
        EXPECT_EQ(Source(app), c.target);
        EXPECT_EQ(Target(app), c.source);
        EXPECT_EQ(Quantity(app), c.quantity);
        EXPECT_EQ(Result(app), c.switched);
        // The result typed back gives the first quantity again.
        EnterQuantity(app, c.result);
        EXPECT_EQ(Result(app), c.quantity);
        ExpectNoOtherWindow(app);
    }
    app.Exit();
}

} // namespace
