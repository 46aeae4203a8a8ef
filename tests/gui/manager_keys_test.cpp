// The managers' lists take typed text as the Conversion page's do, and the Unit Manager's line
// under its unit list tells what the selected unit is in the category's base unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

std::string UnitLine(const App& app) { return app.Item(IDC_UNIT_INFO).Text(); }

TEST(ManagerKeys, TypingIntoTheCategoryManagersListSelectsTheFirstCategoryThatBeginsWithIt) {
    App app = App::Start(Fixture("typing"));
    app.Tab(kCategoryTab);
    struct Case {
        const char* start;
        const char* typed;
        const char* selected;
    };
    const Case cases[] = {
        {"Length", "mil", "Mileage"},
        {"Length", "gal", "Length"},
        {"Mass", "lb", "Length"},
        {"Length", "k", "Kinematic Viscosity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " from " + c.start);
        app.List(IDC_CATEGORY).Select(c.start);
        app.Focus(IDC_ADD);
        app.Focus(IDC_CATEGORY);
        app.Type(c.typed);
        EXPECT_EQ(app.List(IDC_CATEGORY).SelectedName(), c.selected);
        ExpectNoOtherWindow(app);
    }
    // The page acts on the category found: Rename opens with its name.
    Window dialog = OpenNameDialog(app, IDC_RENAME_CATEGORY);
    EXPECT_EQ(dialog.Edit(IDC_CATEGORY_NAME).Text(), "Kinematic Viscosity");
    dialog.Click(IDCANCEL);
    ASSERT_TRUE(dialog.WaitClosed());
    app.Exit();
}

TEST(ManagerKeys, TypingIntoTheUnitManagersListsSelectsAndThePageAnswersAsToAClick) {
    App app = App::Start(Fixture("typing"));
    app.Tab(kUnitTab);
    struct Case {
        const char* category; // clicked first
        int list;
        const char* typed;
        const char* shownCategory;
        std::vector<std::string> units; // the unit list afterwards
        const char* unit;               // its selection
        const char* line;
    };
    const Case cases[] = {
        {"Length",
         IDC_CATEGORY,
         "mil",
         "Mileage",
         {"km per liter", "mile per gallon"},
         "km per liter",
         "1 km per liter = 1 km per liter"},
        {"Length",
         IDC_CATEGORY,
         "gal",
         "Length",
         {"inch", "kilometer", "league (land)", "meter", "mile", "millimeter"},
         "inch",
         "1 inch = 0.0254 meter"},
        {"Mass", IDC_CATEGORY, "k", "Kinematic Viscosity", {"stokes"}, "stokes", "1 stokes = 0.0001"},
        {"Length",
         IDC_UNITS,
         "mil",
         "Length",
         {"inch", "kilometer", "league (land)", "meter", "mile", "millimeter"},
         "mile",
         "1 mile = 1609.344 meter"},
        {"Length",
         IDC_UNITS,
         "K",
         "Length",
         {"inch", "kilometer", "league (land)", "meter", "mile", "millimeter"},
         "kilometer",
         "1 kilometer = 1000 meter"},
        {"Volume",
         IDC_UNITS,
         "gal",
         "Volume",
         {"gallon (US dry)", "gallon (US)", "kiloliter", "liter"},
         "gallon (US dry)",
         "1 gallon (US dry) = 0.00440488377086 kiloliter"},
        // l: long ton; no name begins with lb, the symbol of pound (lb) does.
        {"Mass",
         IDC_UNITS,
         "lb",
         "Mass",
         {"gram", "kilogram", "long ton", "pound (lb)"},
         "pound (lb)",
         "1 pound (lb) = 0.45359237 kilogram"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in list " + std::to_string(c.list) + " on " + c.category);
        app.List(IDC_CATEGORY).Select(c.category);
        app.Focus(IDC_ADD);
        app.Focus(c.list);
        app.Type(c.typed);
        EXPECT_EQ(app.List(IDC_CATEGORY).SelectedName(), c.shownCategory);
        EXPECT_EQ(app.List(IDC_UNITS).Names(), c.units);
        EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), c.unit);
        EXPECT_EQ(UnitLine(app), c.line);
        ExpectNoOtherWindow(app);
    }
    app.Exit();
}

TEST(ManagerKeys, TheUnitLineNamesTheAmountAndTheBaseUnitAndIsBlankWithNothingSelected) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kUnitTab);
    struct Case {
        const char* category;
        const char* unit; // "" clicks none
        const char* line;
    };
    const Case cases[] = {
        {"Length", "", "1 foot = 0.3048 meter"}, // the first unit, selected with its category
        {"Length", "mile", "1 mile = 1609.344 meter"},
        {"Length", "meter", "1 meter = 1 meter"},
        {"Length", "league", "1 league = 4828.032 meter"}, // hidden units are listed here too
        {"Weight", "gram", "1 gram = 0.001 kilogram"},
        {"Surface", "", ""}, // no units: nothing selected
        {"Odd", "blank", "blank has no amount"},
        {"Odd", "letters", "letters has no amount"},
        {"Odd", "lower", "1 lower = 2"}, // no unit of amount 1: no base unit to name
        {"Odd", "sixteen", "1 sixteen = 1.23456789012346"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + c.unit);
        app.List(IDC_CATEGORY).Select(c.category);
        if (*c.unit) app.List(IDC_UNITS).Select(c.unit);
        EXPECT_EQ(UnitLine(app), c.line);
    }
    // The line is text to read, not a stop of the Tab key.
    Control line = app.Item(IDC_UNIT_INFO);
    EXPECT_EQ(line.Class(), "Static");
    EXPECT_EQ(line.Style() & WS_TABSTOP, 0);
    // After a delete the line follows the unit selected next.
    app.List(IDC_CATEGORY).Select("Length");
    app.List(IDC_UNITS).Select("foot");
    app.Click(IDC_DELETE);
    app.WaitMessageBox().Press(IDYES);
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "league");
    EXPECT_EQ(UnitLine(app), "1 league = 4828.032 meter");
    app.Exit();
}

} // namespace
