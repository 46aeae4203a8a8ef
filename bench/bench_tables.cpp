// The table engine against SQLite on the same data: a unit table of 99,999 records (ID C(5),
// CATID C(3), NAME C(29), QTYSTRING C(22), HIDE C(1); 100 categories of about 1,000 units each)
// with an index on ID and one on CATID+UPPER(NAME), as the shipped catalogue has, in a temporary
// folder made for the run.
//
// Each case has a Cbase_ and a Sqlite_ variant of the same work; scripts/run-bench.sh prints the
// ratio of each pair. The SQLite side uses prepared statements, default journal and sync settings,
// and runs each lookup as a statement of its own, as a program's single lookups would: every one
// is then a read transaction that takes and releases the file lock and looks for a hot journal.
#include "catalogue/schema.h"
#include "cbase/cbase.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 99999;
constexpr int kCategories = 100;
constexpr int kAppends = 10000;

// ---- The data, one record at a time ----

struct Unit {
    char id[schema::kUnitId.len + 1], catid[schema::kUnitCatId.len + 1], name[schema::kUnitName.len + 1],
        qty[schema::kUnitQtyString.len + 1], hide[schema::kUnitHide.len + 1];
};

Unit MakeUnit(int i) {
    Unit u;
    std::snprintf(u.id, sizeof u.id, "%05d", i % 100000);
    std::snprintf(u.catid, sizeof u.catid, "%03d", 100 + i % kCategories);
    // Names in an order unrelated to the IDs, so a category walk jumps around the table.
    std::snprintf(u.name, sizeof u.name, "Unit %07u", static_cast<unsigned>(i * 2654435761u % 10000000u));
    std::snprintf(u.qty, sizeof u.qty, "%22.15E", 1.0 + i / 7.0);
    std::snprintf(u.hide, sizeof u.hide, "%s", i % 17 == 0 ? "Y" : "N");
    return u;
}

// ---- The files ----

struct Dataset {
    fs::path dir;
    bool ok = false;
    std::string error;

    fs::path Dbf(int records) const { return dir / ("UNIT" + std::to_string(records) + ".DBF"); }
    fs::path Cdx(int records) const { return dir / ("UNIT" + std::to_string(records) + ".CDX"); }
    fs::path Db(int records) const { return dir / ("unit" + std::to_string(records) + ".sqlite"); }

    Dataset() {
        char tmpl[4096];
        std::snprintf(tmpl, sizeof tmpl, "%s/cbase-bench-XXXXXX", fs::temp_directory_path().c_str());
        if (mkdtemp(tmpl) == nullptr) {
            error = "cannot make a temporary folder";
            return;
        }
        dir = tmpl;
        for (int n : {1000, 10000, kRecords})
            if (!MakeCbase(n) || !MakeSqlite(n)) return;
        ok = true;
    }
    ~Dataset() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Appends first and indexes afterwards, the quick way to a large table. A crash halfway
    // leaves a partial table in the temporary folder, which nothing reads again.
    // The catalogue's unit table without its CATEGORY field, so that both sides hold the same five
    // columns.
    bool MakeCbase(int records) {
        static const FIELD4INFO fields[] = {schema::kUnitId, schema::kUnitCatId, schema::kUnitName,
                                            schema::kUnitQtyString, schema::kUnitHide};
        CODE4 c4;
        d4init(&c4);
        DATA4* d = d4create(&c4, Dbf(records).c_str(), fields, 5, nullptr, 0);
        if (d == nullptr) return Fail(&c4, "d4create");
        FIELD4* f[5];
        for (int j = 0; j < 5; ++j) f[j] = d4field(d, fields[j].name);
        for (int i = 1; i <= records; ++i) {
            Unit u = MakeUnit(i);
            d4append_start(d, 0);
            d4blank(d);
            f4assign(f[0], u.id);
            f4assign(f[1], u.catid);
            f4assign(f[2], u.name);
            f4assign(f[3], u.qty);
            f4assign(f[4], u.hide);
            if (d4append(d) != 0) return Fail(&c4, "d4append");
        }
        for (const TAG4INFO& t : schema::kUnitTags)
            if (d4tag_add(d, &t) != 0) return Fail(&c4, "d4tag_add");
        if (d4close(d) != 0) return Fail(&c4, "d4close");
        return true;
    }

    bool MakeSqlite(int records) {
        sqlite3* db = nullptr;
        if (sqlite3_open(Db(records).c_str(), &db) != SQLITE_OK) return Fail(db, "open");
        const char* schema =
            "CREATE TABLE unit(id TEXT, catid TEXT, name TEXT, qtystring TEXT, hide TEXT);"
            "BEGIN;";
        if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db, "schema");
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO unit VALUES(?,?,?,?,?)", -1, &ins, nullptr);
        for (int i = 1; i <= records; ++i) {
            Unit u = MakeUnit(i);
            BindUnit(ins, u);
            if (sqlite3_step(ins) != SQLITE_DONE) return Fail(db, "insert");
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        const char* indexes =
            "COMMIT;"
            "CREATE UNIQUE INDEX unit_id ON unit(id);"
            "CREATE INDEX unit_catid_name ON unit(catid, upper(name));";
        if (sqlite3_exec(db, indexes, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db, "indexes");
        sqlite3_close(db);
        return true;
    }

    static void BindUnit(sqlite3_stmt* st, const Unit& u) {
        sqlite3_bind_text(st, 1, u.id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, u.catid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, u.name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, u.qty, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, u.hide, -1, SQLITE_TRANSIENT);
    }

    bool Fail(CODE4* c4, const char* what) {
        error = std::string("cbase ") + what + ": " + code4error_text(c4);
        return false;
    }
    bool Fail(sqlite3* db, const char* what) {
        error = std::string("sqlite ") + what + ": " + (db ? sqlite3_errmsg(db) : "no database");
        if (db) sqlite3_close(db);
        return false;
    }
};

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

// A fixed pseudo-random sequence of existing IDs.
std::vector<std::string> LookupIds() {
    std::vector<std::string> ids;
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1664525u + 1013904223u;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%05u", 1 + (x >> 8) % kRecords);
        ids.push_back(buf);
    }
    return ids;
}

struct CbaseTable {
    CODE4 c4;
    DATA4* d = nullptr;
    explicit CbaseTable(const fs::path& path) {
        d4init(&c4);
        d = d4open(&c4, path.c_str());
    }
    ~CbaseTable() {
        if (d) d4close(d);
    }
};

struct SqliteDb {
    sqlite3* db = nullptr;
    explicit SqliteDb(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~SqliteDb() { sqlite3_close(db); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (db) sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    }
};

// ---- Point lookup by ID ----

void Cbase_PointLookup(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "ID"));
    FIELD4* name = d4field(t.d, "NAME");
    std::vector<std::string> ids = LookupIds();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& id = ids[i++ % ids.size()];
        if (d4seek(t.d, id.c_str()) == 0) {
            benchmark::DoNotOptimize(f4memo_str(name));
            ++found;
        }
    }
    if (found != i) state.SkipWithError("an ID was not found");
    state.SetItemsProcessed(static_cast<int64_t>(i));
}

void Sqlite_PointLookup(benchmark::State& state) {
    if (!Ready(state)) return;
    SqliteDb s(Data().Db(kRecords));
    sqlite3_stmt* st = s.Prepare("SELECT name FROM unit WHERE id = ?");
    if (!st) return state.SkipWithError("prepare failed");
    std::vector<std::string> ids = LookupIds();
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

// ---- One category's units in name order ----

void Cbase_CategoryWalk(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "CATID_NAME"));
    FIELD4 *id = d4field(t.d, "ID"), *catid = d4field(t.d, "CATID"), *name = d4field(t.d, "NAME"),
           *qty = d4field(t.d, "QTYSTRING"), *hide = d4field(t.d, "HIDE");
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        char key[4];
        std::snprintf(key, sizeof key, "%03d", 100 + cat++ % kCategories);
        if (d4seek(t.d, key) != 0) return state.SkipWithError("category not found");
        while (d4eof(t.d) == 0 && std::memcmp(f4memo_str(catid), key, 3) == 0) {
            benchmark::DoNotOptimize(f4memo_str(id));
            benchmark::DoNotOptimize(f4memo_str(name));
            benchmark::DoNotOptimize(f4memo_str(qty));
            benchmark::DoNotOptimize(f4memo_str(hide));
            ++rows;
            d4skip(t.d, 1);
        }
    }
    state.SetItemsProcessed(rows);
}

void Sqlite_CategoryWalk(benchmark::State& state) {
    if (!Ready(state)) return;
    SqliteDb s(Data().Db(kRecords));
    sqlite3_stmt* st =
        s.Prepare("SELECT id, name, qtystring, hide FROM unit WHERE catid = ? ORDER BY catid, upper(name)");
    if (!st) return state.SkipWithError("prepare failed");
    int cat = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        char key[4];
        std::snprintf(key, sizeof key, "%03d", 100 + cat++ % kCategories);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(rows);
}

// ---- 10,000 new records with their index keys ----

// Each run starts from a fresh copy of the full table, copied while the clock is stopped.
void Cbase_Append10k(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path dbf = Data().dir / "WORK.DBF", cdx = Data().dir / "WORK.CDX";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(Data().Dbf(kRecords), dbf, fs::copy_options::overwrite_existing);
        fs::copy_file(Data().Cdx(kRecords), cdx, fs::copy_options::overwrite_existing);
        {
            CbaseTable t(dbf);
            if (!t.d) return state.SkipWithError("d4open failed");
            FIELD4* f[5] = {d4field(t.d, "ID"), d4field(t.d, "CATID"), d4field(t.d, "NAME"),
                            d4field(t.d, "QTYSTRING"), d4field(t.d, "HIDE")};
            state.ResumeTiming();
            for (int i = 0; i < kAppends; ++i) {
                Unit u = MakeUnit(kRecords + 1 + i);
                u.id[0] = 'X'; // IDs beyond the table's own, still five characters
                d4append_start(t.d, 0);
                d4blank(t.d);
                f4assign(f[0], u.id);
                f4assign(f[1], u.catid);
                f4assign(f[2], u.name);
                f4assign(f[3], u.qty);
                f4assign(f[4], u.hide);
                if (d4append(t.d) != 0) return state.SkipWithError("d4append failed");
            }
            if (d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

void Sqlite_Append10k(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path db = Data().dir / "work.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(Data().Db(kRecords), db, fs::copy_options::overwrite_existing);
        {
            SqliteDb s(db);
            sqlite3_stmt* ins = s.Prepare("INSERT INTO unit VALUES(?,?,?,?,?)");
            if (!ins) return state.SkipWithError("prepare failed");
            state.ResumeTiming();
            sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < kAppends; ++i) {
                Unit u = MakeUnit(kRecords + 1 + i);
                u.id[0] = 'X';
                Dataset::BindUnit(ins, u);
                if (sqlite3_step(ins) != SQLITE_DONE) return state.SkipWithError("insert failed");
                sqlite3_reset(ins);
            }
            if (sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                return state.SkipWithError("commit failed");
            state.PauseTiming();
            sqlite3_finalize(ins);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

// ---- Opening a table, at several sizes ----

void Cbase_Open(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path path = Data().Dbf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CODE4 c4;
        d4init(&c4);
        DATA4* d = d4open(&c4, path.c_str());
        if (!d) return state.SkipWithError("d4open failed");
        // Selecting a tag reads the index's directory, as a program's first seek would.
        d4tag_select(d, d4tag(d, "ID"));
        d4close(d);
    }
}

void Sqlite_Open(benchmark::State& state) {
    if (!Ready(state)) return;
    fs::path path = Data().Db(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SqliteDb s(path);
        // Opening is lazy: preparing a statement reads the schema.
        sqlite3_stmt* st = s.Prepare("SELECT name FROM unit WHERE id = ?");
        if (!st) return state.SkipWithError("prepare failed");
        sqlite3_finalize(st);
    }
}

// ---- One change made durable ----

void Cbase_ChangeAndFlush(benchmark::State& state) {
    if (!Ready(state)) return;
    CbaseTable t(Data().Dbf(kRecords));
    if (!t.d) return state.SkipWithError("d4open failed");
    d4tag_select(t.d, d4tag(t.d, "ID"));
    FIELD4* qty = d4field(t.d, "QTYSTRING");
    std::vector<std::string> ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        if (d4seek(t.d, ids[i++ % ids.size()].c_str()) != 0) return state.SkipWithError("ID not found");
        f4assign(qty, i % 2 ? "2.000000000000000E+000" : "3.000000000000000E+000");
        if (d4flush(t.d) != 0) return state.SkipWithError("d4flush failed");
    }
}

void Sqlite_ChangeAndFlush(benchmark::State& state) {
    if (!Ready(state)) return;
    SqliteDb s(Data().Db(kRecords));
    sqlite3_stmt* st = s.Prepare("UPDATE unit SET qtystring = ? WHERE id = ?");
    if (!st) return state.SkipWithError("prepare failed");
    std::vector<std::string> ids = LookupIds();
    size_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, i % 2 ? "2.000000000000000E+000" : "3.000000000000000E+000", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, ids[i++ % ids.size()].c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_DONE) return state.SkipWithError("update failed");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

BENCHMARK(Cbase_PointLookup);
BENCHMARK(Sqlite_PointLookup);
BENCHMARK(Cbase_CategoryWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_CategoryWalk)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cbase_Append10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Sqlite_Append10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Cbase_Open)->Arg(1000)->Arg(10000)->Arg(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_Open)->Arg(1000)->Arg(10000)->Arg(kRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(Cbase_ChangeAndFlush)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_ChangeAndFlush)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
