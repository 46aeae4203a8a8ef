// The integrity check names each kind of inconsistency between a table and its index: entries
// missing or extra, keys that no longer match their record, record numbers past the table,
// broken sibling links, and bytes after the last record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "cbase/file.h"
#include "cbase/table.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;

class CbaseCheck : public ::testing::Test {
protected:
    void SetUp() override {
        CODE4 c4;
        d4init(&c4);
        static const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}, {"NAME", 'C', 20, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}};
        DATA4* d4 = d4create(&c4, dir.Path("K.DBF").c_str(), fields, 2, tags, 1);
        ASSERT_NE(d4, nullptr);
        for (int i = 0; i < 300; ++i) {
            d4append_start(d4, 0);
            d4blank(d4);
            f4assign(d4field(d4, "ID"), std::to_string(10000 + i).c_str());
            ASSERT_EQ(d4append(d4), 0);
        }
        d4close(d4);
    }
    // Changes the index through the engine's own index layer, behind the table's back.
    void WithIndex(const std::function<void(cbase::Cdx&, cbase::CdxTag&)>& change) {
        cbase::TableOptions o;
        o.hooks = cb_file_platform_hooks();
        std::unique_ptr<cbase::Table> t;
        ASSERT_TRUE(cbase::Table::Open(o, dir.Path("K.DBF"), &t).ok());
        cbase::Cdx& cdx = *t->cdx();
        ASSERT_TRUE(cdx.Begin(true).ok());
        change(cdx, *cdx.Tags().front());
        ASSERT_TRUE(cdx.Commit().ok());
        t->Close(false);
    }
    std::vector<std::string> Problems(bool readOnly = false) {
        CODE4 c4;
        d4init(&c4);
        c4.readOnly = readOnly;
        DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
        EXPECT_NE(d4, nullptr) << code4error_text(&c4);
        std::vector<std::string> p;
        if (d4) {
            cbtest::CheckCount(d4, &p);
            d4close(d4);
        }
        return p;
    }
    static bool Has(const std::vector<std::string>& p, const std::string& text) {
        for (const std::string& s : p)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string Joined(const std::vector<std::string>& p) {
        std::string j;
        for (const std::string& s : p) j += s + "\n";
        return j;
    }
    TempDir dir;
};

TEST_F(CbaseCheck, ConsistentTablesReportNothing) { EXPECT_TRUE(Problems().empty()) << Joined(Problems()); }

TEST_F(CbaseCheck, MissingExtraAndWrongEntriesAreNamed) {
    WithIndex([](cbase::Cdx& cdx, cbase::CdxTag& tag) {
        bool found = false;
        ASSERT_TRUE(cdx.Remove(tag, reinterpret_cast<const uint8_t*>("10007"), 8, &found).ok());
        ASSERT_TRUE(found);
        ASSERT_TRUE(cdx.Insert(tag, reinterpret_cast<const uint8_t*>("99999"), 5000).ok());
        ASSERT_TRUE(cdx.Remove(tag, reinterpret_cast<const uint8_t*>("10020"), 21, &found).ok());
        ASSERT_TRUE(cdx.Insert(tag, reinterpret_cast<const uint8_t*>("55555"), 21).ok());
    });
    std::vector<std::string> p = Problems();
    EXPECT_TRUE(Has(p, "K.CDX tag ID: record 8 is missing (key \"10007\")")) << Joined(p);
    EXPECT_TRUE(Has(p, "refers to record 5000, but the table has 300")) << Joined(p);
    EXPECT_TRUE(Has(p, "record 21 is under the key \"55555\" but its key is \"10020\"")) << Joined(p);
    EXPECT_FALSE(Has(p, "entries, the records give")) << Joined(p); // as many entries as before
}

TEST_F(CbaseCheck, BrokenSiblingLinksAndOrderAreNamed) {
    auto b = cbtest::ReadBytes(dir.Path("K.CDX"));
    // The tag's first leaf: follow its root down the first children.
    uint32_t root = b[0x600] | (b[0x601] << 8) | (b[0x602] << 16) | (b[0x603] << 24);
    uint32_t off = root;
    while (!(b[off] & 2))
        off = (b[off + 12 + 5 + 4] << 24) | (b[off + 12 + 5 + 5] << 16) | (b[off + 12 + 5 + 6] << 8) |
              b[off + 12 + 5 + 7];
    ASSERT_NE(off, root);                                       // 300 keys need more than one leaf
    b[off + 8] = b[off + 9] = b[off + 10] = b[off + 11] = 0xFF; // the first leaf claims no right sibling
    cbtest::WriteBytes(dir.Path("K.CDX"), b);
    std::vector<std::string> p = Problems();
    EXPECT_TRUE(Has(p, "has wrong sibling links")) << Joined(p);
}

// Up to one record past the count is what an append that died before its count leaves: the
// check names it as such (read-only), and a handle that can write cuts it off when it opens.
TEST_F(CbaseCheck, AnInterruptedAppendsLeftoverIsNamedAndClearedByTheNextWriter) {
    auto b = cbtest::ReadBytes(dir.Path("K.DBF"));
    size_t size = b.size();
    b.insert(b.end(), {'x', 'y', 'z'});
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    std::vector<std::string> p = Problems(true);
    EXPECT_TRUE(Has(p, "K.DBF: 4 bytes of an interrupted append follow the last record (not damage"))
        << Joined(p);
    EXPECT_TRUE(Problems().empty()) << Joined(Problems());
    EXPECT_EQ(cbtest::ReadBytes(dir.Path("K.DBF")).size(), size);
}

// A record one past the count is cut off only when the index knows nothing of it (an append that
// died before its count). A count lowered by one by damage leaves a record the index counts: the
// writer's open counts it again. A record the index holds a key of, or counts at another
// generation, is kept, named by the check, and writes refuse rather than overwrite it.
TEST_F(CbaseCheck, ARecordPastTheCountThatTheIndexKnowsIsNeverCut) {
    enum Fate { kCut, kCounted, kKept };
    struct Case {
        const char* what;
        bool lowerCount; // the count one down (else a whole record 301, "10300", past the count)
        bool otherGen;   // the header's generation changed
        bool keyInTag;   // tag ID holds record 301's key
        Fate fate;
        const char* named; // what the read-only check says of it
    } cases[] = {
        {"an append that died before its count", false, false, false, kCut, "of an interrupted append"},
        {"a count one too low", true, false, false, kCounted,
         "and the index counts it: the record count is one"},
        {"a count one too low at another generation", true, true, false, kKept,
         "and the index counts 300 records: the record count may be damaged; the record is kept"},
        {"a record whose key the index holds", false, false, true, kKept,
         "and tag ID holds its key: the record count may be damaged; the record is kept"},
    };
    const auto original = cbtest::ReadBytes(dir.Path("K.DBF"));
    const auto originalIndex = cbtest::ReadBytes(dir.Path("K.CDX"));
    const size_t headerLength = original[8] | original[9] << 8,
                 recordLength = original[10] | original[11] << 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cbtest::WriteBytes(dir.Path("K.CDX"), originalIndex);
        auto b = original;
        if (c.lowerCount) {
            b[4] = static_cast<uint8_t>((300 - 1) & 0xFF);
            b[5] = static_cast<uint8_t>((300 - 1) >> 8);
        } else {
            // Record 300's bytes again as record 301 with the ID 10300, before the end marker.
            std::vector<uint8_t> rec(b.end() - 1 - recordLength, b.end() - 1);
            std::copy_n("10300", 5, rec.begin() + 1);
            b.insert(b.end() - 1, rec.begin(), rec.end());
        }
        if (c.otherGen) b[16] ^= 0x40;
        // The key goes in while the table is as it was (a writer's open of the changed table would
        // judge the record first), leaving the index's stamp as it stands.
        cbtest::WriteBytes(dir.Path("K.DBF"), original);
        if (c.keyInTag)
            WithIndex([](cbase::Cdx& cdx, cbase::CdxTag& tag) {
                ASSERT_TRUE(cdx.Insert(tag, reinterpret_cast<const uint8_t*>("10300"), 301).ok());
            });
        cbtest::WriteBytes(dir.Path("K.DBF"), b);
        const auto index = cbtest::ReadBytes(dir.Path("K.CDX"));
        std::vector<std::string> p = Problems(true);
        EXPECT_TRUE(Has(p, c.named)) << Joined(p);

        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        long records = c.lowerCount ? 299 : 300;
        EXPECT_EQ(d4reccount(d4), c.fate == kCounted ? 300 : records);
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), "99999");
        EXPECT_EQ(d4append(d4), c.fate == kKept ? CB_E_DATA : 0) << code4error_text(&c4);
        code4error_clear(&c4);
        if (c.fate == kKept) {
            EXPECT_EQ(d4reindex(d4), CB_E_DATA);
        }
        d4close(d4);
        auto after = cbtest::ReadBytes(dir.Path("K.DBF"));
        if (c.fate == kKept) {
            EXPECT_EQ(after, b);
            EXPECT_EQ(cbtest::ReadBytes(dir.Path("K.CDX")), index);
            continue;
        }
        // The new record follows the 300 there were (counted again) or the 300 kept (cut).
        EXPECT_EQ(after.size(), headerLength + 301 * recordLength + 1);
        p = Problems(true);
        EXPECT_TRUE(p.empty()) << Joined(p);
        CODE4 r;
        d4init(&r);
        DATA4* t = d4open(&r, dir.Path("K.DBF").c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(d4go(t, 300), 0);
        EXPECT_STREQ(f4str(d4field(t, "ID")), "10299");
        EXPECT_EQ(d4go(t, 301), 0);
        EXPECT_STREQ(f4str(d4field(t, "ID")), "99999");
        d4close(t);
    }
}

// A table header ahead of its index's stamp is what a writer that died between the two files
// leaves: a read-only check names it, a writer's open reindexes, and a handle that cannot
// repair it (another handle holds the header lock, no waiting) refuses to write.
TEST_F(CbaseCheck, AnIndexOutOfStepWithItsTableIsNamedRepairedOrRefused) {
    auto b = cbtest::ReadBytes(dir.Path("K.DBF"));
    b[16] ^= 0x40; // the index generation
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    std::vector<std::string> p = Problems(true);
    EXPECT_TRUE(Has(p, "K.CDX: the index matches 300 records at generation")) << Joined(p);
    EXPECT_TRUE(Has(p, "a write was interrupted; a reindex repairs it")) << Joined(p);

    cbase::TableOptions o;
    o.hooks = cb_file_platform_hooks();
    o.lockWait = false;
    std::unique_ptr<cbase::Table> t;
    ASSERT_TRUE(cbase::Table::Open(o, dir.Path("K.DBF"), &t).ok());
    EXPECT_TRUE(Problems(true).empty()) << Joined(Problems(true)); // the first open repaired it

    b = cbtest::ReadBytes(dir.Path("K.DBF"));
    b[16] ^= 0x40;
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    ASSERT_TRUE(t->dbf().LockHeader(false).ok()); // held elsewhere: the next open cannot repair
    std::unique_ptr<cbase::Table> u;
    ASSERT_TRUE(cbase::Table::Open(o, dir.Path("K.DBF"), &u).ok());
    t->dbf().UnlockHeader();
    u->AppendStart(false);
    cbase::Status st = u->Append();
    EXPECT_EQ(st.code, CB_E_INDEX);
    EXPECT_NE(st.reason.find("a write was interrupted"), std::string::npos) << st.reason;
    u->Close(false);
    t->Close(false);
    EXPECT_EQ(cbtest::ReadBytes(dir.Path("K.DBF")), b);
}

// Records another program appended without the index (a whole record and its count, nothing in
// the index) are named for what the engine can tell, by the check and by a write that cannot
// first bring the index up to date (another handle holds the header lock, no waiting).
TEST_F(CbaseCheck, RecordsAppendedBehindTheIndexAreNamedAsSuch) {
    auto b = cbtest::ReadBytes(dir.Path("K.DBF"));
    const size_t recordLength = b[10] | b[11] << 8;
    std::vector<uint8_t> rec(b.end() - 1 - recordLength, b.end() - 1);
    std::copy_n("20000", 5, rec.begin() + 1);
    b.insert(b.end() - 1, rec.begin(), rec.end());
    b[4] = static_cast<uint8_t>(301 & 0xFF);
    b[5] = static_cast<uint8_t>(301 >> 8);
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    const std::string told =
        "the table has 1 record the index does not hold (the index matches 300 records, the "
        "table holds 301); a reindex brings it up to date";
    std::vector<std::string> p = Problems(true);
    EXPECT_TRUE(Has(p, told)) << Joined(p);
    EXPECT_FALSE(Has(p, "interrupted")) << Joined(p);

    // The holder leaves the index aside, so its own open repairs nothing, and holds the lock.
    cbase::TableOptions o;
    o.hooks = cb_file_platform_hooks();
    o.lockWait = false;
    o.indexMode = CB_INDEX_IGNORED;
    std::unique_ptr<cbase::Table> holder;
    ASSERT_TRUE(cbase::Table::Open(o, dir.Path("K.DBF"), &holder).ok());
    ASSERT_TRUE(holder->dbf().LockHeader(false).ok());
    o.indexMode = CB_INDEX_REQUIRED;
    std::unique_ptr<cbase::Table> t;
    ASSERT_TRUE(cbase::Table::Open(o, dir.Path("K.DBF"), &t).ok());
    holder->dbf().UnlockHeader();
    t->AppendStart(false);
    cbase::Status st = t->Append();
    EXPECT_EQ(st.code, CB_E_INDEX);
    EXPECT_NE(st.reason.find(told), std::string::npos) << st.reason;
    t->Close(false);
    holder->Close(false);
    EXPECT_EQ(cbtest::ReadBytes(dir.Path("K.DBF")), b);
}

// A tag whose keys cannot be made over the table (here its field was renamed in the table's
// header) is named by the check, which must not call the table sound while appends fail.
TEST_F(CbaseCheck, ATagWhoseKeysCannotBeMadeIsNamed) {
    auto b = cbtest::ReadBytes(dir.Path("K.DBF"));
    ASSERT_EQ(b[32], 'I');
    b[33] = 'X'; // the field ID is now IX
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    std::vector<std::string> p = Problems(true);
    EXPECT_TRUE(Has(
        p, "K.CDX tag ID: its keys cannot be made: tag ID: the key expression \"ID\" cannot be evaluated"))
        << Joined(p);
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    EXPECT_GT(cbtest::CheckCount(d4), 0);
    d4append_start(d4, 0);
    EXPECT_EQ(d4append(d4), CB_E_EXPR);
    d4close(d4);
}

// An index file whose first writing was cut short (emptied by its creation and never written,
// or, after a power cut, zeros) never held an index: the open takes it for a missing index in
// every mode, and a new tag replaces it. A header cut short is still damage.
TEST_F(CbaseCheck, AnIndexFileThatNeverHeldAnIndexOpensAsMissing) {
    const auto index = cbtest::ReadBytes(dir.Path("K.CDX"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"empty", {}},
                 {"part of a header of zeros", std::vector<uint8_t>(300, 0)},
                 {"zeros", std::vector<uint8_t>(1536, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cbtest::WriteBytes(dir.Path("K.CDX"), c.bytes);
        CODE4 c4;
        d4init(&c4);
        EXPECT_EQ(d4open(&c4, dir.Path("K.DBF").c_str()), nullptr);
        EXPECT_EQ(code4error(&c4), CB_E_OPEN) << code4error_text(&c4);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_MISSING);
        code4error_clear(&c4);
        c4.indexMode = CB_INDEX_OPTIONAL;
        DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4index_status(d4), CB_E_OPEN);
        static const TAG4INFO tag = {"ID", "ID", nullptr, 0, 0};
        EXPECT_EQ(d4tag_add(d4, &tag), 0) << code4error_text(&c4);
        d4close(d4);
        EXPECT_TRUE(Problems(true).empty()) << Joined(Problems(true));
    }
    cbtest::WriteBytes(dir.Path("K.CDX"), std::vector<uint8_t>(index.begin(), index.begin() + 300));
    CODE4 c4;
    d4init(&c4);
    EXPECT_EQ(d4open(&c4, dir.Path("K.DBF").c_str()), nullptr);
    EXPECT_EQ(code4error(&c4), CB_E_INDEX) << code4error_text(&c4);
}

// More than one record past the count is a count that is too low: named as damage, and an
// append, which would overwrite a record, is refused.
TEST_F(CbaseCheck, MoreThanOneRecordPastTheCountIsDamageThatRefusesWrites) {
    auto b = cbtest::ReadBytes(dir.Path("K.DBF"));
    uint32_t count = b[4] | b[5] << 8;
    b[4] = static_cast<uint8_t>((count - 2) & 0xFF);
    b[5] = static_cast<uint8_t>((count - 2) >> 8);
    cbtest::WriteBytes(dir.Path("K.DBF"), b);
    std::vector<std::string> p = Problems();
    EXPECT_TRUE(Has(p, "more than one record: the record count is damaged")) << Joined(p);
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    d4append_start(d4, 0);
    f4assign(d4field(d4, "ID"), "99999");
    EXPECT_EQ(d4append(d4), CB_E_DATA);
    EXPECT_NE(std::string(code4error_text(&c4)).find("the count is damaged"), std::string::npos)
        << code4error_text(&c4);
    d4close(d4);
    EXPECT_EQ(cbtest::ReadBytes(dir.Path("K.DBF")), b);
}

// Five records past the count: with the batch mark (the count XOR 0x48435442 in bytes 24..27)
// they are an interrupted batch, which the check names and the next writer's open removes with
// the mark; the same tail without the mark, or with a mark for another count, is still damage.
TEST_F(CbaseCheck, ABatchMarkMakesTheTailAnInterruptedBatchAndNothingElseDoes) {
    struct Case {
        const char* what;
        int markFor; // the count the mark names, relative to the lowered count; -1 for none
        bool batch;
    } cases[] = {
        {"marked", 0, true},
        {"unmarked", -1, false},
        {"marked for another count", 1, false},
    };
    const auto original = cbtest::ReadBytes(dir.Path("K.DBF"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = original;
        uint32_t count = (b[4] | b[5] << 8) - 5;
        b[4] = static_cast<uint8_t>(count & 0xFF);
        b[5] = static_cast<uint8_t>(count >> 8);
        if (c.markFor >= 0) {
            uint32_t mark = (count + c.markFor) ^ 0x48435442u;
            for (int i = 0; i < 4; ++i) b[24 + i] = static_cast<uint8_t>(mark >> 8 * i);
        }
        cbtest::WriteBytes(dir.Path("K.DBF"), b);
        std::vector<std::string> p = Problems(true);
        EXPECT_EQ(Has(p, "an interrupted batch of appends; the next writer's open removes it"), c.batch)
            << Joined(p);
        EXPECT_EQ(Has(p, "the record count is damaged"), !c.batch) << Joined(p);

        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, dir.Path("K.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4reccount(d4), static_cast<long>(count));
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), "99999");
        EXPECT_EQ(d4append(d4), c.batch ? 0 : CB_E_DATA) << code4error_text(&c4);
        d4close(d4);
        auto after = cbtest::ReadBytes(dir.Path("K.DBF"));
        if (c.batch) {
            size_t headerLength = b[8] | b[9] << 8, recordLength = b[10] | b[11] << 8;
            EXPECT_EQ(after.size(), headerLength + (count + 1) * recordLength + 1);
            EXPECT_EQ(std::vector<uint8_t>(after.begin() + 24, after.begin() + 28),
                      std::vector<uint8_t>(4, 0));
            EXPECT_TRUE(Problems(true).empty()) << Joined(Problems(true));
        } else {
            EXPECT_EQ(after, b);
        }
    }
}

// M.DBF: ID C(5) tagged ID, NOTE M; three records with a memo each.
void CreateMemoTable(const std::string& path) {
    static const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}, {"NOTE", 'M', 4, 0}};
    static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}};
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4create(&c4, path.c_str(), fields, 2, tags, 1);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    for (const char* id : {"10000", "10001", "10002"}) {
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), id);
        f4assign(d4field(d4, "NOTE"), "a note");
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
    }
    ASSERT_EQ(d4close(d4), 0);
}

// Takes record 2's entry (key "10001") out of the first tag, through the engine's index layer.
void LoseIndexEntry(const std::string& path) {
    cbase::TableOptions o;
    o.hooks = cb_file_platform_hooks();
    std::unique_ptr<cbase::Table> t;
    ASSERT_TRUE(cbase::Table::Open(o, path, &t).ok());
    cbase::Cdx& index = *t->cdx();
    bool found = false;
    ASSERT_TRUE(index.Begin(true).ok());
    ASSERT_TRUE(
        index.Remove(*index.Tags().front(), reinterpret_cast<const uint8_t*>("10001"), 2, &found).ok());
    ASSERT_TRUE(found);
    ASSERT_TRUE(index.Commit().ok());
    t->Close(false);
}

// Each problem comes with the file it is in: the table's own (its end marker), its index's (a lost
// entry, or an index the open left out) and its memo file's (a next free block past the end).
// The text names that file first, so the part and the text must agree.
TEST(CbaseCheckParts, EachProblemNamesTheFileItIsIn) {
    TempDir dir;
    const std::string path = dir.Path("M.DBF"), index = dir.Path("M.CDX"), memo = dir.Path("M.FPT");
    CreateMemoTable(path);
    const auto dbf = cbtest::ReadBytes(path), cdx = cbtest::ReadBytes(index), fpt = cbtest::ReadBytes(memo);
    auto changed = [](const std::string& file, std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        cbtest::WriteBytes(file, bytes);
    };
    struct Case {
        const char* what;
        std::function<void()> harm;
        int indexMode;
        int part;
        const char* file;
    } cases[] = {
        {"the table's end marker", [&] { changed(path, dbf, dbf.size() - 1, 'x'); }, CB_INDEX_REQUIRED,
         CB_PART_TABLE, "M.DBF"},
        {"an index entry lost", [&] { LoseIndexEntry(path); }, CB_INDEX_REQUIRED, CB_PART_INDEX, "M.CDX"},
        {"an index the open left out", [&] { std::filesystem::remove(index); }, CB_INDEX_OPTIONAL,
         CB_PART_INDEX, "M.CDX"},
        // The next free block (big-endian) becomes 0x0010xxxx, far past the file's end.
        {"the memo file's next free block", [&] { changed(memo, fpt, 1, 0x10); }, CB_INDEX_REQUIRED,
         CB_PART_MEMO, "M.FPT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cbtest::WriteBytes(path, dbf);
        cbtest::WriteBytes(index, cdx);
        cbtest::WriteBytes(memo, fpt);
        c.harm();
        CODE4 c4;
        d4init(&c4);
        c4.readOnly = 1;
        c4.indexMode = c.indexMode;
        DATA4* d4 = d4open(&c4, path.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        std::vector<std::pair<int, std::string>> found;
        auto collect = [](void* ctx, int part, const char* text) {
            static_cast<std::vector<std::pair<int, std::string>>*>(ctx)->push_back({part, text});
        };
        int n = d4check(d4, collect, &found);
        EXPECT_EQ(n, static_cast<int>(found.size()));
        d4close(d4);
        ASSERT_FALSE(found.empty());
        for (const auto& f : found) {
            EXPECT_EQ(f.first, c.part) << f.second;
            EXPECT_EQ(f.second.rfind(c.file, 0), 0u) << f.second;
        }
    }
}

} // namespace
