// Several handles and several processes on one table: the record lock of the first change, the
// fresh copy it works on, and readers that see what others flushed. The processes are copies of
// this program started with "--child ROLE ..." (see main), natively and under Wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cbase_testutil.h"
#include "child_process.h"

namespace {

using cbtest::TempDir;

// ---- The tables ----

// One record of three counters: each editor owns one, and both add to TOTAL.
const FIELD4INFO kCounterFields[] = {{"A", 'N', 10, 0}, {"B", 'N', 10, 0}, {"TOTAL", 'N', 10, 0}};
// Records keyed by ID, for appenders and readers.
const FIELD4INFO kKeyedFields[] = {{"ID", 'C', 8, 0}, {"NAME", 'C', 20, 0}};
const TAG4INFO kKeyedTags[] = {{"ID", "ID", nullptr, 0, 0}};

std::string IdText(long id) {
    char b[16];
    std::snprintf(b, sizeof b, "%08ld", id);
    return b;
}

std::string NameOf(long id) { return "name " + IdText(id); }

long Number(FIELD4* f) { return std::atol(f4str(f)); }

void CreateCounters(const std::string& path) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, path.c_str(), kCounterFields, 3, nullptr, 0);
    ASSERT_NE(d, nullptr) << code4error_text(&c4);
    ASSERT_EQ(d4append_start(d, 0), 0);
    d4blank(d);
    for (const char* f : {"A", "B", "TOTAL"}) f4assign(d4field(d, f), "0");
    ASSERT_EQ(d4append(d), 0);
    ASSERT_EQ(d4close(d), 0);
}

void CreateKeyed(const std::string& path) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, path.c_str(), kKeyedFields, 2, kKeyedTags, 1);
    ASSERT_NE(d, nullptr) << code4error_text(&c4);
    ASSERT_EQ(d4close(d), 0);
}

int AppendKeyed(DATA4* d, long id) {
    if (d4append_start(d, 0) != 0) return -1;
    d4blank(d);
    f4assign(d4field(d, "ID"), IdText(id).c_str());
    f4assign(d4field(d, "NAME"), NameOf(id).c_str());
    int rc = d4append(d);
    return rc != 0 ? rc : d4flush(d);
}

// ---- The children: each returns its exit code, 0 when everything held ----

int Failed(CODE4* c4, const std::string& what) {
    std::fprintf(stderr, "child: %s (%s)\n", what.c_str(), code4error_text(c4));
    return 1;
}

// Progress of a writer, for its reader: the number of records flushed, as 10 digits.
void WriteProgress(const std::string& path, long n) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr) return;
    std::fprintf(f, "%010ld", n);
    std::fclose(f);
}

long ReadProgress(const std::string& path) {
    char b[11] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    size_t got = std::fread(b, 1, 10, f);
    std::fclose(f);
    if (got != 10) return -1;
    for (int i = 0; i < 10; ++i)
        if (b[i] < '0' || b[i] > '9') return -1;
    return std::atol(b);
}

// edit PATH FIELD N: N times, the record afresh, its own field one up and TOTAL one up.
int ChildEdit(const std::string& path, const std::string& field, long n) {
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0;
    DATA4* d = d4open(&c4, path.c_str());
    if (d == nullptr) return Failed(&c4, "open");
    FIELD4 *own = d4field(d, field.c_str()), *total = d4field(d, "TOTAL");
    for (long i = 1; i <= n; ++i) {
        if (d4go(d, 1) != 0) return Failed(&c4, "go");
        if (Number(own) != i - 1)
            return Failed(&c4, field + " reads " + std::to_string(Number(own)) + " before edit " +
                                   std::to_string(i));
        if (f4assign(own, std::to_string(i).c_str()) != 0) return Failed(&c4, "assign");
        long t = Number(total);
        if (f4assign(total, std::to_string(t + 1).c_str()) != 0) return Failed(&c4, "assign TOTAL");
        if (d4flush(d) != 0) return Failed(&c4, "flush");
    }
    return d4close(d) == 0 ? 0 : Failed(&c4, "close");
}

// append PATH FIRST N: N records with the IDs FIRST, FIRST + 1, ..., each flushed.
int ChildAppend(const std::string& path, long first, long n, const std::string& progress) {
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0;
    DATA4* d = d4open(&c4, path.c_str());
    if (d == nullptr) return Failed(&c4, "open");
    for (long i = 0; i < n; ++i) {
        if (AppendKeyed(d, first + i) != 0) return Failed(&c4, "append " + std::to_string(first + i));
        if (!progress.empty()) WriteProgress(progress, i + 1);
    }
    return d4close(d) == 0 ? 0 : Failed(&c4, "close");
}

// batch PATH FIRST N SIZE: N records with the IDs FIRST, FIRST + 1, ..., SIZE at a time under
// the table lock.
int ChildBatch(const std::string& path, long first, long n, long size) {
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0;
    DATA4* d = d4open(&c4, path.c_str());
    if (d == nullptr) return Failed(&c4, "open");
    for (long i = 0; i < n; i += size) {
        if (d4lock_all(d) != 0) return Failed(&c4, "table lock");
        for (long j = i; j < n && j < i + size; ++j)
            if (AppendKeyed(d, first + j) != 0) return Failed(&c4, "append " + std::to_string(first + j));
        if (d4unlock_all(d) != 0) return Failed(&c4, "table unlock");
    }
    return d4close(d) == 0 ? 0 : Failed(&c4, "close");
}

// read PATH N PROGRESS: until the writer has flushed N records, seeks the newest record the
// writer had flushed before the seek began, and one before it; each must be found, whole.
int ChildRead(const std::string& path, long n, const std::string& progress) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4open(&c4, path.c_str());
    if (d == nullptr) return Failed(&c4, "open");
    d4tag_select(d, d4tag(d, "ID"));
    FIELD4* name = d4field(d, "NAME");
    long seeks = 0;
    for (long round = 0; round < 5000000; ++round) {
        long flushed = ReadProgress(progress);
        if (flushed < 0) continue;
        for (long id : {flushed, flushed / 2 + 1}) {
            if (id < 1 || id > flushed) continue;
            int rc = d4seek(d, IdText(id).c_str());
            if (rc != 0)
                return Failed(&c4, "record " + std::to_string(id) + " of " + std::to_string(flushed) +
                                       " flushed: seek gives " + std::to_string(rc));
            if (NameOf(id) != std::string(f4str(name)).substr(0, NameOf(id).size()))
                return Failed(&c4, "record " + std::to_string(id) + " reads \"" + f4str(name) + "\"");
            ++seeks;
        }
        if (flushed >= n) break;
    }
    std::fprintf(stderr, "child: %ld seeks\n", seeks);
    return d4close(d) == 0 && seeks > 0 ? 0 : Failed(&c4, "close");
}

// check PATH ROUNDS: the check, again and again while others write; it must find nothing.
int ChildCheck(const std::string& path, long rounds) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4open(&c4, path.c_str());
    if (d == nullptr) return Failed(&c4, "open");
    std::string first;
    auto report = [](void* ctx, int, const char* p) {
        std::string& f = *static_cast<std::string*>(ctx);
        if (f.empty()) f = p;
    };
    for (long i = 0; i < rounds; ++i) {
        int n = d4check(d, report, &first);
        if (n != 0)
            return Failed(&c4,
                          "check round " + std::to_string(i) + " gives " + std::to_string(n) + ": " + first);
    }
    return d4close(d) == 0 ? 0 : Failed(&c4, "close");
}

int RunChild(int argc, char** argv) {
    std::vector<std::string> a(argv + 2, argv + argc);
    if (a.size() == 4 && a[0] == "edit") return ChildEdit(a[1], a[2], std::atol(a[3].c_str()));
    if (a.size() == 4 && a[0] == "append")
        return ChildAppend(a[1], std::atol(a[2].c_str()), std::atol(a[3].c_str()), "");
    if (a.size() == 5 && a[0] == "write")
        return ChildAppend(a[1], std::atol(a[2].c_str()), std::atol(a[3].c_str()), a[4]);
    if (a.size() == 5 && a[0] == "batch")
        return ChildBatch(a[1], std::atol(a[2].c_str()), std::atol(a[3].c_str()), std::atol(a[4].c_str()));
    if (a.size() == 4 && a[0] == "read") return ChildRead(a[1], std::atol(a[2].c_str()), a[3]);
    if (a.size() == 3 && a[0] == "check") return ChildCheck(a[1], std::atol(a[2].c_str()));
    std::fprintf(stderr, "child: unknown role\n");
    return 2;
}

// ---- Two handles in one process (each in its own context) ----

class CbaseShare : public ::testing::Test {
protected:
    void SetUp() override {
        d4init(&c4a_);
        d4init(&c4b_);
        c4b_.lockWaitForever = 0;
        path_ = dir_.Path("KEYED.DBF");
        CreateKeyed(path_);
        DATA4* d = d4open(&c4a_, path_.c_str());
        ASSERT_NE(d, nullptr);
        for (long id = 1; id <= 3; ++id) ASSERT_EQ(AppendKeyed(d, id), 0);
        ASSERT_EQ(d4close(d), 0);
        a_ = d4open(&c4a_, path_.c_str());
        b_ = d4open(&c4b_, path_.c_str());
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
    }
    void TearDown() override {
        if (a_) d4close(a_);
        if (b_) d4close(b_);
    }
    std::string Name(DATA4* d) {
        std::string s = f4str(d4field(d, "NAME"));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    TempDir dir_;
    CODE4 c4a_, c4b_;
    std::string path_;
    DATA4 *a_ = nullptr, *b_ = nullptr;
};

TEST_F(CbaseShare, FirstChangeLocksTheRecordUntilItIsWritten) {
    ASSERT_EQ(d4go(a_, 2), 0);
    ASSERT_EQ(d4go(b_, 2), 0);
    ASSERT_EQ(f4assign(d4field(a_, "NAME"), "by a"), 0);
    // b does not wait: its change fails at once, names the lock, and changes nothing.
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "by b"), CB_E_LOCK);
    EXPECT_EQ(code4error_cause(&c4b_), CB_CAUSE_LOCKED);
    EXPECT_EQ(Name(b_), NameOf(2));
    code4error_clear(&c4b_);
    d4delete(b_);
    EXPECT_EQ(code4error(&c4b_), CB_E_LOCK);
    EXPECT_EQ(d4deleted(b_), 0);
    code4error_clear(&c4b_);
    // Another record is free; so is this one once a has written its change by moving.
    ASSERT_EQ(d4go(b_, 3), 0);
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "three by b"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    ASSERT_EQ(d4go(a_, 1), 0);
    ASSERT_EQ(d4go(b_, 2), 0);
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "by b"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    EXPECT_EQ(code4error(&c4b_), 0);
    ASSERT_EQ(d4go(a_, 3), 0);
    EXPECT_EQ(Name(a_), "three by b");
}

TEST_F(CbaseShare, ChangeAppliesToTheRecordAsAnotherHandleLeftIt) {
    ASSERT_EQ(d4go(a_, 1), 0);
    ASSERT_EQ(d4go(b_, 1), 0);
    // b changes NAME; a, positioned before that, then changes ID: both changes stay.
    ASSERT_EQ(f4assign(d4field(b_, "NAME"), "renamed"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    ASSERT_EQ(f4assign(d4field(a_, "ID"), IdText(7).c_str()), 0);
    EXPECT_EQ(Name(a_), "renamed"); // the fresh copy
    ASSERT_EQ(d4flush(a_), 0);
    d4tag_select(b_, d4tag(b_, "ID"));
    ASSERT_EQ(d4seek(b_, IdText(7).c_str()), 0);
    EXPECT_EQ(d4recno(b_), 1);
    EXPECT_EQ(Name(b_), "renamed");
    EXPECT_NE(d4seek(b_, IdText(1).c_str()), 0);
}

TEST_F(CbaseShare, BuffersThatWillNotBeWrittenTakeNoLock) {
    // a new record, and a change made while the context holds an error
    ASSERT_EQ(d4go(a_, 1), 0);
    ASSERT_EQ(d4append_start(a_, 0), 0);
    ASSERT_EQ(f4assign(d4field(a_, "NAME"), "new"), 0);
    ASSERT_EQ(d4go(b_, 1), 0);
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "b"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    EXPECT_EQ(d4field(a_, "NOSUCH"), nullptr);
    ASSERT_EQ(d4go(b_, 2), 0); // a's context holds an error from here
    EXPECT_EQ(d4top(a_), CB_E_FAIL);
    code4error_clear(&c4a_);
    ASSERT_EQ(d4go(a_, 2), 0);
    EXPECT_EQ(d4field(a_, "NOSUCH"), nullptr);
    EXPECT_EQ(f4assign(d4field(a_, "NAME"), "never written"), 0);
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "b two"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    EXPECT_EQ(code4error(&c4b_), 0);
}

// A batch's two locks are one range of the platform's locks, and a range goes whole: the append
// lock taken inside the batch keeps the records locked against the other handle after the batch,
// while this handle, whose own range covers them, still edits, appends and batches (a Windows
// handle that locked a byte it holds would fail on its own lock), until the append lock goes.
TEST_F(CbaseShare, TheAppendLockTakenInsideABatchKeepsTheBatchsLocksUntilItGoes) {
    ASSERT_EQ(d4lock_all(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4lock_append(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4unlock_all(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4go(b_, 2), 0);
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "by b"), CB_E_LOCK);
    code4error_clear(&c4b_);
    EXPECT_EQ(d4lock_append(b_), CB_E_LOCK);
    code4error_clear(&c4b_);
    ASSERT_EQ(d4go(a_, 2), 0);
    ASSERT_EQ(f4assign(d4field(a_, "NAME"), "by a"), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4flush(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(AppendKeyed(a_, 4), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4lock_all(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(AppendKeyed(a_, 5), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4unlock_all(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4unlock_append(a_), 0) << code4error_text(&c4a_);
    ASSERT_EQ(d4go(b_, 2), 0);
    EXPECT_EQ(Name(b_), "by a");
    EXPECT_EQ(f4assign(d4field(b_, "NAME"), "by b"), 0) << code4error_text(&c4b_);
    ASSERT_EQ(d4flush(b_), 0) << code4error_text(&c4b_);
    EXPECT_EQ(d4reccount(b_), 5);
    ASSERT_EQ(d4lock_all(b_), 0) << "nothing of a's is left held: " << code4error_text(&c4b_);
    ASSERT_EQ(d4unlock_all(b_), 0);
    EXPECT_EQ(d4check(b_, nullptr, nullptr), 0) << code4error_text(&c4b_);
}

TEST_F(CbaseShare, PositionsSeeWhatAnotherHandleFlushed) {
    d4tag_select(a_, d4tag(a_, "ID"));
    ASSERT_EQ(d4top(a_), 0);
    ASSERT_EQ(d4seek(a_, IdText(3).c_str()), 0);
    // an append: found by a seek and by a step along the tag, without a new listing
    ASSERT_EQ(AppendKeyed(b_, 4), 0);
    ASSERT_EQ(d4skip(a_, 1), 0);
    EXPECT_EQ(Name(a_), NameOf(4));
    ASSERT_EQ(AppendKeyed(b_, 5), 0);
    ASSERT_EQ(d4seek(a_, IdText(5).c_str()), 0);
    EXPECT_EQ(d4recno(a_), 5);
    // in record order too
    d4tag_select(a_, nullptr);
    ASSERT_EQ(AppendKeyed(b_, 6), 0);
    ASSERT_EQ(d4skip(a_, 1), 0);
    EXPECT_EQ(d4recno(a_), 6);
    // an edit that moves no change marker: seen by the next positioning call
    ASSERT_EQ(d4go(b_, 2), 0);
    ASSERT_EQ(f4assign(d4field(b_, "NAME"), "edited"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    ASSERT_EQ(d4go(a_, 2), 0);
    EXPECT_EQ(Name(a_), "edited");
    ASSERT_EQ(f4assign(d4field(b_, "NAME"), "edited again"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    ASSERT_EQ(d4skip(a_, 0), 0);
    EXPECT_EQ(Name(a_), "edited again");
    d4tag_select(a_, d4tag(a_, "ID"));
    ASSERT_EQ(f4assign(d4field(b_, "NAME"), "third edit"), 0);
    ASSERT_EQ(d4flush(b_), 0);
    ASSERT_EQ(d4seek(a_, IdText(2).c_str()), 0);
    EXPECT_EQ(Name(a_), "third edit");
    EXPECT_EQ(code4error(&c4a_), 0);
}

// Cached steps see what the other handle flushed before the positioning call their walk began
// with: edits (which move no marker) of records an earlier cached walk had read, and appends.
TEST_F(CbaseShare, CachedStepsSeeWhatWasFlushedBeforeTheirWalkBegan) {
    auto walk = [&](bool seek) {
        std::vector<std::string> names;
        for (int r = seek ? d4seek(a_, IdText(1).c_str()) : d4top(a_); r == 0 && !d4eof(a_);
             r = d4skip_cached(a_, 1))
            names.push_back(Name(a_));
        return names;
    };
    auto edit = [&](long recno, const char* name) {
        ASSERT_EQ(d4go(b_, recno), 0);
        ASSERT_EQ(f4assign(d4field(b_, "NAME"), name), 0);
        ASSERT_EQ(d4flush(b_), 0);
    };
    d4tag_select(a_, d4tag(a_, "ID"));
    EXPECT_EQ(walk(true), (std::vector<std::string>{NameOf(1), NameOf(2), NameOf(3)}));
    edit(3, "edited");
    EXPECT_EQ(walk(true), (std::vector<std::string>{NameOf(1), NameOf(2), "edited"}));
    ASSERT_EQ(AppendKeyed(b_, 4), 0);
    edit(2, "edited two");
    EXPECT_EQ(walk(false), (std::vector<std::string>{NameOf(1), "edited two", "edited", NameOf(4)}));
    // in record order, and after a d4skip, which is a positioning call of its own
    d4tag_select(a_, nullptr);
    EXPECT_EQ(walk(false), (std::vector<std::string>{NameOf(1), "edited two", "edited", NameOf(4)}));
    ASSERT_EQ(d4top(a_), 0);
    edit(3, "edited again");
    ASSERT_EQ(d4skip(a_, 1), 0);
    EXPECT_EQ(Name(a_), "edited two");
    ASSERT_EQ(d4skip_cached(a_, 1), 0);
    EXPECT_EQ(Name(a_), "edited again");
    EXPECT_EQ(code4error(&c4a_), 0) << code4error_text(&c4a_);
}

// ---- Several processes ----

class CbaseProcesses : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(CbaseProcesses, TwoEditorsOfOneRecordLoseNoChange) {
    const long n = 1000;
    std::string path = dir_.Path("COUNTERS.DBF");
    CreateCounters(path);
    std::vector<int> codes = cbtest::RunChildren({{"--child", "edit", path, "A", std::to_string(n)},
                                                  {"--child", "edit", path, "B", std::to_string(n)}});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4open(&c4, path.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4go(d, 1), 0);
    EXPECT_EQ(Number(d4field(d, "A")), n);
    EXPECT_EQ(Number(d4field(d, "B")), n);
    EXPECT_EQ(Number(d4field(d, "TOTAL")), 2 * n);
    d4close(d);
}

TEST_F(CbaseProcesses, ReaderFindsEveryRecordFlushedBeforeItsSeek) {
    const long n = 400;
    std::string path = dir_.Path("KEYED.DBF"), progress = dir_.Path("progress.txt");
    CreateKeyed(path);
    cbtest::WriteBytes(progress, std::vector<uint8_t>(10, '0'));
    std::vector<int> codes =
        cbtest::RunChildren({{"--child", "write", path, "1", std::to_string(n), progress},
                             {"--child", "read", path, std::to_string(n), progress}});
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
}

// Appenders at once: every record is there once, each tag entry names it, and the check is clean.
void CheckAppended(const std::string& path, long children, long each) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4open(&c4, path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d4reccount(d), children * each);
    d4tag_select(d, d4tag(d, "ID"));
    for (long k = 0; k < children; ++k)
        for (long i = 0; i < each; ++i) {
            long id = (k + 1) * 100000 + i;
            ASSERT_EQ(d4seek(d, IdText(id).c_str()), 0) << id;
            EXPECT_EQ(std::string(f4str(d4field(d, "NAME"))).substr(0, NameOf(id).size()), NameOf(id));
        }
    long entries = 0;
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) ++entries;
    EXPECT_EQ(entries, children * each);
    std::vector<std::string> problems;
    EXPECT_EQ(
        d4check(
            d,
            [](void* ctx, int, const char* p) { static_cast<std::vector<std::string>*>(ctx)->push_back(p); },
            &problems),
        0);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
    d4close(d);
}

TEST_F(CbaseProcesses, ConcurrentAppendersLoseNothing) {
    for (long children : {2L, 4L}) {
        SCOPED_TRACE(children);
        const long each = 150;
        std::string path = dir_.Path("APPEND" + std::to_string(children) + ".DBF");
        CreateKeyed(path);
        std::vector<std::vector<std::string>> args;
        for (long k = 0; k < children; ++k)
            args.push_back(
                {"--child", "append", path, std::to_string((k + 1) * 100000), std::to_string(each)});
        // and a checker among them, which must never take their progress for damage
        args.push_back({"--child", "check", path, "20"});
        std::vector<int> codes = cbtest::RunChildren(args);
        EXPECT_EQ(codes, std::vector<int>(static_cast<size_t>(children) + 1, 0));
        CheckAppended(path, children, each);
    }
}

// Appenders in batches beside single appenders: the batches exclude the others while they run,
// and nothing is lost either way.
TEST_F(CbaseProcesses, BatchAppendersBesideSingleAppendersLoseNothing) {
    const long children = 4, each = 150;
    std::string path = dir_.Path("BATCHES.DBF");
    CreateKeyed(path);
    std::vector<std::vector<std::string>> args;
    for (long k = 0; k < children; ++k) {
        std::string first = std::to_string((k + 1) * 100000);
        if (k % 2 == 0)
            args.push_back({"--child", "batch", path, first, std::to_string(each), "40"});
        else
            args.push_back({"--child", "append", path, first, std::to_string(each)});
    }
    args.push_back({"--child", "check", path, "20"});
    std::vector<int> codes = cbtest::RunChildren(args);
    EXPECT_EQ(codes, std::vector<int>(static_cast<size_t>(children) + 1, 0));
    CheckAppended(path, children, each);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
