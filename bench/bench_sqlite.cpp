// SQLite's side of each case, in each set-up (bench_peers.h). Prepared statements throughout.
#include "bench_cases.h"

namespace bench {

namespace {

// The journal and WAL files that an earlier run on path left.
void RemoveSqliteFiles(const fs::path& path) {
    std::error_code ec;
    for (const char* tail : {"-journal", "-wal", "-shm"}) fs::remove(path.string() + tail, ec);
}

} // namespace

void Sqlite_PointLookup(benchmark::State& state, SqliteSetup setup) {
    if (!Ready(state)) return;
    SqliteDb s(setup, SqliteFile(setup, kRecords));
    sqlite3_stmt* st = s.Prepare("SELECT name FROM unit WHERE id = ?");
    if (!st) return state.SkipWithError("prepare failed");
    state.SetLabel(s.Durability(Work::Read));
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& id = ids[i++ % ids.size()];
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
            ++found;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    if (found != i) state.SkipWithError("an ID was not found");
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void Sqlite_CategoryWalk(benchmark::State& state, SqliteSetup setup) {
    if (!Ready(state)) return;
    SqliteDb s(setup, SqliteFile(setup, kRecords));
    sqlite3_stmt* st =
        s.Prepare("SELECT id, name, qtystring, hide FROM unit WHERE catid = ? ORDER BY catid, upper(name)");
    if (!st) return state.SkipWithError("prepare failed");
    state.SetLabel(s.Durability(Work::Read));
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        std::string key = CategoryKey(cat++);
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(rows);
}

namespace {

// The case's inserts on the connection: one transaction for a batch, else one autocommit insert
// each, then (for Appends) a checkpoint; false when one fails.
bool SqliteInserts(sqlite3* db, sqlite3_stmt* ins, Writes writes, int count) {
    bool batch = writes == Writes::Batch;
    if (batch && sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    for (int i = 0; i < count; ++i) {
        SqliteBindUnit(ins, AppendedUnit(i));
        if (sqlite3_step(ins) != SQLITE_DONE) return false;
        sqlite3_reset(ins);
    }
    if (batch) return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (writes == Writes::Appends)
        return sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
               SQLITE_OK;
    return true;
}

const char* SqliteAppendsText(Writes writes) {
    switch (writes) {
    case Writes::Batch: return "the appends in one transaction (BEGIN ... COMMIT)";
    default: return "one autocommit insert per append, each seen by others at once";
    }
}

} // namespace

// Each run starts from a fresh copy of the full database (for Memory, a fresh in-memory copy),
// made and synced while the clock is stopped; closing, which in WAL mode checkpoints, is outside
// it too.
void Sqlite_Appends(benchmark::State& state, SqliteSetup setup, Writes writes) {
    if (!Ready(state)) return;
    fs::path src = SqliteFile(setup, kRecords), work = Data().dir / "work.sqlite";
    int count = AppendCount(writes == Writes::SyncedEach);
    for (auto _ : state) {
        state.PauseTiming();
        fs::path file = src;
        if (setup != SqliteSetup::Memory) {
            RemoveSqliteFiles(work);
            if (!CopyDurably(src, work)) return state.SkipWithError("the work copy failed");
            file = work;
        }
        {
            SqliteDb s(setup, file);
            sqlite3_stmt* ins = s.Prepare(kSqliteInsert);
            if (!ins) return state.SkipWithError("prepare failed");
            Work kind = writes == Writes::Appends ? Work::WritesThenCheckpoint : Work::Write;
            state.SetLabel(s.Durability(kind, SqliteAppendsText(writes)));
            state.ResumeTiming();
            if (!SqliteInserts(s.db, ins, writes, count)) return state.SkipWithError("an insert failed");
            state.PauseTiming();
            sqlite3_finalize(ins);
        }
        state.ResumeTiming();
    }
    CountAppends(state, count);
}

void Sqlite_Open(benchmark::State& state, SqliteSetup setup) {
    if (!Ready(state)) return;
    fs::path path = SqliteFile(setup, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SqliteDb s(setup, path);
        // Opening is lazy: preparing a statement reads the schema.
        sqlite3_stmt* st = s.Prepare("SELECT name FROM unit WHERE id = ?");
        if (!st) return state.SkipWithError("prepare failed");
        sqlite3_finalize(st);
    }
    state.SetLabel(SqliteDb(setup, path).Durability(Work::Read));
}

void Sqlite_ChangeAndFlush(benchmark::State& state, SqliteSetup setup) {
    if (!Ready(state)) return;
    SqliteDb s(setup, SqliteFile(setup, kRecords));
    sqlite3_stmt* st = s.Prepare("UPDATE unit SET qtystring = ? WHERE id = ?");
    if (!st) return state.SkipWithError("prepare failed");
    state.SetLabel(s.Durability(Work::Write, "one autocommit update per change"));
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        std::string qty = FreshQty();
        sqlite3_bind_text(st, 1, qty.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, ids[i++ % ids.size()].c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) return state.SkipWithError("update failed");
        if (sqlite3_changes(s.db) != 1) return state.SkipWithError("the update changed no row");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

} // namespace bench
