// The unit dialog over a unit table with the offset and reciprocal fields: what it shows, what
// Save refuses, what Add and Edit store (read back by cbtool and by python3-dbf), and a table
// whose fields python3-dbf wrote.
//
// Fixture scales.csv: Temperature 100 (kelvin 10000, degree Celsius 10001 offset 273.15, degree
// Fahrenheit 10002 offset 459.67 flag N), Fuel 101 (liter per 100 km 10005 reciprocal, offset
// blank) and Speed 102; units added get IDs from 10009.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

constexpr char kOffsetNotANumber[] = "The offset should be a number";

// Opens the unit dialog of a table with the scale fields: Add, or Edit of the named unit.
Window OpenScaleDialog(const App& app, const std::string& category, const std::string& unit = "") {
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select(category);
    if (unit.empty()) {
        app.Click(IDC_ADD);
    } else {
        app.List(IDC_UNITS).Select(unit);
        app.Click(IDC_EDIT_UNIT);
    }
    return app.WaitDialog(IDD_UNIT_SCALE);
}

void FillScaleDialog(const Window& dlg, const std::string& name, const std::string& amount,
                     const std::string& offset, bool reciprocal) {
    FillUnitDialog(dlg, name, amount, false);
    dlg.Edit(IDC_OFFSET).Type(offset);
    if (dlg.Button(IDC_RECIPROCAL).Checked() != reciprocal) dlg.Click(IDC_RECIPROCAL);
}

// What the dialog shows of a unit's offset and flag.
void ExpectShown(const Window& dlg, const std::string& offset, bool reciprocal) {
    EXPECT_EQ(dlg.Edit(IDC_OFFSET).Text(), offset);
    EXPECT_EQ(dlg.Button(IDC_RECIPROCAL).Checked(), reciprocal);
}

void ExpectStored(const std::vector<OutsideRecord>& units, const std::string& id, const std::string& offset,
                  const std::string& reciprocal) {
    SCOPED_TRACE(id);
    OutsideRecord r = FindRecord(units, id);
    if (r.fields.empty()) return;
    EXPECT_EQ(r["OFFSET"], Padded(offset, 23));
    EXPECT_EQ(r["RECIPROCAL"], reciprocal);
}

TEST(UnitScale, TheDialogShowsTheStoredOffsetAndFlag) {
    App app = App::Start(Fixture("scales"));
    std::map<std::string, std::string> before = TableFiles(app);
    const struct {
        const char* category;
        const char* unit; // empty: Add
        const char* offset;
        bool reciprocal;
    } kCases[] = {
        {"Temperature", "", "0", false},
        {"Temperature", "degree Celsius", "273.15", false},
        {"Temperature", "degree Fahrenheit", "459.67", false},
        {"Temperature", "kelvin", "0", false},
        {"Fuel", "liter per 100 km", "0", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.unit);
        Window dlg = OpenScaleDialog(app, c.category, c.unit);
        EXPECT_EQ(dlg.Caption(), kUnitDialogCaption);
        ExpectShown(dlg, c.offset, c.reciprocal);
        dlg.Click(IDCANCEL);
        ASSERT_TRUE(dlg.WaitClosed());
    }
    app.Exit();
    EXPECT_EQ(TableFiles(app), before);
}

// Alt and the letter, as the keyboard delivers it to the control with the focus.
void AltKey(const App& app, char letter) {
    PostMessageA(app.FocusedControl().Hwnd(), WM_SYSCHAR, static_cast<WPARAM>(letter),
                 static_cast<LPARAM>(1 | (1u << 29)));
    app.Idle();
}

TEST(UnitScale, TheOffsetAndTheReciprocalBoxHaveTheirOwnAccelerators) {
    App app = App::Start(Fixture("scales"));
    Window dlg = OpenScaleDialog(app, "Temperature");
    EXPECT_EQ(app.FocusedControl().Id(), IDC_UNIT_NAME);
    AltKey(app, 'o');
    EXPECT_EQ(app.FocusedControl().Id(), IDC_OFFSET);
    // The box's own accelerator ticks it, and again clears it.
    AltKey(app, 'r');
    EXPECT_EQ(app.FocusedControl().Id(), IDC_RECIPROCAL);
    EXPECT_TRUE(dlg.Button(IDC_RECIPROCAL).Checked());
    AltKey(app, 'R');
    EXPECT_FALSE(dlg.Button(IDC_RECIPROCAL).Checked());
    AltKey(app, 'o');
    EXPECT_EQ(app.FocusedControl().Id(), IDC_OFFSET);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    app.Exit();
}

TEST(UnitScale, SaveRefusesAnOffsetThatIsNoNumber) {
    App app = App::Start(Fixture("scales"));
    std::map<std::string, std::string> before = TableFiles(app);
    Window dlg = OpenScaleDialog(app, "Temperature");
    for (const char* offset : {"abc", "12 degrees", "1,5", "--3", "1e999"}) {
        SCOPED_TRACE(offset);
        FillScaleDialog(dlg, "gas mark", "2", offset, false);
        dlg.Click(IDOK);
        EXPECT_EQ(AnswerMessage(app), kOffsetNotANumber);
        ASSERT_TRUE(dlg.Exists());
        // The offset field has the focus, its whole text selected.
        EXPECT_EQ(app.FocusedControl().Id(), IDC_OFFSET);
        EXPECT_EQ(dlg.Edit(IDC_OFFSET).Selection(),
                  (std::pair<int, int>(0, static_cast<int>(strlen(offset)))));
        EXPECT_EQ(dlg.Edit(IDC_OFFSET).Text(), offset);
    }
    // The amount is checked first.
    FillScaleDialog(dlg, "gas mark", "0", "abc", false);
    dlg.Click(IDOK);
    EXPECT_EQ(AnswerMessage(app), kNotAboveZero);
    dlg.Edit(IDC_AMOUNT).Type("12 kelvin");
    dlg.Click(IDOK);
    EXPECT_EQ(AnswerMessage(app, Icon::Exclamation), kNotANumber);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    app.Exit();
    EXPECT_EQ(TableFiles(app), before);
}

TEST(UnitScale, AddAndEditStoreTheOffsetAsAmountTextAndTheFlagAsYOrN) {
    App app = App::Start(Fixture("scales"));
    const struct {
        const char* name;
        const char* amount;
        const char* offset; // as typed
        bool reciprocal;
    } kAdded[] = {
        {"scale minus ten", "2", "-10", false},
        {"per kelvin", "50", "", true},
        {"zero offset", "1", " 0 ", false},
        {"negative zero", "1", "-.0", true},
    };
    for (const auto& a : kAdded) {
        SCOPED_TRACE(a.name);
        Window dlg = OpenScaleDialog(app, "Temperature");
        FillScaleDialog(dlg, a.name, a.amount, a.offset, a.reciprocal);
        SaveUnitDialog(app, dlg);
        EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), a.name);
    }
    // Edit shows them again.
    Window dlg = OpenScaleDialog(app, "Temperature", "scale minus ten");
    ExpectShown(dlg, "-10", false);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    dlg = OpenScaleDialog(app, "Temperature", "per kelvin");
    ExpectShown(dlg, "0", true);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    // Saved untouched, and with the offset taken away.
    SaveUnitDialog(app, OpenScaleDialog(app, "Temperature", "degree Celsius"));
    dlg = OpenScaleDialog(app, "Temperature", "degree Fahrenheit");
    dlg.Edit(IDC_OFFSET).Type("0");
    SaveUnitDialog(app, dlg);

    // The Conversion page uses what was stored: (1 - 10) x 2 kelvin, 50 / 5 kelvin.
    app.Tab("Conversion");
    app.List(IDC_CATEGORY).Select("Temperature");
    PickUnits(app, "scale minus ten", "kelvin");
    EXPECT_EQ(Result(app), "-18");
    PickUnits(app, "per kelvin", "kelvin");
    EnterQuantity(app, "5");
    EXPECT_EQ(Result(app), "10");
    PickUnits(app, "degree Fahrenheit", "kelvin");
    EnterQuantity(app, "9");
    EXPECT_EQ(Result(app), "5");
    app.Exit();

    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    ASSERT_EQ(units.size(), 13u);
    ExpectStored(units, "10009", "-1.000000000000000E+001", "N");
    ExpectStored(units, "10010", "", "Y");
    ExpectStored(units, "10011", "", "N");
    ExpectStored(units, "10012", "", "Y");
    ExpectStored(units, "10001", "2.731500000000000E+002", "N");
    ExpectStored(units, "10002", "", "N");
    EXPECT_EQ(FindRecord(units, "10009")["QTYSTRING"], "2.000000000000000E+000");
    EXPECT_EQ(FindRecord(units, "10010")["QTYSTRING"], "5.000000000000000E+001");
}

TEST(UnitScale, EditKeepsAnOffsetTextAndAFlagItDoesNotChange) {
    auto folder = Folder::Create(Fixture("scales"));
    const struct {
        const char* id;
        const char* name;
        const char* offset;
        const char* reciprocal;
        const char* shown; // in the offset field
        bool ticked;
    } kUnits[] = {
        // Sixteen significant digits, of which the field shows fifteen.
        {"10020", "sixteen", "1.234567890123456E+000", "Y", "1.23456789012346", true},
        // No number: shown as 0, kept as stored.
        {"10021", "garbled", "abc", "N", "0", false},
        {"10022", "plain", "5", "Y", "5", true},
    };
    for (const auto& u : kUnits)
        AppendRecord(*folder, "UNIT.DBF",
                     {{"ID", u.id},
                      {"CATID", "100"},
                      {"CATEGORY", "Temperature"},
                      {"NAME", u.name},
                      {"QTYSTRING", "1.000000000000000E+000"},
                      {"HIDE", "N"},
                      {"OFFSET", u.offset},
                      {"RECIPROCAL", u.reciprocal}});
    App app = App::Start(folder);
    for (const auto& u : kUnits) {
        SCOPED_TRACE(u.name);
        Window dlg = OpenScaleDialog(app, "Temperature", u.name);
        ExpectShown(dlg, u.shown, u.ticked);
        SaveUnitDialog(app, dlg);
    }
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    for (const auto& u : kUnits) ExpectStored(units, u.id, u.offset, u.reciprocal);
}

TEST(UnitScale, ATableWhoseScaleFieldsPython3DbfWroteConverts) {
    auto folder = Folder::Create(Fixture("temperature"));
    // Plain decimal text as another program may write it, and the program's amount text.
    WriteScaleFieldsOutside(*folder, {"degree Celsius=273.15,", "degree Fahrenheit=4.596700000000000E+002,N",
                                      "liter per 100 km=,Y"});
    App app = App::Start(folder);
    ExpectConversions(app, {
                               {"Temperature", "degree Celsius", "degree Fahrenheit", "100", "212", nullptr},
                               {"Temperature", "degree Fahrenheit", "kelvin", "32", "273.15", nullptr},
                               {"Fuel", "liter per 100 km", "km per liter", "5", "20", nullptr},
                           });
    // The Unit Manager shows the fields, and an untouched save keeps the text another program wrote.
    Window dlg = OpenScaleDialog(app, "Temperature", "degree Celsius");
    ExpectShown(dlg, "273.15", false);
    SaveUnitDialog(app, dlg);
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    ExpectStored(units, "10001", "273.15", "N");
    ExpectStored(units, "10004", "", "Y");
}

} // namespace
