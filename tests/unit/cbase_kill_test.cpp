// A real process killed at random moments while it appends and edits (POSIX only): whatever the
// kill interrupts, the next writer's open repairs it, the integrity check then finds nothing,
// and every record holds what the writer gave it.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cbase/cbase.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;

const FIELD4INFO kFields[] = {{"ID", 'C', 6, 0}, {"NAME", 'C', 29, 0}, {"NOTE", 'M', 4, 0}};
const TAG4INFO kTags[] = {{"ID", "ID", nullptr, 0, 0}, {"NAME", "UPPER(NAME)", nullptr, 0, 0}};

std::string NameOf(const std::string& id, int edits) { return "n" + id + "/" + std::to_string(edits); }

// The child: appends records and renames earlier ones (keys and memos change) until killed.
[[noreturn]] void Writer(const std::string& path, unsigned seed) {
    CODE4 c4;
    d4init(&c4);
    c4.fsyncOnFlush = 0; // a kill, not a power cut: what reached the system stays
    DATA4* d4 = d4open(&c4, path.c_str());
    if (d4 == nullptr) _exit(2);
    std::mt19937 rng(seed);
    for (;;) {
        long n = d4reccount(d4);
        if (n > 0 && rng() % 2) {
            long r = 1 + static_cast<long>(rng() % n);
            d4go(d4, r);
            std::string id = cbtest::Trimmed(d4field(d4, "ID"));
            std::string name = cbtest::Trimmed(d4field(d4, "NAME"));
            int edits = std::atoi(name.substr(name.find('/') + 1).c_str()) + 1;
            f4assign(d4field(d4, "NAME"), NameOf(id, edits).c_str());
            f4assign(d4field(d4, "NOTE"), ("memo " + NameOf(id, edits)).c_str());
        } else {
            std::string id = std::to_string(100000 + n + 1);
            d4append_start(d4, 0);
            d4blank(d4);
            f4assign(d4field(d4, "ID"), id.c_str());
            f4assign(d4field(d4, "NAME"), NameOf(id, 0).c_str());
            f4assign(d4field(d4, "NOTE"), ("memo " + NameOf(id, 0)).c_str());
            d4append(d4);
        }
        if (d4flush(d4) != 0) _exit(3);
    }
}

TEST(CbaseKill, AWriterKilledAtAnyMomentLeavesATableTheNextOpenRepairs) {
    TempDir dir;
    std::string path = dir.Path("K.DBF");
    {
        CODE4 c4;
        d4init(&c4);
        DATA4* d4 = d4create(&c4, path.c_str(), kFields, 3, kTags, 2);
        ASSERT_NE(d4, nullptr) << code4error_text(&c4);
        d4close(d4);
    }
    std::mt19937 rng(4242);
    int interrupted = 0;
    const int kills = 40;
    for (int i = 0; i < kills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) Writer(path, static_cast<unsigned>(i));
        usleep(2000 + rng() % 20000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
        // What the kill left, as a reader sees it (problems until a writer's open repairs them),
        // then as the next writer does.
        std::vector<std::string> left, problems;
        CODE4 c4;
        DATA4* d4 = nullptr;
        for (int readOnly = 1; readOnly >= 0; --readOnly) {
            if (d4) d4close(d4);
            d4init(&c4);
            c4.readOnly = readOnly;
            d4 = d4open(&c4, path.c_str());
            ASSERT_NE(d4, nullptr) << code4error_text(&c4);
            cbtest::CheckCount(d4, readOnly ? &left : &problems);
        }
        interrupted += !left.empty();
        EXPECT_TRUE(problems.empty()) << problems.front();
        long n = d4reccount(d4);
        for (long r = 1; r <= n; ++r) {
            ASSERT_EQ(d4go(d4, r), 0);
            std::string id = cbtest::Trimmed(d4field(d4, "ID"));
            std::string name = cbtest::Trimmed(d4field(d4, "NAME"));
            EXPECT_EQ(id, std::to_string(100000 + r));
            EXPECT_EQ(name.substr(0, name.find('/')), "n" + id);
            EXPECT_EQ(std::string(f4memo_str(d4field(d4, "NOTE"))), "memo " + name);
        }
        d4tag_select(d4, d4tag(d4, "ID"));
        EXPECT_EQ(cbtest::Walk(d4).size(), static_cast<size_t>(n));
        EXPECT_EQ(code4error(&c4), 0) << code4error_text(&c4);
        d4close(d4);
        if (::testing::Test::HasFailure()) break;
    }
    std::printf(
        "kills: %d, of which %d left a leftover or an index out of step that the next open repaired\n", kills,
        interrupted);
}

} // namespace

#endif
