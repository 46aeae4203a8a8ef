// The cases of each side. Every case of every side does the same work: the point lookup reads
// one unit's NAME by ID; the category walk reads ID, NAME, QTYSTRING and HIDE of one category's
// units in name order; the appends add records with both index keys to a fresh copy of the full
// table, in the shape the case names (Writes, bench_peers.h), 10,000 a run (500 where each one
// syncs); open makes a table ready for its
// first lookup; the change writes a new QTYSTRING of one unit and makes it durable where the
// side can.
#ifndef BENCH_BENCH_CASES_H
#define BENCH_BENCH_CASES_H

#include "bench_peers.h"

#include <benchmark/benchmark.h>

namespace bench {

// Open's argument is the table's record count; the others work on the full table. The write
// cases take the context's fsyncOnFlush.
void Cbase_PointLookup(benchmark::State& state);
// cached: steps with d4skip_cached, as the program walks; else with d4skip.
void Cbase_CategoryWalk(benchmark::State& state, bool cached);
void CbaseAppends(benchmark::State& state, int fsyncMode, Writes writes);
void Cbase_Open(benchmark::State& state);
void Cbase_ChangeAndFlush(benchmark::State& state, int fsyncMode);

// One statement per lookup, as a program's single lookups would.
void Sqlite_PointLookup(benchmark::State& state, SqliteSetup setup);
void Sqlite_CategoryWalk(benchmark::State& state, SqliteSetup setup);
void Sqlite_Appends(benchmark::State& state, SqliteSetup setup, Writes writes);
void Sqlite_Open(benchmark::State& state, SqliteSetup setup);
void Sqlite_ChangeAndFlush(benchmark::State& state, SqliteSetup setup);

// One read transaction per lookup and per walk (reset and renewed); one write transaction per
// change.
void Lmdb_PointLookup(benchmark::State& state);
void Lmdb_CategoryWalk(benchmark::State& state);
void Lmdb_Appends(benchmark::State& state, Writes writes);
void Lmdb_Open(benchmark::State& state);
void Lmdb_ChangeAndFlush(benchmark::State& state);

// The floor: the same work on structures in process memory, nothing read from or written to a
// file.
void Vector_PointLookup(benchmark::State& state);
void Vector_CategoryWalk(benchmark::State& state);
void Vector_Append10k(benchmark::State& state);
void Vector_ChangeAndFlush(benchmark::State& state);
void Map_PointLookup(benchmark::State& state);
void Map_CategoryWalk(benchmark::State& state);
void Map_Append10k(benchmark::State& state);
void Map_ChangeAndFlush(benchmark::State& state);

} // namespace bench

#endif
