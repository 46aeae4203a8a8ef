// Reads through a shared view of the file: what other handles write is read at once, and each
// case the view cannot serve (a file on a network share, bytes past the window, a file grown or
// cut since it was mapped, a cut by the handle itself) is read right through the hooks. And the
// cuts that another program's view refuses (Windows will not cut a mapped file): the table's
// repairs and the index's rebuild keep the file's length and still leave a table every reader
// takes for the cut one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cbase/file.h"
#include "tests/support/faultfs.h"
#include "tests/unit/cbase_testutil.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using cbtest::TempDir;

// Bytes that differ from one offset to the next, so a read from the wrong place shows.
std::string Pattern(size_t n, uint64_t from = 0, char salt = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        uint64_t at = from + i;
        s[i] = static_cast<char>((at * 131 + at / 251 + static_cast<uint64_t>(salt)) & 0xFF);
    }
    return s;
}

class MapTest : public ::testing::Test {
protected:
    void TearDown() override {
        cbase::SetMapWindow(0);
#ifdef _WIN32
        cbase::SetDriveTypeProbe(nullptr);
#else
        cbase::SetFsTypeProbe(nullptr);
#endif
    }
    // A new file of the given bytes, opened for writing.
    void Make(cbase::File* f, const std::string& bytes) {
        ASSERT_TRUE(f->Open(cb_file_platform_hooks(), path_, CB_OPEN_CREATE).ok());
        ASSERT_TRUE(f->Write(0, bytes.data(), bytes.size()).ok());
        ASSERT_TRUE(f->Close().ok());
    }
    void OpenBoth(cbase::File* a, cbase::File* b) {
        ASSERT_TRUE(a->Open(cb_file_platform_hooks(), path_, CB_OPEN_WRITE).ok());
        ASSERT_TRUE(b->Open(cb_file_platform_hooks(), path_, CB_OPEN_WRITE).ok());
    }
    // What a read of len bytes at offset gives.
    static std::string Get(cbase::File* f, uint64_t offset, size_t len) {
        std::string got(len, '#');
        size_t n = 0;
        Status st = f->Read(offset, &got[0], len, &n);
        EXPECT_TRUE(st.ok()) << st.reason;
        got.resize(n);
        return got;
    }
    using Status = cbase::Status;
    TempDir dir_;
    std::string path_ = dir_.Path("MAPPED.BIN");
};

// Where two byte strings first differ, so that a failure names the place rather than printing
// them whole; "" when they are the same.
std::string Diff(const std::string& got, const std::string& want) {
    if (got == want) return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
           "; first difference at " + std::to_string(i);
}
#define EXPECT_BYTES(got, want) EXPECT_EQ(Diff(got, want), "")

// The platform maps a local file, unless the switch turns views off for the whole run.
uint64_t Expected(uint64_t bytes) { return cbase::MappingAllowed() ? bytes : 0; }

// Views are on on every platform unless the switch turns them off, and CBASE_MAP=0 alone does.
TEST(MapSwitch, ViewsAreOnUnlessTurnedOff) {
    const char* v = std::getenv("CBASE_MAP");
    EXPECT_EQ(cbase::MappingAllowed(), v == nullptr || std::string(v) != "0") << (v ? v : "(unset)");
}

TEST_F(MapTest, ReadsThroughTheViewSeeAnotherHandlesWritesAtOnce) {
    cbase::File a, b;
    Make(&a, Pattern(20000));
    OpenBoth(&a, &b);
    EXPECT_EQ(a.MappedBytes(), Expected(20000));
    EXPECT_BYTES(Get(&a, 100, 50), Pattern(50, 100));
    const struct {
        uint64_t offset;
        size_t len;
    } kWrites[] = {{0, 4}, {8, 4}, {4095, 2}, {19990, 10}, {12000, 3000}};
    char salt = 1;
    for (const auto& w : kWrites) {
        SCOPED_TRACE("write at " + std::to_string(w.offset));
        std::string bytes = Pattern(w.len, w.offset, salt++);
        ASSERT_TRUE(b.Write(w.offset, bytes.data(), bytes.size()).ok());
        EXPECT_BYTES(Get(&a, w.offset, w.len), bytes);
        // And the other way round: the reader's own write shows to the writer.
        std::string back = Pattern(w.len, w.offset, salt++);
        ASSERT_TRUE(a.Write(w.offset, back.data(), back.size()).ok());
        EXPECT_BYTES(Get(&b, w.offset, w.len), back);
        EXPECT_BYTES(Get(&a, w.offset, w.len), back);
    }
}

#ifdef _WIN32
unsigned Remote(const wchar_t*) { return DRIVE_REMOTE; }
unsigned Fixed(const wchar_t*) { return DRIVE_FIXED; }
unsigned NoRoot(const wchar_t*) { return DRIVE_NO_ROOT_DIR; }

TEST_F(MapTest, PathsOnANetworkShareAreNotLocal) {
    const struct {
        const wchar_t* path;
        cbase::DriveTypeProbe drive;
        bool local;
    } kCases[] = {
        {L"C:\\DATA\\UNIT.DBF", Fixed, true},
        {L"C:\\DATA\\UNIT.DBF", Remote, false},
        {L"Z:\\UNIT.DBF", NoRoot, false},
        {L"\\\\server\\share\\UNIT.DBF", Fixed, false},
        {L"//server/share/UNIT.DBF", Fixed, false},
        {L"\\\\?\\UNC\\server\\share\\UNIT.DBF", Fixed, false},
        {L"\\\\?\\C:\\DATA\\UNIT.DBF", Fixed, true},
        {L"\\\\?\\C:\\DATA\\UNIT.DBF", Remote, false},
    };
    for (const auto& c : kCases) {
        cbase::SetDriveTypeProbe(c.drive);
        EXPECT_EQ(cbase::LocalPath(c.path), c.local) << static_cast<int>(c.path[0]);
    }
}

void LookRemote() { cbase::SetDriveTypeProbe(Remote); }
#else
long long Nfs(int) { return 0x6969; }

TEST_F(MapTest, NetworkFileSystemsAreTold) {
    const struct {
        long long type;
        bool network;
    } kCases[] = {
        {0xEF53, false},    {0x01021994, false}, {0x58465342, false}, {0x9123683E, false},
        {0x6969, true},     {0xFF534D42, true},  {0xFE534D42, true},  {0x517B, true},
        {0x65735546, true}, {0x01021997, true},  {0x00C36400, true},
    };
    for (const auto& c : kCases) EXPECT_EQ(cbase::NetworkFsType(c.type), c.network) << std::hex << c.type;
}

void LookRemote() { cbase::SetFsTypeProbe(Nfs); }
#endif

TEST_F(MapTest, AFileOnANetworkShareIsReadThroughTheHooks) {
    cbase::File a, b;
    Make(&a, Pattern(30000));
    LookRemote();
    OpenBoth(&a, &b);
    EXPECT_EQ(a.MappedBytes(), 0u);
    EXPECT_BYTES(Get(&a, 1000, 2000), Pattern(2000, 1000));
    std::string bytes = Pattern(500, 0, 7);
    ASSERT_TRUE(b.Write(700, bytes.data(), bytes.size()).ok());
    EXPECT_BYTES(Get(&a, 700, 500), bytes);
    // Grown well past what a view would have remapped at: still not mapped.
    std::string tail = Pattern(300000, 30000);
    ASSERT_TRUE(b.Write(30000, tail.data(), tail.size()).ok());
    EXPECT_BYTES(Get(&a, 29000, 200000), Pattern(1000, 29000) + tail.substr(0, 199000));
    EXPECT_EQ(a.MappedBytes(), 0u);
}

TEST_F(MapTest, BytesPastTheWindowAreReadThroughTheHooks) {
    cbase::SetMapWindow(65536);
    cbase::File a, b;
    Make(&a, Pattern(200000));
    OpenBoth(&a, &b);
    EXPECT_EQ(a.MappedBytes(), Expected(65536));
    const struct {
        uint64_t offset;
        size_t len;
    } kReads[] = {{0, 65536}, {65000, 1000}, {65536, 4}, {100000, 100000}, {199990, 50}, {200000, 8}};
    for (const auto& r : kReads) {
        SCOPED_TRACE("read at " + std::to_string(r.offset));
        size_t within = r.offset >= 200000 ? 0 : std::min<size_t>(r.len, 200000 - r.offset);
        EXPECT_BYTES(Get(&a, r.offset, r.len), Pattern(within, r.offset));
    }
    std::string bytes = Pattern(70000, 60000, 3);
    ASSERT_TRUE(b.Write(60000, bytes.data(), bytes.size()).ok());
    EXPECT_BYTES(Get(&a, 60000, 70000), bytes);
    EXPECT_EQ(a.MappedBytes(), Expected(65536));
}

TEST_F(MapTest, WhatAnotherHandleAppendsIsRead) {
    cbase::File a, b;
    Make(&a, Pattern(10000));
    OpenBoth(&a, &b);
    // Record by record, as appends come: each is read as soon as it is written.
    for (uint64_t at = 10000; at < 400000; at += 977) {
        std::string rec = Pattern(977, at, 5);
        ASSERT_TRUE(b.Write(at, rec.data(), rec.size()).ok());
        ASSERT_EQ(Diff(Get(&a, at, 977), rec), "") << at;
    }
    // And the view was made again over what the file grew by.
    if (cbase::MappingAllowed()) {
        EXPECT_GT(a.MappedBytes(), 300000u);
    } else {
        EXPECT_EQ(a.MappedBytes(), 0u);
    }
    EXPECT_BYTES(Get(&a, 10000, 977), Pattern(977, 10000, 5));
}

TEST_F(MapTest, ACutByTheHandleItselfDropsTheViewFirst) {
    cbase::File a, b;
    Make(&a, Pattern(100000));
    ASSERT_TRUE(a.Open(cb_file_platform_hooks(), path_, CB_OPEN_WRITE).ok());
    EXPECT_EQ(a.MappedBytes(), Expected(100000));
    ASSERT_TRUE(a.Truncate(5000).ok());
    ASSERT_TRUE(b.Open(cb_file_platform_hooks(), path_, CB_OPEN_WRITE).ok());
    EXPECT_EQ(a.MappedBytes(), Expected(5000));
    EXPECT_BYTES(Get(&a, 4000, 2000), Pattern(1000, 4000));
    // The other handle reads where the file now ends once it has asked its size (until then the
    // cut bytes of the last page may read as zeros: the engine asks wherever it relies on an end).
    uint64_t size = 0;
    ASSERT_TRUE(b.Size(&size).ok());
    EXPECT_EQ(size, 5000u);
    EXPECT_BYTES(Get(&b, 4000, 2000), Pattern(1000, 4000));
    // Cut while the other handle's view covers the file as well. Windows refuses a cut under
    // another handle's view (of any process): the failure says the file is in use, and the file
    // stays whole.
    Status st = b.Truncate(3000);
#ifdef _WIN32
    if (a.MappedBytes() != 0) {
        EXPECT_EQ(st.code, CB_E_WRITE);
        EXPECT_EQ(st.cause, CB_CAUSE_IN_USE) << st.reason;
        ASSERT_TRUE(a.Size(&size).ok());
        EXPECT_EQ(size, 5000u);
        EXPECT_BYTES(Get(&a, 2000, 4000), Pattern(3000, 2000));
        return;
    }
#endif
    ASSERT_TRUE(st.ok()) << st.reason;
    ASSERT_TRUE(a.Size(&size).ok());
    EXPECT_EQ(size, 3000u);
    EXPECT_BYTES(Get(&a, 2000, 2000), Pattern(1000, 2000));
}

#ifndef _WIN32
// Another process cuts the file under the view: a read of the pages past the new end raises
// SIGBUS in the copy, which reports the bytes gone and reads through the hooks instead.
TEST_F(MapTest, AFileCutUnderTheViewIsReadWithoutACrash) {
    cbase::File a;
    Make(&a, Pattern(300000));
    ASSERT_TRUE(a.Open(cb_file_platform_hooks(), path_, CB_OPEN_READ).ok());
    EXPECT_EQ(a.MappedBytes(), Expected(300000));
    ASSERT_EQ(::truncate(path_.c_str(), 10000), 0);
    EXPECT_BYTES(Get(&a, 200000, 4096), "");
    EXPECT_BYTES(Get(&a, 16384, 100), "");
    // Once the size is asked, a read that begins before the cut is short at it.
    uint64_t size = 0;
    ASSERT_TRUE(a.Size(&size).ok());
    EXPECT_EQ(size, 10000u);
    EXPECT_BYTES(Get(&a, 9000, 4000), Pattern(1000, 9000));
    // Grown again past the old end: read right, from the view or through the hooks.
    cbase::File b;
    ASSERT_TRUE(b.Open(cb_file_platform_hooks(), path_, CB_OPEN_WRITE).ok());
    std::string tail = Pattern(290000, 10000, 9);
    ASSERT_TRUE(b.Write(10000, tail.data(), tail.size()).ok());
    EXPECT_BYTES(Get(&a, 250000, 1000), tail.substr(240000, 1000));
}
#endif

// ---- Whole tables ----

std::string Id(int i) { return std::to_string(10000 + i); }
std::string Name(int i) { return "unit number " + std::to_string(i * 7); }

void AppendUnits(DATA4* d4, int from, int to) {
    for (int i = from; i < to; ++i)
        ASSERT_EQ(cbtest::AppendUnit(d4, Id(i).c_str(), "001", Name(i).c_str(), "1"), 0) << i;
}

// Every unit from..to found by its ID with its name, and the walk along the ID tag meets them all.
void ExpectUnits(DATA4* d4, int from, int to, int total) {
    d4tag_select(d4, d4tag(d4, "ID"));
    for (int i = from; i < to; ++i) {
        ASSERT_EQ(d4seek(d4, Id(i).c_str()), 0) << i;
        ASSERT_EQ(cbtest::Trimmed(d4field(d4, "NAME")), Name(i)) << i;
    }
    int n = 0;
    for (int r = d4top(d4); r == 0 && !d4eof(d4); r = d4skip_cached(d4, 1)) ++n;
    EXPECT_EQ(n, total);
}

class MapTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        d4init(&c4_);
        d4init(&other_);
        c4_.fsyncOnFlush = other_.fsyncOnFlush = 0;
    }
    void TearDown() override {
        for (DATA4* d4 : {reader_, writer_}) {
            if (d4 != nullptr) {
                EXPECT_EQ(d4close(d4), 0);
            }
        }
        cbase::SetMapWindow(0);
    }
    CODE4 c4_, other_;
    DATA4* reader_ = nullptr;
    DATA4* writer_ = nullptr;
    TempDir dir_;
    std::string path_ = dir_.Path("UNIT.DBF");
};

TEST_F(MapTableTest, ATableBiggerThanTheWindowReadsRightPastIt) {
    cbase::SetMapWindow(65536);
    DATA4* made = cbtest::CreateUnitTable(&c4_, path_);
    ASSERT_NE(made, nullptr);
    AppendUnits(made, 0, 3000);
    ASSERT_EQ(d4close(made), 0);
    ASSERT_GT(cbtest::ReadBytes(path_).size(), 4u * 65536);
    reader_ = d4open(&c4_, path_.c_str());
    ASSERT_NE(reader_, nullptr);
    ExpectUnits(reader_, 0, 3000, 3000);
    EXPECT_EQ(cbtest::CheckCount(reader_), 0);
}

TEST_F(MapTableTest, RecordsAnotherHandleAppendsAreFound) {
    writer_ = cbtest::CreateUnitTable(&other_, path_);
    ASSERT_NE(writer_, nullptr);
    AppendUnits(writer_, 0, 100);
    reader_ = d4open(&c4_, path_.c_str());
    ASSERT_NE(reader_, nullptr);
    ExpectUnits(reader_, 0, 100, 100);
    for (int step = 100; step < 3100; step += 1000) {
        AppendUnits(writer_, step, step + 1000);
        ExpectUnits(reader_, step, step + 1000, step + 1000);
    }
}

// ---- Cuts another program's view refuses ----

// The table's files in memory, with every cut that would shorten a file refused as a view of it
// in another program makes Windows refuse it.
class RefusedCutTest : public ::testing::Test {
protected:
    static constexpr int kRecords = 40;
    void SetUp() override {
        fs_.Clear();
        d4init(&c4_);
        c4_.hooks = fs_.Hooks();
        DATA4* d4 = cbtest::CreateUnitTable(&c4_, kPath);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4_);
        AppendUnits(d4, 0, kRecords);
        ASSERT_EQ(d4close(d4), 0) << code4error_text(&c4_);
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        headerLength_ = dbf[8] | dbf[9] << 8;
        recordLength_ = dbf[10] | dbf[11] << 8;
    }
    void RefuseCuts() { fs_.FailNth(cbtest::FsOp::kTruncate, 1, CB_FILE_IN_USE, true); }
    uint64_t End(int records) const { return headerLength_ + static_cast<uint64_t>(records) * recordLength_; }
    // Record r's bytes as the file holds them.
    std::vector<uint8_t> Record(int r) const {
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        auto at = dbf.begin() + static_cast<long>(End(r - 1));
        return std::vector<uint8_t>(at, at + recordLength_);
    }
    // The table file with bytes put past its records (and its end marker replaced).
    void PutTail(const std::vector<uint8_t>& tail) {
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        dbf.resize(End(kRecords));
        dbf.insert(dbf.end(), tail.begin(), tail.end());
        fs_.Put(kPath, dbf);
    }
    void PutHeader32(size_t at, uint32_t v) {
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        for (int i = 0; i < 4; ++i) dbf[at + i] = static_cast<uint8_t>(v >> (8 * i));
        fs_.Put(kPath, dbf);
    }
    uint32_t Header32(size_t at) const {
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        return dbf[at] | dbf[at + 1] << 8 | dbf[at + 2] << 16 | static_cast<uint32_t>(dbf[at + 3]) << 24;
    }
    // The table opened, its count, its check (clean, or naming what a writer left halfway) and
    // every unit by ID.
    void ExpectTable(int records, bool readOnly, bool interrupted = false) {
        CODE4 c4;
        d4init(&c4);
        c4.hooks = fs_.Hooks();
        c4.readOnly = readOnly ? 1 : 0;
        DATA4* d4 = d4open(&c4, kPath);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4reccount(d4), records);
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), interrupted ? 1 : 0)
            << (problems.empty() ? "" : problems.front());
        if (interrupted && problems.size() == 1) {
            EXPECT_NE(problems[0].find("interrupted"), std::string::npos) << problems[0];
        }
        ExpectUnits(d4, 0, records, records);
        EXPECT_EQ(d4close(d4), 0) << code4error_text(&c4);
    }
    // Every byte from the end of the counted records to the end of the file is an end marker.
    void ExpectMarkersAfter(int records, uint64_t size) {
        std::vector<uint8_t> dbf = fs_.Bytes(kPath);
        ASSERT_EQ(dbf.size(), size);
        ASSERT_GE(dbf.size(), End(records) + 1);
        for (uint64_t at = End(records); at < dbf.size(); ++at) ASSERT_EQ(dbf[at], 0x1A) << at;
    }
    static constexpr const char* kPath = "UNIT.DBF";
    cbtest::FaultFs fs_;
    CODE4 c4_;
    uint32_t headerLength_ = 0, recordLength_ = 0;
};

// What a writer that died halfway leaves past the records: the next writer's open repairs it
// though the cut is refused, and the next append writes over what the cut would have removed.
TEST_F(RefusedCutTest, ARepairThatCannotCutLeavesEndMarkersThatTheNextAppendOverwrites) {
    const uint32_t kBatchTag = 0x48435442;
    const struct {
        const char* what;
        int records;  // past the count: whole records (then the end marker), or half of one
        bool batch;   // the batch mark matches the count
        bool counted; // the header counts the half record
    } kCases[] = {
        {"an append that died before its count", 1, false, false},
        {"a batch that died before its count", 3, true, false},
        {"a count one past the records", 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> tail;
        for (int i = 0; i < c.records; ++i) {
            std::vector<uint8_t> rec = Record(i + 1);
            rec[1] = '9'; // an ID no record has
            tail.insert(tail.end(), rec.begin(), rec.end());
        }
        if (c.records == 0) tail.assign(recordLength_ / 2, ' ');
        if (c.records > 0) tail.push_back(0x1A);
        PutTail(tail);
        if (c.batch) PutHeader32(24, kRecords ^ kBatchTag);
        if (c.counted) PutHeader32(4, kRecords + 1);
        const uint64_t size = fs_.Bytes(kPath).size();
        RefuseCuts();
        // A reader takes the table as it was before the writer that died, and its check names it.
        ExpectTable(kRecords, true, true);
        // The writer's open repairs: the length stays, the bytes past the count are end markers.
        ExpectTable(kRecords, false);
        ExpectMarkersAfter(kRecords, size);
        EXPECT_EQ(Header32(4), static_cast<uint32_t>(kRecords));
        EXPECT_NE(Header32(24), kRecords ^ kBatchTag);
        // Appends go where the records end, over the markers; the file grows only past them.
        CODE4 c4;
        d4init(&c4);
        c4.hooks = fs_.Hooks();
        DATA4* d4 = d4open(&c4, kPath);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        AppendUnits(d4, kRecords, kRecords + 4);
        ASSERT_EQ(d4close(d4), 0) << code4error_text(&c4);
        ExpectTable(kRecords + 4, true);
        ExpectTable(kRecords + 4, false);
        uint64_t grown = End(kRecords + 4) + 1;
        EXPECT_EQ(fs_.Bytes(kPath).size(), std::max<uint64_t>(grown, size));
        if (size > grown) ExpectMarkersAfter(kRecords + 4, size);
    }
}

// A tail of end markers with a count that reaches into it: an append whose count reached the
// disk and whose record did not (a power cut with the writes unordered). Readers take the table
// without it, the check names it, and the next writer lowers the count.
TEST_F(RefusedCutTest, ACountThatReachesIntoTheEndMarkersIsAnInterruptedAppend) {
    std::vector<uint8_t> tail = Record(1);
    tail.push_back(0x1A);
    PutTail(tail);
    RefuseCuts();
    ExpectTable(kRecords, false);
    const uint64_t size = fs_.Bytes(kPath).size();
    ExpectMarkersAfter(kRecords, size);
    PutHeader32(4, kRecords + 1);
    {
        CODE4 c4;
        d4init(&c4);
        c4.hooks = fs_.Hooks();
        c4.readOnly = 1;
        DATA4* d4 = d4open(&c4, kPath);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        EXPECT_EQ(d4reccount(d4), kRecords);
        std::vector<std::string> problems;
        EXPECT_EQ(cbtest::CheckCount(d4, &problems), 1);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find("interrupted append"), std::string::npos) << problems[0];
        EXPECT_EQ(d4close(d4), 0);
    }
    ExpectTable(kRecords, false);
    EXPECT_EQ(Header32(4), static_cast<uint32_t>(kRecords));
    ExpectMarkersAfter(kRecords, size);
}

// The rebuild moves the index to the front of the file and cannot cut the rest off: the pages
// past it stay, referred to by nothing; the index checks clean, and later pages go after them.
TEST_F(RefusedCutTest, AReindexThatCannotCutKeepsTheIndexWholeAndGrowsPastTheKeptPages) {
    CODE4 c4;
    d4init(&c4);
    c4.hooks = fs_.Hooks();
    DATA4* d4 = d4open(&c4, kPath);
    ASSERT_NE(d4, nullptr);
    AppendUnits(d4, kRecords, 600);
    ASSERT_EQ(d4close(d4), 0);
    const uint64_t before = fs_.Bytes("UNIT.CDX").size();
    RefuseCuts();
    d4 = d4open(&c4, kPath);
    ASSERT_NE(d4, nullptr);
    ASSERT_EQ(d4reindex(d4), 0) << code4error_text(&c4);
    EXPECT_GT(fs_.Calls(cbtest::FsOp::kTruncate), 0);
    const uint64_t kept = fs_.Bytes("UNIT.CDX").size();
    EXPECT_GT(kept, before);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    ExpectUnits(d4, 0, 600, 600);
    AppendUnits(d4, 600, 1200);
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    ASSERT_EQ(d4close(d4), 0) << code4error_text(&c4);
    EXPECT_GT(fs_.Bytes("UNIT.CDX").size(), kept);
    ExpectTable(1200, true);
    ExpectTable(1200, false);
}

} // namespace
