// Stored texts as a user meets them: the unit dialog's amount and offset fields take what Save
// reads of them (read back by cbtool and python3-dbf), a reciprocal flag that another program
// wrote and that is neither Y nor N, and a unit converted to itself whatever its offset.
//
// Fixture scales.csv: Temperature 100 (kelvin, degree Celsius offset 273.15, degree Fahrenheit);
// units added get IDs from 10009. Fixture temperature.csv: the same Temperature and Fuel units
// without the offset and reciprocal fields, which python3-dbf adds.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

int LimitOf(const EditBox& field) {
    return static_cast<int>(SendMessageA(field.Hwnd(), EM_GETLIMITTEXT, 0, 0));
}

// Add Unit on the Unit Manager in the category: the dialog made from the template, whose amount
// field takes 31 characters.
Window OpenAddDialog(const App& app, const std::string& category, int templateId) {
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select(category);
    app.Click(IDC_ADD);
    Window dlg = app.WaitDialog(templateId);
    EXPECT_EQ(LimitOf(dlg.Edit(IDC_AMOUNT)), 31);
    return dlg;
}

TEST(StoredTexts, TheUnitDialogsNumberFieldsTakeNoMoreCharactersThanSaveReads) {
    // 34 and 35 characters typed: each field keeps the 31 that Save reads, and the unit is stored
    // with the numbers the fields show.
    const std::string amount = "2.00000000000000000000000000000789";
    const std::string offset = "-3.00000000000000000000000000000456";
    App app = App::Start(Fixture("scales"));
    Window dlg = OpenAddDialog(app, "Temperature", IDD_UNIT_SCALE);
    EXPECT_EQ(LimitOf(dlg.Edit(IDC_OFFSET)), 31);
    FillUnitDialog(dlg, "tiny", amount, false);
    dlg.Edit(IDC_OFFSET).Type(offset);
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), amount.substr(0, 31));
    EXPECT_EQ(dlg.Edit(IDC_OFFSET).Text(), offset.substr(0, 31));
    SaveUnitDialog(app, dlg);
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "tiny");
    // Edit Unit shows what was stored, and the fields still take no more.
    app.Click(IDC_EDIT_UNIT);
    dlg = app.WaitDialog(IDD_UNIT_SCALE);
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "2");
    EXPECT_EQ(dlg.Edit(IDC_OFFSET).Text(), "-3");
    EXPECT_EQ(LimitOf(dlg.Edit(IDC_AMOUNT)), 31);
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    OutsideRecord r = FindRecord(units, "10009");
    EXPECT_EQ(r["NAME"], Padded("tiny", 29));
    EXPECT_EQ(r["QTYSTRING"], "2.000000000000000E+000");
    EXPECT_EQ(r["OFFSET"], "-3.000000000000000E+000");
}

TEST(StoredTexts, TheAmountFieldOfTheDialogWithoutScalesTakesNoMoreEither) {
    App app = App::Start(Fixture("manager"));
    Window dlg = OpenAddDialog(app, "Length", IDD_UNIT);
    FillUnitDialog(dlg, "long", "1234567890.12345678901234567890123", false);
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "1234567890.12345678901234567890");
    SaveUnitDialog(app, dlg);
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(FindRecord(units, "10011")["QTYSTRING"], "1.234567890123457E+009");
}

std::string FlagFault(const std::string& unit, const std::string& stored) {
    return "The unit \"" + unit + "\" has the reciprocal flag \"" + stored + "\", which is neither Y nor N.";
}

TEST(StoredTexts, AReciprocalFlagThatIsNeitherYNorNIsToldOnceAndConvertsNothing) {
    auto folder = Folder::Create(Fixture("temperature"));
    WriteScaleFieldsOutside(*folder, {"liter per 100 km=,X", "km per liter=,N"});
    App app = App::Start(folder);
    app.List(IDC_CATEGORY).Select("Fuel");
    PickUnits(app, "km per liter", "km per liter");
    EnterQuantity(app, "4");
    ASSERT_EQ(Result(app), "4");
    // Read as linear it would give 400; the page tells of the flag instead, once while it stays
    // active, and the fields keep what they show, as for any faulty unit.
    app.List(IDC_SOURCE).Select("liter per 100 km");
    EXPECT_EQ(AnswerMessage(app), FaultMessage(FlagFault("liter per 100 km", "X")));
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "4");
    app.Click(IDC_SWITCH);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "4");
    // A new activation tells again.
    app.Tab("About");
    EXPECT_EQ(TabThroughMessage(app, "Conversion"), FaultMessage(FlagFault("liter per 100 km", "X")));
    ExpectNoOtherWindow(app);
    app.Exit();
}

TEST(StoredTexts, AUnitConvertedToItselfGivesItsQuantityBackWhateverItsOffset) {
    auto folder = Folder::Create(Fixture("temperature"));
    WriteScaleFieldsOutside(*folder,
                            {"degree Celsius=1E+020,N", "degree Fahrenheit=4.596700000000000E+002,N"});
    App app = App::Start(folder);
    app.List(IDC_CATEGORY).Select("Temperature");
    const struct {
        const char* unit;
        const char* quantity;
    } cases[] = {
        {"degree Celsius", "5"},       {"degree Celsius", "-12.5"},   {"degree Celsius", "0.1"},
        {"degree Fahrenheit", "98.6"}, {"degree Fahrenheit", "-0.3"}, {"degree Celsius", "123456.789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " " + c.unit);
        PickUnits(app, c.unit, c.unit);
        EnterQuantity(app, c.quantity);
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Result(app), c.quantity);
    }
    app.Exit();
}

} // namespace
