// The platform's file layer: each read and write lands at the offset it names, whatever another
// call through the same handle or another handle did before, and reads are short only at the end.
#include <gtest/gtest.h>

#include <string>

#include "cbase/file.h"
#include "tests/unit/cbase_testutil.h"

namespace {

using cbtest::TempDir;

struct FileStep {
    enum Op { WRITE, READ, TRUNCATE } op;
    int handle; // 0 or 1: two handles on the same file
    uint64_t offset;
    std::string bytes; // WRITE: what is written; READ: what comes back
    size_t length;     // READ: how many bytes are asked for
    uint64_t size;     // the file's size afterwards
};

const std::string Z(size_t n) { return std::string(n, '\0'); }

const FileStep kSteps[] = {
    {FileStep::WRITE, 0, 0, "abcdef", 0, 6},
    {FileStep::READ, 1, 2, "cde", 3, 6},
    // Past the end: the gap reads as zeros.
    {FileStep::WRITE, 0, 10, "XY", 0, 12},
    {FileStep::READ, 1, 0, "abcdef" + Z(4) + "XY", 12, 12},
    // Short only at the end, and empty beyond it.
    {FileStep::READ, 0, 10, "XY", 5, 12},
    {FileStep::READ, 1, 20, "", 4, 12},
    // A write before what the handle last read, and a read back before what it last wrote.
    {FileStep::WRITE, 1, 3, "QQ", 0, 12},
    {FileStep::READ, 1, 1, "bcQQf", 5, 12},
    {FileStep::READ, 0, 0, "abcQQf" + Z(4) + "XY", 12, 12},
    // Cutting leaves no trace of the handle's place at the cut.
    {FileStep::TRUNCATE, 0, 4, "", 0, 4},
    {FileStep::WRITE, 0, 6, "z", 0, 7},
    {FileStep::READ, 0, 0, "abcQ" + Z(2) + "z", 10, 7},
    {FileStep::READ, 1, 5, Z(1) + "z", 2, 7},
    {FileStep::WRITE, 1, 0, "0123456789", 0, 10},
    {FileStep::READ, 0, 7, "789", 3, 10},
};

TEST(PlatformFile, ReadsAndWritesLandAtTheirOffsetsThroughEitherHandle) {
    TempDir dir;
    std::string path = dir.Path("FILE.BIN");
    const cb_file_hooks* hooks = cb_file_platform_hooks();
    void* handles[2] = {nullptr, nullptr};
    ASSERT_EQ(hooks->open(hooks->ctx, path.c_str(), CB_OPEN_CREATE, &handles[0]), CB_FILE_OK);
    ASSERT_EQ(hooks->open(hooks->ctx, path.c_str(), CB_OPEN_WRITE, &handles[1]), CB_FILE_OK);
    int n = 0;
    for (const FileStep& step : kSteps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        void* h = handles[step.handle];
        switch (step.op) {
        case FileStep::WRITE:
            ASSERT_EQ(hooks->write(hooks->ctx, h, step.offset, step.bytes.data(), step.bytes.size()),
                      CB_FILE_OK);
            break;
        case FileStep::READ: {
            std::string got(step.length, '#');
            size_t count = 99;
            ASSERT_EQ(hooks->read(hooks->ctx, h, step.offset, &got[0], step.length, &count), CB_FILE_OK);
            ASSERT_LE(count, step.length);
            got.resize(count);
            EXPECT_EQ(got, step.bytes);
            break;
        }
        case FileStep::TRUNCATE: ASSERT_EQ(hooks->truncate(hooks->ctx, h, step.offset), CB_FILE_OK); break;
        }
        for (void* either : handles) {
            uint64_t size = 0;
            ASSERT_EQ(hooks->size(hooks->ctx, either, &size), CB_FILE_OK);
            EXPECT_EQ(size, step.size);
        }
    }
    for (void* h : handles) EXPECT_EQ(hooks->close(hooks->ctx, h), CB_FILE_OK);
}

} // namespace
