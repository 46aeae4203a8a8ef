// The check of a catalogue table and the rebuild of its index, on small tables built from the
// schema and then damaged byte by byte the way another program or a failing disk would.
#include "catalogue/integrity.h"
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "tests/unit/catalogue_fixture.h"
#include "tests/unit/cbase_testutil.h"
#include "tests/unit/cdx_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using cattest::MarkDescending;
using cattest::Names;
using cattest::ReadFile;
using cattest::WriteFile;
using cattest::ZeroLeaf;
using cbtest::TempDir;

// The table's bytes without the index generation and the change counter (header bytes 16 to 23),
// which a new index moves on so that other handles drop the index they had and see the change:
// the rest stays as it was.
std::string WithoutIndexMarks(std::string dbf) { return dbf.replace(16, 8, 8, '\0'); }

// Where a unit's NAME begins in its record: after the deletion mark, ID, CATEGORY and CATID.
const size_t kUnitNameAt = 1 + 5 + 29 + 3;

class CatalogueIntegrity : public ::testing::Test {
protected:
    void SetUp() override {
        d4init(&m_code4);
        m_code4.indexMode = CB_INDEX_OPTIONAL;
    }

    // Three categories and five units, made afresh.
    void MakeTables() { cattest::MakeCatalogueTables(m_dir); }

    // The five units, made afresh with these tags.
    void MakeUnitTable(const TAG4INFO* tags, int tagCount) { cattest::MakeUnitTable(m_dir, tags, tagCount); }

    std::string Path(const char* name) const { return m_dir.Path(name); }

    // The units of category 100 as the Unit Manager lists them.
    static std::vector<std::string> Lengths(CUnitTable* units) {
        Names names;
        WalkUnits(units, 100, kManagerWalk, names);
        return names.items;
    }

    TempDir m_dir;
    CODE4 m_code4;
};

// Flips bits in the last key bytes of the tag's root page: the keys no longer match the records.
std::function<void(std::string&)> FlipKeyBits(const char* tag) {
    return [tag](std::string& cdx) {
        uint32_t root = cdxpages::TagRoot(cdx, tag);
        ASSERT_NE(root, 0u) << tag;
        for (uint32_t at = root + 508; at < root + 512; at++) cdx[at] ^= 0x21;
    };
}

TEST_F(CatalogueIntegrity, EachKindOfDamageIsNamedAndOnlyTheIndexIsRebuilt) {
    struct Case {
        const char* what;
        const char* table; // "UNIT" or "CATEGORY"
        const char* file;  // the file damaged: "CDX", "DBF", or "" for none
        std::function<void(std::string&)> damage;
        TableHealth::State state;
        const char* named; // a phrase of the problem
        // Damage to the table's index as well.
        std::function<void(std::string&)> alsoIndex = nullptr;
    } cases[] = {
        {"intact units", "UNIT", "", nullptr, TableHealth::SOUND, ""},
        {"intact categories", "CATEGORY", "", nullptr, TableHealth::SOUND, ""},
        {"zeroed CATID_NAME leaf", "UNIT", "CDX", ZeroLeaf("CATID_NAME"), TableHealth::INDEX_DAMAGED,
         "UNIT.CDX"},
        {"zeroed NAME leaf", "CATEGORY", "CDX", ZeroLeaf("NAME"), TableHealth::INDEX_DAMAGED, "CATEGORY.CDX"},
        {"flipped bits in a CATID_NAME key", "UNIT", "CDX", FlipKeyBits("CATID_NAME"),
         TableHealth::INDEX_DAMAGED, "UNIT.CDX tag CATID_NAME"},
        {"descending NAME tag", "CATEGORY", "CDX", MarkDescending("NAME"), TableHealth::INDEX_OTHER_TAGS,
         "tag NAME is descending"},
        {"descending CATID_NAME tag", "UNIT", "CDX", MarkDescending("CATID_NAME"),
         TableHealth::INDEX_OTHER_TAGS, "tag CATID_NAME is descending"},
        {"a name changed behind the index", "UNIT", "DBF",
         [](std::string& dbf) {
             size_t record = cdxpages::Get16(dbf, 8);
             dbf.replace(record + kUnitNameAt, 5, "metre");
         },
         TableHealth::INDEX_DAMAGED, "UNIT.CDX"},
        {"a lost end marker", "UNIT", "DBF", [](std::string& dbf) { dbf.back() = 'X'; },
         TableHealth::TABLE_DAMAGED, "UNIT.DBF"},
        {"a damaged table and a damaged index", "CATEGORY", "DBF", [](std::string& dbf) { dbf.back() = 'X'; },
         TableHealth::TABLE_DAMAGED, "CATEGORY.DBF", ZeroLeaf("NAME")},
        {"missing index", "UNIT", "CDX", [](std::string& cdx) { cdx.clear(); }, TableHealth::INDEX_MISSING,
         "UNIT.CDX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTables();
        std::string damaged = Path((std::string(c.table) + "." + c.file).c_str());
        if (c.damage) cattest::DamageFile(damaged, c.damage);
        if (c.alsoIndex) {
            std::string cdxPath = Path((std::string(c.table) + ".CDX").c_str());
            std::string bytes = ReadFile(cdxPath);
            c.alsoIndex(bytes);
            WriteFile(cdxPath, bytes);
        }
        bool units = std::string(c.table) == "UNIT";
        const TAG4INFO* tags = units ? schema::kUnitTags : schema::kCategoryTags;
        int tagCount = units ? schema::kUnitTagCount : schema::kCategoryTagCount;
        std::string dbfPath = Path((std::string(c.table) + ".DBF").c_str());
        std::string dbfBefore = ReadFile(dbfPath);
        CUnitTable unitTable(&m_code4, Path("UNIT.DBF").c_str());
        CCategoryTable categoryTable(&m_code4, Path("CATEGORY.DBF").c_str());
        CTable* table = units ? static_cast<CTable*>(&unitTable) : &categoryTable;
        ASSERT_NE(table->m_pData, nullptr) << code4error_text(&m_code4);

        TableHealth health = CheckCatalogueTable(table, tags, tagCount);
        EXPECT_EQ(health.state, c.state) << health.problem;
        EXPECT_NE(health.problem.find(c.named), std::string::npos) << health.problem;
        EXPECT_EQ(health.state == TableHealth::SOUND, health.problem.empty()) << health.problem;
        if (IndexNeedsRebuild(health.state)) {
            EXPECT_TRUE(RebuildCatalogueIndex(table, tags, tagCount)) << code4error_text(&m_code4);
            TableHealth after = CheckCatalogueTable(table, tags, tagCount);
            EXPECT_EQ(after.state, TableHealth::SOUND) << after.problem;
            EXPECT_EQ(WithoutIndexMarks(ReadFile(dbfPath)), WithoutIndexMarks(dbfBefore))
                << "the rebuild wrote more of the table than its index generation";
        }
        if (health.state != TableHealth::TABLE_DAMAGED) {
            Names categories;
            WalkCategories(&categoryTable, kManagerWalk, categories);
            EXPECT_EQ(categories.items, (std::vector<std::string>{"Area", "Length", "Weight"}));
            std::vector<std::string> lengths = Lengths(&unitTable);
            EXPECT_EQ(lengths.size(), 3u);
            EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);
        }
        code4error_clear(&m_code4);
        if (unitTable.m_pData) d4close(unitTable.m_pData);
        if (categoryTable.m_pData) d4close(categoryTable.m_pData);
    }
}

// The unit table's tags as another program may have spelled them when it built the index:
// names and expressions in other cases, blanks around the operators and inside the calls. The
// check takes them for the program's own; an expression that differs in more than case and
// blanks, or a name that differs, is another tag, which a rebuild replaces.
TEST_F(CatalogueIntegrity, TagsDifferingOnlyInCaseAndBlanksAreTheProgramsOwn) {
    struct Case {
        const char* what;
        TAG4INFO tags[2];
        TableHealth::State state;
        const char* named; // a phrase of the problem
    } cases[] = {
        {"lower-case expressions",
         {{"ID", "id", nullptr, 0, 0}, {"CATID_NAME", "catid+upper(name)", nullptr, 0, 0}},
         TableHealth::SOUND,
         ""},
        {"lower-case names",
         {{"id", "ID", nullptr, 0, 0}, {"catid_name", "CATID+UPPER(NAME)", nullptr, 0, 0}},
         TableHealth::SOUND,
         ""},
        {"mixed case and blanks",
         {{"Id", " Id ", nullptr, 0, 0}, {"CatId_Name", "CatId + Upper( Name )", nullptr, 0, 0}},
         TableHealth::SOUND,
         ""},
        {"another function",
         {{"ID", "ID", nullptr, 0, 0}, {"CATID_NAME", "catid+lower(name)", nullptr, 0, 0}},
         TableHealth::INDEX_OTHER_TAGS,
         "tag CATID_NAME is keyed on"},
        {"the fields the other way round",
         {{"ID", "ID", nullptr, 0, 0}, {"CATID_NAME", "UPPER(NAME)+CATID", nullptr, 0, 0}},
         TableHealth::INDEX_OTHER_TAGS,
         "tag CATID_NAME is keyed on"},
        {"another name",
         {{"IDS", "ID", nullptr, 0, 0}, {"CATID_NAME", "CATID+UPPER(NAME)", nullptr, 0, 0}},
         TableHealth::INDEX_OTHER_TAGS,
         "there is no tag ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeUnitTable(c.tags, 2);

        CUnitTable units(&m_code4, Path("UNIT.DBF").c_str());
        ASSERT_NE(units.m_pData, nullptr) << code4error_text(&m_code4);
        TableHealth health = CheckCatalogueTable(&units, schema::kUnitTags, schema::kUnitTagCount);
        EXPECT_EQ(health.state, c.state) << health.problem;
        EXPECT_NE(health.problem.find(c.named), std::string::npos) << health.problem;
        if (health.state == TableHealth::SOUND) {
            EXPECT_EQ(Lengths(&units), (std::vector<std::string>{"foot", "inch", "meter"}));
        } else {
            EXPECT_TRUE(RebuildCatalogueIndex(&units, schema::kUnitTags, schema::kUnitTagCount))
                << code4error_text(&m_code4);
            EXPECT_EQ(CheckCatalogueTable(&units, schema::kUnitTags, schema::kUnitTagCount).state,
                      TableHealth::SOUND);
        }
        EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);
        code4error_clear(&m_code4);
        if (units.m_pData) d4close(units.m_pData);
    }
}

// A table that is not open, or whose check cannot run, is no sound table.
TEST_F(CatalogueIntegrity, ATableThatIsNotOpenIsNotSound) {
    CUnitTable units(&m_code4, Path("NONE.DBF").c_str());
    ASSERT_EQ(units.m_pData, nullptr);
    TableHealth health = CheckCatalogueTable(&units, schema::kUnitTags, schema::kUnitTagCount);
    EXPECT_EQ(health.state, TableHealth::CHECK_FAILED);
    EXPECT_FALSE(IndexNeedsRebuild(health.state));
}

} // namespace

namespace {

// Damage that another program writes while the tables are open is met by the next walk, as an
// error of that table's own context, and a rebuild mends it.
TEST_F(CatalogueIntegrity, DamageWrittenWhileTheTableIsOpenIsMetByTheNextWalk) {
    MakeTables();
    CODE4 categoryCode4;
    d4init(&categoryCode4);
    CUnitTable units(&m_code4, Path("UNIT.DBF").c_str());
    CCategoryTable categories(&categoryCode4, Path("CATEGORY.DBF").c_str());
    ASSERT_NE(units.m_pData, nullptr);
    ASSERT_NE(categories.m_pData, nullptr);
    ASSERT_EQ(Lengths(&units).size(), 3u);

    std::string cdx = ReadFile(Path("UNIT.CDX"));
    ZeroLeaf("CATID_NAME")(cdx);
    cdx[11] = static_cast<char>(cdx[11] + 1);
    WriteFile(Path("UNIT.CDX"), cdx);

    EXPECT_TRUE(Lengths(&units).empty());
    EXPECT_EQ(code4error(&m_code4), CB_E_INDEX) << code4error_text(&m_code4);
    EXPECT_EQ(code4error(&categoryCode4), 0) << "the other table's context holds nothing";
    Names names;
    WalkCategories(&categories, kManagerWalk, names);
    EXPECT_EQ(names.items.size(), 3u);

    ASSERT_TRUE(RebuildCatalogueIndex(&units, schema::kUnitTags, schema::kUnitTagCount));
    EXPECT_EQ(Lengths(&units).size(), 3u);
    d4close(units.m_pData);
    d4close(categories.m_pData);
}

} // namespace
