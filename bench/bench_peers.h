// The handles of each side: a cbase table, a SQLite connection in one of the set-ups a user who
// knows SQLite would choose, an LMDB environment; and what each side makes durable, which every
// case puts in its label ("durable: ..." or "volatile: ...") for scripts/run-bench.sh to sort the
// peers by.
#ifndef BENCH_BENCH_PEERS_H
#define BENCH_BENCH_PEERS_H

#include "bench_data.h"
#include "cbase/cbase.h"

#include <lmdb.h>
#include <sqlite3.h>

#include <string>

namespace bench {

// ---- What a case makes durable ----

enum class Work { Read, Write };

// The labels of the sides whose text does not depend on a set-up. Every side that reads files
// reads them the same way.
inline constexpr const char* kReadsFiles = "durable: its files on disk, only read (nothing to make durable)";
inline constexpr const char* kCbaseWrites =
    "durable: d4flush syncs the changed .DBF, then .CDX; in place, no journal: after a power cut the "
    "flushed changes stay, the one in flight is whole or gone once a writer reopens";
inline constexpr const char* kCbaseBatchWrites =
    "durable: d4flush syncs the changed .DBF, then .CDX; in place, no journal: after a power cut the "
    "flushed batch stays, the one in flight is whole or gone once a writer reopens";
inline constexpr const char* kFloorLabel = "volatile: process memory only";

// ---- cbase ----

struct CbaseTable {
    CODE4 c4;
    DATA4* d = nullptr;
    explicit CbaseTable(const fs::path& path);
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
    WalFull,   // journal_mode=WAL with synchronous=FULL
    Memory,    // the database copied into memory
};
struct SqliteSetupName {
    SqliteSetup setup;
    const char* peer; // the benchmark name's first part
};
inline constexpr SqliteSetupName kSqliteSetups[] = {{SqliteSetup::Default, "SqliteDefault"},
                                                    {SqliteSetup::CacheMmap, "SqliteCacheMmap"},
                                                    {SqliteSetup::Exclusive, "SqliteExclusive"},
                                                    {SqliteSetup::WalFull, "SqliteWalFull"},
                                                    {SqliteSetup::Memory, "SqliteMemory"}};

inline constexpr const char* kSqliteInsert = "INSERT INTO unit VALUES(?,?,?,?,?)";
void SqliteBindUnit(sqlite3_stmt* st, const Unit& u);

// The set-up's database of the given size in the dataset: the WAL copy for WalFull, else the
// rollback one (which Memory copies from).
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
    // What this connection makes durable doing work of the kind given.
    std::string Durability(Work work);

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

inline constexpr const char* kLmdbWrites =
    "durable: each commit atomic, copy-on-write pages then the meta page, both synced";

// Puts u's record and its category-and-name key in txn; mdb_put's result.
int LmdbPutUnit(const LmdbEnv& env, MDB_txn* txn, const Unit& u);

} // namespace bench

#endif
