// Damaged and hostile files: a truncated, garbled or lying .DBF, .CDX or .FPT never crashes,
// hangs or allocates without bound. Opening fails with a recorded reason, or, once open, the
// damage shows as a failed operation or a problem the check reports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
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
        static const FIELD4INFO fields[] = {{"ID", 'C', 5, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 8, 2}, {"NOTE", 'M', 4, 0}};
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
        for (const char* e : {"DBF", "CDX", "FPT"}) files.push_back(cbtest::ReadBytes(master.Path(std::string("H.") + e)));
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
        {"dbf descriptors without terminator", 0, [&](Bytes& b) { std::fill(b.begin() + 32, b.begin() + hdrLen, 'A'); }, false},
        {"cdx cut to 100 bytes", 1, [](Bytes& b) { b.resize(100); }, false},
        {"cdx cut after its header", 1, [](Bytes& b) { b.resize(1024); }, false},
        {"cdx cut inside the nodes", 1, [](Bytes& b) { b.resize(b.size() / 2); }, true},
        {"cdx tag list root outside", 1, [](Bytes& b) { Put32(b, 0, 0xFFFFFE00u); }, false},
        {"cdx tag list root misaligned", 1, [](Bytes& b) { Put32(b, 0, 0x401); }, false},
        {"cdx tag list root in the header", 1, [](Bytes& b) { Put32(b, 0, 0); }, false},
        {"cdx tag header outside", 1, [](Bytes& b) { b[0x400 + 24] = 0xFF; b[0x400 + 25] = 0xFF; }, false},
        {"cdx key length 0", 1, [](Bytes& b) { Put16(b, 0x600 + 12, 0); }, false},
        {"cdx key length 0xFFFF", 1, [](Bytes& b) { Put16(b, 0x600 + 12, 0xFFFF); }, false},
        {"cdx expression outside its pool", 1, [](Bytes& b) { Put16(b, 0x600 + 510, 0xFFFF); }, false},
        {"cdx not compact", 1, [](Bytes& b) { b[14] = 0; }, false},
        {"cdx root outside", 1, [](Bytes& b) { Put32(b, 0x600, 0x7FFFFE00u); }, true},
        {"cdx root points at itself", 1, [&](Bytes& b) {
             // An interior root whose first child is itself.
             Put16(b, root, 1);
             Put32BE(b, root + 12 + 5 + 4, root);
         }, true},
        {"cdx leaf key count 0xFFFF", 1, [&](Bytes& b) { Put16(b, root + 2, 0xFFFF); }, true},
        {"cdx leaf entry layout impossible", 1, [&](Bytes& b) { b[root + 23] = 0; b[root + 20] = 60; }, true},
        {"cdx leaf duplicate count too large", 1, [&](Bytes& b) { std::fill(b.begin() + root + 24, b.begin() + root + 40, 0xFF); }, true},
        {"cdx counter changed", 1, [](Bytes& b) { Put32BE(b, 8, 12345); }, true},
        {"fpt block size 0", 2, [](Bytes& b) { b[6] = 0; b[7] = 0; }, false},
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
        if (opened && std::string(c.name) != "fpt next free block 0" && std::string(c.name) != "cdx counter changed") {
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

// A next free memo block beyond the file's last block would make the next memo write grow the
// file by the distance (a hole of up to 2 GB); that write is refused as damage instead.
TEST_F(CbaseHostile, MemoWritesRefuseANextFreeBlockPastTheEnd) {
    uint64_t size = files[2].size();
    uint32_t blocks = static_cast<uint32_t>((size + 63) / 64); // the file's blocks, the last maybe partial
    const Bytes& h = files[2];
    uint32_t written = static_cast<uint32_t>(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
    struct Case {
        const char* what;
        uint32_t next;
        bool refused;
    } cases[] = {
        {"as written", written, false},
        {"just past the last block", blocks, false},
        {"one block further", blocks + 1, true},
        {"1 GB further", blocks + (1u << 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bytes> f = files;
        Put32BE(f[2], 0, c.next);
        const char* ext[] = {"DBF", "CDX", "FPT"};
        for (int i = 0; i < 3; ++i) cbtest::WriteBytes(dir.Path(std::string("H.") + ext[i]), f[i]);
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4open(&c4, dir.Path("H.DBF").c_str());
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        ASSERT_EQ(d4go(d4, 2), 0);
        f4assign(d4field(d4, "NOTE"), "new memo");
        int rc = d4flush(d4);
        if (c.refused) {
            EXPECT_EQ(rc, CB_E_MEMO);
            EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_DAMAGED);
            EXPECT_NE(std::string(code4error_text(&c4)).find("past the end"), std::string::npos)
                << code4error_text(&c4);
        } else {
            EXPECT_EQ(rc, 0) << code4error_text(&c4);
        }
        code4error_clear(&c4);
        // The memos already there stay readable; the new one is there only when written.
        d4go(d4, 1);
        EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), "memo text");
        d4go(d4, 2);
        EXPECT_STREQ(f4memo_str(d4field(d4, "NOTE")), c.refused ? "" : "new memo");
        d4close(d4);
        Bytes fpt = cbtest::ReadBytes(dir.Path("H.FPT"));
        if (c.refused) {
            EXPECT_EQ(fpt.size(), size);
        } else {
            EXPECT_LE(fpt.size(), (c.next + 1) * 64ull);
        }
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

} // namespace
