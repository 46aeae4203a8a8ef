// Changes made on the manager pages as the other pages see them at their next activation: the
// Conversion page converts with units added, edited, hidden and deleted on the Unit Manager, and
// the Unit Manager and the Conversion page list categories as the Category Manager left them.
// A unit's stored amount reads the same on the Conversion page, in the Unit Manager's line and
// in Edit Unit.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// Selects the unit first because the edit button works on the list's current selection. The caller
// changes the returned dialog and must save it before opening another.
Window OpenUnitToEdit(const App& app, const std::string& unit) {
    app.List(IDC_UNITS).Select(unit);
    return OpenUnitDialog(app, IDC_EDIT_UNIT);
}

TEST(ManagerAcrossPages, UnitChangesShowOnTheConversionPageAtItsNextActivation) {
    App app = App::Start(Fixture("manager"));
    ASSERT_EQ(Category(app), "Length");
    // league is missing here because the fixture stores it as hidden; the Unit Manager lists
    // hidden units as well, so it can still be picked there.
    EXPECT_EQ(app.List(IDC_SOURCE).Names(), (std::vector<std::string>{"foot", "meter", "mile"}));

    app.Tab(kUnitTab);
    AddUnit(app, "yard", "0.9144");
    Window dlg = OpenUnitToEdit(app, "meter");
    dlg.Edit(IDC_UNIT_NAME).Type("metre");
    SaveUnitDialog(app, dlg);
    // The hide box toggles: one click hides foot, and the same click on league below, which starts
    // hidden, shows it again.
    dlg = OpenUnitToEdit(app, "foot");
    dlg.Click(IDC_HIDE);
    SaveUnitDialog(app, dlg);
    dlg = OpenUnitToEdit(app, "league");
    dlg.Click(IDC_HIDE);
    SaveUnitDialog(app, dlg);
    app.List(IDC_UNITS).Select("mile");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"foot", "league", "metre", "yard"}));

    app.Tab("Conversion");
    // A page left without a source unit would report that in a message on activation, so no window
    // may be open here.
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Category(app), "Length");
    const std::vector<std::string> shown = {"league", "metre", "yard"};
    EXPECT_EQ(app.List(IDC_SOURCE).Names(), shown);
    EXPECT_EQ(app.List(IDC_TARGET).Names(), shown);
    PickUnits(app, "yard", "metre");
    EnterQuantity(app, "100");
    // 100 yards of 0.9144 metre each make 91.44 metres.
    EXPECT_EQ(Result(app), "91.44");
    PickUnits(app, "league", "yard");
    EnterQuantity(app, "1");
    // The league was never given a new size, so its stored 4828.032 metres over 0.9144 gives 5280
    // yards.
    EXPECT_EQ(Result(app), "5280");

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(FindRecord(units, "10000")["NAME"], Padded("metre", 29));
    EXPECT_EQ(FindRecord(units, "10001")["HIDE"], "Y");
    EXPECT_TRUE(FindRecord(units, "10002").deleted);
    EXPECT_EQ(FindRecord(units, "10003")["HIDE"], "N");
    // yard gets the number after liter's 10010, the highest in the fixture.
    EXPECT_EQ(FindRecord(units, "10011")["QTYSTRING"], "9.144000000000000E-001");
}

TEST(ManagerAcrossPages, CategoryChangesShowOnTheOtherPagesAtTheirNextActivation) {
    App app = App::Start(Fixture("manager"));
    // Opening the Unit Manager before the changes fills its category list with the old names, so
    // the later visit shows that activation reads them again.
    app.Tab(kUnitTab);
    EXPECT_EQ(app.List(IDC_CATEGORY).Names(),
              (std::vector<std::string>{"Length", "Odd", "Surface", "Volume", "Weight"}));

    app.Tab(kCategoryTab);
    app.List(IDC_CATEGORY).Select("Weight");
    RenameCategory(app, "Mass");
    app.List(IDC_CATEGORY).Select("Surface");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    AddCategory(app, "Time");

    const std::vector<std::string> categories = {"Length", "Mass", "Odd", "Time", "Volume"};
    app.Tab(kUnitTab);
    EXPECT_EQ(app.List(IDC_CATEGORY).Names(), categories);
    app.List(IDC_CATEGORY).Select("Mass");
    // Units are tied to their category by number, so renaming 101 keeps gram and kilogram under
    // it.
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"gram", "kilogram"}));
    app.List(IDC_CATEGORY).Select("Time");
    // The new category has no units, so the two listed for Mass must be cleared.
    EXPECT_EQ(app.List(IDC_UNITS).Count(), 0);

    app.Tab("Conversion");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_CATEGORY).Names(), categories);
    app.List(IDC_CATEGORY).Select("Mass");
    EXPECT_EQ(app.List(IDC_SOURCE).Names(), (std::vector<std::string>{"gram", "kilogram"}));

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> categoriesRead = ReadOutside(app, "CATEGORY.DBF");
    EXPECT_EQ(FindRecord(categoriesRead, "101")["NAME"], Padded("Mass", 29));
    EXPECT_TRUE(FindRecord(categoriesRead, "102").deleted);
    // Deleting 102 does not free its number: Time gets 105, one above the highest, 104.
    EXPECT_EQ(FindRecord(categoriesRead, "105")["NAME"], Padded("Time", 29));
}

TEST(ManagerAcrossPages, AStoredAmountWithTextAfterItsNumberReadsAsThatNumberOnEveryPage) {
    // Fixture amount_text.csv: Length's meter (1), pace ("1.5 metres"), zero ("0 metres") and
    // nothing ("metres"), stored as those texts.
    App app = App::Start(
        Fixture("amount_text")
            .Ini(IniWithLast("Category=Length\r\nLength_Source=meter\r\nLength_Target=meter\r\n")));
    ExpectNoOtherWindow(app);
    // The Conversion page converts with the number the text begins with, and says nothing.
    const std::vector<ConversionCase> conversions = {
        {"Length", "pace", "meter", "2", "3", nullptr},
        {"Length", "meter", "pace", "3", "2", nullptr},
        {"Length", "pace", "pace", "4", "4", nullptr},
    };
    ExpectConversions(app, conversions);
    // A text whose number is not above 0, or that begins with none, converts to nothing.
    const struct {
        const char* unit;
        const char* stored;
    } kFaulty[] = {{"zero", "0 metres"}, {"nothing", "metres"}};
    for (const auto& f : kFaulty) {
        SCOPED_TRACE(f.unit);
        app.List(IDC_TARGET).Select(f.unit);
        EXPECT_EQ(AnswerMessage(app), FaultMessage(AmountFault(f.unit, f.stored)));
        ExpectNoOtherWindow(app);
        EXPECT_EQ(Result(app), "4");
    }

    // The Unit Manager's line reads each unit alike, and so does Edit Unit, which shows a text
    // that converts to nothing as it is stored, for the user to correct.
    app.Tab(kUnitTab);
    std::map<std::string, std::string> before = TableFiles(app);
    const struct {
        const char* unit;
        const char* line;
        const char* shown; // in the dialog's amount field
    } kUnits[] = {
        {"pace", "1 pace = 1.5 meter", "1.5"},
        {"meter", "1 meter = 1 meter", "1"},
        {"zero", "zero has no amount", "0 metres"},
        {"nothing", "nothing has no amount", "metres"},
    };
    for (const auto& u : kUnits) {
        SCOPED_TRACE(u.unit);
        app.List(IDC_UNITS).Select(u.unit);
        EXPECT_EQ(app.Item(IDC_UNIT_INFO).Text(), u.line);
        Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
        EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), u.shown);
        dlg.Click(IDCANCEL);
        ASSERT_TRUE(dlg.WaitClosed());
    }
    EXPECT_EQ(TableFiles(app), before);

    // Saved as Edit shows it, the amount is stored as the number it was read as, and converts
    // as before.
    Window dlg = OpenUnitToEdit(app, "pace");
    SaveUnitDialog(app, dlg);
    EXPECT_EQ(app.Item(IDC_UNIT_INFO).Text(), "1 pace = 1.5 meter");
    // The Conversion page, back on the units it showed, tells again of the target that converts
    // to nothing, and converts with the saved unit.
    EXPECT_EQ(TabThroughMessage(app, "Conversion"), FaultMessage(AmountFault("nothing", "metres")));
    ExpectNoOtherWindow(app);
    ExpectConversions(app, conversions);

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(FindRecord(ReadOutside(app, "UNIT.DBF"), "10001")["QTYSTRING"], "1.500000000000000E+000");
}

} // namespace
