// The every-unit window of the Conversion page, through the real program: opened from the result
// field's menu and with Ctrl+L, the page's quantity in each unit of the source list in list order,
// the reasons of units without a result, Ctrl+C and Copy, Esc and Close; and its cells at 96
// and 144 dpi.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/gui/conversion_page.h"

using namespace qvgui;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const char kCalculated[] = "DoCalculate\n";
// The result field's menu: the five precisions, the two separators, then the every-unit window.
const int kEveryUnitItem = 7;
const char kCtrlL[] = {'L' - '@', 0};

// The first category in list order has a unit without amount first: the program starts on
// Length instead.
App StartOnLength() { return App::Start(Fixture("every_unit").Ini(IniWithLast("Category=Length\r\n"))); }

// Picks the category Amounts, whose first unit, which the page picks for source and target,
// has no amount, and then the unit for both.
void PickInAmounts(const App& app, const std::string& unit) {
    app.List(IDC_CATEGORY).Select("Amounts");
    EXPECT_EQ(AnswerMessage(app), kSourceMissing);
    app.List(IDC_SOURCE).Select(unit);
    EXPECT_EQ(AnswerMessage(app), kTargetMissing);
    app.List(IDC_TARGET).Select(unit);
}

// Opens the window with Ctrl+L in whatever has the focus.
Window OpenWithCtrlL(const App& app) {
    app.Type(kCtrlL);
    return app.WaitDialog(IDD_EVERY_UNIT);
}

Window OpenFromMenu(const App& app) {
    app.Edit(IDC_RESULT).RightClick();
    app.ChooseMenuItem(kEveryUnitItem);
    return app.WaitDialog(IDD_EVERY_UNIT);
}

Rows ShownRows(const Window& window) { return window.ListViewOf(IDC_EVERY_UNIT_LIST).Rows(); }

// What the page itself shows for its quantity in each unit of the target list, in list order,
// found by picking each target on the page: the rows the window must hold. The target is
// picked again afterwards.
Rows RowsThePageShows(const App& app) {
    Rows rows;
    std::string target = Target(app);
    for (const std::string& name : app.List(IDC_TARGET).Names()) {
        app.List(IDC_TARGET).Select(name);
        ExpectNoOtherWindow(app);
        rows.push_back({name, Result(app)});
    }
    app.List(IDC_TARGET).Select(target);
    return rows;
}

void CloseWithEsc(const App& app, const Window& window) {
    app.Key(VK_ESCAPE);
    EXPECT_TRUE(window.WaitClosed());
    ExpectNoOtherWindow(app);
}

TEST(EveryUnit, CtrlLAndTheResultMenuShowTheQuantityInEveryListedUnitInListOrder) {
    App app = StartOnLength();
    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "foot", "inch");
    EnterQuantity(app, "2.5");
    Rows expected = RowsThePageShows(app);
    ASSERT_EQ(expected.size(), 6u) << "league is hidden";
    EXPECT_EQ(expected[2], (std::vector<std::string>{"inch", "30"}));
    EXPECT_EQ(expected[4], (std::vector<std::string>{"metre", "0.762"}));

    // From the menu, for the quantity the page shows.
    Window window = OpenFromMenu(app);
    EXPECT_EQ(window.Caption(), "Every Unit");
    EXPECT_EQ(window.Item(IDC_EVERY_UNIT_HEADING).Text(), "2.5 foot in every unit of Length:");
    ListView list = window.ListViewOf(IDC_EVERY_UNIT_LIST);
    EXPECT_TRUE(list.HasFocus());
    ASSERT_EQ(list.Columns(), 2);
    EXPECT_EQ(list.ColumnTitle(0), "Unit");
    EXPECT_EQ(list.ColumnTitle(1), "Quantity");
    EXPECT_EQ(list.ColumnFormat(0), LVCFMT_LEFT);
    EXPECT_EQ(list.ColumnFormat(1), LVCFMT_RIGHT) << "results are right-aligned";
    EXPECT_EQ(ShownRows(window), expected);
    window.Click(IDCANCEL);
    EXPECT_TRUE(window.WaitClosed());
    ExpectNoOtherWindow(app);

    // Typed but not yet calculated: the page calculates first and shows what the window does.
    app.Edit(IDC_SOURCEQTY).Type("5");
    app.ClearTrace();
    window = OpenWithCtrlL(app);
    EXPECT_EQ(app.TraceCount(kCalculated), 1);
    EXPECT_EQ(Quantity(app), "5");
    EXPECT_EQ(Result(app), "60");
    EXPECT_EQ(window.Item(IDC_EVERY_UNIT_HEADING).Text(), "5 foot in every unit of Length:");
    Rows rows = ShownRows(window);
    ASSERT_EQ(rows.size(), expected.size());
    EXPECT_EQ(rows[2], (std::vector<std::string>{"inch", "60"}));
    CloseWithEsc(app, window);
    EXPECT_EQ(app.TraceCount(kCalculated), 1) << "opening and closing the window calculates nothing more";

    // The precision the user chose, and Ctrl+L from a button.
    EnterQuantity(app, "2.5");
    app.Edit(IDC_RESULT).RightClick();
    app.ChooseMenuItem(4);
    ASSERT_EQ(app.Ini().Get("Main", "Precision"), "6");
    expected = RowsThePageShows(app);
    EXPECT_EQ(expected[0], (std::vector<std::string>{"angstrom", "7.62e+009"}));
    app.Focus(IDC_SWITCH);
    window = OpenWithCtrlL(app);
    EXPECT_EQ(ShownRows(window), expected);
    CloseWithEsc(app, window);
    EXPECT_TRUE(app.Item(IDC_SWITCH).HasFocus()) << "the focus goes back where it was";
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
}

TEST(EveryUnit, TheRowsComeInTheListsOrderWhichIsNotTheIndexs) {
    App app = StartOnLength();
    app.List(IDC_CATEGORY).Select("Order");
    PickUnits(app, "ab", "ab");
    std::vector<std::string> listed = app.List(IDC_SOURCE).Names();
    // The list box sorts "_" before letters, and ignores a hyphen; the tag sorts the bytes of
    // the names upper-cased.
    ASSERT_EQ(listed, (std::vector<std::string>{"a_b", "ab", "a-c"}));
    Rows expected = RowsThePageShows(app);
    Window window = OpenWithCtrlL(app);
    EXPECT_EQ(ShownRows(window), expected);
    EXPECT_EQ(expected[0], (std::vector<std::string>{"a_b", "0.5"}));
    CloseWithEsc(app, window);
    app.Exit();
}

TEST(EveryUnit, CtrlCAndCopyPutTheWholeTableOnTheClipboardAsTabSeparatedText) {
    App app = StartOnLength();
    app.List(IDC_CATEGORY).Select("Order");
    PickUnits(app, "a-c", "ab");
    const std::string table = "Unit\tQuantity\r\na_b\t2\r\nab\t4\r\na-c\t1\r\n";
    Window window = OpenWithCtrlL(app);
    struct Case {
        const char* how;
        int focus; // 0: Copy clicked
    };
    const Case cases[] = {{"Ctrl+C in the list", IDC_EVERY_UNIT_LIST},
                          {"Ctrl+C on Close", IDCANCEL},
                          {"Ctrl+C on Copy", IDC_EVERY_UNIT_COPY},
                          {"Copy clicked", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ClearClipboard();
        if (c.focus) {
            window.Item(c.focus).Focus();
            app.CtrlC();
        } else {
            window.Click(IDC_EVERY_UNIT_COPY);
        }
        EXPECT_EQ(ClipboardText(), table);
        EXPECT_TRUE(window.Visible()) << "copying closes nothing";
    }
    CloseWithEsc(app, window);
    app.Exit();
}

TEST(EveryUnit, AUnitWithoutAmountOrFaultyOrWithoutAFiniteResultSaysWhyInItsRow) {
    App app = StartOnLength();
    PickInAmounts(app, "one");
    Window window = OpenFromMenu(app);
    ListView list = window.ListViewOf(IDC_EVERY_UNIT_LIST);
    ASSERT_EQ(list.Columns(), 3);
    EXPECT_EQ(list.ColumnTitle(2), "Note");
    EXPECT_EQ(list.ColumnFormat(2), LVCFMT_LEFT);
    const std::string zeroFault = AmountFault("zero", "0.000000000000000E+000");
    const Rows expected = {
        {"blank", "", "blank has no amount"},
        {"hex", "", AmountFault("hex", "0x10")},
        {"huge", "1e-300", ""},
        {"one", "1", ""},
        {"tiny", "1e+300", ""},
        {"zero", "", zeroFault},
    };
    EXPECT_EQ(list.Rows(), expected);
    ClearClipboard();
    app.CtrlC();
    EXPECT_EQ(ClipboardText(),
              "Unit\tQuantity\tNote\r\nblank\t\tblank has no amount\r\nhex\t\t" + AmountFault("hex", "0x10") +
                  "\r\nhuge\t1e-300\t\r\none\t1\t\r\ntiny\t1e+300\t\r\n" + "zero\t\t" + zeroFault + "\r\n");
    CloseWithEsc(app, window);

    // A quantity whose result in the tiny unit is beyond a double: the page says so when it
    // calculates before the window opens, and so does the row.
    EnterQuantity(app, "1e300");
    app.List(IDC_TARGET).Select("tiny");
    EXPECT_EQ(AnswerMessage(app), kNotFinite);
    app.Type(kCtrlL);
    EXPECT_EQ(AnswerMessage(app), kNotFinite) << "the page calculates first";
    window = app.WaitDialog(IDD_EVERY_UNIT);
    EXPECT_EQ(window.Item(IDC_EVERY_UNIT_HEADING).Text(), "1e+300 one in every unit of Amounts:");
    Rows rows = ShownRows(window);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"huge", "1", ""}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"one", "1e+300", ""}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"tiny", "", kNotFinite}));
    CloseWithEsc(app, window);
    app.Exit();
}

TEST(EveryUnit, NothingOpensForASourceWithoutAmountAFaultySourceOrAQuantityThatDoesNotPass) {
    App app = StartOnLength();
    PickInAmounts(app, "one");
    struct Step {
        const char* what;
        const char* source;
        const char* quantity;
        std::string message; // "" when the page shows none
        Icon icon;
    };
    const Step steps[] = {
        {"no amount", "blank", nullptr, kSourceMissing, Icon::None},
        // Told once while the page is active: its choice told it already.
        {"a faulty amount", "zero", nullptr, "", Icon::None},
        {"a quantity that does not pass", "one", "abc", kNotANumber, Icon::Exclamation},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        app.List(IDC_SOURCE).Select(step.source);
        while (!app.OtherWindows().empty()) AnswerMessage(app);
        if (step.quantity) app.Edit(IDC_SOURCEQTY).Type(step.quantity);
        app.Type(kCtrlL);
        if (!step.message.empty()) {
            EXPECT_EQ(AnswerMessage(app, step.icon), step.message);
        }
        ExpectNoOtherWindow(app);
    }
    EnterQuantity(app, "1");
    ExpectNoOtherWindow(app);
    app.Exit();
}

} // namespace

namespace {

// Every cell's text fits its column with the list's own margins, and the columns fit the list
// beside a vertical scroll bar: the window is as wide as they need.
void ExpectEveryCellWhole(const Window& window) {
    ListView list = window.ListViewOf(IDC_EVERY_UNIT_LIST);
    const int margins = 12;
    Rows rows = list.Rows();
    ASSERT_FALSE(rows.empty());
    for (const std::vector<std::string>& row : rows)
        for (size_t c = 0; c < row.size(); c++)
            EXPECT_LE(list.StringWidth(row[c]) + margins, list.ColumnWidth(static_cast<int>(c)))
                << "column " << c << ": \"" << row[c] << "\"";
    RECT client = {};
    GetClientRect(list.Hwnd(), &client);
    int widths = 0;
    for (int c = 0; c < list.Columns(); c++) widths += list.ColumnWidth(c);
    EXPECT_LE(widths + GetSystemMetrics(SM_CXVSCROLL), client.right) << "no horizontal scrolling";
    EXPECT_FALSE(list.Style() & WS_HSCROLL);
}

TEST(EveryUnit, EveryCellIsReadableWholeAt96And144Dpi) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        ScopedDpi scoped(dpi);
        App app = StartOnLength();
        PickUnits(app, "light-year", "angstrom");
        EnterQuantity(app, "-1.23456789012345e-100");
        Window window = OpenWithCtrlL(app);
        ExpectEveryCellWhole(window);
        RECT r;
        GetWindowRect(window.Hwnd(), &r);
        Sleep(300); // painting comes after everything else in the program's queue
        Screenshot("EveryUnit-Length-" + std::to_string(dpi) + "dpi", &r);
        CloseWithEsc(app, window);

        PickInAmounts(app, "tiny");
        window = OpenWithCtrlL(app);
        ExpectEveryCellWhole(window);
        GetWindowRect(window.Hwnd(), &r);
        Sleep(300);
        Screenshot("EveryUnit-Amounts-" + std::to_string(dpi) + "dpi", &r);
        CloseWithEsc(app, window);
        app.Exit();
    }
}

} // namespace
