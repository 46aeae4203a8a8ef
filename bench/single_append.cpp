// One shared append at a time, as the program adds a unit: the table opened shared, each record
// added by its own d4append (its own header and index locks), flushed. Portable, so that the same
// figures come from the native build and from the Windows build under Wine, where every lock call
// is a round trip to the server. Prints, per append, the median of several rounds:
//   append        d4append, the table flushed once after the round (as the native Append10k case);
//   append+flush  d4append and d4flush each time, without syncing (the engine's calls, not the disk's);
//   batch of one  d4lock_all, d4append, d4unlock_all each time: a batch's locks around one record;
//   lock pair     one lock and unlock of a byte of the table's file, the price of each lock call pair.
//
//   single_append FOLDER [ROUNDS [APPENDS]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "cbase/file.h"

namespace {

const FIELD4INFO kFields[] = {{"ID", 'C', 5, 0}, {"CATID", 'C', 3, 0}, {"NAME", 'C', 29, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}, {"CATID_NAME", "CATID+UPPER(NAME)", nullptr, 0, 0}};
constexpr int kBase = 1000;

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

int Append(DATA4* d4, int i) {
    char id[16], cat[16], name[32];
    std::snprintf(id, sizeof id, "%05d", 10000 + i % 90000);
    std::snprintf(cat, sizeof cat, "%03d", 100 + i % 7);
    std::snprintf(name, sizeof name, "name %d", i * 37 % 1009);
    d4append_start(d4, 0);
    d4blank(d4);
    f4assign(d4field(d4, "ID"), id);
    f4assign(d4field(d4, "CATID"), cat);
    f4assign(d4field(d4, "NAME"), name);
    return d4append(d4);
}

// A new table of kBase records, written as one batch and closed.
bool Create(const std::string& path) {
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4create(&c4, path.c_str(), kFields, 3, kTags, 2);
    if (d4 == nullptr) return false;
    bool ok = d4lock_all(d4) == 0;
    for (int i = 0; ok && i < kBase; ++i) ok = Append(d4, i) == 0;
    ok = d4unlock_all(d4) == 0 && ok;
    return d4close(d4) == 0 && ok;
}

enum class Shape { kAppend, kFlushEach, kBatchEach };

// The microseconds per append of one round on a fresh table; negative on failure.
double Round(const std::string& path, int appends, Shape shape) {
    if (!Create(path)) return -1;
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0;
    DATA4* d4 = d4open(&c4, path.c_str());
    if (d4 == nullptr) return -1;
    bool ok = true;
    Clock::time_point start = Clock::now();
    for (int i = 0; ok && i < appends; ++i) {
        if (shape == Shape::kBatchEach) ok = d4lock_all(d4) == 0;
        if (ok) ok = Append(d4, kBase + i) == 0;
        if (ok && shape == Shape::kBatchEach) ok = d4unlock_all(d4) == 0;
        if (ok && shape == Shape::kFlushEach) ok = d4flush(d4) == 0;
    }
    if (ok) ok = d4flush(d4) == 0;
    double us = Micros(Clock::now() - start) / appends;
    ok = d4close(d4) == 0 && ok;
    return ok ? us : -1;
}

// The microseconds of one lock and unlock through the platform's file calls, over many pairs.
double LockPair(const std::string& path, int pairs) {
    const cb_file_hooks* h = cb_file_platform_hooks();
    void* file = nullptr;
    if (h->open(h->ctx, path.c_str(), CB_OPEN_WRITE, &file) != CB_FILE_OK) return -1;
    bool ok = true;
    Clock::time_point start = Clock::now();
    for (int i = 0; ok && i < pairs; ++i)
        ok = h->lock(h->ctx, file, 0x7FFFFFFEull, 1, 1) == CB_FILE_OK &&
             h->unlock(h->ctx, file, 0x7FFFFFFEull, 1) == CB_FILE_OK;
    double us = Micros(Clock::now() - start) / pairs;
    h->close(h->ctx, file);
    return ok ? us : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: single_append FOLDER [ROUNDS [APPENDS]]\n");
        return 2;
    }
    std::string path = std::string(argv[1]) + "/SINGLE.DBF";
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    int appends = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2000;
    const Shape shapes[] = {Shape::kAppend, Shape::kFlushEach, Shape::kBatchEach};
    std::vector<double> figures[4];
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 4; ++k) {
            double us = k < 3 ? Round(path, appends, shapes[k]) : LockPair(path, appends);
            if (us < 0) {
                std::fprintf(stderr, "single_append: round %d failed\n", r + 1);
                return 1;
            }
            figures[k].push_back(us);
        }
    }
    std::printf("single_append: %d rounds of %d appends to a table of %d records, median per call\n", rounds,
                appends, kBase);
    const char* names[4] = {"append", "append+flush", "batch of one", "lock pair"};
    for (int k = 0; k < 4; ++k) std::printf("  %-13s %8.2f us\n", names[k], Median(figures[k]));
    return 0;
}
