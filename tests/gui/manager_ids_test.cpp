// IDs that no longer fit their field: with the highest category ID 999, or the highest unit ID
// 99999, taken, Add shows a message and writes nothing, rather than store an ID cut to the
// field's width that another record already has.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

TEST(ManagerIds, AddIsRefusedWhenTheNextIdNoLongerFits) {
  auto folder = Folder::Create(Fixture("manager"));
  AppendRecord(*folder, "CATEGORY.DBF", {{"ID", "999"}, {"NAME", "Zone"}});
  AppendRecord(*folder, "UNIT.DBF",
               {{"ID", "99999"}, {"CATEGORY", "Length"}, {"CATID", "100"}, {"NAME", "last"},
                {"QTYSTRING", "1.000000000000000E+000"}, {"HIDE", "N"}});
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
  EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"foot", "last", "league", "meter", "mile"}));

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

}  // namespace
