// The list walks and the lookup by ID, with both pages' rules, on small tables built from the
// schema in a temporary folder.
#include "catalogue/keytext.h"
#include "catalogue/marks.h"
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "tests/unit/cbase_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using cbtest::TempDir;

// What a walk handed over: "name|id" with the name's trailing blanks cut.
class Collected : public ItemSink {
public:
    void Add(const char* name, long id) override {
        std::string text = name;
        widths.push_back(text.size());
        while (!text.empty() && text.back() == ' ') text.pop_back();
        items.push_back(text + "|" + std::to_string(id));
    }
    std::vector<std::string> items;
    std::vector<size_t> widths;
};

struct Unit {
    const char* id;
    const char* catId;
    const char* name;
    const char* hide;
    bool deleted;
};

class CatalogueWalk : public ::testing::Test {
protected:
    void SetUp() override { d4init(&m_code4); }

    std::string PathOf(const char* name) const { return m_dir.Path(name); }

    void CreateCategories(const std::vector<std::pair<const char*, const char*>>& rows,
                          const std::vector<const char*>& deletedIds = {}) {
        DATA4* d = d4create(&m_code4, PathOf("CATEGORY.DBF").c_str(), schema::kCategoryFields,
                            schema::kCategoryFieldCount, schema::kCategoryTags, schema::kCategoryTagCount);
        ASSERT_NE(d, nullptr) << code4error_text(&m_code4);
        for (const auto& row : rows) {
            ASSERT_EQ(d4append_start(d, 0), 0);
            d4blank(d);
            f4assign(d4field(d, "ID"), row.first);
            f4assign(d4field(d, "NAME"), row.second);
            for (const char* id : deletedIds)
                if (std::string(id) == row.first) d4delete(d);
            ASSERT_EQ(d4append(d), 0) << code4error_text(&m_code4);
        }
        ASSERT_EQ(d4close(d), 0) << code4error_text(&m_code4);
    }

    // The schema's unit fields with one of them given another width.
    static std::vector<FIELD4INFO> UnitFieldsWith(const char* name, int len) {
        std::vector<FIELD4INFO> fields(std::begin(schema::kUnitFields), std::end(schema::kUnitFields));
        for (FIELD4INFO& f : fields)
            if (std::string(f.name) == name) f.len = len;
        return fields;
    }

    // A unit table of these fields and tags (the schema's when none are given) with the rows.
    void CreateUnits(const std::vector<Unit>& rows, std::vector<FIELD4INFO> fields = {},
                     std::vector<TAG4INFO> tags = {}) {
        if (fields.empty()) fields.assign(std::begin(schema::kUnitFields), std::end(schema::kUnitFields));
        if (tags.empty()) tags.assign(std::begin(schema::kUnitTags), std::end(schema::kUnitTags));
        DATA4* d = d4create(&m_code4, PathOf("UNIT.DBF").c_str(), fields.data(),
                            static_cast<int>(fields.size()), tags.data(), static_cast<int>(tags.size()));
        ASSERT_NE(d, nullptr) << code4error_text(&m_code4);
        for (const Unit& u : rows) {
            ASSERT_EQ(d4append_start(d, 0), 0);
            d4blank(d);
            // The builder's own lookups must not fail: a field left out stays out quietly.
            for (const auto& f : {std::make_pair("ID", u.id), std::make_pair("CATID", u.catId),
                                  std::make_pair("NAME", u.name), std::make_pair("HIDE", u.hide)})
                for (const FIELD4INFO& info : fields)
                    if (std::string(info.name) == f.first) f4assign(d4field(d, f.first), f.second);
            if (u.deleted) d4delete(d);
            ASSERT_EQ(d4append(d), 0) << code4error_text(&m_code4);
        }
        ASSERT_EQ(d4close(d), 0) << code4error_text(&m_code4);
    }

    std::vector<std::string> Categories(const WalkRules& rules) {
        CCategoryTable table(&m_code4, PathOf("CATEGORY.DBF").c_str());
        EXPECT_NE(table.m_pData, nullptr) << code4error_text(&m_code4);
        Collected sink;
        WalkCategories(&table, rules, sink);
        if (table.m_pData) d4close(table.m_pData);
        return sink.items;
    }

    // The units the walk lists for the category; `error` gets whether the context holds an error
    // afterwards, which the context then drops.
    std::vector<std::string> Units(long categoryId, const WalkRules& rules, bool* error = nullptr) {
        CUnitTable table(&m_code4, PathOf("UNIT.DBF").c_str());
        EXPECT_NE(table.m_pData, nullptr) << code4error_text(&m_code4);
        Collected sink;
        WalkUnits(&table, categoryId, rules, sink);
        if (error) *error = code4error(&m_code4) != 0;
        code4error_clear(&m_code4);
        if (table.m_pData) d4close(table.m_pData);
        return sink.items;
    }

    CODE4 m_code4;
    TempDir m_dir;
};

using Items = std::vector<std::string>;

TEST_F(CatalogueWalk, CategoriesComeInNameOrderWithoutTheDeletedOnesUnderBothRules) {
    CreateCategories({{"100", "length"}, {"101", "Area"}, {"102", "Mass"}, {"103", "angle"}, {"104", "Time"}},
                     {"102"});
    for (const WalkRules& rules : {kConversionWalk, kManagerWalk}) {
        SCOPED_TRACE(rules.lookup);
        EXPECT_EQ(Categories(rules), (Items{"angle|103", "Area|101", "length|100", "Time|104"}));
    }
}

TEST_F(CatalogueWalk, ANameArrivesAtTheTablesFullWidth) {
    CreateCategories({{"100", "Length"}});
    CCategoryTable table(&m_code4, PathOf("CATEGORY.DBF").c_str());
    ASSERT_NE(table.m_pData, nullptr);
    Collected sink;
    WalkCategories(&table, kManagerWalk, sink);
    d4close(table.m_pData);
    EXPECT_EQ(sink.widths, (std::vector<size_t>{static_cast<size_t>(schema::kCategoryName.len)}));
}

TEST_F(CatalogueWalk, AnEmptyCategoryTableListsNothing) {
    CreateCategories({});
    EXPECT_EQ(Categories(kConversionWalk), Items{});
    EXPECT_EQ(Categories(kManagerWalk), Items{});
}

// A catalogue as the tag orders it: category 100 between 099 and 101, with deleted and hidden units.
const std::vector<Unit> kUnits = {
    {"10000", "099", "before", "N", false},   {"10001", "100", "metre", "N", false},
    {"10002", "100", "Inch", "Y", false},     {"10003", "100", "foot", "y", false},
    {"10004", "100", "chain", "N", true},     {"10005", "100", "Yard", "N", false},
    {"10006", "101", "acre", "N", false},     {"10007", "101", "are", "N", true},
    {"10008", "000", "stray", "N", false},    {"10009", "102", "gone", "N", true},
    {"10010", "0-1", "negative", "N", false},
};

TEST_F(CatalogueWalk, UnitRunsFollowTheRulesOfEachPage) {
    CreateUnits(kUnits);
    const struct Case {
        const char* what;
        long category;
        Items conversion;
        Items manager;
    } cases[] = {
        {"a category between two others, hidden units apart",
         100,
         {"foot|10003", "metre|10001", "Yard|10005"},
         {"foot|10003", "Inch|10002", "metre|10001", "Yard|10005"}},
        {"the last category, a deleted unit among them", 101, {"acre|10006"}, {"acre|10006"}},
        {"the first category", 99, {"before|10000"}, {"before|10000"}},
        {"only deleted units", 102, {}, {}},
        {"a category without units, between two", 98, {}, {}},
        {"a category after all units", 500, {}, {}},
        {"no category: 0 lists nothing, not even CATID 000", 0, {}, {}},
        // A negative number is no category for the managers; the Conversion page walks its key.
        {"a negative number", -1, {"negative|10010"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Units(c.category, kConversionWalk), c.conversion);
        EXPECT_EQ(Units(c.category, kManagerWalk), c.manager);
    }
}

TEST_F(CatalogueWalk, HideHidesOnACapitalYAnywhereInTheField) {
    std::vector<FIELD4INFO> fields = UnitFieldsWith("HIDE", 3);
    CreateUnits({{"10000", "100", "a", "NY", false},
                 {"10001", "100", "b", "yes", false},
                 {"10002", "100", "c", "  Y", false},
                 {"10003", "100", "d", "", false},
                 {"10004", "100", "e", "N", false}},
                fields);
    EXPECT_EQ(Units(100, kConversionWalk), (Items{"b|10001", "d|10003", "e|10004"}));
    EXPECT_EQ(Units(100, kManagerWalk), (Items{"a|10000", "b|10001", "c|10002", "d|10003", "e|10004"}));
}

// Each ID arrives as atol reads its text: blanks, a sign, other white space, digits up to the
// first other character, and more digits than a quick reading takes.
TEST_F(CatalogueWalk, IdsArriveAsAtolReadsTheirText) {
    std::vector<FIELD4INFO> fields = UnitFieldsWith("ID", 12);
    CreateUnits({{"  42", "100", "a", "N", false},
                 {"00017", "100", "b", "N", false},
                 {"-3", "100", "c", "N", false},
                 {"+8", "100", "d", "N", false},
                 {"x1", "100", "e", "N", false},
                 {"", "100", "f", "N", false},
                 {"1234567890", "100", "g", "N", false},
                 {"000000000123", "100", "h", "N", false},
                 {"12ab", "100", "i", "N", false},
                 {"\t5", "100", "j", "N", false}},
                fields);
    Items expected = {"a|42", "b|17", "c|-3", "d|8", "e|0", "f|0", "g|1234567890", "h|123", "i|12", "j|5"};
    EXPECT_EQ(Units(100, kConversionWalk), expected);
    EXPECT_EQ(Units(100, kManagerWalk), expected);
}

// A CATID_NAME tag in name order only, so that another category's records fall inside the run of
// category 100's units: the two end rules then part.
TEST_F(CatalogueWalk, TheRunEndsAtALiveRecordOrAtAnyRecordOfAnotherCategory) {
    std::vector<TAG4INFO> tags = {schema::kUnitIdTag, {"CATID_NAME", "UPPER(NAME)", nullptr, 0, 0}};
    CreateUnits({{"10000", "100", "100a", "N", false},
                 {"10001", "101", "100b", "N", true},
                 {"10002", "100", "100c", "N", true},
                 {"10003", "100", "100d", "N", false},
                 {"10004", "101", "100e", "N", false},
                 {"10005", "100", "100f", "N", false}},
                {}, tags);
    EXPECT_EQ(Units(100, kConversionWalk), (Items{"100a|10000", "100d|10003"}));
    EXPECT_EQ(Units(100, kManagerWalk), (Items{"100a|10000"}));
}

// The seek may land on a deleted unit; the run goes on past it under both rules.
TEST_F(CatalogueWalk, ADeletedFirstUnitIsPassedOver) {
    CreateUnits({{"10000", "100", "a", "N", true},
                 {"10001", "100", "b", "N", false},
                 {"10002", "101", "c", "N", false}});
    EXPECT_EQ(Units(100, kConversionWalk), (Items{"b|10001"}));
    EXPECT_EQ(Units(100, kManagerWalk), (Items{"b|10001"}));
}

TEST_F(CatalogueWalk, NamesWiderThanTheSchemaArriveWhole) {
    std::vector<FIELD4INFO> fields(std::begin(schema::kUnitFields), std::end(schema::kUnitFields));
    for (FIELD4INFO& f : fields)
        if (std::string(f.name) == "NAME") f.len = 40;
    const char* wide = "A name of more than twenty-nine characters";
    CreateUnits({{"10000", "100", wide, "N", false}}, fields);
    for (const WalkRules& rules : {kConversionWalk, kManagerWalk})
        EXPECT_EQ(Units(100, rules), (Items{std::string(wide, 40) + "|10000"}));
}

// Fields are looked up first on the Conversion page, by name at each read on the manager pages,
// and HIDE only where hidden units are left out.
TEST_F(CatalogueWalk, AMissingFieldEndsTheWalkAsEachPageLooksItUp) {
    std::vector<FIELD4INFO> noHide(std::begin(schema::kUnitFields), std::end(schema::kUnitFields) - 1);
    CreateUnits({{"10000", "100", "a", "", false}, {"10001", "100", "b", "", false}}, noHide);
    bool error = false;
    EXPECT_EQ(Units(100, kConversionWalk, &error), Items{});
    EXPECT_TRUE(error) << "the missing HIDE is recorded before the table moves";
    EXPECT_EQ(Units(100, kManagerWalk, &error), (Items{"a|10000", "b|10001"}));
    EXPECT_FALSE(error) << "the managers never read HIDE";

    std::vector<FIELD4INFO> noId(std::begin(schema::kUnitFields) + 1, std::end(schema::kUnitFields));
    std::vector<TAG4INFO> catIdOnly = {schema::kUnitCatIdNameTag};
    CreateUnits({{"10000", "100", "a", "N", false}, {"10001", "100", "b", "N", false}}, noId, catIdOnly);
    EXPECT_EQ(Units(100, kConversionWalk, &error), Items{});
    EXPECT_TRUE(error);
    EXPECT_EQ(Units(100, kManagerWalk, &error), (Items{"a|0"}))
        << "the first unit is read, the next move is refused";
    EXPECT_TRUE(error);
}

TEST_F(CatalogueWalk, SeekByIdFindsLiveAndDeletedRecordsAtTheSchemaWidths) {
    CreateCategories({{"100", "Length"}, {"105", "Area"}}, {"105"});
    CreateUnits(kUnits);
    CCategoryTable categories(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CUnitTable units(&m_code4, PathOf("UNIT.DBF").c_str());
    ASSERT_NE(categories.m_pData, nullptr);
    ASSERT_NE(units.m_pData, nullptr);

    const struct Case {
        long id;
        bool found;
        const char* name;
    } unitCases[] = {{10001, true, "metre"}, {10004, true, "chain"}, {10010, true, "negative"},
                     {0, false, nullptr},    {1, false, nullptr},    {10011, false, nullptr}};
    for (const Case& c : unitCases) {
        SCOPED_TRACE(c.id);
        d4tag_select(units.m_pData, nullptr);
        ASSERT_EQ(SeekUnitById(&units, c.id), c.found);
        EXPECT_EQ(d4tag_selected(units.m_pData), d4tag(units.m_pData, "ID"));
        if (c.found) {
            EXPECT_EQ(std::string(units.GetField("NAME")).substr(0, strlen(c.name)), c.name);
        }
    }
    EXPECT_TRUE(SeekCategoryById(&categories, 100));
    EXPECT_STREQ(categories.GetField("ID"), "100");
    EXPECT_TRUE(SeekCategoryById(&categories, 105));
    EXPECT_NE(d4deleted(categories.m_pData), 0);
    EXPECT_FALSE(SeekCategoryById(&categories, 0));
    EXPECT_FALSE(SeekCategoryById(&categories, 10)) << "010 is no category's key";
    EXPECT_EQ(code4error(&m_code4), 0);
    d4close(categories.m_pData);
    d4close(units.m_pData);
}

// The marks a page takes before it fills its lists stay alike while the tables are only read,
// and differ after any write to either table through another handle; unknown marks (no table)
// are alike with none.
TEST_F(CatalogueWalk, ListedMarksTellWhetherEitherTableWasWritten) {
    CreateCategories({{"100", "length"}, {"101", "Area"}});
    CreateUnits({{"10000", "100", "metre", "N", false}, {"10001", "100", "foot", "N", false}});
    CCategoryTable categories(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CUnitTable units(&m_code4, PathOf("UNIT.DBF").c_str());
    ASSERT_NE(categories.m_pData, nullptr);
    ASSERT_NE(units.m_pData, nullptr);
    CODE4 other4;
    d4init(&other4);
    auto write = [&](const char* table, long recno, const char* field, const char* value, bool remove) {
        DATA4* d = d4open(&other4, PathOf(table).c_str());
        ASSERT_NE(d, nullptr) << code4error_text(&other4);
        ASSERT_EQ(d4go(d, recno), 0);
        if (remove)
            d4delete(d);
        else
            f4assign(d4field(d, field), value);
        ASSERT_EQ(d4close(d), 0) << code4error_text(&other4);
    };
    struct Step {
        const char* name;
        std::function<void()> make;
        bool same;
    } steps[] = {
        {"both walked",
         [&] {
             Collected sink;
             WalkCategories(&categories, kConversionWalk, sink);
             WalkUnits(&units, 100, kConversionWalk, sink);
         },
         true},
        {"a unit deleted", [&] { write("UNIT.DBF", 1, "", "", true); }, false},
        {"a unit's hide flag set", [&] { write("UNIT.DBF", 2, "HIDE", "Y", false); }, false},
        {"a category renamed", [&] { write("CATEGORY.DBF", 2, "NAME", "Surface", false); }, false},
    };
    CListedMarks before;
    before.Read(&categories, &units);
    ASSERT_TRUE(before.Known());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.make();
        CListedMarks after;
        after.Read(&categories, &units);
        EXPECT_EQ(after.Same(before), step.same);
        before = after;
    }
    CListedMarks unknown;
    unknown.Read(&categories, nullptr);
    EXPECT_FALSE(unknown.Known());
    EXPECT_FALSE(unknown.Same(unknown));
    d4close(categories.m_pData);
    d4close(units.m_pData);
}

} // namespace

namespace {

// Keys are padded to the width of the table's own ID field, and a category's units found by a key
// as wide as CATID: a unit table with IDs of 6 digits and categories of 4.
TEST_F(CatalogueWalk, KeysFollowTheWidthsOfTheTablesIdFields) {
    std::vector<FIELD4INFO> categoryFields = {{"ID", 'C', 4, 0}, schema::kCategoryName};
    DATA4* d = d4create(&m_code4, PathOf("CATEGORY.DBF").c_str(), categoryFields.data(), 2,
                        schema::kCategoryTags, schema::kCategoryTagCount);
    ASSERT_NE(d, nullptr) << code4error_text(&m_code4);
    const char* const rows[][2] = {{"0100", "Length"}, {"0101", "Weight"}};
    for (const auto& row : rows) {
        ASSERT_EQ(d4append_start(d, 0), 0);
        d4blank(d);
        f4assign(d4field(d, "ID"), row[0]);
        f4assign(d4field(d, "NAME"), row[1]);
        ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    std::vector<FIELD4INFO> unitFields = UnitFieldsWith("ID", 6);
    for (FIELD4INFO& f : unitFields)
        if (std::string(f.name) == "CATID") f.len = 4;
    CreateUnits({{"010000", "0100", "meter", "N", false},
                 {"010001", "0100", "foot", "N", false},
                 {"010002", "0101", "gram", "N", false}},
                unitFields);

    CCategoryTable categories(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CUnitTable units(&m_code4, PathOf("UNIT.DBF").c_str());
    ASSERT_NE(units.m_pData, nullptr);
    EXPECT_EQ(CategoryKeyWidth(&units), 4);
    for (long id : {10000L, 10001L, 10002L}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(SeekUnitById(&units, id));
        EXPECT_EQ(ReadIdNumber(units.GetField("ID")), id);
    }
    EXPECT_FALSE(SeekUnitById(&units, 1000)) << "001000 is no unit's key";
    ASSERT_TRUE(SeekCategoryById(&categories, 101));
    EXPECT_EQ(std::string(categories.GetField("NAME")).substr(0, 6), "Weight");
    Collected lengths;
    WalkUnits(&units, 100, kManagerWalk, lengths);
    EXPECT_EQ(lengths.items, (Items{"foot|10001", "meter|10000"}));
    EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);
    d4close(categories.m_pData);
    d4close(units.m_pData);
}

// Names that another program wrote with control characters in them reach the lists with blanks in
// their place, at the field's full width.
TEST_F(CatalogueWalk, ControlCharactersInNamesArriveAsBlanks) {
    CreateCategories({{"100", "Len\tgth"}, {"101", "\x01Weight"}});
    CreateUnits({{"10000", "100", "me\x7Fter", "N", false}, {"10001", "100", "foot", "N", false}});
    for (const WalkRules& rules : {kConversionWalk, kManagerWalk}) {
        EXPECT_EQ(Categories(rules), (Items{" Weight|101", "Len gth|100"}));
        Collected units;
        CUnitTable table(&m_code4, PathOf("UNIT.DBF").c_str());
        WalkUnits(&table, 100, rules, units);
        d4close(table.m_pData);
        EXPECT_EQ(units.items, (Items{"foot|10001", "me ter|10000"}));
        EXPECT_EQ(units.widths, (std::vector<size_t>{29, 29}));
    }
}

// A record read afresh: live, deleted by another handle, or missing; under the lock, which another
// handle that does not wait cannot take until this one writes.
TEST_F(CatalogueWalk, ARecordReadAfreshUnderItsLockIsLiveOrGone) {
    CreateCategories({{"100", "Length"}, {"101", "Weight"}});
    CreateUnits({{"10000", "100", "meter", "N", false}, {"10001", "100", "foot", "N", false}});
    CCategoryTable categories(&m_code4, PathOf("CATEGORY.DBF").c_str());
    CUnitTable units(&m_code4, PathOf("UNIT.DBF").c_str());
    CODE4 other;
    d4init(&other);
    other.lockWaitForever = 0;
    DATA4* otherUnits = d4open(&other, PathOf("UNIT.DBF").c_str());
    DATA4* otherCategories = d4open(&other, PathOf("CATEGORY.DBF").c_str());
    ASSERT_NE(otherUnits, nullptr);
    ASSERT_NE(otherCategories, nullptr);
    unsigned long marks[CB_CHANGE_MARKS];

    // Each seen once before the other handle deletes it, as a page listed it.
    EXPECT_EQ(CategoryNow(&categories, 101), RecordNow::LIVE);
    EXPECT_EQ(LockUnitNow(&units, 10001), RecordNow::LIVE);
    EXPECT_EQ(d4flush(units.m_pData), 0);
    for (DATA4* d : {otherUnits, otherCategories}) {
        ASSERT_EQ(d4go(d, 2), 0);
        d4delete(d);
        ASSERT_EQ(d4flush(d), 0) << code4error_text(&other);
    }
    EXPECT_EQ(CategoryNow(&categories, 101), RecordNow::GONE);
    EXPECT_EQ(CategoryNow(&categories, 102), RecordNow::GONE);
    EXPECT_EQ(LockUnitNow(&units, 10001), RecordNow::GONE);
    ASSERT_EQ(d4change_marks(units.m_pData, marks), 0);
    EXPECT_EQ(marks[5], 0u) << "nothing of a gone record is pending";
    EXPECT_EQ(LockCategoryNow(&categories, 101), RecordNow::GONE);
    EXPECT_EQ(LockUnitNow(&units, 10005), RecordNow::GONE);

    // Live: locked, so the other handle's change is refused until this one's write.
    ASSERT_EQ(LockUnitNow(&units, 10000), RecordNow::LIVE);
    EXPECT_EQ(ReadIdNumber(units.GetField("ID")), 10000);
    ASSERT_EQ(d4go(otherUnits, 1), 0);
    EXPECT_EQ(f4assign(d4field(otherUnits, "NAME"), "metre"), CB_E_LOCK);
    code4error_clear(&other);
    units.SetField("NAME", "metre");
    ASSERT_EQ(d4flush(units.m_pData), 0) << code4error_text(&m_code4);
    ASSERT_EQ(d4go(otherUnits, 1), 0);
    EXPECT_EQ(std::string(f4memo_str(d4field(otherUnits, "NAME"))).substr(0, 6), "metre ");
    EXPECT_EQ(std::string(f4memo_str(d4field(otherUnits, "ID"))), "10000");
    EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);

    d4close(otherUnits);
    d4close(otherCategories);
    d4close(categories.m_pData);
    d4close(units.m_pData);
}

} // namespace
