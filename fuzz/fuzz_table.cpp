// Fuzz target: opening and walking a table, its compound index and its memo file through the
// engine's C API, then appending one record to it.
//
// Input: the .DBF bytes, optionally followed by the separator "<<CDX>>" and the .CDX bytes, and
// by "<<FPT>>" and the .FPT bytes (fuzz/frame.py builds such inputs from real files). The parts
// become the files T.DBF, T.CDX and T.FPT in memory (tests/support/faultfs.h), opened with d4open.
// Whatever the bytes, the engine must neither crash nor read or write out of bounds; refusing a
// damaged file with an error is the expected outcome.
#include "cbase/cbase.h"
#include "tests/support/faultfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A write that would make a file longer than this fails as a full disk, so that no input can
// make the process grow past a known bound.
constexpr uint64_t kMaxFileSize = 16u << 20;

const char kCdxMark[] = "<<CDX>>";
const char kFptMark[] = "<<FPT>>";

// The first mark at or after from, or size. memchr finds the candidates, so that the compare
// (which libFuzzer traces) runs only where a mark may start rather than at every byte.
size_t Find(const uint8_t* data, size_t size, const char* mark, size_t from) {
    size_t n = std::strlen(mark);
    for (size_t i = from; i + n <= size; ++i) {
        const void* at = std::memchr(data + i, mark[0], size - n + 1 - i);
        if (at == nullptr) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(at) - data);
        if (std::memcmp(data + i, mark, n) == 0) return i;
    }
    return size;
}

void ReadFields(DATA4* d) {
    int n = d4num_fields(d);
    for (int j = 1; j <= n; ++j) {
        FIELD4* f = d4field_j(d, j);
        if (f == nullptr) continue;
        f4name(f);
        f4type(f);
        f4len(f);
        f4decimals(f);
        f4null(f);
        f4str(f);
        f4memo_str(f);
    }
}

// Walks the selected order from the top, reading every field of the first entries and of every
// 50th after them, then goes to the bottom. A tag holds at most one entry per record, so a longer
// walk stops (a damaged index may loop); so does a walk of 500 entries, which has seen every kind
// of node by then.
long Walk(DATA4* d, long records) {
    long limit = std::min(records, 500L) + 2;
    long steps = 0;
    for (int rc = d4top(d); rc == CB_SUCCESS && d4eof(d) == 0 && steps < limit; rc = d4skip(d, 1), ++steps) {
        if (steps < 20 || steps % 50 == 0) ReadFields(d);
        d4recno(d);
        d4deleted(d);
    }
    d4bottom(d);
    ReadFields(d);
    return steps;
}

// CBASE_FUZZ_VERBOSE=1 prints what each input did, to follow a reproduced crash.
bool Verbose() {
    static const bool verbose = std::getenv("CBASE_FUZZ_VERBOSE") != nullptr;
    return verbose;
}

// Every problem is in one of the table's three files.
void Report(void*, int part, const char* problem) {
    if (part != CB_PART_TABLE && part != CB_PART_INDEX && part != CB_PART_MEMO) std::abort();
    if (Verbose()) std::fprintf(stderr, "  check: %s\n", problem);
}

// Reads everything through every order.
void Exercise(CODE4* c4, DATA4* d) {
    long records = d4reccount(d);
    Walk(d, records);
    for (long r : {1L, records, records + 1, 0L, -1L}) {
        d4go(d, r);
        ReadFields(d);
    }
    code4error_clear(c4);
    for (TAG4* t = d4tag_next(d, nullptr); t != nullptr; t = d4tag_next(d, t)) {
        t4alias(t);
        t4expr(t);
        t4filter(t);
        t4unique(t);
        t4descending(t);
        d4tag_select(d, t);
        long steps = Walk(d, records);
        if (Verbose())
            std::fprintf(stderr, "  tag %s (%s): %ld entries walked\n", t4alias(t), t4expr(t), steps);
        // Seek keys below, inside and above whatever the tag holds.
        for (const char* key : {"", " ", "0", "1", "A", "M", "z", "\x7F", "\xFF\xFF"}) {
            d4seek(d, key);
            ReadFields(d);
        }
        code4error_clear(c4);
    }
    d4tag_select(d, nullptr);
    code4error_clear(c4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cbtest::FaultFs files;
    size_t cdx = Find(data, size, kCdxMark, 0);
    size_t fpt = Find(data, size, kFptMark, 0);
    size_t dbfEnd = std::min(cdx, fpt);
    size_t cdxStart = cdx + std::strlen(kCdxMark), cdxEnd = fpt > cdx ? fpt : size;
    size_t fptStart = fpt + std::strlen(kFptMark), fptEnd = cdx > fpt ? cdx : size;
    files.Clear();
    files.CapFileSize(kMaxFileSize);
    files.Put("T.DBF", data, dbfEnd);
    if (cdx < size) files.Put("T.CDX", data + cdxStart, cdxEnd - cdxStart);
    if (fpt < size) files.Put("T.FPT", data + fptStart, fptEnd - fptStart);

    CODE4 c4;
    d4init(&c4);
    c4.hooks = files.Hooks();
    DATA4* d = d4open(&c4, "T.DBF");
    if (Verbose()) std::fprintf(stderr, "open: %s\n", d ? "ok" : code4error_text(&c4));
    if (d == nullptr) return 0;
    Exercise(&c4, d);

    // One append with index upkeep on whatever the index holds, then everything again.
    if (d4append_start(d, 0) == 0) {
        d4blank(d);
        int n = d4num_fields(d);
        for (int j = 1; j <= n; ++j)
            if (FIELD4* f = d4field_j(d, j)) f4assign(f, "19960704");
        d4append(d);
        d4flush(d);
        code4error_clear(&c4);
        Exercise(&c4, d);
    }
    // The whole check rebuilds every key, so it runs once, on the table as it ends up.
    int problems = d4check(d, Report, nullptr);
    if (Verbose()) std::fprintf(stderr, "  %ld records, check: %d\n", d4reccount(d), problems);
    d4close(d);
    return 0;
}
