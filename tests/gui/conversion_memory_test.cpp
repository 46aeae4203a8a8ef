// The Conversion page's memory, through the real program: which category and units it
// remembers in QUORVEL.INI, when it writes them, and how it restores them.
#include <gtest/gtest.h>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

TEST(ConversionMemory, RemembersTheCategoryOnlyWhenLeftForAnotherPage) {
    App app = App::Start(Fixture("conversion"));
    app.List(IDC_CATEGORY).Select("Road_Fuel_Economy");
    PickUnits(app, "mile per gallon", "km per litre");
    EXPECT_EQ(Result(app), "0.425143707430272");
    app.Exit();
    // The units are remembered under the category's name, underscores and all; the category is not.
    IniFile ini = app.Ini();
    EXPECT_FALSE(ini.Has("Last", "Category"));
    EXPECT_EQ(ini.Get("Last", "Road_Fuel_Economy_Source"), "mile per gallon");
    EXPECT_EQ(ini.Get("Last", "Road_Fuel_Economy_Target"), "km per litre");

    App again = App::Start(app.SharedDir());
    EXPECT_EQ(Category(again), "Length");
    again.List(IDC_CATEGORY).Select("Road_Fuel_Economy");
    // Choosing the category restores its units.
    EXPECT_EQ(Source(again), "mile per gallon");
    EXPECT_EQ(Target(again), "km per litre");
    again.Tab("Prefixes");
    EXPECT_EQ(again.Ini().Get("Last", "Category"), "Road_Fuel_Economy");
    again.Exit();

    App third = App::Start(app.SharedDir());
    EXPECT_EQ(Category(third), "Road_Fuel_Economy");
    EXPECT_EQ(Source(third), "mile per gallon");
    EXPECT_EQ(Target(third), "km per litre");
    EXPECT_EQ(Result(third), "0.425143707430272");
    third.Exit();
}

TEST(ConversionMemory, RestoresTheFirstItemThatBeginsWithTheRememberedName) {
    struct Case {
        const char* remembered;
        const char* selected;
    } cases[] = {
        {"mi", "mile"},       // metre sorts first but does not begin with "mi"
        {"FOOT", "foot"},     // letter case does not matter
        {"", "chain"},        // an empty setting gives the first unit
        {"furlong", "chain"}, // so does a unit that is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("remembered \"") + c.remembered + "\"");
        App app = App::Start(Fixture("conversion")
                                 .Ini(IniWithLast(std::string("Category=Len\r\nLength_Source=") +
                                                  c.remembered + "\r\nLength_Target=yard\r\n")));
        EXPECT_EQ(Category(app), "Length");
        EXPECT_EQ(Source(app), c.selected);
        EXPECT_EQ(Target(app), "yard");
        // Nothing is written until the user changes something; then the setting is overwritten.
        EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), c.remembered);
        app.List(IDC_TARGET).Select("inch");
        EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), c.selected);
        EXPECT_EQ(app.Ini().Get("Last", "Length_Target"), "inch");
        app.Exit();
    }
}

TEST(ConversionMemory, ARememberedCategoryThatIsGoneGivesTheFirstCategory) {
    App app = App::Start(Fixture("conversion").Ini(IniWithLast("Category=Volume\r\n")));
    EXPECT_EQ(Category(app), "Length");
    EXPECT_EQ(Source(app), "chain");
    app.Tab("About");
    EXPECT_EQ(app.Ini().Get("Last", "Category"), "Length");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), "chain");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Target"), "chain");
    app.Exit();
}

TEST(ConversionMemory, EveryUnitChangeAndSwitchWritesBothUnits) {
    App app = App::Start(Fixture("conversion"));
    auto unit = [&](const char* key) { return app.Ini().Get("Last", key, "absent"); };
    EXPECT_EQ(unit("Length_Source"), "absent");
    app.List(IDC_SOURCE).Select("inch");
    EXPECT_EQ(unit("Length_Source"), "inch");
    EXPECT_EQ(unit("Length_Target"), "chain");
    app.List(IDC_TARGET).Select("mile");
    EXPECT_EQ(unit("Length_Target"), "mile");
    app.Click(IDC_SWITCH);
    EXPECT_EQ(unit("Length_Source"), "mile");
    EXPECT_EQ(unit("Length_Target"), "inch");
    // A category change remembers nothing by itself.
    app.List(IDC_CATEGORY).Select("Road_Fuel_Economy");
    EXPECT_EQ(unit("Road_Fuel_Economy_Source"), "absent");
    EXPECT_EQ(unit("Category"), "absent");
    app.Exit();
}

} // namespace
