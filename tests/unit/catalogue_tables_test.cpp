// The table wrappers and NextId, on small tables the engine creates in a temporary folder.
#include "catalogue/amount.h"
#include "catalogue/keytext.h"
#include "catalogue/nextid.h"
#include "catalogue/schema.h"
#include "catalogue/tables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The schema's unit table with a NAME narrower than the schema's, which the wrapper reads at the
// width the table has.
const FIELD4INFO kUnitFields[] = {schema::kUnitId,      schema::kUnitCategory,  schema::kUnitCatId,
                                  {"NAME", 'C', 20, 0}, schema::kUnitQtyString, schema::kUnitHide};

class CatalogueTables : public ::testing::Test {
protected:
    void SetUp() override {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_dir = fs::temp_directory_path() / ("qv_tables_" + std::to_string(stamp));
        fs::create_directories(m_dir);
        d4init(&m_code4);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    // Creates a table with the fields and tags, then closes it, so that the wrapper opens it.
    void Create(const char* name, const FIELD4INFO* fields, int nFields, const TAG4INFO* tags, int nTags) {
        DATA4* d = d4create(&m_code4, PathOf(name).c_str(), fields, nFields, tags, nTags);
        ASSERT_NE(d, nullptr) << code4error_text(&m_code4);
        d4close(d);
    }

    // Appends a record through the wrapper's own calling pattern; returns the new ID text.
    static void AppendCategory(CCategoryTable& t, const char* id, const char* name) {
        d4append_start(t.m_pData, 0);
        d4blank(t.m_pData);
        t.LoadFields();
        t.m_strId = id;
        t.m_strName = name;
        t.StoreFields();
        ASSERT_EQ(d4append(t.m_pData), 0);
        ASSERT_EQ(d4flush(t.m_pData), 0);
    }

    static bool Seek(CTable& t, long id, int width) {
        char key[16];
        t.SelectTag("ID");
        d4top(t.m_pData);
        return d4seek(t.m_pData, MakeIdKey(id, width, key, sizeof key)) == 0;
    }

    CODE4 m_code4;
    fs::path m_dir;
};

// Names and expressions compare without regard to ASCII case, expressions also to blanks; any
// other difference, a prefix included, tells them apart.
TEST(CatalogueNames, CompareIgnoringCaseAndForExpressionsBlanks) {
    struct Case {
        const char* a;
        const char* b;
        bool same, sameIgnoringBlanks;
    } cases[] = {
        {"CATID_NAME", "catid_name", true, true},
        {"HIDE", "HID", false, false},
        {"HID", "HIDE", false, false},
        {"", "", true, true},
        {"", "  ", false, true},
        {"CATID + UPPER(NAME)", "catid+upper(name)", false, true},
        {"CATID + UPPER(NAME)", "CATID + UPPER(NAMES)", false, false},
        {"NAME", "NAM E", false, true},
        {"ID_1", "ID-1", false, false},
        {"\xC9T\xC9", "\xE9t\xE9", false, false}, // the engine's names change case in ASCII only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same);
        EXPECT_EQ(SameIgnoringCase(c.b, c.a), c.same);
        EXPECT_EQ(SameIgnoringCase(c.a, c.b, true), c.sameIgnoringBlanks);
        EXPECT_EQ(SameIgnoringCase(c.b, c.a, true), c.sameIgnoringBlanks);
    }
}

TEST_F(CatalogueTables, NextIdStartsAtTheLowestIdOfEachTable) {
    Create("CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, schema::kCategoryTags,
           schema::kCategoryTagCount);
    Create("UNIT.DBF", kUnitFields, 6, schema::kUnitTags, schema::kUnitTagCount);
    CCategoryTable categories(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CUnitTable units(&m_code4, PathOf("UNIT.DBF").c_str());
    ASSERT_NE(categories.m_pData, nullptr);
    ASSERT_NE(units.m_pData, nullptr);
    char id[8];
    EXPECT_STREQ(NextId(&categories, id), "100");
    EXPECT_NE(d4eof(categories.m_pData), 0) << "an empty table stands at end of file";
    EXPECT_STREQ(NextId(&units, id), "10000");
    d4close(categories.m_pData);
    d4close(units.m_pData);
}

TEST_F(CatalogueTables, NextIdFollowsTheGreatestIdAndNeverReusesADeletedOne) {
    Create("CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, schema::kCategoryTags,
           schema::kCategoryTagCount);
    CCategoryTable t(&m_code4, PathOf("CATEGORY.DBF").c_str());
    ASSERT_NE(t.m_pData, nullptr);
    AppendCategory(t, "101", "Length");
    AppendCategory(t, "104", "Area");
    AppendCategory(t, "102", "Weight");
    char id[4];
    EXPECT_STREQ(NextId(&t, id), "105");
    AppendCategory(t, id, "Volume");
    ASSERT_TRUE(Seek(t, 105, 3));
    d4delete(t.m_pData);
    d4flush(t.m_pData);
    EXPECT_STREQ(NextId(&t, id), "106");

    // The greatest ID is the current record afterwards, and the tag selected before is back.
    EXPECT_STREQ(t.GetField("ID"), "105");
    TAG4* name = d4tag(t.m_pData, "NAME");
    d4tag_select(t.m_pData, name);
    NextId(&t, id);
    EXPECT_EQ(d4tag_selected(t.m_pData), name);
    d4tag_select(t.m_pData, nullptr);
    NextId(&t, id);
    EXPECT_EQ(d4tag_selected(t.m_pData), nullptr);
    d4close(t.m_pData);
}

// A tag that does not give the greatest ID last (kept descending, or lacking the keys of records
// appended while it was missing) is checked against the records themselves.
TEST_F(CatalogueTables, NextIdIsAboveEveryRecordWhateverTheIdTagSays) {
    const TAG4INFO descending[] = {{"ID", "ID", nullptr, 0, 1}, schema::kCategoryNameTag};
    const TAG4INFO nameOnly[] = {schema::kCategoryNameTag};
    struct Case {
        const char* what;
        const TAG4INFO* tags;
        int nTags;
    } cases[] = {{"descending ID tag", descending, 2}, {"no ID tag", nameOnly, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Create("CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, c.tags, c.nTags);
        CCategoryTable t(&m_code4, PathOf("CATEGORY.DBF").c_str());
        ASSERT_NE(t.m_pData, nullptr);
        AppendCategory(t, "101", "Length");
        AppendCategory(t, "104", "Area");
        AppendCategory(t, "102", "Weight");
        d4tag_select(t.m_pData, nullptr);
        d4go(t.m_pData, 2);
        d4delete(t.m_pData);
        d4flush(t.m_pData);
        char id[4];
        EXPECT_STREQ(NextId(&t, id), "105") << "104 is held by a deleted record";
        d4close(t.m_pData);
    }
}

// The append lock nests with the append's own lock and lets go wholly, so that the next
// handle's append goes on.
TEST_F(CatalogueTables, AppendsUnderTheAppendLockAndReleaseIt) {
    Create("CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, schema::kCategoryTags,
           schema::kCategoryTagCount);
    // A lock left held makes the other handle's append fail at once rather than wait.
    m_code4.lockWaitForever = 0;
    CCategoryTable t(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CCategoryTable other(&m_code4, PathOf("CATEGORY.DBF").c_str());
    ASSERT_NE(t.m_pData, nullptr);
    ASSERT_NE(other.m_pData, nullptr);
    ASSERT_EQ(d4lock_append(t.m_pData), 0);
    ASSERT_EQ(d4lock_append(t.m_pData), 0);
    char id[4];
    EXPECT_STREQ(NextId(&t, id), "100");
    AppendCategory(t, id, "Length");
    EXPECT_EQ(d4unlock_append(t.m_pData), 0);
    EXPECT_EQ(d4unlock_append(t.m_pData), 0);
    EXPECT_EQ(d4unlock_append(t.m_pData), 0) << "none held: nothing to do";

    EXPECT_STREQ(NextId(&other, id), "101") << "the other handle sees the append";
    AppendCategory(other, id, "Weight");
    EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);
    d4close(other.m_pData);
    d4close(t.m_pData);
}

TEST_F(CatalogueTables, NextIdClampsLowIdsAndRefusesIdsThatDoNotFit) {
    Create("CATEGORY.DBF", schema::kCategoryFields, schema::kCategoryFieldCount, schema::kCategoryTags,
           schema::kCategoryTagCount);
    CCategoryTable t(&m_code4, PathOf("CATEGORY.DBF").c_str());
    ASSERT_NE(t.m_pData, nullptr);
    AppendCategory(t, "042", "Old");
    char id[8];
    EXPECT_STREQ(NextId(&t, id), "100");
    char small[3] = "x";
    EXPECT_STREQ(NextId(&t, small), "") << "no room for 100 and its terminator";
    AppendCategory(t, "999", "Last");
    EXPECT_STREQ(NextId(&t, id), "") << "1000 would be stored cut to 100, an ID in use";
    d4close(t.m_pData);
}

TEST_F(CatalogueTables, NextIdOfAnOtherWidthStartsAtOne) {
    const FIELD4INFO fields[] = {{"ID", 'C', 4, 0}, {"NAME", 'C', 10, 0}};
    const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}};
    Create("OTHER.DBF", fields, 2, tags, 1);
    CCategoryTable t(&m_code4, PathOf("OTHER.DBF").c_str());
    ASSERT_NE(t.m_pData, nullptr);
    char id[8];
    EXPECT_STREQ(NextId(&t, id), "0001");
    d4close(t.m_pData);
}

TEST_F(CatalogueTables, FieldsComeBackAtFullWidthAndGoInCutOrFilled) {
    Create("UNIT.DBF", kUnitFields, 6, schema::kUnitTags, schema::kUnitTagCount);
    CUnitTable t(&m_code4, PathOf("UNIT.DBF").c_str());
    ASSERT_NE(t.m_pData, nullptr);
    d4append_start(t.m_pData, 0);
    d4blank(t.m_pData);
    t.LoadFields();
    EXPECT_EQ(t.m_strName, std::string(20, ' ').c_str());
    t.m_strId = "10000";
    t.m_strCategory = "Length";
    t.m_strCatId = "100";
    t.m_strName = "Inch";
    t.m_strQtyString = "2.540000000000000E-002";
    t.m_strHide = "NY";
    t.StoreFields();
    ASSERT_EQ(d4append(t.m_pData), 0);

    ASSERT_TRUE(Seek(t, 10000, 5));
    EXPECT_STREQ(t.GetField("Name"), "Inch                ");
    EXPECT_STREQ(t.GetField("NAME"), "Inch                ");
    const char* first = t.GetField("ID");
    t.GetField("CATID");
    EXPECT_STREQ(first, "100") << "the second read overwrites the first";
    t.LoadFields();
    EXPECT_EQ(t.m_strHide, "N");
    EXPECT_EQ(t.m_strCatId, "100");
    EXPECT_EQ(t.m_strQtyString, "2.540000000000000E-002");

    t.SetField("NAME", "A name that is longer than twenty");
    EXPECT_STREQ(t.GetField("NAME"), "A name that is longe");
    EXPECT_EQ(strlen(t.GetField("NAME")), 20u);
    d4close(t.m_pData);
}

TEST_F(CatalogueTables, AWrapperOnAMissingTableHasNoHandleAndReadsNothing) {
    CUnitTable t(&m_code4, PathOf("NOWHERE.DBF").c_str());
    EXPECT_EQ(t.m_pData, nullptr);
    EXPECT_NE(code4error(&m_code4), 0);
    EXPECT_STREQ(t.GetField("ID"), "");
    t.SelectTag("ID");
    t.SetField("ID", "1");
    char id[8] = "x";
    EXPECT_STREQ(NextId(&t, id), "");
}

// A unit written and read back through the wrapper's cached texts, with the fields the table has.
TEST_F(CatalogueTables, TheScaleFieldsAreReadAndWrittenOnlyWhereTheTableHasThem) {
    static_assert(schema::kUnitOffset.len == AMOUNT_TEXT_WIDTH + 1, "room for a negative offset");
    char negative[32];
    EXPECT_EQ(FormatAmount(-459.67, negative, sizeof negative), schema::kUnitOffset.len);
    struct Case {
        const char* table;
        const FIELD4INFO* fields;
        int count;
        bool scales;
    } cases[] = {
        {"PLAIN.DBF", schema::kUnitFields, schema::kUnitFieldCount, false},
        {"SCALES.DBF", schema::kUnitScaleFields, schema::kUnitScaleFieldCount, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Create(c.table, c.fields, c.count, schema::kUnitTags, schema::kUnitTagCount);
        CUnitTable t(&m_code4, PathOf(c.table).c_str());
        ASSERT_NE(t.m_pData, nullptr);
        EXPECT_EQ(t.HasScaleFields(), c.scales);
        EXPECT_EQ(t.HasField("hide"), true) << "names compare without regard to case";
        EXPECT_EQ(t.HasField("OFFSETS"), false);
        d4append_start(t.m_pData, 0);
        d4blank(t.m_pData);
        t.LoadFields();
        t.m_strId = "10000";
        t.m_strCatId = "100";
        t.m_strName = "degree Fahrenheit";
        t.m_strQtyString = "5.555555555555556E-001";
        t.m_strHide = "N";
        t.m_strOffset = negative;
        t.m_strReciprocal = "Y";
        t.StoreFields();
        ASSERT_EQ(d4append(t.m_pData), 0);
        ASSERT_EQ(d4flush(t.m_pData), 0);
        EXPECT_EQ(code4error(&m_code4), 0) << "no lookup of a field the table lacks";
        d4close(t.m_pData);

        CUnitTable back(&m_code4, PathOf(c.table).c_str());
        ASSERT_TRUE(Seek(back, 10000, 5));
        back.LoadFields();
        EXPECT_EQ(back.m_strName, "degree Fahrenheit            ");
        EXPECT_EQ(back.m_strOffset, c.scales ? negative : "");
        EXPECT_EQ(back.m_strReciprocal, c.scales ? "Y" : "");
        EXPECT_EQ(code4error(&m_code4), 0);
        d4close(back.m_pData);
    }
}

} // namespace
