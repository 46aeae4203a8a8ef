// The Conversion page over tables that the CSV fixtures cannot give: names wider than the page's
// 29 characters, and tables changed by another program while the page is not active.
#include <gtest/gtest.h>

#include "tests/gui/conversion_page.h"
#include "tests/gui/conversion_tables.h"

using namespace qvgui;

namespace {

TEST(ConversionTables, NamesWiderThanTwentyNineCharactersAreRememberedCut) {
    const std::string category = "A category whose name runs to 40 chars";
    const std::string metre = "metre, a unit whose name is much too long";
    const std::string centimetre = "centimetre with a long name, cut at a blank";
    auto folder = Folder::Create(Fixture(""));
    WriteCatalogue(folder->Path(), 50, {{"100", category}},
                   {{"10000", "100", metre, "1", "N"}, {"10001", "100", centimetre, "0.01", "N"}});
    App app = App::Start(folder);
    EXPECT_EQ(Category(app), category);
    PickUnits(app, metre, centimetre);
    EXPECT_EQ(Result(app), "100");
    app.Tab("Prefixes");
    // The page holds 29 characters of each name; trailing blanks of the cut text go too.
    const std::string key = category.substr(0, 29);
    IniFile ini = app.Ini();
    EXPECT_EQ(ini.Get("Last", "Category"), key);
    EXPECT_EQ(ini.Get("Last", key + "_Source"), metre.substr(0, 29));
    EXPECT_EQ(ini.Get("Last", key + "_Target"), "centimetre with a long name,");
    app.Exit();

    // The cut names still find their items, which begin with them.
    App again = App::Start(app.SharedDir());
    EXPECT_EQ(Category(again), category);
    EXPECT_EQ(Source(again), metre);
    EXPECT_EQ(Target(again), centimetre);
    EXPECT_EQ(Result(again), "100");
    again.Exit();
}

TEST(ConversionTables, WithNoCategorySelectedNoUnitIsListed) {
    // A unit whose CATID is "000", the key of "no category", in a catalogue without categories.
    auto folder = Folder::Create(Fixture(""));
    WriteCatalogue(folder->Path(), 29, {}, {{"10000", "000", "stray", "1", "N"}});
    App app = App::Start(folder);
    EXPECT_EQ(AnswerMessage(app), kSourceMissing);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_CATEGORY).Count(), 0);
    EXPECT_EQ(app.List(IDC_SOURCE).Count(), 0);
    EXPECT_EQ(app.List(IDC_TARGET).Count(), 0);
    app.Esc();
}

TEST(ConversionTables, AChangeMadeWhileOnAnotherPageShowsOnReturn) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "foot", "chain");
    app.Tab("Prefixes");
    // chain is the fixture's seventh unit, 10006.
    ChangeUnits(app.Dir().Path(), {{"10099", "100", "furlong", "2.011680000000000E+002", "N"}}, {"10006"});
    app.Tab("Conversion");
    EXPECT_EQ(app.List(IDC_SOURCE).Names(),
              (std::vector<std::string>{"foot", "furlong", "inch", "metre", "mile", "rod", "yard"}));
    // The remembered target is gone: the first unit takes its place.
    EXPECT_EQ(Source(app), "foot");
    EXPECT_EQ(Target(app), "foot");
    app.List(IDC_TARGET).Select("furlong");
    EXPECT_EQ(Result(app), "0.00151515151515152");
    app.Exit();
}

} // namespace
