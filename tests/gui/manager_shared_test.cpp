// Two programs on one data folder, each with an Add dialog open while the other adds: each new
// record gets its own ID, taken when it is saved, and each user's delete removes only the
// record that user added. Read back by cbtool and by python3-dbf.
//
// Fixture manager.csv: categories Length 100 to Volume 104; Length has the units meter, foot,
// mile and league.
#include "tests/gui/manager_pages.h"

using namespace qvgui;

namespace {

// The record of the table named `name` in its NAME field.
OutsideRecord Named(const std::vector<OutsideRecord>& records, const std::string& name) {
    for (const OutsideRecord& r : records)
        if (Unpadded(r["NAME"]) == name) return r;
    ADD_FAILURE() << "no record named " << name;
    return OutsideRecord{};
}

// Selects the item of the list and deletes it, answering Yes.
void DeleteSelected(const App& app, int list, const std::string& name) {
    app.List(list).Select(name);
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
}

// A deletes its record (mine) and B's (theirs) stays; then B deletes its own. Both programs end,
// cbtool check finds both tables sound, and the table as python3-dbf reads it is returned, with
// both records deleted.
std::vector<OutsideRecord> DeleteEachOwnThenExit(const App& a, const App& b, const std::string& dbf, int list,
                                                 const std::string& mine, const std::string& theirs) {
    DeleteSelected(a, list, mine);
    std::vector<OutsideRecord> records = ReadOutside(a, dbf);
    EXPECT_TRUE(Named(records, mine).deleted);
    EXPECT_FALSE(Named(records, theirs).deleted) << "A's delete leaves B's record";
    DeleteSelected(b, list, theirs);
    a.Exit();
    b.Exit();
    EXPECT_EQ(CheckTables(a), "");
    records = ReadOutside(a, dbf);
    EXPECT_TRUE(Named(records, mine).deleted);
    EXPECT_TRUE(Named(records, theirs).deleted);
    return records;
}

TEST(SharedFolder, OverlappingAddCategoryDialogsGiveDistinctIdsAndEachDeleteRemovesItsOwn) {
    App a = App::Start(Fixture("manager"));
    App b = App::Start(a.SharedDir());
    a.Tab(kCategoryTab);
    b.Tab(kCategoryTab);

    // A opens Add first; B adds and saves while A's dialog is still up; then A saves.
    Window dlg = OpenNameDialog(a, IDC_ADD);
    dlg.Edit(IDC_CATEGORY_NAME).Type("Alpha");
    AddCategory(b, "Beta");
    dlg.Click(IDOK);
    ASSERT_TRUE(dlg.WaitClosed());
    ExpectNoOtherWindow(a);

    std::vector<OutsideRecord> records = ReadOutside(a, "CATEGORY.DBF");
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(Named(records, "Beta")["ID"], "105");
    EXPECT_EQ(Named(records, "Alpha")["ID"], "106") << "the ID is taken at save, after B's";

    records = DeleteEachOwnThenExit(a, b, "CATEGORY.DBF", IDC_CATEGORY, "Alpha", "Beta");
    ASSERT_EQ(records.size(), 7u);
    EXPECT_FALSE(FindRecord(records, "100").deleted);
}

TEST(SharedFolder, OverlappingAddUnitDialogsGiveDistinctIdsAndEachDeleteRemovesItsOwn) {
    App a = App::Start(Fixture("manager"));
    App b = App::Start(a.SharedDir());
    a.Tab(kUnitTab);
    b.Tab(kUnitTab);
    a.List(IDC_CATEGORY).Select("Length");
    b.List(IDC_CATEGORY).Select("Length");
    size_t before = ReadOutside(a, "UNIT.DBF").size();

    Window dlg = OpenUnitDialog(a, IDC_ADD);
    FillUnitDialog(dlg, "alpha", "2", false);
    AddUnit(b, "beta", "3");
    SaveUnitDialog(a, dlg);

    std::vector<OutsideRecord> records = ReadOutside(a, "UNIT.DBF");
    ASSERT_EQ(records.size(), before + 2);
    OutsideRecord alpha = Named(records, "alpha"), beta = Named(records, "beta");
    EXPECT_NE(alpha["ID"], beta["ID"]);
    EXPECT_GT(alpha["ID"], beta["ID"]) << "the ID is taken at save, after B's";
    EXPECT_EQ(alpha["CATID"], "100");
    EXPECT_EQ(beta["CATID"], "100");

    records = DeleteEachOwnThenExit(a, b, "UNIT.DBF", IDC_UNITS, "alpha", "beta");
    ASSERT_EQ(records.size(), before + 2);
    EXPECT_FALSE(Named(records, "meter").deleted);
}

} // namespace
