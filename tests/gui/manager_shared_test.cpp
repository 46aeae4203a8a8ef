// Two programs on one data folder, each with an Add dialog open while the other adds: each new
// record gets its own ID, taken when it is saved, and each user's delete removes only the
// record that user added. Read back by cbtool and by python3-dbf.
//
// Fixture manager.csv: categories Length 100 to Volume 104; Length has the units meter, foot,
// mile and league.
#include "tests/gui/manager_pages.h"

#include <functional>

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

// B, on the same folder, deletes a unit and renames another while A looks at another tab; each
// time A comes back to the page it lists what the table now holds. A page that kept its lists
// while only the other program wrote would still show the old units.
struct PageLists {
    const char* tab;
    int list;    // a unit list of the page
    bool hidden; // whether it lists hidden units
};

// Length's units as the page lists them: these, and the hidden league where the page shows it.
std::vector<std::string> Listed(const PageLists& page, std::vector<std::string> names) {
    if (page.hidden) names.insert(names.begin() + (names.front() == "foot" ? 1 : 0), "league");
    return names;
}

// Both pages come back on Length: the Conversion page remembers it, the Unit Manager selects the
// first category.
void DeleteAndRenameShowOnReturn(const PageLists& page) {
    App a = App::Start(Fixture("manager"));
    App b = App::Start(a.SharedDir());
    a.Tab(page.tab);
    ASSERT_EQ(a.List(IDC_CATEGORY).SelectedName(), "Length");
    EXPECT_EQ(a.List(page.list).Names(), Listed(page, {"foot", "meter", "mile"}));
    a.Tab("Prefixes");
    a.Tab(page.tab);
    EXPECT_EQ(a.List(page.list).Names(), Listed(page, {"foot", "meter", "mile"}));

    a.Tab("Prefixes");
    b.Tab(kUnitTab);
    b.List(IDC_UNITS).Select("foot");
    b.Click(IDC_DELETE);
    AnswerDelete(b, IDYES);
    a.Tab(page.tab);
    ASSERT_EQ(a.List(IDC_CATEGORY).SelectedName(), "Length");
    EXPECT_EQ(a.List(page.list).Names(), Listed(page, {"meter", "mile"})) << "B's delete shows";

    a.Tab("Prefixes");
    b.List(IDC_UNITS).Select("mile");
    Window dlg = OpenUnitDialog(b, IDC_EDIT_UNIT);
    FillUnitDialog(dlg, "statute mile", "1609.344", false);
    SaveUnitDialog(b, dlg);
    a.Tab(page.tab);
    EXPECT_EQ(a.List(page.list).Names(), Listed(page, {"meter", "statute mile"})) << "B's rename shows";
    a.Exit();
    b.Exit();
    EXPECT_EQ(CheckTables(a), "");
}

TEST(SharedFolder, TheConversionPageShowsAnotherProgramsDeleteAndRenameOnReturn) {
    DeleteAndRenameShowOnReturn({"Conversion", IDC_SOURCE, false});
}

TEST(SharedFolder, TheUnitManagerShowsAnotherProgramsDeleteAndRenameOnReturn) {
    DeleteAndRenameShowOnReturn({kUnitTab, IDC_UNITS, true});
}

} // namespace

namespace {

// When B's action meets what A deleted: before B's dialog opens (A deleted first), or while it is
// open (B saves after A deleted).
enum class DeletedWhen { BeforeTheClick, WhileTheDialogIsOpen };

const DeletedWhen kBothMoments[] = {DeletedWhen::BeforeTheClick, DeletedWhen::WhileTheDialogIsOpen};

const char* Moment(DeletedWhen when) {
    return when == DeletedWhen::BeforeTheClick ? "deleted before the click"
                                               : "deleted while the dialog is open";
}

// B's click on `button` opens `dialog`, which B fills and saves, with A's delete at `when`; or the
// click alone when A deleted first. Then B's one message is checked and answered.
void ActAfterDelete(const App& b, DeletedWhen when, int button, int dialog,
                    const std::function<void()>& deleteByA, const std::function<void(const Window&)>& fill,
                    const std::string& told) {
    if (when == DeletedWhen::BeforeTheClick) {
        deleteByA();
        b.Click(button);
    } else {
        b.Click(button);
        Window dlg = b.WaitDialog(dialog);
        fill(dlg);
        deleteByA();
        dlg.Click(IDOK);
        EXPECT_TRUE(dlg.WaitClosed());
    }
    EXPECT_EQ(AnswerMessage(b), told);
    ExpectNoOtherWindow(b);
}

// B works on what A deletes: B selects an item and clicks a button whose dialog B fills and saves.
struct AfterDelete {
    const char* tabA;
    const char* tabB;
    int listB;
    const char* selectedByB;
    int button;
    int dialog;
    int listA;
    const char* deletedByA;
    std::function<void(const Window&)> fill;
    const char* told;
    // B's lists once the message is answered, and the tables both programs leave.
    std::function<void(const App&)> expectLists;
    std::function<void(const App&)> expectTables;
};

// At both moments: nothing is written, B is told in one message and B's lists are read again;
// cbtool check and python3-dbf read the tables back.
void ExpectNothingWrittenAfterDelete(const AfterDelete& c) {
    for (DeletedWhen when : kBothMoments) {
        SCOPED_TRACE(Moment(when));
        App a = App::Start(Fixture("manager"));
        App b = App::Start(a.SharedDir());
        a.Tab(c.tabA);
        b.Tab(c.tabB);
        b.List(c.listB).Select(c.selectedByB);
        ActAfterDelete(
            b, when, c.button, c.dialog, [&] { DeleteSelected(a, c.listA, c.deletedByA); }, c.fill, c.told);
        c.expectLists(b);
        a.Exit();
        b.Exit();
        EXPECT_EQ(CheckTables(a), "");
        c.expectTables(a);
    }
}

// B shows mile; A deletes it; B's Edit and Save write nothing into the deleted record.
TEST(SharedFolder, AnEditOfAUnitAnotherUserDeletedWritesNothingAndSaysSo) {
    ExpectNothingWrittenAfterDelete(
        {kUnitTab, kUnitTab, IDC_UNITS, "mile", IDC_EDIT_UNIT, IDD_UNIT, IDC_UNITS, "mile",
         [](const Window& dlg) { FillUnitDialog(dlg, "mile", "2000", false); },
         "The unit mile was deleted by another user. The list is read again.",
         [](const App& b) {
             EXPECT_EQ(b.List(IDC_UNITS).Names(), (std::vector<std::string>{"foot", "league", "meter"}));
             EXPECT_EQ(b.List(IDC_UNITS).SelectedName(), "meter") << "the unit that followed it";
         },
         [](const App& a) {
             OutsideRecord mile = Named(ReadOutside(a, "UNIT.DBF"), "mile");
             EXPECT_TRUE(mile.deleted);
             EXPECT_EQ(mile["QTYSTRING"], "1.609344000000000E+003") << "the edit went nowhere";
         }});
}

// B adds a unit to Volume, which A deletes: nothing is stored, and both of B's lists are read
// again, without Volume.
TEST(SharedFolder, AUnitAddedToACategoryAnotherUserDeletedIsNotStored) {
    ExpectNothingWrittenAfterDelete(
        {kCategoryTab, kUnitTab, IDC_CATEGORY, "Volume", IDC_ADD, IDD_UNIT, IDC_CATEGORY, "Volume",
         [](const Window& dlg) { FillUnitDialog(dlg, "quart", "0.000946352946", false); },
         "The category Volume was deleted by another user. The lists are read again.",
         [](const App& b) {
             EXPECT_EQ(b.List(IDC_CATEGORY).Names(),
                       (std::vector<std::string>{"Length", "Odd", "Surface", "Weight"}));
             EXPECT_EQ(b.List(IDC_CATEGORY).SelectedName(), "Length");
             EXPECT_EQ(b.List(IDC_UNITS).Names(),
                       (std::vector<std::string>{"foot", "league", "meter", "mile"}));
         },
         [](const App& a) {
             std::vector<OutsideRecord> units = ReadOutside(a, "UNIT.DBF");
             EXPECT_EQ(units.size(), 11u) << "the fixture's units, and no other";
             for (const OutsideRecord& r : units) EXPECT_NE(Unpadded(r["NAME"]), "quart");
             EXPECT_TRUE(FindRecord(ReadOutside(a, "CATEGORY.DBF"), "104").deleted);
         }});
}

// B renames Odd, which A deletes: the deleted record keeps its name.
TEST(SharedFolder, ARenameOfACategoryAnotherUserDeletedWritesNothing) {
    ExpectNothingWrittenAfterDelete(
        {kCategoryTab, kCategoryTab, IDC_CATEGORY, "Odd", IDC_RENAME_CATEGORY, IDD_CATEGORY_NAME,
         IDC_CATEGORY, "Odd", [](const Window& dlg) { dlg.Edit(IDC_CATEGORY_NAME).Type("Even"); },
         "The category Odd was deleted by another user. The list is read again.",
         [](const App& b) {
             EXPECT_EQ(b.List(IDC_CATEGORY).Names(),
                       (std::vector<std::string>{"Length", "Surface", "Volume", "Weight"}));
             EXPECT_EQ(b.List(IDC_CATEGORY).SelectedName(), "Surface");
         },
         [](const App& a) {
             OutsideRecord odd = FindRecord(ReadOutside(a, "CATEGORY.DBF"), "103");
             EXPECT_TRUE(odd.deleted);
             EXPECT_EQ(odd["NAME"], Padded("Odd", 29));
         }});
}

} // namespace
