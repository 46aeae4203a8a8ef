// The order of the engine's locks, shown with real processes: every pair of lock-taking calls
// run against each other, a mixed run of several processes, and the calls that would have to
// take a lock out of order, which fail at once instead of waiting. Waiting is on everywhere
// (the default), so a cycle of waits would hang; each child has a guard that ends it with
// kHung when it runs far longer than its work needs, and the test then fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cbase_testutil.h"
#include "child_process.h"

namespace {

using cbtest::TempDir;

constexpr int kHung = 3;
// Far beyond what any child's work takes, natively or under Wine: not a speed goal.
constexpr int kGuardSeconds = 120;

// Record 1 holds the counter every edit adds one to; appends add records keyed by ID.
const FIELD4INFO kFields[] = {{"ID", 'C', 8, 0}, {"N", 'N', 10, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}};

std::string Key(long id) {
    char b[16];
    std::snprintf(b, sizeof b, "%08ld", id);
    return b;
}

long Counter(DATA4* d) { return std::atol(f4str(d4field(d, "N"))); }

void CreateTable(const std::string& path) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, path.c_str(), kFields, 2, kTags, 1);
    ASSERT_NE(d, nullptr) << code4error_text(&c4);
    ASSERT_EQ(d4append_start(d, 0), 0);
    d4blank(d);
    f4assign(d4field(d, "ID"), Key(0).c_str());
    f4assign(d4field(d, "N"), "0");
    ASSERT_EQ(d4append(d), 0);
    ASSERT_EQ(d4close(d), 0);
}

// ---- The children ----

// Ends the child with kHung once the guard's time is up.
void StartGuard() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(kGuardSeconds));
        std::fprintf(stderr, "child: still running after %d s: a wait that never ends\n", kGuardSeconds);
        std::fflush(stderr);
        std::_Exit(kHung);
    }).detach();
}

// One child's table and what it has applied.
struct Worker {
    CODE4 c4;
    DATA4* d = nullptr;
    long nextId = 0;
    long edits = 0, appends = 0, retries = 0;
    std::string failure;

    bool Fail(const std::string& what) {
        failure = what + " (" + code4error_text(&c4) + ")";
        return false;
    }
    // The counter one up: the first change (the ID as it stands) locks record 1 and reads it
    // afresh, and the counter is read from that copy. The pause holds the record's lock a while,
    // as a user's edit does, so that other processes' calls meet it.
    int Edit() {
        int rc = d4go(d, 1);
        if (rc == 0) rc = f4assign(d4field(d, "ID"), Key(0).c_str());
        if (rc == 0) rc = f4assign(d4field(d, "N"), std::to_string(Counter(d) + 1).c_str());
        Pause();
        return rc;
    }
    static void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(300)); }
    int Append() {
        if (d4append_start(d, 0) != 0) return code4error(&c4);
        d4blank(d);
        f4assign(d4field(d, "ID"), Key(nextId).c_str());
        f4assign(d4field(d, "N"), "0");
        return d4append(d);
    }
};

// The calls that take locks, each as one step that edits and appends what it says.
// A step that meets CB_E_LOCK (a lock that would be taken out of order fails at once) has
// changed nothing: it lets go of what it holds and is run again.
enum Op { kEdit, kAppend, kLockAppend, kLockAll, kReindex, kCheck, kOpCount };
const char* const kOpNames[kOpCount] = {"edit", "append", "lockappend", "lockall", "reindex", "check"};

// One try of op: 0 done, CB_E_LOCK to try again, another code on failure.
int TryOp(Worker& w, Op op) {
    DATA4* d = w.d;
    int rc = 0;
    switch (op) {
    case kEdit: rc = w.Edit(); return rc == 0 ? d4flush(d) : rc;
    case kAppend: rc = w.Append(); return rc == 0 ? d4flush(d) : rc;
    case kLockAppend:
    case kLockAll: {
        bool all = op == kLockAll;
        rc = all ? d4lock_all(d) : d4lock_append(d);
        if (rc != 0) return rc;
        Worker::Pause();
        rc = w.Edit();
        if (rc == 0) rc = d4flush(d);
        if (rc == 0) rc = w.Append();
        int un = all ? d4unlock_all(d) : d4unlock_append(d);
        if (rc == 0) rc = un;
        return rc == 0 ? d4flush(d) : rc;
    }
    case kReindex: return d4reindex(d);
    case kCheck:
    default: {
        std::string first;
        int n = d4check(
            d, [](void* ctx, int, const char* p) { *static_cast<std::string*>(ctx) = p; }, &first);
        if (n == 0) return 0;
        w.failure = "check finds " + std::to_string(n) + ": " + first;
        return CB_E_FAIL;
    }
    }
}

bool RunOp(Worker& w, Op op) {
    for (;;) {
        int rc = TryOp(w, op);
        if (rc == 0) break;
        if (rc != CB_E_LOCK || code4error_cause(&w.c4) != CB_CAUSE_LOCKED)
            return w.failure.empty() ? w.Fail(std::string(kOpNames[op]) + " gives " + std::to_string(rc))
                                     : false;
        code4error_clear(&w.c4);
        ++w.retries;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (op == kEdit || op == kLockAppend || op == kLockAll) ++w.edits;
    if (op == kAppend || op == kLockAppend || op == kLockAll) {
        ++w.appends;
        ++w.nextId;
    }
    return true;
}

// run PATH FIRSTID ROUNDS SEED RESULT OPS...: ROUNDS steps, each one of OPS (by name) chosen by
// the seed's generator; writes "EDITS APPENDS RETRIES" to RESULT.
int ChildRun(const std::vector<std::string>& a) {
    Worker w;
    d4init(&w.c4);
    w.c4.fsyncOnFlush = 0;
    w.nextId = std::atol(a[1].c_str());
    long rounds = std::atol(a[2].c_str());
    std::mt19937 rng(static_cast<unsigned>(std::atol(a[3].c_str())));
    std::vector<Op> ops;
    for (size_t i = 5; i < a.size(); ++i)
        for (int k = 0; k < kOpCount; ++k)
            if (a[i] == kOpNames[k]) ops.push_back(static_cast<Op>(k));
    w.d = d4open(&w.c4, a[0].c_str());
    bool ok = w.d != nullptr || w.Fail("open");
    for (long i = 0; ok && i < rounds && !ops.empty(); ++i) ok = RunOp(w, ops[rng() % ops.size()]);
    if (w.d && d4close(w.d) != 0 && ok) ok = w.Fail("close");
    if (!ok) {
        std::fprintf(stderr, "child: %s\n", w.failure.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(a[4].c_str(), "wb");
    if (f == nullptr) return 1;
    std::fprintf(f, "%ld %ld %ld\n", w.edits, w.appends, w.retries);
    std::fclose(f);
    return 0;
}

// Two handles in one child on a table of three records: a holds record 2's lock (a pending
// change), b waits for locks unless the case says otherwise. Each case returns "" when b's call
// did what the lock order wants, else what went wrong.
struct TwoHandles {
    CODE4 ca, cb;
    DATA4 *a = nullptr, *b = nullptr;
    Worker spare;
};

std::string Expect(CODE4* c4, int rc, int want, const char* call) {
    if (rc == want && (want != CB_E_LOCK || code4error_cause(c4) == CB_CAUSE_LOCKED)) return "";
    return std::string(call) + " gives " + std::to_string(rc) + " (" + code4error_text(c4) + ")";
}

// The context's waiting setting changed after the open counts: b no longer waits.
std::string CaseLaterNoWait(TwoHandles& h) {
    h.cb.lockWaitForever = 0;
    d4go(h.b, 2);
    std::string e = Expect(&h.cb, f4assign(d4field(h.b, "N"), "7"), CB_E_LOCK, "b's change");
    if (e.empty() && Counter(h.b) != 0) e = "b's failed change altered its buffer";
    return e;
}

// b holds the append lock: a record lock would come after it, so b's change does not wait; b's
// appends go on under the lock it holds.
std::string CaseEditUnderAppendLock(TwoHandles& h) {
    std::string e = Expect(&h.cb, d4lock_append(h.b), 0, "b's append lock");
    d4go(h.b, 2);
    if (e.empty()) e = Expect(&h.cb, f4assign(d4field(h.b, "N"), "7"), CB_E_LOCK, "b's change");
    if (e.empty() && Counter(h.b) != 0) e = "b's failed change altered its buffer";
    code4error_clear(&h.cb);
    if (e.empty()) e = Expect(&h.cb, d4append_start(h.b, 0), 0, "b's append start");
    if (e.empty()) e = Expect(&h.cb, d4append(h.b), 0, "b's append");
    if (e.empty()) e = Expect(&h.cb, d4unlock_append(h.b), 0, "b's unlock");
    return e;
}

// b holds the append lock: the whole-table lock would come before it, so d4lock_all does not
// wait for a's record, and leaves b holding only what it held.
std::string CaseTableLockUnderAppendLock(TwoHandles& h) {
    std::string e = Expect(&h.cb, d4lock_append(h.b), 0, "b's append lock");
    if (e.empty()) e = Expect(&h.cb, d4lock_all(h.b), CB_E_LOCK, "b's table lock");
    code4error_clear(&h.cb);
    if (e.empty()) e = Expect(&h.cb, d4unlock_append(h.b), 0, "b's unlock");
    // Nothing of the failed call is held: another handle takes the append lock at once, and a's
    // change is written.
    h.spare.c4.lockWaitForever = 0;
    if (e.empty()) e = Expect(&h.spare.c4, d4lock_append(h.spare.d), 0, "a third handle's append lock");
    d4unlock_append(h.spare.d);
    if (e.empty()) e = Expect(&h.ca, d4flush(h.a), 0, "a's flush");
    return e;
}

using Case = std::string (*)(TwoHandles&);
const struct {
    const char* name;
    Case run;
} kCases[] = {{"later-nowait", CaseLaterNoWait},
              {"edit-under-append-lock", CaseEditUnderAppendLock},
              {"table-lock-under-append-lock", CaseTableLockUnderAppendLock}};

// case PATH NAME: one of kCases on the three-record table at PATH.
int ChildCase(const std::string& path, const std::string& name) {
    TwoHandles h;
    d4init(&h.ca);
    d4init(&h.cb);
    d4init(&h.spare.c4);
    h.a = d4open(&h.ca, path.c_str());
    h.b = d4open(&h.cb, path.c_str());
    h.spare.d = d4open(&h.spare.c4, path.c_str());
    if (!h.a || !h.b || !h.spare.d) return 1;
    std::string e = "unknown case";
    if (d4go(h.a, 2) != 0 || f4assign(d4field(h.a, "N"), "5") != 0)
        e = "a cannot lock record 2";
    else
        for (const auto& c : kCases)
            if (name == c.name) e = c.run(h);
    d4close(h.spare.d);
    d4close(h.b);
    d4close(h.a);
    if (e.empty()) return 0;
    std::fprintf(stderr, "child: %s: %s\n", name.c_str(), e.c_str());
    return 1;
}

int RunChild(int argc, char** argv) {
    StartGuard();
    std::vector<std::string> a(argv + 2, argv + argc);
    if (a.size() == 3 && a[0] == "case") return ChildCase(a[1], a[2]);
    if (a.size() >= 7 && a[0] == "run") return ChildRun(std::vector<std::string>(a.begin() + 1, a.end()));
    std::fprintf(stderr, "child: unknown role\n");
    return 2;
}

// ---- The tests ----

struct Applied {
    long edits = 0, appends = 0, retries = 0;
};

class CbaseLockOrder : public ::testing::Test {
protected:
    // Runs one child per list of ops, ROUNDS steps each, on a new table; the sums of what they
    // applied. Every child must end by itself, without error, and every change be there once.
    Applied Run(const std::string& name, const std::vector<std::vector<std::string>>& opsPerChild,
                long rounds) {
        std::string path = dir_.Path(name + ".DBF");
        CreateTable(path);
        std::vector<std::vector<std::string>> args;
        for (size_t k = 0; k < opsPerChild.size(); ++k) {
            std::vector<std::string> a = {"--child",
                                          "run",
                                          path,
                                          std::to_string(FirstId(k)),
                                          std::to_string(rounds),
                                          std::to_string(k + 1),
                                          Result(name, k)};
            a.insert(a.end(), opsPerChild[k].begin(), opsPerChild[k].end());
            args.push_back(a);
        }
        std::vector<int> codes = cbtest::RunChildren(args);
        EXPECT_EQ(codes, std::vector<int>(args.size(), 0)) << "exit code " << kHung << ": the child hung";
        std::vector<Applied> each(args.size());
        Applied sum;
        for (size_t k = 0; k < args.size(); ++k) {
            std::FILE* f = std::fopen(Result(name, k).c_str(), "rb");
            if (f == nullptr) continue;
            Applied& one = each[k];
            if (std::fscanf(f, "%ld %ld %ld", &one.edits, &one.appends, &one.retries) != 3) one = Applied{};
            std::fclose(f);
            sum.edits += one.edits;
            sum.appends += one.appends;
            sum.retries += one.retries;
        }
        Verify(path, sum, each);
        return sum;
    }
    static long FirstId(size_t k) { return static_cast<long>(k + 1) * 100000; }
    std::string Result(const std::string& name, size_t k) const {
        return dir_.Path(name + "-" + std::to_string(k) + ".txt");
    }
    // Every change applied once: the counter holds every edit, every appended ID is there once,
    // and the check is clean.
    static void Verify(const std::string& path, const Applied& sum, const std::vector<Applied>& each) {
        CODE4 c4;
        d4init(&c4);
        DATA4* d = d4open(&c4, path.c_str());
        ASSERT_NE(d, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d, 1), 0);
        EXPECT_EQ(Counter(d), sum.edits);
        EXPECT_EQ(d4reccount(d), 1 + sum.appends);
        d4tag_select(d, d4tag(d, "ID"));
        long entries = 0;
        for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) ++entries;
        EXPECT_EQ(entries, 1 + sum.appends);
        for (size_t k = 0; k < each.size(); ++k)
            for (long id = FirstId(k); id < FirstId(k) + each[k].appends; ++id)
                EXPECT_EQ(d4seek(d, Key(id).c_str()), CB_SUCCESS) << id;
        std::string first;
        EXPECT_EQ(d4check(
                      d, [](void* ctx, int, const char* p) { *static_cast<std::string*>(ctx) = p; }, &first),
                  0)
            << first;
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        d4close(d);
    }
    TempDir dir_;
};

// The calls that would take a lock out of order fail at once, and a later change to the
// waiting setting counts; each case in a child of its own, on a table of three records.
TEST_F(CbaseLockOrder, OutOfOrderCallsFailAtOnce) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = dir_.Path(std::string(c.name) + ".DBF");
        CreateTable(path);
        Worker w;
        d4init(&w.c4);
        w.d = d4open(&w.c4, path.c_str());
        ASSERT_NE(w.d, nullptr);
        for (int i = 0; i < 2; ++i) ASSERT_EQ(w.Append(), 0);
        ASSERT_EQ(d4close(w.d), 0);
        EXPECT_EQ(cbtest::RunChildren({{"--child", "case", path, c.name}}), std::vector<int>{0});
    }
}

// Every lock-taking call against every other (and against itself), one process each.
TEST_F(CbaseLockOrder, EveryPairOfLockingCallsEnds) {
    const long rounds = 40;
    for (int i = 0; i < kOpCount; ++i)
        for (int j = i; j < kOpCount; ++j) {
            std::string name = std::string(kOpNames[i]) + "-" + kOpNames[j];
            SCOPED_TRACE(name);
            Applied sum = Run(name, {{kOpNames[i]}, {kOpNames[j]}}, rounds);
            long expected = (i == kEdit || i == kLockAppend || i == kLockAll ? rounds : 0) +
                            (j == kEdit || j == kLockAppend || j == kLockAll ? rounds : 0);
            EXPECT_EQ(sum.edits, expected);
        }
}

// Several processes, each mixing every lock-taking call, for a while.
TEST_F(CbaseLockOrder, MixedProcessesEndWithEveryChangeOnce) {
    std::vector<std::string> all(kOpNames, kOpNames + kOpCount);
    Applied sum = Run("MIXED", {all, all, all, all, all}, 400);
    EXPECT_GT(sum.edits, 0);
    EXPECT_GT(sum.appends, 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
