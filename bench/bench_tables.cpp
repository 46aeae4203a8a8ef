// The table engine against its peers on the same data: a unit table of 99,999 records (ID C(5),
// CATID C(3), NAME C(29), QTYSTRING C(22), HIDE C(1); 100 categories of about 1,000 units each)
// with an index on ID (not unique) and one on CATID+UPPER(NAME), as the shipped catalogue has,
// in a temporary folder made for the run (bench_data.h). Every side stores each text at its
// field's full width.
//
// Each case runs on the sides that do the same work with the same promises (Cases below): the
// engine (Cbase_ in its default fsyncOnFlush, CbaseOrdered_ in the program's CB_FSYNC_ORDERED,
// CbaseSkip_ the walk with d4skip), SQLite in its set-ups (bench_peers.h), LMDB, and the
// in-process floor (Vector_, Map_). The single appends meet per-append peers, the batch meets
// one transaction. Each side's label says what it makes durable and whether it shares (see
// Label); scripts/run-bench.sh prints each engine row's ratio to the best durable peer that
// shares and to the floor. Every write writes values that the files do not hold yet, so that no
// side is asked to write bytes it already has.
#include "bench_cases.h"
#include "catalogue/schema.h"
#include "cbase/cbase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// ---- Point lookup by ID ----

void Cbase_PointLookup(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords), CbaseDefaultFsync());
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "ID"));
    FIELD4* name = d4field(t.d, "NAME");
    state.SetLabel(kReadsFiles);
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& id = ids[i++ % ids.size()];
        if (d4seek(t.d, id.c_str()) == 0) {
            benchmark::DoNotOptimize(f4memo_str(name));
            ++found;
        }
    }
    if (found != i) state.SkipWithError("an ID was not found");
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

// ---- One category's units in name order ----
// A seek, then steps: through the caches (d4skip_cached), as the program walks, or with d4skip,
// which reads the change marker at every step.

void Cbase_CategoryWalk(benchmark::State& state, bool cached) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords), CbaseDefaultFsync());
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "CATID_NAME"));
    FIELD4 *id = d4field(t.d, "ID"), *catid = d4field(t.d, "CATID"), *name = d4field(t.d, "NAME"),
           *qty = d4field(t.d, "QTYSTRING"), *hide = d4field(t.d, "HIDE");
    state.SetLabel(CbaseWalkLabel(cached));
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        std::string key = CategoryKey(cat++);
        if (d4seek(t.d, key.c_str()) != 0) return state.SkipWithError("category not found");
        while (d4eof(t.d) == 0 && std::memcmp(f4memo_str(catid), key.data(), 3) == 0) {
            benchmark::DoNotOptimize(f4memo_str(id));
            benchmark::DoNotOptimize(f4memo_str(name));
            benchmark::DoNotOptimize(f4memo_str(qty));
            benchmark::DoNotOptimize(f4memo_str(hide));
            ++rows;
            // The last category's walk ends at the end of the file (CB_EOF).
            if ((cached ? d4skip_cached(t.d, 1) : d4skip(t.d, 1)) < 0)
                return state.SkipWithError("skip failed");
        }
    }
    state.SetItemsProcessed(rows);
}

// ---- New records with their index keys ----

// Each run starts from a fresh copy of the full table, copied and synced while the clock is
// stopped, and makes its appends durable as `writes` says (bench_peers.h). Ordered, every single
// append syncs (three times), so the run has as few as when each is flushed.
void CbaseAppends(benchmark::State& state, int fsyncMode, Writes writes) {
    if (!Ready(state)) return;
    fs::path dbf = Data().dir / "WORK.DBF", cdx = Data().dir / "WORK.CDX";
    bool batch = writes == Writes::Batch, each = writes == Writes::SyncedEach;
    int count = AppendCount(each || (writes == Writes::Appends && fsyncMode == CB_FSYNC_ORDERED));
    for (auto _ : state) {
        state.PauseTiming();
        if (!CopyDurably(Data().Dbf(kRecords), dbf) || !CopyDurably(Data().Cdx(kRecords), cdx))
            return state.SkipWithError("the work copy failed");
        {
            CbaseTable t(dbf, fsyncMode);
            if (!t.d) return state.SkipWithError("d4open failed");
            FIELD4* f[5] = {d4field(t.d, "ID"), d4field(t.d, "CATID"), d4field(t.d, "NAME"),
                            d4field(t.d, "QTYSTRING"), d4field(t.d, "HIDE")};
            state.SetLabel(CbaseLabel(fsyncMode, writes));
            state.ResumeTiming();
            if (batch && d4lock_all(t.d) != 0) return state.SkipWithError("d4lock_all failed");
            for (int i = 0; i < count; ++i) {
                if (CbaseAppend(t.d, f, AppendedUnit(i)) != 0) return state.SkipWithError("d4append failed");
                if (each && d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
            }
            if (batch && d4unlock_all(t.d) != 0) return state.SkipWithError("d4unlock_all failed");
            if (d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    CountAppends(state, count);
}

// ---- Opening a table, at several sizes ----

void Cbase_Open(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path path = Data().Dbf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CODE4 c4;
        d4init(&c4);
        DATA4* d = d4open(&c4, path.c_str());
        if (!d) return state.SkipWithError("d4open failed");
        // Selecting a tag reads the index's directory, as a program's first seek would.
        d4tag_select(d, d4tag(d, "ID"));
        d4close(d);
    }
    state.SetLabel(kReadsFiles);
}

// ---- One change made durable ----

void Cbase_ChangeAndFlush(benchmark::State& state, int fsyncMode) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords), fsyncMode);
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "ID"));
    FIELD4* qty = d4field(t.d, "QTYSTRING");
    state.SetLabel(CbaseLabel(fsyncMode, Writes::Edit));
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        if (d4seek(t.d, ids[i++ % ids.size()].c_str()) != 0) return state.SkipWithError("ID not found");
        f4assign(qty, FreshQty().c_str());
        if (d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
    }
}

// ---- The cases of every side, registered in case order ----

namespace {

using Run = std::function<void(benchmark::State&)>;
using SqliteCase = std::function<void(benchmark::State&, SqliteSetup)>;

// A case's sides, each under its peer's name (the benchmark name's part before the first '_'),
// with its own count of runs where it has one (0: the case's).
struct Side {
    std::string peer;
    Run run;
    int iterations = 0;
};
struct Sides {
    std::vector<Side> list;
    Sides& Add(const char* peer, Run run, int iterations = 0) {
        list.push_back({peer, std::move(run), iterations});
        return *this;
    }
    Sides& Sqlite(std::initializer_list<SqliteSetup> setups, const SqliteCase& run) {
        for (const SqliteSetupName& s : kSqliteSetups)
            for (SqliteSetup setup : setups)
                if (s.setup == setup) Add(s.peer, [run, setup](benchmark::State& st) { run(st, setup); });
        return *this;
    }
};

struct CaseSpec {
    const char* name;
    benchmark::TimeUnit unit;
    int iterations; // 0: as many as the library wants
    bool sized;     // runs at each of kSizes, which it reads as range(0)
    Sides sides;
};

using S = SqliteSetup;

// The appends in one shape on every side that has it: cbase in its own fsyncOnFlush and in
// CB_FSYNC_ORDERED, then the peers that promise the same of each append.
Sides AppendSides(Writes writes) {
    Sides sides;
    sides.Add("Cbase", [writes](benchmark::State& st) { CbaseAppends(st, CbaseDefaultFsync(), writes); });
    sides.Add(
        "CbaseOrdered", [writes](benchmark::State& st) { CbaseAppends(st, CB_FSYNC_ORDERED, writes); },
        writes == Writes::Appends ? 3 : 0);
    auto sqlite = [writes](benchmark::State& st, SqliteSetup setup) { Sqlite_Appends(st, setup, writes); };
    auto lmdb = [writes](benchmark::State& st) { Lmdb_Appends(st, writes); };
    if (writes == Writes::Appends) sides.Sqlite({S::WalNormal}, sqlite).Add("LmdbNoSync", lmdb);
    if (writes == Writes::SyncedEach) sides.Sqlite({S::Default, S::WalFull}, sqlite).Add("Lmdb", lmdb);
    if (writes == Writes::Batch)
        sides.Sqlite({S::Default, S::CacheMmap, S::Exclusive, S::WalFull, S::Memory}, sqlite)
            .Add("Lmdb", lmdb);
    if (writes != Writes::SyncedEach) sides.Add("Vector", Vector_Append10k).Add("Map", Map_Append10k);
    return sides;
}

std::vector<CaseSpec> Cases() {
    const auto all = {S::Default, S::CacheMmap, S::Exclusive, S::WalFull, S::Memory};
    std::vector<CaseSpec> cases;
    cases.push_back({"PointLookup", benchmark::kNanosecond, 0, false,
                     Sides()
                         .Add("Cbase", Cbase_PointLookup)
                         .Sqlite(all, Sqlite_PointLookup)
                         .Add("Lmdb", Lmdb_PointLookup)
                         .Add("Vector", Vector_PointLookup)
                         .Add("Map", Map_PointLookup)});
    cases.push_back({"CategoryWalk", benchmark::kMicrosecond, 0, false,
                     Sides()
                         .Add("Cbase", [](benchmark::State& st) { Cbase_CategoryWalk(st, true); })
                         .Add("CbaseSkip", [](benchmark::State& st) { Cbase_CategoryWalk(st, false); })
                         .Sqlite(all, Sqlite_CategoryWalk)
                         .Add("Lmdb", Lmdb_CategoryWalk)
                         .Add("Vector", Vector_CategoryWalk)
                         .Add("Map", Map_CategoryWalk)});
    // 10,000 appends a run, 500 where every append syncs (the "appends" counter says).
    cases.push_back({"Append", benchmark::kMillisecond, 5, false, AppendSides(Writes::Appends)});
    cases.push_back({"AppendSynced", benchmark::kMillisecond, 3, false, AppendSides(Writes::SyncedEach)});
    cases.push_back({"BatchAppend", benchmark::kMillisecond, 5, false, AppendSides(Writes::Batch)});
    cases.push_back({"Open", benchmark::kMicrosecond, 0, true,
                     Sides()
                         .Add("Cbase", Cbase_Open)
                         .Sqlite({S::Default, S::CacheMmap, S::Exclusive, S::WalFull}, Sqlite_Open)
                         .Add("Lmdb", Lmdb_Open)});
    cases.push_back(
        {"ChangeAndFlush", benchmark::kMicrosecond, 0, false,
         Sides()
             .Add("Cbase", [](benchmark::State& st) { Cbase_ChangeAndFlush(st, CbaseDefaultFsync()); })
             .Add("CbaseOrdered", [](benchmark::State& st) { Cbase_ChangeAndFlush(st, CB_FSYNC_ORDERED); })
             .Sqlite(all, Sqlite_ChangeAndFlush)
             .Add("Lmdb", Lmdb_ChangeAndFlush)
             .Add("Vector", Vector_ChangeAndFlush)
             .Add("Map", Map_ChangeAndFlush)});
    return cases;
}

void RegisterCases() {
    for (const CaseSpec& c : Cases())
        for (const Side& side : c.sides.list) {
            benchmark::internal::Benchmark* b =
                benchmark::RegisterBenchmark((side.peer + "_" + c.name).c_str(), side.run);
            b->Unit(c.unit);
            if (side.iterations || c.iterations)
                b->Iterations(side.iterations ? side.iterations : c.iterations);
            if (c.sized)
                for (int n : kSizes) b->Arg(n);
        }
}

} // namespace

} // namespace bench

int main(int argc, char** argv) {
    bench::RegisterCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
