// The handles of each side: a cbase table, a SQLite connection in one of the set-ups a user who
// knows SQLite would choose, an LMDB environment; and what each side makes durable and whether it
// shares, which every case puts in its label (see Label) for scripts/run-bench.sh to pick the
// peers by.
#ifndef BENCH_BENCH_PEERS_H
#define BENCH_BENCH_PEERS_H

#include "bench_data.h"
#include "cbase/cbase.h"

#include <lmdb.h>
#include <sqlite3.h>

#include <string>

namespace bench {

// ---- What a case makes durable, and whether it shares ----
//
// Every label reads "KIND; SHARING; what the side does": KIND is "durable" (the data in files
// that outlive the process, and every write the case times made durable as the label says) or
// "volatile"; SHARING is "shared" (other processes read and write beside it while it works),
// "exclusive" (it keeps a lock that shuts other processes out) or "private" (nothing another
// process can reach). scripts/run-bench.sh compares the engine, which always shares, with
// durable shared peers only.

// Reads; writes whose commits make them durable as the set-up does; writes followed by one
// checkpoint, which makes all of them durable.
enum class Work { Read, Write, WritesThenCheckpoint };
enum class Sharing { Shared, Exclusive, Private };

std::string Label(bool durable, Sharing sharing, const std::string& what);

// The labels of the sides whose text does not depend on a set-up. Every side that reads files
// reads them the same way.
inline constexpr const char* kReadsFiles = "durable; shared; its files on disk, only read";
inline constexpr const char* kFloorLabel = "volatile; private; process memory only";

// The shape of a case's writes, the same on every side that runs it.
enum class Writes {
    Edit,       // one field of no key rewritten and made durable (cbase: then d4flush)
    Appends,    // single appends, each whole and seen by others at once, all made durable at the
                // end (cbase: d4append, one d4flush; SQLite: autocommit in WAL NORMAL, a
                // checkpoint; LMDB: a transaction each, MDB_NOSYNC, one mdb_env_sync)
    SyncedEach, // single appends, each made durable before the next (cbase: d4append, d4flush;
                // SQLite: autocommit, synchronous FULL; LMDB: a synced transaction each)
    Batch,      // the appends in one batch (cbase: d4lock_all, d4unlock_all, d4flush; SQLite and
                // LMDB: one transaction)
};
// What the context's fsyncOnFlush makes of a case's writes.
std::string CbaseLabel(int fsyncMode, Writes writes);
// The walk's label: d4skip_cached (cached, as the program walks) or d4skip.
std::string CbaseWalkLabel(bool cached);

// ---- cbase ----

// The engine's fsyncOnFlush for the "Cbase" side: QV_BENCH_FSYNC when set, else 1. The
// "CbaseOrdered" side always runs with CB_FSYNC_ORDERED, as the program and cbtool open their
// tables.
int CbaseDefaultFsync();

struct CbaseTable {
    CODE4 c4;
    DATA4* d = nullptr;
    CbaseTable(const fs::path& path, int fsyncMode);
    ~CbaseTable();
    CbaseTable(const CbaseTable&) = delete;
    CbaseTable& operator=(const CbaseTable&) = delete;
};

// Appends u through the five fields f (ID, CATID, NAME, QTYSTRING, HIDE); d4append's result.
int CbaseAppend(DATA4* d, FIELD4* const f[5], const Unit& u);

// ---- SQLite ----

enum class SqliteSetup {
    Default,   // as opened: rollback journal, the default cache and sync
    CacheMmap, // a page cache that holds the whole file, and the file mapped into memory
    Exclusive, // locking_mode=EXCLUSIVE: the lock taken once and kept
    WalNormal, // journal_mode=WAL with synchronous=NORMAL: commits not synced
    WalFull,   // journal_mode=WAL with synchronous=FULL
    Memory,    // the database copied into memory
};
struct SqliteSetupName {
    SqliteSetup setup;
    const char* peer; // the benchmark name's first part
};
inline constexpr SqliteSetupName kSqliteSetups[] = {
    {SqliteSetup::Default, "SqliteDefault"},     {SqliteSetup::CacheMmap, "SqliteCacheMmap"},
    {SqliteSetup::Exclusive, "SqliteExclusive"}, {SqliteSetup::WalNormal, "SqliteWalNormal"},
    {SqliteSetup::WalFull, "SqliteWalFull"},     {SqliteSetup::Memory, "SqliteMemory"}};

inline constexpr const char* kSqliteInsert = "INSERT INTO unit VALUES(?,?,?,?,?)";
void SqliteBindUnit(sqlite3_stmt* st, const Unit& u);

// The set-up's database of the given size in the dataset: the WAL copy for WalNormal and
// WalFull, else the rollback one (which Memory copies from).
fs::path SqliteFile(SqliteSetup setup, int records);

class SqliteDb {
public:
    sqlite3* db = nullptr;

    // Opens file in the set-up; for Memory, copies file into a new in-memory database.
    SqliteDb(SqliteSetup setup, const fs::path& file);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3_stmt* Prepare(const char* sql);
    // What this connection makes durable doing work of the kind given, and whether it shares;
    // what: how the case uses it (its transactions), "" for reads.
    std::string Durability(Work work, const std::string& what = "");

private:
    SqliteSetup setup_;
};

// ---- LMDB ----

// One file (MDB_NOSUBDIR) with two databases: "unit", the ID to the record (a Unit's bytes), and
// "catid_name", NameKey to nothing (its last five bytes are the ID).
struct LmdbEnv {
    MDB_env* env = nullptr;
    MDB_dbi units = 0, names = 0;
    int rc = 0;
    bool ok = false;
    // create: make the file and its databases when missing.
    LmdbEnv(const fs::path& file, unsigned flags, bool create = false);
    ~LmdbEnv();
    LmdbEnv(const LmdbEnv&) = delete;
    LmdbEnv& operator=(const LmdbEnv&) = delete;
};

// What a case's commits make durable: synced ones, or MDB_NOSYNC ones with one mdb_env_sync at
// the end; what: how the case uses its transactions.
std::string LmdbWriteLabel(bool synced, const std::string& what);

// Puts u's record and its category-and-name key in txn; mdb_put's result.
int LmdbPutUnit(const LmdbEnv& env, MDB_txn* txn, const Unit& u);

} // namespace bench

#endif
