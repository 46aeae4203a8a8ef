// The table engine against its peers on the same data: a unit table of 99,999 records (ID C(5),
// CATID C(3), NAME C(29), QTYSTRING C(22), HIDE C(1); 100 categories of about 1,000 units each)
// with an index on ID and one on CATID+UPPER(NAME), as the shipped catalogue has, in a temporary
// folder made for the run (bench_data.h).
//
// Each case runs on every side: Cbase_ (this file), SQLite in five set-ups (SqliteDefault_,
// SqliteCacheMmap_, SqliteExclusive_, SqliteWalFull_, SqliteMemory_), Lmdb_, and the in-process
// floor (Vector_, Map_). Each side's label says what it makes durable; scripts/run-bench.sh prints
// the engine's ratio to the best durable peer and to the floor. Every write writes values that the
// files do not hold yet, so that no side is asked to write bytes it already has.
#include "bench_cases.h"
#include "catalogue/schema.h"
#include "cbase/cbase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// ---- Point lookup by ID ----

void Cbase_PointLookup(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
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
// As the program walks them: a seek, then steps through the caches.

void Cbase_CategoryWalk(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "CATID_NAME"));
    FIELD4 *id = d4field(t.d, "ID"), *catid = d4field(t.d, "CATID"), *name = d4field(t.d, "NAME"),
           *qty = d4field(t.d, "QTYSTRING"), *hide = d4field(t.d, "HIDE");
    state.SetLabel(kReadsFiles);
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        char key[4];
        std::snprintf(key, sizeof key, "%03d", 100 + cat++ % kCategories);
        if (d4seek(t.d, key) != 0) return state.SkipWithError("category not found");
        while (d4eof(t.d) == 0 && std::memcmp(f4memo_str(catid), key, 3) == 0) {
            benchmark::DoNotOptimize(f4memo_str(id));
            benchmark::DoNotOptimize(f4memo_str(name));
            benchmark::DoNotOptimize(f4memo_str(qty));
            benchmark::DoNotOptimize(f4memo_str(hide));
            ++rows;
            d4skip_cached(t.d, 1);
        }
    }
    state.SetItemsProcessed(rows);
}

// ---- 10,000 new records with their index keys ----

// Each run starts from a fresh copy of the full table, copied and synced while the clock is
// stopped. batch:
// the appends go under one d4lock_all, which writes the index once, at d4unlock_all.
void CbaseAppends(benchmark::State& state, bool batch) {
    if (!Ready(state)) return;
    fs::path dbf = Data().dir / "WORK.DBF", cdx = Data().dir / "WORK.CDX";
    for (auto _ : state) {
        state.PauseTiming();
        if (!CopyDurably(Data().Dbf(kRecords), dbf) || !CopyDurably(Data().Cdx(kRecords), cdx))
            return state.SkipWithError("the work copy failed");
        {
            CbaseTable t(dbf);
            if (!t.d) return state.SkipWithError("d4open failed");
            FIELD4* f[5] = {d4field(t.d, "ID"), d4field(t.d, "CATID"), d4field(t.d, "NAME"),
                            d4field(t.d, "QTYSTRING"), d4field(t.d, "HIDE")};
            state.SetLabel(batch ? kCbaseBatchWrites : kCbaseWrites);
            state.ResumeTiming();
            if (batch && d4lock_all(t.d) != 0) return state.SkipWithError("d4lock_all failed");
            for (int i = 0; i < kAppends; ++i)
                if (CbaseAppend(t.d, f, AppendedUnit(i)) != 0) return state.SkipWithError("d4append failed");
            if (batch && d4unlock_all(t.d) != 0) return state.SkipWithError("d4unlock_all failed");
            if (d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

void Cbase_Append10k(benchmark::State& state) { CbaseAppends(state, false); }
void Cbase_BatchAppend10k(benchmark::State& state) { CbaseAppends(state, true); }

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

void Cbase_ChangeAndFlush(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "ID"));
    FIELD4* qty = d4field(t.d, "QTYSTRING");
    state.SetLabel(kCbaseWrites);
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

using Case = void (*)(benchmark::State&);
using SqliteCase = void (*)(benchmark::State&, SqliteSetup);

struct CaseSpec {
    const char* name;
    benchmark::TimeUnit unit;
    int iterations; // 0: as many as the library wants
    bool sized;     // runs at each of kSizes, which it reads as range(0)
    bool inMemory;  // has in-memory sides (a database copied into memory, the floor)
    Case cbase, lmdb, vector, map;
    SqliteCase sqlite;
};

const CaseSpec kCases[] = {
    {"PointLookup", benchmark::kNanosecond, 0, false, true, Cbase_PointLookup, Lmdb_PointLookup,
     Vector_PointLookup, Map_PointLookup, Sqlite_PointLookup},
    {"CategoryWalk", benchmark::kMicrosecond, 0, false, true, Cbase_CategoryWalk, Lmdb_CategoryWalk,
     Vector_CategoryWalk, Map_CategoryWalk, Sqlite_CategoryWalk},
    {"Append10k", benchmark::kMillisecond, 5, false, true, Cbase_Append10k, Lmdb_Append10k, Vector_Append10k,
     Map_Append10k, Sqlite_Append10k},
    // The same work in one batch, beside SQLite's one transaction (the set-ups below).
    {"BatchAppend10k", benchmark::kMillisecond, 5, false, false, Cbase_BatchAppend10k, nullptr, nullptr,
     nullptr, Sqlite_Append10k},
    {"Open", benchmark::kMicrosecond, 0, true, false, Cbase_Open, Lmdb_Open, nullptr, nullptr, Sqlite_Open},
    {"ChangeAndFlush", benchmark::kMicrosecond, 0, false, true, Cbase_ChangeAndFlush, Lmdb_ChangeAndFlush,
     Vector_ChangeAndFlush, Map_ChangeAndFlush, Sqlite_ChangeAndFlush},
};

void Register(const CaseSpec& c, const std::string& peer, std::function<void(benchmark::State&)> fn) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark((peer + "_" + c.name).c_str(), fn);
    b->Unit(c.unit);
    if (c.iterations) b->Iterations(c.iterations);
    if (c.sized)
        for (int n : kSizes) b->Arg(n);
}

// The SQLite set-ups a case runs in: all of them (the in-memory one when the case has in-memory
// sides); for a case without an LMDB side (the batch), those that hold their lock for the
// connection (exclusive) or sync a write-ahead log (WAL FULL).
bool RunsIn(const CaseSpec& c, SqliteSetup setup) {
    if (!c.lmdb) return setup == SqliteSetup::Exclusive || setup == SqliteSetup::WalFull;
    return c.inMemory || setup != SqliteSetup::Memory;
}

// A peer's name is the benchmark name's part before the first '_'.
void RegisterCases() {
    for (const CaseSpec& c : kCases) {
        Register(c, "Cbase", c.cbase);
        for (const SqliteSetupName& s : kSqliteSetups)
            if (RunsIn(c, s.setup))
                Register(c, s.peer, [&c, s](benchmark::State& st) { c.sqlite(st, s.setup); });
        if (c.lmdb) Register(c, "Lmdb", c.lmdb);
        if (c.vector) Register(c, "Vector", c.vector);
        if (c.map) Register(c, "Map", c.map);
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
