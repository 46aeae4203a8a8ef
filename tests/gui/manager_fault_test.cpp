// Writes that fail: another program holds a table open and lets no one else write it, so the
// engine opens it read-only and refuses every change. Each failed change shows one message that
// names the table and the engine's reason, the list shows what the table still holds, and the
// program goes on: the engine's error is cleared, so the other table is still written. A read
// that fails while another program rewrites an index in a form the engine does not read: one
// message, and the table is read again once the index is back.
#include "tests/gui/manager_pages.h"
#include "tests/unit/cdx_pages.h"

#include <memory>

using namespace qvgui;

namespace {

// Holds a file open for reading while it lives, sharing it as `share` says: by default every
// other handle may read it but none may write it.
class WriteDenied {
public:
    explicit WriteDenied(const std::string& path, DWORD share = FILE_SHARE_READ)
        : m_handle(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
        if (m_handle == INVALID_HANDLE_VALUE) throw Failure("cannot hold " + path);
    }
    ~WriteDenied() { CloseHandle(m_handle); }
    WriteDenied(const WriteDenied&) = delete;
    WriteDenied& operator=(const WriteDenied&) = delete;

private:
    HANDLE m_handle;
};

// Answers the message of a failed write and checks what it says, then that the list shows the
// items it showed before with the same one selected.
void ExpectRefused(const App& app, const std::string& table, const std::string& operation, int list,
                   const std::vector<std::string>& items, const std::string& selected) {
    std::string text = AnswerMessage(app);
    EXPECT_EQ(text, "The change could not be written to " + table + ".\n\n" + table + ": " + operation +
                        ": the table is open read-only");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(list).Names(), items);
    EXPECT_EQ(app.List(list).SelectedName(), selected);
}

// The two files of one table.
std::map<std::string, std::string> Only(const std::map<std::string, std::string>& files,
                                        const std::string& base) {
    return {{base + ".DBF", files.at(base + ".DBF")}, {base + ".CDX", files.at(base + ".CDX")}};
}

TEST(ManagerFaults, UnitChangesThatCannotBeWrittenAreReportedAndTheTableStaysIntact) {
    auto folder = Folder::Create(Fixture("manager"));
    WriteDenied hold(folder->TablesPath() + "UNIT.DBF");
    App app = App::Start(folder);
    app.Tab(kUnitTab);
    const std::map<std::string, std::string> before = TableFiles(app);
    const std::vector<std::string> lengthUnits = {"foot", "league", "meter", "mile"};

    Window dlg = OpenUnitDialog(app, IDC_ADD);
    FillUnitDialog(dlg, "yard", "0.9144", false);
    dlg.Click(IDOK);
    ExpectRefused(app, "UNIT.DBF", "append", IDC_UNITS, lengthUnits, "foot");
    EXPECT_TRUE(dlg.WaitClosed());

    app.List(IDC_UNITS).Select("meter");
    dlg = OpenUnitDialog(app, IDC_EDIT_UNIT);
    dlg.Edit(IDC_UNIT_NAME).Type("metre");
    dlg.Click(IDOK);
    ExpectRefused(app, "UNIT.DBF", "flush", IDC_UNITS, lengthUnits, "meter");

    app.List(IDC_UNITS).Select("foot");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    ExpectRefused(app, "UNIT.DBF", "flush", IDC_UNITS, lengthUnits, "foot");
    EXPECT_EQ(TableFiles(app), before);

    // The program goes on: the category table takes a change, and the lists read both tables.
    app.Tab(kCategoryTab);
    AddCategory(app, "Time");
    ExpectNoOtherWindow(app);
    app.Tab(kUnitTab);
    EXPECT_EQ(app.List(IDC_CATEGORY).Count(), 6);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), lengthUnits);

    app.Exit();
    EXPECT_EQ(Only(TableFiles(app), "UNIT"), Only(before, "UNIT"));
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(FindRecord(ReadOutside(app, "CATEGORY.DBF"), "105")["NAME"], Padded("Time", 29));
}

TEST(ManagerFaults, CategoryChangesThatCannotBeWrittenAreReportedAndTheTableStaysIntact) {
    auto folder = Folder::Create(Fixture("manager"));
    WriteDenied hold(folder->TablesPath() + "CATEGORY.DBF");
    App app = App::Start(folder);
    app.Tab(kCategoryTab);
    const std::map<std::string, std::string> before = TableFiles(app);
    const std::vector<std::string> categories = {"Length", "Odd", "Surface", "Volume", "Weight"};

    AddCategory(app, "Time");
    ExpectRefused(app, "CATEGORY.DBF", "append", IDC_CATEGORY, categories, "Length");

    app.List(IDC_CATEGORY).Select("Odd");
    RenameCategory(app, "Even");
    ExpectRefused(app, "CATEGORY.DBF", "flush", IDC_CATEGORY, categories, "Odd");

    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    ExpectRefused(app, "CATEGORY.DBF", "flush", IDC_CATEGORY, categories, "Odd");
    EXPECT_EQ(TableFiles(app), before);

    // The unit table still takes a change.
    app.Tab(kUnitTab);
    AddUnit(app, "yard", "0.9144");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "yard");

    app.Exit();
    EXPECT_EQ(Only(TableFiles(app), "CATEGORY"), Only(before, "CATEGORY"));
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(FindRecord(ReadOutside(app, "UNIT.DBF"), "10011")["NAME"], Padded("yard", 29));
}

// The index as another program writing it leaves it for a while: in a form the engine does not
// read (not the compact one), with its counter moved so that every handle reads it again.
std::string NotCompact(std::string cdx) {
    cdx[14] = static_cast<char>(cdx[14] & ~0x20);
    cdx[11] = static_cast<char>(cdx[11] + 1);
    return cdx;
}

// A read that fails for a reason that passes, neither damage nor a lost index (another program
// has the unit index in a form the engine does not read), is told once, naming the table and the
// engine's reason, and its error is then cleared: once the index is back, the next read of the
// table lists its units again, with no further message, and the table takes changes.
TEST(ManagerFaults, AFailedReadIsToldOnceAndTheTableIsReadAgainLater) {
    auto folder = Folder::Create(Fixture("manager"));
    App app = App::Start(folder);
    app.Tab(kUnitTab);
    const std::vector<std::string> lengthUnits = {"foot", "league", "meter", "mile"};
    ASSERT_EQ(app.List(IDC_UNITS).Names(), lengthUnits);
    const std::string cdx = folder->Read("UNIT.CDX");

    folder->Write("UNIT.CDX", NotCompact(cdx));
    app.List(IDC_CATEGORY).Select("Weight");
    std::string text = AnswerMessage(app, Icon::Exclamation);
    EXPECT_NE(text.find("UNIT.DBF could not be read.\n\nUNIT.CDX: "), std::string::npos) << text;
    ExpectNoOtherWindow(app);

    // The other program is done: the index as it was, its counter moved once more.
    std::string back = cdx;
    back[11] = static_cast<char>(back[11] + 2);
    folder->Write("UNIT.CDX", back);
    app.List(IDC_CATEGORY).Select("Length");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), lengthUnits);
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "foot");
    app.List(IDC_CATEGORY).Select("Weight");
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"gram", "kilogram"}));
    AddUnit(app, "tonne", "1000");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"gram", "kilogram", "tonne"}));

    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(Padded("tonne", 29), FindRecord(ReadOutside(app, "UNIT.DBF"), "10011")["NAME"]);
}

// A table that another program holds open and shares with no one cannot be opened at all: the
// one message at start names that table, says it is in use by another program, and the program
// ends in order with both tables as they were.
TEST(ManagerFaults, ATableHeldByAnotherProgramIsReportedAsInUse) {
    for (const char* table : {"UNIT.DBF", "CATEGORY.DBF"}) {
        SCOPED_TRACE(table);
        auto folder = Folder::Create(Fixture("manager"));
        std::string other = std::string(table) == "UNIT.DBF" ? "CATEGORY.DBF" : "UNIT.DBF";
        auto hold = std::make_unique<WriteDenied>(folder->TablesPath() + table, 0);
        App app = App::Start(folder);
        MsgBox box = app.WaitMessageBox();
        std::string text = box.Text();
        EXPECT_NE(text.find(std::string(table) + ": open: the file is in use by another program"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(other), std::string::npos) << "only the table at fault is named: " << text;
        EXPECT_EQ(text.find("access is denied"), std::string::npos) << text;
        box.Press(IDOK);
        EXPECT_TRUE(app.WaitEnded());
        EXPECT_EQ(app.ExitCode(), 1);
        hold.reset();
        EXPECT_EQ(CheckTables(app), "");
        EXPECT_EQ(ReadOutside(app, "UNIT.DBF").size(), 11u);
        EXPECT_EQ(ReadOutside(app, "CATEGORY.DBF").size(), 5u);
    }
}

// Each table's errors are its own: a read of the category table that meets a damaged index is
// told, and after the rebuild a refused write to the unit table names the unit table and its
// own cause, never the category table's earlier error.
TEST(ManagerFaults, AFailedWriteNamesItsOwnTableAfterTheOtherTablesReadError) {
    auto folder = Folder::Create(Fixture("manager"));
    WriteDenied hold(folder->TablesPath() + "UNIT.DBF");
    App app = App::Start(folder);
    app.Tab(kCategoryTab);
    // Another program zeroes the category ID tag's only page and moves the index's counter.
    std::string cdx = folder->Read("CATEGORY.CDX");
    cdx.replace(cdxpages::TagRoot(cdx, "ID"), 512, 512, '\0');
    cdx[11] = static_cast<char>(cdx[11] + 1);
    folder->Write("CATEGORY.CDX", cdx);

    app.List(IDC_CATEGORY).Select("Volume");
    app.Click(IDC_DELETE);
    MsgBox box = app.WaitMessageBox();
    EXPECT_NE(box.Text().find("CATEGORY.CDX is damaged"), std::string::npos) << box.Text();
    box.Press(IDYES);
    ExpectNoOtherWindow(app);

    app.Tab(kUnitTab);
    Window dlg = OpenUnitDialog(app, IDC_ADD);
    FillUnitDialog(dlg, "yard", "0.9144", false);
    dlg.Click(IDOK);
    ExpectRefused(app, "UNIT.DBF", "append", IDC_UNITS, {"foot", "league", "meter", "mile"}, "foot");
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(ReadOutside(app, "UNIT.DBF").size(), 11u);
}

// An index that cannot be rebuilt, because another program lets no one write the table: after
// Yes a second message names the index and the engine's reason, and the program ends in order
// with the table as it was.
TEST(ManagerFaults, AnIndexThatCannotBeRebuiltIsToldAndTheProgramEnds) {
    auto folder = Folder::Create(Fixture("manager"));
    folder->Remove("UNIT.CDX");
    const std::string unitBefore = folder->Read("UNIT.DBF");
    WriteDenied hold(folder->TablesPath() + "UNIT.DBF");
    App app = App::Start(folder);
    MsgBox offer = app.WaitMessageBox();
    EXPECT_NE(offer.Text().find("UNIT.CDX is missing"), std::string::npos) << offer.Text();
    offer.Press(IDYES);
    MsgBox failed = app.WaitMessageBox();
    std::string text = failed.Text();
    EXPECT_NE(text.find("UNIT.CDX could not be rebuilt"), std::string::npos) << text;
    EXPECT_NE(text.find("read-only"), std::string::npos) << "the engine's reason: " << text;
    EXPECT_EQ(text.find("CATEGORY"), std::string::npos) << text;
    EXPECT_EQ(failed.Buttons(), (std::vector<int>{IDOK}));
    failed.Press(IDOK);
    EXPECT_TRUE(app.WaitEnded());
    EXPECT_EQ(app.ExitCode(), 1);
    EXPECT_EQ(folder->Read("UNIT.DBF"), unitBefore);
    EXPECT_FALSE(folder->Exists("UNIT.CDX"));
}

} // namespace
