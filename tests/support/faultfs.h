// A file system in memory behind the engine's file hooks, for the tests that fail its calls,
// crash it or count its calls, and for the fuzz targets. It shows the faults a real one shows:
// the Nth call of a kind (read, write, sync, lock, ...) fails once or from then on; opens of a
// mode are refused; the process dies after write N (later writes are dropped, nothing is
// undone), or during it (a torn write: only its first k sectors reach the file); and the power
// fails (each file keeps only what its last sync made durable, and a new file only when its
// folder entry was synced). A file put in another's place (replace) takes its name at once and
// durably, as the platform's replace promises; like Windows, it refuses a file that is open. A cap on each
// file's size makes a longer file a full disk, so that no input can make the process grow past a known bound.
//
// Durability is kept sector by sector (512 bytes). Each file holds what the program sees
// (live), what its last sync left on the disk (durable), and the sectors written, cut or grown
// since that sync (unsynced); every other sector reads the same in both. A sync copies the
// unsynced sectors to the durable bytes; a power cut puts the durable bytes back. A power cut
// that lets some unsynced sectors (or 4 KB pages, eight sectors each) reach the disk picks
// between the two for those sectors only (PowerCutKeeping): a disk writes a file's dirty pages
// back in any order, and a page sector by sector. A sync cut short (CutSync) writes its file's
// unsynced pages in ascending order, as far as the power lasts.
//
// Every file lives in memory, so the loops that run a script once per fault cost no system
// call. One thread: a lock that would have to wait fails as a no-wait lock does.
#ifndef TESTS_SUPPORT_FAULTFS_H
#define TESTS_SUPPORT_FAULTFS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cbase/file.h"

namespace cbtest {

enum class FsOp {
    kRead,
    kWrite,
    kSync,
    kLock,
    kSize,
    kTruncate,
    kOpen,
    kUnlock,
    kSyncFolder,
    kReplace,
    kCount
};

const char* FsOpName(FsOp op);

class FaultFs {
public:
    static constexpr uint64_t kSector = 512;
    static constexpr uint64_t kPage = 4096;

    FaultFs();
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    const cb_file_hooks* Hooks() const { return &hooks_; }

    // ---- Files ----
    // A file as if it had been there, synced, before the test: durable with its name.
    void Put(const std::string& path, const std::vector<uint8_t>& bytes);
    void Put(const std::string& path, const uint8_t* data, size_t size);
    void Remove(const std::string& path) { files_.erase(path); }
    // Removes every file and ends the faults, as for a new run on an empty disk.
    void Clear();
    bool Exists(const std::string& path) const { return files_.count(path) != 0; }
    // The file as the program would now see it; empty when there is none.
    std::vector<uint8_t> Bytes(const std::string& path) const;
    // Every file as the program would now see it (after a crash: what the writes left).
    std::map<std::string, std::vector<uint8_t>> Snapshot() const;
    // The sectors of the file written, cut or grown since its last sync, in order.
    std::vector<uint64_t> UnsyncedSectors(const std::string& path) const;
    // The units (of unit bytes: kSector or kPage) of the file that hold unsynced sectors, in order.
    std::vector<uint64_t> UnsyncedUnits(const std::string& path, uint64_t unit) const;
    // A write or a cut that would make a file longer than this fails as a full disk.
    void CapFileSize(uint64_t bytes) { maxSize_ = bytes; }

    // ---- Faults ----
    // The nth call (1-based, counted since the last restart) of op fails with code; persist:
    // every later one too.
    void FailNth(FsOp op, long n, int code, bool persist);
    // Every open in this mode (CB_OPEN_*) fails with code, as for a file another program lets
    // no one write; code CB_FILE_OK lets them through again.
    void DenyOpens(int mode, int code);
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
    // The process dies right after replace n (1-based) switched the names.
    void CrashAfterReplace(long n) { crashAfterReplace_ = n; }
    // The power fails now: every file goes back to what its last sync made durable, and a file
    // whose folder entry was never synced disappears. Clears the faults and the crash.
    void PowerCut();
    // The power fails now, after the unsynced units (of unit bytes) of each file for which
    // keep(path, unit) holds reached the disk: each kept unit as the program sees it, each
    // other one as the last sync left it. A file ends after the last sector that holds data, so
    // a growth reaches the disk with the units it fills, and a cut with the units it removes.
    // Then as PowerCut.
    void PowerCutKeeping(uint64_t unit, const std::function<bool(const std::string&, uint64_t)>& keep);
    // Sync n (1-based) is cut short: of its file's unsynced pages, in ascending order, only the
    // first k reach the disk, and the process dies with it (PowerCut then keeps those).
    void CutSync(long n, long k) {
        cutSync_ = n;
        cutPages_ = k;
    }
    // Ends the faults and the crash, drops every lock and starts the counts again: the next
    // program run sees the files as they are.
    void Restart();
    bool Crashed() const { return crashed_; }

    // ---- What happened ----
    // The calls of op since the last restart (or ResetCalls), failed ones included.
    long Calls(FsOp op) const { return calls_[static_cast<int>(op)]; }
    // The same, by the path each call was made on; files without such calls are left out.
    std::map<std::string, long> CallsByFile(FsOp op) const;
    // Starts the counts again, leaving faults, locks and files as they are.
    void ResetCalls();
    // The handles open now.
    long OpenHandles() const { return openHandles_; }
    // The torn write's file and offset, when a tear happened.
    const std::string& TornPath() const { return tornPath_; }
    uint64_t TornOffset() const { return tornOffset_; }
    // The number of sectors write n covers, as counted in the last run.
    int SectorsOfWrite(long n) const;
    // The unsynced pages of the file sync n wrote, as counted in the last run.
    long PagesOfSync(long n) const;

private:
    // One file: what the program sees, what the disk holds for certain, and which sectors
    // differ between them (or may: every sector outside `unsynced` reads the same in both).
    struct Node {
        std::vector<uint8_t> live, durable;
        std::set<uint64_t> unsynced;
        bool named = false; // the folder entry is durable

        void Write(uint64_t offset, const void* buf, size_t len);
        void Resize(uint64_t size);
        // The sectors of [from, to) become unsynced.
        void Touch(uint64_t from, uint64_t to);
        void Sync();
        void Lose();
        // What the disk holds when the unsynced units (of unit bytes) for which keep holds
        // reached it and the others did not.
        std::vector<uint8_t> Kept(uint64_t unit, const std::function<bool(uint64_t)>& keep) const;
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
    static constexpr int kOps = static_cast<int>(FsOp::kCount);

    // Counts a call of op on path; returns the code it must fail with, or CB_FILE_OK.
    int Enter(FsOp op, const std::string& path);
    bool Mutes() const { return crashed_; }
    // Whether [offset, offset + len) lies within the cap.
    bool Fits(uint64_t offset, uint64_t len) const { return offset <= maxSize_ && len <= maxSize_ - offset; }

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
    static int Replace(void* ctx, const char* from, const char* to);

    cb_file_hooks hooks_;
    std::map<std::string, std::shared_ptr<Node>> files_;
    std::vector<Lock> locks_;
    long calls_[kOps] = {};
    std::map<std::string, std::vector<long>> fileCalls_;
    long failAt_[kOps] = {};
    bool failPersist_[kOps] = {};
    int failCode_[kOps] = {};
    int denyOpen_[3] = {}; // by mode
    long crashAfterWrite_ = -1, crashAfterSync_ = -1, crashAfterReplace_ = -1, tearWrite_ = -1, cutSync_ = -1,
         cutPages_ = 0;
    std::vector<long> syncPages_;
    int tearSectors_ = 0;
    bool crashed_ = false;
    std::string tornPath_;
    uint64_t tornOffset_ = 0;
    std::vector<int> writeSectors_;
    uint64_t maxSize_ = UINT64_MAX;
    long openHandles_ = 0;
};

} // namespace cbtest

#endif
