// The Conversion page's calculation, through the real program: results, the quantity field's
// exchange, units without an amount, results that are no finite number, and how many times a
// user's action calculates.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

TEST(ConversionCalc, FootToInchGivesTwelveAndSwitchGivesTheInverse) {
    App app = App::Start(Fixture("conversion"));
    EXPECT_EQ(app.Tabs().front(), "Conversion");
    EXPECT_EQ(Category(app), "Length");
    PickUnits(app, "foot", "inch");
    EXPECT_EQ(Quantity(app), "1");
    EXPECT_EQ(Result(app), "12");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), "foot");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Target"), "inch");

    app.Click(IDC_SWITCH);
    EXPECT_EQ(Source(app), "inch");
    EXPECT_EQ(Target(app), "foot");
    EXPECT_EQ(Result(app), "0.0833333333333333");
    EXPECT_EQ(Quantity(app), "1");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Source"), "inch");
    EXPECT_EQ(app.Ini().Get("Last", "Length_Target"), "foot");
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(ConversionCalc, SameUnitGivesTheQuantityItself) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "mile", "mile");
    EnterQuantity(app, "3.75");
    EXPECT_EQ(Result(app), "3.75");
    app.List(IDC_CATEGORY).Select("Road_Fuel_Economy");
    PickUnits(app, "mile per gallon", "mile per gallon");
    EXPECT_EQ(Result(app), "1");
    app.Exit();
}

TEST(ConversionCalc, QuantityTextsThatPassAreShownInTheirNormalForm) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"0", "0"},
        {"0.0", "0"},
        {".5", "0.5"},
        {"1e3", "1000"},
        {"1d3", "1000"},
        {"  2.5  ", "2.5"},
        {"-4", "-4"},
        {"1.5E-7", "1.5e-007"},
        // Only the first 31 characters are read: the x beyond them does not count.
        {"1234567890123456789012345678901x", "1.23456789012346e+030"},
    };
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "metre", "metre");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        EnterQuantity(app, c.typed);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), c.shown);
        EXPECT_EQ(Result(app), c.shown);
    }
    app.Exit();
}

TEST(ConversionCalc, QuantityTextsThatFailKeepThePreviousQuantity) {
    const char* cases[] = {
        "",
        "abc",
        "12abc",
        "-0",
        ".0",
        "1,5",
        "1e",
        "0x10",
        "1e999",
        // 31 blanks: the 5 after them is never read.
        "                               5",
    };
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "foot", "inch");
    for (const char* typed : cases) {
        SCOPED_TRACE(std::string("typed \"") + typed + "\"");
        EnterQuantity(app, "2");
        ASSERT_EQ(Result(app), "24");
        EnterQuantity(app, typed);
        EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
        // The calculation goes on with the previous quantity and writes it back.
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Quantity(app), "2");
        EXPECT_EQ(Result(app), "24");
        EXPECT_EQ(app.FocusedControl().Id(), IDC_SOURCEQTY);
    }
    app.Exit();
}

TEST(ConversionCalc, TheQuantityResetsOnActivationAndCategoryChangeOnly) {
    App app = App::Start(Fixture("conversion"));
    PickUnits(app, "yard", "foot");
    EnterQuantity(app, "5");
    EXPECT_EQ(Result(app), "15");
    app.List(IDC_TARGET).Select("inch");
    app.Click(IDC_SWITCH);
    app.Click(IDC_CALCULATE);
    EXPECT_EQ(Quantity(app), "5");
    EXPECT_EQ(Result(app), "0.138888888888889");

    app.Tab("Prefixes");
    app.Tab("Conversion");
    EXPECT_EQ(Quantity(app), "1");
    EXPECT_EQ(Source(app), "inch");
    EXPECT_EQ(Target(app), "yard");
    EXPECT_EQ(Result(app), "0.0277777777777778");

    EnterQuantity(app, "7");
    app.List(IDC_CATEGORY).Select("Road_Fuel_Economy");
    EXPECT_EQ(Quantity(app), "1");
    app.Exit();
}

TEST(ConversionCalc, HiddenUnitsAreLeftOutOfBothLists) {
    App app = App::Start(Fixture("conversion"));
    // league is "Y"; yard has "N" and rod a lower-case "y".
    const std::vector<std::string> shown = {"chain", "foot", "inch", "metre", "mile", "rod", "yard"};
    EXPECT_EQ(app.List(IDC_SOURCE).Names(), shown);
    EXPECT_EQ(app.List(IDC_TARGET).Names(), shown);
    // Each item is the NAME field as stored, blanks included, and carries the unit's ID (the
    // fixture's units are numbered from 10000 in the order of its rows).
    const std::map<std::string, long> ids = {{"foot", 10000}, {"inch", 10001}, {"metre", 10002},
                                             {"mile", 10003}, {"yard", 10004}, {"chain", 10006},
                                             {"rod", 10007}};
    for (int id : {IDC_SOURCE, IDC_TARGET}) {
        ListBox list = app.List(id);
        std::vector<std::string> items = list.Items();
        for (size_t i = 0; i < items.size(); i++) {
            SCOPED_TRACE(shown[i]);
            EXPECT_EQ(items[i], shown[i] + std::string(29 - shown[i].size(), ' '));
            EXPECT_EQ(list.Data(static_cast<int>(i)), ids.at(shown[i]));
        }
    }
    app.Exit();
}

TEST(ConversionCalc, ACategoryWithoutVisibleUnitsShowsTheSourceMessage) {
    for (const char* category : {"Secret Units", "Unused"}) {
        SCOPED_TRACE(category);
        App app = App::Start(Fixture("conversion"));
        PickUnits(app, "metre", "metre");
        EnterQuantity(app, "5");
        ASSERT_EQ(Result(app), "5");
        app.List(IDC_CATEGORY).Select(category);
        EXPECT_EQ(AnswerMessage(app), kSourceMissing);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(app.List(IDC_SOURCE).Count(), 0);
        EXPECT_EQ(app.List(IDC_TARGET).Count(), 0);
        EXPECT_EQ(Quantity(app), "1");
        EXPECT_EQ(Result(app), "5");
        // Switching with empty lists does nothing at all.
        app.ClearTrace();
        app.Click(IDC_SWITCH);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(app.TraceCount("DoCalculate\n"), 0);
        app.Exit();
    }
}

TEST(ConversionCalc, NoCategoryAtAllShowsTheSourceMessageAtEachActivation) {
    App app = App::Start(Fixture("conversion_none"));
    EXPECT_EQ(AnswerMessage(app), kSourceMissing);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_CATEGORY).Count(), 0);
    EXPECT_EQ(app.List(IDC_SOURCE).Count(), 0);
    EXPECT_EQ(app.List(IDC_TARGET).Count(), 0);
    EXPECT_EQ(Result(app), "0");
    EXPECT_EQ(Quantity(app), "1");
    // The quantity field has the focus: clicking a tab takes it away, which calculates first.
    app.Tab("About");
    EXPECT_EQ(AnswerMessage(app), kSourceMissing);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.CurrentTab(), "About");
    EXPECT_EQ(TabThroughMessage(app, "Conversion"), kSourceMissing);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.CurrentTab(), "Conversion");
    EXPECT_EQ(Result(app), "0");
    // Nothing selected: the empty names are remembered, with two underscores in a row.
    app.Tab("About");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.Ini().Get("Last", "Category", "absent"), "");
    EXPECT_EQ(app.Ini().Get("Last", "_Source", "absent"), "");
    EXPECT_EQ(app.Ini().Get("Last", "_Target", "absent"), "");
    app.Exit();
}

// The amounts fixture starts on its units "one" and "one"; each case picks two others.
App StartOnAmounts() {
    return App::Start(
        Fixture("conversion_amounts")
            .Ini(IniWithLast("Category=Amounts\r\nAmounts_Source=one\r\nAmounts_Target=one\r\n")));
}

TEST(ConversionCalc, MissingAmountsShowOneMessageSourceFirst) {
    App app = StartOnAmounts();
    EnterQuantity(app, "4");
    ASSERT_EQ(Result(app), "4");
    // Each selection calculates once and shows one message; the result stays as it was.
    struct Step {
        const char* list;
        int id;
        const char* unit;
        const char* message;
    } steps[] = {
        {"source", IDC_SOURCE, "blank", kSourceMissing},
        {"target", IDC_TARGET, "blank", kSourceMissing}, // both missing: the source only
        {"source", IDC_SOURCE, "one", kTargetMissing},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.list) + " " + s.unit);
        app.List(s.id).Select(s.unit);
        EXPECT_EQ(AnswerMessage(app), s.message);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Result(app), "4");
    }
    app.List(IDC_TARGET).Select("one");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "4");
    app.Exit();
}

// A click on a unit of the source or the target list, the message that it shows ("": none), and
// the result then.
struct PickStep {
    int list;
    const char* unit;
    std::string message;
    const char* result;
};

// Starts on the amounts fixture with the quantity 3 and takes the steps; the quantity stays.
App StartOnAmountsAndPick(const std::vector<PickStep>& steps) {
    App app = StartOnAmounts();
    EnterQuantity(app, "3");
    EXPECT_EQ(Result(app), "3");
    for (const PickStep& s : steps) {
        SCOPED_TRACE(std::string(s.list == IDC_SOURCE ? "source " : "target ") + s.unit);
        app.List(s.list).Select(s.unit);
        if (!s.message.empty()) {
            EXPECT_EQ(AnswerMessage(app), s.message);
        }
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Result(app), s.result);
        EXPECT_EQ(Quantity(app), "3");
    }
    return app;
}

TEST(ConversionCalc, AStoredAmountThatCannotBeRightIsToldOnceNamingTheUnit) {
    // The first calculation that uses such a unit, as source or as target, tells of it; later
    // ones while the page stays active do not. The fields keep what they show.
    auto told = [](const char* unit, const char* stored) { return FaultMessage(AmountFault(unit, stored)); };
    App app = StartOnAmountsAndPick({
        {IDC_TARGET, "zero", told("zero", "0.000000000000000E+000"), "3"},
        {IDC_TARGET, "one", "", "3"},
        {IDC_SOURCE, "negative", told("negative", "-1.000000000000000E+00"), "3"},
        {IDC_SOURCE, "underflow", told("underflow", "1e-400"), "3"}, // reads as 0
        {IDC_SOURCE, "hex", told("hex", "0x10"), "3"},
        {IDC_SOURCE, "text", told("text", "abc"), "3"},
        {IDC_TARGET, "text", "", "3"}, // told as the source already
        {IDC_SOURCE, "one", "", "3"},  // the target too
        {IDC_TARGET, "zero", "", "3"},
        {IDC_SOURCE, "hex", "", "3"},
    });
    // Nor does a new quantity tell again, however often the user calculates.
    app.ClearTrace();
    EnterQuantity(app, "5");
    app.Click(IDC_CALCULATE);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.TraceCount("DoCalculate\n"), 2);
    EXPECT_EQ(Result(app), "3");
    // The next activation tells again, of both units at once: they may have been corrected, or
    // spoilt again, on the other pages.
    app.Tab("About");
    EXPECT_EQ(TabThroughMessage(app, "Conversion"),
              FaultMessage(AmountFault("hex", "0x10"), AmountFault("zero", "0.000000000000000E+000")));
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(ConversionCalc, AResultThatIsNoFiniteNumberIsRefusedWithAMessage) {
    App app = StartOnAmountsAndPick({
        {IDC_TARGET, "tiny", "", "3e+300"},
        {IDC_SOURCE, "huge", kNotFinite, "3e+300"}, // beyond the range of a double
        {IDC_TARGET, "one", "", "3e+300"},          // the field is read back without complaint
        {IDC_TARGET, "tiny", kNotFinite, "3e+300"}, // told at every calculation
    });
    app.Exit();
}

TEST(ConversionCalc, ANegativeZeroResultIsShownAsZeroAndReadBack) {
    App app = StartOnAmounts();
    // -1e-300 x 1e-300 lies below the smallest double: the product is -0.
    PickUnits(app, "tiny", "one");
    EnterQuantity(app, "-1e-300");
    EXPECT_EQ(Result(app), "0");
    app.Click(IDC_CALCULATE);
    ExpectNoOtherWindow(app);
    EnterQuantity(app, "-2");
    EXPECT_EQ(Result(app), "-2e-300");
    app.Exit();
}

TEST(ConversionCalc, ABadQuantityWithAMissingAmountShowsEachMessageOnce) {
    App app = StartOnAmounts();
    app.List(IDC_TARGET).Select("blank");
    EXPECT_EQ(AnswerMessage(app), kTargetMissing);
    app.ClearTrace();
    // The exchange's message gives the quantity field the focus, and the missing amount's
    // message takes it away again: that loss of focus must not calculate a second time.
    EnterQuantity(app, "abc");
    EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
    EXPECT_EQ(AnswerMessage(app), kTargetMissing);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.TraceCount("DoCalculate\n"), 1);
    EXPECT_EQ(Quantity(app), "abc");
    // A number again, so that leaving the field for the Exit button passes.
    EnterQuantity(app, "1");
    EXPECT_EQ(AnswerMessage(app), kTargetMissing);
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(ConversionCalc, EndingWithTheFocusInTheQuantityFieldCalculatesNothing) {
    // Every calculation here would show a message: the target has no amount, and the quantity
    // text is no number. Closing the sheet takes the focus from the field, but is no leaving of
    // it, so the program ends at once.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Esc" : "close box");
        App app = App::Start(
            Fixture("conversion_amounts")
                .Ini(IniWithLast("Category=Amounts\r\nAmounts_Source=one\r\nAmounts_Target=blank\r\n")));
        EXPECT_EQ(AnswerMessage(app), kTargetMissing);
        app.Edit(IDC_SOURCEQTY).Type("abc");
        ASSERT_EQ(app.FocusedControl().Id(), IDC_SOURCEQTY);
        app.ClearTrace();
        if (escape)
            app.Esc();
        else
            app.CloseBox();
        EXPECT_EQ(app.TraceCount("DoCalculate\n"), 0);
    }
}

TEST(ConversionCalc, EachUserActionCalculatesOnce) {
    App app = App::Start(Fixture("conversion"));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> traces;
    } steps[] = {
        // The quantity field has the focus at the start.
        {"out of the quantity first", [&] { app.Focus(IDC_CALCULATE); }, {"DoCalculate\n"}},
        {"source", [&] { app.List(IDC_SOURCE).Select("foot"); }, {"DoCalculate\n"}},
        {"target", [&] { app.List(IDC_TARGET).Select("inch"); }, {"DoCalculate\n"}},
        {"switch", [&] { app.Click(IDC_SWITCH); }, {"DoCalculate\n"}},
        {"calculate now", [&] { app.Click(IDC_CALCULATE); }, {"DoCalculate\n"}},
        {"into the quantity", [&] { app.Focus(IDC_SOURCEQTY); }, {"OnSetfocusSourceqty\n"}},
        {"out of the quantity", [&] { app.Focus(IDC_SOURCE); }, {"DoCalculate\n"}},
        {"category",
         [&] { app.List(IDC_CATEGORY).Select("Road_Fuel_Economy"); },
         {"OnSelchangeCategory_ Enter\n", "DoCalculate\n"}},
        {"another page", [&] { app.Tab("Prefixes"); }, {"OnKillActive_ Enter\n"}},
        {"back", [&] { app.Tab("Conversion"); }, {"OnSetActive_ Enter\n", "DoCalculate\n"}},
    };
    for (Step& s : steps) {
        SCOPED_TRACE(s.what);
        app.ClearTrace();
        s.act();
        app.Idle();
        EXPECT_EQ(app.Trace(), s.traces);
    }
    app.Exit();
}

TEST(ConversionCalc, TheControlsStandInTabOrderAndTheNumberFieldsShowAFixedPitchFont) {
    App app = App::Start(Fixture("conversion"));
    // The page's nine controls in their tab order; the label has no ID of its own.
    EXPECT_EQ(app.Page().ChildIds(),
              (std::vector<int>{IDC_SOURCEQTY, IDC_RESULT, IDC_CALCULATE, IDC_CATEGORY, 0xFFFF, IDC_SOURCE,
                                IDC_TARGET, IDC_EQUALS, IDC_SWITCH}));
    PickUnits(app, "inch", "foot");
    EnterQuantity(app, "1.25");
    ASSERT_EQ(Result(app), "0.104166666666667");
    // Every character of both fields stands 8 pixels after the one before it; the dialog's own
    // font would give "1" and "." less room than "0".
    for (int id : {IDC_SOURCEQTY, IDC_RESULT}) {
        SCOPED_TRACE(id);
        EditBox field = app.Edit(id);
        std::string text = field.Text();
        for (size_t i = 1; i < text.size(); i++) {
            LRESULT before = SendMessageA(field.Hwnd(), EM_POSFROMCHAR, i - 1, 0);
            LRESULT at = SendMessageA(field.Hwnd(), EM_POSFROMCHAR, i, 0);
            EXPECT_EQ(LOWORD(at) - LOWORD(before), 8) << "after \"" << text.substr(0, i) << "\"";
        }
    }
    EXPECT_TRUE(app.Edit(IDC_RESULT).ReadOnly());
    app.Exit();
}

} // namespace
