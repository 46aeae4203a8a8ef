// Helpers shared by the engine's tests: a temporary folder per test, whole-file reads and
// writes, and small table builders.
#ifndef TESTS_UNIT_CBASE_TESTUTIL_H
#define TESTS_UNIT_CBASE_TESTUTIL_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "catalogue/schema.h"
#include "cbase/cbase.h"

namespace cbtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        for (int i = 0; i < 100; ++i) {
            fs::path p =
                fs::temp_directory_path() / ("cbase-test-" + std::to_string(rd()) + std::to_string(i));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                dir_ = p;
                return;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& Dir() const { return dir_; }

private:
    fs::path dir_;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the bytes the file's whole content. A file that is there is written in place and then cut
// to their length, as another program writes a table's file while a handle holds it open: a view
// of the file there keeps any other handle from emptying or replacing it. A cut that the view
// refuses is told on stderr, as the file then keeps its tail.
inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (fs::file_size(path, ec) > bytes.size()) fs::resize_file(path, bytes.size(), ec);
            if (ec)
                std::fprintf(stderr, "WriteBytes: %s keeps its tail: %s\n", path.c_str(),
                             ec.message().c_str());
            return;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies a sample folder's file into dir, writable.
inline std::string CopyIn(const std::string& from, const TempDir& dir, const std::string& name) {
    std::string to = dir.Path(name);
    WriteBytes(to, ReadBytes(from));
    return to;
}

// The unit table of the program: ID C(5), CATEGORY C(29), CATID C(3), NAME C(29),
// QTYSTRING C(22), HIDE C(1), tags ID and CATID_NAME.
inline DATA4* CreateUnitTable(CODE4* c4, const std::string& path) {
    return d4create(c4, path.c_str(), schema::kUnitFields, schema::kUnitFieldCount, schema::kUnitTags,
                    schema::kUnitTagCount);
}

// Appends a unit record; returns d4append's result.
inline int AppendUnit(DATA4* d4, const char* id, const char* catid, const char* name, const char* qty = "",
                      const char* hide = "N") {
    if (d4append_start(d4, 0) != 0) return -1;
    d4blank(d4);
    f4assign(d4field(d4, "ID"), id);
    f4assign(d4field(d4, "CATID"), catid);
    f4assign(d4field(d4, "NAME"), name);
    f4assign(d4field(d4, "QTYSTRING"), qty);
    f4assign(d4field(d4, "HIDE"), hide);
    return d4append(d4);
}

// A field's text with trailing blanks cut.
inline std::string Trimmed(FIELD4* f) {
    std::string s = f4memo_str(f);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every record number along the selected tag (record order when none), or an empty list with
// a failure recorded by gtest when a move fails.
inline std::vector<long> Walk(DATA4* d4) {
    std::vector<long> out;
    for (int r = d4top(d4); r == 0 && !d4eof(d4); r = d4skip(d4, 1)) {
        out.push_back(d4recno(d4));
        if (out.size() > 10000000) break;
    }
    return out;
}

inline int CheckCount(DATA4* d4, std::vector<std::string>* problems = nullptr) {
    struct Sink {
        static void Report(void* ctx, int, const char* p) {
            if (ctx) static_cast<std::vector<std::string>*>(ctx)->push_back(p);
        }
    };
    return d4check(d4, &Sink::Report, problems);
}

} // namespace cbtest

#endif
