// Damaged and hostile files: a truncated, garbled or lying .DBF, .CDX or .FPT never crashes,
// hangs or allocates without bound. Opening fails with a recorded reason, or, once open, the
// damage shows as a failed operation or a problem the check reports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cbase/cbase.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using cbtest::TempDir;

void Put16(Bytes& b, size_t at, uint32_t v) {
    if (at + 2 > b.size()) return;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Put32BE(Bytes& b, size_t at, uint32_t v) {
    if (at + 4 > b.size()) return;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

class CbaseHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static TempDir master;
        masterDir = &master;
        CODE4 c4;
        d4init(&c4);
        static const FIELD4INFO fields[] = {
            {"ID", 'C', 5, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 8, 2}, {"NOTE", 'M', 4, 0}};
        static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}, {"NAME", "UPPER(NAME)", nullptr, 0, 0}};
        DATA4* d4 = d4create(&c4, master.Path("H.DBF").c_str(), fields, 4, tags, 2);
        ASSERT_NE(d4, nullptr);
        for (int i = 0; i < 400; ++i) {
            d4append_start(d4, 0);
            d4blank(d4);
            f4assign(d4field(d4, "ID"), std::to_string(10000 + i).c_str());
            f4assign(d4field(d4, "NAME"), ("name" + std::to_string(i * 7 % 400)).c_str());
            f4assign(d4field(d4, "QTY"), "1.5");
            if (i % 4 == 0) f4assign(d4field(d4, "NOTE"), "memo text");
            ASSERT_EQ(d4append(d4), 0);
        }
        d4close(d4);
        for (const char* e : {"DBF", "CDX", "FPT"})
            files.push_back(cbtest::ReadBytes(master.Path(std::string("H.") + e)));
    }

    // Writes the three files (after the change), then does everything a user of the table
    // would. Returns whether the open succeeded; *shows is whether the damage showed.
    bool Exercise(const std::vector<Bytes>& f, bool* shows) {
        const char* ext[] = {"DBF", "CDX", "FPT"};
        for (int i = 0; i < 3; ++i) cbtest::WriteBytes(dir.Path(std::string("H.") + ext[i]), f[i]);
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, dir.Path("H.DBF").c_str());
        if (d4 == nullptr) {
            EXPECT_NE(code4error(&c4), 0);
            EXPECT_GT(std::strlen(code4error_text(&c4)), 10u);
            *shows = true;
            return false;
        }
        int problems = cbtest::CheckCount(d4);
        for (TAG4* t = d4tag_next(d4, nullptr); t; t = d4tag_next(d4, t)) {
            d4tag_select(d4, t);
            code4error_clear(&c4);
            cbtest::Walk(d4);
            for (const char* k : {"10001", "10399", "name3", "NAME20", ""}) d4seek(d4, k);
        }
        code4error_clear(&c4);
        d4tag_select(d4, nullptr);
        for (d4top(d4); !d4eof(d4); d4skip(d4, 1)) f4memo_str(d4field(d4, "NOTE"));
        int failed = code4error(&c4);
        code4error_clear(&c4);
        d4go(d4, 3);
        f4assign(d4field(d4, "NAME"), "changed");
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), "55555");
        f4assign(d4field(d4, "NOTE"), "new memo");
        d4append(d4);
        d4close(d4);
        *shows = problems != 0 || failed != 0;
        return true;
    }

    static TempDir* masterDir;
    static std::vector<Bytes> files;
    TempDir dir;
};

TempDir* CbaseHostile::masterDir = nullptr;
std::vector<Bytes> CbaseHostile::files;

TEST_F(CbaseHostile, TargetedDamageFailsCleanly) {
    const Bytes& dbf = files[0];
    const Bytes& cdx = files[1];
    uint32_t hdrLen = dbf[8] | (dbf[9] << 8);
    // The first tag's header and root, from the tag-of-tags leaf at 0x400 (its first entry).
    uint32_t root = Get32(cdx, 0x600 + 0);
    struct Case {
        const char* name;
        int file; // 0 DBF, 1 CDX, 2 FPT
        std::function<void(Bytes&)> damage;
        bool mayOpen; // the open may succeed (the damage then has to show)
    } cases[] = {
        {"dbf cut to 10 bytes", 0, [](Bytes& b) { b.resize(10); }, false},
        {"dbf cut inside the header", 0, [&](Bytes& b) { b.resize(hdrLen - 1); }, false},
        {"dbf cut inside the records", 0, [&](Bytes& b) { b.resize(hdrLen + 1000); }, false},
        {"dbf count 0xFFFFFFFF", 0, [](Bytes& b) { Put32(b, 4, 0xFFFFFFFFu); }, false},
        {"dbf header length 0xFFFF", 0, [](Bytes& b) { Put16(b, 8, 0xFFFF); }, false},
        {"dbf header length 10", 0, [](Bytes& b) { Put16(b, 8, 10); }, false},
        {"dbf record length 0", 0, [](Bytes& b) { Put16(b, 10, 0); }, false},
        {"dbf record length 0xFFFF", 0, [](Bytes& b) { Put16(b, 10, 0xFFFF); }, false},
        {"dbf version 0", 0, [](Bytes& b) { b[0] = 0; }, false},
        {"dbf field type Z", 0, [](Bytes& b) { b[32 + 11] = 'Z'; }, false},
        {"dbf field length 0", 0, [](Bytes& b) { b[32 + 16] = 0; }, false},
        {"dbf descriptors without terminator", 0,
         [&](Bytes& b) { std::fill(b.begin() + 32, b.begin() + hdrLen, 'A'); }, false},
        {"cdx cut to 100 bytes", 1, [](Bytes& b) { b.resize(100); }, false},
        {"cdx cut after its header", 1, [](Bytes& b) { b.resize(1024); }, false},
        {"cdx cut inside the nodes", 1, [](Bytes& b) { b.resize(b.size() / 2); }, true},
        {"cdx tag list root outside", 1, [](Bytes& b) { Put32(b, 0, 0xFFFFFE00u); }, false},
        {"cdx tag list root misaligned", 1, [](Bytes& b) { Put32(b, 0, 0x401); }, false},
        {"cdx tag list root in the header", 1, [](Bytes& b) { Put32(b, 0, 0); }, false},
        {"cdx tag header outside", 1,
         [](Bytes& b) {
             b[0x400 + 24] = 0xFF;
             b[0x400 + 25] = 0xFF;
         },
         false},
        {"cdx key length 0", 1, [](Bytes& b) { Put16(b, 0x600 + 12, 0); }, false},
        {"cdx key length 0xFFFF", 1, [](Bytes& b) { Put16(b, 0x600 + 12, 0xFFFF); }, false},
        {"cdx expression outside its pool", 1, [](Bytes& b) { Put16(b, 0x600 + 510, 0xFFFF); }, false},
        {"cdx not compact", 1, [](Bytes& b) { b[14] = 0; }, false},
        {"cdx root outside", 1, [](Bytes& b) { Put32(b, 0x600, 0x7FFFFE00u); }, true},
        {"cdx root points at itself", 1,
         [&](Bytes& b) {
             // An interior root whose first child is itself.
             Put16(b, root, 1);
             Put32BE(b, root + 12 + 5 + 4, root);
         },
         true},
        {"cdx leaf key count 0xFFFF", 1, [&](Bytes& b) { Put16(b, root + 2, 0xFFFF); }, true},
        {"cdx leaf entry layout impossible", 1,
         [&](Bytes& b) {
             b[root + 23] = 0;
             b[root + 20] = 60;
         },
         true},
        {"cdx leaf duplicate count too large", 1,
         [&](Bytes& b) { std::fill(b.begin() + root + 24, b.begin() + root + 40, 0xFF); }, true},
        {"cdx counter changed", 1, [](Bytes& b) { Put32BE(b, 8, 12345); }, true},
        {"fpt block size 0", 2,
         [](Bytes& b) {
             b[6] = 0;
             b[7] = 0;
         },
         false},
        {"fpt cut to 100 bytes", 2, [](Bytes& b) { b.resize(100); }, false},
        {"fpt memo longer than the file", 2, [](Bytes& b) { Put32BE(b, 8 * 64 + 4, 0x7FFFFFFFu); }, true},
        {"fpt cut after the first memo", 2, [](Bytes& b) { b.resize(9 * 64); }, true},
        {"fpt next free block 0", 2, [](Bytes& b) { Put32BE(b, 0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> f = files;
        c.damage(f[c.file]);
        bool shows = false;
        bool opened = Exercise(f, &shows);
        if (!c.mayOpen) {
            EXPECT_FALSE(opened);
        }
        // A moved counter or a free block pointer inside the header are survivable: the cache
        // is dropped, new memos go after the header.
        if (opened && std::string(c.name) != "fpt next free block 0" &&
            std::string(c.name) != "cdx counter changed") {
            EXPECT_TRUE(shows);
        }
    }
}

TEST_F(CbaseHostile, RecordsPointingAtMissingMemosFailReadsNotTheProcess) {
    std::vector<Bytes> f = files;
    uint32_t hdrLen = f[0][8] | (f[0][9] << 8);
    uint32_t recLen = f[0][10] | (f[0][11] << 8);
    // NOTE is the last field: 4 bytes at the end of the first record.
    Put32(f[0], hdrLen + recLen - 4, 0x00FFFFFFu);
    bool shows = false;
    EXPECT_TRUE(Exercise(f, &shows));
    EXPECT_TRUE(shows);
}

// A next free memo block beyond the file's last block is what a memo write leaves when its header
// reached the disk before its blocks. Writing there would grow the file by the distance (a hole of
// up to 2 GB); refusing would refuse every memo write for ever. A read-only check names it as an
// interrupted memo write, the first writer's open moves it back to the file's end, and the next
// memo goes there.
TEST_F(CbaseHostile, ANextFreeMemoBlockPastTheEndIsMendedByTheWritersOpen) {
    uint64_t size = files[2].size();
    uint32_t blocks = static_cast<uint32_t>((size + 63) / 64); // the file's blocks, the last maybe partial
    const Bytes& h = files[2];
    uint32_t written = static_cast<uint32_t>(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
    struct Case {
        const char* what;
        uint32_t next;
        bool past;
    } cases[] = {
        {"as written", written, false},
        {"just past the last block", blocks, false},
        {"one block further", blocks + 1, true},
        {"1 GB further", blocks + (1u << 24), true},
    };
    const char* ext[] = {"DBF", "CDX", "FPT"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> f = files;
        Put32BE(f[2], 0, c.next);
        for (int i = 0; i < 3; ++i) cbtest::WriteBytes(dir.Path(std::string("H.") + ext[i]), f[i]);
        CODE4 c4;
        d4init(&c4);
        c4.readOnly = 1;
        DATA4* d4 = d4open(&c4, dir.Path("H.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        std::string said;
        auto collect = [](void* ctx, int, const char* text) { *static_cast<std::string*>(ctx) += text; };
        EXPECT_EQ(d4check(d4, collect, &said), c.past ? 1 : 0) << said;
        EXPECT_EQ(said.find("a memo write was interrupted") != std::string::npos, c.past) << said;
        d4close(d4);
        EXPECT_EQ(cbtest::ReadBytes(dir.Path("H.FPT")), f[2]); // a read-only open changes nothing

        c4.readOnly = 0;
        d4 = d4open(&c4, dir.Path("H.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4check(d4, nullptr, nullptr), 0);
        ASSERT_EQ(d4go(d4, 2), 0);
        f4assign(d4field(d4, "NOTE"), "new memo");
        EXPECT_EQ(d4flush(d4), 0) << code4error_text(&c4);
        // The memos already there stay readable, and the new one is there.
        d4go(d4, 1);
        EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "memo text");
        d4go(d4, 2);
        EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "new memo");
        EXPECT_EQ(d4check(d4, nullptr, nullptr), 0);
        d4close(d4);
        // No hole: the file grew by the new memo's one block at most.
        EXPECT_LE(cbtest::ReadBytes(dir.Path("H.FPT")).size(), (blocks + 1) * 64ull);
    }
}

TEST_F(CbaseHostile, RandomByteFlipsNeverCrash) {
    std::mt19937 rng(777);
    for (int i = 0; i < 300; ++i) {
        std::vector<Bytes> f = files;
        int which = static_cast<int>(rng() % 3);
        Bytes& b = f[which];
        // Mostly the structures: headers and the index's early pages.
        size_t span = which == 0 ? 800 : which == 1 ? std::min<size_t>(b.size(), 8192) : 1024;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < flips; ++k) b[rng() % span] ^= static_cast<uint8_t>(1u << (rng() % 8));
        SCOPED_TRACE("iteration " + std::to_string(i));
        bool shows = false;
        Exercise(f, &shows);
    }
}

// ---- Damage that a write would make worse: detected, and the write refused ----

uint32_t Get32BE(const Bytes& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}

// The tables of CbaseHostile, damaged one way at a time. Each case says what the check must
// name and which write must be refused, with which code; the refused write must leave every
// file as it was.
class CbaseDamage : public CbaseHostile {
protected:
    const char* kExt[3] = {"DBF", "CDX", "FPT"};
    void Install(const std::vector<Bytes>& f) {
        for (int i = 0; i < 3; ++i) cbtest::WriteBytes(dir.Path(std::string("H.") + kExt[i]), f[i]);
    }
    std::vector<Bytes> Installed() const {
        std::vector<Bytes> f;
        for (int i = 0; i < 3; ++i) f.push_back(cbtest::ReadBytes(dir.Path(std::string("H.") + kExt[i])));
        return f;
    }
    DATA4* Open(CODE4* c4, int indexMode = CB_INDEX_REQUIRED) {
        d4init(c4);
        c4->indexMode = indexMode;
        return d4open(c4, dir.Path("H.DBF").c_str());
    }
    // The problems the check names, joined by new lines.
    static std::string Problems(DATA4* d4, int* n) {
        std::vector<std::string> p;
        *n = cbtest::CheckCount(d4, &p);
        std::string all;
        for (const std::string& s : p) all += s + "\n";
        return all;
    }
    // What the check names: how many problems, and their lines.
    struct Report {
        int n = 0;
        std::string text;
    };
    // Installs f, opens it and checks it.
    DATA4* OpenChecked(const std::vector<Bytes>& f, CODE4* c4, Report* r) {
        Install(f);
        DATA4* d4 = Open(c4);
        EXPECT_NE(d4, nullptr) << code4error_text(c4);
        if (d4) r->text = Problems(d4, &r->n);
        return d4;
    }
    // The offset of the first tag's (ID's) root, and of the first leaf under it.
    static uint32_t IdRoot(const Bytes& cdx) { return Get32(cdx, 0x600); }
    static uint32_t FirstChild(const Bytes& cdx, uint32_t node) { return Get32BE(cdx, node + 12 + 5 + 4); }
    static bool IsLeaf(const Bytes& cdx, uint32_t node) { return (cdx[node] & 2) != 0; }
};

// An edit of record 1 (in the first leaf of every tag, with a memo of its own).
int EditFirst(DATA4* d4, const char* field, const char* text) {
    int rc = d4go(d4, 1);
    if (rc != 0) return rc;
    f4assign(d4field(d4, field), text);
    return d4flush(d4);
}

int AppendWithMemo(DATA4* d4) {
    d4append_start(d4, 0);
    d4blank(d4);
    f4assign(d4field(d4, "ID"), "55555");
    f4assign(d4field(d4, "NOTE"), "a new memo that needs blocks of its own");
    return d4append(d4);
}

TEST_F(CbaseDamage, TheMasterTablesAreSound) {
    CODE4 c4;
    Report r;
    DATA4* d4 = OpenChecked(files, &c4, &r);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(r.n, 0) << r.text;
    EXPECT_EQ(d4index_status(d4), CB_SUCCESS);
    EXPECT_STREQ(d4index_problem(d4), "");
    ASSERT_TRUE(IsLeaf(files[1], FirstChild(files[1], IdRoot(files[1]))) &&
                !IsLeaf(files[1], IdRoot(files[1])))
        << "tag ID of the master should have an interior root over leaves";
    d4close(d4);
}

TEST_F(CbaseDamage, EachCaseIsNamedByTheCheckAndItsWriteRefused) {
    uint32_t root = IdRoot(files[1]);
    uint32_t leaf = FirstChild(files[1], root);
    struct Case {
        const char* name;
        int file;
        std::function<void(Bytes&)> damage;
        const char* named; // a phrase of the check's report
        std::function<int(DATA4*)> write;
        int refusal;
    } cases[] = {
        {"memo next free block inside the memos", 2, [](Bytes& b) { Put32BE(b, 0, 8); },
         "lies inside memos in use", [](DATA4* d4) { return EditFirst(d4, "NOTE", "replaced"); }, CB_E_MEMO},
        {"memo next free block inside the memos, then an append", 2, [](Bytes& b) { Put32BE(b, 0, 9); },
         "lies inside memos in use", AppendWithMemo, CB_E_MEMO},
        {"memo next free block 0", 2, [](Bytes& b) { Put32BE(b, 0, 0); }, "lies inside memos in use",
         AppendWithMemo, CB_E_MEMO},
        {"leaf key count zeroed", 1, [&](Bytes& b) { Put16(b, leaf + 2, 0); }, "holds no keys",
         [](DATA4* d4) { return EditFirst(d4, "ID", "00001"); }, CB_E_INDEX},
        // An interior node without keys, met by the descent of the edit's insert.
        {"interior root key count zeroed", 1, [&](Bytes& b) { Put16(b, root + 2, 0); }, "holds no keys",
         [](DATA4* d4) { return EditFirst(d4, "ID", "00001"); }, CB_E_INDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> f = files;
        c.damage(f[c.file]);
        CODE4 c4;
        Report r;
        DATA4* d4 = OpenChecked(f, &c4, &r);
        ASSERT_NE(d4, nullptr);
        EXPECT_GT(r.n, 0);
        EXPECT_NE(r.text.find(c.named), std::string::npos) << r.text;
        EXPECT_EQ(c.write(d4), c.refusal) << code4error_text(&c4);
        EXPECT_EQ(code4error(&c4), c.refusal);
        d4close(d4);
        std::vector<Bytes> after = Installed();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(after[i] == f[i]) << kExt[i] << " changed by the refused write";
    }
}

TEST_F(CbaseDamage, AnEmptiedLeafIsAnErrorForWalksAndSeeksNotVanishingRecords) {
    std::vector<Bytes> f = files;
    uint32_t leaf = FirstChild(f[1], IdRoot(f[1]));
    Put16(f[1], leaf + 2, 0);
    Install(f);
    CODE4 c4;
    DATA4* d4 = Open(&c4);
    ASSERT_NE(d4, nullptr);
    d4tag_select(d4, d4tag(d4, "ID"));
    // The walk stops at the emptied leaf with an error, from either end.
    int rc = 0;
    for (rc = d4top(d4); rc == 0 && !d4eof(d4); rc = d4skip(d4, 1)) {
    }
    EXPECT_EQ(rc, CB_E_INDEX);
    code4error_clear(&c4);
    for (rc = d4bottom(d4); rc == 0; rc = d4skip(d4, -1)) {
    }
    EXPECT_EQ(rc, CB_E_INDEX);
    long stoppedAt = d4recno(d4);
    std::string stoppedId = cbtest::Trimmed(d4field(d4, "ID"));
    code4error_clear(&c4);
    // A cached step that meets it looks again with a full step, which reports it and leaves the
    // table where the full steps' walk stopped.
    for (rc = d4bottom(d4); rc == 0; rc = d4skip_cached(d4, -1)) {
    }
    EXPECT_EQ(rc, CB_E_INDEX);
    EXPECT_EQ(d4recno(d4), stoppedAt);
    EXPECT_EQ(cbtest::Trimmed(d4field(d4, "ID")), stoppedId);
    EXPECT_NE(stoppedAt, 0);
    EXPECT_NE(std::string(code4error_text(&c4)).find("holds no keys"), std::string::npos)
        << code4error_text(&c4);
    code4error_clear(&c4);
    EXPECT_EQ(d4seek(d4, "10000"), CB_E_INDEX);
    EXPECT_NE(std::string(code4error_text(&c4)).find("holds no keys"), std::string::npos)
        << code4error_text(&c4);
    code4error_clear(&c4);
    // The other tag still works, and a reindex brings the records back.
    d4tag_select(d4, d4tag(d4, "NAME"));
    EXPECT_EQ(cbtest::Walk(d4).size(), 400u);
    ASSERT_EQ(d4reindex(d4), 0) << code4error_text(&c4);
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(cbtest::Walk(d4).size(), 400u);
    EXPECT_EQ(d4seek(d4, "10000"), CB_SUCCESS);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
}

// Runs work on a thread of its own and gives its result: a loop in the engine then fails the
// test, rather than hanging it. Work that has not ended after a minute (it takes microseconds)
// goes round for ever: the process ends at once, failing.
int Ends(const std::function<int()>& work, const char* what) {
    std::packaged_task<int()> task(work);
    std::future<int> result = task.get_future();
    std::thread runner(std::move(task));
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end: it loops\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
    return result.get();
}

// A seek that an interior key too great for its leaf sends too far left follows the leaves'
// right siblings. A chain that comes back to a leaf already passed (the last leaf naming
// itself, its left neighbour or the first leaf) ends the seek with an error instead of going
// round for ever; the check names the links.
TEST_F(CbaseDamage, ASiblingChainThatLoopsEndsASeekWithAnError) {
    const Bytes& cdx = files[1];
    const uint32_t root = IdRoot(cdx), keyLen = cdx[0x600 + 12] | (cdx[0x600 + 13] << 8);
    const uint32_t n = cdx[root + 2] | (cdx[root + 3] << 8);
    ASSERT_GE(n, 3u) << "the ID tag should have three leaves or more";
    auto entry = [&](uint32_t i) { return root + 12 + i * (keyLen + 8); };
    auto child = [&](uint32_t i) { return Get32BE(cdx, entry(i) + keyLen + 4); };
    struct Case {
        const char* what;
        uint32_t raised; // the root's entry whose key becomes greater than every key (it stays in order)
        uint32_t leaf;   // the leaf whose right sibling is changed
        uint32_t right;  // to this one
    } cases[] = {
        {"the last leaf names itself", n - 1, child(n - 1), child(n - 1)},
        {"the last leaf names its left neighbour", n - 1, child(n - 1), child(n - 2)},
        {"the last leaf names the first", n - 1, child(n - 1), child(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> f = files;
        std::fill(f[1].begin() + entry(c.raised), f[1].begin() + entry(c.raised) + keyLen, 0xFF);
        Put32(f[1], c.leaf + 8, c.right);
        CODE4 c4;
        Report r;
        DATA4* d4 = OpenChecked(f, &c4, &r);
        ASSERT_NE(d4, nullptr);
        EXPECT_NE(r.text.find("sibling links"), std::string::npos) << r.text;
        d4tag_select(d4, d4tag(d4, "ID"));
        // Greater than every key: every leaf from the one the raised key leads to is passed.
        EXPECT_EQ(Ends([&] { return d4seek(d4, "99999"); }, "the seek"), CB_E_INDEX);
        EXPECT_NE(std::string(code4error_text(&c4)).find("sibling chain loops"), std::string::npos)
            << code4error_text(&c4);
        code4error_clear(&c4);
        // The other tag still finds the records.
        d4tag_select(d4, d4tag(d4, "NAME"));
        EXPECT_EQ(d4seek(d4, "NAME3"), CB_SUCCESS) << code4error_text(&c4);
        d4close(d4);
    }
}

// An interior node whose key count was lost, met by the descent of an insert: the append that
// needs the key is refused and taken back, whole, and so is the edit that moves a key; the
// table keeps its records and the other tag all of them.
TEST_F(CbaseDamage, AnInteriorNodeWithoutKeysRefusesTheInsertsThatMeetIt) {
    struct Case {
        const char* what;
        std::function<int(DATA4*)> write;
    } cases[] = {
        {"an append", AppendWithMemo},
        {"an edit of the key", [](DATA4* d4) { return EditFirst(d4, "ID", "00001"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> f = files;
        Put16(f[1], IdRoot(f[1]) + 2, 0); // the key count
        Install(f);
        CODE4 c4;
        DATA4* d4 = Open(&c4);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(c.write(d4), CB_E_INDEX);
        EXPECT_NE(std::string(code4error_text(&c4)).find("an interior node has no keys"), std::string::npos)
            << code4error_text(&c4);
        d4close(d4);
        d4 = Open(&c4);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4reccount(d4), 400);
        ASSERT_EQ(d4go(d4, 1), CB_SUCCESS);
        EXPECT_EQ(cbtest::Trimmed(d4field(d4, "ID")), "10000");
        d4tag_select(d4, d4tag(d4, "NAME"));
        EXPECT_EQ(cbtest::Walk(d4).size(), 400u);
        d4close(d4);
    }
}

// A tag without FOR holds every record; one whose root leaf lost its count reads as empty.
TEST_F(CbaseDamage, AnEmptyTagOfATableWithRecordsIsAnErrorButAnEmptyForTagIsNot) {
    CODE4 c4;
    d4init(&c4);
    static const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}};
    static const TAG4INFO tags[] = {{"ID", "ID", nullptr, 0, 0}, {"NONE", "ID", ".F.", 0, 0}};
    std::string path = dir.Path("S.DBF");
    DATA4* d4 = d4create(&c4, path.c_str(), fields, 1, tags, 2);
    ASSERT_NE(d4, nullptr);
    for (const char* id : {"1", "2", "3", "4", "5"}) {
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), id);
        ASSERT_EQ(d4append(d4), 0);
    }
    d4tag_select(d4, d4tag(d4, "NONE"));
    EXPECT_EQ(d4top(d4), CB_EOF);
    EXPECT_EQ(code4error(&c4), 0);
    d4close(d4);
    std::string cdxPath = dir.Path("S.CDX");
    Bytes cdx = cbtest::ReadBytes(cdxPath);
    Bytes dbf = cbtest::ReadBytes(path);
    uint32_t root = Get32(cdx, 0x600); // ID sorts first in the tag list
    ASSERT_TRUE(IsLeaf(cdx, root));
    Put16(cdx, root + 2, 0);
    cbtest::WriteBytes(cdxPath, cdx);

    d4 = d4open(&c4, path.c_str());
    ASSERT_NE(d4, nullptr);
    d4tag_select(d4, d4tag(d4, "ID"));
    EXPECT_EQ(d4top(d4), CB_E_INDEX);
    EXPECT_NE(std::string(code4error_text(&c4)).find("holds no keys, but the table has 5 records"),
              std::string::npos)
        << code4error_text(&c4);
    code4error_clear(&c4);
    EXPECT_EQ(d4seek(d4, "3"), CB_E_INDEX);
    code4error_clear(&c4);
    d4tag_select(d4, d4tag(d4, "NONE"));
    EXPECT_EQ(d4top(d4), CB_EOF);
    EXPECT_GT(cbtest::CheckCount(d4), 0);
    d4append_start(d4, 0);
    f4assign(d4field(d4, "ID"), "6");
    EXPECT_EQ(d4append(d4), CB_E_INDEX);
    d4close(d4);
    EXPECT_TRUE(cbtest::ReadBytes(path) == dbf);
    EXPECT_TRUE(cbtest::ReadBytes(cdxPath) == cdx);
}

// A free list that names a node in use: the next write that needs a new page (a split) is
// refused, and the node it would have overwritten is intact.
TEST_F(CbaseDamage, AFreeListNamingALiveNodeIsNamedAndNeverReused) {
    std::vector<Bytes> f = files;
    uint32_t live = Get32(f[1], 0); // the tag list's root, in use for as long as the index is
    Put32(f[1], 4, live);
    Bytes livePage(f[1].begin() + live, f[1].begin() + live + 512);
    CODE4 c4;
    Report r;
    DATA4* d4 = OpenChecked(f, &c4, &r);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(r.n, 1) << r.text;
    EXPECT_NE(r.text.find("free list: the page"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("is in use"), std::string::npos) << r.text;
    int rc = 0, appended = 0;
    for (int i = 0; i < 400 && rc == 0; ++i) {
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), std::to_string(20000 + i).c_str());
        f4assign(d4field(d4, "NAME"), ("new " + std::to_string(i)).c_str());
        rc = d4append(d4);
        if (rc == 0) ++appended;
    }
    EXPECT_EQ(rc, CB_E_INDEX) << "no append needed a new page";
    EXPECT_NE(std::string(code4error_text(&c4)).find("free list"), std::string::npos) << code4error_text(&c4);
    d4close(d4);
    Bytes cdx = cbtest::ReadBytes(dir.Path("H.CDX"));
    EXPECT_TRUE(Bytes(cdx.begin() + live, cdx.begin() + live + 512) == livePage);
    // The refused append left the table and its index in step: only the free list is named.
    d4 = Open(&c4);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(d4reccount(d4), 400 + appended);
    r.text = Problems(d4, &r.n);
    EXPECT_EQ(r.n, 1) << r.text;
    // A reindex writes a new index without a free list.
    ASSERT_EQ(d4reindex(d4), 0);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
}

TEST_F(CbaseDamage, AFreeListOutsideTheFileOrLoopingIsNamed) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* named;
    } cases[] = {
        {"outside", [](Bytes& b) { Put32(b, 4, 0x7FFFFE00u); }, "which is not a page of the file"},
        {"looping",
         [](Bytes& b) {
             // Two pages appended to the file, each naming the other.
             size_t a = b.size();
             b.resize(a + 1024, 0);
             Put32(b, a, static_cast<uint32_t>(a + 512));
             Put32(b, a + 512, static_cast<uint32_t>(a));
             Put32(b, 4, static_cast<uint32_t>(a));
         },
         "loops back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> f = files;
        c.damage(f[1]);
        CODE4 c4;
        Report r;
        DATA4* d4 = OpenChecked(f, &c4, &r);
        ASSERT_NE(d4, nullptr);
        EXPECT_EQ(r.n, 1) << r.text;
        EXPECT_NE(r.text.find(c.named), std::string::npos) << r.text;
        d4close(d4);
    }
}

// What an interrupted memo write leaves, blocks past the next free one that no record uses, is
// no damage: the next memo goes after them.
TEST_F(CbaseDamage, BlocksPastTheNextFreeOneThatNoRecordUsesAreSkipped) {
    std::vector<Bytes> f = files;
    size_t end = f[2].size();
    f[2].resize((end + 63) / 64 * 64 + 128, 0);
    Put32BE(f[2], (end + 63) / 64 * 64, 1);     // a text memo
    Put32BE(f[2], (end + 63) / 64 * 64 + 4, 5); // of 5 bytes
    Install(f);
    CODE4 c4;
    DATA4* d4 = Open(&c4);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    ASSERT_EQ(AppendWithMemo(d4), 0) << code4error_text(&c4);
    EXPECT_EQ(EditFirst(d4, "NOTE", "edited"), 0) << code4error_text(&c4);
    d4close(d4);
    Bytes fpt = cbtest::ReadBytes(dir.Path("H.FPT"));
    ASSERT_GE(fpt.size(), f[2].size());
    EXPECT_TRUE(std::equal(f[2].begin() + 4, f[2].end(), fpt.begin() + 4)) << "a block was overwritten";
    d4 = Open(&c4);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4go(d4, 1);
    EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "edited");
    d4go(d4, 5);
    EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "memo text");
    d4go(d4, 401);
    EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "a new memo that needs blocks of its own");
    d4close(d4);
}

// A header length off by one would read every field shifted by a byte: the open refuses it.
TEST_F(CbaseDamage, AHeaderLengthThatDoesNotMatchTheFieldsIsRefused) {
    uint32_t hdrLen = files[0][8] | (files[0][9] << 8);
    for (int delta : {1, -1, 32, -32}) {
        SCOPED_TRACE(delta);
        std::vector<Bytes> f = files;
        Put16(f[0], 8, static_cast<uint32_t>(static_cast<int>(hdrLen) + delta));
        Install(f);
        CODE4 c4;
        EXPECT_EQ(Open(&c4), nullptr);
        EXPECT_EQ(code4error(&c4), CB_E_DATA);
        EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_DAMAGED);
        EXPECT_NE(std::string(code4error_text(&c4)).find("header length"), std::string::npos)
            << code4error_text(&c4);
    }
}

// ---- A way back from a lost index ----

TEST_F(CbaseDamage, AMissingOrDamagedIndexOpensOnlyWhenAskedAndRefusesRecordWrites) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Bytes>&)> damage;
        bool remove; // the .CDX is removed instead
        int status;
    } cases[] = {
        {"missing", nullptr, true, CB_E_OPEN},
        {"cut to 100 bytes", [](std::vector<Bytes>& f) { f[1].resize(100); }, false, CB_E_INDEX},
        {"tag list root outside", [](std::vector<Bytes>& f) { Put32(f[1], 0, 0xFFFFFE00u); }, false,
         CB_E_INDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> f = files;
        if (c.damage) c.damage(f);
        Install(f);
        if (c.remove) cbtest::fs::remove(dir.Path("H.CDX"));
        std::vector<Bytes> before = Installed();
        // By default the open fails, as it always has.
        CODE4 c4;
        EXPECT_EQ(Open(&c4), nullptr);
        EXPECT_EQ(code4error(&c4), c.status);
        // Asked, it opens without the index and says why.
        DATA4* d4 = Open(&c4, CB_INDEX_OPTIONAL);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(code4error(&c4), 0);
        EXPECT_EQ(d4index_status(d4), c.status);
        EXPECT_NE(std::string(d4index_problem(d4)).find("H.CDX"), std::string::npos) << d4index_problem(d4);
        EXPECT_EQ(d4tag_next(d4, nullptr), nullptr);
        EXPECT_EQ(cbtest::Walk(d4).size(), 400u);
        d4go(d4, 5);
        EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "memo text");
        int n = 0;
        std::string p = Problems(d4, &n);
        EXPECT_EQ(n, 1) << p;
        EXPECT_NE(p.find("the structural index is not open"), std::string::npos) << p;
        // Records are not written, nor can a reindex rebuild tags it cannot read.
        EXPECT_EQ(AppendWithMemo(d4), CB_E_INDEX);
        code4error_clear(&c4);
        EXPECT_EQ(EditFirst(d4, "NAME", "changed"), CB_E_INDEX);
        code4error_clear(&c4);
        EXPECT_EQ(d4reindex(d4), CB_E_INDEX);
        code4error_clear(&c4);
        std::vector<Bytes> after = Installed();
        if (c.remove) after[1] = before[1]; // both read as empty
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(after[i] == before[i]) << kExt[i] << " changed";
        // A tag added makes a new index in place of the lost one; writes go ahead again.
        TAG4INFO id = {"ID", "ID", nullptr, 0, 0};
        ASSERT_EQ(d4tag_add(d4, &id), 0) << code4error_text(&c4);
        EXPECT_EQ(d4index_status(d4), CB_SUCCESS);
        EXPECT_STREQ(d4index_problem(d4), "");
        EXPECT_EQ(AppendWithMemo(d4), 0) << code4error_text(&c4);
        d4close(d4);
        d4 = Open(&c4);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(cbtest::CheckCount(d4), 0);
        d4tag_select(d4, d4tag(d4, "ID"));
        EXPECT_EQ(d4seek(d4, "10007"), CB_SUCCESS);
        EXPECT_EQ(d4recno(d4), 8);
        EXPECT_EQ(d4seek(d4, "55555"), CB_SUCCESS);
        EXPECT_EQ(d4tag(d4, "NAME"), nullptr);
        d4close(d4);
    }
}

TEST_F(CbaseDamage, TheIgnoringOpenLeavesASoundIndexAsideSoThatTagsReplaceIt) {
    Install(files);
    CODE4 c4;
    DATA4* d4 = Open(&c4, CB_INDEX_IGNORED);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(d4index_status(d4), CB_E_INDEX);
    EXPECT_EQ(d4tag_next(d4, nullptr), nullptr);
    TAG4INFO byName = {"BYNAME", "NAME", nullptr, 1, 1};
    ASSERT_EQ(d4tag_add(d4, &byName), 0) << code4error_text(&c4);
    d4close(d4);
    d4 = Open(&c4);
    ASSERT_NE(d4, nullptr);
    TAG4* t = d4tag_next(d4, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t4alias(t), "BYNAME");
    EXPECT_EQ(t4unique(t), 1);
    EXPECT_EQ(t4descending(t), 1);
    EXPECT_EQ(d4tag_next(d4, t), nullptr);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
}

} // namespace
