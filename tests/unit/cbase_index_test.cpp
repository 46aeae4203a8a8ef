// The compound index under load: every tag walks in (key, record) order after thousands of
// appends, key changes and deletions that split nodes into three-level trees; descending,
// unique and FOR tags; tags added to a full table; reindexing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;
using cbtest::Trimmed;

struct Row {
    std::string code, name;
    bool deleted = false;
};

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// What a tag over the model should hold: (key, recno) sorted, optionally filtered.
template <class KeyFn, class Filter>
std::vector<long> Expected(const std::vector<Row>& rows, KeyFn key, Filter keep, bool descending = false) {
    std::vector<std::pair<std::string, long>> e;
    for (size_t i = 0; i < rows.size(); ++i)
        if (keep(rows[i])) e.push_back({key(rows[i]), static_cast<long>(i + 1)});
    std::sort(e.begin(), e.end());
    if (descending) std::reverse(e.begin(), e.end());
    std::vector<long> out;
    for (auto& p : e) out.push_back(p.second);
    return out;
}

class CbaseIndex : public ::testing::Test {
protected:
    void SetUp() override {
        d4init(&c4);
        path = dir.Path("LOAD.DBF");
        static const FIELD4INFO fields[] = {{"CODE", 'C', 8, 0}, {"NAME", 'C', 40, 0}};
        static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0},
                                        {"NAME", "UPPER(NAME)+CODE", nullptr, 0, 0},
                                        {"BACK", "CODE", nullptr, 0, 1}};
        d4 = d4create(&c4, path.c_str(), fields, 2, tags, 3);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    }
    void TearDown() override {
        if (d4) d4close(d4);
    }
    void Add(const Row& r) {
        ASSERT_EQ(d4append_start(d4, 0), 0);
        d4blank(d4);
        f4assign(d4field(d4, "CODE"), r.code.c_str());
        f4assign(d4field(d4, "NAME"), r.name.c_str());
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        rows.push_back(r);
    }
    std::vector<long> WalkTag(const char* name) {
        d4tag_select(d4, name ? d4tag(d4, name) : nullptr);
        return cbtest::Walk(d4);
    }
    void ExpectConsistent() {
        EXPECT_EQ(WalkTag("CODE"),
                  Expected(
                      rows, [](const Row& r) { return Pad(r.code, 8); }, [](const Row&) { return true; }));
        EXPECT_EQ(WalkTag("NAME"),
                  Expected(
                      rows, [](const Row& r) { return Pad(Upper(r.name), 40) + Pad(r.code, 8); },
                      [](const Row&) { return true; }));
        // A descending tag runs its ascending (key, record) order backwards.
        EXPECT_EQ(WalkTag("BACK"), Expected(
                                       rows, [](const Row& r) { return Pad(r.code, 8); },
                                       [](const Row&) { return true; }, true));
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
    }

    TempDir dir;
    CODE4 c4;
    std::string path;
    DATA4* d4 = nullptr;
    std::vector<Row> rows;
};

TEST_F(CbaseIndex, RandomAppendsEditsAndDeletesKeepEveryTagInOrder) {
    std::mt19937 rng(12345);
    auto word = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += static_cast<char>("abcdefghijklmnopqrstuvwxyz"[rng() % 26]);
        return s;
    };
    for (int i = 0; i < 6000; ++i) Add({std::to_string(10000000 + rng() % 90000000), word(5 + rng() % 30)});
    ExpectConsistent();
    // Key changes and deletions through the pending change.
    d4tag_select(d4, d4tag(d4, "CODE"));
    for (int i = 0; i < 3000; ++i) {
        long r = 1 + static_cast<long>(rng() % rows.size());
        ASSERT_EQ(d4go(d4, r), 0);
        Row& row = rows[r - 1];
        switch (rng() % 3) {
        case 0:
            row.code = std::to_string(10000000 + rng() % 90000000);
            f4assign(d4field(d4, "CODE"), row.code.c_str());
            break;
        case 1:
            row.name = word(1 + rng() % 39);
            f4assign(d4field(d4, "NAME"), row.name.c_str());
            break;
        default:
            d4delete(d4);
            row.deleted = true;
            break;
        }
    }
    ASSERT_EQ(d4flush(d4), 0);
    ExpectConsistent();
    // Reopened from the files, the same again; a reindex changes no order.
    d4close(d4);
    d4init(&c4);
    d4 = d4open(&c4, path.c_str());
    ASSERT_NE(d4, nullptr);
    ExpectConsistent();
    ASSERT_EQ(d4reindex(d4), 0) << code4error_text(&c4);
    ExpectConsistent();
    // Deletion marks survived the edits: the live walk skips exactly those.
    size_t live = 0;
    d4tag_select(d4, nullptr);
    for (d4top(d4); !d4eof(d4); d4skip(d4, 1))
        if (!d4deleted(d4)) ++live;
    EXPECT_EQ(live, static_cast<size_t>(
                        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return !r.deleted; })));
}

TEST_F(CbaseIndex, KeysArrivingInOrderFillNodesAndBuildThreeLevels) {
    for (int i = 0; i < 8000; ++i) Add({std::to_string(10000000 + i), "n"});
    ExpectConsistent();
    // Full leaves: 8,000 short keys in about 100 leaves per tag, under two interior levels.
    EXPECT_LT(std::filesystem::file_size(dir.Path("LOAD.CDX")), 1024u * 1024);
    d4tag_select(d4, d4tag(d4, "CODE"));
    for (int i : {0, 1, 4999, 7999}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(d4seek(d4, std::to_string(10000000 + i).c_str()), 0);
        EXPECT_EQ(d4recno(d4), i + 1);
    }
    // The descending tag seeks to the first entry in its own order.
    d4tag_select(d4, d4tag(d4, "BACK"));
    ASSERT_EQ(d4seek(d4, "1000799"), 0);
    EXPECT_EQ(Trimmed(d4field(d4, "CODE")), "10007999");
    EXPECT_EQ(d4seek(d4, "10007999x"), 0); // longer than the key: cut to it
    EXPECT_EQ(d4seek(d4, "0"), CB_EOF);
    EXPECT_EQ(d4seek(d4, "2"), CB_AFTER);
    EXPECT_EQ(Trimmed(d4field(d4, "CODE")), "10007999");
}

// Each append rewrites only the part of a leaf from its key on; a second handle reads the pages
// from the file after every one. Codes counting down put every key first in its leaf; names of
// a two-letter alphabet share long prefixes and end in blanks of every length, so each insert
// changes how the next key is compressed; past record 4,095 the name tag's entries need a
// fourth byte.
TEST_F(CbaseIndex, EverySingleAppendIsInTheFileForAnotherHandleAsItLands) {
    CODE4 c4b;
    d4init(&c4b);
    DATA4* other = d4open(&c4b, path.c_str());
    ASSERT_NE(other, nullptr) << code4error_text(&c4b);
    std::mt19937 rng(777);
    auto name = [&] {
        std::string s(1 + rng() % 12, 'a');
        for (char& c : s) c = "ab"[rng() % 2];
        return s;
    };
    for (int i = 0; i < 4400; ++i) {
        Row r{std::to_string(99999999 - i), name()};
        ASSERT_NO_FATAL_FAILURE(Add(r));
        if (i % 7 != 0 && i < 4000) continue;
        SCOPED_TRACE(i);
        d4tag_select(other, d4tag(other, "CODE"));
        ASSERT_EQ(d4seek(other, r.code.c_str()), 0);
        EXPECT_EQ(d4recno(other), i + 1);
        d4tag_select(other, d4tag(other, "NAME"));
        ASSERT_EQ(d4seek(other, (Pad(Upper(r.name), 40) + r.code).c_str()), 0);
        EXPECT_EQ(d4recno(other), i + 1);
    }
    ExpectConsistent();
    // The other handle's walks, from the file, in the order the model gives.
    d4tag_select(other, d4tag(other, "NAME"));
    EXPECT_EQ(cbtest::Walk(other),
              Expected(
                  rows, [](const Row& r) { return Pad(Upper(r.name), 40) + Pad(r.code, 8); },
                  [](const Row&) { return true; }));
    d4tag_select(other, d4tag(other, "CODE"));
    EXPECT_EQ(cbtest::Walk(other),
              Expected(
                  rows, [](const Row& r) { return Pad(r.code, 8); }, [](const Row&) { return true; }));
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(other, &problems), 0) << (problems.empty() ? "" : problems.front());
    d4close(other);
}

TEST_F(CbaseIndex, UniqueAndForTagsAddedToAFullTable) {
    const char* names[] = {"beta", "alpha", "beta", "gamma", "alpha", "delta"};
    for (int i = 0; i < 6; ++i) Add({std::to_string(i), names[i]});
    TAG4INFO unique = {"UNAME", "NAME", nullptr, 1, 0};
    TAG4INFO filtered = {"SOME", "CODE", "NAME = \"alpha\" .OR. NAME = \"delta\"", 0, 0};
    ASSERT_EQ(d4tag_add(d4, &unique), 0) << code4error_text(&c4);
    ASSERT_EQ(d4tag_add(d4, &filtered), 0) << code4error_text(&c4);
    EXPECT_EQ(t4unique(d4tag(d4, "UNAME")), 1);
    EXPECT_STREQ(t4filter(d4tag(d4, "SOME")), "NAME = \"alpha\" .OR. NAME = \"delta\"");
    // One entry per name, the first record of each.
    EXPECT_EQ(WalkTag("UNAME"), (std::vector<long>{2, 1, 6, 4}));
    EXPECT_EQ(WalkTag("SOME"), (std::vector<long>{2, 5, 6}));
    // A record that starts to satisfy the FOR clause enters the tag; one that stops leaves it.
    // In the unique tag, the next record with a key takes the place of one that left it.
    ASSERT_EQ(d4go(d4, 4), 0);
    f4assign(d4field(d4, "NAME"), "delta");
    ASSERT_EQ(d4go(d4, 2), 0);
    f4assign(d4field(d4, "NAME"), "omega");
    ASSERT_EQ(d4flush(d4), 0);
    EXPECT_EQ(WalkTag("SOME"), (std::vector<long>{4, 5, 6}));
    EXPECT_EQ(WalkTag("UNAME"), (std::vector<long>{5, 1, 6, 2}));
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
    // The new tags are in the file: a fresh open sees them.
    d4close(d4);
    d4init(&c4);
    d4 = d4open(&c4, path.c_str());
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(WalkTag("SOME"), (std::vector<long>{4, 5, 6}));
    std::vector<std::string> order;
    for (TAG4* t = d4tag_next(d4, nullptr); t; t = d4tag_next(d4, t)) order.push_back(t4alias(t));
    EXPECT_EQ(order, (std::vector<std::string>{"BACK", "CODE", "NAME", "SOME", "UNAME"}));
}

TEST_F(CbaseIndex, TagAddCreatesTheIndexOfATableWithoutOne) {
    d4close(d4);
    static const FIELD4INFO fields[] = {{"ID", 'C', 3, 0}, {"NAME", 'C', 29, 0}};
    std::string p = dir.Path("CATEGORY.DBF");
    d4 = d4create(&c4, p.c_str(), fields, 2, nullptr, 0);
    ASSERT_NE(d4, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("CATEGORY.CDX")));
    for (const char* id : {"102", "100", "101"}) {
        d4append_start(d4, 0);
        d4blank(d4);
        f4assign(d4field(d4, "ID"), id);
        ASSERT_EQ(d4append(d4), 0);
    }
    TAG4INFO tag = {"ID", "ID", nullptr, 0, 0};
    ASSERT_EQ(d4tag_add(d4, &tag), 0) << code4error_text(&c4);
    EXPECT_EQ(cbtest::ReadBytes(p)[28] & 0x01, 0x01); // the header now marks a structural index
    d4close(d4);
    d4init(&c4);
    d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(cbtest::Walk(d4), (std::vector<long>{2, 3, 1}));
}

TEST_F(CbaseIndex, BadTagDefinitionsAreRefusedWithAReason) {
    struct Case {
        TAG4INFO tag;
        int code;
        const char* says; // part of the message, when it matters
    } cases[] = {
        {{"CODE", "NAME", nullptr, 0, 0}, CB_E_TAG, nullptr},       // the name exists
        {{"BAD NAME", "NAME", nullptr, 0, 0}, CB_E_PARAM, nullptr}, // not a name
        {{"ELEVENCHARS", "NAME", nullptr, 0, 0}, CB_E_PARAM, nullptr},
        {{"X", "NOSUCHFIELD", nullptr, 0, 0}, CB_E_EXPR, nullptr},
        {{"X", "NAME", "NAME", 0, 0}, CB_E_EXPR, nullptr}, // FOR must be logical
        // Keys of no bytes, and keys of one byte too many, each in their own words.
        {{"X", "SPACE(0)", nullptr, 0, 0}, CB_E_EXPR, "\"SPACE(0)\" gives an empty key"},
        {{"X", "REPLICATE('',99999999999999999999)", nullptr, 0, 0}, CB_E_EXPR, "gives an empty key"},
        {{"X", "SUBSTR(NAME,1,0)", nullptr, 0, 0}, CB_E_EXPR, "gives an empty key"},
        {{"X", "NAME+SPACE(200)+'x'", nullptr, 0, 0}, CB_E_EXPR, "keys of 241 bytes are longer than 240"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.expr);
        code4error_clear(&c4);
        EXPECT_EQ(d4tag_add(d4, &c.tag), c.code);
        EXPECT_EQ(code4error(&c4), c.code);
        std::string text = code4error_text(&c4);
        EXPECT_NE(text.find("LOAD"), std::string::npos) << text;
        if (c.says) {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
    code4error_clear(&c4);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
}

} // namespace
