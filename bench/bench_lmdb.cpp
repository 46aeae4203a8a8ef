// LMDB's side of the cases: synced commits, and for the single appends made durable at the end,
// MDB_NOSYNC commits with one sync.
#include "bench_cases.h"

#include <cstring>

namespace bench {

namespace {

// The record stored under id, or nullptr.
const Unit* LmdbFind(const LmdbEnv& env, MDB_txn* txn, const char* id, size_t len) {
    MDB_val k{len, const_cast<char*>(id)}, v;
    if (mdb_get(txn, env.units, &k, &v) != 0 || v.mv_size != sizeof(Unit)) return nullptr;
    return static_cast<const Unit*>(v.mv_data);
}

// A read transaction begun and reset, for the cases to renew.
MDB_txn* LmdbReader(const LmdbEnv& env) {
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env.env, nullptr, MDB_RDONLY, &txn) != 0) return nullptr;
    mdb_txn_reset(txn);
    return txn;
}

} // namespace

void Lmdb_PointLookup(benchmark::State& state) {
    if (!Ready(state)) return;
    LmdbEnv env(Data().Lmdb(kRecords), 0);
    MDB_txn* txn = env.ok ? LmdbReader(env) : nullptr;
    if (!txn) return state.SkipWithError("mdb open failed");
    state.SetLabel(kReadsFiles);
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& id = ids[i++ % ids.size()];
        mdb_txn_renew(txn);
        if (const Unit* u = LmdbFind(env, txn, id.data(), id.size())) {
            benchmark::DoNotOptimize(u->name);
            ++found;
        }
        mdb_txn_reset(txn);
    }
    mdb_txn_abort(txn);
    if (found != i) state.SkipWithError("an ID was not found");
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

// The category-and-name keys from the first at or after the category's ID, each one's record
// found by the ID its key ends with.
void Lmdb_CategoryWalk(benchmark::State& state) {
    if (!Ready(state)) return;
    LmdbEnv env(Data().Lmdb(kRecords), 0);
    MDB_txn* txn = env.ok ? LmdbReader(env) : nullptr;
    MDB_cursor* cur = nullptr;
    if (txn) mdb_txn_renew(txn);
    if (!txn || mdb_cursor_open(txn, env.names, &cur) != 0) return state.SkipWithError("mdb open failed");
    mdb_txn_reset(txn);
    state.SetLabel(kReadsFiles);
    const size_t idLen = schema::kUnitId.len, catLen = schema::kUnitCatId.len;
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        std::string key = CategoryKey(cat++);
        mdb_txn_renew(txn);
        mdb_cursor_renew(txn, cur);
        MDB_val k{key.size(), key.data()}, v;
        for (int rc = mdb_cursor_get(cur, &k, &v, MDB_SET_RANGE);
             rc == 0 && k.mv_size > catLen + idLen && std::memcmp(k.mv_data, key.data(), catLen) == 0;
             rc = mdb_cursor_get(cur, &k, &v, MDB_NEXT)) {
            const Unit* u =
                LmdbFind(env, txn, static_cast<const char*>(k.mv_data) + k.mv_size - idLen, idLen);
            if (!u) return state.SkipWithError("a key's record is missing");
            benchmark::DoNotOptimize(u->id);
            benchmark::DoNotOptimize(u->name);
            benchmark::DoNotOptimize(u->qty);
            benchmark::DoNotOptimize(u->hide);
            ++rows;
        }
        mdb_txn_reset(txn);
    }
    mdb_cursor_close(cur);
    mdb_txn_abort(txn);
    state.SetItemsProcessed(rows);
}

namespace {

// The case's puts in the environment: one write transaction for a batch, else one per append,
// then (for Appends, whose environment does not sync its commits) one mdb_env_sync; the first
// failure's code, 0 when none.
int LmdbAppends(const LmdbEnv& env, Writes writes, int count) {
    bool batch = writes == Writes::Batch;
    int rc = 0;
    for (int i = 0; rc == 0 && i < count;) {
        MDB_txn* txn = nullptr;
        rc = mdb_txn_begin(env.env, nullptr, 0, &txn);
        for (int end = batch ? count : i + 1; rc == 0 && i < end; ++i)
            rc = LmdbPutUnit(env, txn, AppendedUnit(i));
        if (txn) rc = rc == 0 ? mdb_txn_commit(txn) : (mdb_txn_abort(txn), rc);
    }
    if (rc == 0 && writes == Writes::Appends) rc = mdb_env_sync(env.env, 1);
    return rc;
}

const char* LmdbAppendsText(Writes writes) {
    return writes == Writes::Batch ? "the appends in one write transaction"
                                   : "one write transaction per append, each seen by readers at once";
}

} // namespace

// Each run starts from a fresh copy of the full file, copied and synced while the clock is stopped.
void Lmdb_Appends(benchmark::State& state, Writes writes) {
    if (!Ready(state)) return;
    fs::path work = Data().dir / "work.mdb";
    bool synced = writes != Writes::Appends;
    int count = AppendCount(writes == Writes::SyncedEach);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove(work.string() + "-lock", ec);
        if (!CopyDurably(Data().Lmdb(kRecords), work)) return state.SkipWithError("the work copy failed");
        {
            LmdbEnv env(work, synced ? 0 : MDB_NOSYNC);
            if (!env.ok) return state.SkipWithError("mdb open failed");
            state.SetLabel(LmdbWriteLabel(synced, LmdbAppendsText(writes)));
            state.ResumeTiming();
            if (int rc = LmdbAppends(env, writes, count)) return state.SkipWithError(mdb_strerror(rc));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    CountAppends(state, count);
}

// Opening the file and both databases, as the first lookup needs.
void Lmdb_Open(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path path = Data().Lmdb(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LmdbEnv env(path, 0);
        if (!env.ok) return state.SkipWithError("mdb open failed");
    }
    state.SetLabel(kReadsFiles);
}

void Lmdb_ChangeAndFlush(benchmark::State& state) {
    if (!Ready(state)) return;
    LmdbEnv env(Data().Lmdb(kRecords), 0);
    if (!env.ok) return state.SkipWithError("mdb open failed");
    state.SetLabel(LmdbWriteLabel(true, "one write transaction per change"));
    const std::vector<std::string>& ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& id = ids[i++ % ids.size()];
        MDB_txn* txn = nullptr;
        if (mdb_txn_begin(env.env, nullptr, 0, &txn) != 0) return state.SkipWithError("mdb_txn_begin failed");
        const Unit* found = LmdbFind(env, txn, id.data(), id.size());
        if (!found) {
            mdb_txn_abort(txn);
            return state.SkipWithError("ID not found");
        }
        Unit u = *found;
        std::string qty = FreshQty();
        std::memcpy(u.qty, qty.c_str(), sizeof u.qty);
        MDB_val k{id.size(), const_cast<char*>(id.data())}, v{sizeof u, &u};
        if (mdb_put(txn, env.units, &k, &v, 0) != 0) {
            mdb_txn_abort(txn);
            return state.SkipWithError("mdb_put failed");
        }
        if (mdb_txn_commit(txn) != 0) return state.SkipWithError("mdb_txn_commit failed");
    }
}

} // namespace bench
