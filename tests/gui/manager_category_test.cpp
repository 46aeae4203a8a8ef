// The Category Manager page: adding, renaming and deleting categories, what the list shows
// afterwards and what the table holds, read back by cbtool and by python3-dbf.
//
// Fixture manager.csv: categories Length 100, Weight 101, Surface 102 (no units), Odd 103 and
// Volume 104, listed as Length, Odd, Surface, Volume, Weight. manager_empty.csv has no records,
// so the Conversion page, where the program starts, reports that it has no source unit.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

ListBox Categories(const App& app) { return app.List(IDC_CATEGORY); }

TEST(CategoryManager, AddOnAnEmptyTableStoresTheFirstIdAndSelectsTheNewCategory) {
    App app = App::Start(Fixture("manager_empty"));
    TabFromEmptyConversion(app, kCategoryTab);
    EXPECT_EQ(Categories(app).Count(), 0);
    EXPECT_EQ(Categories(app).Selected(), -1);

    // Nothing to rename: no dialog. Nothing to delete: the page says so.
    app.Click(IDC_RENAME_CATEGORY);
    ExpectNoOtherWindow(app);
    app.Click(IDC_DELETE);
    EXPECT_EQ(AnswerMessage(app), "Cannot delete.");

    Window dlg = OpenNameDialog(app, IDC_ADD);
    EXPECT_EQ(dlg.Caption(), kNameDialogCaption);
    EXPECT_EQ(dlg.Edit(IDC_CATEGORY_NAME).Text(), "");
    EXPECT_EQ(app.FocusedControl().Id(), IDC_CATEGORY_NAME);
    dlg.Edit(IDC_CATEGORY_NAME).Type("Length");
    dlg.Click(IDOK);
    ASSERT_TRUE(dlg.WaitClosed());

    EXPECT_EQ(Categories(app).Names(), std::vector<std::string>{"Length"});
    EXPECT_EQ(Categories(app).Selected(), 0);
    EXPECT_EQ(Categories(app).Data(0), 100);
    // The item is the field as stored, blank-padded to its width.
    EXPECT_EQ(Categories(app).Items()[0], Padded("Length", 29));

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> records = ReadOutside(app, "CATEGORY.DBF");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].deleted);
    EXPECT_EQ(records[0]["ID"], "100");
    EXPECT_EQ(records[0]["NAME"], Padded("Length", 29));
}

TEST(CategoryManager, AddThenCancelLeavesTheFilesByteForByte) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    std::map<std::string, std::string> before = TableFiles(app);
    Window dlg = OpenNameDialog(app, IDC_ADD);
    dlg.Edit(IDC_CATEGORY_NAME).Type("Never");
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    // Esc cancels as well.
    dlg = OpenNameDialog(app, IDC_ADD);
    dlg.Edit(IDC_CATEGORY_NAME).Type("Never either");
    app.Key(VK_ESCAPE);
    ASSERT_TRUE(dlg.WaitClosed());

    EXPECT_EQ(Categories(app).Count(), 5);
    EXPECT_EQ(TableFiles(app), before);
    // Later positioning and closing the tables do not write the dropped record either.
    app.Tab(kUnitTab);
    app.Exit();
    EXPECT_EQ(TableFiles(app), before);
}

TEST(CategoryManager, DuplicateOverlongAndEmptyNamesAreStoredAsTyped) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);

    // A second "Length" gets its own ID; the first item that begins with the name is selected,
    // whichever of the two the list put first.
    AddCategory(app, "Length");
    EXPECT_EQ(Categories(app).Names(),
              (std::vector<std::string>{"Length", "Length", "Odd", "Surface", "Volume", "Weight"}));
    EXPECT_EQ(Categories(app).Selected(), 0);
    EXPECT_EQ(Categories(app).Data(0) + Categories(app).Data(1), 100 + 105);
    EXPECT_NE(Categories(app).Data(0), Categories(app).Data(1));

    // Cut to the field's width: no item begins with the typed text, so nothing is selected.
    const std::string overlong = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"; // 36 characters
    AddCategory(app, overlong);
    EXPECT_EQ(Categories(app).Selected(), -1);
    EXPECT_GE(Categories(app).IndexOf(overlong.substr(0, 29)), 0);

    AddCategory(app, "");
    EXPECT_EQ(Categories(app).Count(), 8);
    EXPECT_EQ(Categories(app).IndexOf(""), 0); // a blank item sorts first
    EXPECT_EQ(Categories(app).Data(0), 107);

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> records = ReadOutside(app, "CATEGORY.DBF");
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(FindRecord(records, "105")["NAME"], Padded("Length", 29));
    EXPECT_EQ(FindRecord(records, "106")["NAME"], overlong.substr(0, 29));
    EXPECT_EQ(FindRecord(records, "107")["NAME"], Padded("", 29));
    for (const OutsideRecord& r : records) EXPECT_FALSE(r.deleted) << r["ID"];
}

TEST(CategoryManager, RenameKeepsTheIdAndTheUnitsFollowTheNewName) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    ASSERT_EQ(Categories(app).SelectedName(), "Length");
    std::map<std::string, std::string> before = TableFiles(app);

    // The dialog opens on the name without its trailing blanks; Cancel writes nothing.
    Window dlg = OpenNameDialog(app, IDC_RENAME_CATEGORY);
    EXPECT_EQ(dlg.Edit(IDC_CATEGORY_NAME).Text(), "Length");
    EXPECT_EQ(app.FocusedControl().Id(), IDC_CATEGORY_NAME);
    dlg.Edit(IDC_CATEGORY_NAME).Type("Never");
    dlg.Click(IDCANCEL);
    ASSERT_TRUE(dlg.WaitClosed());
    EXPECT_EQ(TableFiles(app), before);

    Categories(app).Select("Volume");
    RenameCategory(app, "Capacity");
    EXPECT_EQ(Categories(app).Names(),
              (std::vector<std::string>{"Capacity", "Length", "Odd", "Surface", "Weight"}));
    EXPECT_EQ(Categories(app).SelectedName(), "Capacity");
    EXPECT_EQ(Categories(app).Data(0), 104);

    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Capacity");
    EXPECT_EQ(app.List(IDC_UNITS).Names(), std::vector<std::string>{"liter"});

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> categories = ReadOutside(app, "CATEGORY.DBF");
    ASSERT_EQ(categories.size(), 5u);
    EXPECT_EQ(FindRecord(categories, "104")["NAME"], Padded("Capacity", 29));
    // The unit keeps its category number, and the name it was last saved with.
    OutsideRecord liter = FindRecord(ReadOutside(app, "UNIT.DBF"), "10010");
    EXPECT_EQ(liter["CATID"], "104");
    EXPECT_EQ(Unpadded(liter["CATEGORY"]), "Volume");
}

TEST(CategoryManager, DeleteSelectsTheFollowingItemThenTheNewLastThenNothing) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    std::map<std::string, std::string> before = TableFiles(app);

    Categories(app).Select("Odd");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDNO);
    EXPECT_EQ(Categories(app).Count(), 5);
    EXPECT_EQ(Categories(app).SelectedName(), "Odd");
    EXPECT_EQ(TableFiles(app), before);

    DeleteInTurn(app,
                 {
                     {"Odd", nullptr, {"Length", "Surface", "Volume", "Weight"}, "Surface"}, // a middle item
                     {"Weight", nullptr, {"Length", "Surface", "Volume"}, "Volume"},         // the last item
                     {"Length", nullptr, {"Surface", "Volume"}, "Surface"},                  // the first item
                     {"Volume", nullptr, {"Surface"}, "Surface"},
                     {"Surface", nullptr, {}, ""}, // the only item
                 });
    EXPECT_EQ(Categories(app).Selected(), -1);

    // With no category left the Unit Manager lists nothing, not the units it could list before.
    app.Tab(kUnitTab);
    EXPECT_EQ(app.List(IDC_CATEGORY).Count(), 0);
    EXPECT_EQ(app.List(IDC_UNITS).Count(), 0);

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    // The records stay in the file with their deletion marks.
    std::vector<OutsideRecord> records = ReadOutside(app, "CATEGORY.DBF");
    ASSERT_EQ(records.size(), 5u);
    for (const OutsideRecord& r : records) EXPECT_TRUE(r.deleted) << r["ID"];
    EXPECT_TRUE(app.Table("CATEGORY.DBF").empty());
}

// The next-to-last item deleted: the item that followed it, now the last one, is selected, not
// the one before. Each step deletes the next-to-last of the list the step before it left.
TEST(CategoryManager, DeletingTheNextToLastSelectsTheNewLast) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    DeleteInTurn(app, {
                          {"Volume", nullptr, {"Length", "Odd", "Surface", "Weight"}, "Weight"},
                          {"Surface", nullptr, {"Length", "Odd", "Weight"}, "Weight"},
                          {"Odd", nullptr, {"Length", "Weight"}, "Weight"},
                          {"Length", nullptr, {"Weight"}, "Weight"}, // the first of two
                      });
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(app.Table("CATEGORY.DBF").size(), 1u);
}

TEST(CategoryManager, AfterDeletingTheHighestIdTheNextCategoryStillGetsAHigherOne) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kCategoryTab);
    Categories(app).Select("Volume"); // ID 104, the highest
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    AddCategory(app, "Time");
    EXPECT_EQ(Categories(app).SelectedName(), "Time");
    EXPECT_EQ(Categories(app).Data(Categories(app).Selected()), 105);

    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> records = ReadOutside(app, "CATEGORY.DBF");
    ASSERT_EQ(records.size(), 6u);
    EXPECT_TRUE(FindRecord(records, "104").deleted);
    EXPECT_FALSE(FindRecord(records, "105").deleted);
    EXPECT_EQ(FindRecord(records, "105")["NAME"], Padded("Time", 29));
}

} // namespace
