// The engine's C API as the program uses it: results, positions, the pending change, the
// sticky error and the field texts. Runs against the shared library (cbase40.dll under Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/unit/cbase_testutil.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using cbtest::AppendUnit;
using cbtest::TempDir;
using cbtest::Trimmed;

class CbaseApi : public ::testing::Test {
protected:
    void SetUp() override {
        d4init(&c4);
        path = dir.Path("UNIT.DBF");
        d4 = cbtest::CreateUnitTable(&c4, path);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    }
    void TearDown() override {
        if (d4) d4close(d4);
    }
    // Closes and opens the table again in a fresh context.
    void Reopen() {
        d4close(d4);
        d4init(&c4);
        d4 = d4open(&c4, path.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    }
    void Fill(const std::vector<std::string>& ids) {
        for (const std::string& id : ids)
            ASSERT_EQ(AppendUnit(d4, id.c_str(), "100", ("unit" + id).c_str()), 0);
    }
    std::string Field(const char* name) { return Trimmed(d4field(d4, name)); }

    TempDir dir;
    CODE4 c4;
    std::string path;
    DATA4* d4 = nullptr;
};

TEST_F(CbaseApi, OpenAddsTheExtensionAndStartsWithoutPosition) {
    Fill({"10000", "10001"});
    d4close(d4);
    d4init(&c4);
    std::string noExt = path.substr(0, path.size() - 4);
    d4 = d4open(&c4, noExt.c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    EXPECT_EQ(d4tag_selected(d4), nullptr);
    EXPECT_EQ(d4recno(d4), 0);
    EXPECT_EQ(d4eof(d4), 0);
    EXPECT_EQ(d4reccount(d4), 2);
    // No current record yet: skipping fails and records an error.
    EXPECT_EQ(d4skip(d4, 1), -1);
    EXPECT_NE(code4error(&c4), 0);
}

TEST_F(CbaseApi, OpenFailureNamesTheFileTheOperationAndTheCause) {
    CODE4 other;
    d4init(&other);
    EXPECT_EQ(d4open(&other, dir.Path("CATEGORY.DBF").c_str()), nullptr);
    EXPECT_EQ(code4error(&other), CB_E_OPEN);
    EXPECT_STREQ(code4error_text(&other), "CATEGORY.DBF: open: the file does not exist");
    // The error is sticky: the next open refuses without touching the file system.
    EXPECT_EQ(d4open(&other, path.c_str()), nullptr);
    EXPECT_STREQ(code4error_text(&other), "CATEGORY.DBF: open: the file does not exist");
    code4error_clear(&other);
    DATA4* ok = d4open(&other, path.c_str());
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(d4close(ok), 0);
}

TEST_F(CbaseApi, OpenFailsWhenTheIndexIsMissing) {
    d4close(d4);
    d4 = nullptr;
    std::filesystem::remove(dir.Path("UNIT.CDX"));
    d4init(&c4);
    EXPECT_EQ(d4open(&c4, path.c_str()), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_OPEN);
    EXPECT_NE(std::string(code4error_text(&c4)).find("UNIT.CDX: open: the file does not exist"),
              std::string::npos)
        << code4error_text(&c4);
}

// A missing file, a missing companion and a damaged header each name their cause; the first
// error's cause stays with it, and clearing the error clears it.
TEST_F(CbaseApi, OpenFailuresCarryTheirCause) {
    Fill({"10000", "10001"});
    d4close(d4);
    d4 = nullptr;
    std::vector<uint8_t> dbf = cbtest::ReadBytes(path), cdx = cbtest::ReadBytes(dir.Path("UNIT.CDX"));
    struct Case {
        const char* what;
        std::function<void()> harm;
        int code, cause;
    } cases[] = {
        {"no table", [&] { std::filesystem::remove(path); }, CB_E_OPEN, CB_CAUSE_MISSING},
        {"no index", [&] { std::filesystem::remove(dir.Path("UNIT.CDX")); }, CB_E_OPEN, CB_CAUSE_MISSING},
        {"table version byte",
         [&] {
             auto b = dbf;
             b[0] = 0;
             cbtest::WriteBytes(path, b);
         },
         CB_E_DATA, CB_CAUSE_DAMAGED},
        {"table cut short",
         [&] {
             auto b = dbf;
             b.resize(b.size() - 40);
             cbtest::WriteBytes(path, b);
         },
         CB_E_DATA, CB_CAUSE_DAMAGED},
        {"index cut short",
         [&] {
             auto b = cdx;
             b.resize(100);
             cbtest::WriteBytes(dir.Path("UNIT.CDX"), b);
         },
         CB_E_INDEX, CB_CAUSE_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cbtest::WriteBytes(path, dbf);
        cbtest::WriteBytes(dir.Path("UNIT.CDX"), cdx);
        c.harm();
        d4init(&c4);
        EXPECT_EQ(d4open(&c4, path.c_str()), nullptr);
        EXPECT_EQ(code4error(&c4), c.code) << code4error_text(&c4);
        EXPECT_EQ(code4error_cause(&c4), c.cause) << code4error_text(&c4);
        // A later error does not replace the first one's cause.
        EXPECT_EQ(d4field(nullptr, "ID"), nullptr);
        EXPECT_EQ(d4tag_add(nullptr, nullptr), CB_E_FAIL);
        EXPECT_EQ(code4error_cause(&c4), c.cause);
        code4error_clear(&c4);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_NONE);
    }
    cbtest::WriteBytes(path, dbf);
    cbtest::WriteBytes(dir.Path("UNIT.CDX"), cdx);
    d4init(&c4);
    d4 = d4open(&c4, path.c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    // Errors that are not about a file have no cause.
    EXPECT_EQ(d4field(d4, "NOSUCH"), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_FIELD);
    EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_NONE);
    EXPECT_EQ(code4error_cause(nullptr), CB_CAUSE_NONE);
}

// The unit table and a table with a memo field, each with one record, their files kept as
// bytes so that each case damages a fresh copy.
class CbaseApiParts : public CbaseApi {
protected:
    void SetUp() override {
        CbaseApi::SetUp();
        Fill({"10000", "10001"});
        d4close(d4);
        d4 = nullptr;
        static const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}, {"NOTE", 'M', 4, 0}};
        DATA4* n4 = d4create(&c4, notes.c_str(), fields, 2, nullptr, 0);
        ASSERT_NE(n4, nullptr) << code4error_text(&c4);
        d4append_start(n4, 0);
        f4assign(d4field(n4, "NOTE"), std::string(300, 'n').c_str());
        ASSERT_EQ(d4append(n4), 0);
        ASSERT_EQ(d4close(n4), 0);
        dbf = cbtest::ReadBytes(path);
        cdx = cbtest::ReadBytes(index);
        fpt = cbtest::ReadBytes(memo);
    }
    void Restore() {
        cbtest::WriteBytes(path, dbf);
        cbtest::WriteBytes(index, cdx);
        cbtest::WriteBytes(memo, fpt);
    }
    static void Cut(const std::string& file, std::vector<uint8_t> bytes, size_t size) {
        bytes.resize(size);
        cbtest::WriteBytes(file, bytes);
    }
    // Opens the table, runs the step on it, closes it.
    void With(const std::string& table, const std::function<void(DATA4*)>& step) {
        DATA4* t = d4open(&c4, table.c_str());
        ASSERT_NE(t, nullptr) << code4error_text(&c4);
        step(t);
        d4close(t);
    }
    void OpenFails(const std::string& table) { EXPECT_EQ(d4open(&c4, table.c_str()), nullptr); }
    // Every tag's root leaf (a page marked root and leaf, past the tag list's) loses its entry
    // layout.
    void DamageTagRoots() {
        auto b = cdx;
        for (size_t at = 0x600; at + 512 <= b.size(); at += 512)
            if (b[at] == 3 && b[at + 1] == 0 && b[at + 2] != 0) b[at + 23] = 0;
        cbtest::WriteBytes(index, b);
    }

    const std::string notes = dir.Path("NOTES.DBF"), index = dir.Path("UNIT.CDX"),
                      memo = dir.Path("NOTES.FPT");
    std::vector<uint8_t> dbf, cdx, fpt;
};

// An error says which of a table's files it concerns and which table: the table itself, its
// index or its memo file, each damaged or missing, at the open or at a later read; an error that
// is not about a file (a bad argument) names none. Clearing the error forgets both.
TEST_F(CbaseApiParts, ErrorsNameTheirFileAndTable) {
    struct Case {
        const char* what;
        std::function<void()> act;
        int code, part;
        const char* table;
    } cases[] = {
        {"no table", [&] { OpenFails(dir.Path("CATEGORY.DBF")); }, CB_E_OPEN, CB_PART_TABLE, "CATEGORY"},
        {"table cut short",
         [&] {
             Cut(path, dbf, dbf.size() - 40);
             OpenFails(path);
         },
         CB_E_DATA, CB_PART_TABLE, "UNIT"},
        {"no index",
         [&] {
             std::filesystem::remove(index);
             OpenFails(path);
         },
         CB_E_OPEN, CB_PART_INDEX, "UNIT"},
        {"index cut short",
         [&] {
             Cut(index, cdx, 100);
             OpenFails(path);
         },
         CB_E_INDEX, CB_PART_INDEX, "UNIT"},
        {"a tag's leaf damaged, met by a move",
         [&] {
             DamageTagRoots();
             With(path, [&](DATA4* t) {
                 d4tag_select(t, d4tag(t, "ID"));
                 EXPECT_EQ(d4top(t), CB_E_INDEX);
             });
         },
         CB_E_INDEX, CB_PART_INDEX, "UNIT"},
        {"memo file cut short",
         [&] {
             Cut(memo, fpt, 100);
             OpenFails(notes);
         },
         CB_E_MEMO, CB_PART_MEMO, "NOTES"},
        {"a memo past the memo file's end, met by a read",
         [&] {
             Cut(memo, fpt, 512);
             With(notes, [&](DATA4* t) {
                 ASSERT_EQ(d4top(t), 0);
                 EXPECT_STREQ(f4memo_str(d4field(t, "NOTE")), "");
             });
         },
         CB_E_MEMO, CB_PART_MEMO, "NOTES"},
        {"no field of that name",
         [&] { With(path, [](DATA4* t) { EXPECT_EQ(d4field(t, "NOSUCH"), nullptr); }); }, CB_E_FIELD,
         CB_PART_NONE, "UNIT"},
        {"no record of that number",
         [&] { With(path, [](DATA4* t) { EXPECT_EQ(d4go(t, 0), CB_E_RECORD); }); }, CB_E_RECORD, CB_PART_NONE,
         "UNIT"},
        {"no table name", [&] { OpenFails(""); }, CB_E_PARAM, CB_PART_NONE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        d4init(&c4);
        EXPECT_EQ(code4error_part(&c4), CB_PART_NONE);
        EXPECT_STREQ(code4error_table(&c4), "");
        c.act();
        EXPECT_EQ(code4error(&c4), c.code) << code4error_text(&c4);
        EXPECT_EQ(code4error_part(&c4), c.part) << code4error_text(&c4);
        EXPECT_STREQ(code4error_table(&c4), c.table) << code4error_text(&c4);
        code4error_clear(&c4);
        EXPECT_EQ(code4error_part(&c4), CB_PART_NONE);
        EXPECT_STREQ(code4error_table(&c4), "");
    }
    EXPECT_EQ(code4error_part(nullptr), CB_PART_NONE);
    EXPECT_STREQ(code4error_table(nullptr), "");
}

// Every code has its own text; a value that is no code says so.
TEST_F(CbaseApi, EveryCodeHasItsText) {
    const struct {
        int code;
        const char* text;
    } codes[] = {
        {CB_SUCCESS, "success"},
        {CB_AFTER, "not found: positioned on the next greater key"},
        {CB_EOF, "at end of file"},
        {CB_BOF, "before the first entry: positioned on the first entry"},
        {CB_E_FAIL, "refused: no table, or an earlier error is still recorded"},
        {CB_E_OPEN, "a file cannot be opened"},
        {CB_E_CREATE, "a file cannot be created"},
        {CB_E_READ, "a read failed or came back short"},
        {CB_E_WRITE, "a write failed"},
        {CB_E_LOCK, "a lock could not be taken"},
        {CB_E_DATA, "the table is damaged or not a table"},
        {CB_E_INDEX, "the index is damaged or not a compound index"},
        {CB_E_MEMO, "the memo file is damaged or not a memo file"},
        {CB_E_FIELD, "there is no field of that name"},
        {CB_E_TAG, "there is no tag of that name"},
        {CB_E_EXPR, "a key or FOR expression cannot be evaluated"},
        {CB_E_COLLATE, "the tag uses a collation other than MACHINE"},
        {CB_E_UNIQUE, "a key would repeat in a unique tag"},
        {CB_E_RECORD, "no current record, or a record number out of range"},
        {CB_E_MEMORY, "out of memory"},
        {CB_E_PARAM, "a bad argument"},
        {CB_E_UNSUPPORTED, "a valid but unsupported feature"},
    };
    std::map<std::string, int> seen;
    for (const auto& c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(code4text(c.code), c.text);
        EXPECT_TRUE(seen.emplace(code4text(c.code), c.code).second) << "shared text";
    }
    for (int other : {1, 5, -2, -12, -33, -45, -81, 1000, -1000})
        EXPECT_STREQ(code4text(other), "an unknown code") << other;
    // The code an operation returns is the one whose text describes it.
    EXPECT_EQ(d4go(d4, 99), CB_EOF);
    EXPECT_STREQ(code4text(d4go(d4, 99)), "at end of file");
    EXPECT_EQ(d4go(d4, 0), CB_E_RECORD);
    EXPECT_STREQ(code4text(code4error(&c4)), "no current record, or a record number out of range");
}

TEST_F(CbaseApi, SeekComparesOnlyTheKeysLength) {
    Fill({"10000", "10040", "10041", "10400", "20000"});
    d4tag_select(d4, d4tag(d4, "ID"));
    struct Case {
        const char* key;
        int result;
        const char* id; // the record positioned on, "" at end of file
    } cases[] = {
        {"10040", 0, "10040"}, {"1004", 0, "10040"},         {"104", 0, "10400"},
        {"1", 0, "10000"},     {"10039", CB_AFTER, "10040"}, {"1005", CB_AFTER, "10400"},
        {"2", 0, "20000"},     {"20001", CB_EOF, ""},        {"3", CB_EOF, ""},
        {"", 0, "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(d4seek(d4, c.key), c.result);
        EXPECT_EQ(Field("ID"), c.id);
        EXPECT_EQ(d4eof(d4) != 0, c.result == CB_EOF);
    }
    EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
}

TEST_F(CbaseApi, SeekWithoutSelectedTagUsesTheFirstTag) {
    Fill({"10002", "10001"});
    // Tags come in the index's order: CATID_NAME before ID.
    EXPECT_STREQ(t4alias(d4tag_next(d4, nullptr)), "CATID_NAME");
    EXPECT_EQ(d4seek(d4, "100UNIT10001"), 0);
    EXPECT_EQ(Field("ID"), "10001");
    EXPECT_EQ(d4tag_selected(d4), nullptr);
}

TEST_F(CbaseApi, CategoryListingStopsAtTheNextCategory) {
    ASSERT_EQ(AppendUnit(d4, "10000", "101", "metre"), 0);
    ASSERT_EQ(AppendUnit(d4, "10001", "100", "gram"), 0);
    ASSERT_EQ(AppendUnit(d4, "10002", "101", "Inch"), 0);
    ASSERT_EQ(AppendUnit(d4, "10003", "102", "second"), 0);
    ASSERT_EQ(AppendUnit(d4, "10004", "101", "foot"), 0);
    d4tag_select(d4, d4tag(d4, "CATID_NAME"));
    d4top(d4);
    ASSERT_EQ(d4seek(d4, "101"), 0);
    std::vector<std::string> names;
    while (!d4eof(d4) && Field("CATID") == "101") {
        names.push_back(Field("NAME"));
        d4skip(d4, 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"foot", "Inch", "metre"}));
    // A category without units: no key begins with it.
    EXPECT_NE(d4seek(d4, "103"), 0);
}

TEST_F(CbaseApi, TopBottomSkipAlongTagAndRecordOrder) {
    Fill({"10003", "10001", "10002"});
    EXPECT_EQ(cbtest::Walk(d4), (std::vector<long>{1, 2, 3}));
    d4tag_select(d4, d4tag(d4, "id"));
    EXPECT_EQ(cbtest::Walk(d4), (std::vector<long>{2, 3, 1}));
    EXPECT_EQ(d4bottom(d4), 0);
    EXPECT_EQ(Field("ID"), "10003");
    EXPECT_EQ(d4skip(d4, 1), CB_EOF);
    EXPECT_NE(d4eof(d4), 0);
    EXPECT_EQ(Field("ID"), ""); // the buffer is blank at end of file
    EXPECT_EQ(d4recno(d4), 4);
    EXPECT_EQ(d4skip(d4, -1), 0); // back from end of file to the last entry
    EXPECT_EQ(Field("ID"), "10003");
    EXPECT_EQ(d4skip(d4, -5), CB_BOF);
    EXPECT_EQ(Field("ID"), "10001");
    EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
}

// Where a cached walk starts, and the counts it then skips by.
struct CachedWalk {
    const char* name;
    const char* tag; // nullptr: record order
    enum Start { TOP, BOTTOM, SEEK, GO } start;
    std::vector<long> counts;
};

std::vector<long> Repeat(long count, int times) {
    return std::vector<long>(static_cast<size_t>(times), count);
}

// d4skip_cached moves exactly as d4skip: the same results, positions and record buffers, along
// each order, over deleted records, off either end and back from end of file. 2,000 records of
// 90 bytes span several of the table's 64 KB cache blocks, and the records that straddle two of
// them differ in the fields read last (QTYSTRING).
TEST_F(CbaseApi, CachedSkipMovesAsSkip) {
    const int kRecords = 2000;
    for (int i = 0; i < kRecords; ++i) {
        std::string id = std::to_string(10000 + (i * 173) % kRecords);
        std::string catid = std::to_string(100 + i % 3);
        ASSERT_EQ(AppendUnit(d4, id.c_str(), catid.c_str(), ("unit" + id).c_str(), ("qty" + id).c_str()), 0);
    }
    for (long recno = 5; recno <= kRecords; recno += 9) {
        ASSERT_EQ(d4go(d4, recno), 0);
        d4delete(d4);
    }
    ASSERT_EQ(d4go(d4, 1), 0);
    std::vector<long> mixed = {1, 7, -3, 0, 50, -120, 2, 1000, -1, -1, -2000, 3};
    const CachedWalk walks[] = {
        {"forward in record order", nullptr, CachedWalk::TOP, Repeat(1, kRecords + 2)},
        {"backward in record order", nullptr, CachedWalk::BOTTOM, Repeat(-1, kRecords + 2)},
        {"mixed in record order", nullptr, CachedWalk::GO, mixed},
        {"forward along ID", "ID", CachedWalk::TOP, Repeat(1, kRecords + 2)},
        {"backward along ID", "ID", CachedWalk::BOTTOM, Repeat(-1, kRecords + 2)},
        {"mixed along ID", "ID", CachedWalk::SEEK, mixed},
        {"one category along CATID_NAME", "CATID_NAME", CachedWalk::SEEK, Repeat(1, kRecords / 3 + 2)},
        {"by threes along CATID_NAME", "CATID_NAME", CachedWalk::TOP, Repeat(3, kRecords / 3 + 2)},
        {"mixed along CATID_NAME", "CATID_NAME", CachedWalk::BOTTOM, mixed},
    };
    auto trail = [&](const CachedWalk& w, int (*skip)(DATA4*, long)) {
        d4tag_select(d4, w.tag ? d4tag(d4, w.tag) : nullptr);
        int r = w.start == CachedWalk::TOP      ? d4top(d4)
                : w.start == CachedWalk::BOTTOM ? d4bottom(d4)
                : w.start == CachedWalk::GO     ? d4go(d4, 200)
                                                : d4seek(d4, w.tag && w.tag[0] == 'C' ? "101" : "10200");
        std::vector<std::string> out;
        for (size_t i = 0;; ++i) {
            out.push_back(std::to_string(r) + " " + std::to_string(d4recno(d4)) + " " +
                          std::to_string(d4eof(d4)) + " " + std::to_string(d4deleted(d4)) + " " +
                          Field("ID") + " " + Field("CATID") + " " + Field("NAME") + " " +
                          Field("QTYSTRING"));
            if (i == w.counts.size()) break;
            r = skip(d4, w.counts[i]);
        }
        return out;
    };
    for (const CachedWalk& w : walks) {
        SCOPED_TRACE(w.name);
        std::vector<std::string> expected = trail(w, d4skip);
        std::vector<std::string> got = trail(w, d4skip_cached);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
    }
    // The whole walks reach end of file and come back to the first entry on the way.
    std::vector<std::string> forward = trail(walks[3], d4skip_cached);
    EXPECT_EQ(forward.back(), std::to_string(CB_EOF) + " " + std::to_string(kRecords + 1) + " 1 0    ");
    EXPECT_EQ(forward[kRecords - 1].substr(0, 2), "0 ");
    std::vector<std::string> backward = trail(walks[1], d4skip_cached);
    EXPECT_EQ(backward.back().substr(0, 4), std::to_string(CB_BOF) + " 1 ");
    // Without a current record it refuses as d4skip does.
    Reopen();
    EXPECT_EQ(d4skip_cached(d4, 1), CB_E_FAIL);
    EXPECT_NE(code4error(&c4), 0);
    EXPECT_EQ(d4skip_cached(d4, 1), CB_E_FAIL); // refused while the error stands
}

TEST_F(CbaseApi, EmptyTableIsAtEndOfFileAfterTopAndBottom) {
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(d4top(d4), CB_EOF);
    EXPECT_NE(d4eof(d4), 0);
    EXPECT_EQ(d4bottom(d4), CB_EOF);
    EXPECT_EQ(Field("ID"), "");
    EXPECT_EQ(d4seek(d4, "10000"), CB_EOF);
    d4tag_select(d4, nullptr);
    EXPECT_EQ(d4top(d4), CB_EOF);
}

// Each operation that writes a pending change first, with the change made on record 2.
TEST_F(CbaseApi, PendingChangeIsWrittenByEveryPositioningOperation) {
    struct Op {
        const char* name;
        int (*run)(DATA4*);
    } ops[] = {
        {"d4top", [](DATA4* d) { return d4top(d); }},
        {"d4bottom", [](DATA4* d) { return d4bottom(d); }},
        {"d4skip", [](DATA4* d) { return d4skip(d, 1); }},
        {"d4skip_cached", [](DATA4* d) { return d4skip_cached(d, 1); }},
        {"d4seek", [](DATA4* d) { return d4seek(d, "10000"); }},
        {"d4go", [](DATA4* d) { return d4go(d, 1); }},
        {"d4flush", [](DATA4* d) { return d4flush(d); }},
        {"d4append_start", [](DATA4* d) { return d4append_start(d, 0); }},
        {"d4close", [](DATA4* d) { return d4close(d); }},
    };
    Fill({"10000", "10001", "10002"});
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        d4tag_select(d4, d4tag(d4, "ID"));
        ASSERT_EQ(d4seek(d4, "10001"), 0);
        f4assign(d4field(d4, "NAME"), op.name);
        EXPECT_GE(op.run(d4), 0);
        if (std::string(op.name) == "d4close") d4 = nullptr;
        Reopen();
        d4tag_select(d4, d4tag(d4, "ID"));
        ASSERT_EQ(d4seek(d4, "10001"), 0);
        EXPECT_EQ(Field("NAME"), op.name);
        // The new key is in the index too.
        d4tag_select(d4, d4tag(d4, "CATID_NAME"));
        std::string key = std::string("100") + op.name;
        for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(d4seek(d4, key.c_str()), 0);
        EXPECT_EQ(d4recno(d4), 2);
        EXPECT_EQ(cbtest::CheckCount(d4), 0);
    }
}

// The marks a caller keeps to know whether what it read still stands: they hold still while the
// table is only read, and move with every change this handle makes (pending or written) and with
// every write of another handle: appends, deletions, blanked records, edits of keys and
// of fields no tag holds, reindexes.
TEST_F(CbaseApi, ChangeMarksMoveWithEveryChangeAListingWouldShow) {
    Fill({"10000", "10001", "10002"});
    using Marks = std::vector<unsigned long>;
    auto read = [](DATA4* d) {
        Marks marks(CB_CHANGE_MARKS);
        EXPECT_EQ(d4change_marks(d, marks.data()), CB_SUCCESS);
        return marks;
    };
    CODE4 other4;
    d4init(&other4);
    DATA4* other = d4open(&other4, path.c_str());
    ASSERT_NE(other, nullptr) << code4error_text(&other4);
    struct Change {
        const char* name;
        std::function<void()> make;
    } changes[] = {
        {"a pending change of a field no tag holds",
         [&] {
             ASSERT_EQ(d4go(d4, 1), 0);
             f4assign(d4field(d4, "QTYSTRING"), "2");
         }},
        {"that change written", [&] { ASSERT_EQ(d4flush(d4), 0); }},
        {"another handle's append", [&] { ASSERT_EQ(AppendUnit(other, "10003", "100", "unit10003"), 0); }},
        {"another handle's key change",
         [&] {
             ASSERT_EQ(d4go(other, 2), 0);
             f4assign(d4field(other, "NAME"), "renamed");
             ASSERT_EQ(d4flush(other), 0);
         }},
        {"another handle's reindex", [&] { ASSERT_EQ(d4reindex(other), 0); }},
        {"another handle's edit of a field no tag holds",
         [&] {
             ASSERT_EQ(d4go(other, 3), 0);
             f4assign(d4field(other, "QTYSTRING"), "7");
             ASSERT_EQ(d4flush(other), 0);
         }},
        {"another handle's deletion",
         [&] {
             ASSERT_EQ(d4go(other, 3), 0);
             d4delete(other);
             ASSERT_EQ(d4flush(other), 0);
         }},
        {"another handle's blanked record",
         [&] {
             ASSERT_EQ(d4go(other, 4), 0);
             d4blank(other);
             ASSERT_EQ(d4flush(other), 0);
         }},
    };
    Marks before = read(d4);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        Marks after = read(d4);
        EXPECT_NE(after, before);
        before = after;
        // Reading the table, or the marks again, moves nothing, and the marks keep the position.
        long recno = d4recno(d4);
        EXPECT_EQ(read(d4), before);
        EXPECT_EQ(d4recno(d4), recno);
    }
    d4tag_select(d4, d4tag(d4, "CATID_NAME"));
    for (int r = d4top(d4); r == 0; r = d4skip(d4, 1)) {
    }
    EXPECT_EQ(read(d4), before);
    d4close(other);

    unsigned long marks[CB_CHANGE_MARKS];
    EXPECT_EQ(d4change_marks(nullptr, marks), CB_E_FAIL);
    EXPECT_EQ(d4change_marks(d4, nullptr), CB_E_FAIL);
}

// The header's change counter (bytes 20 to 23) moves by exactly one with each write, and only
// with writes; the reserved bytes around it stay as another program left them.
TEST_F(CbaseApi, TheHeaderCountsEveryWriteOnceAndKeepsTheReservedBytes) {
    Fill({"10000", "10001", "10002"});
    d4close(d4);
    d4 = nullptr;
    std::vector<uint8_t> bytes = cbtest::ReadBytes(path);
    const uint8_t reserved[] = {0xA1, 0xA2, 0xA3, 0xA4};
    std::memcpy(&bytes[12], reserved, 4);
    std::memcpy(&bytes[24], reserved, 4);
    std::memset(&bytes[20], 0, 4); // as another program's file has it
    cbtest::WriteBytes(path, bytes);
    Reopen();
    auto counter = [&] {
        std::vector<uint8_t> b = cbtest::ReadBytes(path);
        return static_cast<unsigned long>(b[20] | b[21] << 8 | b[22] << 16 |
                                          static_cast<unsigned long>(b[23]) << 24);
    };
    auto edit = [&](long recno, const char* field, const char* value) {
        ASSERT_EQ(d4go(d4, recno), 0);
        f4assign(d4field(d4, field), value);
        ASSERT_EQ(d4flush(d4), 0);
    };
    const TAG4INFO tag = {"QTY", "QTYSTRING", nullptr, 0, 0};
    struct Step {
        const char* name;
        unsigned long moves;
        std::function<void()> make;
    } steps[] = {
        {"an append", 1, [&] { ASSERT_EQ(AppendUnit(d4, "10003", "100", "unit10003"), 0); }},
        {"an edit of a field no tag holds", 1, [&] { edit(1, "QTYSTRING", "3"); }},
        {"an edit of a key", 1, [&] { edit(2, "NAME", "renamed"); }},
        {"a deletion", 1,
         [&] {
             ASSERT_EQ(d4go(d4, 3), 0);
             d4delete(d4);
             ASSERT_EQ(d4flush(d4), 0);
         }},
        {"a blanked record", 1,
         [&] {
             ASSERT_EQ(d4go(d4, 4), 0);
             d4blank(d4);
             ASSERT_EQ(d4flush(d4), 0);
         }},
        {"a reindex", 1, [&] { ASSERT_EQ(d4reindex(d4), 0); }},
        {"a new tag", 1, [&] { ASSERT_EQ(d4tag_add(d4, &tag), 0); }},
        {"a walk and a flush with nothing pending", 0,
         [&] {
             for (int r = d4top(d4); r == 0; r = d4skip(d4, 1)) {
             }
             ASSERT_EQ(d4flush(d4), 0);
         }},
    };
    unsigned long before = counter();
    EXPECT_EQ(before, 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.make();
        unsigned long after = counter();
        EXPECT_EQ(after - before, step.moves);
        before = after;
        std::vector<uint8_t> b = cbtest::ReadBytes(path);
        EXPECT_EQ(std::memcmp(&b[12], reserved, 4), 0);
        EXPECT_EQ(std::memcmp(&b[24], reserved, 4), 0);
    }
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
}

#ifndef _WIN32
// Another process's writes move the marks a handle reads, the same day as well: a deletion, an
// edit of a field no tag holds, an append.
TEST_F(CbaseApi, ChangeMarksMoveWithAnotherProcesssWrites) {
    Fill({"10000", "10001", "10002"});
    ASSERT_EQ(d4flush(d4), 0);
    struct Write {
        const char* name;
        std::function<int(DATA4*)> make;
    } writes[] = {
        {"a deletion",
         [](DATA4* d) {
             if (d4go(d, 2) != 0) return -1;
             d4delete(d);
             return d4flush(d);
         }},
        {"an edit of a field no tag holds",
         [](DATA4* d) {
             if (d4go(d, 1) != 0) return -1;
             f4assign(d4field(d, "QTYSTRING"), "9");
             return d4flush(d);
         }},
        {"an append", [](DATA4* d) { return AppendUnit(d, "10003", "100", "unit10003"); }},
    };
    std::vector<unsigned long> before(CB_CHANGE_MARKS), after(CB_CHANGE_MARKS);
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        ASSERT_EQ(d4change_marks(d4, before.data()), CB_SUCCESS);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CODE4 child4;
            d4init(&child4);
            DATA4* d = d4open(&child4, path.c_str());
            int rc = d && write.make(d) == 0 && d4close(d) == 0 ? 0 : 1;
            _exit(rc);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
        ASSERT_EQ(d4change_marks(d4, after.data()), CB_SUCCESS);
        EXPECT_NE(after, before);
    }
}
#endif

TEST_F(CbaseApi, NewRecordNeverAppendedLeavesTheFilesUnchanged) {
    Fill({"10000", "10001"});
    d4flush(d4);
    auto dbf = cbtest::ReadBytes(path), cdx = cbtest::ReadBytes(dir.Path("UNIT.CDX"));
    d4tag_select(d4, d4tag(d4, "ID"));
    d4seek(d4, "10001");
    ASSERT_EQ(d4append_start(d4, 0), 0);
    d4blank(d4);
    f4assign(d4field(d4, "ID"), "10002");
    f4assign(d4field(d4, "NAME"), "never");
    EXPECT_EQ(d4top(d4), 0);
    EXPECT_EQ(d4seek(d4, "10002"), CB_EOF);
    EXPECT_EQ(d4close(d4), 0);
    d4 = nullptr;
    EXPECT_EQ(cbtest::ReadBytes(path), dbf);
    EXPECT_EQ(cbtest::ReadBytes(dir.Path("UNIT.CDX")), cdx);
}

TEST_F(CbaseApi, ChangeAtEndOfFileIsDropped) {
    Fill({"10000"});
    auto dbf = cbtest::ReadBytes(path);
    d4tag_select(d4, d4tag(d4, "ID"));
    d4seek(d4, "99999");
    ASSERT_NE(d4eof(d4), 0);
    f4assign(d4field(d4, "NAME"), "lost");
    d4delete(d4);
    EXPECT_EQ(d4top(d4), 0);
    EXPECT_EQ(d4flush(d4), 0);
    EXPECT_EQ(cbtest::ReadBytes(path), dbf);
    EXPECT_EQ(d4reccount(d4), 1);
}

TEST_F(CbaseApi, AppendStartKeepsTheBufferAndAppendMakesTheRecordCurrent) {
    Fill({"10000"});
    d4top(d4);
    ASSERT_EQ(d4append_start(d4, 0), 0);
    EXPECT_EQ(d4recno(d4), 0);
    EXPECT_EQ(Field("NAME"), "unit10000"); // not cleared
    f4assign(d4field(d4, "ID"), "10001");
    ASSERT_EQ(d4append(d4), 0);
    EXPECT_EQ(d4recno(d4), 2);
    EXPECT_EQ(d4reccount(d4), 2);
    // The new record is current with no pending change: skipping moves from it.
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(d4skip(d4, -1), 0);
    EXPECT_EQ(Field("ID"), "10000");
    Reopen();
    ASSERT_EQ(d4go(d4, 2), 0);
    EXPECT_EQ(Field("NAME"), "unit10000");
    EXPECT_EQ(Field("ID"), "10001");
}

TEST_F(CbaseApi, DeletedRecordsStayInEveryTag) {
    Fill({"10000", "10001", "10002"});
    d4tag_select(d4, d4tag(d4, "ID"));
    ASSERT_EQ(d4seek(d4, "10001"), 0);
    d4delete(d4);
    EXPECT_NE(d4deleted(d4), 0);
    ASSERT_EQ(d4flush(d4), 0);
    Reopen();
    for (const char* tag : {"ID", "CATID_NAME"}) {
        SCOPED_TRACE(tag);
        d4tag_select(d4, d4tag(d4, tag));
        EXPECT_EQ(cbtest::Walk(d4).size(), 3u);
    }
    d4tag_select(d4, d4tag(d4, "ID"));
    ASSERT_EQ(d4seek(d4, "10001"), 0);
    EXPECT_NE(d4deleted(d4), 0);
    // The listing pattern leaves it out; the greatest ID still counts it.
    std::vector<std::string> live;
    for (d4top(d4); !d4eof(d4); d4skip(d4, 1))
        if (!d4deleted(d4)) live.push_back(Field("ID"));
    EXPECT_EQ(live, (std::vector<std::string>{"10000", "10002"}));
    ASSERT_EQ(d4seek(d4, "10002"), 0);
    d4delete(d4);
    d4bottom(d4);
    EXPECT_EQ(Field("ID"), "10002");
    // d4blank clears the mark.
    d4blank(d4);
    EXPECT_EQ(d4deleted(d4), 0);
}

TEST_F(CbaseApi, StickyErrorBlocksMovesAndWritesUntilCleared) {
    Fill({"10000", "10001"});
    d4tag_select(d4, d4tag(d4, "ID"));
    ASSERT_EQ(d4seek(d4, "10001"), 0);
    EXPECT_EQ(d4field(d4, "NOSUCH"), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_FIELD);
    EXPECT_STREQ(code4error_text(&c4), "UNIT.DBF: field: there is no field named NOSUCH");
    f4assign(d4field(d4, "NAME"), "while failed"); // changes the buffer only
    EXPECT_EQ(d4top(d4), -1);
    EXPECT_EQ(d4bottom(d4), -1);
    EXPECT_EQ(d4skip(d4, 1), -1);
    EXPECT_EQ(d4seek(d4, "10000"), -1);
    EXPECT_EQ(d4go(d4, 1), -1);
    EXPECT_EQ(d4append_start(d4, 0), -1);
    EXPECT_EQ(d4append(d4), -1);
    EXPECT_EQ(d4flush(d4), -1);
    EXPECT_EQ(d4eof(d4), -1);
    EXPECT_EQ(d4recno(d4), 2); // no movement
    EXPECT_EQ(d4reccount(d4), 2);
    // The first error stays: a later one does not replace it.
    EXPECT_EQ(d4tag(d4, "NOSUCH"), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_FIELD);
    // d4close runs, writes nothing, and leaves the error recorded.
    EXPECT_EQ(d4close(d4), 0);
    d4 = nullptr;
    EXPECT_EQ(code4error(&c4), CB_E_FIELD);
    code4error_clear(&c4);
    d4 = d4open(&c4, path.c_str());
    ASSERT_NE(d4, nullptr);
    d4go(d4, 2);
    EXPECT_EQ(Field("NAME"), "unit10001");
}

TEST_F(CbaseApi, TagNamesAreUpperCasedAndCutToTen) {
    EXPECT_STREQ(t4alias(d4tag(d4, "catid_name")), "CATID_NAME");
    EXPECT_STREQ(t4alias(d4tag(d4, "Catid_NameAndMore")), "CATID_NAME");
    EXPECT_EQ(code4error(&c4), 0);
    EXPECT_EQ(d4tag(d4, "CATID"), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_TAG);
    EXPECT_STREQ(t4expr(d4tag(d4, "ID")), "ID");
}

TEST_F(CbaseApi, FieldNamesAreTrimmedAndUpperCased) {
    EXPECT_EQ(d4field(d4, "Name"), d4field(d4, "NAME"));
    EXPECT_EQ(d4field(d4, "name   "), d4field(d4, "NAME"));
    EXPECT_EQ(code4error(&c4), 0);
    EXPECT_EQ(d4field(d4, " NAME"), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_FIELD);
}

TEST_F(CbaseApi, AssignCutsOrPadsToTheFieldWidth) {
    FIELD4* name = d4field(d4, "NAME");
    ASSERT_EQ(f4len(name), 29);
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"metre", "metre" + std::string(24, ' ')},
        {"", std::string(29, ' ')},
        {"a name that is much longer than the field", "a name that is much longer th"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        f4assign(name, c.in);
        EXPECT_EQ(std::string(f4memo_str(name)), c.out);
    }
}

TEST_F(CbaseApi, FieldTextsShareOneBufferOverwrittenByTheNextCall) {
    Fill({"10000"});
    d4top(d4);
    const char* a = f4memo_str(d4field(d4, "ID"));
    std::string first = a;
    const char* b = f4memo_str(d4field(d4, "NAME"));
    EXPECT_EQ(first, "10000");
    EXPECT_EQ(a, b);                                               // the same buffer ...
    EXPECT_EQ(std::string(a), "unit10000" + std::string(20, ' ')); // ... now holding the name
}

TEST_F(CbaseApi, AppendUpdatesTheHeaderAndEveryTag) {
    std::vector<std::string> ids;
    for (int i = 0; i < 600; ++i) ids.push_back(std::to_string(10000 + (i * 37) % 600));
    Fill(ids);
    EXPECT_EQ(d4reccount(d4), 600);
    Reopen();
    EXPECT_EQ(d4reccount(d4), 600);
    d4tag_select(d4, d4tag(d4, "ID"));
    std::vector<std::string> walked;
    for (d4top(d4); !d4eof(d4); d4skip(d4, 1)) walked.push_back(Field("ID"));
    std::vector<std::string> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walked, sorted);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
    // The header is exactly as long as its records, plus the end marker.
    EXPECT_EQ(std::filesystem::file_size(path), 32u + 32 * 6 + 1 + 263 + 600u * 90 + 1);
}

// ---- Batches under the table lock ----

// A second handle on the table, in a context that does not wait for locks.
struct OtherHandle {
    CODE4 c4;
    DATA4* d4 = nullptr;
    explicit OtherHandle(const std::string& path) {
        d4init(&c4);
        c4.lockWaitForever = 0;
        d4 = d4open(&c4, path.c_str());
    }
    ~OtherHandle() {
        if (d4) d4close(d4);
    }
};

TEST_F(CbaseApi, BatchAppendsAreFoundAlongTagsAndInRecordOrder) {
    Fill({"10000", "10001"});
    ASSERT_EQ(d4lock_all(d4), 0);
    for (int i = 0; i < 300; ++i) {
        std::string id = std::to_string(20000 + (i * 7) % 300);
        ASSERT_EQ(AppendUnit(d4, id.c_str(), "101", ("batch" + id).c_str()), 0) << code4error_text(&c4);
        EXPECT_EQ(d4recno(d4), 3 + i);
    }
    // A seek inside the batch writes its keys out first and finds them.
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(d4seek(d4, "20007"), 0);
    EXPECT_EQ(Field("NAME"), "batch20007");
    // The batch goes on after the seek.
    ASSERT_EQ(AppendUnit(d4, "30000", "101", "after the seek"), 0);
    EXPECT_EQ(d4unlock_all(d4), 0);
    EXPECT_EQ(d4unlock_all(d4), 0) << "none held: nothing to do";
    EXPECT_EQ(d4reccount(d4), 303);
    Reopen();
    EXPECT_EQ(d4reccount(d4), 303);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
    d4tag_select(d4, d4tag(d4, "ID"));
    int n = 0;
    std::string last;
    for (d4top(d4); !d4eof(d4); d4skip(d4, 1), ++n) {
        EXPECT_LT(last, Field("ID"));
        last = Field("ID");
    }
    EXPECT_EQ(n, 303);
    EXPECT_EQ(d4seek(d4, "30000"), 0);
    EXPECT_EQ(d4recno(d4), 303);
}

TEST_F(CbaseApi, TheTableLockKeepsOtherHandlesFromAppendingAndLockingRecords) {
    Fill({"10000", "10001"});
    OtherHandle other(path);
    ASSERT_NE(other.d4, nullptr) << code4error_text(&other.c4);
    std::vector<unsigned long> before(CB_CHANGE_MARKS), during(CB_CHANGE_MARKS), after(CB_CHANGE_MARKS);
    ASSERT_EQ(d4change_marks(other.d4, before.data()), 0);
    ASSERT_EQ(d4lock_all(d4), 0);
    ASSERT_EQ(d4lock_all(d4), 0) << "the table lock nests";
    ASSERT_EQ(AppendUnit(d4, "20000", "101", "in the batch"), 0);
    // The batch's record, count and keys stay in memory until it is written out: no mark moves,
    // and the other handle finds neither the record nor its key.
    ASSERT_EQ(d4change_marks(other.d4, during.data()), 0);
    EXPECT_EQ(during, before);
    EXPECT_EQ(d4go(other.d4, 3), CB_EOF);
    EXPECT_EQ(code4error(&other.c4), 0) << code4error_text(&other.c4);
    d4tag_select(other.d4, d4tag(other.d4, "ID"));
    EXPECT_EQ(d4seek(other.d4, "20000"), CB_EOF);
    struct Refusal {
        const char* what;
        std::function<int()> run;
    } refusals[] = {
        {"append", [&] { return AppendUnit(other.d4, "20001", "101", "refused"); }},
        {"record lock",
         [&] {
             d4go(other.d4, 1);
             return f4assign(d4field(other.d4, "NAME"), "refused");
         }},
        {"table lock", [&] { return d4lock_all(other.d4); }},
        {"append lock", [&] { return d4lock_append(other.d4); }},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(r.run(), CB_E_LOCK) << r.what;
        EXPECT_EQ(code4error_cause(&other.c4), CB_CAUSE_LOCKED) << r.what;
        code4error_clear(&other.c4);
    }
    EXPECT_EQ(d4unlock_all(d4), 0);
    EXPECT_EQ(AppendUnit(other.d4, "20002", "101", "refused"), CB_E_LOCK) << "one lock is still held";
    code4error_clear(&other.c4);
    EXPECT_EQ(d4unlock_all(d4), 0);
    // Written out: the count, the header's change counter and the index's counter have moved.
    ASSERT_EQ(d4change_marks(other.d4, after.data()), 0);
    EXPECT_EQ(after[1], before[1] + 1);
    EXPECT_NE(after[3], before[3]);
    EXPECT_NE(after[4], during[4]);
    EXPECT_EQ(d4seek(other.d4, "20000"), 0);
    EXPECT_EQ(d4recno(other.d4), 3);
    EXPECT_EQ(AppendUnit(other.d4, "20003", "101", "after the batch"), 0) << code4error_text(&other.c4);
    EXPECT_EQ(d4reccount(other.d4), 4);
}

TEST_F(CbaseApi, ATableWithoutIndexBatchesUnderItsOwnLockRange) {
    const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}};
    std::string plain = dir.Path("PLAIN.DBF");
    CODE4 own;
    d4init(&own);
    DATA4* t = d4create(&own, plain.c_str(), fields, 1, nullptr, 0);
    ASSERT_NE(t, nullptr) << code4error_text(&own);
    OtherHandle other(plain);
    ASSERT_NE(other.d4, nullptr);
    ASSERT_EQ(d4lock_all(t), 0) << code4error_text(&own);
    for (const char* id : {"1", "2", "3"}) {
        d4append_start(t, 0);
        f4assign(d4field(t, "ID"), id);
        ASSERT_EQ(d4append(t), 0) << code4error_text(&own);
    }
    d4append_start(other.d4, 0);
    EXPECT_EQ(d4append(other.d4), CB_E_LOCK);
    code4error_clear(&other.c4);
    // The records reach the file at the batch's write-out (here a flush); the lock stays held.
    EXPECT_EQ(d4go(other.d4, 1), CB_EOF);
    EXPECT_EQ(d4flush(t), 0) << code4error_text(&own);
    EXPECT_EQ(d4go(other.d4, 1), 0);
    EXPECT_EQ(f4assign(d4field(other.d4, "ID"), "x"), CB_E_LOCK) << "the record's lock lies in the range";
    code4error_clear(&other.c4);
    EXPECT_EQ(d4unlock_all(t), 0);
    EXPECT_EQ(d4go(other.d4, 3), 0);
    EXPECT_EQ(Trimmed(d4field(other.d4, "ID")), "3");
    EXPECT_EQ(f4assign(d4field(other.d4, "ID"), "4"), 0) << code4error_text(&other.c4);
    EXPECT_EQ(d4flush(other.d4), 0);
    EXPECT_EQ(d4close(t), 0);
}

// A batch holds its records in memory up to 8 MB of them; past that it writes them out and goes
// on, its index update still open: another handle sees the written records in record order only.
TEST_F(CbaseApi, ALargeBatchWritesItsRecordsOutEarlyAndItsKeysAtTheEnd) {
    const FIELD4INFO fields[] = {{"ID", 'C', 6, 0}, {"PAD", 'C', 250, 0}, {"PAD2", 'C', 250, 0}};
    const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}};
    std::string big = dir.Path("BIG.DBF");
    CODE4 own;
    d4init(&own);
    DATA4* t = d4create(&own, big.c_str(), fields, 3, tags, 1);
    ASSERT_NE(t, nullptr) << code4error_text(&own);
    OtherHandle other(big);
    ASSERT_NE(other.d4, nullptr);
    ASSERT_EQ(d4lock_all(t), 0) << code4error_text(&own);
    // 501-byte records: 8 MB is 16744 of them.
    const int n = 17000;
    for (int i = 0; i < n; ++i) {
        d4append_start(t, 0);
        f4assign(d4field(t, "ID"), std::to_string(100000 + i).c_str());
        ASSERT_EQ(d4append(t), 0) << code4error_text(&own);
    }
    std::vector<unsigned long> marks(CB_CHANGE_MARKS);
    ASSERT_EQ(d4change_marks(other.d4, marks.data()), 0);
    EXPECT_GT(marks[1], 16000u) << "the first 8 MB of records are written out";
    EXPECT_LT(marks[1], static_cast<unsigned long>(n)) << "the rest are still held";
    d4tag_select(other.d4, d4tag(other.d4, "ID"));
    EXPECT_EQ(d4seek(other.d4, "100000"), CB_EOF) << "the keys wait for the end of the batch";
    EXPECT_EQ(d4unlock_all(t), 0) << code4error_text(&own);
    EXPECT_EQ(d4seek(other.d4, "116999"), 0);
    EXPECT_EQ(d4recno(other.d4), n);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(other.d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(d4close(t), 0);
}

TEST_F(CbaseApi, EditsInsideABatchTakeNoRecordLockAndAreWritten) {
    Fill({"10000", "10001", "10002"});
    OtherHandle other(path);
    ASSERT_NE(other.d4, nullptr);
    ASSERT_EQ(d4lock_all(d4), 0);
    ASSERT_EQ(AppendUnit(d4, "20000", "101", "appended"), 0);
    ASSERT_EQ(d4go(d4, 2), 0);
    ASSERT_EQ(f4assign(d4field(d4, "ID"), "00002"), 0) << code4error_text(&c4);
    ASSERT_EQ(d4flush(d4), 0) << code4error_text(&c4);
    // Flushed: the edit and the batch's keys are in the files, and the table is still locked.
    d4tag_select(other.d4, d4tag(other.d4, "ID"));
    EXPECT_EQ(d4seek(other.d4, "00002"), 0);
    EXPECT_EQ(d4recno(other.d4), 2);
    EXPECT_EQ(d4seek(other.d4, "20000"), 0);
    EXPECT_EQ(AppendUnit(other.d4, "20001", "101", "refused"), CB_E_LOCK);
    code4error_clear(&other.c4);
    EXPECT_EQ(d4unlock_all(d4), 0);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
}

TEST_F(CbaseApi, UnlockAllWritesTheBatchOutWhileTheContextHoldsAnError) {
    ASSERT_EQ(d4lock_all(d4), 0);
    for (const char* id : {"20002", "20000", "20001"}) ASSERT_EQ(AppendUnit(d4, id, "101", id), 0);
    EXPECT_EQ(d4field(d4, "NO_SUCH"), nullptr);
    ASSERT_EQ(code4error(&c4), CB_E_FIELD);
    EXPECT_EQ(d4unlock_all(d4), 0);
    code4error_clear(&c4);
    OtherHandle other(path);
    ASSERT_NE(other.d4, nullptr);
    d4tag_select(other.d4, d4tag(other.d4, "ID"));
    EXPECT_EQ(d4seek(other.d4, "20001"), 0);
    EXPECT_EQ(d4recno(other.d4), 3);
    EXPECT_EQ(AppendUnit(other.d4, "20003", "101", "after"), 0) << "the locks were released";
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
}

TEST_F(CbaseApi, CloseWritesAnOpenBatchOutAndReleasesItsLocks) {
    ASSERT_EQ(d4lock_all(d4), 0);
    for (const char* id : {"20001", "20000"}) ASSERT_EQ(AppendUnit(d4, id, "101", id), 0);
    EXPECT_EQ(d4close(d4), 0);
    d4 = nullptr;
    OtherHandle other(path);
    ASSERT_NE(other.d4, nullptr) << code4error_text(&other.c4);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(other.d4, &problems), 0) << (problems.empty() ? "" : problems[0]);
    d4tag_select(other.d4, d4tag(other.d4, "ID"));
    EXPECT_EQ(d4seek(other.d4, "20000"), 0);
    EXPECT_EQ(d4recno(other.d4), 2);
    EXPECT_EQ(d4lock_all(other.d4), 0) << "the closed handle's locks are gone";
    EXPECT_EQ(d4unlock_all(other.d4), 0);
}

TEST_F(CbaseApi, NullArgumentsAreRefused) {
    EXPECT_EQ(d4top(nullptr), -1);
    EXPECT_EQ(d4skip(nullptr, 1), -1);
    EXPECT_EQ(d4seek(nullptr, "1"), -1);
    EXPECT_EQ(d4close(nullptr), -1);
    EXPECT_EQ(d4lock_all(nullptr), -1);
    EXPECT_EQ(d4unlock_all(nullptr), -1);
    EXPECT_EQ(d4field(nullptr, "ID"), nullptr);
    EXPECT_EQ(f4assign(nullptr, "x"), -1);
    EXPECT_STREQ(f4memo_str(nullptr), "");
    EXPECT_EQ(d4open(&c4, nullptr), nullptr);
}

TEST_F(CbaseApi, InitAllocatesNothingAndMayBeRepeated) {
    CODE4 fresh;
    d4init(&fresh);
    EXPECT_EQ(fresh.textBuf, nullptr);
    EXPECT_EQ(fresh.openTables, nullptr);
    EXPECT_EQ(fresh.errorCode, 0);
    EXPECT_NE(fresh.lockWaitForever, 0);
    EXPECT_EQ(d4init(&fresh), 0);
    // The text buffer goes when the last table of the context closes.
    f4memo_str(d4field(d4, "ID"));
    EXPECT_NE(c4.textBuf, nullptr);
    d4close(d4);
    d4 = nullptr;
    EXPECT_EQ(c4.textBuf, nullptr);
}

} // namespace
