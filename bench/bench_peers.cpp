#include "bench_peers.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace bench {

namespace {

// The parts of a label's text that are there, joined.
std::string Join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts)
        if (!part.empty()) text += (text.empty() ? "" : "; ") + part;
    return text;
}

} // namespace

std::string Label(bool durable, Sharing sharing, const std::string& what) {
    const char* shares = sharing == Sharing::Shared      ? "shared"
                         : sharing == Sharing::Exclusive ? "exclusive"
                                                         : "private";
    return Join({durable ? "durable" : "volatile", shares, what});
}

// ---- cbase ----

namespace {

// What d4flush does in the mode, and on which disks what the rest of the label says holds after
// a power cut.
std::string FsyncText(int mode) {
    if (mode == 0) return "fsyncOnFlush 0: d4flush syncs nothing, a power cut can lose any write";
    if (mode == CB_FSYNC_ORDERED)
        return "fsyncOnFlush CB_FSYNC_ORDERED (the program's): d4flush syncs, and every write that a "
               "later one relies on reaches the disk first, so a power cut leaves the above on any disk";
    return "fsyncOnFlush 1: d4flush syncs the .DBF, then the .CDX; a power cut leaves the above on a disk "
           "that writes each file back whole at a sync, not on one that writes pages back in any order "
           "(that takes CB_FSYNC_ORDERED)";
}

const char* WritesText(Writes writes) {
    switch (writes) {
    case Writes::Edit:
        return "each change rewrites the record in place, no journal, and its d4flush makes it durable: "
               "a kill or power cut during the rewrite can leave that record part old, part new; the "
               "other records and every earlier flush stay";
    case Writes::Appends:
        return "each d4append whole, under the header lock and seen by other processes at once, not "
               "synced; one d4flush at the end syncs them all: a kill or power cut leaves each append "
               "whole or gone (the ones since the last flush may be gone)";
    case Writes::SyncedEach:
        return "each d4append made durable by its own d4flush before the next: a kill or power cut "
               "leaves every flushed append there and the one in flight whole or gone";
    case Writes::Batch:
        return "the appends in one batch: d4lock_all shuts other writers out (readers go on), "
               "d4unlock_all writes the batch out (others see it then) and d4flush syncs it: a kill or "
               "power cut leaves the batch whole or gone";
    }
    return "";
}

} // namespace

std::string CbaseLabel(int fsyncMode, Writes writes) {
    return Label(fsyncMode != 0, Sharing::Shared, Join({WritesText(writes), FsyncText(fsyncMode)}));
}

std::string CbaseWalkLabel(bool cached) {
    return Label(true, Sharing::Shared,
                 cached ? "its files on disk, only read; d4skip_cached, as the program walks: the seek "
                          "reads the change marker, the steps trust the caches it checked, so a write "
                          "another process makes during the walk may not be seen"
                        : "its files on disk, only read; d4skip: every step reads the change marker "
                          "afresh and sees what other processes wrote before it");
}

int CbaseDefaultFsync() {
    const char* mode = std::getenv("QV_BENCH_FSYNC");
    return mode ? std::atoi(mode) : 1;
}

CbaseTable::CbaseTable(const fs::path& path, int fsyncMode) {
    d4init(&c4);
    c4.fsyncOnFlush = fsyncMode;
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
    bool wal = setup == SqliteSetup::WalNormal || setup == SqliteSetup::WalFull;
    return wal ? Data().DbWal(records) : Data().Db(records);
}

namespace {

// The pragmas that make a fresh connection the set-up.
const char* SetupPragmas(SqliteSetup setup) {
    switch (setup) {
    // 256 MiB, many times the largest file with what the append case adds to it.
    case SqliteSetup::CacheMmap: return "PRAGMA cache_size=-262144;PRAGMA mmap_size=268435456";
    case SqliteSetup::Exclusive: return "PRAGMA locking_mode=EXCLUSIVE";
    case SqliteSetup::WalNormal: return "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL";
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

// A commit is durable when synchronous is FULL (2) or above, in either journal mode; in WAL mode
// with NORMAL it is atomic but not synced until a checkpoint. The exclusive set-up keeps its lock.
std::string SqliteDb::Durability(Work work, const std::string& what) {
    if (setup_ == SqliteSetup::Memory)
        return Label(false, Sharing::Private, Join({"a copy in memory, nothing on disk", what}));
    bool exclusive = setup_ == SqliteSetup::Exclusive;
    Sharing sharing = exclusive ? Sharing::Exclusive : Sharing::Shared;
    std::string lock = exclusive ? "locking_mode=EXCLUSIVE: the lock taken at the first access is kept, so "
                                   "no other process writes (nor reads, after its first write)"
                                 : "";
    if (work == Work::Read) return Label(true, sharing, Join({"its files on disk, only read", lock}));
    std::string journal = PragmaText(db, "PRAGMA journal_mode"), sync = PragmaText(db, "PRAGMA synchronous");
    bool full = !sync.empty() && std::atoi(sync.c_str()) >= 2, wal = journal == "wal";
    std::string commits = full  ? "each commit atomic and synced"
                          : wal ? "each commit atomic, not synced: a power cut can lose the last commits, "
                                  "never the file's consistency"
                                : "each commit atomic, not synced";
    commits += " (journal_mode=" + journal + ", synchronous=" + sync + ")";
    bool checkpoint = work == Work::WritesThenCheckpoint;
    std::string end = checkpoint ? "a checkpoint at the end syncs the WAL, then the database" : "";
    return Label(full || checkpoint, sharing, Join({commits, what, end, lock}));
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

std::string LmdbWriteLabel(bool synced, const std::string& what) {
    const char* commits =
        synced ? "each commit atomic and synced: copy-on-write pages, then the meta page"
               : "MDB_NOSYNC commits, each atomic and seen by readers at once, not synced; mdb_env_sync at "
                 "the end syncs them: a power cut before it can lose the last commits, and damage the file "
                 "on a file system that does not keep the order of writes";
    return Label(
        true, Sharing::Shared,
        Join({commits, what, "the ID is the key, so unique (cbase's ID tag and SQLite's ID index are not)"}));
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
