// The structural index replaced whole (d4index_replace) on the fault file system: a crash after
// any write, a power cut after any sync, as each sync begins with unsynced pages or sectors on
// the disk, or in a sync after its first pages, leaves a table that opens for writing with the
// old index or the whole new one, checks clean, and finds every record by its key and its memo;
// a replacement after it (past the file the dead one left beside) gives the new index. A replace
// the file layer refuses leaves the old index as it was. Through the platform's files, the
// replace switches a file in one step, and refuses on Windows while another handle has the
// file open, where the table's old index then stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cbase/cbase.h"
#include "tests/support/faultfs.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::FaultFs;
using cbtest::FsOp;

const char* const kDbf = "T.DBF";
const int kRecords = 100;
const FIELD4INFO kFields[] = {{"ID", 'C', 6, 0}, {"NAME", 'C', 20, 0}, {"NOTE", 'M', 4, 0}};
const TAG4INFO kOldTags[] = {{"ID", "ID", nullptr, 0, 0}, {"NAME", "UPPER(NAME)", nullptr, 0, 0}};
const TAG4INFO kNewTags[] = {{"KEY", "NAME+ID", nullptr, 0, 0}, {"REV", "ID", nullptr, 1, 1}};

std::string IdOf(int i) { return std::to_string(100000 + i); }
std::string NameOf(int i) { return "name " + std::to_string(i % 37) + " of " + std::to_string(i); }

void Open(CODE4* c4, const FaultFs& fs) {
    d4init(c4);
    c4->hooks = fs.Hooks();
    c4->fsyncOnFlush = CB_FSYNC_ORDERED;
}

// The table with the old tags and kRecords records, each with a memo, flushed.
void Build(FaultFs& fs) {
    CODE4 c4;
    Open(&c4, fs);
    DATA4* d4 = d4create(&c4, kDbf, kFields, 3, kOldTags, 2);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    for (int i = 1; i <= kRecords; ++i) {
        d4append_start(d4, 0);
        d4blank(d4);
        f4assign(d4field(d4, "ID"), IdOf(i).c_str());
        f4assign(d4field(d4, "NAME"), NameOf(i).c_str());
        f4assign(d4field(d4, "NOTE"), ("memo of " + IdOf(i)).c_str());
        ASSERT_EQ(d4append(d4), 0) << code4error_text(&c4);
    }
    ASSERT_EQ(d4flush(d4), 0);
    d4close(d4);
    fs.ResetCalls();
}

// One replacement with the new tags, as cbtool repair makes it; its result.
int ReplaceOnce(FaultFs& fs) {
    CODE4 c4;
    Open(&c4, fs);
    DATA4* d4 = d4open(&c4, kDbf);
    if (d4 == nullptr) return code4error(&c4);
    int rc = d4index_replace(d4, kNewTags, 2);
    if (rc == 0) rc = d4flush(d4);
    d4close(d4);
    return rc;
}

// Which tags the table has: "old", "new", or what else it holds.
std::string TagsOf(CODE4* c4, DATA4* d4) {
    std::string present;
    for (const char* name : {"ID", "NAME", "KEY", "REV"}) {
        if (d4tag(d4, name) != nullptr) present += std::string(present.empty() ? "" : " ") + name;
        code4error_clear(c4);
    }
    return present == "ID NAME" ? "old" : present == "KEY REV" ? "new" : present;
}

// The table opens for writing with the old or the new index, checks clean, and every record is
// found under its key in each tag and holds its memo. Returns the index found ("old", "new").
std::string ExpectWhole(const FaultFs& fs, const std::string& when) {
    SCOPED_TRACE(when);
    CODE4 c4;
    Open(&c4, fs);
    DATA4* d4 = d4open(&c4, kDbf);
    EXPECT_NE(d4, nullptr) << code4error_text(&c4);
    if (d4 == nullptr) return "";
    std::string which = TagsOf(&c4, d4);
    EXPECT_TRUE(which == "old" || which == "new") << which;
    std::vector<std::string> problems;
    EXPECT_EQ(cbtest::CheckCount(d4, &problems), 0) << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(d4reccount(d4), kRecords);
    d4tag_select(d4, d4tag(d4, which == "new" ? "KEY" : "ID"));
    for (int i = 1; i <= kRecords && !::testing::Test::HasFailure(); ++i) {
        std::string key =
            which == "new" ? NameOf(i) + std::string(20 - NameOf(i).size(), ' ') + IdOf(i) : IdOf(i);
        EXPECT_EQ(d4seek(d4, key.c_str()), 0) << key;
        EXPECT_EQ(d4recno(d4), i) << key;
        EXPECT_EQ(std::string(f4memo_str(d4field(d4, "NOTE"))), "memo of " + IdOf(i));
    }
    d4close(d4);
    return which;
}

// After a fault: whole; then a replacement goes through and gives the new index.
std::string ExpectWholeAndReplaceable(FaultFs& fs, const std::string& when) {
    std::string which = ExpectWhole(fs, when);
    EXPECT_EQ(ReplaceOnce(fs), 0) << when;
    EXPECT_EQ(ExpectWhole(fs, when + ", replaced again"), "new");
    return which;
}

struct Outcomes {
    long states = 0, old = 0, fresh = 0;
    void Add(const std::string& which) {
        ++states;
        old += which == "old";
        fresh += which == "new";
    }
};

TEST(CbaseReplace, ACrashAfterAnyWriteLeavesTheOldIndexOrTheNewOne) {
    FaultFs clean;
    Build(clean);
    ASSERT_EQ(ReplaceOnce(clean), 0);
    ASSERT_EQ(ExpectWhole(clean, "replaced"), "new");
    long writes = clean.Calls(FsOp::kWrite), syncs = clean.Calls(FsOp::kSync);
    ASSERT_GT(writes, 4);
    Outcomes o;
    for (long n = 0; n <= writes && !HasFailure(); ++n) {
        FaultFs fs;
        Build(fs);
        fs.CrashAfterWrite(n);
        ReplaceOnce(fs);
        fs.Restart();
        o.Add(ExpectWholeAndReplaceable(fs, "crash after write " + std::to_string(n)));
    }
    for (long s = 0; s <= syncs && !HasFailure(); ++s) {
        FaultFs fs;
        Build(fs);
        fs.CrashAfterSync(s);
        ReplaceOnce(fs);
        fs.PowerCut();
        o.Add(ExpectWholeAndReplaceable(fs, "power cut after sync " + std::to_string(s)));
    }
    for (bool power : {false, true}) {
        FaultFs fs;
        Build(fs);
        fs.CrashAfterReplace(1);
        ReplaceOnce(fs);
        power ? fs.PowerCut() : fs.Restart();
        EXPECT_EQ(
            ExpectWholeAndReplaceable(fs, power ? "power cut after the replace" : "crash after the replace"),
            "new");
        o.Add("new");
    }
    EXPECT_GT(o.old, 0);
    std::printf("states checked: %ld, %ld with the old index, %ld with the new\n", o.states, o.old, o.fresh);
}

// The subsets of a sync's unsynced units a power cut is tried with: every one of up to eight
// units, else none, all, each alone, all but each, and some at random.
std::vector<std::vector<bool>> Subsets(size_t n, std::mt19937& rng) {
    std::vector<std::vector<bool>> out;
    if (n <= 8) {
        for (uint32_t mask = 0; mask < 1u << n; ++mask) {
            out.emplace_back(n);
            for (size_t i = 0; i < n; ++i) out.back()[i] = (mask >> i & 1) != 0;
        }
        return out;
    }
    out.emplace_back(n, false);
    out.emplace_back(n, true);
    for (size_t i = 0; i < n; ++i) {
        out.emplace_back(n, false);
        out.back()[i] = true;
        out.emplace_back(n, true);
        out.back()[i] = false;
    }
    for (int r = 0; r < 16; ++r) {
        out.emplace_back(n);
        for (size_t i = 0; i < n; ++i) out.back()[i] = rng() % 2 != 0;
    }
    return out;
}

TEST(CbaseReplace, APowerCutWithAnyUnsyncedPagesOrInASyncLeavesTheOldIndexOrTheNewOne) {
    FaultFs clean;
    Build(clean);
    ASSERT_EQ(ReplaceOnce(clean), 0);
    long syncs = clean.Calls(FsOp::kSync);
    std::mt19937 rng(22);
    Outcomes o;
    // s past the last sync: the power fails once the replacement has returned.
    for (long s = 1; s <= syncs + 1 && !HasFailure(); ++s) {
        for (uint64_t unit : {FaultFs::kPage, FaultFs::kSector}) {
            FaultFs probe;
            Build(probe);
            probe.CutSync(s, 0);
            ReplaceOnce(probe);
            std::vector<std::pair<std::string, uint64_t>> units;
            for (const auto& f : probe.Snapshot())
                for (uint64_t u : probe.UnsyncedUnits(f.first, unit)) units.emplace_back(f.first, u);
            for (const std::vector<bool>& keep : Subsets(units.size(), rng)) {
                FaultFs fs;
                Build(fs);
                fs.CutSync(s, 0);
                int rc = ReplaceOnce(fs);
                bool returned = s > syncs;
                if (returned) {
                    EXPECT_EQ(rc, 0);
                }
                std::set<std::pair<std::string, uint64_t>> kept;
                for (size_t i = 0; i < units.size(); ++i)
                    if (keep[i]) kept.insert(units[i]);
                fs.PowerCutKeeping(unit, [&](const std::string& p, uint64_t u) {
                    return kept.count({p, u}) != 0;
                });
                std::string which = ExpectWholeAndReplaceable(
                    fs, (returned ? "power cut after the replacement"
                                  : "power cut before sync " + std::to_string(s)) +
                            " keeping " + std::to_string(kept.size()) + " of " +
                            std::to_string(units.size()) + " units of " + std::to_string(unit));
                if (returned) {
                    EXPECT_EQ(which, "new") << "a replacement that returned lost to a power cut";
                }
                o.Add(which);
                if (HasFailure()) break;
            }
        }
        for (long k = 0; s <= syncs && k < clean.PagesOfSync(s) && !HasFailure(); ++k) {
            FaultFs fs;
            Build(fs);
            fs.CutSync(s, k);
            ReplaceOnce(fs);
            fs.PowerCut();
            o.Add(ExpectWholeAndReplaceable(fs, "power cut in sync " + std::to_string(s) + " after " +
                                                    std::to_string(k) + " pages"));
        }
    }
    EXPECT_GT(o.old, 0);
    EXPECT_GT(o.fresh, 0);
    std::printf("states checked: %ld, %ld with the old index, %ld with the new\n", o.states, o.old, o.fresh);
}

// A replace that fails (on Windows: another program holds the index open) changes nothing the
// table relies on: the old index stays, in step with the table, and the next replacement works.
TEST(CbaseReplace, AReplaceTheFileLayerRefusesLeavesTheOldIndex) {
    FaultFs fs;
    Build(fs);
    std::vector<uint8_t> index = fs.Bytes("T.CDX");
    fs.FailNth(FsOp::kReplace, 1, CB_FILE_IN_USE, false);
    CODE4 c4;
    Open(&c4, fs);
    DATA4* d4 = d4open(&c4, kDbf);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    EXPECT_EQ(d4index_replace(d4, kNewTags, 2), CB_E_WRITE);
    EXPECT_EQ(code4error_cause(&c4), CB_CAUSE_IN_USE) << code4error_text(&c4);
    EXPECT_NE(std::string(code4error_text(&c4)).find("T.CDX"), std::string::npos) << code4error_text(&c4);
    code4error_clear(&c4);
    EXPECT_EQ(TagsOf(&c4, d4), "old");
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(d4);
    EXPECT_EQ(fs.Bytes("T.CDX"), index);
    EXPECT_EQ(ExpectWhole(fs, "after the refused replace"), "old");
    EXPECT_EQ(ReplaceOnce(fs), 0);
    EXPECT_EQ(ExpectWhole(fs, "replaced after the refusal"), "new");
}

// The platform's replace puts the file in the other's place, its name gone; on Windows only
// while no handle has either file open.
TEST(CbaseReplace, ThePlatformReplacesAFileByAnother) {
    cbtest::TempDir dir;
    const cb_file_hooks* h = cb_file_platform_hooks();
    ASSERT_NE(h->replace, nullptr);
    std::string from = dir.Path("NEW.BIN"), to = dir.Path("OLD.BIN");
    cbtest::WriteBytes(from, {'n', 'e', 'w'});
    cbtest::WriteBytes(to, {'o', 'l', 'd', '!'});
    void* held = nullptr;
    ASSERT_EQ(h->open(h->ctx, to.c_str(), CB_OPEN_READ, &held), CB_FILE_OK);
    int whileOpen = h->replace(h->ctx, from.c_str(), to.c_str());
    EXPECT_EQ(h->close(h->ctx, held), CB_FILE_OK);
#ifdef _WIN32
    EXPECT_TRUE(whileOpen == CB_FILE_ACCESS || whileOpen == CB_FILE_IN_USE) << whileOpen;
    EXPECT_EQ(cbtest::ReadBytes(to), (std::vector<uint8_t>{'o', 'l', 'd', '!'}));
    EXPECT_EQ(h->replace(h->ctx, from.c_str(), to.c_str()), CB_FILE_OK);
#else
    EXPECT_EQ(whileOpen, CB_FILE_OK);
#endif
    EXPECT_EQ(cbtest::ReadBytes(to), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(h->replace(h->ctx, from.c_str(), to.c_str()), CB_FILE_NOT_FOUND);
}

// A real table's index replaced through the platform's files; on Windows a second handle on the
// table keeps the old index open, so the replacement fails and the old index stays and works.
TEST(CbaseReplace, ATableOnThePlatformGetsItsNewIndexOrKeepsTheOld) {
    cbtest::TempDir dir;
    std::string path = dir.Path("T.DBF");
    CODE4 c4;
    d4init(&c4);
    DATA4* d4 = d4create(&c4, path.c_str(), kFields, 3, kOldTags, 2);
    ASSERT_NE(d4, nullptr) << code4error_text(&c4);
    for (int i = 1; i <= 5; ++i) {
        d4append_start(d4, 0);
        f4assign(d4field(d4, "ID"), IdOf(i).c_str());
        ASSERT_EQ(d4append(d4), 0);
    }
    CODE4 other;
    d4init(&other);
    DATA4* second = d4open(&other, path.c_str());
    ASSERT_NE(second, nullptr) << code4error_text(&other);
    int rc = d4index_replace(d4, kNewTags, 2);
#ifdef _WIN32
    EXPECT_EQ(rc, CB_E_WRITE);
    EXPECT_TRUE(code4error_cause(&c4) == CB_CAUSE_DENIED || code4error_cause(&c4) == CB_CAUSE_IN_USE)
        << code4error_text(&c4);
    EXPECT_NE(std::string(code4error_text(&c4)).find("T.CDX"), std::string::npos) << code4error_text(&c4);
    code4error_clear(&c4);
    EXPECT_EQ(TagsOf(&c4, d4), "old");
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    d4close(second);
    EXPECT_EQ(d4index_replace(d4, kNewTags, 2), 0) << code4error_text(&c4);
#else
    EXPECT_EQ(rc, 0) << code4error_text(&c4);
    d4close(second);
#endif
    EXPECT_EQ(TagsOf(&c4, d4), "new");
    EXPECT_EQ(cbtest::CheckCount(d4), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("T.CD~")));
    d4close(d4);
}

} // namespace
