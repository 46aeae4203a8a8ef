// The file calls an append makes, by kind, counted on their way to the in-memory file system: a
// single append keeps the whole multi-user protocol at a bounded cost, and a batch writes its
// records in large chunks, the count and the index once, when it is written out.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/support/faultfs.h"

namespace {

using cbtest::FaultFs;
using cbtest::FsOp;

// The kinds of call measured, in the order they are printed.
enum Kind { kRead, kWrite, kLock, kUnlock, kSize, kTruncate, kSync, kKinds };
const FsOp kKindOps[kKinds] = {FsOp::kRead, FsOp::kWrite,    FsOp::kLock, FsOp::kUnlock,
                               FsOp::kSize, FsOp::kTruncate, FsOp::kSync};

const FIELD4INFO kFields[] = {{"ID", 'C', 5, 0}, {"CATID", 'C', 3, 0}, {"NAME", 'C', 29, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}, {"CATID_NAME", "CATID+UPPER(NAME)", nullptr, 0, 0}};

// A table with both tags and base records, open through the in-memory files, which count every
// call by kind.
struct Table {
    FaultFs fs;
    CODE4 c4;
    DATA4* d4 = nullptr;
    int next = 0;
    // tags: how many of kTags the table has (none: no structural index).
    explicit Table(int base, int tags = 2) {
        d4init(&c4);
        c4.hooks = fs.Hooks();
        d4 = d4create(&c4, "U.DBF", kFields, 3, tags ? kTags : nullptr, tags);
        EXPECT_NE(d4, nullptr) << code4error_text(&c4);
        for (int i = 0; d4 != nullptr && i < base; ++i) Append();
        if (d4 != nullptr) {
            EXPECT_EQ(d4flush(d4), 0) << code4error_text(&c4);
        }
    }
    ~Table() {
        if (d4) d4close(d4);
    }
    // A second handle on the table, in its own context c4 and through the same files.
    DATA4* OpenAnother(CODE4* c4) {
        d4init(c4);
        c4->hooks = fs.Hooks();
        DATA4* other = d4open(c4, "U.DBF");
        EXPECT_NE(other, nullptr) << code4error_text(c4);
        return other;
    }
    void Append() {
        int i = next++ % 90000;
        char id[16], cat[16], name[32];
        std::snprintf(id, sizeof id, "%05d", 10000 + i);
        std::snprintf(cat, sizeof cat, "%03d", 100 + i % 7);
        std::snprintf(name, sizeof name, "name %d", i * 37 % 1009);
        d4append_start(d4, 0);
        d4blank(d4);
        f4assign(d4field(d4, "ID"), id);
        f4assign(d4field(d4, "CATID"), cat);
        f4assign(d4field(d4, "NAME"), name);
        EXPECT_EQ(d4append(d4), 0) << code4error_text(&c4);
    }
};

// The calls of each kind that n appends make, per append.
struct PerAppend {
    double calls[kKinds] = {};
    std::string Text() const {
        std::string s;
        for (int k = 0; k < kKinds; ++k) {
            char b[48];
            std::snprintf(b, sizeof b, "%s%s %.2f", s.empty() ? "" : ", ", cbtest::FsOpName(kKindOps[k]),
                          calls[k]);
            s += b;
        }
        return s;
    }
};

template <class Work> PerAppend Measure(Table& t, int n, Work work) {
    long before[kKinds];
    for (int k = 0; k < kKinds; ++k) before[k] = t.fs.Calls(kKindOps[k]);
    work();
    PerAppend p;
    for (int k = 0; k < kKinds; ++k) p.calls[k] = double(t.fs.Calls(kKindOps[k]) - before[k]) / n;
    return p;
}

// The multi-user protocol of one append: the header lock, the count read afresh under it, the
// index lock, the index's counter read afresh under that; then the record, the count, the
// changed index pages and the counter. Nothing else: the file's size is known while the count
// stands, and cached index pages are trusted while the counter does.
TEST(CbaseCalls, ASingleAppendTakesTheProtocolsLocksAndReadsAndNothingElse) {
    Table t(300);
    ASSERT_NE(t.d4, nullptr);
    const int n = 500;
    PerAppend p = Measure(t, n, [&] {
        for (int i = 0; i < n; ++i) t.Append();
    });
    std::printf("a single append: %s\n", p.Text().c_str());
    EXPECT_EQ(p.calls[kLock], 2.0);
    EXPECT_EQ(p.calls[kUnlock], 2.0);
    EXPECT_EQ(p.calls[kRead], 2.0);
    EXPECT_EQ(p.calls[kSize], 0.0);
    EXPECT_EQ(p.calls[kSync], 0.0);
    // The record, the count, a leaf of each tag, the counter; now and then a parent or a split.
    EXPECT_GE(p.calls[kWrite], 5.0);
    EXPECT_LE(p.calls[kWrite], 6.5);
}

// Another handle's append moves the count: the next append reads the table's size again (and the
// index's, whose counter moved).
TEST(CbaseCalls, AnAppendAfterAnotherHandlesReadsTheSizeAgain) {
    Table t(20);
    ASSERT_NE(t.d4, nullptr);
    CODE4 c4;
    DATA4* other = t.OpenAnother(&c4);
    ASSERT_NE(other, nullptr);
    d4append_start(other, 0);
    f4assign(d4field(other, "ID"), "99999");
    ASSERT_EQ(d4append(other), 0) << code4error_text(&c4);
    PerAppend p = Measure(t, 1, [&] { t.Append(); });
    EXPECT_EQ(p.calls[kSize], 2.0);
    EXPECT_EQ(d4reccount(t.d4), 22);
    d4close(other);
}

// In a batch the locks are taken once and the records and the index are written once, at the
// end: the batch mark, the records in large chunks, the count, then the index's pages.
TEST(CbaseCalls, ABatchWritesItsRecordsCountAndIndexOnce) {
    Table t(300);
    ASSERT_NE(t.d4, nullptr);
    const int n = 2000;
    long before[kKinds];
    for (int k = 0; k < kKinds; ++k) before[k] = t.fs.Calls(kKindOps[k]);
    PerAppend p = Measure(t, n, [&] {
        ASSERT_EQ(d4lock_all(t.d4), 0) << code4error_text(&t.c4);
        for (int i = 0; i < n; ++i) t.Append();
        ASSERT_EQ(d4unlock_all(t.d4), 0) << code4error_text(&t.c4);
    });
    std::printf("an append in a batch of %d: %s\n", n, p.Text().c_str());
    auto total = [&](int kind) { return t.fs.Calls(kKindOps[kind]) - before[kind]; };
    EXPECT_EQ(total(kLock), 2) << "the table's range with the header's byte, then the index";
    EXPECT_EQ(total(kUnlock), 2);
    EXPECT_EQ(total(kSize), 1);
    // The count, the index's counter, and a page the commit overwrites without holding a copy (the
    // header of a tag whose root split).
    EXPECT_GE(total(kRead), 2);
    EXPECT_LE(total(kRead), 4);
    EXPECT_EQ(total(kSync), 0);
    // The mark, the records (2000 of them, a few chunks), the count; the index's pages once each,
    // a few per hundred appends.
    EXPECT_GE(total(kWrite), 4);
    EXPECT_LE(p.calls[kWrite], 0.1);
    EXPECT_EQ(d4reccount(t.d4), 2300);
}

// The check visits every node of every tag: it reads the index in large blocks, as it reads the
// records, not one read per node. 3,000 records give each tag dozens of leaves.
TEST(CbaseCalls, TheCheckReadsTheIndexInAFewLargeReads) {
    Table t(3000);
    ASSERT_NE(t.d4, nullptr);
    CODE4 c4;
    DATA4* fresh = t.OpenAnother(&c4);
    ASSERT_NE(fresh, nullptr);
    long before = t.fs.Calls(FsOp::kRead);
    EXPECT_EQ(d4check(fresh, nullptr, nullptr), 0) << code4error_text(&c4);
    long reads = t.fs.Calls(FsOp::kRead) - before;
    std::printf("the check of 3,000 records: %ld reads\n", reads);
    // The headers and counters, then the records (about 120 KB) and the index in blocks of 64 KB.
    EXPECT_LE(reads, 16);
    d4close(fresh);
}

// The lock and unlock calls of each kind of write, by file: every lock of the protocol taken
// with one call and released with one, the whole-table lock and the header lock (whose byte
// adjoins the table's range) together in one. An extra call, a lock released and taken again
// within the write, or one left held, shows here.
TEST(CbaseCalls, EachWriteTakesEachLockOfTheProtocolWithOneCall) {
    struct Case {
        const char* what;
        std::function<void(Table&)> work;
        long dbf, cdx; // lock calls on each file, each matched by an unlock
    };
    auto ok = [](Table& t, int rc) { EXPECT_EQ(rc, 0) << code4error_text(&t.c4); };
    const Case cases[] = {
        {"a single append, flushed",
         [&](Table& t) {
             t.Append();
             ok(t, d4flush(t.d4));
         },
         1, 1},
        {"an append under the append lock, flushed after it",
         [&](Table& t) {
             ok(t, d4lock_append(t.d4));
             t.Append();
             ok(t, d4unlock_append(t.d4));
             ok(t, d4flush(t.d4));
         },
         1, 1},
        {"a batch of 50 appends",
         [&](Table& t) {
             ok(t, d4lock_all(t.d4));
             for (int i = 0; i < 50; ++i) t.Append();
             ok(t, d4unlock_all(t.d4));
             ok(t, d4flush(t.d4));
         },
         1, 1},
        {"a batch taken under the append lock",
         [&](Table& t) {
             ok(t, d4lock_append(t.d4));
             ok(t, d4lock_all(t.d4));
             t.Append();
             ok(t, d4unlock_all(t.d4));
             ok(t, d4unlock_append(t.d4));
         },
         2, 1},
        {"a nested batch",
         [&](Table& t) {
             ok(t, d4lock_all(t.d4));
             ok(t, d4lock_all(t.d4));
             t.Append();
             ok(t, d4unlock_all(t.d4));
             t.Append();
             ok(t, d4unlock_all(t.d4));
         },
         1, 1},
        {"an edit of a key, flushed",
         [&](Table& t) {
             ok(t, d4go(t.d4, 3));
             ok(t, f4assign(d4field(t.d4, "NAME"), "renamed"));
             ok(t, d4flush(t.d4));
         },
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(40);
        ASSERT_NE(t.d4, nullptr);
        t.fs.ResetCalls();
        c.work(t);
        auto locks = t.fs.CallsByFile(FsOp::kLock), unlocks = t.fs.CallsByFile(FsOp::kUnlock);
        EXPECT_EQ(locks["U.DBF"], c.dbf);
        EXPECT_EQ(locks["U.CDX"], c.cdx);
        EXPECT_EQ(unlocks, locks) << "each lock released once";
    }
}

// Whether another handle could lock the byte at offset of the file now (it takes and releases
// it).
bool Free(FaultFs& fs, const char* path, uint64_t offset) {
    const cb_file_hooks* h = fs.Hooks();
    void* file = nullptr;
    EXPECT_EQ(h->open(h->ctx, path, CB_OPEN_WRITE, &file), CB_FILE_OK);
    int rc = h->lock(h->ctx, file, offset, 1, 0);
    if (rc == CB_FILE_OK) h->unlock(h->ctx, file, offset, 1);
    h->close(h->ctx, file);
    EXPECT_TRUE(rc == CB_FILE_OK || rc == CB_FILE_LOCKED) << rc;
    return rc == CB_FILE_OK;
}

// The batch's one range holds exactly the bytes other xBase programs test: the header's and
// every record's, in the scheme of a table with a structural index and of one without, and
// nothing past either end; all of it is free again once the batch ends.
TEST(CbaseCalls, ABatchsRangeHoldsTheHeaderAndRecordBytesOfItsScheme) {
    struct Probe {
        uint64_t offset;
        bool held;
        bool pastHeader = false; // offset counts from the end of the file's header
    };
    struct Case {
        const char* what;
        int tags;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"a structural index",
         2,
         {{0x7FFFFFFE, true},    // the header
          {0x7FFFFFFD, true},    // record 1
          {0x77FFFFFF, true},    // the range's first byte, record 134,217,727
          {0x77FFFFFE, false},   // before the range
          {0x7FFFFFFF, false}}}, // after the header
        {"no index",
         0,
         {{0x40000000, true},       // the header
          {0x40000001, true},       // the range's first byte
          {0x40000000, true, true}, // record 1, at its offset in the file
          {0x7FFFFFFD, true},       // the range's last byte
          {0x3FFFFFFF, false},      // before the header
          {0x7FFFFFFE, false}}},    // after the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(5, c.tags);
        ASSERT_NE(t.d4, nullptr);
        std::vector<uint8_t> dbf = t.fs.Bytes("U.DBF");
        ASSERT_GE(dbf.size(), 32u);
        const uint64_t headerLength = dbf[8] | dbf[9] << 8;
        auto at = [&](const Probe& p) { return p.offset + (p.pastHeader ? headerLength : 0); };
        ASSERT_EQ(d4lock_all(t.d4), 0) << code4error_text(&t.c4);
        for (const Probe& p : c.probes) EXPECT_EQ(Free(t.fs, "U.DBF", at(p)), !p.held) << std::hex << at(p);
        ASSERT_EQ(d4unlock_all(t.d4), 0) << code4error_text(&t.c4);
        for (const Probe& p : c.probes) EXPECT_TRUE(Free(t.fs, "U.DBF", at(p))) << std::hex << at(p);
    }
}

// The batch's range goes as it came, whole: when the append lock taken inside the batch outlives
// it, the header's byte and the records' stay locked, and this handle still edits and appends,
// until that lock goes too. The append lock taken before the batch keeps only the header's byte.
TEST(CbaseCalls, TheAppendLockTakenInsideABatchKeepsItsRangeUntilItGoes) {
    const uint64_t header = 0x7FFFFFFE, record1 = 0x7FFFFFFD;
    Table t(5);
    ASSERT_NE(t.d4, nullptr);
    ASSERT_EQ(d4lock_all(t.d4), 0) << code4error_text(&t.c4);
    ASSERT_EQ(d4lock_append(t.d4), 0) << code4error_text(&t.c4);
    ASSERT_EQ(d4unlock_all(t.d4), 0) << code4error_text(&t.c4);
    EXPECT_FALSE(Free(t.fs, "U.DBF", header));
    EXPECT_FALSE(Free(t.fs, "U.DBF", record1));
    ASSERT_EQ(d4go(t.d4, 1), 0) << code4error_text(&t.c4);
    ASSERT_EQ(f4assign(d4field(t.d4, "NAME"), "edited"), 0) << code4error_text(&t.c4);
    ASSERT_EQ(d4flush(t.d4), 0) << code4error_text(&t.c4);
    t.Append();
    ASSERT_EQ(d4lock_all(t.d4), 0) << "the kept range serves a new batch: " << code4error_text(&t.c4);
    ASSERT_EQ(d4unlock_all(t.d4), 0) << code4error_text(&t.c4);
    EXPECT_FALSE(Free(t.fs, "U.DBF", record1));
    ASSERT_EQ(d4unlock_append(t.d4), 0) << code4error_text(&t.c4);
    EXPECT_TRUE(Free(t.fs, "U.DBF", header));
    EXPECT_TRUE(Free(t.fs, "U.DBF", record1));
    EXPECT_EQ(d4reccount(t.d4), 6);
    EXPECT_EQ(d4check(t.d4, nullptr, nullptr), 0) << code4error_text(&t.c4);

    ASSERT_EQ(d4lock_append(t.d4), 0) << code4error_text(&t.c4);
    ASSERT_EQ(d4lock_all(t.d4), 0) << code4error_text(&t.c4);
    ASSERT_EQ(d4unlock_all(t.d4), 0) << code4error_text(&t.c4);
    EXPECT_TRUE(Free(t.fs, "U.DBF", record1));
    EXPECT_FALSE(Free(t.fs, "U.DBF", header));
    ASSERT_EQ(d4unlock_append(t.d4), 0) << code4error_text(&t.c4);
    EXPECT_TRUE(Free(t.fs, "U.DBF", header));
}

} // namespace
