// Crashes, torn writes, power cuts and failing calls at every point of a script of appends,
// a batch of appends under the table lock, edits with and without memos, deletes, a tag
// creation and a reindex on a table with two tags, a memo file and enough records for node
// splits. After each fault the table is opened again (which repairs what an interrupted writer
// left), and then:
//   - the integrity check finds nothing;
//   - every step flushed before the fault is there, and the step in flight is there wholly or
//     not at all (a torn record write may leave that one record part old, part new); a batch
//     in flight is there wholly or not at all since its last write-out (the flush inside it);
//     after a call that fails inside a batch, the batch's appends before it may be there.
//
// The power cuts come in four kinds: each file keeps what its last sync made durable; or any
// subset of its unsynced 4 KB pages reaches the disk as well; or any subset of its unsynced
// sectors; or a sync in flight writes its pages in ascending order as far as it gets. The last
// three run with the writes ordered (CB_FSYNC_ORDERED), and the table then also opens read-only
// before any writer has mended it.
//
// The files live in memory (tests/support/faultfs.h). CBASE_CRASHTEST=full (make crashtest)
// runs longer scripts, every torn-write length, and every subset of the unsynced pages or
// sectors after every write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/support/faultfs.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::FaultFs;
using cbtest::FsOp;

const char* const kDbf = "T.DBF";
const FIELD4INFO kFields[] = {{"ID", 'C', 5, 0}, {"NAME", 'C', 29, 0}, {"NOTE", 'M', 4, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}, {"NAME", "UPPER(NAME)", nullptr, 0, 0}};

// The context's fsyncOnFlush for the runs of the program (the default, or CB_FSYNC_ORDERED).
int g_fsyncMode = 1;

struct FsyncMode {
    explicit FsyncMode(int mode) { g_fsyncMode = mode; }
    ~FsyncMode() { g_fsyncMode = 1; }
};

// While one stands, the runs of the program have every cut that would shorten a file refused,
// as another program's view of the file makes Windows refuse it; the cuts refused are counted.
struct RefuseCuts {
    static bool on;
    static long refused;
    RefuseCuts() {
        on = true;
        refused = 0;
    }
    ~RefuseCuts() { on = false; }
};
bool RefuseCuts::on = false;
long RefuseCuts::refused = 0;

// The hooks a run of the program uses: the file system's own, or with cuts refused.
struct RunHooks {
    explicit RunHooks(const FaultFs& fs) : hooks(*fs.Hooks()) {
        size = hooks.size;
        truncate = hooks.truncate;
        if (RefuseCuts::on) hooks.truncate = Refuse;
    }
    static int Refuse(void* ctx, void* h, uint64_t to) {
        uint64_t now = 0;
        int rc = size(ctx, h, &now);
        if (rc != CB_FILE_OK || to >= now) return rc != CB_FILE_OK ? rc : truncate(ctx, h, to);
        ++RefuseCuts::refused;
        return CB_FILE_IN_USE;
    }
    static int (*size)(void*, void*, uint64_t*);
    static int (*truncate)(void*, void*, uint64_t);
    cb_file_hooks hooks;
};
int (*RunHooks::size)(void*, void*, uint64_t*) = nullptr;
int (*RunHooks::truncate)(void*, void*, uint64_t) = nullptr;

bool Full() {
    const char* e = std::getenv("CBASE_CRASHTEST");
    return e != nullptr && std::string(e) == "full";
}

struct Rec {
    std::string id, name, note;
    bool deleted = false;
    bool operator==(const Rec& o) const {
        return id == o.id && name == o.name && note == o.note && deleted == o.deleted;
    }
};

// What the table holds: its records and its tags (name and expression).
struct Model {
    std::vector<Rec> recs;
    std::vector<std::string> tags;
    bool operator==(const Model& o) const { return recs == o.recs && tags == o.tags; }
};

std::string Describe(const Model& m) {
    std::string s = std::to_string(m.recs.size()) + " records, tags";
    for (const std::string& t : m.tags) s += " " + t;
    return s;
}

// One step of a script, each ending with a flush: what it does through the C API, and to the
// model.
struct Step {
    enum Kind { kAppend, kEdit, kDelete, kTagAdd, kReindex, kBatch } kind;
    long recno = 0;           // kEdit, kDelete
    const char* id = nullptr; // kAppend, kEdit: nullptr leaves the field
    const char* name = nullptr;
    const char* note = nullptr;
    bool flush = true;            // false: the change stays pending for the next step (or the close) to write
    std::vector<Step> batch = {}; // kBatch: the appends made under one d4lock_all (each flushed or not)
};

void Assign(DATA4* d4, const Step& s) {
    if (s.id) f4assign(d4field(d4, "ID"), s.id);
    if (s.name) f4assign(d4field(d4, "NAME"), s.name);
    if (s.note) f4assign(d4field(d4, "NOTE"), s.note);
}

const TAG4INFO kExtraTag = {"PART", "LEFT(NAME,6)+ID", nullptr, 0, 0};

void Run(DATA4* d4, const Step& s) {
    switch (s.kind) {
    case Step::kAppend:
        d4append_start(d4, 0);
        d4blank(d4);
        Assign(d4, s);
        d4append(d4);
        break;
    case Step::kEdit:
        d4go(d4, s.recno);
        Assign(d4, s);
        break;
    case Step::kDelete:
        d4go(d4, s.recno);
        d4delete(d4);
        break;
    case Step::kTagAdd: d4tag_add(d4, &kExtraTag); break;
    case Step::kReindex: d4reindex(d4); break;
    case Step::kBatch:
        d4lock_all(d4);
        for (const Step& a : s.batch) Run(d4, a);
        d4unlock_all(d4);
        break;
    }
    if (s.flush) d4flush(d4);
}

void Apply(Model& m, const Step& s) {
    switch (s.kind) {
    case Step::kAppend:
        m.recs.push_back(Rec{s.id ? s.id : "", s.name ? s.name : "", s.note ? s.note : ""});
        break;
    case Step::kEdit: {
        Rec& r = m.recs[s.recno - 1];
        if (s.id) r.id = s.id;
        if (s.name) r.name = s.name;
        if (s.note) r.note = s.note;
        break;
    }
    case Step::kDelete: m.recs[s.recno - 1].deleted = true; break;
    case Step::kTagAdd:
        m.tags.push_back(std::string(kExtraTag.name) + "=" + kExtraTag.expr);
        std::sort(m.tags.begin(), m.tags.end());
        break;
    case Step::kReindex: break;
    case Step::kBatch:
        for (const Step& a : s.batch) Apply(m, a);
        break;
    }
}

// The steps, and the texts they point at (kept as long as the script).
struct Script {
    std::vector<std::string> texts;
    std::vector<Step> steps;
    int baseRecords = 0;
};

// Builds a script: base records in the starting table, then appends (splitting leaves), edits
// of keys and memos, deletes, the tag creation, a reindex, and appends after it.
void MakeScript(int baseRecords, int appends, Script* out) {
    Script& sc = *out;
    sc.baseRecords = baseRecords;
    sc.texts.reserve(4 * (appends + 20)); // the steps keep pointers into the texts
    auto text = [&](const std::string& s) {
        sc.texts.push_back(s);
        return sc.texts.back().c_str();
    };
    auto append = [&](int i) {
        Step s{Step::kAppend};
        s.id = text(std::to_string(20000 + i));
        s.name = text("appended " + std::to_string(i * 37 % 101));
        if (i % 2 == 0) s.note = text("memo of append " + std::to_string(i) + std::string(i % 5 * 30, '+'));
        sc.steps.push_back(s);
    };
    int total = baseRecords;
    for (int i = 0; i < appends; ++i, ++total) append(i);
    // A batch, flushed once inside and written out by its unlock.
    Step batch{Step::kBatch};
    for (int i = 0; i < 6; ++i, ++total) {
        append(appends + 10 + i);
        batch.batch.push_back(sc.steps.back());
        batch.batch.back().flush = i == 2;
        sc.steps.pop_back();
    }
    sc.steps.push_back(batch);
    auto edit = [&](long recno, const char* id, const char* name, const char* note) {
        Step s{Step::kEdit};
        s.recno = recno;
        s.id = id;
        s.name = name;
        s.note = note;
        sc.steps.push_back(s);
    };
    edit(3, nullptr, text("a new name for three"),
         text("its new memo, long enough for two blocks of 64 bytes"));
    edit(5, nullptr, nullptr, text("only the memo changes"));
    edit(2, text("00002"), nullptr, nullptr); // the ID key moves to the front of its tag
    Step del{Step::kDelete};
    del.recno = 7;
    sc.steps.push_back(del);
    edit(total, nullptr, text("renamed last"), text(""));
    sc.steps.push_back(Step{Step::kTagAdd});
    edit(4, nullptr, text("zz after the tag"), nullptr);
    sc.steps.push_back(Step{Step::kReindex});
    for (int i = appends; i < appends + 3; ++i) append(i);
    del.recno = 1;
    sc.steps.push_back(del);
    edit(6, nullptr, text("written by the close"), text("a memo the close writes"));
    sc.steps.back().flush = false;
}

// The base table: created and filled through the hooks, then closed; its files are the
// starting point of every run.
std::map<std::string, std::vector<uint8_t>> BaseFiles(const Script& sc, Model* model) {
    FaultFs fs;
    CODE4 c4;
    d4init(&c4);
    RunHooks hooks(fs);
    c4.hooks = &hooks.hooks;
    DATA4* d4 = d4create(&c4, kDbf, kFields, 3, kTags, 2);
    EXPECT_NE(d4, nullptr) << code4error_text(&c4);
    model->tags = {"ID=ID", "NAME=UPPER(NAME)"};
    for (int i = 0; i < sc.baseRecords; ++i) {
        Step s{Step::kAppend};
        std::string id = std::to_string(10000 + i), name = "base name " + std::to_string(i * 13 % 97);
        std::string note = i % 3 == 0 ? "base memo " + std::to_string(i) : "";
        s.id = id.c_str();
        s.name = name.c_str();
        s.note = note.c_str();
        Run(d4, s);
        Apply(*model, s);
    }
    EXPECT_EQ(d4close(d4), 0) << code4error_text(&c4);
    return fs.Snapshot();
}

Model Read(DATA4* d4) {
    Model m;
    long n = d4reccount(d4);
    for (long r = 1; r <= n; ++r) {
        if (d4go(d4, r) != 0) break;
        Rec rec;
        rec.id = cbtest::Trimmed(d4field(d4, "ID"));
        rec.name = cbtest::Trimmed(d4field(d4, "NAME"));
        rec.note = f4memo_str(d4field(d4, "NOTE"));
        rec.deleted = d4deleted(d4) != 0;
        m.recs.push_back(rec);
    }
    for (TAG4* t = d4tag_next(d4, nullptr); t; t = d4tag_next(d4, t))
        m.tags.push_back(std::string(t4alias(t)) + "=" + t4expr(t));
    std::sort(m.tags.begin(), m.tags.end());
    return m;
}

// A script's clean run: the model after each step (models[0] the base), and the count of each
// kind of call once each step is done (calls[k][op]; calls[0] after the open).
struct CleanRun {
    std::map<std::string, std::vector<uint8_t>> base;
    std::vector<Model> models;
    // For a batch step k, the model at each write-out inside it (partial[k]): after each append
    // that a flush follows, but the last.
    std::map<size_t, std::vector<Model>> partial;
    // For a batch step k, the model after each of its appends but the last (prefixes[k]): what a
    // failing call leaves, the appends before it written out by the unlock.
    std::map<size_t, std::vector<Model>> prefixes;
    std::vector<std::vector<long>> calls;
    std::vector<int> sectors; // per write, the sectors it covers
};

std::vector<long> Calls(const FaultFs& fs) {
    std::vector<long> c;
    for (int op = 0; op < static_cast<int>(FsOp::kCount); ++op) c.push_back(fs.Calls(static_cast<FsOp>(op)));
    return c;
}

void Load(FaultFs& fs, const CleanRun& clean) {
    for (const auto& f : clean.base) fs.Put(f.first, f.second);
}

// Runs the script on fs; returns the step (1-based) at which the context first recorded an
// error, or 0.
size_t RunScript(FaultFs& fs, const Script& sc, CleanRun* clean = nullptr) {
    CODE4 c4;
    d4init(&c4);
    RunHooks hooks(fs);
    c4.hooks = &hooks.hooks;
    c4.fsyncOnFlush = g_fsyncMode;
    DATA4* d4 = d4open(&c4, kDbf);
    if (clean) clean->calls.push_back(Calls(fs));
    size_t failedAt = d4 ? 0 : 1;
    for (size_t k = 0; d4 && k < sc.steps.size(); ++k) {
        Run(d4, sc.steps[k]);
        if (clean) {
            Model m = clean->models.back();
            for (size_t a = 0; a + 1 < sc.steps[k].batch.size(); ++a) {
                Apply(m, sc.steps[k].batch[a]);
                if (sc.steps[k].batch[a].flush) clean->partial[k + 1].push_back(m);
                clean->prefixes[k + 1].push_back(m);
            }
            clean->models.push_back(clean->models.back());
            Apply(clean->models.back(), sc.steps[k]);
            clean->calls.push_back(Calls(fs));
        }
        if (failedAt == 0 && code4error(&c4) != 0) failedAt = k + 1;
    }
    if (d4) d4close(d4);
    if (failedAt == 0 && code4error(&c4) != 0)
        failedAt = sc.steps.size(); // the close is part of the last step
    if (clean) clean->calls.back() = Calls(fs);
    return failedAt;
}

CleanRun Prepare(const Script& sc) {
    CleanRun clean;
    clean.models.resize(1);
    clean.base = BaseFiles(sc, &clean.models[0]);
    FaultFs fs;
    Load(fs, clean);
    EXPECT_EQ(RunScript(fs, sc, &clean), 0u);
    for (long n = 1; n <= fs.Calls(FsOp::kWrite); ++n) clean.sectors.push_back(fs.SectorsOfWrite(n));
    return clean;
}

// The step during which call n of op was made.
size_t StepOf(const CleanRun& clean, FsOp op, long n) {
    for (size_t k = 0; k < clean.calls.size(); ++k)
        if (clean.calls[k][static_cast<int>(op)] >= n) return k == 0 ? 1 : k;
    return clean.calls.size() - 1;
}

// The model m against the one before step k and the one after (and, for a batch, those at its
// write-outs inside it, or with prefixes those after each of its appends); with a record allowed
// to differ (a torn record write), that record is left out of the comparison.
bool OneOf(const Model& m, const CleanRun& clean, size_t k, bool tornRecord, bool prefixes) {
    std::vector<const Model*> allowed = {&clean.models[k - 1], &clean.models[k]};
    const auto& between = prefixes ? clean.prefixes : clean.partial;
    auto p = between.find(k);
    if (p != between.end())
        for (const Model& partial : p->second) allowed.push_back(&partial);
    for (const Model* w : allowed) {
        const Model& want = *w;
        if (m == want) return true;
        if (!tornRecord || m.tags != want.tags || m.recs.size() != want.recs.size()) continue;
        size_t differ = 0;
        for (size_t r = 0; r < m.recs.size(); ++r) differ += !(m.recs[r] == want.recs[r]);
        if (differ <= 1) return true;
    }
    return false;
}

// A read-only open (cbtool check or dump) before any writer has repaired anything: the table
// opens, and its records read.
void OpensReadOnly(FaultFs& fs) {
    CODE4 c4;
    d4init(&c4);
    RunHooks hooks(fs);
    c4.hooks = &hooks.hooks;
    c4.readOnly = 1;
    DATA4* d4 = d4open(&c4, kDbf);
    ASSERT_NE(d4, nullptr) << "read-only: " << code4error_text(&c4);
    Read(d4);
    EXPECT_EQ(code4error(&c4), 0) << "read-only: " << code4error_text(&c4);
    d4close(d4);
}

// After a fault: the next run of the program opens the table (repairing it), checks it and
// reads it.
// prefixes: a failing call, after which a batch keeps the appends before it.
void Verify(FaultFs& fs, const CleanRun& clean, size_t k, bool tornRecord, const std::string& what,
            bool prefixes = false) {
    SCOPED_TRACE(what + ", in step " + std::to_string(k));
    CODE4 c4;
    d4init(&c4);
    RunHooks hooks(fs);
    c4.hooks = &hooks.hooks;
    c4.fsyncOnFlush = g_fsyncMode;
    DATA4* d4 = d4open(&c4, kDbf);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
    Model m = Read(d4);
    EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
    EXPECT_TRUE(OneOf(m, clean, k, tornRecord, prefixes))
        << "found " << Describe(m) << "; before the step " << Describe(clean.models[k - 1]) << ", after it "
        << Describe(clean.models[k]);
    d4close(d4);
}

struct Loops {
    long crash = 0, torn = 0, power = 0, failed = 0, pages = 0, sectors = 0, inSync = 0;
};

// The unsynced units (pages or sectors) of every file, as a power cut now would find them.
std::vector<std::pair<std::string, uint64_t>> UnsyncedUnits(const FaultFs& fs, uint64_t unit) {
    std::vector<std::pair<std::string, uint64_t>> all;
    for (const auto& f : fs.Snapshot())
        for (uint64_t u : fs.UnsyncedUnits(f.first, unit)) all.emplace_back(f.first, u);
    return all;
}

// Where the power fails: right after write n (0: before the first), or as sync n begins (with
// every call before it made, cuts included).
struct CutPoint {
    FsOp op;
    long n;
    std::string Text() const {
        return (op == FsOp::kWrite ? " after write " : " before sync ") + std::to_string(n);
    }
};

// The power fails at the point, with some of the unsynced units of unit bytes on the disk and the
// others not: subset(units) chooses which. Returns false when the run had nothing unsynced there.
bool CutAt(const Script& sc, const CleanRun& clean, CutPoint at, uint64_t unit,
           const std::function<std::vector<bool>(size_t)>& subset, const std::string& what) {
    FaultFs fs;
    Load(fs, clean);
    if (at.op == FsOp::kWrite)
        fs.CrashAfterWrite(at.n);
    else
        fs.CutSync(at.n, 0);
    RunScript(fs, sc);
    auto units = UnsyncedUnits(fs, unit);
    std::vector<bool> keep = subset(units.size());
    std::set<std::pair<std::string, uint64_t>> kept;
    std::string chosen;
    for (size_t i = 0; i < units.size(); ++i)
        if (keep[i]) {
            kept.insert(units[i]);
            chosen += " " + units[i].first + ":" + std::to_string(units[i].second);
        }
    fs.PowerCutKeeping(unit, [&](const std::string& p, uint64_t u) { return kept.count({p, u}) != 0; });
    OpensReadOnly(fs);
    Verify(fs, clean, at.n == 0 ? 1 : StepOf(clean, at.op, at.n), false,
           what + at.Text() + ", of " + std::to_string(units.size()) + " unsynced the disk got" +
               (chosen.empty() ? " none" : chosen));
    return !units.empty();
}

// The power fails with any subset of the unsynced pages (then, of the unsynced sectors) on the
// disk. Both runs cut at the richest points, as each sync begins, where the most is unsynced;
// the long one after each write as well. The long run takes every subset of up to 10 units, a
// seeded sample of 1024 beyond; the short one every subset of up to 3 units, 6 seeded ones
// beyond.
void AnyUnitLoops(const Script& sc, const CleanRun& clean, Loops* counts) {
    std::vector<CutPoint> points;
    for (long s = 1; s <= clean.calls.back()[static_cast<int>(FsOp::kSync)]; ++s)
        points.push_back({FsOp::kSync, s});
    if (Full())
        for (long n = 0; n <= static_cast<long>(clean.sectors.size()); ++n)
            points.push_back({FsOp::kWrite, n});
    const size_t maxBits = Full() ? 10 : 3;
    const uint32_t samples = Full() ? 1024 : 6;
    for (uint64_t unit : {FaultFs::kPage, FaultFs::kSector}) {
        long& count = unit == FaultFs::kPage ? counts->pages : counts->sectors;
        const char* what =
            unit == FaultFs::kPage ? "power cut with some pages" : "power cut with some sectors";
        std::mt19937 rng(unit == FaultFs::kPage ? 4096 : 512);
        for (const CutPoint& at : points) {
            size_t units = 0;
            for (uint32_t mask = 0;; ++mask) {
                bool any = CutAt(
                    sc, clean, at, unit,
                    [&](size_t k) {
                        units = k;
                        std::vector<bool> keep(k);
                        for (size_t i = 0; i < k; ++i)
                            keep[i] = k > maxBits ? rng() % 2 != 0 : (mask >> i & 1) != 0;
                        return keep;
                    },
                    what);
                ++count;
                if (::testing::Test::HasFailure()) return;
                if (!any || mask + 1 >= (units > maxBits ? samples : 1u << units)) break;
            }
        }
    }
}

// The power fails during sync s, after the first k of its file's unsynced pages in ascending
// order reached the disk.
void SyncCutLoops(const Script& sc, const CleanRun& clean, Loops* counts) {
    FaultFs probe;
    Load(probe, clean);
    RunScript(probe, sc);
    long syncs = probe.Calls(FsOp::kSync);
    for (long s = 1; s <= syncs; ++s) {
        long pages = probe.PagesOfSync(s);
        for (long k = 0; k < pages; ++k) {
            if (!Full() && k != 0 && k != pages - 1 && k != pages / 2) continue;
            FaultFs fs;
            Load(fs, clean);
            fs.CutSync(s, k);
            RunScript(fs, sc);
            fs.PowerCut();
            OpensReadOnly(fs);
            Verify(fs, clean, StepOf(clean, FsOp::kSync, s), false,
                   "power cut in sync " + std::to_string(s) + " after " + std::to_string(k) + " of its " +
                       std::to_string(pages) + " pages");
            ++counts->inSync;
            if (::testing::Test::HasFailure()) return;
        }
    }
}

void CrashLoops(const Script& sc, Loops* counts) {
    CleanRun clean = Prepare(sc);
    long writes = static_cast<long>(clean.sectors.size());
    long syncs = clean.calls.back()[static_cast<int>(FsOp::kSync)];
    ASSERT_GT(writes, 50);
    ASSERT_GT(syncs, 10);
    // The process dies after write n: nothing is undone, later writes never happen.
    for (long n = 0; n <= writes; ++n) {
        FaultFs fs;
        Load(fs, clean);
        fs.CrashAfterWrite(n);
        RunScript(fs, sc);
        fs.Restart();
        Verify(fs, clean, n == 0 ? 1 : StepOf(clean, FsOp::kWrite, n), false,
               "crash after write " + std::to_string(n));
        ++counts->crash;
    }
    // The process dies during write n, of which only the first k sectors reach the file.
    for (long n = 1; n <= writes; ++n) {
        int p = clean.sectors[n - 1];
        for (int k = 1; k < p; ++k) {
            if (!Full() && k != 1 && k != p - 1 && k != p / 2) continue;
            FaultFs fs;
            Load(fs, clean);
            fs.TearWrite(n, k);
            RunScript(fs, sc);
            bool record = fs.TornPath() == kDbf && fs.TornOffset() > 0;
            fs.Restart();
            Verify(fs, clean, StepOf(clean, FsOp::kWrite, n), record,
                   "write " + std::to_string(n) + " torn after " + std::to_string(k) + " of " +
                       std::to_string(p) + " sectors");
            ++counts->torn;
        }
    }
    // The power fails right after sync s: every file keeps what its last sync made durable.
    for (long s = 0; s <= syncs; ++s) {
        FaultFs fs;
        Load(fs, clean);
        fs.CrashAfterSync(s);
        RunScript(fs, sc);
        fs.PowerCut();
        Verify(fs, clean, s == 0 ? 1 : StepOf(clean, FsOp::kSync, s), false,
               "power cut after sync " + std::to_string(s));
        ++counts->power;
    }
}

void PowerCutLoops(const Script& sc, Loops* counts) {
    CleanRun clean = Prepare(sc);
    AnyUnitLoops(sc, clean, counts);
    if (::testing::Test::HasFailure()) return;
    SyncCutLoops(sc, clean, counts);
}

// Every call of each kind fails in turn, once or from then on. The failure shows in the
// context at the step it happens in (or is absorbed); the table then holds the state before
// that step or after it.
void FailureLoops(const Script& sc, Loops* counts) {
    CleanRun clean = Prepare(sc);
    for (FsOp op :
         {FsOp::kRead, FsOp::kWrite, FsOp::kSync, FsOp::kLock, FsOp::kSize, FsOp::kTruncate, FsOp::kOpen}) {
        long total = clean.calls.back()[static_cast<int>(op)];
        EXPECT_GT(total, 0) << FsOpName(op);
        for (long n = 1; n <= total; ++n) {
            for (bool persist : {false, true}) {
                std::string what = std::string(FsOpName(op)) + " " + std::to_string(n) +
                                   (persist ? " and later" : "") + " failing";
                int code = op == FsOp::kWrite  ? CB_FILE_FULL
                           : op == FsOp::kLock ? CB_FILE_LOCKED
                                               : CB_FILE_IO;
                FaultFs fs;
                Load(fs, clean);
                fs.FailNth(op, n, code, persist);
                size_t failedAt = RunScript(fs, sc);
                bool mutating = op == FsOp::kWrite || op == FsOp::kSync || op == FsOp::kTruncate;
                if (mutating) {
                    EXPECT_NE(failedAt, 0u) << what << ": a failed " << FsOpName(op) << " went unreported";
                }
                size_t k = failedAt != 0 ? failedAt : clean.models.size() - 1;
                fs.Restart();
                Verify(fs, clean, k == 0 ? 1 : k, false, what, true);
                ++counts->failed;
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The fault file system itself: what each fault leaves, through the hooks as the engine calls
// them.
TEST(CbaseCrash, TheFaultFileSystemKeepsWhatEachFaultLeaves) {
    auto write = [](FaultFs& fs, const char* path, int mode, uint64_t off, size_t len, uint8_t byte) {
        const cb_file_hooks* h = fs.Hooks();
        void* f = nullptr;
        EXPECT_EQ(h->open(h->ctx, path, mode, &f), CB_FILE_OK);
        std::vector<uint8_t> buf(len, byte);
        int rc = h->write(h->ctx, f, off, buf.data(), len);
        h->close(h->ctx, f);
        return rc;
    };
    auto sync = [](FaultFs& fs, const char* path, bool folder) {
        const cb_file_hooks* h = fs.Hooks();
        void* f = nullptr;
        EXPECT_EQ(h->open(h->ctx, path, CB_OPEN_WRITE, &f), CB_FILE_OK);
        EXPECT_EQ(h->sync(h->ctx, f), CB_FILE_OK);
        if (folder) {
            EXPECT_EQ(h->sync_folder(h->ctx, path), CB_FILE_OK);
        }
        h->close(h->ctx, f);
    };
    { // A power cut keeps what the last sync made durable, and only files whose folder entry
        // was synced.
        FaultFs fs;
        fs.Put("OLD", std::vector<uint8_t>(10, 1));
        write(fs, "OLD", CB_OPEN_WRITE, 0, 4, 2);
        sync(fs, "OLD", false);
        write(fs, "OLD", CB_OPEN_WRITE, 4, 4, 3);
        write(fs, "NEW", CB_OPEN_CREATE, 0, 8, 4);
        sync(fs, "NEW", false);
        write(fs, "NAMED", CB_OPEN_CREATE, 0, 8, 5);
        sync(fs, "NAMED", true);
        fs.PowerCut();
        EXPECT_EQ(fs.Bytes("OLD"), (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1, 1, 1}));
        EXPECT_FALSE(fs.Exists("NEW"));
        EXPECT_EQ(fs.Bytes("NAMED"), std::vector<uint8_t>(8, 5));
    }
    { // A torn write keeps its first k file-aligned sectors; later writes are dropped.
        FaultFs fs;
        fs.Put("F", std::vector<uint8_t>(2048, 0));
        fs.TearWrite(1, 2);
        write(fs, "F", CB_OPEN_WRITE, 100, 1500, 7);
        write(fs, "F", CB_OPEN_WRITE, 0, 1, 9);
        std::vector<uint8_t> b = fs.Bytes("F");
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[100], 7);
        EXPECT_EQ(b[1023], 7);
        EXPECT_EQ(b[1024], 0);
        EXPECT_TRUE(fs.Crashed());
    }
    { // The nth call fails once, or from then on.
        for (bool persist : {false, true}) {
            FaultFs fs;
            fs.Put("F", std::vector<uint8_t>(16, 0));
            fs.FailNth(FsOp::kWrite, 2, CB_FILE_FULL, persist);
            std::vector<int> rcs;
            for (int i = 0; i < 3; ++i) rcs.push_back(write(fs, "F", CB_OPEN_WRITE, i, 1, 1));
            EXPECT_EQ(rcs, (std::vector<int>{CB_FILE_OK, CB_FILE_FULL, persist ? CB_FILE_FULL : CB_FILE_OK}));
        }
    }
}

// A creation and its close, faulted at every point: the table then either does not open as
// one (the caller creates it again) or opens whole, with every field and tag; once the
// creation has returned, it survives a power cut.
void CreateOnce(FaultFs& fs, int fsyncMode = 1) {
    CODE4 c4;
    d4init(&c4);
    c4.hooks = fs.Hooks();
    c4.fsyncOnFlush = fsyncMode;
    DATA4* d4 = d4create(&c4, kDbf, kFields, 3, kTags, 2);
    if (d4) d4close(d4);
}

bool OpensWhole(FaultFs& fs, const std::string& what) {
    SCOPED_TRACE(what);
    CODE4 c4;
    d4init(&c4);
    c4.hooks = fs.Hooks();
    DATA4* d4 = d4open(&c4, kDbf);
    if (d4 == nullptr) {
        int code = code4error(&c4);
        EXPECT_TRUE(code == CB_E_OPEN || code == CB_E_DATA) << code4error_text(&c4);
        return false;
    }
    Model m = Read(d4);
    EXPECT_EQ(d4num_fields(d4), 3);
    EXPECT_EQ(m.recs.size(), 0u);
    EXPECT_EQ(m.tags, (std::vector<std::string>{"ID=ID", "NAME=UPPER(NAME)"}));
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
    return true;
}

// A disk that writes an append's header before its record leaves a count one past the records
// the file holds, with none or part of the last record, and an index that does not count it:
// the table opens read-only with the records it holds and its check names an interrupted
// append; the first writer's open lowers the count, and its check is clean. A count further past
// the file, or one that the index counts too (a record lost from a flushed table), stays damage.
TEST(CbaseCrash, ACountOnePastTheRecordsIsAnInterruptedAppend) {
    Script sc;
    MakeScript(3, 0, &sc);
    Model base;
    std::map<std::string, std::vector<uint8_t>> files = BaseFiles(sc, &base);
    const std::vector<uint8_t>& dbf = files[kDbf];
    uint32_t count = dbf[4] | dbf[5] << 8, hdrLen = dbf[8] | dbf[9] << 8, recLen = dbf[10] | dbf[11] << 8;
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(dbf.size(), hdrLen + 3 * recLen + 1);
    struct Case {
        const char* what;
        uint32_t counted;  // the header's count
        uint32_t kept;     // the records left in the file (the index counts 3)
        size_t partOfLast; // bytes of a further record after them
        bool opens;
    } cases[] = {
        {"the count without its record", 4, 3, 0, true},
        {"the count with a part of its record", 4, 3, 10, true},
        {"the count with all but a byte of its record", 4, 3, recLen - 1, true},
        {"a count two past the records", 5, 3, 0, false},
        {"a count one past the records that the index counts", 3, 2, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(dbf.begin(), dbf.begin() + hdrLen + c.kept * recLen);
        bytes.insert(bytes.end(), c.partOfLast, 'x');
        bytes[4] = static_cast<uint8_t>(c.counted);
        FaultFs fs;
        for (const auto& f : files) fs.Put(f.first, f.first == kDbf ? bytes : f.second);
        for (int readOnly = 1; readOnly >= 0; --readOnly) {
            CODE4 c4;
            d4init(&c4);
            c4.hooks = fs.Hooks();
            c4.readOnly = readOnly;
            DATA4* d4 = d4open(&c4, kDbf);
            if (!c.opens) {
                EXPECT_EQ(d4, nullptr);
                EXPECT_EQ(code4error(&c4), CB_E_DATA) << code4error_text(&c4);
                continue;
            }
            ASSERT_NE(d4, nullptr) << code4error_text(&c4);
            EXPECT_EQ(d4reccount(d4), 3);
            EXPECT_TRUE(Read(d4) == base);
            std::vector<std::string> problems;
            int found = cbtest::CheckCount(d4, &problems);
            if (readOnly) {
                ASSERT_EQ(found, 1);
                EXPECT_NE(problems[0].find("an interrupted append"), std::string::npos) << problems[0];
            } else {
                EXPECT_EQ(found, 0) << problems.front();
            }
            EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
            d4close(d4);
        }
        if (c.opens) {
            std::vector<uint8_t> mended = fs.Bytes(kDbf);
            EXPECT_EQ(mended[4], 3) << "the writer's open lowers the count";
            EXPECT_EQ(mended.size(), hdrLen + 3 * recLen + 1);
        }
    }
}

TEST(CbaseCrash, ACreationIsWhollyThereOrNoTable) {
    FaultFs clean;
    CreateOnce(clean);
    long writes = clean.Calls(FsOp::kWrite), syncs = clean.Calls(FsOp::kSync);
    ASSERT_GT(writes, 3);
    ASSERT_GE(syncs, 3);
    long states = 0, whole = 0;
    for (long n = 0; n <= writes; ++n) {
        FaultFs fs;
        fs.CrashAfterWrite(n);
        CreateOnce(fs);
        fs.Restart();
        whole += OpensWhole(fs, "crash after write " + std::to_string(n));
        ++states;
    }
    for (long s = 0; s <= syncs; ++s) {
        FaultFs fs;
        fs.CrashAfterSync(s);
        CreateOnce(fs);
        fs.PowerCut();
        bool opened = OpensWhole(fs, "power cut after sync " + std::to_string(s));
        if (s == syncs) {
            EXPECT_TRUE(opened) << "a created table lost in a power cut";
        }
        whole += opened;
        ++states;
    }
    EXPECT_GT(whole, 1);
    EXPECT_LT(whole, states);
    std::printf("states checked: %ld creations cut short, %ld of them whole\n", states, whole);
}

// A creation cut short by a power cut as each of its syncs begins, with any subset of the
// unsynced pages or sectors on the disk, or during a sync after its first pages: no table, or the
// whole one.
TEST(CbaseCrash, ACreationCutByAPowerCutWithAnyUnsyncedPagesIsWhollyThereOrNoTable) {
    FaultFs clean;
    CreateOnce(clean, CB_FSYNC_ORDERED);
    long syncs = clean.Calls(FsOp::kSync);
    ASSERT_GE(syncs, 3);
    long states = 0;
    for (long s = 1; s <= syncs; ++s) {
        for (uint64_t unit : {FaultFs::kPage, FaultFs::kSector}) {
            for (uint32_t mask = 0;; ++mask) {
                FaultFs fs;
                fs.CutSync(s, 0);
                CreateOnce(fs, CB_FSYNC_ORDERED);
                auto units = UnsyncedUnits(fs, unit);
                ASSERT_LE(units.size(), 12u);
                std::set<std::pair<std::string, uint64_t>> kept;
                for (size_t i = 0; i < units.size(); ++i)
                    if (mask >> i & 1) kept.insert(units[i]);
                fs.PowerCutKeeping(unit, [&](const std::string& p, uint64_t u) {
                    return kept.count({p, u}) != 0;
                });
                OpensWhole(fs, "power cut before sync " + std::to_string(s) + " keeping " +
                                   std::to_string(kept.size()) + " of " + std::to_string(units.size()) +
                                   (unit == FaultFs::kPage ? " pages" : " sectors") + ", mask " +
                                   std::to_string(mask));
                ++states;
                if (::testing::Test::HasFailure() || mask + 1 >= 1u << units.size()) break;
            }
        }
        for (long k = 0; k < clean.PagesOfSync(s); ++k) {
            FaultFs fs;
            fs.CutSync(s, k);
            CreateOnce(fs, CB_FSYNC_ORDERED);
            fs.PowerCut();
            OpensWhole(fs,
                       "power cut in sync " + std::to_string(s) + " after " + std::to_string(k) + " pages");
            ++states;
        }
    }
    std::printf("states checked: %ld creations cut short by a power cut\n", states);
}

TEST(CbaseCrash, EveryCrashTornWriteAndPowerCutLeavesFlushedStepsAndAllOrNothing) {
    Script sc;
    MakeScript(55, 14, &sc);
    Loops counts;
    CrashLoops(sc, &counts);
    if (Full()) {
        Script big;
        MakeScript(400, 60, &big);
        CrashLoops(big, &counts);
    }
    std::printf("states checked: %ld crashes, %ld torn writes, %ld power cuts\n", counts.crash, counts.torn,
                counts.power);
}

// A disk writes dirty pages back in any order, and a page sector by sector: a power cut keeps
// any subset of the unsynced pages, or of the unsynced sectors, or of a sync in flight the
// first pages in ascending order. With the writes ordered (CB_FSYNC_ORDERED), the table then
// opens read-only and for writing, the flushed steps are there and the step in flight wholly
// or not at all.
TEST(CbaseCrash, APowerCutKeepingAnyUnsyncedPagesOrSectorsLeavesFlushedStepsAndAllOrNothing) {
    FsyncMode ordered(CB_FSYNC_ORDERED);
    Script sc;
    MakeScript(55, 14, &sc);
    Loops counts;
    PowerCutLoops(sc, &counts);
    if (Full() && !::testing::Test::HasFailure()) {
        Script big;
        MakeScript(400, 60, &big);
        PowerCutLoops(big, &counts);
    }
    std::printf("states checked: %ld with some pages, %ld with some sectors, %ld in a sync\n", counts.pages,
                counts.sectors, counts.inSync);
}

// Another program's view of each file refuses every cut (a reindex's, a repair's): the files
// keep their length, and every crash, torn write and power cut still leaves the flushed steps
// and the step in flight wholly or not at all.
TEST(CbaseCrash, WithEveryCutRefusedEachCrashAndPowerCutLeavesFlushedStepsAndAllOrNothing) {
    RefuseCuts refuse;
    Script sc;
    MakeScript(55, 14, &sc);
    Loops counts;
    CrashLoops(sc, &counts);
    if (!::testing::Test::HasFailure()) {
        FsyncMode ordered(CB_FSYNC_ORDERED);
        PowerCutLoops(sc, &counts);
    }
    EXPECT_GT(RefuseCuts::refused, counts.crash);
    std::printf("states checked: %ld crashes, %ld torn writes, %ld power cuts, %ld with some pages, %ld with "
                "some sectors, %ld in a sync; %ld cuts refused\n",
                counts.crash, counts.torn, counts.power, counts.pages, counts.sectors, counts.inSync,
                RefuseCuts::refused);
}

TEST(CbaseCrash, EveryFailingCallOfEachKindLeavesTheStateBeforeOrAfterItsStep) {
    Script sc;
    MakeScript(55, Full() ? 14 : 6, &sc);
    Loops counts;
    FailureLoops(sc, &counts);
    std::printf("states checked: %ld failing calls\n", counts.failed);
}

} // namespace
