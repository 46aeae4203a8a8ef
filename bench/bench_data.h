// The benchmarks' shared data: the unit records, the files each side reads (a table with its index,
// SQLite databases in rollback and WAL mode, LMDB environments) made once per run in a temporary
// folder, and the in-process structures that stand for the floor.
#ifndef BENCH_BENCH_DATA_H
#define BENCH_BENCH_DATA_H

#include "catalogue/schema.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

constexpr int kRecords = 99999;
constexpr int kCategories = 100;
constexpr int kAppends = 10000;
// The appends of a run in which every append syncs: fewer, for a sync costs a disk's flush.
constexpr int kSyncedAppends = 500;
inline int AppendCount(bool eachSyncs) { return eachSyncs ? kSyncedAppends : kAppends; }
// Records a run's count of appends (the "appends" counter, by which scripts/run-bench.sh gives
// the time per append) and the items processed.
void CountAppends(benchmark::State& state, int count);
// The table sizes of the open case.
constexpr int kSizes[] = {1000, 10000, kRecords};

// ---- The data, one record at a time ----

struct Unit {
    char id[schema::kUnitId.len + 1], catid[schema::kUnitCatId.len + 1], name[schema::kUnitName.len + 1],
        qty[schema::kUnitQtyString.len + 1], hide[schema::kUnitHide.len + 1];
};

// The table's record i (1 up).
Unit MakeUnit(int i);
// The i-th (0 up) record the append cases add: IDs beyond the table's own, still five characters.
Unit AppendedUnit(int i);
// The key of the category-and-name order: CATID, NAME upper-cased at its full width, then the ID,
// which keeps equal names apart.
std::string NameKey(const Unit& u);
// A QTYSTRING text that no earlier call of this run returned, so that every change writes bytes
// the file does not hold yet.
std::string FreshQty();
// A fixed pseudo-random sequence of 4,096 existing IDs.
const std::vector<std::string>& LookupIds();
// The three-digit key of the n-th category walked (cycling through them all).
std::string CategoryKey(int n);

// ---- The files ----

class Dataset {
public:
    fs::path dir;
    bool ok = false;
    std::string error;

    Dataset();
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    fs::path Dbf(int records) const { return dir / ("UNIT" + std::to_string(records) + ".DBF"); }
    fs::path Cdx(int records) const { return dir / ("UNIT" + std::to_string(records) + ".CDX"); }
    // The SQLite database in rollback-journal mode, and the same rows in a database in WAL mode.
    fs::path Db(int records) const { return dir / ("unit" + std::to_string(records) + ".sqlite"); }
    fs::path DbWal(int records) const { return dir / ("unit" + std::to_string(records) + "-wal.sqlite"); }
    // The LMDB environment (one file, its lock file beside it).
    fs::path Lmdb(int records) const { return dir / ("unit" + std::to_string(records) + ".mdb"); }

private:
    bool MakeCbase(int records);
    bool MakeSqlite(int records);
    bool MakeSqliteWal(int records);
    bool MakeLmdb(int records);
};

// Copies a file of the dataset to a work file and forces the copy to disk, so that a case that
// syncs the work file pays for its own writes only, not for the copy's; false when it fails.
bool CopyDurably(const fs::path& from, const fs::path& to);

const Dataset& Data();
// False, with the run marked failed, when the files could not be made.
bool Ready(benchmark::State& state);

// ---- The in-process floor ----

// The table in ID order, and the category-and-name order as (key, position in byId).
struct SortedVectors {
    std::vector<Unit> byId;
    std::vector<std::pair<std::string, uint32_t>> byName;
};
// The same in two ordered maps: ID to record, and the category-and-name key to the ID.
struct OrderedMaps {
    std::map<std::string, Unit> byId;
    std::map<std::string, std::string> byName;
};
const SortedVectors& FloorVectors();
const OrderedMaps& FloorMaps();

} // namespace bench

#endif
