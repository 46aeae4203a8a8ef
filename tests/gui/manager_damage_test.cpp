// Damaged tables: an index zeroed, marked descending, missing or out of step with its table, and
// a damaged table itself, found at start or while the program runs. Each gives one message that
// names the file at fault; for an index the program offers to rebuild it, Yes rebuilding it so
// that every unit is listed again, and No ending the program in order with the files untouched.
#include "tests/gui/manager_pages.h"
#include "tests/unit/cdx_pages.h"

#include <functional>

using namespace qvgui;

namespace {

// Every category of the manager fixture with its units, as the Unit Manager lists them.
using Listing = std::map<std::string, std::vector<std::string>>;

const Listing kManagerListing = {{"Length", {"foot", "league", "meter", "mile"}},
                                 {"Odd", {"blank", "letters", "lower", "sixteen"}},
                                 {"Surface", {}},
                                 {"Volume", {"liter"}},
                                 {"Weight", {"gram", "kilogram"}}};

// What the Unit Manager lists: each category in turn with its units.
Listing ListedUnits(const App& app) {
    app.Tab(kUnitTab);
    Listing listing;
    for (const std::string& category : app.List(IDC_CATEGORY).Names()) {
        app.List(IDC_CATEGORY).Select(category);
        listing[category] = app.List(IDC_UNITS).Names();
    }
    return listing;
}

// The table's bytes without its index generation and change counter (header bytes 16 to 23),
// which a new index moves on so that every handle drops the old one and sees the change: the
// records and the rest of the header stay.
std::string WithoutIndexMarks(std::string dbf) { return dbf.replace(16, 8, 8, '\0'); }

// ---- Damage, done to a program folder's files ----

using Damage = std::function<void(Folder&)>;

// Starts the program on the manager fixture after the damage; `before` gets the table files as
// the damage left them.
App StartDamaged(const Damage& damage, std::shared_ptr<Folder>* folder,
                 std::map<std::string, std::string>* before) {
    *folder = Folder::Create(Fixture("manager"));
    damage(**folder);
    *before = FilesIn(**folder);
    return App::Start(*folder);
}

Damage ZeroLeaf(const std::string& table, const std::string& tag) {
    return [=](Folder& folder) {
        std::string cdx = folder.Read(table + ".CDX");
        uint32_t root = cdxpages::TagRoot(cdx, tag);
        if (root == 0) throw Failure("no tag " + tag);
        cdx.replace(root, 512, 512, '\0');
        // The change counter moves, as any writer's does, so that a running program reads the
        // index afresh.
        cdx[11] = static_cast<char>(cdx[11] + 1);
        folder.Write(table + ".CDX", cdx);
    };
}

// Flips bits in the last key bytes of the tag's only page: its keys no longer match the records.
Damage FlipKeyBits(const std::string& table, const std::string& tag) {
    return [=](Folder& folder) {
        std::string cdx = folder.Read(table + ".CDX");
        uint32_t root = cdxpages::TagRoot(cdx, tag);
        if (root == 0) throw Failure("no tag " + tag);
        for (uint32_t at = root + 508; at < root + 512; at++) cdx[at] ^= 0x21;
        folder.Write(table + ".CDX", cdx);
    };
}

Damage MarkDescending(const std::string& table, const std::string& tag) {
    return [=](Folder& folder) {
        std::string cdx = folder.Read(table + ".CDX");
        uint32_t at = cdxpages::TagOrderOffset(cdx, tag);
        if (at == 0) throw Failure("no tag " + tag);
        cdx[at] = 1;
        folder.Write(table + ".CDX", cdx);
    };
}

// Another program renames the first unit (meter) in the table and leaves the index as it was.
void RenameBehindTheIndex(Folder& folder) {
    std::string dbf = folder.Read("UNIT.DBF");
    size_t nameAt = cdxpages::Get16(dbf, 8) + 1 + 5 + 29 + 3;
    if (dbf.compare(nameAt, 5, "meter") != 0) throw Failure("the first unit is not meter");
    dbf.replace(nameAt, 5, "metre");
    folder.Write("UNIT.DBF", dbf);
}

struct IndexCase {
    const char* what;
    Damage damage;
    const char* index;    // the file the message names
    const char* other;    // the other table's index, which it must not name
    const char* happened; // what the message says of it
    // Another program renamed meter to metre, which the rebuilt index lists.
    bool renamed = false;
};

const IndexCase kIndexCases[] = {
    {"zeroed NAME leaf", ZeroLeaf("CATEGORY", "NAME"), "CATEGORY.CDX", "UNIT.CDX", "is damaged"},
    {"zeroed CATID_NAME leaf", ZeroLeaf("UNIT", "CATID_NAME"), "UNIT.CDX", "CATEGORY.CDX", "is damaged"},
    {"flipped bits in a NAME key", FlipKeyBits("CATEGORY", "NAME"), "CATEGORY.CDX", "UNIT.CDX", "is damaged"},
    {"descending NAME tag", MarkDescending("CATEGORY", "NAME"), "CATEGORY.CDX", "UNIT.CDX",
     "does not hold the tags the program uses"},
    {"missing UNIT.CDX", [](Folder& folder) { folder.Remove("UNIT.CDX"); }, "UNIT.CDX", "CATEGORY.CDX",
     "is missing"},
    {"index out of step", RenameBehindTheIndex, "UNIT.CDX", "CATEGORY.CDX", "out of step", true},
};

// Checks the offer to rebuild an index: it names that index and what happened to it, not the
// other table's, and asks Yes or No.
void ExpectRebuildOffer(const MsgBox& box, const IndexCase& c) {
    std::string text = box.Text();
    EXPECT_NE(text.find(std::string(c.index) + " " + (c.renamed ? "is damaged or " : "") + c.happened),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(c.other), std::string::npos) << "only the file at fault is named: " << text;
    EXPECT_NE(text.find("Rebuild the index now?"), std::string::npos) << text;
    EXPECT_EQ(text.find("doesn't have the amount"), std::string::npos) << text;
    EXPECT_EQ(box.Buttons(), (std::vector<int>{IDYES, IDNO}));
}

// Each kind of index damage, answered No and then Yes: No ends the program in order with the
// files untouched; Yes rebuilds the index, so that every unit is listed again, and the tables
// read back sound.
TEST(Damage, AtStartEachDamagedIndexIsNamedAndOfferedForRebuilding) {
    for (const IndexCase& c : kIndexCases) {
        for (int answer : {IDNO, IDYES}) {
            SCOPED_TRACE(std::string(c.what) + (answer == IDYES ? ", Yes" : ", No"));
            std::shared_ptr<Folder> folder;
            std::map<std::string, std::string> before;
            App app = StartDamaged(c.damage, &folder, &before);
            MsgBox box = app.WaitMessageBox();
            ExpectRebuildOffer(box, c);
            box.Press(answer);
            if (answer == IDNO) {
                ExpectEndedUntouched(app, *folder, before);
                continue;
            }
            ExpectNoOtherWindow(app);
            Listing expected = kManagerListing;
            if (c.renamed) expected["Length"] = {"foot", "league", "metre", "mile"};
            EXPECT_EQ(ListedUnits(app), expected);
            app.Exit();
            EXPECT_EQ(app.ExitCode(), 0);
            EXPECT_EQ(CheckTables(app), "");
            for (const char* dbf : {"UNIT.DBF", "CATEGORY.DBF"})
                EXPECT_EQ(WithoutIndexMarks(folder->Read(dbf)), WithoutIndexMarks(before.at(dbf))) << dbf;
            EXPECT_EQ(ReadOutside(app, "UNIT.DBF").size(), 11u);
            EXPECT_EQ(ReadOutside(app, "CATEGORY.DBF").size(), 5u);
        }
    }
}

// A damaged table is not repaired: its message names it and tells how to go on, and the
// program ends with the files as they were.
TEST(Damage, ADamagedTableIsNamedWithWhatToDoAndLeftAsItIs) {
    struct Case {
        const char* what;
        Damage damage;
        const char* named;
    } cases[] = {
        {"lost end marker",
         [](Folder& folder) {
             std::string dbf = folder.Read("UNIT.DBF");
             dbf.back() = 'X';
             folder.Write("UNIT.DBF", dbf);
         },
         "UNIT.DBF is damaged"},
        {"header that does not open",
         [](Folder& folder) {
             std::string dbf = folder.Read("CATEGORY.DBF");
             dbf[32 + 32 * 2] ^= 0x04;
             folder.Write("CATEGORY.DBF", dbf);
         },
         "Cannot open the table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Folder> folder;
        std::map<std::string, std::string> before;
        App app = StartDamaged(c.damage, &folder, &before);
        MsgBox box = app.WaitMessageBox();
        std::string text = box.Text();
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_NE(text.find("Restore it from a backup copy, or run cbtool check"), std::string::npos) << text;
        EXPECT_EQ(box.Buttons(), (std::vector<int>{IDOK}));
        box.Press(IDOK);
        ExpectEndedUntouched(app, *folder, before);
    }
}

// Damage to the unit index while the program runs, met when the Unit Manager lists another
// category's units: the categories, which the other table holds, stay listed, and the message
// names only the unit index. Yes rebuilds it and every unit is listed.
TEST(Damage, WhileRunningTheDamagedIndexIsNamedAndTheOtherTableStillListed) {
    auto folder = Folder::Create(Fixture("manager"));
    App app = App::Start(folder);
    ExpectNoOtherWindow(app);
    app.Tab(kUnitTab);
    const std::string unitBefore = folder->Read("UNIT.DBF");
    ZeroLeaf("UNIT", "CATID_NAME")(*folder);

    app.List(IDC_CATEGORY).Select("Odd");
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_NE(text.find("UNIT.CDX is damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("UNIT.CDX:"), std::string::npos) << "the engine's cause: " << text;
    EXPECT_EQ(text.find("CATEGORY"), std::string::npos) << text;
    EXPECT_EQ(app.List(IDC_CATEGORY).Names(),
              (std::vector<std::string>{"Length", "Odd", "Surface", "Volume", "Weight"}));
    box.Press(IDYES);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), kManagerListing.at("Odd"));
    EXPECT_EQ(ListedUnits(app), kManagerListing);

    // A change after the rebuild is written and kept.
    app.List(IDC_CATEGORY).Select("Volume");
    AddUnit(app, "quart", "0.000946352946");
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(FindRecord(ReadOutside(app, "UNIT.DBF"), "10011")["NAME"], Padded("quart", 29));
    const size_t records = unitBefore.size() - 1; // without the end marker
    EXPECT_EQ(WithoutIndexMarks(folder->Read("UNIT.DBF")).substr(32, records - 32),
              WithoutIndexMarks(unitBefore).substr(32, records - 32))
        << "the fields and records before the new one stay as they were";
}

// Damage met by the Conversion page when another category is chosen: one message naming the
// unit index, never the page's own report of a unit without an amount; No ends the program in
// order with the files as they were.
TEST(Damage, WhileRunningNoEndsTheProgramWithoutAnyOtherMessage) {
    auto folder = Folder::Create(Fixture("manager"));
    App app = App::Start(folder);
    ExpectNoOtherWindow(app);
    ZeroLeaf("UNIT", "CATID_NAME")(*folder);
    const std::map<std::string, std::string> before = FilesIn(*folder);

    app.List(IDC_CATEGORY).Select("Weight");
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_NE(text.find("UNIT.CDX is damaged"), std::string::npos) << text;
    EXPECT_EQ(text.find("CATEGORY"), std::string::npos) << text;
    box.Press(IDNO);
    ExpectEndedUntouched(app, *folder, before);
}

// Damage to the category index met by the Category Manager's Rename: its message names the
// category index; after Yes the rename goes ahead as usual.
TEST(Damage, WhileRunningTheCategoryIndexIsRebuiltAndTheRenameThenWorks) {
    auto folder = Folder::Create(Fixture("manager"));
    App app = App::Start(folder);
    app.Tab(kCategoryTab);
    ZeroLeaf("CATEGORY", "ID")(*folder);

    app.List(IDC_CATEGORY).Select("Odd");
    app.Click(IDC_RENAME_CATEGORY);
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_NE(text.find("CATEGORY.CDX is damaged"), std::string::npos) << text;
    EXPECT_EQ(text.find("UNIT."), std::string::npos) << text;
    box.Press(IDYES);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_CATEGORY).Names(),
              (std::vector<std::string>{"Length", "Odd", "Surface", "Volume", "Weight"}));

    app.List(IDC_CATEGORY).Select("Odd");
    RenameCategory(app, "Even");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_CATEGORY).SelectedName(), "Even");
    EXPECT_EQ(ListedUnits(app).at("Even"), kManagerListing.at("Odd"));
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(FindRecord(ReadOutside(app, "CATEGORY.DBF"), "103")["NAME"], Padded("Even", 29));
}

// A power cut after the disk wrote an append's header back but not its record leaves the unit
// table counting one record more than it holds (the index does not count it). The program starts
// without a message and lists every unit; its open lowers the count, so the tables check sound
// and an outside reader finds every record.
TEST(Damage, ACountThatAPowerCutLeftOnePastTheRecordsListsEveryUnit) {
    auto folder = Folder::Create(Fixture("manager"));
    std::string dbf = folder->Read("UNIT.DBF");
    uint32_t count = static_cast<uint8_t>(dbf[4]) | static_cast<uint8_t>(dbf[5]) << 8;
    dbf[4] = static_cast<char>(count + 1);
    folder->Write("UNIT.DBF", dbf);
    App app = App::Start(folder);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(ListedUnits(app), kManagerListing);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(static_cast<uint8_t>(folder->Read("UNIT.DBF")[4]), count);
    EXPECT_EQ(ReadOutside(app, "UNIT.DBF").size(), count);
}

} // namespace
