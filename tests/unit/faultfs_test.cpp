// The in-memory file system that the fault, crash and call-count tests and the fuzz targets run
// on (tests/support/faultfs.h), through its hooks as the engine calls them: what a power cut
// keeps, against a plain model that copies a whole file at each sync; which sectors a write or a
// cut leaves unsynced; the cap on a file's size; the refused opens; the counts.
#include "tests/support/faultfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using cbtest::FaultFs;
using cbtest::FsOp;
using Bytes = std::vector<uint8_t>;

// A file opened through the hooks, closed with the object.
class Open {
public:
    Open(FaultFs& fs, const char* path, int mode) : h_(fs.Hooks()) {
        rc_ = h_->open(h_->ctx, path, mode, &f_);
    }
    ~Open() {
        if (f_) h_->close(h_->ctx, f_);
    }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    int rc() const { return rc_; }
    int Write(uint64_t off, size_t len, uint8_t byte) {
        Bytes buf(len, byte);
        return h_->write(h_->ctx, f_, off, buf.data(), len);
    }
    int Truncate(uint64_t size) { return h_->truncate(h_->ctx, f_, size); }
    int Sync() { return h_->sync(h_->ctx, f_); }
    Bytes Read(uint64_t off, size_t len) {
        Bytes buf(len);
        size_t got = 0;
        EXPECT_EQ(h_->read(h_->ctx, f_, off, buf.data(), len, &got), CB_FILE_OK);
        buf.resize(got);
        return buf;
    }

private:
    const cb_file_hooks* h_;
    void* f_ = nullptr;
    int rc_ = CB_FILE_OK;
};

// What a file is for the plain model: the bytes now, and a whole copy of them at each sync.
struct Plain {
    Bytes live, durable;
    void Write(uint64_t off, size_t len, uint8_t byte) {
        if (live.size() < off + len) live.resize(off + len, 0);
        for (size_t i = 0; i < len; ++i) live[off + i] = byte;
    }
};

// Random writes (inside, across and past the end, a byte to several sectors long), cuts and
// growths, syncs and recreations of three files, each run ended by a power cut: every file then
// holds exactly what the plain model's last whole copy holds, and reads what the model does
// before the cut.
TEST(FaultFs, APowerCutKeepsWhatAWholeCopyAtEachSyncWouldKeep) {
    std::mt19937 rng(20240229);
    const char* const paths[] = {"A", "B", "C"};
    long syncs = 0, cuts = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        FaultFs fs;
        std::map<std::string, Plain> model;
        for (const char* p : paths) {
            Bytes start(rng() % 3000, static_cast<uint8_t>(run));
            fs.Put(p, start);
            model[p] = Plain{start, start};
        }
        for (int step = 0; step < 40; ++step) {
            const char* path = paths[rng() % 3];
            Plain& m = model[path];
            unsigned what = rng() % 10;
            Open f(fs, path, what == 9 ? CB_OPEN_CREATE : CB_OPEN_WRITE);
            ASSERT_EQ(f.rc(), CB_FILE_OK);
            if (what == 9) {
                m.live.clear();
            } else if (what < 5) {
                uint64_t off = rng() % (m.live.size() + 1200);
                size_t len = 1 + rng() % (rng() % 4 == 0 ? 2000 : 60);
                uint8_t byte = static_cast<uint8_t>(1 + rng() % 250);
                ASSERT_EQ(f.Write(off, len, byte), CB_FILE_OK);
                m.Write(off, len, byte);
            } else if (what < 7) {
                uint64_t size = rng() % (m.live.size() + 1500);
                ASSERT_EQ(f.Truncate(size), CB_FILE_OK);
                m.live.resize(size, 0);
                ++cuts;
            } else {
                ASSERT_EQ(f.Sync(), CB_FILE_OK);
                m.durable = m.live;
                EXPECT_TRUE(fs.UnsyncedSectors(path).empty());
                ++syncs;
            }
            ASSERT_EQ(fs.Bytes(path), m.live) << "step " << step << " on " << path;
        }
        fs.PowerCut();
        for (const char* p : paths) {
            EXPECT_EQ(fs.Bytes(p), model[p].durable) << p;
            EXPECT_TRUE(fs.UnsyncedSectors(p).empty()) << p;
        }
    }
    EXPECT_GT(syncs, 1000);
    EXPECT_GT(cuts, 1000);
}

// A write marks the sectors it covers, and the zeros it puts before itself past the end; a cut
// marks the sectors between the two ends; a sync clears them.
TEST(FaultFs, WritesAndCutsLeaveTheirSectorsUnsynced) {
    using Sectors = std::vector<uint64_t>;
    struct Case {
        const char* what;
        uint64_t size; // the synced file's length before
        void (*change)(Open&);
        Sectors unsynced;
    } cases[] = {
        {"one byte", 2048, [](Open& f) { f.Write(700, 1, 1); }, {1}},
        {"the last byte of a sector", 2048, [](Open& f) { f.Write(1023, 1, 1); }, {1}},
        {"across two sectors", 2048, [](Open& f) { f.Write(1000, 100, 1); }, {1, 2}},
        {"exactly one sector", 2048, [](Open& f) { f.Write(1024, 512, 1); }, {2}},
        {"past the end, with a gap", 600, [](Open& f) { f.Write(1600, 10, 1); }, {1, 2, 3}},
        {"a cut", 2048, [](Open& f) { f.Truncate(700); }, {1, 2, 3}},
        {"a growth", 512, [](Open& f) { f.Truncate(1100); }, {1, 2}},
        {"a cut to the same length", 2048, [](Open& f) { f.Truncate(2048); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultFs fs;
        fs.Put("F", Bytes(c.size, 9));
        Open f(fs, "F", CB_OPEN_WRITE);
        c.change(f);
        EXPECT_EQ(fs.UnsyncedSectors("F"), c.unsynced);
        EXPECT_EQ(f.Sync(), CB_FILE_OK);
        EXPECT_TRUE(fs.UnsyncedSectors("F").empty());
    }
}

// A power cut that lets some unsynced pages or sectors through: each kept one as the program saw
// it, each other one as the last sync left it, the file ending after the last sector that holds
// data (a growth arrives with the units it fills, a cut with the units it removes).
TEST(FaultFs, APowerCutKeepsTheUnsyncedUnitsChosenAndNoOthers) {
    // The synced file: 5000 bytes of 1; then the change; then the cut keeping units of `unit`.
    struct Case {
        const char* what;
        uint64_t size;
        void (*change)(Open&);
        uint64_t unit;
        std::vector<uint64_t> keep;
        // The expected file: runs of (length, byte).
        std::vector<std::pair<size_t, uint8_t>> runs;
    } cases[] = {
        {"two pages written, the second kept",
         9000,
         [](Open& f) { f.Write(100, 10, 2), f.Write(4200, 10, 3); },
         FaultFs::kPage,
         {1},
         {{4200, 1}, {10, 3}, {4790, 1}}},
        {"two pages written, the first kept",
         9000,
         [](Open& f) { f.Write(100, 10, 2), f.Write(4200, 10, 3); },
         FaultFs::kPage,
         {0},
         {{100, 1}, {10, 2}, {8890, 1}}},
        {"one write across two sectors, the second kept",
         2048,
         [](Open& f) { f.Write(1000, 100, 4); },
         FaultFs::kSector,
         {2},
         {{1024, 1}, {76, 4}, {948, 1}}},
        {"a growth whose last page alone arrives",
         1000,
         [](Open& f) { f.Write(1000, 4000, 5); },
         FaultFs::kPage,
         {1},
         {{1000, 1}, {3096, 0}, {904, 5}}},
        {"a growth whose first page alone arrives",
         1000,
         [](Open& f) { f.Write(1000, 4000, 5); },
         FaultFs::kPage,
         {0},
         {{1000, 1}, {3096, 5}}},
        {"a cut that arrives whole",
         5000,
         [](Open& f) { f.Truncate(1000); },
         FaultFs::kPage,
         {0, 1},
         {{1000, 1}}},
        {"a cut whose last page alone arrives",
         5000,
         [](Open& f) { f.Truncate(1000); },
         FaultFs::kPage,
         {1},
         {{4096, 1}}},
        {"a cut and a write, nothing kept",
         5000,
         [](Open& f) { f.Truncate(10), f.Write(0, 3, 6); },
         FaultFs::kSector,
         {},
         {{5000, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultFs fs;
        fs.Put("F", Bytes(c.size, 1));
        {
            Open f(fs, "F", CB_OPEN_WRITE);
            c.change(f);
        }
        Bytes want;
        for (const auto& r : c.runs) want.insert(want.end(), r.first, r.second);
        fs.PowerCutKeeping(c.unit, [&](const std::string& path, uint64_t u) {
            EXPECT_EQ(path, "F");
            return std::find(c.keep.begin(), c.keep.end(), u) != c.keep.end();
        });
        EXPECT_EQ(fs.Bytes("F"), want);
        EXPECT_TRUE(fs.UnsyncedSectors("F").empty());
    }
}

// Keeping every unsynced unit leaves what the program saw, keeping none what the last sync left
// (as the plain power cut does), over random writes, cuts and syncs; a file whose folder entry
// was never synced is gone either way.
TEST(FaultFs, KeepingAllOrNoUnsyncedUnitsIsTheLiveOrTheSyncedFile) {
    std::mt19937 rng(7);
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        bool all = run % 2 == 0;
        FaultFs fs;
        Plain m;
        m.live = m.durable = Bytes(rng() % 9000, 1);
        fs.Put("F", m.live);
        {
            Open created(fs, "NEW", CB_OPEN_CREATE);
            created.Write(0, 100, 1);
            Open f(fs, "F", CB_OPEN_WRITE);
            for (int step = 0; step < 12; ++step) {
                unsigned what = rng() % 6;
                if (what < 4) {
                    uint64_t off = rng() % (m.live.size() + 5000);
                    size_t len = 1 + rng() % 3000;
                    uint8_t byte = static_cast<uint8_t>(2 + rng() % 250);
                    f.Write(off, len, byte);
                    m.Write(off, len, byte);
                } else if (what == 4) {
                    uint64_t size = rng() % (m.live.size() + 5000);
                    f.Truncate(size);
                    m.live.resize(size, 0);
                } else {
                    f.Sync();
                    m.durable = m.live;
                }
            }
        }
        fs.PowerCutKeeping(all ? FaultFs::kPage : FaultFs::kSector,
                           [&](const std::string&, uint64_t) { return all; });
        EXPECT_EQ(fs.Bytes("F"), all ? m.live : m.durable);
        EXPECT_FALSE(fs.Exists("NEW"));
    }
}

// A sync cut short writes its file's unsynced pages in ascending order, the first k of them, and
// the process dies with it: later writes go nowhere, and the power cut keeps those pages alone.
// Each sync counts the pages it had to write.
TEST(FaultFs, ASyncCutShortWritesItsPagesInAscendingOrder) {
    for (long k = 0; k <= 3; ++k) {
        SCOPED_TRACE("pages written " + std::to_string(k));
        FaultFs fs;
        fs.Put("F", Bytes(6 * 4096, 1));
        fs.Put("G", Bytes(100, 1));
        fs.CutSync(2, k);
        {
            Open f(fs, "F", CB_OPEN_WRITE), g(fs, "G", CB_OPEN_WRITE);
            g.Write(0, 10, 9);
            EXPECT_EQ(g.Sync(), CB_FILE_OK);
            for (uint64_t page : {5, 0, 2}) f.Write(page * 4096 + 7, 3, static_cast<uint8_t>(10 + page));
            g.Write(0, 10, 8);
            EXPECT_EQ(f.Sync(), CB_FILE_OK);
            EXPECT_TRUE(fs.Crashed());
            f.Write(0, 10, 99);
        }
        EXPECT_EQ(fs.PagesOfSync(1), 1);
        EXPECT_EQ(fs.PagesOfSync(2), 3);
        fs.PowerCut();
        Bytes want(6 * 4096, 1);
        long written = 0;
        for (uint64_t page : {0, 2, 5})
            if (written++ < k)
                std::fill_n(want.begin() + page * 4096 + 7, 3, static_cast<uint8_t>(10 + page));
        EXPECT_EQ(fs.Bytes("F"), want);
        Bytes g(100, 1);
        std::fill_n(g.begin(), 10, 9);
        EXPECT_EQ(fs.Bytes("G"), g) << "another file keeps what its own sync made durable";
    }
}

// Past the cap a write or a growth fails as a full disk and changes nothing; up to it, it works.
TEST(FaultFs, TheCapOnAFilesSizeIsAFullDisk) {
    FaultFs fs;
    fs.CapFileSize(1000);
    fs.Put("F", Bytes(100, 1));
    Open f(fs, "F", CB_OPEN_WRITE);
    EXPECT_EQ(f.Write(990, 10, 2), CB_FILE_OK);
    EXPECT_EQ(f.Write(991, 10, 3), CB_FILE_FULL);
    EXPECT_EQ(f.Write(UINT64_MAX - 4, 10, 3), CB_FILE_FULL);
    EXPECT_EQ(f.Truncate(1001), CB_FILE_FULL);
    EXPECT_EQ(fs.Bytes("F").size(), 1000u);
    EXPECT_EQ(fs.Bytes("F")[999], 2);
    EXPECT_EQ(f.Truncate(1000), CB_FILE_OK);
    EXPECT_EQ(f.Truncate(10), CB_FILE_OK);
    EXPECT_EQ(fs.Bytes("F"), Bytes(10, 1));
}

// Opens of one mode refused with the code given, the others let through; a read-only handle
// refuses writes and cuts, which are counted all the same; the counts by file and in all, and
// the handles open.
TEST(FaultFs, RefusedOpensReadOnlyHandlesAndTheCounts) {
    FaultFs fs;
    fs.Put("T.DBF", Bytes(100, 1));
    fs.Put("T.CDX", Bytes(100, 2));
    fs.DenyOpens(CB_OPEN_WRITE, CB_FILE_IN_USE);
    {
        Open denied(fs, "T.DBF", CB_OPEN_WRITE);
        EXPECT_EQ(denied.rc(), CB_FILE_IN_USE);
        Open missing(fs, "NONE", CB_OPEN_READ);
        EXPECT_EQ(missing.rc(), CB_FILE_NOT_FOUND);
        Open dbf(fs, "T.DBF", CB_OPEN_READ);
        Open cdx(fs, "T.CDX", CB_OPEN_READ);
        ASSERT_EQ(dbf.rc(), CB_FILE_OK);
        EXPECT_EQ(fs.OpenHandles(), 2);
        EXPECT_EQ(dbf.Write(0, 1, 7), CB_FILE_ACCESS);
        EXPECT_EQ(dbf.Truncate(0), CB_FILE_ACCESS);
        EXPECT_EQ(dbf.Read(0, 200), Bytes(100, 1));
        EXPECT_EQ(cdx.Read(50, 10), Bytes(10, 2));
        EXPECT_EQ(cdx.Read(99, 10), Bytes(1, 2));
    }
    EXPECT_EQ(fs.OpenHandles(), 0);
    EXPECT_EQ(fs.Bytes("T.DBF"), Bytes(100, 1));
    EXPECT_EQ(fs.Calls(FsOp::kOpen), 4);
    EXPECT_EQ(fs.Calls(FsOp::kWrite), 1);
    EXPECT_EQ(fs.Calls(FsOp::kRead), 3);
    EXPECT_EQ(fs.CallsByFile(FsOp::kRead), (std::map<std::string, long>{{"T.CDX", 2}, {"T.DBF", 1}}));
    EXPECT_EQ(fs.CallsByFile(FsOp::kOpen),
              (std::map<std::string, long>{{"NONE", 1}, {"T.CDX", 1}, {"T.DBF", 2}}));
    EXPECT_TRUE(fs.CallsByFile(FsOp::kSync).empty());

    fs.ResetCalls();
    EXPECT_EQ(fs.Calls(FsOp::kOpen), 0);
    EXPECT_TRUE(fs.CallsByFile(FsOp::kOpen).empty());
    {
        Open still(fs, "T.DBF", CB_OPEN_WRITE);
        EXPECT_EQ(still.rc(), CB_FILE_IN_USE) << "counts start again, the refusal stays";
    }
    fs.Restart();
    Open now(fs, "T.DBF", CB_OPEN_WRITE);
    EXPECT_EQ(now.rc(), CB_FILE_OK) << "a restart ends the refusal";
    fs.Clear();
    EXPECT_FALSE(fs.Exists("T.DBF"));
    EXPECT_EQ(fs.Calls(FsOp::kOpen), 0);
}

} // namespace
