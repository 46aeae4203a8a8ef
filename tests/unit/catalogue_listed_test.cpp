// The units of a category with their stored texts, as the every-unit window reads them: one walk
// of the category, the lookup by ID for what the walk does not list, in the order of the IDs
// given; on tables with and without the scale fields.
#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "tests/unit/cbase_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StoredUnit {
    const char* id;
    const char* catId;
    const char* name;
    const char* amount;
    const char* hide;
    const char* offset;
    const char* reciprocal;
    bool deleted;
};

// Category 100 between 099 and 101: a hidden unit, a deleted one, and units whose texts differ.
const std::vector<StoredUnit> kStored = {
    {"10000", "099", "before", "5", "N", "", "", false},
    {"10001", "100", "metre", "1", "N", "", "", false},
    {"10002", "100", "Inch", "0.0254", "Y", "", "", false},
    {"10003", "100", "degree", "0.5", "N", "273.15", "N", false},
    {"10004", "100", "chain", "20.1168", "N", "", "", true},
    {"10005", "100", "per metre", "1", "N", "", "Y", false},
    {"10006", "101", "acre", "4046.86", "N", "", "", false},
};

class ListedUnits : public ::testing::Test {
protected:
    void SetUp() override { d4init(&m_code4); }

    void Create(bool scales) {
        const FIELD4INFO* fields = scales ? schema::kUnitScaleFields : schema::kUnitFields;
        int count = scales ? schema::kUnitScaleFieldCount : schema::kUnitFieldCount;
        DATA4* d = d4create(&m_code4, m_dir.Path("UNIT.DBF").c_str(), fields, count, schema::kUnitTags,
                            schema::kUnitTagCount);
        ASSERT_NE(d, nullptr) << code4error_text(&m_code4);
        for (const StoredUnit& u : kStored) {
            ASSERT_EQ(d4append_start(d, 0), 0);
            d4blank(d);
            std::vector<std::pair<const char*, const char*>> values = {{"ID", u.id},
                                                                       {"CATID", u.catId},
                                                                       {"NAME", u.name},
                                                                       {"QTYSTRING", u.amount},
                                                                       {"HIDE", u.hide}};
            if (scales) {
                values.push_back({"OFFSET", u.offset});
                values.push_back({"RECIPROCAL", u.reciprocal});
            }
            for (const auto& v : values) f4assign(d4field(d, v.first), v.second);
            if (u.deleted) d4delete(d);
            ASSERT_EQ(d4append(d), 0) << code4error_text(&m_code4);
        }
        ASSERT_EQ(d4close(d), 0) << code4error_text(&m_code4);
    }

    // "name|amount|offset|reciprocal" of each unit read, the texts' trailing blanks cut.
    std::vector<std::string> Read(long categoryId, const std::vector<long>& ids) {
        CUnitTable table(&m_code4, m_dir.Path("UNIT.DBF").c_str());
        EXPECT_NE(table.m_pData, nullptr) << code4error_text(&m_code4);
        std::vector<ListedUnit> units = ReadListedUnits(&table, categoryId, ids);
        EXPECT_EQ(code4error(&m_code4), 0) << code4error_text(&m_code4);
        d4close(table.m_pData);
        std::vector<std::string> read;
        EXPECT_EQ(units.size(), ids.size());
        for (size_t i = 0; i < units.size(); i++) {
            EXPECT_EQ(units[i].id, ids[i]);
            auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
            read.push_back(units[i].name + "|" + trim(units[i].texts.amount) + "|" +
                           trim(units[i].texts.offset) + "|" + trim(units[i].texts.reciprocal));
        }
        return read;
    }

    CODE4 m_code4;
    cbtest::TempDir m_dir;
};

using Rows = std::vector<std::string>;

TEST_F(ListedUnits, EachIdGetsItsNameAndTextsInTheOrderGiven) {
    const struct Case {
        const char* what;
        bool scales;
        long category;
        std::vector<long> ids;
        Rows rows;
    } cases[] = {
        {"the listed units, in another order than the tag's",
         true,
         100,
         {10005, 10001, 10003},
         {"per metre|1||Y", "metre|1||", "degree|0.5|273.15|N"}},
        {"without the scale fields the offset and flag stay empty",
         false,
         100,
         {10003, 10005},
         {"degree|0.5||", "per metre|1||"}},
        // Units the walk does not list: hidden, deleted, of another category, without a record.
        {"read by ID what the walk passes over",
         true,
         100,
         {10002, 10004, 10006, 12345, 10001},
         {"Inch|0.0254||", "chain|20.1168||", "acre|4046.86||", "|||", "metre|1||"}},
        {"no category: every unit by its ID", true, 0, {10000, 10001}, {"before|5||", "metre|1||"}},
        {"no IDs", true, 100, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Create(c.scales);
        EXPECT_EQ(Read(c.category, c.ids), c.rows);
    }
}

// The texts of a walk arrive at the fields' full width, as a calculation reads them, and the walk
// lists what WalkUnits lists.
TEST_F(ListedUnits, TheWalkWithTextsListsWhatTheListWalkListsAtFullWidth) {
    Create(true);
    struct Collected : UnitTextSink, ItemSink {
        void Add(const char* name, long id, const UnitTexts& texts) override {
            withTexts.push_back(std::string(name) + "|" + std::to_string(id));
            widths.push_back(texts.amount.size());
            widths.push_back(texts.offset.size());
            widths.push_back(texts.reciprocal.size());
        }
        void Add(const char* name, long id) override {
            plain.push_back(std::string(name) + "|" + std::to_string(id));
        }
        Rows withTexts, plain;
        std::vector<size_t> widths;
    } sink;
    CUnitTable table(&m_code4, m_dir.Path("UNIT.DBF").c_str());
    ASSERT_NE(table.m_pData, nullptr);
    for (long category : {99L, 100L, 101L, 102L, 0L}) {
        SCOPED_TRACE(category);
        sink = Collected();
        WalkUnitTexts(&table, category, kConversionWalk, static_cast<UnitTextSink&>(sink));
        WalkUnits(&table, category, kConversionWalk, static_cast<ItemSink&>(sink));
        EXPECT_EQ(sink.withTexts, sink.plain);
        for (size_t i = 0; i < sink.widths.size(); i += 3) {
            EXPECT_EQ(sink.widths[i], static_cast<size_t>(schema::kUnitQtyString.len));
            EXPECT_EQ(sink.widths[i + 1], static_cast<size_t>(schema::kUnitOffset.len));
            EXPECT_EQ(sink.widths[i + 2], static_cast<size_t>(schema::kUnitReciprocal.len));
        }
    }
    EXPECT_EQ(sink.plain, Rows{});
    EXPECT_EQ(code4error(&m_code4), 0);
    d4close(table.m_pData);
}

} // namespace
