// The catalogue service's decisions over a teller that records what it is asked to tell, on small
// tables the engine creates and then damages the way another program or a failing disk would.
#include "app/catalogueservice.h"
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "cbase/file.h"
#include "tests/unit/catalogue_fixture.h"
#include "tests/unit/cbase_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using cattest::Names;
using cbtest::TempDir;

// Each call the service makes, in order, as "refused", "failed", "fatal", "ask" or "end" with
// its text.
class RecordingUi : public ITableProblemUi {
public:
    struct Call {
        std::string kind;
        std::string text;
    };
    std::vector<Call> calls;
    // The answers to AskRebuild in turn; No once they run out.
    std::vector<bool> answers;
    // Runs at each AskRebuild before it answers.
    std::function<void()> onAsk;

    void Tell(const char* text, Severity severity) override {
        static const char* const kKinds[] = {"refused", "failed", "fatal"};
        calls.push_back({kKinds[severity], text});
    }
    bool AskRebuild(const char* text) override {
        calls.push_back({"ask", text});
        if (onAsk) onAsk();
        bool yes = m_nAsked < answers.size() && answers[m_nAsked];
        m_nAsked++;
        return yes;
    }
    void EndInOrder() override { calls.push_back({"end", ""}); }

    // The kinds of the calls, joined by commas.
    std::string Kinds() const {
        std::string kinds;
        for (const Call& call : calls) kinds += (kinds.empty() ? "" : ",") + call.kind;
        return kinds;
    }
    // The text of the first call of that kind, "" when there is none.
    std::string Text(const std::string& kind) const {
        for (const Call& call : calls)
            if (call.kind == kind) return call.text;
        return "";
    }

private:
    size_t m_nAsked = 0;
};

// Damage written to one of a table's files, before the program opens it or while it has it open.
struct Damage {
    const char* file; // "UNIT.CDX", "CATEGORY.DBF", ...
    std::function<void(std::string&)> apply;
    bool shortens = false; // cuts the file
};

#ifdef _WIN32
// The platform's file functions as they are for a table on a network share, whose map refuses:
// every read goes through the file functions. On Windows another program cuts a table's file
// while the program has it open only so, as a view of the file, in any process, refuses every
// cut of it.
int RefuseMap(void*, void*, uint64_t, const void**) { return CB_FILE_BAD_ARG; }
const cb_file_hooks* OnANetworkShare() {
    static const cb_file_hooks hooks = [] {
        cb_file_hooks h = *cb_file_platform_hooks();
        h.map = RefuseMap;
        return h;
    }();
    return &hooks;
}
#endif

// Zeroes the tag's root page, and moves the index's change counter on so that a handle that has
// the index open reads it again.
Damage ZeroLeaf(const char* file, const char* tag) {
    return {file, [tag](std::string& cdx) {
                cattest::ZeroLeaf(tag)(cdx);
                cdx[11] = static_cast<char>(cdx[11] + 1);
            }};
}

Damage MarkDescending(const char* file, const char* tag) { return {file, cattest::MarkDescending(tag)}; }

// Overwrites the .DBF's end-of-file marker.
Damage LoseEndMarker(const char* file) {
    return {file, [](std::string& dbf) { dbf.back() = 'X'; }};
}

// Cuts the file to its first `keep` bytes; 0 removes it.
Damage Cut(const char* file, size_t keep) {
    return {file, [keep](std::string& bytes) { bytes.resize(keep); }, true};
}

// Renames a field of the table in its header, as damage or another program might: the field
// descriptors follow the 32-byte header, 32 bytes each, the name first.
Damage RenameField(const char* file, std::string from, std::string to) {
    return {file, [from, to](std::string& dbf) {
                for (size_t at = 32; at + 32 <= dbf.size() && dbf[at] != '\r'; at += 32) {
                    if (dbf.compare(at, from.size() + 1, from.c_str(), from.size() + 1) != 0) continue;
                    dbf.replace(at, 11, 11, '\0');
                    dbf.replace(at, to.size(), to);
                    return;
                }
                ADD_FAILURE() << "no field " << from;
            }};
}

// Writes the bytes over a record's field: record `recno` (from 1), `offset` bytes into it (its
// deletion mark is byte 0). The index is left as it was.
Damage OverwriteRecord(const char* file, size_t recno, size_t offset, std::string bytes) {
    return {file, [recno, offset, bytes](std::string& dbf) {
                size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
                size_t length = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11])
                                                                          << 8;
                dbf.replace(header + (recno - 1) * length + offset, bytes.size(), bytes);
            }};
}

const std::vector<std::string> kLengths = {"foot", "inch", "meter"};
const std::vector<std::string> kCategories = {"Area", "Length", "Weight"};

struct ReadCase;

class CatalogueServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (CODE4* code4 : {&m_unitCode4, &m_categoryCode4}) {
            d4init(code4);
            code4->indexMode = CB_INDEX_OPTIONAL;
        }
    }
    void TearDown() override { Close(); }

    // Three categories and five units, three of them (foot, inch, meter) in category 100.
    void MakeTables() { cattest::MakeCatalogueTables(m_dir); }

    // Opens both tables and makes the service over them, with a teller that has heard nothing.
    void Open() {
        m_units.reset(new CUnitTable(&m_unitCode4, Path("UNIT.DBF").c_str()));
        m_categories.reset(new CCategoryTable(&m_categoryCode4, Path("CATEGORY.DBF").c_str()));
        m_ui = RecordingUi();
        m_service.reset(new CCatalogueService(m_units.get(), m_categories.get(), m_ui));
    }

    void Close() {
        m_service.reset();
        if (m_units && m_units->m_pData) d4close(m_units->m_pData);
        if (m_categories && m_categories->m_pData) d4close(m_categories->m_pData);
        m_units.reset();
        m_categories.reset();
        code4error_clear(&m_unitCode4);
        code4error_clear(&m_categoryCode4);
        m_unitCode4.readOnly = 0;
        m_unitCode4.hooks = nullptr;
    }

    void Apply(const Damage& damage) { cattest::DamageFile(Path(damage.file), damage.apply); }

    // The units of category 100 and the categories, as the managers walk them.
    std::vector<std::string> Lengths() {
        Names names;
        WalkUnits(m_units.get(), 100, kManagerWalk, names);
        return names.items;
    }
    std::vector<std::string> Categories() {
        Names names;
        WalkCategories(m_categories.get(), kManagerWalk, names);
        return names.items;
    }

    std::string Path(const char* name) const { return m_dir.Path(name); }

    // Runs the case on fresh tables: the read, its check, and what both tables give afterwards.
    void ExpectRead(const ReadCase& c);

    TempDir m_dir;
    CODE4 m_unitCode4;
    CODE4 m_categoryCode4;
    std::unique_ptr<CUnitTable> m_units;
    std::unique_ptr<CCategoryTable> m_categories;
    RecordingUi m_ui;
    std::unique_ptr<CCatalogueService> m_service;
};

// One read of the unit table: what it meets, the user's answers, and what follows.
struct ReadCase {
    const char* what;
    Damage damage;    // written before the read (no file: none)
    bool unknownTag;  // the read asks for a tag the table does not have
    Damage duringAsk; // written while the user reads the offer to rebuild (no file: none)
    std::vector<bool> answers;
    CCatalogueService::ReadResult result;
    const char* calls;
    const char* first;   // the first call's text begins with it, % standing for the data folder
    const char* problem; // and holds the engine's problem
    bool ends;           // the program ends, and the unit table's context keeps its error
};

// Each kind of error a read of the unit table meets: what the user is told and asked, what the
// service answers, and what the two tables give afterwards.
TEST_F(CatalogueServiceTest, CheckReadTellsEachErrorOnceAndLeavesTheOtherTableAlone) {
    const Damage none = {nullptr, nullptr};
    const Damage zeroLeaf = ZeroLeaf("UNIT.CDX", "CATID_NAME");
    const char* const damagedIndex = "The index %UNIT.CDX is damaged or out of step with its table.\n\n";
    const ReadCase cases[] = {
        {"a sound read", none, false, none, {}, CCatalogueService::READ_SOUND, "", "", "", false},
        {"a read that fails without damage",
         none,
         true,
         none,
         {},
         CCatalogueService::READ_FAILED,
         "failed",
         "The table %UNIT.DBF could not be read.\n\n",
         "NOSUCH",
         false},
        {"a damaged index rebuilt",
         zeroLeaf,
         false,
         none,
         {true},
         CCatalogueService::READ_REBUILT,
         "ask",
         damagedIndex,
         "UNIT.CDX: ",
         false},
        {"a damaged index not rebuilt",
         zeroLeaf,
         false,
         none,
         {false},
         CCatalogueService::READ_FAILED,
         "ask,end",
         damagedIndex,
         "UNIT.CDX: ",
         true},
        {"a damaged index whose rebuild fails",
         zeroLeaf,
         false,
         Cut("UNIT.DBF", 10),
         {true},
         CCatalogueService::READ_FAILED,
         "ask,fatal,end",
         damagedIndex,
         "UNIT.CDX: ",
         true},
        {"a damaged table",
         Cut("UNIT.DBF", 300),
         false,
         none,
         {},
         CCatalogueService::READ_FAILED,
         "fatal,end",
         "The table %UNIT.DBF is damaged.\n\n",
         "UNIT.DBF: top: the record lies past the end of the file",
         true},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRead(c);
    }
}

void CatalogueServiceTest::ExpectRead(const ReadCase& c) {
    MakeTables();
#ifdef _WIN32
    if (c.damage.shortens || c.duringAsk.shortens) m_unitCode4.hooks = OnANetworkShare();
#endif
    Open();
    m_ui.answers = c.answers;
    if (c.duringAsk.file) m_ui.onAsk = [this, &c] { Apply(c.duringAsk); };
    if (c.damage.file) Apply(c.damage);
    if (c.unknownTag) m_units->SelectTag("NOSUCH");
    Lengths();

    EXPECT_EQ(m_service->CheckRead(m_units.get()), c.result);
    EXPECT_EQ(m_ui.Kinds(), c.calls);
    if (!m_ui.calls.empty()) {
        std::string first = c.first;
        first.replace(first.find('%'), 1, Path("").c_str());
        EXPECT_EQ(m_ui.calls[0].text.rfind(first, 0), 0u) << m_ui.calls[0].text;
        EXPECT_NE(m_ui.calls[0].text.find(c.problem), std::string::npos) << m_ui.calls[0].text;
    }
    if (c.duringAsk.file) {
        std::string told = m_ui.Text("fatal");
        EXPECT_EQ(told.rfind("The index " + Path("UNIT.CDX") + " could not be rebuilt.\n\n", 0), 0u) << told;
    }
    EXPECT_EQ(code4error(&m_unitCode4) != 0, c.ends) << code4error_text(&m_unitCode4);
    EXPECT_EQ(m_service->Ending(), c.ends);
    if (!c.ends) {
        EXPECT_EQ(Lengths(), kLengths);
    }
    EXPECT_EQ(Categories(), kCategories) << "the other table reads as before";
    EXPECT_EQ(code4error(&m_categoryCode4), 0) << code4error_text(&m_categoryCode4);
    Close();
}

// Once the program is ending, a read that fails tells nothing more, whichever table it is.
TEST_F(CatalogueServiceTest, OnceEndingNothingMoreIsToldAndNoReadIsSound) {
    MakeTables();
    Open();
    Apply(ZeroLeaf("UNIT.CDX", "CATID_NAME"));
    Lengths();
    ASSERT_EQ(m_service->CheckRead(m_units.get()), CCatalogueService::READ_FAILED);
    ASSERT_EQ(m_ui.Kinds(), "ask,end");

    m_categories->SelectTag("NOSUCH");
    EXPECT_EQ(m_service->CheckRead(m_categories.get()), CCatalogueService::READ_FAILED);
    EXPECT_EQ(m_service->CheckRead(m_units.get()), CCatalogueService::READ_FAILED);
    EXPECT_EQ(m_ui.Kinds(), "ask,end");
}

// ReadChecked reads again only after a rebuild, and is true only for a whole read.
TEST_F(CatalogueServiceTest, ReadCheckedReadsAgainAfterARebuild) {
    struct Case {
        const char* what;
        bool damaged;
        std::vector<bool> answers;
        int reads;
        bool whole;
        std::vector<std::string> last; // what the last read got
    } cases[] = {
        {"sound", false, {}, 1, true, kLengths},
        {"rebuilt", true, {true}, 2, true, kLengths},
        {"not rebuilt", true, {false}, 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTables();
        Open();
        m_ui.answers = c.answers;
        if (c.damaged) Apply(ZeroLeaf("UNIT.CDX", "CATID_NAME"));
        int reads = 0;
        std::vector<std::string> got;
        EXPECT_EQ(m_service->ReadChecked(m_units.get(),
                                         [&] {
                                             reads++;
                                             got = Lengths();
                                         }),
                  c.whole);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(got, c.last);
        Close();
    }
}

// A write's result and the table's context decide; a refusal names the table and the engine's
// reason, and its error is cleared so that the table is read and written again.
TEST_F(CatalogueServiceTest, CheckWriteTellsARefusedChangeAndClearsItsError) {
    struct Case {
        const char* what;
        bool readOnly;
        std::function<int(CUnitTable&)> write;
        bool written;
        const char* reason; // "" when nothing is told
    } cases[] = {
        {"a written change", false, [](CUnitTable& t) { return d4flush(t.m_pData); }, true, ""},
        {"a change to a table open read-only", true,
         [](CUnitTable& t) {
             d4append_start(t.m_pData, 0);
             d4blank(t.m_pData);
             return d4append(t.m_pData);
         },
         false, "UNIT.DBF: append: the table is open read-only"},
        {"a refusal the context does not hold", false, [](CUnitTable&) { return -1; }, false,
         "The table refused the change."},
        {"an error recorded by a write that returned 0", false,
         [](CUnitTable& t) {
             t.SelectTag("NOSUCH");
             return 0;
         },
         false, "NOSUCH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTables();
        m_unitCode4.readOnly = c.readOnly;
        Open();
        EXPECT_EQ(m_service->CheckWrite(c.write(*m_units), m_units.get(), "UNIT.DBF"), c.written);
        EXPECT_EQ(m_ui.Kinds(), c.written ? "" : "refused");
        if (!c.written) {
            std::string told = m_ui.Text("refused");
            EXPECT_EQ(told.rfind("The change could not be written to UNIT.DBF.\n\n", 0), 0u) << told;
            EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        }
        EXPECT_EQ(code4error(&m_unitCode4), 0) << code4error_text(&m_unitCode4);
        EXPECT_EQ(Lengths(), kLengths);
        EXPECT_FALSE(m_service->Ending());
        Close();
    }
}

// The check at start: each table in turn, the first at fault the only one told.
TEST_F(CatalogueServiceTest, TheCheckAtStartTellsTheFirstTableAtFaultOnly) {
    struct Case {
        const char* what;
        std::vector<Damage> damage;
        std::vector<bool> answers;
        bool goesOn;
        const char* calls;
        const char* named; // the first call's text holds it, with the data folder before it
        const char* notNamed;
    } cases[] = {
        {"both sound", {}, {}, true, "", "", ""},
        {"the unit index missing, rebuilt",
         {Cut("UNIT.CDX", 0)},
         {true},
         true,
         "ask",
         "UNIT.CDX is missing.",
         "CATEGORY"},
        {"the category index built otherwise, not rebuilt",
         {MarkDescending("CATEGORY.CDX", "NAME")},
         {false},
         false,
         "ask,end",
         "CATEGORY.CDX does not hold the tags the program uses.",
         "UNIT"},
        {"both indexes damaged, both rebuilt",
         {ZeroLeaf("UNIT.CDX", "CATID_NAME"), ZeroLeaf("CATEGORY.CDX", "NAME")},
         {true, true},
         true,
         "ask,ask",
         "UNIT.CDX is damaged or out of step with its table.",
         "CATEGORY"},
        {"the unit table damaged and the category index",
         {LoseEndMarker("UNIT.DBF"), ZeroLeaf("CATEGORY.CDX", "NAME")},
         {true},
         false,
         "fatal,end",
         "UNIT.DBF is damaged.",
         "CATEGORY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTables();
        for (const Damage& d : c.damage) Apply(d);
        Open();
        m_ui.answers = c.answers;
        EXPECT_EQ(m_service->CheckTablesAtStart(), c.goesOn);
        EXPECT_EQ(m_ui.Kinds(), c.calls);
        if (!m_ui.calls.empty()) {
            const std::string& first = m_ui.calls[0].text;
            EXPECT_NE(first.find(Path(c.named)), std::string::npos) << first;
            EXPECT_EQ(first.find(c.notNamed), std::string::npos) << first;
        }
        if (c.goesOn) {
            EXPECT_EQ(Lengths(), kLengths);
            EXPECT_EQ(Categories(), kCategories);
        }
        EXPECT_EQ(m_service->Ending(), !c.goesOn);
        Close();
    }
}

// The files of the two tables, by name.
std::map<std::string, std::string> TableFiles(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const char* name : {"UNIT.DBF", "UNIT.CDX", "CATEGORY.DBF", "CATEGORY.CDX"})
        files[name] = cattest::ReadFile(dir.Path(name));
    return files;
}

// Fields the program cannot work with, and records that cannot be right, are told in one message
// that names the table, before any damage to an index, and the program ends with the files
// untouched.
TEST_F(CatalogueServiceTest, FieldsAndRecordsThatCannotBeRightEndTheProgramWithTheFilesUntouched) {
    // A unit's NAME begins after the deletion mark, ID, CATEGORY and CATID.
    const size_t unitName = 1 + 5 + 29 + 3, categoryName = 1 + 3;
    struct Case {
        const char* what;
        std::vector<Damage> damage;
        const char* first; // the text begins with it, % standing for the data folder
    } cases[] = {
        {"QTYSTRING renamed",
         {RenameField("UNIT.DBF", "QTYSTRING", "AMOUNT")},
         "The table %UNIT.DBF does not have the fields the program needs: it has no field QTYSTRING.\n\n"},
        {"NAME of the categories renamed, and QTYSTRING too",
         {RenameField("CATEGORY.DBF", "NAME", "LABEL"), RenameField("UNIT.DBF", "QTYSTRING", "QTY")},
         "The table %UNIT.DBF does not have the fields the program needs: it has no field QTYSTRING.\n\n"},
        {"NAME of the categories renamed, the unit index damaged",
         {RenameField("CATEGORY.DBF", "NAME", "LABEL"), ZeroLeaf("UNIT.CDX", "CATID_NAME")},
         "The table %CATEGORY.DBF does not have the fields the program needs: it has no field NAME.\n\n"},
        {"control characters in two category names, behind the index",
         {OverwriteRecord("CATEGORY.DBF", 2, categoryName, "W\x01ig\x02t"),
          OverwriteRecord("CATEGORY.DBF", 3, categoryName, "\x7F")},
         "The table %CATEGORY.DBF is damaged.\n\n2 categories have names with bytes that are not text; the "
         "first is in record 2 (ID 101): \"W ig t\".\n\n"},
        {"two units with one ID, and the category index damaged",
         {OverwriteRecord("UNIT.DBF", 4, 1, "10001"), ZeroLeaf("CATEGORY.CDX", "NAME")},
         "The table %UNIT.DBF is damaged.\n\nTwo units share the ID 10001: \"foot\" (record 2) and \"inch\" "
         "(record 4).\n\n"},
        {"a zero byte in a unit name",
         {OverwriteRecord("UNIT.DBF", 1, unitName + 2, std::string(1, '\0'))},
         "The table %UNIT.DBF is damaged.\n\nThe unit in record 1 (ID 10000) has a name with bytes that are "
         "not "
         "text: \"me\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTables();
        for (const Damage& d : c.damage) Apply(d);
        std::map<std::string, std::string> before = TableFiles(m_dir);
        Open();
        m_ui.answers = {true, true};
        EXPECT_FALSE(m_service->CheckTablesAtStart());
        EXPECT_EQ(m_ui.Kinds(), "fatal,end");
        std::string first = c.first;
        first.replace(first.find('%'), 1, Path("").c_str());
        EXPECT_EQ(m_ui.Text("fatal").rfind(first, 0), 0u) << m_ui.Text("fatal");
        EXPECT_TRUE(m_service->Ending());
        Close();
        EXPECT_EQ(TableFiles(m_dir), before) << "nothing was written";
    }
}

// A unit's CATID holds its category's ID key: a CATID of another width than the category IDs is
// told as the fields' mismatch.
TEST_F(CatalogueServiceTest, ACatIdOfAnotherWidthThanTheCategoryIdsIsTold) {
    std::vector<FIELD4INFO> fields(std::begin(schema::kUnitFields), std::end(schema::kUnitFields));
    for (FIELD4INFO& f : fields)
        if (std::string(f.name) == "CATID") f.len = 4;
    CODE4 c4;
    d4init(&c4);
    for (const char* name : {"UNIT.DBF", "CATEGORY.DBF"}) {
        bool units = std::string(name) == "UNIT.DBF";
        DATA4* d =
            units ? d4create(&c4, Path(name).c_str(), fields.data(), static_cast<int>(fields.size()),
                             schema::kUnitTags, schema::kUnitTagCount)
                  : d4create(&c4, Path(name).c_str(), schema::kCategoryFields, schema::kCategoryFieldCount,
                             schema::kCategoryTags, schema::kCategoryTagCount);
        ASSERT_NE(d, nullptr) << code4error_text(&c4);
        d4close(d);
    }
    Open();
    EXPECT_FALSE(m_service->CheckTablesAtStart());
    EXPECT_EQ(m_ui.Kinds(), "fatal,end");
    EXPECT_EQ(
        m_ui.Text("fatal").rfind("The table " + Path("UNIT.DBF") +
                                     " does not have the fields the program needs: its field CATID is 4 "
                                     "characters wide, and the IDs of CATEGORY.DBF (its field ID) are 3.",
                                 0),
        0u)
        << m_ui.Text("fatal");
}

// A table that is not open cannot be checked: that is told, and the program does not go on.
TEST_F(CatalogueServiceTest, ATableThatCannotBeCheckedIsTold) {
    MakeTables();
    Apply(Cut("UNIT.DBF", 0));
    Open();
    ASSERT_EQ(m_units->m_pData, nullptr);
    EXPECT_FALSE(m_service->CheckTablesAtStart());
    EXPECT_EQ(m_ui.Kinds(), "fatal");
    EXPECT_EQ(m_ui.Text("fatal").rfind("The table " + Path("UNIT.DBF") + " could not be checked.\n\n", 0), 0u)
        << m_ui.Text("fatal");
}

// The service gives the tables it was made over, and their IDs.
TEST_F(CatalogueServiceTest, GivesItsTablesAndTheirNextIds) {
    MakeTables();
    Open();
    EXPECT_EQ(m_service->UnitTable(), m_units.get());
    EXPECT_EQ(m_service->CategoryTable(), m_categories.get());
    char id[8];
    EXPECT_STREQ(m_service->NextId(m_units.get(), id), "10005");
    EXPECT_STREQ(m_service->NextId(m_categories.get(), id), "103");
    EXPECT_EQ(m_ui.Kinds(), "");
}

} // namespace
