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

}  // namespace
