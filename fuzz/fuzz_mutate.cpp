// Fuzz target: writing to valid tables that may carry a little damage.
//
// The input is a program, not a file. Its first byte picks one of a few valid tables (written by
// the engine at start-up, and small real tables from the samples folder); the next bytes change
// up to seven bytes, words or bits of its .DBF, .CDX or .FPT; the rest is a list of appends,
// edits, deletions, memo writes, moves, seeks, reindexes and batches of appends under the table
// lock. After each write outside a batch, and at each batch's end, the table is flushed; a table
// no byte was changed in is checked then, a damaged one after its last write. Whatever the bytes, the engine
// must neither crash, hang nor grow without bound; and a table that no byte was changed in must stay whole:
// it opens, and every check after every write finds nothing.
#include "cbase/cbase.h"
#include "tests/support/faultfs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef QV_SAMPLES_DIR
#define QV_SAMPLES_DIR ""
#endif

namespace {

using cbtest::FaultFs;
using Bytes = std::vector<uint8_t>;

// A write that would make a file longer than this fails as a full disk, so that no input can
// make the process grow past a known bound.
constexpr uint64_t kMaxFileSize = 16u << 20;

void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// A table's three files; an empty .CDX or .FPT means the table has none.
struct Base {
    std::string name;
    Bytes part[3];     // .DBF, .CDX, .FPT
    bool made = false; // written by the engine here, so known to open and check clean
};
const char* const kPartNames[3] = {"T.DBF", "T.CDX", "T.FPT"};

// Two tables written by the engine: one like the program's unit table, and one with a field of
// each type, memos, deleted records and tags of every kind (descending, unique, FOR).
void MakeTables(std::vector<Base>* out) {
    const FIELD4INFO unitFields[] = {
        {"ID", 'N', 6, 0}, {"CATID", 'N', 4, 0}, {"NAME", 'C', 20, 0}, {"FACTOR", 'N', 12, 4}};
    const TAG4INFO unitTags[] = {{"ID", "ID", nullptr, 0, 0},
                                 {"CATNAME", "STR(CATID,4)+UPPER(NAME)", nullptr, 0, 0}};
    const FIELD4INFO typeFields[] = {{"NAME", 'C', 12, 0}, {"QTY", 'N', 5, 0}, {"BORN", 'D', 8, 0},
                                     {"COUNT", 'I', 4, 0}, {"OK", 'L', 1, 0},  {"NOTES", 'M', 4, 0},
                                     {"WEIGHT", 'B', 8, 2}};
    const TAG4INFO typeTags[] = {
        {"NAME", "NAME", nullptr, 0, 0},     {"BORN", "BORN", nullptr, 0, 1},
        {"COUNT", "COUNT", nullptr, 1, 0},   {"OK", "OK", nullptr, 0, 0},
        {"WEIGHT", "WEIGHT", nullptr, 0, 0}, {"QTYNAME", "STR(QTY)+NAME", "!DELETED()", 0, 0}};
    struct Spec {
        const char* name;
        const FIELD4INFO* fields;
        int nFields;
        const TAG4INFO* tags;
        int nTags;
        int records;
    } specs[] = {{"unit", unitFields, 4, unitTags, 2, 40}, {"types", typeFields, 7, typeTags, 6, 24}};
    for (const Spec& s : specs) {
        FaultFs maker;
        CODE4 c4;
        d4init(&c4);
        c4.hooks = maker.Hooks();
        DATA4* d = d4create(&c4, kPartNames[0], s.fields, s.nFields, s.tags, s.nTags);
        Require(d != nullptr);
        for (int r = 1; r <= s.records; ++r) {
            Require(d4append_start(d, 0) == CB_SUCCESS);
            d4blank(d);
            for (int j = 1; j <= s.nFields; ++j) {
                char text[64];
                // Values that repeat (so keys share prefixes and tags hold duplicates) and grow.
                std::snprintf(text, sizeof text, "%s%d", j % 2 ? "N" : "", (r * 7 + j * 3) % 17 + r / 9);
                if (s.fields[j - 1].type == 'D')
                    std::snprintf(text, sizeof text, "1996%02d%02d", r % 12 + 1, r % 28 + 1);
                if (s.fields[j - 1].type == 'M') std::snprintf(text, sizeof text, "memo of record %d", r);
                if (s.fields[j - 1].type == 'L') std::snprintf(text, sizeof text, "%s", r % 3 ? "T" : "F");
                f4assign(d4field_j(d, j), text);
            }
            Require(d4append(d) == CB_SUCCESS);
            if (r % 5 == 0) d4delete(d);
        }
        Require(d4close(d) == CB_SUCCESS);
        Base b;
        b.name = s.name;
        b.made = true;
        for (int p = 0; p < 3; ++p)
            if (maker.Exists(kPartNames[p])) b.part[p] = maker.Bytes(kPartNames[p]);
        out->push_back(std::move(b));
    }
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Small real tables of other programs, when the samples folder is there: one with an index only,
// two with an index and memos.
void AddSamples(std::vector<Base>* out) {
    const char* const samples[][3] = {
        {"vfp9-northwind/region.dbf", "vfp9-northwind/region.cdx", ""},
        {"vfp-foxprodb/calls.dbf", "vfp-foxprodb/calls.CDX", "vfp-foxprodb/calls.FPT"},
        {"foxpro2-and-misc/afox5.dbf", "", "foxpro2-and-misc/afox5.FPT"}};
    std::string dir = QV_SAMPLES_DIR;
    if (dir.empty()) return;
    for (const auto& s : samples) {
        Base b;
        b.name = s[0];
        for (int p = 0; p < 3; ++p)
            if (*s[p]) b.part[p] = ReadFile(dir + "/" + s[p]);
        if (!b.part[0].empty()) out->push_back(std::move(b));
    }
}

const std::vector<Base>& Bases() {
    static const std::vector<Base> bases = [] {
        std::vector<Base> all;
        MakeTables(&all);
        AddSamples(&all);
        return all;
    }();
    return bases;
}

// The input, read from the front; past its end every number is 0 and every text empty.
class Program {
public:
    Program(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Done() const { return p_ == end_; }
    uint32_t U8() { return p_ < end_ ? *p_++ : 0; }
    uint32_t U16() {
        uint32_t low = U8();
        return low | U8() << 8;
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | U16() << 16;
    }
    std::string Text(size_t longest) {
        size_t want = U8() % (longest + 1); // read before the rest is measured
        size_t n = std::min<size_t>(want, static_cast<size_t>(end_ - p_));
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// One change of a few bytes: a byte set, a bit flipped, or a 16- or 32-bit little-endian number
// written. Half of them land in the first 512 bytes, where the headers and the first nodes are.
void Mutate(Program& in, Bytes* parts) {
    uint32_t pick = in.U8();
    Bytes& f = parts[pick % 3];
    uint32_t where = in.U32();
    if (f.empty()) return;
    size_t span = (pick & 0x80) ? std::min<size_t>(f.size(), 512) : f.size();
    size_t at = where % span;
    uint32_t value = in.U32();
    switch ((pick / 3) % 4) {
    case 0: f[at] = static_cast<uint8_t>(value); break;
    case 1: f[at] ^= static_cast<uint8_t>(1u << (value % 8)); break;
    default: {
        size_t width = (pick / 3) % 4 == 2 ? 2 : 4;
        for (size_t k = 0; k < width && at + k < f.size(); ++k)
            f[at + k] = static_cast<uint8_t>(value >> (8 * k));
    }
    }
}

bool Verbose() {
    static const bool verbose = std::getenv("CBASE_FUZZ_VERBOSE") != nullptr;
    return verbose;
}

// Every problem is in one of the table's three files.
void Report(void*, int part, const char* problem) {
    Require(part == CB_PART_TABLE || part == CB_PART_INDEX || part == CB_PART_MEMO);
    if (Verbose()) std::fprintf(stderr, "  check: %s\n", problem);
}

// Assigns texts to a few fields picked by the input (a memo field may get a long text).
void Assign(Program& in, DATA4* d) {
    int n = d4num_fields(d);
    if (n <= 0) return;
    for (uint32_t k = in.U8() % 4; k > 0; --k) {
        FIELD4* f = d4field_j(d, 1 + static_cast<int>(in.U8() % n));
        if (f == nullptr) continue;
        std::string text = in.Text(40);
        if (f4type(f) == 'M' && !text.empty()) text = std::string(in.U16() % 3000, text[0]) + text;
        f4assign(f, text.c_str());
    }
}

// Reads the fields of the current record.
void ReadRecord(DATA4* d) {
    for (int j = 1; j <= d4num_fields(d); ++j) {
        FIELD4* f = d4field_j(d, j);
        f4str(f);
        if (f4type(f) == 'M') f4memo_str(f);
    }
}

// Goes to a record the input picks, among the table's and just past them.
void GoSomewhere(Program& in, DATA4* d) { d4go(d, 1 + static_cast<long>(in.U16() % (d4reccount(d) + 2))); }

// Moves: a tag (or record order), then a seek, the top or the bottom, and a few skips.
void Move(Program& in, DATA4* d, const std::vector<TAG4*>& tags) {
    uint32_t t = in.U8() % (tags.size() + 1);
    d4tag_select(d, t < tags.size() ? tags[t] : nullptr);
    uint32_t how = in.U8();
    if (how % 3 == 0)
        d4seek(d, in.Text(20).c_str());
    else if (how % 3 == 1)
        d4top(d);
    else
        d4bottom(d);
    for (uint32_t k = how / 3 % 8; k > 0 && d4eof(d) == 0; --k) {
        ReadRecord(d);
        d4skip(d, how & 0x80 ? -1 : 1);
    }
}

// One step the input picks: an append, an edit, a deletion, now and then a reindex or the start
// or the end of a batch of appends under the table lock (*batch: one is open), or moves. True
// when the step may have written.
bool Step(Program& in, DATA4* d, const std::vector<TAG4*>& tags, bool* batch) {
    switch (in.U8() % 10) {
    case 0:
    case 1:
        if (d4append_start(d, 0) == CB_SUCCESS) {
            d4blank(d);
            Assign(in, d);
            d4append(d);
        }
        return true;
    case 2:
    case 3:
        GoSomewhere(in, d);
        Assign(in, d);
        return true;
    case 4:
        GoSomewhere(in, d);
        d4delete(d);
        return true;
    case 5: {
        uint32_t what = in.U8() & 7;
        if (what == 0) {
            d4reindex(d);
        } else if (what == 1) {
            if (*batch)
                d4unlock_all(d);
            else
                d4lock_all(d);
            *batch = !*batch;
        }
        return true;
    }
    default: Move(in, d, tags); return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FaultFs files;
    const std::vector<Base>& bases = Bases();
    Program in(data, size);
    const Base& base = bases[in.U8() % bases.size()];
    Bytes parts[3] = {base.part[0], base.part[1], base.part[2]};
    uint32_t mutations = in.U8() % 8;
    for (uint32_t m = 0; m < mutations; ++m) Mutate(in, parts);

    files.Clear();
    files.CapFileSize(kMaxFileSize);
    for (int p = 0; p < 3; ++p)
        if (!parts[p].empty() || p == 0) files.Put(kPartNames[p], parts[p].data(), parts[p].size());
    CODE4 c4;
    d4init(&c4);
    c4.hooks = files.Hooks();
    DATA4* d = d4open(&c4, kPartNames[0]);
    Require(d != nullptr || mutations > 0 || !base.made);
    if (d == nullptr) return 0;
    // Whole: unchanged, and found clean by the check (which every table the engine made is).
    bool whole = mutations == 0 && d4check(d, Report, nullptr) == 0;
    Require(whole || mutations > 0 || !base.made);
    code4error_clear(&c4);

    bool batch = false;
    std::vector<TAG4*> tags;
    for (TAG4* t = d4tag_next(d, nullptr); t != nullptr; t = d4tag_next(d, t)) tags.push_back(t);
    // A table that is whole is checked after every write, since each must leave it whole. A
    // damaged one is checked once, after its last write: what the check may say of it is not
    // known, only that it must neither crash nor hang, and one check of the state the writes left
    // finds that as well as one after each, at a fraction of the time per input.
    bool unchecked = false;
    for (int step = 0; step < 24 && !in.Done(); ++step) {
        // A batch's writes are checked when it ends.
        bool wrote = Step(in, d, tags, &batch);
        if (!wrote || batch) {
            code4error_clear(&c4);
            unchecked = unchecked || wrote;
            continue;
        }
        d4flush(d);
        code4error_clear(&c4);
        unchecked = !whole;
        if (!whole) continue;
        int problems = d4check(d, Report, nullptr);
        if (Verbose()) std::fprintf(stderr, "step %d: %d problems\n", step, problems);
        Require(problems == 0);
        code4error_clear(&c4);
    }
    if (batch) {
        d4unlock_all(d);
        d4flush(d);
        code4error_clear(&c4);
        unchecked = true;
    }
    if (unchecked) {
        Require(d4check(d, Report, nullptr) == 0 || !whole);
        code4error_clear(&c4);
    }
    // Everything once more through the record order, as far as a walk of a damaged table may go.
    d4tag_select(d, nullptr);
    long limit = std::min(d4reccount(d), 200L) + 2;
    for (int rc = d4top(d); rc == CB_SUCCESS && d4eof(d) == 0 && limit > 0; rc = d4skip(d, 1), --limit)
        ReadRecord(d);
    d4close(d);
    return 0;
}
