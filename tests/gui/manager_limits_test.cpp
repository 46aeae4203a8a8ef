// The limits of the manager pages: IDs that no longer fit their field, and names in tables whose
// NAME fields are wider than the 29 characters the pages hold of a selected name.
#include "tests/gui/conversion_tables.h"
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// With the highest category ID 999, or the highest unit ID 99999, taken, Add shows a message and
// writes nothing, rather than store an ID cut to the field's width that another record has.
TEST(ManagerLimits, AddIsRefusedWhenTheNextIdNoLongerFits) {
    auto folder = Folder::Create(Fixture("manager"));
    AppendRecord(*folder, "CATEGORY.DBF", {{"ID", "999"}, {"NAME", "Zone"}});
    AppendRecord(*folder, "UNIT.DBF",
                 {{"ID", "99999"},
                  {"CATEGORY", "Length"},
                  {"CATID", "100"},
                  {"NAME", "last"},
                  {"QTYSTRING", "1.000000000000000E+000"},
                  {"HIDE", "N"}});
    App app = App::Start(folder);
    const std::map<std::string, std::string> before = TableFiles(app);

    app.Tab(kCategoryTab);
    app.Click(IDC_ADD);
    EXPECT_EQ(AnswerMessage(app), "No more categories can be added: category IDs end at 999.");
    ExpectNoOtherWindow(app);

    app.Tab(kUnitTab);
    app.Click(IDC_ADD);
    EXPECT_EQ(AnswerMessage(app), "No more units can be added: unit IDs end at 99999.");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(),
              (std::vector<std::string>{"foot", "last", "league", "meter", "mile"}));

    // The other changes still work.
    app.List(IDC_UNITS).Select("last");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(TableFiles(app).at("CATEGORY.DBF"), before.at("CATEGORY.DBF"));
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(units.size(), 12u);
    EXPECT_TRUE(FindRecord(units, "99999").deleted);
}

// A table with 40-character NAME fields: the lists carry the whole field, the selected category's
// name is held cut to 29 characters, and a unit's own name goes through the dialog whole.
TEST(ManagerLimits, NamesWiderThanTheHeldNameAreCutOnlyWhereTheyAreHeld) {
    const std::string category = "Quantities measured along a line ok"; // 35 characters
    const std::string unit = "international nautical mile (1929)";      // 34 characters
    auto folder = Folder::Create(Fixture(""));
    WriteCatalogue(folder->TablesPath(), 40, {{"100", category}},
                   {{"10000", "100", unit, "1.852000000000000E+003", "N"}});
    App app = App::Start(folder);
    app.Tab(kUnitTab);
    EXPECT_EQ(app.List(IDC_CATEGORY).Items(), std::vector<std::string>{Padded(category, 40)});
    EXPECT_EQ(app.List(IDC_UNITS).Items(), std::vector<std::string>{Padded(unit, 40)});

    Window dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    EXPECT_EQ(dlg.Edit(IDC_UNIT_NAME).Text(), unit);
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "1852");
    SaveUnitDialog(app, dlg);
    AddUnit(app, "cable", "185.2");
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "cable");

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(FindRecord(units, "10000")["NAME"], Padded(unit, 40));
    for (const char* id : {"10000", "10001"})
        EXPECT_EQ(FindRecord(units, id)["CATEGORY"], Padded(category.substr(0, 29), 40)) << id;
    EXPECT_EQ(FindRecord(units, "10001")["CATID"], "100");
}

} // namespace
