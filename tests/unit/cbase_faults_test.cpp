// The engine through replaced file hooks (the in-memory files of tests/support/faultfs.h): a
// failed write leaves consistent, readable tables and a recorded error; a flush syncs each
// changed file once. Through the platform's: a write waits for another handle's lock, or fails
// at once when told not to wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "cbase/cbase.h"
#include "cbase/dbf.h"
#include "cbase/file.h"
#include "tests/support/faultfs.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::FaultFs;
using cbtest::FsOp;
using cbtest::TempDir;
using cbtest::Trimmed;

using Files = std::map<std::string, std::vector<uint8_t>>;

const FIELD4INFO kFields[] = {{"ID", 'C', 5, 0}, {"NAME", 'C', 29, 0}, {"NOTE", 'M', 4, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}, {"NAME", "UPPER(NAME)", nullptr, 0, 0}};

// A table of n records with a memo file and two tags, closed; through the platform's files
// when fs is null.
void MakeTable(const std::string& path, int n, FaultFs* fs = nullptr) {
    CODE4 c4;
    d4init(&c4);
    if (fs) c4.hooks = fs->Hooks();
    DATA4* d4 = d4create(&c4, path.c_str(), kFields, 3, kTags, 2);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    for (int i = 0; i < n; ++i) {
        d4append_start(d4, 0);
        d4blank(d4);
        f4assign(d4field(d4, "ID"), std::to_string(10000 + i).c_str());
        f4assign(d4field(d4, "NAME"), ("name " + std::to_string(i % 7)).c_str());
        if (i % 3 == 0) f4assign(d4field(d4, "NOTE"), ("memo " + std::to_string(i)).c_str());
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
    }
    d4close(d4);
}

// The files of such a table, made in memory: the starting point of each run.
Files MasterFiles(const std::string& path, int n) {
    FaultFs fs;
    MakeTable(path, n, &fs);
    return fs.Snapshot();
}

void Load(FaultFs& fs, const Files& files) {
    for (const auto& f : files) fs.Put(f.first, f.second);
}

// A context whose files are fs's.
void Init(CODE4* c4, const FaultFs& fs) {
    d4init(c4);
    c4->hooks = fs.Hooks();
}

// The work whose writes are failed one by one: an edit of a key and a memo, then an append.
void Work(DATA4* d4) {
    d4tag_select(d4, d4tag(d4, "ID"));
    if (d4seek(d4, "10005") != 0) return;
    f4assign(d4field(d4, "NAME"), "renamed");
    f4assign(d4field(d4, "NOTE"), "a new memo");
    if (d4flush(d4) != 0) return;
    d4append_start(d4, 0);
    d4blank(d4);
    f4assign(d4field(d4, "ID"), "20000");
    f4assign(d4field(d4, "NAME"), "appended");
    d4append(d4);
}

TEST(CbaseFaults, EveryFailedWriteLeavesConsistentReadableTables) {
    const std::string p = "T.DBF";
    // Enough records for several leaves, so updates touch more than one page.
    const Files master = MasterFiles(p, 300);
    // Count the writes the work makes when nothing fails.
    long total = 0;
    {
        FaultFs f;
        Load(f, master);
        CODE4 c4;
        Init(&c4, f);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr);
        Work(d4);
        ASSERT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        d4close(d4);
        total = f.Calls(FsOp::kWrite);
    }
    ASSERT_GT(total, 5);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n) + " of " + std::to_string(total));
        FaultFs f;
        Load(f, master);
        f.FailNth(FsOp::kWrite, n, CB_FILE_FULL, false);
        CODE4 c4;
        Init(&c4, f);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr);
        Work(d4);
        d4close(d4);
        EXPECT_EQ(code4error(&c4), CB_E_WRITE);
        EXPECT_NE(std::string(code4error_text(&c4)).find("the disk is full"), std::string::npos)
            << code4error_text(&c4);
        // The next run, where nothing fails: the tables open, agree with each other, and hold
        // either the old or the new state of each change.
        f.Restart();
        CODE4 after;
        Init(&after, f);
        d4 = d4open(&after, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&after);
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
        long count = d4reccount(d4);
        EXPECT_TRUE(count == 300 || count == 301) << count;
        d4tag_select(d4, d4tag(d4, "ID"));
        ASSERT_EQ(d4seek(d4, "10005"), 0);
        std::string name = Trimmed(d4field(d4, "NAME")), note = f4memo_str(d4field(d4, "NOTE"));
        EXPECT_TRUE((name == "name 5" && note == "") || (name == "renamed" && note == "a new memo"))
            << name << "/" << note;
        EXPECT_EQ(cbtest::Walk(d4).size(), static_cast<size_t>(count));
        d4close(d4);
    }
}

// A batch of appends, with an edit of a key of one of them, whose writes fail one by one: the handle
// that made it, without a reopen's repair, is left with a table and index that agree, holding
// the records before the batch and a prefix of the batch's appends (the whole batch when its
// write-out succeeds).
TEST(CbaseFaults, EveryFailedWriteOfABatchLeavesTheHandlesTableAndIndexAgreeing) {
    const std::string p = "T.DBF";
    const Files master = MasterFiles(p, 300);
    const int appends = 12;
    auto run = [&](long failAt, long* writes) {
        FaultFs f;
        Load(f, master);
        if (failAt > 0) f.FailNth(FsOp::kWrite, failAt, CB_FILE_FULL, false);
        CODE4 c4;
        Init(&c4, f);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr);
        d4lock_all(d4);
        // As a caller does, the batch stops at the first error.
        for (int i = 0; i < appends && code4error(&c4) == 0; ++i) {
            if (d4append_start(d4, 0) != 0) break;
            d4blank(d4);
            f4assign(d4field(d4, "ID"), std::to_string(20000 + i).c_str());
            f4assign(d4field(d4, "NAME"), ("batch " + std::to_string(i % 5)).c_str());
            if (i % 4 == 0) f4assign(d4field(d4, "NOTE"), ("batch memo " + std::to_string(i)).c_str());
            d4append(d4);
            // An edit of a key of the record just appended (no move in between), written by the
            // next append_start.
            if (i == appends / 2) f4assign(d4field(d4, "NAME"), "edited in the batch");
        }
        d4unlock_all(d4);
        *writes = f.Calls(FsOp::kWrite);
        if (failAt > 0) {
            EXPECT_EQ(code4error(&c4), CB_E_WRITE) << code4error_text(&c4);
        } else {
            EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        }
        code4error_clear(&c4);
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
        long count = d4reccount(d4);
        EXPECT_GE(count, 300);
        EXPECT_LE(count, 300 + appends);
        if (failAt <= 0) {
            EXPECT_EQ(count, 300 + appends);
        }
        d4tag_select(d4, d4tag(d4, "ID"));
        for (long r = 301; r <= count; ++r) {
            EXPECT_EQ(d4seek(d4, std::to_string(20000 + r - 301).c_str()), 0) << r;
            EXPECT_EQ(d4recno(d4), r);
        }
        EXPECT_EQ(cbtest::Walk(d4).size(), static_cast<size_t>(count));
        d4close(d4);
    };
    long total = 0;
    run(-1, &total);
    ASSERT_GT(total, 2 * appends);
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE("failing write " + std::to_string(n) + " of " + std::to_string(total));
        long writes = 0;
        run(n, &writes);
    }
}

TEST(CbaseFaults, ReadOnlyFileRefusesWritesWithAReason) {
    const std::string p = "RO.DBF";
    FaultFs f;
    Load(f, MasterFiles(p, 3));
    f.FailNth(FsOp::kWrite, 1, CB_FILE_ACCESS, false);
    CODE4 c4;
    Init(&c4, f);
    DATA4* d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr);
    d4top(d4);
    f4assign(d4field(d4, "ID"), "99999");
    EXPECT_EQ(d4flush(d4), CB_E_WRITE);
    EXPECT_NE(std::string(code4error_text(&c4)).find("access is denied"), std::string::npos)
        << code4error_text(&c4);
    d4close(d4);
}

// Each failing write gives its operation's code and the file-level cause of the failure.
TEST(CbaseFaults, FailedWritesCarryTheirCause) {
    struct Case {
        int fileCode;
        int cause;
    } cases[] = {
        {CB_FILE_ACCESS, CB_CAUSE_DENIED}, {CB_FILE_FULL, CB_CAUSE_FULL},  {CB_FILE_IO, CB_CAUSE_IO},
        {CB_FILE_LOCKED, CB_CAUSE_LOCKED}, {CB_FILE_BAD_ARG, CB_CAUSE_IO}, {CB_FILE_IN_USE, CB_CAUSE_IN_USE},
    };
    const std::string p = "C.DBF";
    const Files master = MasterFiles(p, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileCode);
        FaultFs f;
        Load(f, master);
        f.FailNth(FsOp::kWrite, 1, c.fileCode, false);
        CODE4 c4;
        Init(&c4, f);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_NONE);
        d4top(d4);
        f4assign(d4field(d4, "NAME"), "changed");
        EXPECT_EQ(d4flush(d4), CB_E_WRITE);
        EXPECT_EQ(code4error(&c4), CB_E_WRITE);
        EXPECT_EQ(code4error_cause(&c4), c.cause) << code4error_text(&c4);
        code4error_clear(&c4);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_NONE);
        d4close(d4);
    }
}

// Files that cannot be opened for writing (read-only ones, or ones another program lets others
// only read) open for reading, each of the three; a write is then refused as a write to a
// read-only table.
TEST(CbaseFaults, FilesDeniedForWritingOpenReadOnly) {
    const std::string p = "D.DBF";
    const Files master = MasterFiles(p, 3);
    for (int deny : {CB_FILE_ACCESS, CB_FILE_IN_USE}) {
        SCOPED_TRACE(deny);
        FaultFs f;
        Load(f, master);
        f.DenyOpens(CB_OPEN_WRITE, deny);
        CODE4 c4;
        Init(&c4, f);
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(f.OpenHandles(), 3); // the table, its index and its memo file
        ASSERT_EQ(d4top(d4), 0);
        EXPECT_EQ(std::string(f4memo_str(d4field(d4, "NOTE"))), "memo 0");
        f4assign(d4field(d4, "NAME"), "changed");
        EXPECT_EQ(d4flush(d4), CB_E_WRITE);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_READ_ONLY) << code4error_text(&c4);
        code4error_clear(&c4);
        const TAG4INFO more = {"NAME2", "NAME", nullptr, 0, 0};
        EXPECT_EQ(d4tag_add(d4, &more), CB_E_WRITE);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_READ_ONLY) << code4error_text(&c4);
        code4error_clear(&c4);
        EXPECT_EQ(d4close(d4), 0);
        EXPECT_EQ(f.Calls(FsOp::kWrite), 0);
        EXPECT_EQ(f.Snapshot(), master);
    }
}

// One change and its flush, and the syncs it makes of each file.
struct SyncStep {
    const char* what;
    void (*change)(DATA4*);
    std::map<std::string, long> syncs;
};

// Each step on the table in turn, from its first record.
void ExpectSyncs(FaultFs& f, CODE4* c4, DATA4* d4, const std::vector<SyncStep>& steps) {
    for (const SyncStep& s : steps) {
        SCOPED_TRACE(s.what);
        d4top(d4);
        f.ResetCalls();
        s.change(d4);
        ASSERT_EQ(d4flush(d4), 0) << code4error_text(c4);
        EXPECT_EQ(f.CallsByFile(FsOp::kSync), s.syncs);
    }
}

TEST(CbaseFaults, FlushSyncsEachChangedFileOnce) {
    const std::string p = "S.DBF";
    FaultFs f;
    Load(f, MasterFiles(p, 20));
    CODE4 c4;
    Init(&c4, f);
    DATA4* d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr);
    ExpectSyncs(f, &c4, d4,
                {
                    {"nothing changed", [](DATA4*) {}, {}},
                    {"a key and a memo",
                     [](DATA4* d) {
                         f4assign(d4field(d, "NAME"), "other");
                         f4assign(d4field(d, "NOTE"), "other memo");
                     },
                     {{"S.DBF", 1}, {"S.CDX", 1}, {"S.FPT", 1}}},
                    {"deletion only", [](DATA4* d) { d4delete(d); }, {{"S.DBF", 1}}},
                    {"an append",
                     [](DATA4* d) {
                         d4append_start(d, 0);
                         f4assign(d4field(d, "ID"), "30000");
                         d4append(d);
                     },
                     {{"S.DBF", 1}, {"S.CDX", 1}}},
                });
    // No syncs at all when the context says so.
    c4.fsyncOnFlush = 0;
    d4close(d4);
    d4 = d4open(&c4, p.c_str());
    d4top(d4);
    f.ResetCalls();
    f4assign(d4field(d4, "NAME"), "again");
    EXPECT_EQ(d4flush(d4), 0);
    EXPECT_TRUE(f.CallsByFile(FsOp::kSync).empty());
    d4close(d4);
}

// With the writes ordered against power cuts, each write that a later one relies on is synced
// first: a memo's blocks, then its file before the record; a key edit's generation, then the
// table before the index pages, then those pages before the stamp (which the flush syncs); an
// append's record, then its count with the table, then the index pages; a batch's mark, then
// its records, then its count. An edit of no key syncs as the default does; so does a flush with
// nothing to write.
TEST(CbaseFaults, OrderedWritesSyncWhatALaterWriteReliesOn) {
    const std::string p = "S.DBF";
    FaultFs f;
    Load(f, MasterFiles(p, 20));
    CODE4 c4;
    Init(&c4, f);
    c4.fsyncOnFlush = CB_FSYNC_ORDERED;
    DATA4* d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr);
    ExpectSyncs(f, &c4, d4,
                {
                    {"nothing changed", [](DATA4*) {}, {}},
                    {"a key and a memo",
                     [](DATA4* d) {
                         f4assign(d4field(d, "NAME"), "ordered");
                         f4assign(d4field(d, "NOTE"), "an ordered memo");
                     },
                     {{"S.DBF", 2}, {"S.CDX", 2}, {"S.FPT", 2}}},
                    {"no key", [](DATA4* d) { d4delete(d); }, {{"S.DBF", 1}}},
                    {"an append",
                     [](DATA4* d) {
                         d4append_start(d, 0);
                         f4assign(d4field(d, "ID"), "30001");
                         d4append(d);
                     },
                     {{"S.DBF", 2}, {"S.CDX", 2}}},
                    // The mark, the records, the count with the table; the index pages, the stamp.
                    {"a batch of appends",
                     [](DATA4* d) {
                         d4lock_all(d);
                         for (const char* id : {"30002", "30003"}) {
                             d4append_start(d, 0);
                             f4assign(d4field(d, "ID"), id);
                             d4append(d);
                         }
                         d4unlock_all(d);
                     },
                     {{"S.DBF", 3}, {"S.CDX", 2}}},
                });
    d4close(d4);
}

// Another handle holds the table's header lock, as FoxPro does while it appends.
TEST(CbaseFaults, AppendWaitsForAnotherHandlesLock) {
    TempDir dir;
    std::string p = dir.Path("L.DBF");
    MakeTable(p, 2);
    cbase::Dbf other;
    ASSERT_TRUE(other.Open(cb_file_platform_hooks(), p, false).ok());
    ASSERT_TRUE(other.LockHeader(false).ok());

    // Told not to wait, the append fails at once and says why.
    {
        CODE4 c4;
        d4init(&c4);
        c4.lockWaitForever = 0;
        DATA4* d4 = d4open(&c4, p.c_str());
        ASSERT_NE(d4, nullptr);
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), "40000");
        EXPECT_EQ(d4append(d4), CB_E_LOCK);
        EXPECT_NE(std::string(code4error_text(&c4)).find("locked by another user"), std::string::npos)
            << code4error_text(&c4);
        EXPECT_EQ(d4reccount(d4), 2);
        d4close(d4);
    }
    // By default it waits until the lock is released.
    std::atomic<int> result{-100};
    std::thread writer([&] {
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, p.c_str());
        if (d4 == nullptr) return;
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), "40001");
        result = d4append(d4);
        d4close(d4);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(result.load(), -100); // still waiting
    ASSERT_TRUE(other.UnlockHeader().ok());
    writer.join();
    EXPECT_EQ(result.load(), 0);
    other.Close();
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4open(&c4, p.c_str());
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(d4reccount(d4), 3);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
}

} // namespace
