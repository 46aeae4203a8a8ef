// A file system in memory behind the engine's file hooks, with the faults a real one shows:
// the Nth call of a kind (read, write, sync, lock, size, truncate, open) fails once or from then
// on; the process dies after write N (later writes are dropped, nothing is undone), or during it
// (a torn write: only its first k sectors reach the file); and the power fails (each file keeps
// only what its last sync made durable, and a new file only when its folder entry was synced).
//
// Every file lives in memory, so the loops that run a script once per fault cost no system call.
#ifndef TESTS_UNIT_CBASE_FAULTFS_H
#define TESTS_UNIT_CBASE_FAULTFS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cbase/file.h"

namespace cbtest {

enum class FsOp { kRead, kWrite, kSync, kLock, kSize, kTruncate, kOpen, kCount };

const char* FsOpName(FsOp op);

class FaultFs {
public:
    static constexpr uint64_t kSector = 512;

    FaultFs();
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    const cb_file_hooks* Hooks() const { return &hooks_; }

    // ---- Files ----
    // A file as if it had been there, synced, before the test: durable with its name.
    void Put(const std::string& path, const std::vector<uint8_t>& bytes);
    bool Exists(const std::string& path) const { return files_.count(path) != 0; }
    std::vector<uint8_t> Bytes(const std::string& path) const;
    // Every file as the program would now see it (after a crash: what the writes left).
    std::map<std::string, std::vector<uint8_t>> Snapshot() const;

    // ---- Faults ----
    // The nth call (1-based) of op fails with code; persist: every later one too.
    void FailNth(FsOp op, long n, int code, bool persist);
    // The process dies after write n (0: before the first): later writes, cuts, syncs and new
    // files go nowhere, while reads see what the file holds.
    void CrashAfterWrite(long n);
    // Write n keeps only the first k sectors (file-aligned, of 512 bytes) it touches; the
    // process dies with it.
    void TearWrite(long n, int k) {
        tearWrite_ = n;
        tearSectors_ = k;
    }
    // The process dies right after sync n (0: before the first).
    void CrashAfterSync(long n);
    // The power fails now: every file goes back to what its last sync made durable, and a file
    // whose folder entry was never synced disappears. Clears the faults and the crash.
    void PowerCut();
    // Ends the faults and the crash: the next program run sees the files as they are.
    void Restart();
    bool Crashed() const { return crashed_; }

    // ---- What happened ----
    long Calls(FsOp op) const { return calls_[static_cast<int>(op)]; }
    // The torn write's file and offset, when a tear happened.
    const std::string& TornPath() const { return tornPath_; }
    uint64_t TornOffset() const { return tornOffset_; }
    // The number of sectors write n covers, as counted in the last run.
    int SectorsOfWrite(long n) const;

private:
    struct Node {
        std::vector<uint8_t> live, durable;
        bool named = false; // the folder entry is durable
    };
    struct Handle {
        std::shared_ptr<Node> node;
        std::string path;
        int mode = CB_OPEN_READ;
    };
    struct Lock {
        const Node* node;
        const Handle* owner;
        uint64_t offset, len;
    };
    // Counts a call of op; returns the code it must fail with, or CB_FILE_OK.
    int Enter(FsOp op);
    bool Mutes() const { return crashed_; }

    static int Open(void* ctx, const char* path, int mode, void** handle);
    static int Close(void* ctx, void* handle);
    static int Read(void* ctx, void* handle, uint64_t offset, void* buf, size_t len, size_t* got);
    static int Write(void* ctx, void* handle, uint64_t offset, const void* buf, size_t len);
    static int Size(void* ctx, void* handle, uint64_t* size);
    static int Truncate(void* ctx, void* handle, uint64_t size);
    static int Sync(void* ctx, void* handle);
    static int LockRange(void* ctx, void* handle, uint64_t offset, uint64_t len, int wait);
    static int Unlock(void* ctx, void* handle, uint64_t offset, uint64_t len);
    static int SyncFolder(void* ctx, const char* path);

    cb_file_hooks hooks_;
    std::map<std::string, std::shared_ptr<Node>> files_;
    std::vector<Lock> locks_;
    long calls_[static_cast<int>(FsOp::kCount)] = {};
    long failAt_[static_cast<int>(FsOp::kCount)] = {};
    bool failPersist_[static_cast<int>(FsOp::kCount)] = {};
    int failCode_[static_cast<int>(FsOp::kCount)] = {};
    long crashAfterWrite_ = -1, crashAfterSync_ = -1, tearWrite_ = -1;
    int tearSectors_ = 0;
    bool crashed_ = false;
    std::string tornPath_;
    uint64_t tornOffset_ = 0;
    std::vector<int> writeSectors_;
};

} // namespace cbtest

#endif
