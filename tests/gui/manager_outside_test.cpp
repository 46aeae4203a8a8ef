// Tables that other programs wrote: fields narrower or wider than the program's own, fields
// renamed, names with bytes that are not text and IDs that two records share. python3-dbf changes
// the tables, cbtool builds the index again where a field's width changed, and both read the
// tables back after the program wrote them.
//
// Fixture manager.csv: categories Length 100, Weight 101, Surface 102, Odd 103, Volume 104; units
// meter 10000, foot, mile, league (hidden) of Length, kilogram and gram of Weight, blank, letters,
// lower and sixteen of Odd, liter 10010 of Volume.
#include "catalogue/schema.h"
#include "tests/gui/conversion_tables.h"
#include "tests/gui/harness/process.h"
#include "tests/gui/manager_pages.h"

#include <cstdlib>

using namespace qvgui;

namespace {

// Changes a table of the folder through python3-dbf (manager_restructure.py, whose steps are
// "narrow:FIELD:WIDTH", "zeropad:FIELD:WIDTH", "rename:OLD:NEW" and "set:NAME:FIELD:TEXT"), as
// another program would.
void RestructureOutside(const Folder& folder, const std::string& dbf, const std::vector<std::string>& steps) {
    std::vector<std::string> args = {UnixPath(folder.TablesPath() + dbf)};
    args.insert(args.end(), steps.begin(), steps.end());
    RunOutsideScript(folder, QV_RESTRUCTURE_SCRIPT, args);
}

// Builds the table's index anew with the program's tags (cbtool repair), after python3-dbf has
// resized a field: it writes no index, and the old one's keys have the old width.
void RebuildIndexOutside(const Folder& folder, const std::string& dbf) {
    bool units = dbf == "UNIT.DBF";
    const TAG4INFO* tags = units ? schema::kUnitTags : schema::kCategoryTags;
    int count = units ? schema::kUnitTagCount : schema::kCategoryTagCount;
    std::string cmd = "\"" + BinDir() + "cbtool.exe\" repair \"" + folder.TablesPath() + dbf + "\"";
    for (int i = 0; i < count; i++)
        cmd += std::string(" --tag ") + tags[i].name + " \"" + tags[i].expr + "\"";
    std::string out;
    if (RunTool(cmd, &out) != 0) throw Failure("cbtool repair failed: " + out);
}

// A program folder with the fixture's tables after python3-dbf's steps on one of them, its index
// built anew when a step changed a field's width.
std::shared_ptr<Folder> Restructured(const std::string& fixture, const std::string& dbf,
                                     const std::vector<std::string>& steps, bool rebuildIndex) {
    std::shared_ptr<Folder> folder = Folder::Create(Fixture(fixture));
    RestructureOutside(*folder, dbf, steps);
    if (rebuildIndex) RebuildIndexOutside(*folder, dbf);
    return folder;
}

// The number a stored amount text holds, as another program reads it.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The record of the table named `name` in its NAME field.
OutsideRecord Named(const std::vector<OutsideRecord>& records, const std::string& name) {
    for (const OutsideRecord& r : records)
        if (Unpadded(r["NAME"]) == name) return r;
    ADD_FAILURE() << "no record named " << name;
    return OutsideRecord{};
}

// Edit Unit on the unit of Length, whose dialog (IDD_UNIT, or IDD_UNIT_SCALE) is returned.
Window EditUnit(const App& app, const std::string& category, const std::string& unit, int dialog = IDD_UNIT) {
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select(category);
    app.List(IDC_UNITS).Select(unit);
    app.Click(IDC_EDIT_UNIT);
    return app.WaitDialog(dialog);
}

// In a QTYSTRING of 16 characters, an amount saved without a change, and one added, are stored as
// the same numbers, and the Conversion page converts with them.
TEST(OtherPrograms, AmountsInANarrowFieldAreStoredAsTheSameNumber) {
    App app = App::Start(Restructured("manager", "UNIT.DBF", {"narrow:QTYSTRING:16"}, true));
    ExpectNoOtherWindow(app);
    Window dlg = EditUnit(app, "Length", "mile");
    EXPECT_EQ(dlg.Edit(IDC_AMOUNT).Text(), "1609.344");
    SaveUnitDialog(app, dlg);
    AddUnit(app, "third", "0.333333333333333");
    ExpectNoOtherWindow(app);
    app.Tab("Conversion");
    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "mile", "meter");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "1609.344");
    app.Exit();
    EXPECT_EQ(app.ExitCode(), 0);
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(Number(Named(units, "mile")["QTYSTRING"]), 1609.344) << Named(units, "mile")["QTYSTRING"];
    // Sixteen characters hold 14 of its 15 digits: the same number to within 1e-12 of it.
    EXPECT_NEAR(Number(Named(units, "third")["QTYSTRING"]), 0.333333333333333, 0.333333333333333e-12)
        << Named(units, "third")["QTYSTRING"];
}

// In a QTYSTRING of 10 characters, an amount it cannot hold to 12 digits is refused with a message
// that names the field, and the dialog stays open for a shorter one.
TEST(OtherPrograms, AnAmountANarrowFieldCannotHoldIsRefusedNamingTheField) {
    App app = App::Start(Restructured("manager", "UNIT.DBF", {"narrow:QTYSTRING:10"}, true));
    const std::map<std::string, std::string> before = TableFiles(app);
    Window dlg = EditUnit(app, "Length", "mile");
    dlg.Edit(IDC_AMOUNT).Type("1609.34412345678");
    dlg.Click(IDOK);
    EXPECT_EQ(AnswerMessage(app),
              "The amount cannot be stored in the field QTYSTRING, which holds 10 characters: "
              "it would become 1609.34412. Type an amount with fewer digits.");
    ASSERT_TRUE(dlg.Exists()) << "the dialog stays open";
    EXPECT_TRUE(dlg.Edit(IDC_AMOUNT).HasFocus());
    EXPECT_EQ(TableFiles(app), before) << "nothing was written";
    dlg.Edit(IDC_AMOUNT).Type("1609.3441");
    SaveUnitDialog(app, dlg);
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(Number(Named(ReadOutside(app, "UNIT.DBF"), "mile")["QTYSTRING"]), 1609.3441);
}

// In an OFFSET of 10 characters, a new offset is stored as the same number; an untouched one stays
// as it was.
TEST(OtherPrograms, AnOffsetInANarrowFieldIsStoredAsTheSameNumber) {
    App app = App::Start(Restructured("scales", "UNIT.DBF", {"narrow:OFFSET:10"}, true));
    Window dlg = EditUnit(app, "Temperature", "degree Celsius", IDD_UNIT_SCALE);
    dlg.Edit(IDC_OFFSET).Type("-273.15");
    SaveUnitDialog(app, dlg);
    SaveUnitDialog(app, EditUnit(app, "Temperature", "degree Fahrenheit", IDD_UNIT_SCALE));
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(Number(Named(units, "degree Celsius")["OFFSET"]), -273.15)
        << Named(units, "degree Celsius")["OFFSET"];
    EXPECT_EQ(Named(units, "degree Fahrenheit")["OFFSET"], Padded("459.67", 10));
}

// With unit IDs of six digits ("010002"), a conversion finds its units, and the Unit Manager adds,
// edits and deletes at that width.
TEST(OtherPrograms, IdsOfTheTablesOwnWidthFindTheirRecords) {
    App app = App::Start(Restructured("manager", "UNIT.DBF", {"zeropad:ID:6"}, true));
    app.List(IDC_CATEGORY).Select("Length");
    PickUnits(app, "mile", "foot");
    ExpectNoOtherWindow(app);
    EXPECT_EQ(Result(app), "5280");
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Length");
    AddUnit(app, "furlong", "201.168");
    SaveUnitDialog(app, EditUnit(app, "Length", "foot"));
    app.List(IDC_UNITS).Select("league");
    app.Click(IDC_DELETE);
    AnswerDelete(app, IDYES);
    ExpectNoOtherWindow(app);
    EXPECT_EQ(app.List(IDC_UNITS).Names(), (std::vector<std::string>{"foot", "furlong", "meter", "mile"}));
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    std::vector<OutsideRecord> units = ReadOutside(app, "UNIT.DBF");
    EXPECT_EQ(Named(units, "furlong")["ID"], "010011");
    EXPECT_EQ(Named(units, "furlong")["CATID"], "100");
    EXPECT_EQ(Number(Named(units, "foot")["QTYSTRING"]), 0.3048);
    EXPECT_TRUE(Named(units, "league").deleted);
    EXPECT_FALSE(Named(units, "mile").deleted);
}

// Tables that another program changed so that the program cannot start on them: one message at
// start (ending as shown here, after the table's path) and the program ends with the files as they
// were.
struct StartCase {
    const char* dbf;
    std::vector<std::string> steps;
    bool rebuildIndex;
    const char* told;
};

void ExpectToldAtStartAndEnded(const std::vector<StartCase>& cases) {
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.told);
        std::shared_ptr<Folder> folder = Restructured("manager", c.dbf, c.steps, c.rebuildIndex);
        const std::map<std::string, std::string> before = FilesIn(*folder);
        App app = App::Start(folder);
        std::string text = AnswerMessage(app, Icon::Hand);
        EXPECT_EQ(text.rfind("The table ", 0), 0u) << text;
        EXPECT_NE(text.find(std::string(c.told) + "\n\n"), std::string::npos) << text;
        ExpectEndedUntouched(app, *folder, before);
    }
}

// A table without a field the program needs, or with one it cannot work with, is named in one
// message at start.
TEST(OtherPrograms, FieldsTheProgramCannotWorkWithEndItAtStartInOneMessage) {
    ExpectToldAtStartAndEnded({
        {"UNIT.DBF",
         {"rename:QTYSTRING:AMOUNT"},
         false,
         "UNIT.DBF does not have the fields the program needs: it has no field QTYSTRING."},
        {"CATEGORY.DBF",
         {"rename:NAME:LABEL"},
         false,
         "CATEGORY.DBF does not have the fields the program needs: it has no field NAME."},
        // The amounts as numbers, as a spreadsheet's export may store them.
        {"UNIT.DBF",
         {"retype:QTYSTRING:N(20,6)"},
         true,
         "UNIT.DBF does not have the fields the program needs: its field QTYSTRING is of type N, not a "
         "character "
         "field."},
        {"UNIT.DBF",
         {"zeropad:CATID:4"},
         true,
         "UNIT.DBF does not have the fields the program needs: its field CATID is 4 characters wide, and the "
         "IDs "
         "of CATEGORY.DBF (its field ID) are 3."},
    });
}

// Records that cannot be right are the table's damage, told at start: names with control
// characters in them (written behind the index, which is then out of step as well), and two units
// with one ID.
TEST(OtherPrograms, NamesThatAreNotTextAndSharedIdsAreTheTablesDamage) {
    ExpectToldAtStartAndEnded({
        {"CATEGORY.DBF",
         {"set:Length:NAME:Len\\x01gth", "set:Weight:NAME:\\x1bWeight", "set:Surface:NAME:Sur\\x7fface",
          "set:Odd:NAME:O\\x00dd", "set:Volume:NAME:Vol\\x09ume"},
         false,
         "CATEGORY.DBF is damaged.\n\n5 categories have names with bytes that are not text; the first is in "
         "record "
         "1 (ID 100): \"Len gth\"."},
        {"UNIT.DBF",
         {"set:foot:ID:10000"},
         true,
         "UNIT.DBF is damaged.\n\nTwo units share the ID 10000: \"meter\" (record 1) and \"foot\" (record "
         "2)."},
    });
}

// A name pasted with a tab in it is stored with a blank in its place; a name that another program
// writes with a control character while the program runs is listed with a blank, and is the
// table's damage at the next start.
TEST(OtherPrograms, ControlCharactersInNamesAreNeitherStoredNorListed) {
    App app = App::Start(Fixture("manager"));
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Volume");
    app.Click(IDC_ADD);
    Window dlg = app.WaitDialog(IDD_UNIT);
    SendMessageA(dlg.Edit(IDC_UNIT_NAME).Hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("quart\tUS"));
    dlg.Edit(IDC_AMOUNT).Type("0.000946352946");
    SaveUnitDialog(app, dlg);
    EXPECT_EQ(app.List(IDC_UNITS).Items()[1], Padded("quart US", 29));
    EXPECT_EQ(app.List(IDC_UNITS).SelectedName(), "quart US");

    app.Tab("Prefixes");
    ChangeUnits(app.Dir().TablesPath(), {{"10099", "104", "pint\x01US", "0.000473176473", "N"}}, {});
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Volume");
    EXPECT_EQ(app.List(IDC_UNITS).Items(),
              (std::vector<std::string>{Padded("liter", 29), Padded("pint US", 29), Padded("quart US", 29)}));
    app.Tab("Conversion");
    app.List(IDC_CATEGORY).Select("Volume");
    EXPECT_EQ(app.List(IDC_SOURCE).Names(), (std::vector<std::string>{"liter", "pint US", "quart US"}));
    app.Exit();
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(Named(ReadOutside(app, "UNIT.DBF"), "quart US")["NAME"], Padded("quart US", 29));

    App again = App::Start(app.SharedDir());
    std::string text = AnswerMessage(again, Icon::Hand);
    EXPECT_NE(
        text.find("The unit in record 13 (ID 10099) has a name with bytes that are not text: \"pint US\"."),
        std::string::npos)
        << text;
    EXPECT_TRUE(again.WaitEnded());
}

} // namespace

namespace {

// With the greatest six-digit unit ID taken, Add says where IDs of that field end and writes
// nothing.
TEST(OtherPrograms, NoIdLeftIsToldAtTheWidthOfTheTablesIdField) {
    App app = App::Start(Restructured("manager", "UNIT.DBF", {"zeropad:ID:6", "set:liter:ID:999999"}, true));
    const std::map<std::string, std::string> before = TableFiles(app);
    app.Tab(kUnitTab);
    app.List(IDC_CATEGORY).Select("Volume");
    app.Click(IDC_ADD);
    EXPECT_EQ(AnswerMessage(app), "No more units can be added: unit IDs end at 999999.");
    ExpectNoOtherWindow(app);
    app.Exit();
    EXPECT_EQ(TableFiles(app), before);
    EXPECT_EQ(CheckTables(app), "");
    EXPECT_EQ(Named(ReadOutside(app, "UNIT.DBF"), "liter")["ID"], "999999");
}

} // namespace
