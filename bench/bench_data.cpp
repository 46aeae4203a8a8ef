#include "bench_data.h"

#include "bench_peers.h"
#include "cbase/cbase.h"

#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

Unit MakeUnit(int i) {
    Unit u;
    std::snprintf(u.id, sizeof u.id, "%05u", static_cast<unsigned>(i) % 100000u);
    std::snprintf(u.catid, sizeof u.catid, "%03d", 100 + i % kCategories);
    // Names in an order unrelated to the IDs, so a category walk jumps around the table. Every
    // text has its field's full width, as the table stores it, so that SQLite and LMDB store the
    // same bytes as the table does.
    char name[16];
    std::snprintf(name, sizeof name, "Unit %07u", static_cast<unsigned>(i * 2654435761u % 10000000u));
    std::snprintf(u.name, sizeof u.name, "%-*s", static_cast<int>(schema::kUnitName.len), name);
    std::snprintf(u.qty, sizeof u.qty, "%22.15E", 1.0 + i / 7.0);
    std::snprintf(u.hide, sizeof u.hide, "%s", i % 17 == 0 ? "Y" : "N");
    return u;
}

Unit AppendedUnit(int i) {
    Unit u = MakeUnit(kRecords + 1 + i);
    u.id[0] = 'X';
    return u;
}

std::string NameKey(const Unit& u) {
    std::string key(u.catid);
    std::string name(u.name);
    name.resize(schema::kUnitName.len, ' ');
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key + name + u.id;
}

std::string FreshQty() {
    static unsigned long long next = 0;
    char buf[schema::kUnitQtyString.len + 1];
    std::snprintf(buf, sizeof buf, "%22.15E", 1e6 + static_cast<double>(next++));
    return buf;
}

const std::vector<std::string>& LookupIds() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> v;
        uint32_t x = 12345;
        for (int i = 0; i < 4096; ++i) {
            x = x * 1664525u + 1013904223u;
            char buf[8];
            std::snprintf(buf, sizeof buf, "%05u", 1 + (x >> 8) % kRecords);
            v.push_back(buf);
        }
        return v;
    }();
    return ids;
}

std::string CategoryKey(int n) {
    char key[4];
    std::snprintf(key, sizeof key, "%03d", 100 + n % kCategories);
    return key;
}

// ---- The files ----

Dataset::Dataset() {
    char tmpl[4096];
    std::snprintf(tmpl, sizeof tmpl, "%s/cbase-bench-XXXXXX", fs::temp_directory_path().c_str());
    if (mkdtemp(tmpl) == nullptr) {
        error = "cannot make a temporary folder";
        return;
    }
    dir = tmpl;
    for (int n : kSizes)
        if (!MakeCbase(n) || !MakeSqlite(n) || !MakeSqliteWal(n) || !MakeLmdb(n)) return;
    ok = true;
}

Dataset::~Dataset() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
}

// Appends first and indexes afterwards, the quick way to a large table. A crash halfway leaves a
// partial table in the temporary folder, which nothing reads again.
// The catalogue's unit table without its CATEGORY field, so that every side holds the same five
// columns.
bool Dataset::MakeCbase(int records) {
    static const FIELD4INFO fields[] = {schema::kUnitId, schema::kUnitCatId, schema::kUnitName,
                                        schema::kUnitQtyString, schema::kUnitHide};
    CODE4 c4;
    d4init(&c4);
    DATA4* d = d4create(&c4, Dbf(records).c_str(), fields, 5, nullptr, 0);
    auto fail = [&](const char* what) {
        error = std::string("cbase ") + what + ": " + code4error_text(&c4);
        return false;
    };
    if (d == nullptr) return fail("d4create");
    FIELD4* f[5];
    for (int j = 0; j < 5; ++j) f[j] = d4field(d, fields[j].name);
    for (int i = 1; i <= records; ++i)
        if (CbaseAppend(d, f, MakeUnit(i)) != 0) return fail("d4append");
    for (const TAG4INFO& t : schema::kUnitTags)
        if (d4tag_add(d, &t) != 0) return fail("d4tag_add");
    if (d4close(d) != 0) return fail("d4close");
    return true;
}

// The ID index is not unique, as the table's ID tag is not.
bool Dataset::MakeSqlite(int records) {
    sqlite3* db = nullptr;
    auto fail = [&](const char* what) {
        error = std::string("sqlite ") + what + ": " + (db ? sqlite3_errmsg(db) : "no database");
        sqlite3_close(db);
        return false;
    };
    if (sqlite3_open(Db(records).c_str(), &db) != SQLITE_OK) return fail("open");
    const char* schema = "CREATE TABLE unit(id TEXT, catid TEXT, name TEXT, qtystring TEXT, hide TEXT);"
                         "BEGIN;";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("schema");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, kSqliteInsert, -1, &ins, nullptr);
    for (int i = 1; i <= records; ++i) {
        SqliteBindUnit(ins, MakeUnit(i));
        if (sqlite3_step(ins) != SQLITE_DONE) return fail("insert");
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    const char* indexes = "COMMIT;"
                          "CREATE INDEX unit_id ON unit(id);"
                          "CREATE INDEX unit_catid_name ON unit(catid, upper(name));";
    if (sqlite3_exec(db, indexes, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("indexes");
    sqlite3_close(db);
    return true;
}

// A copy of the rollback database switched to WAL mode, which the file keeps.
bool Dataset::MakeSqliteWal(int records) {
    std::error_code ec;
    fs::copy_file(Db(records), DbWal(records), fs::copy_options::overwrite_existing, ec);
    sqlite3* db = nullptr;
    bool done = !ec && sqlite3_open(DbWal(records).c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done) error = std::string("sqlite WAL copy: ") + (db ? sqlite3_errmsg(db) : ec.message());
    sqlite3_close(db);
    return done;
}

// Loaded without syncs, then forced to disk once.
bool Dataset::MakeLmdb(int records) {
    LmdbEnv env(Lmdb(records), MDB_NOSYNC, true);
    MDB_txn* txn = nullptr;
    int rc = env.ok ? mdb_txn_begin(env.env, nullptr, 0, &txn) : env.rc;
    for (int i = 1; rc == 0 && i <= records; ++i) rc = LmdbPutUnit(env, txn, MakeUnit(i));
    if (txn) rc = rc == 0 ? mdb_txn_commit(txn) : (mdb_txn_abort(txn), rc);
    if (rc == 0) rc = mdb_env_sync(env.env, 1);
    if (rc != 0) error = std::string("lmdb: ") + mdb_strerror(rc);
    return rc == 0;
}

bool CopyDurably(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) return false;
    int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void CountAppends(benchmark::State& state, int count) {
    state.counters["appends"] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

const Dataset& Data() {
    static Dataset data;
    return data;
}

bool Ready(benchmark::State& state) {
    if (!Data().ok) {
        state.SkipWithError(Data().error.c_str());
        return false;
    }
    return true;
}

// ---- The in-process floor ----

const SortedVectors& FloorVectors() {
    static const SortedVectors v = [] {
        SortedVectors s;
        for (int i = 1; i <= kRecords; ++i) s.byId.push_back(MakeUnit(i));
        for (uint32_t j = 0; j < s.byId.size(); ++j) s.byName.emplace_back(NameKey(s.byId[j]), j);
        std::sort(s.byName.begin(), s.byName.end());
        return s;
    }();
    return v;
}

const OrderedMaps& FloorMaps() {
    static const OrderedMaps m = [] {
        OrderedMaps s;
        for (const Unit& u : FloorVectors().byId) {
            s.byId.emplace(u.id, u);
            s.byName.emplace(NameKey(u), u.id);
        }
        return s;
    }();
    return m;
}

} // namespace bench
