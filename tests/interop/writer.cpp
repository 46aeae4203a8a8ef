// The engine's side of the interop tests:
//   interop_writer written DIR     builds DIR/load.dbf (.cdx, .fpt) through thousands of
//                                  appends, edits and deletions, and writes DIR/load.expected,
//                                  what each record should hold (from this program's own model,
//                                  never read back through the engine)
//   interop_writer change DIR      changes the sample copies in DIR (appends, edits, deletions)
//   interop_writer walk TABLE      prints every tag of TABLE as the engine stores it: "tag NAME",
//                                  then "KEYHEX RECNO" per entry in stored order, trailing pad
//                                  bytes cut (as Perl XBase returns keys)
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "cbase/table.h"

namespace {

// Puts the table engine through its work in one of three modes and leaves the comparing to whoever
// reads the results. Written carries out each change twice, in the engine's table and in a plain
// vector, and writes only the vector to the expected file. Change knows nothing of its tables'
// layouts and picks new values by field type. Walk opens its table read-only and goes below the
// C-style calls, straight to the index cursor. A failure is named on stderr and ends in exit
// status 1, wrong arguments in 2.
int Fail(CODE4* c4, const char* what) {
    std::fprintf(stderr, "interop_writer: %s: %s\n", what, code4error_text(c4));
    return 1;
}

// One record as the texts handed to f4assign, an empty text standing for a blank field. Record n
// of the table is rows[n - 1], so rows are never removed, only marked deleted.
struct Row {
    std::string id, name, qty, day, cnt, flag, note;
    bool deleted = false;
};

// Tabs separate the fields and newlines the records in load.expected, so neither may occur inside
// a value. The backslash is doubled as well, or a real backslash followed by "n" would read like
// an escaped newline.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '\\')
            o += "\\\\";
        else if (c == '\n')
            o += "\\n";
        else if (c == '\t')
            o += "\\t";
        else
            o += c;
    }
    return o;
}

int Written(const std::string& dir) {
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0;
    static const FIELD4INFO fields[] = {{"ID", 'C', 6, 0},  {"NAME", 'C', 30, 0}, {"QTY", 'N', 10, 2},
                                        {"DAY", 'D', 8, 0}, {"CNT", 'I', 4, 0},   {"FLAG", 'L', 1, 0},
                                        {"NOTE", 'M', 4, 0}};
    // The last two numbers of an entry are unique and descending: BACK holds the same keys as ID
    // in reverse, and UNAME is unique. BIG has a filter, so a record enters or leaves it whenever
    // an edit takes QTY across 500.
    static const TAG4INFO tags[] = {
        {"ID", "ID", nullptr, 0, 0},
        {"NAME", "UPPER(NAME)+ID", nullptr, 0, 0},
        {"CNT", "CNT", nullptr, 0, 0},
        {"DAY", "DAY", nullptr, 0, 0},
        {"QTY", "QTY", nullptr, 0, 0},
        {"BACK", "ID", nullptr, 0, 1},
        {"UNAME", "UPPER(NAME)", nullptr, 1, 0},
        {"BIG", "ID", "QTY > 500", 0, 0},
    };
    std::string path = dir + "/load.dbf";
    DATA4* d4 = d4create(&c4, path.c_str(), fields, 7, tags, 8);
    if (!d4) return Fail(&c4, "create");
    // The seed is fixed, so the same program builds the same table on each run and a failure can
    // be repeated.
    std::mt19937 rng(4242);
    // Gives 0 to n - 1; n must be above 0.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // One name in three ends in a number from 0 to 49. The longest, such as "Second Gallon 49",
    // has 16 characters and fits the field's 30, so the engine cuts nothing and the model stays
    // true. With so few parts many names repeat, which UNAME must bear without making d4append
    // fail.
    auto name = [&] {
        static const char* parts[] = {"metre",  "Foot", "inch",  "gram",  "pound",
                                      "Second", "hour", "litre", "Gallon"};
        return std::string(parts[pick(9)]) + " " + parts[pick(9)] +
               (pick(3) ? "" : " " + std::to_string(pick(50)));
    };
    // One in ten is blank; the others run from -500.00 to 1499.99, so about half of them pass the
    // filter of BIG.
    auto qty = [&] {
        if (pick(10) == 0) return std::string();
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", (pick(200000) - 50000) / 100.0);
        return std::string(b);
    };
    auto day = [&] {
        if (pick(10) == 0) return std::string();
        char b[40];
        // The day stops at 28, so each date exists in any month. The years run from 1900 to 2099.
        std::snprintf(b, sizeof b, "%04d%02d%02d", 1900 + pick(200), 1 + pick(12), 1 + pick(28));
        return std::string(b);
    };
    auto cnt = [&] { return std::to_string(pick(2000000) - 1000000); };
    auto flag = [&] { return std::string(pick(2) ? "T" : "F"); };
    // Two notes in three are empty. The others hold a line break and up to 299 trailing x, so memo
    // lengths vary widely.
    auto note = [&] { return pick(3) ? std::string() : "memo\nof " + name() + std::string(pick(300), 'x'); };
    std::vector<Row> rows;
    // Writes all the fields, even after an edit that changed only one of them in the model.
    auto assign = [&](const Row& r) {
        f4assign(d4field(d4, "ID"), r.id.c_str());
        f4assign(d4field(d4, "NAME"), r.name.c_str());
        f4assign(d4field(d4, "QTY"), r.qty.c_str());
        f4assign(d4field(d4, "DAY"), r.day.c_str());
        f4assign(d4field(d4, "CNT"), r.cnt.c_str());
        f4assign(d4field(d4, "FLAG"), r.flag.c_str());
        f4assign(d4field(d4, "NOTE"), r.note.c_str());
    };
    for (int i = 0; i < 5000; ++i) {
        // Values in braces are evaluated from left to right, so the random draws for the fields
        // come in a settled order.
        Row r{std::to_string(100000 + pick(900000)), name(), qty(), day(), cnt(), flag(), note()};
        if (d4append_start(d4, 0) != 0) return Fail(&c4, "append_start");
        // Clears the record, so nothing is left over from the one before it.
        d4blank(d4);
        assign(r);
        if (d4append(d4) != 0) return Fail(&c4, "append");
        // Added only after the append has succeeded, which keeps record numbers and vector places
        // in step.
        rows.push_back(r);
    }
    for (int i = 0; i < 2500; ++i) {
        // Record numbers start at 1. The same record may be drawn more than once.
        long recno = 1 + pick(static_cast<int>(rows.size()));
        if (d4go(d4, recno) != 0) return Fail(&c4, "go");
        Row& r = rows[recno - 1];
        switch (pick(8)) {
        case 0: r.id = std::to_string(100000 + pick(900000)); break;
        case 1: r.name = name(); break;
        case 2: r.qty = qty(); break;
        case 3: r.day = day(); break;
        case 4: r.cnt = cnt(); break;
        case 5: r.note = note(); break;
        case 6: r.flag = flag(); break;
        // Only a 7 comes here, so about one round in eight deletes. A deleted record drawn again
        // gets its new value and is marked again; nothing recalls it.
        default: r.deleted = true; break;
        }
        assign(r);
        if (r.deleted) d4delete(d4);
        // Flushes in rounds 0, 100, 200 and so on. In the others nothing follows the edit, so the
        // engine itself has to keep it when d4go moves on to another record.
        if (i % 100 == 0 && d4flush(d4) != 0) return Fail(&c4, "flush");
    }
    if (d4flush(d4) != 0) return Fail(&c4, "flush");
    d4close(d4);
    // Binary mode keeps each line end a single newline on Windows too.
    FILE* out = std::fopen((dir + "/load.expected").c_str(), "wb");
    if (!out) return 1;
    // One line per record in record order, deleted ones included, so the line number is the record
    // number.
    for (const Row& r : rows)
        std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", r.deleted ? 1 : 0, r.id.c_str(),
                     Escape(r.name).c_str(), r.qty.c_str(), r.day.c_str(), r.cnt.c_str(), r.flag.c_str(),
                     Escape(r.note).c_str());
    std::fclose(out);
    return 0;
}

int Change(const std::string& dir) {
    const char* tables[] = {"orderdetails.dbf", "calls.dbf", "setup.dbf", "rooms.dbf", "dbase_f5.dbf"};
    for (const char* t : tables) {
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, (dir + "/" + t).c_str());
        if (!d4) return Fail(&c4, t);
        // Taken before the appends, so both loops below visit only the records the sample came
        // with.
        long before = d4reccount(d4);
        auto change = [&](long n) {
            for (int j = 1; j <= d4num_fields(d4); ++j) {
                FIELD4* f = d4field_j(d4, j);
                char type = f4type(f);
                if (type == 'C') f4assign(f, ("Y" + std::to_string(n)).c_str());
                if (type == 'I') f4assign(f, std::to_string(n).c_str());
                if (type == 'N' && f4decimals(f) == 0) f4assign(f, std::to_string(n % 1000).c_str());
            }
        };
        // New values come from ranges of their own, so primary keys stay unique.
        bool ok = true;
        for (long r = 1; ok && r <= before && r <= 300; r += 2) {
            // The new record starts from a copy of record r: there is no d4blank here, so fields
            // that change skips keep their old values.
            ok = d4go(d4, r) == 0 && d4append_start(d4, 1) == 0;
            change(100000 + r);
            ok = ok && d4append(d4) == 0;
        }
        for (long r = 1; ok && r <= before; r += 7) {
            ok = d4go(d4, r) == 0;
            change(200000 + r);
            // Of records 1, 8, 15 and so on, those divisible by 3 are deleted after their edit,
            // the first being 15.
            if (r % 3 == 0) d4delete(d4);
        }
        ok = ok && d4flush(d4) == 0;
        // The error text is read from c4 before the table is closed, and the table is closed
        // whether or not the changes worked.
        if (!ok) Fail(&c4, t);
        d4close(d4);
        if (!ok) return 1;
    }
    return 0;
}

int Walk(const std::string& path) {
    cbase::TableOptions opts;
    opts.hooks = cb_file_platform_hooks();
    opts.readOnly = true;
    std::unique_ptr<cbase::Table> t;
    cbase::Status st = cbase::Table::Open(opts, path, &t);
    if (!st.ok()) {
        std::fprintf(stderr, "interop_writer: %s: %s\n", st.file.c_str(), st.reason.c_str());
        return 1;
    }
    // A table without an index has nothing to print and counts as a success.
    if (!t->cdx()) return 0;
    for (auto& tag : t->cdx()->Tags()) {
        std::printf("tag %s\n", tag->name.c_str());
        cbase::CdxCursor c;
        bool found = false;
        st = t->cdx()->First(*tag, &c, &found);
        while (st.ok() && found) {
            // Keys are stored at the full length of the tag, so "foot" in a wider key prints as
            // 666f6f74. A key made up only of pad bytes prints as nothing, leaving a blank and the
            // record number.
            size_t n = tag->tree.keyLen;
            while (n > 0 && (c.key[n - 1] == 0x20 || c.key[n - 1] == 0x00)) --n;
            for (size_t i = 0; i < n; ++i) std::printf("%02x", c.key[i]);
            std::printf(" %u\n", c.recno);
            st = t->cdx()->Step(*tag, &c, 1, &found);
        }
        // The loop ends both at the last entry and on an error; only the status tells them apart.
        if (!st.ok()) {
            std::fprintf(stderr, "interop_writer: %s: %s\n", st.file.c_str(), st.reason.c_str());
            return 1;
        }
    }
    t->Close(false);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "written") == 0) return Written(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "change") == 0) return Change(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "walk") == 0) return Walk(argv[2]);
    std::fprintf(stderr, "usage: interop_writer written DIR | change DIR | walk TABLE\n");
    return 2;
}
