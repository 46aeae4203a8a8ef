// What the index knows of a unit table whose count or records another hand changed: a count
// lowered by one never costs the last unit, a tag whose keys cannot be made is named at start and
// rebuilt, and records appended behind the index's back are told as such.
#include "tests/gui/manager_pages.h"
#include "tests/unit/cdx_pages.h"

using namespace qvgui;

namespace {

uint32_t RecordCount(const std::string& dbf) { return cdxpages::Get32(dbf, 4); }

void SetRecordCount(std::string* dbf, uint32_t count) {
    for (int i = 0; i < 4; ++i) (*dbf)[4 + i] = static_cast<char>(count >> (8 * i) & 0xFF);
}

// yard, appended to Length through the engine as the table's last record.
void AppendYard(Folder& folder) {
    AppendRecord(folder, "UNIT.DBF",
                 {{"ID", "10099"},
                  {"CATEGORY", "Length"},
                  {"CATID", "100"},
                  {"NAME", "yard"},
                  {"QTYSTRING", "9.144000000000000E-001"},
                  {"HIDE", "N"}});
}

// Damage or another program lowered the count by one: the index still counts the last record and
// holds its keys, so the program's open counts it again. It starts without a message, lists the
// last unit and converts with it; the record stays on the disk and the table checks sound.
TEST(Evidence, ACountLoweredByOneKeepsTheLastUnitListedAndConverting) {
    auto folder = Folder::Create(Fixture("manager"));
    AppendYard(*folder);
    std::string dbf = folder->Read("UNIT.DBF");
    const uint32_t count = RecordCount(dbf);
    const size_t size = dbf.size();
    SetRecordCount(&dbf, count - 1);
    folder->Write("UNIT.DBF", dbf);

    App app = App::Start(folder);
    ExpectNoOtherWindow(app);
    ExpectConversions(app, {{"Length", "yard", "foot", "2", "6", nullptr}});
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Length");
    EXPECT_EQ(app.List(IDC_UNITS).Names(),
              (std::vector<std::string>{"foot", "league", "meter", "mile", "yard"}));
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    const std::string after = folder->Read("UNIT.DBF");
    EXPECT_EQ(RecordCount(after), count);
    EXPECT_EQ(after.size(), size) << "no record is cut off the table";
    std::vector<OutsideRecord> records = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(records.size(), count);
    EXPECT_EQ(Unpadded(FindRecord(records, "10099")["NAME"]), "yard");
}

// The CATID_NAME tag's key expression zeroed in UNIT.CDX: no key of it can be made, so every
// append would fail. The start-up check names the index and what the engine found, and offers the
// rebuild; Yes rebuilds it, every unit is listed, and an added unit is written and kept.
TEST(Evidence, ATagWhoseKeysCannotBeMadeIsNamedAtStartAndRebuilt) {
    auto folder = Folder::Create(Fixture("manager"));
    std::string cdx = folder->Read("UNIT.CDX");
    uint32_t header = cdxpages::TagHeader(cdx, "CATID_NAME");
    ASSERT_NE(header, 0u);
    uint32_t at = header + 512 + cdxpages::Get16(cdx, header + 508);
    ASSERT_EQ(cdx.compare(at, 17, "CATID+UPPER(NAME)"), 0);
    cdx.replace(at, 17, 17, '\0');
    folder->Write("UNIT.CDX", cdx);

    App app = App::Start(folder);
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_NE(text.find("UNIT.CDX is damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("tag CATID_NAME: its keys cannot be made"), std::string::npos) << text;
    EXPECT_NE(text.find("Rebuild the index now?"), std::string::npos) << text;
    EXPECT_EQ(box.Buttons(), (std::vector<int>{IDYES, IDNO}));
    box.Press(IDYES);
    ExpectNoOtherWindow(app);
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Length");
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"foot", "league", "meter", "mile"}));
    app.List(IDC_CATEGORY).Select("Volume");
    AddUnit(app, "quart", "0.000946352946");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"liter", "quart"}));
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> records = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(records.size(), 12u);
    EXPECT_EQ(Unpadded(FindRecord(records, "10011")["NAME"]), "quart");
}

// Another program appends a unit (a copy of meter named gauge) to UNIT.DBF while the program
// runs, without updating the index. The program's next write finds the table ahead of its
// index: the message says that the table has a record the index does not hold and that a reindex
// brings it up to date, never that a write was interrupted. The next start's open brings the
// index up to date: gauge is listed and the unit added then is written and kept.
TEST(Evidence, RecordsAppendedBehindTheIndexAreToldAsSuch) {
    auto folder = Folder::Create(Fixture("manager"));
    App app = App::Start(folder);
    ExpectNoOtherWindow(app);
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Volume");

    std::string dbf = folder->Read("UNIT.DBF");
    const uint32_t count = RecordCount(dbf);
    const size_t head = cdxpages::Get16(dbf, 8), length = cdxpages::Get16(dbf, 10);
    std::string record = dbf.substr(head, length);
    if (record.compare(1 + 5 + 29 + 3, 5, "meter") != 0) throw Failure("the first unit is not meter");
    record.replace(1, 5, "10098");
    record.replace(1 + 5 + 29 + 3, 29, Padded("gauge", 29));
    dbf.insert(head + length * count, record);
    SetRecordCount(&dbf, count + 1);
    folder->Write("UNIT.DBF", dbf);

    Window dlg = OpenUnitDialog(app, IDC_ADD);
    FillUnitDialog(dlg, "quart", "0.000946352946", false);
    dlg.Click(IDOK);
    MsgBox box = app.WaitMessageBox();
    std::string text = box.Text();
    EXPECT_NE(text.find("UNIT.CDX"), std::string::npos) << text;
    EXPECT_NE(text.find("the table has 1 record the index does not hold"), std::string::npos) << text;
    EXPECT_NE(text.find("a reindex brings it up to date"), std::string::npos) << text;
    EXPECT_EQ(text.find("interrupted"), std::string::npos) << text;
    box.Press(box.Buttons().front());
    app.Idle();
    for (const Window& w : app.OtherWindows())
        if (w.Caption() == kUnitDialogCaption) w.Click(IDCANCEL);
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);

    App again = App::Start(app.SharedDir());
    ExpectNoOtherWindow(again);
    again.Tab(kUnitTab);
    again.List(IDC_CATEGORY).Select("Length");
    EXPECT_EQ(again.List(IDC_UNITS).Names(),
              (std::vector<std::string>{"foot", "gauge", "league", "meter", "mile"}));
    again.List(IDC_CATEGORY).Select("Volume");
    AddUnit(again, "quart", "0.000946352946");
    ExpectNoOtherWindow(again);
    again.Exit();
    EXPECT_EQ(again.ExitCode(), 0);
    EXPECT_EQ(CheckTables(again), "");
    std::vector<OutsideRecord> records = ReadOutside(again, "UNIT.DBF");
    EXPECT_EQ(records.size(), count + 2);
    EXPECT_EQ(Unpadded(FindRecord(records, "10098")["NAME"]), "gauge");
    EXPECT_EQ(Unpadded(FindRecord(records, "10099")["NAME"]), "quart");
}

} // namespace
