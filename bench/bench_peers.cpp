#include "bench_peers.h"

#include <cstdlib>
#include <cstring>

namespace bench {

// ---- cbase ----

// QV_BENCH_FSYNC sets the context's fsyncOnFlush (1 when unset; CB_FSYNC_ORDERED, 2, orders the
// writes against power cuts as the program does).
CbaseTable::CbaseTable(const fs::path& path) {
    d4init(&c4);
    if (const char* mode = std::getenv("QV_BENCH_FSYNC")) c4.fsyncOnFlush = std::atoi(mode);
    d = d4open(&c4, path.c_str());
}

CbaseTable::~CbaseTable() {
    if (d) d4close(d);
}

int CbaseAppend(DATA4* d, FIELD4* const f[5], const Unit& u) {
    d4append_start(d, 0);
    d4blank(d);
    f4assign(f[0], u.id);
    f4assign(f[1], u.catid);
    f4assign(f[2], u.name);
    f4assign(f[3], u.qty);
    f4assign(f[4], u.hide);
    return d4append(d);
}

// ---- SQLite ----

void SqliteBindUnit(sqlite3_stmt* st, const Unit& u) {
    sqlite3_bind_text(st, 1, u.id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, u.catid, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, u.name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, u.qty, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, u.hide, -1, SQLITE_TRANSIENT);
}

fs::path SqliteFile(SqliteSetup setup, int records) {
    return setup == SqliteSetup::WalFull ? Data().DbWal(records) : Data().Db(records);
}

namespace {

// The pragmas that make a fresh connection the set-up.
const char* SetupPragmas(SqliteSetup setup) {
    switch (setup) {
    // 256 MiB, many times the largest file with what the append case adds to it.
    case SqliteSetup::CacheMmap: return "PRAGMA cache_size=-262144;PRAGMA mmap_size=268435456";
    case SqliteSetup::Exclusive: return "PRAGMA locking_mode=EXCLUSIVE";
    case SqliteSetup::WalFull: return "PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL";
    default: return "";
    }
}

// The text of a one-row pragma, "" when it has none.
std::string PragmaText(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return text;
}

} // namespace

SqliteDb::SqliteDb(SqliteSetup setup, const fs::path& file) : setup_(setup) {
    if (setup == SqliteSetup::Memory) {
        sqlite3* src = nullptr;
        bool copied = sqlite3_open_v2(file.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                      sqlite3_open(":memory:", &db) == SQLITE_OK;
        sqlite3_backup* b = copied ? sqlite3_backup_init(db, "main", src, "main") : nullptr;
        copied = b != nullptr && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        if (b) sqlite3_backup_finish(b);
        sqlite3_close(src);
        if (copied) return;
    } else if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
               sqlite3_exec(db, SetupPragmas(setup), nullptr, nullptr, nullptr) == SQLITE_OK) {
        return;
    }
    sqlite3_close(db);
    db = nullptr;
}

SqliteDb::~SqliteDb() { sqlite3_close(db); }

sqlite3_stmt* SqliteDb::Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (db) sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
}

// A commit is durable when synchronous is FULL (2) or above, in either journal mode.
std::string SqliteDb::Durability(Work work) {
    if (setup_ == SqliteSetup::Memory) return "volatile: a copy in memory, nothing on disk";
    if (work == Work::Read) return kReadsFiles;
    std::string journal = PragmaText(db, "PRAGMA journal_mode"), sync = PragmaText(db, "PRAGMA synchronous");
    bool full = !sync.empty() && std::atoi(sync.c_str()) >= 2;
    return std::string(full ? "durable: each commit atomic and synced" : "volatile: commits not synced") +
           " (journal_mode=" + journal + ", synchronous=" + sync + ")";
}

// ---- LMDB ----

LmdbEnv::LmdbEnv(const fs::path& file, unsigned flags, bool create) {
    rc = mdb_env_create(&env);
    if (rc == 0) rc = mdb_env_set_maxdbs(env, 2);
    if (rc == 0) rc = mdb_env_set_mapsize(env, size_t{1} << 30);
    if (rc == 0) rc = mdb_env_open(env, file.c_str(), MDB_NOSUBDIR | flags, 0644);
    MDB_txn* txn = nullptr;
    if (rc == 0) rc = mdb_txn_begin(env, nullptr, create ? 0 : MDB_RDONLY, &txn);
    unsigned dbFlags = create ? MDB_CREATE : 0;
    if (rc == 0) rc = mdb_dbi_open(txn, "unit", dbFlags, &units);
    if (rc == 0) rc = mdb_dbi_open(txn, "catid_name", dbFlags, &names);
    if (txn) rc = rc == 0 ? mdb_txn_commit(txn) : (mdb_txn_abort(txn), rc);
    ok = rc == 0;
}

LmdbEnv::~LmdbEnv() {
    if (env) mdb_env_close(env);
}

int LmdbPutUnit(const LmdbEnv& env, MDB_txn* txn, const Unit& u) {
    MDB_val id{std::strlen(u.id), const_cast<char*>(u.id)};
    MDB_val rec{sizeof u, const_cast<Unit*>(&u)};
    int rc = mdb_put(txn, env.units, &id, &rec, 0);
    std::string key = NameKey(u);
    MDB_val k{key.size(), key.data()}, none{0, nullptr};
    return rc == 0 ? mdb_put(txn, env.names, &k, &none, 0) : rc;
}

} // namespace bench
