// What the tests of damaged catalogue tables share: two small tables, whole files as text, damage
// to one tag's pages of a compound index, and the names a walk gives.
#ifndef TESTS_UNIT_CATALOGUE_FIXTURE_H
#define TESTS_UNIT_CATALOGUE_FIXTURE_H

#include "catalogue/schema.h"
#include "catalogue/walk.h"
#include "tests/unit/cbase_testutil.h"
#include "tests/unit/cdx_pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cattest {

// Appends one record with these fields, the others blank.
inline void Append(DATA4* d, const std::vector<std::pair<const char*, const char*>>& fields) {
    ASSERT_EQ(d4append_start(d, 0), 0);
    d4blank(d);
    for (const auto& f : fields) f4assign(d4field(d, f.first), f.second);
    ASSERT_EQ(d4append(d), 0);
}

// UNIT.DBF in the folder, made afresh with the program's fields and these tags: the units meter,
// foot and inch of 100, gram and pound of 101, each of amount 1.
inline void MakeUnitTable(const cbtest::TempDir& dir, const TAG4INFO* tags = schema::kUnitTags,
                          int tagCount = schema::kUnitTagCount) {
    const char* const units[][3] = {{"10000", "100", "meter"},
                                    {"10001", "100", "foot"},
                                    {"10002", "101", "gram"},
                                    {"10003", "100", "inch"},
                                    {"10004", "101", "pound"}};
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, dir.Path("UNIT.DBF").c_str(), schema::kUnitFields, schema::kUnitFieldCount, tags,
                        tagCount);
    ASSERT_NE(d, nullptr) << code4error_text(&c4);
    for (const auto& row : units)
        Append(d, {{"ID", row[0]}, {"CATID", row[1]}, {"NAME", row[2]}, {"QTYSTRING", "1"}});
    ASSERT_EQ(d4close(d), 0);
}

// CATEGORY.DBF and UNIT.DBF in the folder, made afresh with the program's fields and tags: the
// categories 100 Length, 101 Weight and 102 Area, and the units of MakeUnitTable.
inline void MakeCatalogueTables(const cbtest::TempDir& dir) {
    const char* const categories[][2] = {{"100", "Length"}, {"101", "Weight"}, {"102", "Area"}};
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, dir.Path("CATEGORY.DBF").c_str(), schema::kCategoryFields,
                        schema::kCategoryFieldCount, schema::kCategoryTags, schema::kCategoryTagCount);
    ASSERT_NE(d, nullptr) << code4error_text(&c4);
    for (const auto& row : categories) Append(d, {{"ID", row[0]}, {"NAME", row[1]}});
    ASSERT_EQ(d4close(d), 0);
    MakeUnitTable(dir);
}

inline std::string ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes = cbtest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    cbtest::WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Rewrites the file as `damage` changes its bytes; a file left empty is removed.
inline void DamageFile(const std::string& path, const std::function<void(std::string&)>& damage) {
    std::string bytes = ReadFile(path);
    damage(bytes);
    if (bytes.empty())
        std::remove(path.c_str());
    else
        WriteFile(path, bytes);
}

// The names a walk handed over, trailing blanks cut, in walk order.
class Names : public ItemSink {
public:
    void Add(const char* name, long) override {
        std::string text = name;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        items.push_back(text);
    }
    std::vector<std::string> items;
};

// Zeroes the root page of the tag, which in small tables is its only leaf.
inline std::function<void(std::string&)> ZeroLeaf(const char* tag) {
    return [tag](std::string& cdx) {
        uint32_t root = cdxpages::TagRoot(cdx, tag);
        ASSERT_NE(root, 0u) << tag;
        cdx.replace(root, 512, 512, '\0');
    };
}

// Makes the tag descending: an index the program did not build.
inline std::function<void(std::string&)> MarkDescending(const char* tag) {
    return [tag](std::string& cdx) {
        uint32_t at = cdxpages::TagOrderOffset(cdx, tag);
        ASSERT_NE(at, 0u) << tag;
        cdx[at] = 1;
    };
}

} // namespace cattest

#endif
