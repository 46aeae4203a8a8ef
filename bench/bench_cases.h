// The cases of each side. Every case of every side does the same work: the point lookup reads
// one unit's NAME by ID; the category walk reads ID, NAME, QTYSTRING and HIDE of one category's
// units in name order; the append adds 10,000 records with both index keys to a fresh copy of
// the full table and makes them durable where the side can; open makes a table ready for its
// first lookup; the change writes a new QTYSTRING of one unit and makes it durable where the
// side can.
#ifndef BENCH_BENCH_CASES_H
#define BENCH_BENCH_CASES_H

#include "bench_peers.h"

#include <benchmark/benchmark.h>

namespace bench {

// Open's argument is the table's record count; the others work on the full table.
void Cbase_PointLookup(benchmark::State& state);
void Cbase_CategoryWalk(benchmark::State& state);
void Cbase_Append10k(benchmark::State& state);
// The append's work in one batch (d4lock_all ... d4unlock_all, then d4flush).
void Cbase_BatchAppend10k(benchmark::State& state);
void Cbase_Open(benchmark::State& state);
void Cbase_ChangeAndFlush(benchmark::State& state);

// One statement per lookup, as a program's single lookups would; the append in one transaction.
void Sqlite_PointLookup(benchmark::State& state, SqliteSetup setup);
void Sqlite_CategoryWalk(benchmark::State& state, SqliteSetup setup);
void Sqlite_Append10k(benchmark::State& state, SqliteSetup setup);
void Sqlite_Open(benchmark::State& state, SqliteSetup setup);
void Sqlite_ChangeAndFlush(benchmark::State& state, SqliteSetup setup);

// One read transaction per lookup and per walk (reset and renewed); one write transaction per
// append of 10,000 and per change.
void Lmdb_PointLookup(benchmark::State& state);
void Lmdb_CategoryWalk(benchmark::State& state);
void Lmdb_Append10k(benchmark::State& state);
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
