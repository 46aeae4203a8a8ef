// The Conversion page's keys, through the real program: typing into its three lists finds
// units as a click would pick them, Enter in the quantity field calculates, and Ctrl+C copies
// the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

const char kCalculated[] = "DoCalculate\n";
const char kCategoryChanged[] = "OnSelchangeCategory_ Enter\n";

// The page as a case sets it up with clicks, the list typed into, and what the page shows and
// did afterwards.
struct TypingCase {
    const char* category; // clicked first
    const char* source;
    const char* target;
    int list;
    const char* typed;
    const char* selected; // in the list typed into
    const char* shownCategory;
    const char* shownSource;
    const char* shownTarget;
    const char* result;
    int calculations;    // DoCalculate runs while typing
    int categoryChanges; // OnSelchangeCategory runs while typing
};

TEST(ConversionKeys, TypingIntoAListSelectsTheFirstItemThatBeginsWithTheTextAsAClickWould) {
    const TypingCase cases[] = {
        // m: Mass, mi: Mileage, mil: still Mileage; the unit lists then hold Mileage's units.
        {"Length", "meter", "inch", IDC_CATEGORY, "mil", "Mileage", "Mileage", "km per liter", "km per liter",
         "1", 2, 2},
        // No category begins with g: nothing moves and nothing runs.
        {"Length", "meter", "inch", IDC_CATEGORY, "gal", "Length", "Length", "meter", "inch",
         "39.3700787401575", 0, 0},
        // l: Length, with its remembered units; no category begins with lb, so Length stays.
        {"Mass", "kilogram", "gram", IDC_CATEGORY, "lb", "Length", "Length", "meter", "inch",
         "39.3700787401575", 1, 1},
        {"Length", "meter", "inch", IDC_CATEGORY, "K", "Kinematic Viscosity", "Kinematic Viscosity", "stokes",
         "stokes", "1", 1, 1},
        // m: meter, mi: mile; mil finds mile again, which is no change.
        {"Length", "inch", "meter", IDC_SOURCE, "mil", "mile", "Length", "mile", "meter", "1609.344", 2, 0},
        {"Volume", "liter", "liter", IDC_SOURCE, "gal", "gallon (US dry)", "Volume", "gallon (US dry)",
         "liter", "4.40488377086", 1, 0},
        // l: long ton; no name begins with lb, the symbol of pound (lb) does.
        {"Mass", "kilogram", "kilogram", IDC_SOURCE, "lb", "pound (lb)", "Mass", "pound (lb)", "kilogram",
         "0.45359237", 2, 0},
        {"Length", "inch", "meter", IDC_SOURCE, "k", "kilometer", "Length", "kilometer", "meter", "1000", 1,
         0},
        {"Length", "meter", "inch", IDC_TARGET, "mil", "mile", "Length", "meter", "mile",
         "0.000621371192237334", 2, 0},
        {"Volume", "liter", "kiloliter", IDC_TARGET, "gal", "gallon (US dry)", "Volume", "liter",
         "gallon (US dry)", "0.227020746067214", 1, 0},
        {"Mass", "kilogram", "gram", IDC_TARGET, "LB", "pound (lb)", "Mass", "kilogram", "pound (lb)",
         "2.20462262184878", 2, 0},
        {"Mass", "kilogram", "gram", IDC_TARGET, "k", "kilogram", "Mass", "kilogram", "kilogram", "1", 1, 0},
    };
    App app = App::Start(Fixture("typing"));
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\" in list " + std::to_string(c.list) + " on " +
                     c.category + ", " + c.source + " to " + c.target);
        app.List(IDC_CATEGORY).Select(c.category);
        PickUnits(app, c.source, c.target);
        // The field's loss of focus calculates: the count starts once the list has the focus.
        app.Focus(IDC_SOURCEQTY);
        app.Focus(c.list);
        app.ClearTrace();
        app.Type(c.typed);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(app.List(c.list).SelectedName(), c.selected);
        EXPECT_EQ(Category(app), c.shownCategory);
        EXPECT_EQ(Source(app), c.shownSource);
        EXPECT_EQ(Target(app), c.shownTarget);
        EXPECT_EQ(Result(app), c.result);
        EXPECT_EQ(app.TraceCount(kCalculated), c.calculations);
        EXPECT_EQ(app.TraceCount(kCategoryChanged), c.categoryChanges);
        EXPECT_TRUE(app.List(c.list).HasFocus());
    }
    // A unit found by typing is remembered as a clicked one is.
    EXPECT_EQ(app.Ini().Get("Last", "Mass_Target"), "kilogram");
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

// The shipped catalogue's source, beside the fixtures' folder.
const char kShippedCatalogue[] = "..\\..\\..\\data\\catalogue";

TEST(ConversionKeys, TypingASymbolOrALaterWordFindsTheShippedUnitThatCarriesIt) {
    struct Case {
        const char* category; // clicked first when it is not the one shown ("" clicks none)
        int list;
        const char* typed;
        const char* selected; // in the list typed into
        const char* result;   // once both lists have been typed into
    };
    const Case cases[] = {
        {"Pressure", IDC_SOURCE, "psi", "pound per square inch (psi)", nullptr},
        {"Pressure", IDC_TARGET, "kpa", "kilopascal (kPa)", "6.89475729316836"},
        {"Pressure", IDC_TARGET, "mmhg", "millimeter of Hg (mmHg)", "51.7149252038719"},
        {"Speed", IDC_SOURCE, "mph", "mile per hour (mph)", nullptr},
        {"Speed", IDC_TARGET, "km/h", "kilometer per hour (km/h)", "1.609344"},
        {"Energy", IDC_SOURCE, "kwh", "kilowatt hour (kWh)", nullptr},
        {"Energy", IDC_TARGET, "mj", "megajoule (MJ)", "3.6"},
        {"Temperature", IDC_SOURCE, "fahr",
         "degree Fahrenheit (\xB0"
         "F)",
         nullptr},
        {"Temperature", IDC_TARGET, "c",
         "degree Celsius (\xB0"
         "C)",
         "-17.2222222222222"},
        {"Mass", IDC_SOURCE, "oz", "ounce (oz)", nullptr},
        {"Mass", IDC_TARGET, "stick", "stick of butter (US)", "0.25"},
        {"Volume", IDC_SOURCE, "tbsp", "tablespoon (US) (tbsp)", nullptr},
        {"Volume", IDC_TARGET, "butter", "stick of butter (US)", "0.125"},
        // The category list finds its names the same way.
        {"", IDC_CATEGORY, "ev", "EV consumption", nullptr},
        {"EV consumption", IDC_SOURCE, "kwh", "kWh per 100 km", nullptr},
        {"EV consumption", IDC_TARGET, "mi/", "mile per kWh (mi/kWh)", "62.1371192237334"},
    };
    App app = App::Start(Fixture(kShippedCatalogue));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\" in list " + std::to_string(c.list) + " of " +
                     c.category);
        if (*c.category && Category(app) != c.category) app.List(IDC_CATEGORY).Select(c.category);
        app.Focus(IDC_SOURCEQTY);
        app.Focus(c.list);
        app.Type(c.typed);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(app.List(c.list).SelectedName(), c.selected);
        if (c.result) {
            EXPECT_EQ(Result(app), c.result);
        }
    }
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(ConversionKeys, BackspaceShortensTheTextAPauseStartsAgainAndArrowsMoveAsBefore) {
    App app = App::Start(Fixture("typing"));
    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "inch", "meter");
    app.Focus(IDC_SOURCE);
    struct Step {
        const char* typed; // "\b" is Backspace; "" a pause of more than a second
        int key;           // or a key (0 for none)
        const char* selected;
    };
    const Step steps[] = {
        {"mil", 0, "mile"},         {"l", 0, "millimeter"}, {"\b", 0, "mile"}, // "mill", then "mil" again
        {"\b\b", 0, "meter"},       {"", 0, "meter"},       {"i", 0, "inch"},  // "m"; after a pause "i" alone
        {"", VK_DOWN, "kilometer"}, {"m", 0, "meter"},      {"", VK_END, "millimeter"}, {"", VK_HOME, "inch"},
        {"l", 0, "league (land)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("typed \"") + step.typed + "\" key " + std::to_string(step.key));
        if (step.key) {
            app.Key(step.key);
        } else if (!*step.typed) {
            Sleep(1200);
        } else {
            app.Type(step.typed);
        }
        EXPECT_EQ(Source(app), step.selected);
    }
    EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), "league (land)");
    app.Exit();
}

TEST(ConversionKeys, EnterInTheQuantityFieldCalculatesOnceAndEndsNothing) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "foot", "inch");
    struct Case {
        const char* typed;
        const char* quantity;
        const char* result;
    };
    const Case cases[] = {{"2", "2", "24"}, {"  .5 ", "0.5", "6"}, {"1e3", "1000", "12000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        app.Edit(IDC_SOURCEQTY).Type(c.typed);
        app.ClearTrace();
        app.Enter();
        EXPECT_EQ(app.TraceCount(kCalculated), 1);
        EXPECT_EQ(Quantity(app), c.quantity);
        EXPECT_EQ(Result(app), c.result);
        ExpectNoOtherWindow(app);
        EXPECT_TRUE(app.Running());
        EXPECT_TRUE(app.Edit(IDC_SOURCEQTY).HasFocus());
    }
    // A quantity that does not pass: the exchange's message, as Calculate Now gives it.
    app.Edit(IDC_SOURCEQTY).Type("abc");
    app.Enter();
    EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
    EXPECT_EQ(Result(app), "12000");
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(ConversionKeys, CtrlCCopiesTheResultUnlessTheFocusedFieldHasTextSelected) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "foot", "inch");
    EnterQuantity(app, "2.5");
    ASSERT_EQ(Result(app), "30");
    struct Case {
        int focus;
        const char* copied;
    };
    // Focus() selects a field's whole text, as the Tab key does; the quantity field selects it
    // itself when it gains the focus.
    const Case cases[] = {{IDC_CATEGORY, "30"},  {IDC_SOURCE, "30"}, {IDC_TARGET, "30"},
                          {IDC_CALCULATE, "30"}, {IDC_SWITCH, "30"}, {IDC_RESULT, "30"},
                          {IDC_SOURCEQTY, "2.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("focus on " + std::to_string(c.focus));
        ClearClipboard();
        app.Focus(c.focus);
        app.CtrlC();
        EXPECT_EQ(ClipboardText(), c.copied);
    }
    // No text selected in the quantity field: the result.
    app.Focus(IDC_SOURCEQTY);
    PostMessageA(app.Edit(IDC_SOURCEQTY).Hwnd(), EM_SETSEL, 1, 1);
    ClearClipboard();
    app.CtrlC();
    EXPECT_EQ(ClipboardText(), "30");
    EXPECT_EQ(Quantity(app), "2.5");
    ExpectNoOtherWindow(app);
    app.Exit();
}

} // namespace

namespace {

// inch in foot: a quotient whose digits go on, so each precision shows differently.
std::string InchInFoot(const App& app) {
    EXPECT_EQ(Source(app), "inch");
    EXPECT_EQ(Target(app), "foot");
    return Result(app);
}

TEST(ConversionPrecision, TheResultFieldsMenuSetsTheDigitsWhichAreKeptAfterARestart) {
    struct Case {
        int item; // in the menu: 15, 12, 10, 8, 6
        const char* precision;
        const char* result;
    };
    const Case cases[] = {
        {4, "6", "0.0833333"},        {3, "8", "0.083333333"},         {2, "10", "0.08333333333"},
        {1, "12", "0.0833333333333"}, {0, "15", "0.0833333333333333"},
    };
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "inch", "foot");
    EXPECT_EQ(InchInFoot(app), "0.0833333333333333");
    EXPECT_FALSE(app.Ini().Has("Main", "Precision")) << "nothing is stored until the user chooses";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precision);
        app.ClearTrace();
        app.Edit(IDC_RESULT).RightClick();
        app.ChooseMenuItem(c.item);
        EXPECT_EQ(InchInFoot(app), c.result);
        EXPECT_EQ(app.TraceCount(kCalculated), 1);
        EXPECT_EQ(app.Ini().Get("Main", "Precision"), c.precision);
        // The quantity keeps its own 15 digits.
        EnterQuantity(app, "0.123456789012345");
        EXPECT_EQ(Quantity(app), "0.123456789012345");
        EnterQuantity(app, "1");
        app.Exit();
        EXPECT_EQ(app.ExitCode(), 0);

        app = App::Start(app.SharedDir());
        EXPECT_EQ(InchInFoot(app), c.result) << "after a restart";
    }
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(ConversionPrecision, ASettingThatIsNoOfferedPrecisionGivesTheUsualFifteenDigits) {
    const char* const stored[] = {"7", "0", "-6", "abc", "", "150"};
    for (const char* value : stored) {
        SCOPED_TRACE(value);
        App app = App::Start(Fixture("conversion")
                                 .Ini(std::string("[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\nPrecision=") +
                                      value +
                                      "\r\n[Last]\r\nCategory=Length\r\nLength_Source=inch\r\n"
                                      "Length_Target=foot\r\n"));
        EXPECT_EQ(InchInFoot(app), "0.0833333333333333");
        app.Exit();
    }
}

} // namespace
