// Real FoxPro and Visual FoxPro tables (QV_SAMPLES_DIR): every table opens, every tag walks
// all its entries, every key is found again by a seek, and changes to copies keep the files
// consistent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "cbase/file.h"
#include "cbase/table.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;
using cbtest::Trimmed;

std::string Sample(const std::string& rel) { return std::string(QV_SAMPLES_DIR) + "/" + rel; }

// The text d4seek takes for a stored key: the characters of a character key, the number of a
// numeric or integer key, YYYYMMDD of a date key. Empty when the key has no such text (NULL).
bool SeekText(const cbase::CdxTag& tag, const std::vector<uint8_t>& key, std::string* text) {
    size_t off = tag.Nullable() ? 1 : 0;
    if (off && key[0] != 0x80) return false;
    const uint8_t* k = key.data() + off;
    char buf[64];
    switch (tag.keyType) {
    case 'C':
        text->assign(reinterpret_cast<const char*>(k), key.size() - off);
        return text->find('\0') == std::string::npos;
    case 'I': *text = std::to_string(cbase::DecodeIntegerKey(k)); return true;
    case 'N':
        std::snprintf(buf, sizeof buf, "%.17g", cbase::DecodeNumericKey(k));
        *text = buf;
        return true;
    case 'D': {
        long jd = static_cast<long>(cbase::DecodeNumericKey(k));
        long a = jd + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4, d = (4 * c + 3) / 1461,
             e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
        std::snprintf(buf, sizeof buf, "%04ld%02ld%02ld", 100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10),
                      e - (153 * m + 2) / 5 + 1);
        *text = buf;
        return true;
    }
    default: return false;
    }
}

struct SampleTable {
    const char* path;
    long records;
    std::vector<std::pair<const char*, long>> tags; // name, entries
};

const SampleTable kSamples[] = {
    {"foxpro2-and-misc/afox5.dbf", 2, {}},
    {"foxpro2-and-misc/dbase_f5.dbf", 975, {}},
    {"foxpro2-and-misc/rooms.dbf",
     42,
     {{"AUDIO", 13}, {"FACILITY", 42}, {"FILM", 6}, {"MAIN", 21}, {"ROOMNAME", 42}}},
    {"vfp-foxprodb/calls.dbf", 16, {{"CALL_ID", 16}, {"CONTACT_ID", 16}}},
    {"vfp-foxprodb/contacts.dbf", 5, {{"CONTACT_ID", 5}, {"TYPE_ID", 5}}},
    {"vfp-foxprodb/setup.dbf", 3, {{"KEY_NAME", 3}}},
    {"vfp-foxprodb/types.dbf", 2, {{"TYPE_ID", 2}}},
    {"vfp-foxprodb/FOXPRO-DB-TEST.DBC", 58, {{"OBJECTNAME", 56}, {"OBJECTTYPE", 56}}},
    {"vfp9-northwind/categories.dbf", 9, {{"CATEGORYID", 9}, {"CATEGORYNM", 9}}},
    {"vfp9-northwind/customers.dbf",
     91,
     {{"CITY", 91}, {"COMPANYNAM", 91}, {"CUSTOMERID", 91}, {"POSTALCODE", 91}, {"REGION", 91}}},
    {"vfp9-northwind/employees.DBF",
     9,
     {{"EMPLOYEEID", 9}, {"LASTNAME", 9}, {"POSTALCODE", 9}, {"REPORTSTO", 9}}},
    {"vfp9-northwind/orderdetails.dbf", 2155, {{"ORDERID", 2155}, {"PRIMARYKEY", 2155}, {"PRODUCTID", 2155}}},
    {"vfp9-northwind/orders.dbf",
     830,
     {{"CUSTOMERID", 830},
      {"EMPLOYEEID", 830},
      {"ORDERDATE", 830},
      {"ORDERID", 830},
      {"SHIPPEDDAT", 830},
      {"SHIPPERID", 830}}},
    {"vfp9-northwind/region.dbf", 4, {{"REGIONID", 4}}},
    {"vfp9-northwind/shippers.dbf", 3, {{"SHIPPERID", 3}}},
    {"vfp9-northwind/territories.dbf", 53, {{"REGIONID", 53}, {"TERRITORYI", 53}}},
    {"vfp9-northwind/northwind.dbc", 935, {{"OBJECTNAME", 298}, {"OBJECTTYPE", 298}}},
};

TEST(CbaseSamples, EveryTableOpensAndEveryTagWalksAndSeeksEachKey) {
    for (const SampleTable& s : kSamples) {
        SCOPED_TRACE(s.path);
        cbase::TableOptions opts;
        opts.hooks = cb_file_platform_hooks();
        opts.readOnly = true;
        std::unique_ptr<cbase::Table> t;
        cbase::Status st = cbase::Table::Open(opts, Sample(s.path), &t);
        ASSERT_TRUE(st.ok()) << st.file << ": " << st.reason;
        EXPECT_EQ(static_cast<long>(t->dbf().Count()), s.records);
        std::vector<std::pair<std::string, long>> tags;
        if (t->cdx())
            for (auto& tag : t->cdx()->Tags()) {
                // Expressions of these tags are all evaluated, so their keys can be written.
                EXPECT_EQ(tag->problem, 0) << tag->problemText;
                cbase::CdxCursor c;
                bool found = false;
                long n = 0;
                std::vector<std::pair<std::vector<uint8_t>, uint32_t>> entries;
                ASSERT_TRUE(t->cdx()->First(*tag, &c, &found).ok());
                while (found) {
                    entries.push_back({std::vector<uint8_t>(c.key, c.key + tag->tree.keyLen), c.recno});
                    ++n;
                    ASSERT_TRUE(t->cdx()->Step(*tag, &c, 1, &found).ok());
                }
                tags.push_back({tag->name, n});
                // Every key is found again, by its bytes and by the text d4seek takes, on the
                // first record that has it.
                t->Select(tag.get());
                size_t byText = 0;
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (i > 0 && entries[i].first == entries[i - 1].first) continue;
                    cbase::CdxCursor at;
                    ASSERT_TRUE(
                        t->cdx()
                            ->Seek(*tag, entries[i].first.data(), tag->tree.keyLen, 0, false, &at, &found)
                            .ok());
                    ASSERT_TRUE(found);
                    EXPECT_EQ(at.recno, entries[i].second) << tag->name << " entry " << i;
                    std::string text;
                    if (!SeekText(*tag, entries[i].first, &text)) continue;
                    int result = -1;
                    ASSERT_TRUE(t->Seek(text.c_str(), &result).ok());
                    EXPECT_EQ(result, 0) << tag->name << " \"" << text << "\"";
                    EXPECT_EQ(t->Recno(), entries[i].second) << tag->name << " \"" << text << "\"";
                    ++byText;
                }
                EXPECT_GT(byText, 0u) << tag->name;
            }
        std::vector<std::pair<std::string, long>> want;
        for (auto& p : s.tags) want.push_back({p.first, p.second});
        EXPECT_EQ(tags, want);
        std::vector<cbase::CheckProblem> problems;
        ASSERT_TRUE(t->Check(&problems).ok());
        // rooms.dbf was damaged in transfer (see SOURCES.md): its terminator and a stray byte, both
        // in the table file.
        if (std::string(s.path) == "foxpro2-and-misc/rooms.dbf") {
            EXPECT_EQ(problems.size(), 2u);
            for (const cbase::CheckProblem& p : problems) EXPECT_EQ(p.part, CB_PART_TABLE) << p.text;
        } else {
            EXPECT_TRUE(problems.empty()) << problems.front().text;
        }
        t->Close(false);
    }
}

TEST(CbaseSamples, SeeksWithTextFindTheRecordsTheirKeysName) {
    struct Case {
        const char* table;
        const char* tag;
        const char* key;
        int result;
        const char* field;
        const char* value;
    } cases[] = {
        {"vfp-foxprodb/setup.dbf", "KEY_NAME", "CONTACTS", 0, "KEY_NAME", "CONTACTS"},
        {"vfp-foxprodb/setup.dbf", "KEY_NAME", "CONTACT_", 0, "KEY_NAME", "CONTACT_TYPES"},
        {"vfp-foxprodb/setup.dbf", "KEY_NAME", "CB", CB_AFTER, "KEY_NAME", "CONTACTS"},
        {"vfp-foxprodb/calls.dbf", "CALL_ID", "3", 0, "CALL_ID", "3"},
        {"vfp9-northwind/customers.dbf", "CUSTOMERID", "VINET", 0, "COMPANYNAM", "Vins et alcools Chevalier"},
        {"vfp9-northwind/customers.dbf", "CITY", "LONDON", 0, "CITY", "London"},
        {"vfp9-northwind/orders.dbf", "ORDERID", "10248", 0, "CUSTOMERID", "VINET"},
        {"vfp9-northwind/orders.dbf", "ORDERDATE", "19960704", 0, "ORDERID", "10248"},
        {"vfp9-northwind/orderdetails.dbf", "PRIMARYKEY", "     10248        42", 0, "UNITPRICE", "9.8000"},
        {"vfp9-northwind/territories.dbf", "TERRITORYI", "98104", 0, "TERRITORYD", "Seattle"},
        {"vfp9-northwind/categories.dbf", "CATEGORYNM", "SEAFOOD", 0, "CATEGORYID", "8"},
        {"foxpro2-and-misc/rooms.dbf", "AUDIO", "Mail", CB_AFTER, "FACILITY", "Audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.tag + " " + c.key);
        CODE4 c4;
        d4init(&c4);
        c4.readOnly = 1;
        DATA4* d4 = d4open(&c4, Sample(c.table).c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        d4tag_select(d4, d4tag(d4, c.tag));
        EXPECT_EQ(d4seek(d4, c.key), c.result);
        EXPECT_EQ(Trimmed(d4field(d4, c.field)), c.value);
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        d4close(d4);
    }
}

TEST(CbaseSamples, FieldsOfEveryTypeReadAsText) {
    struct Case {
        const char* table;
        long recno;
        const char* field;
        const char* text;
    } cases[] = {
        {"vfp-foxprodb/calls.dbf", 1, "CALL_DATE", "19941121133539"},
        {"vfp-foxprodb/setup.dbf", 1, "VALUE", "21"},
        {"vfp9-northwind/orders.dbf", 1, "FREIGHT", "32.3800"},
        {"vfp9-northwind/orders.dbf", 1, "ORDERDATE", "19960704"},
        {"vfp9-northwind/orderdetails.dbf", 1, "DISCOUNT", "0.00000"},
        {"vfp9-northwind/customers.dbf", 1, "COMPANYNAM", "Alfreds Futterkiste"},
        {"vfp9-northwind/customers.dbf", 1, "REGION", ""}, // NULL
        {"foxpro2-and-misc/afox5.dbf", 1, "DESC", "first desc."},
        {"foxpro2-and-misc/dbase_f5.dbf", 1, "NOM", "joan-ramon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.field);
        CODE4 c4;
        d4init(&c4);
        c4.readOnly = 1;
        DATA4* d4 = d4open(&c4, Sample(c.table).c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d4, c.recno), 0);
        EXPECT_EQ(Trimmed(d4field(d4, c.field)), c.text);
        d4close(d4);
    }
    // The deleted record of categories is in both tags and carries its mark.
    CODE4 c4;
    d4init(&c4);
    c4.readOnly = 1;
    DATA4* d4 = d4open(&c4, Sample("vfp9-northwind/categories.dbf").c_str());
    ASSERT_NE(d4, nullptr);
    d4go(d4, 9);
    EXPECT_NE(d4deleted(d4), 0);
    d4tag_select(d4, d4tag(d4, "CATEGORYID"));
    EXPECT_EQ(d4seek(d4, "9"), 0);
    EXPECT_EQ(d4recno(d4), 9);
    d4close(d4);
}

TEST(CbaseSamples, ChangesToCopiesKeepTableAndIndexConsistent) {
    TempDir dir;
    struct Copy {
        const char* dir;
        const char* base;
        const char* dbfExt;
        std::vector<const char*> others;
    } copies[] = {
        {"vfp9-northwind", "orderdetails", ".dbf", {".cdx"}},
        {"vfp9-northwind", "customers", ".dbf", {".cdx"}},
        {"vfp-foxprodb", "calls", ".dbf", {".CDX", ".FPT"}},
        {"foxpro2-and-misc", "dbase_f5", ".dbf", {".fpt"}},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.base);
        std::string base = std::string(c.dir) + "/" + c.base;
        std::string p = cbtest::CopyIn(Sample(base + c.dbfExt), dir, std::string(c.base) + c.dbfExt);
        for (const char* e : c.others) cbtest::CopyIn(Sample(base + e), dir, std::string(c.base) + e);
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        long before = d4reccount(d4);
        // Text and integer fields get values of their own, so primary keys stay unique.
        auto changeFields = [&](long n) {
            for (int j = 1; j <= d4num_fields(d4); ++j) {
                FIELD4* f = d4field_j(d4, j);
                if (f4type(f) == 'C' || f4type(f) == 'V') f4assign(f, ("X" + std::to_string(n)).c_str());
                if (f4type(f) == 'I') f4assign(f, std::to_string(50000 + n).c_str());
            }
        };
        // Copies of records with their memos, changes to others, and a few deletions.
        for (long r = 1; r <= 200 && r <= before; r += 3) {
            ASSERT_EQ(d4go(d4, r), 0);
            ASSERT_EQ(d4append_start(d4, 1), 0);
            changeFields(1000 + r);
            ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        }
        for (long r = 2; r <= 100 && r <= before; r += 5) {
            ASSERT_EQ(d4go(d4, r), 0);
            changeFields(r);
            if (r % 10 == 2) d4delete(d4);
        }
        ASSERT_EQ(d4flush(d4), 0) << code4error_text(&c4);
        d4close(d4);
        d4init(&c4);
        d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
        EXPECT_GT(d4reccount(d4), before);
        d4close(d4);
    }
}

// A table of a database container: expressions may use its long field names, which the
// container maps to the header's 10-character names in field order (cutting contact_type to
// ten characters would name the other field, CONTACT_TY).
TEST(CbaseSamples, LongFieldNamesOfTheDatabaseContainerResolve) {
    TempDir dir;
    std::string p = cbtest::CopyIn(Sample("vfp-foxprodb/types.dbf"), dir, "types.dbf");
    cbtest::CopyIn(Sample("vfp-foxprodb/types.CDX"), dir, "types.CDX");
    for (const char* ext : {".DBC", ".DCT", ".DCX"})
        cbtest::CopyIn(Sample(std::string("vfp-foxprodb/FOXPRO-DB-TEST") + ext), dir,
                       std::string("FOXPRO-DB-TEST") + ext);
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    TAG4INFO tag = {"TYPENAME", "UPPER(contact_type)", nullptr, 0, 0};
    ASSERT_EQ(d4tag_add(d4, &tag), 0) << code4error_text(&c4);
    d4tag_select(d4, d4tag(d4, "TYPENAME"));
    ASSERT_EQ(d4seek(d4, "SELLER"), 0);
    EXPECT_EQ(Trimmed(d4field(d4, "CONTACT_T2")), "Seller");
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
}

TEST(CbaseSamples, AppendsTakeAutoincrementValuesFromTheDescriptor) {
    TempDir dir;
    std::string p = cbtest::CopyIn(Sample("vfp9-northwind/orders.dbf"), dir, "orders.dbf");
    cbtest::CopyIn(Sample("vfp9-northwind/orders.cdx"), dir, "orders.cdx");
    for (int i = 0; i < 2; ++i) {
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d4, 1), 0);
        ASSERT_EQ(d4append_start(d4, 0), 0);
        f4assign(d4field(d4, "ORDERID"), "10248"); // an autoincrement field takes its own value
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
        EXPECT_EQ(Trimmed(d4field(d4, "ORDERID")), std::to_string(11078 + i));
        d4tag_select(d4, d4tag(d4, "ORDERID"));
        EXPECT_EQ(d4seek(d4, std::to_string(11078 + i).c_str()), 0);
        EXPECT_EQ(d4recno(d4), 831 + i);
        EXPECT_EQ(cbtest::CheckCount(d4), 0);
        d4close(d4);
    }
}

} // namespace
