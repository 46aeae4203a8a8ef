/*
 * Keeps files as byte vectors in memory and serves them through static hook functions that get the
 * object back from their ctx pointer. A handle shares its node with the path map, so all handles
 * on a path see the same live bytes. Writes and truncations change only the live copy, a sync
 * copies it to the durable one, and a power cut copies it back. Calls that can be told to fail are
 * counted first, and those numbers decide which call fails or ends the process. After a crash,
 * changes report success but are dropped.
 */
#include "tests/unit/cbase_faultfs.h"

#include <algorithm>
#include <cstring>

namespace cbtest {

// The names follow the order of FsOp, so a new op needs its name at the same place; kCount has
// none and must not be passed.
const char* FsOpName(FsOp op) {
    static const char* const names[] = {"read", "write", "sync", "lock", "size", "truncate", "open"};
    return names[static_cast<int>(op)];
}

FaultFs::FaultFs() {
    hooks_ = cb_file_hooks{this, Open, Close, Read, Write, Size, Truncate, Sync, LockRange, Unlock, SyncFolder};
}

void FaultFs::Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    auto n = std::make_shared<Node>();
    n->live = n->durable = bytes;
    n->named = true;
    // A node already at this path is replaced, not changed: handles open on it keep the old node
    // and no longer reach this path.
    files_[path] = n;
}

std::vector<uint8_t> FaultFs::Bytes(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? std::vector<uint8_t>() : it->second->live;
}

std::map<std::string, std::vector<uint8_t>> FaultFs::Snapshot() const {
    std::map<std::string, std::vector<uint8_t>> all;
    for (const auto& f : files_) all[f.first] = f.second->live;
    return all;
}

void FaultFs::FailNth(FsOp op, long n, int code, bool persist) {
    int i = static_cast<int>(op);
    // The number counts from the last Restart, not from here: after three reads, n = 2 fails no
    // read unless persist is set, which fails the next one. Zero turns the fault off.
    failAt_[i] = n;
    failCode_[i] = code;
    failPersist_[i] = persist;
}

void FaultFs::CrashAfterWrite(long n) {
    crashAfterWrite_ = n;
    // Writes are numbered from 1, so the comparison in Write could not match 0; the crash has to
    // start here.
    if (n == 0) crashed_ = true;
}

void FaultFs::CrashAfterSync(long n) {
    crashAfterSync_ = n;
    if (n == 0) crashed_ = true;
}

void FaultFs::PowerCut() {
    for (auto it = files_.begin(); it != files_.end();) {
        if (!it->second->named) {
            it = files_.erase(it);
            continue;
        }
        it->second->live = it->second->durable;
        ++it;
    }
    Restart();
}

void FaultFs::Restart() {
    crashed_ = false;
    // Call numbers start at 1, so -1 matches none. The torn path, torn offset and sector counts
    // are kept, so they can still be read after a restart.
    crashAfterWrite_ = crashAfterSync_ = tearWrite_ = -1;
    for (int i = 0; i < static_cast<int>(FsOp::kCount); ++i) {
        failAt_[i] = 0;
        calls_[i] = 0;
    }
    locks_.clear();
}

int FaultFs::SectorsOfWrite(long n) const {
    return n >= 1 && n <= static_cast<long>(writeSectors_.size()) ? writeSectors_[n - 1] : 0;
}

int FaultFs::Enter(FsOp op) {
    int i = static_cast<int>(op);
    long n = ++calls_[i];
    // A failing call uses up its number too. With failAt_ 3, calls 1 and 2 pass and 3 fails; call
    // 4 passes unless persist is set.
    if (failAt_[i] > 0 && (n == failAt_[i] || (failPersist_[i] && n > failAt_[i]))) return failCode_[i];
    return CB_FILE_OK;
}

int FaultFs::Open(void* ctx, const char* path, int mode, void** handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kOpen)) return rc;
    auto it = fs->files_.find(path);
    std::shared_ptr<Node> node;
    if (mode == CB_OPEN_CREATE) {
        if (fs->Mutes()) {
            node = std::make_shared<Node>(); // a file the dead process never made
        } else if (it != fs->files_.end()) {
            node = it->second;
            // Only the live bytes go: until the next Sync, a power cut brings the old contents
            // back.
            node->live.clear();
        } else {
            node = std::make_shared<Node>();
            fs->files_[path] = node;
        }
    } else {
        if (it == fs->files_.end()) return CB_FILE_NOT_FOUND;
        node = it->second;
    }
    *handle = new Handle{node, path, mode};
    return CB_FILE_OK;
}

int FaultFs::Close(void* ctx, void* handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    // Locks refer to their handle by address, so they must go before the delete; one left behind
    // would keep blocking other handles.
    fs->locks_.erase(std::remove_if(fs->locks_.begin(), fs->locks_.end(), [&](const Lock& l) { return l.owner == h; }),
                     fs->locks_.end());
    delete h;
    return CB_FILE_OK;
}

int FaultFs::Read(void* ctx, void* handle, uint64_t offset, void* buf, size_t len, size_t* got) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    *got = 0;
    if (int rc = fs->Enter(FsOp::kRead)) return rc;
    const std::vector<uint8_t>& d = static_cast<Handle*>(handle)->node->live;
    // Reading at or past the end succeeds with zero bytes, and this check keeps the subtraction
    // below from wrapping.
    if (offset >= d.size()) return CB_FILE_OK;
    *got = std::min<uint64_t>(len, d.size() - offset);
    std::memcpy(buf, d.data() + offset, *got);
    return CB_FILE_OK;
}

int FaultFs::Write(void* ctx, void* handle, uint64_t offset, const void* buf, size_t len) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (h->mode == CB_OPEN_READ) return CB_FILE_ACCESS;
    if (int rc = fs->Enter(FsOp::kWrite)) return rc;
    long n = fs->calls_[static_cast<int>(FsOp::kWrite)];
    // Offset 500 with length 100 ends at 600, so first is 0 and last is 1111 / 512 = 2: two
    // sectors.
    uint64_t first = offset / kSector, last = (offset + len + kSector - 1) / kSector;
    if (!fs->crashed_) {
        // Numbering restarts with each run, so the first write shrinks the list to one entry and
        // drops the earlier run's counts. Writes failed by Enter leave a 0.
        fs->writeSectors_.resize(n);
        fs->writeSectors_[n - 1] = static_cast<int>(last - first);
    }
    if (fs->Mutes()) return CB_FILE_OK;
    size_t keep = len;
    if (n == fs->tearWrite_) {
        uint64_t end = std::min<uint64_t>(offset + len, (first + fs->tearSectors_) * kSector);
        // For offset 500, length 100 and one kept sector, end is 512 and 12 bytes are kept. With
        // no kept sectors end is not past offset, and the subtraction would wrap.
        keep = end > offset ? static_cast<size_t>(end - offset) : 0;
        fs->tornPath_ = h->path;
        fs->tornOffset_ = offset;
    }
    std::vector<uint8_t>& d = h->node->live;
    if (keep > 0) {
        if (d.size() < offset + keep) d.resize(offset + keep, 0);
        std::memcpy(d.data() + offset, buf, keep);
    }
    // Set only after the bytes are stored, so write n itself survives the crash.
    if (n == fs->tearWrite_ || n == fs->crashAfterWrite_) fs->crashed_ = true;
    return CB_FILE_OK;
}

int FaultFs::Size(void* ctx, void* handle, uint64_t* size) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kSize)) return rc;
    *size = static_cast<Handle*>(handle)->node->live.size();
    return CB_FILE_OK;
}

int FaultFs::Truncate(void* ctx, void* handle, uint64_t size) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (h->mode == CB_OPEN_READ) return CB_FILE_ACCESS;
    if (int rc = fs->Enter(FsOp::kTruncate)) return rc;
    if (!fs->Mutes()) h->node->live.resize(size, 0);
    return CB_FILE_OK;
}

int FaultFs::Sync(void* ctx, void* handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kSync)) return rc;
    if (fs->Mutes()) return CB_FILE_OK;
    Node& node = *static_cast<Handle*>(handle)->node;
    node.durable = node.live;
    if (fs->calls_[static_cast<int>(FsOp::kSync)] == fs->crashAfterSync_) fs->crashed_ = true;
    return CB_FILE_OK;
}

// Takes the file's own path and marks its name durable; Sync does not do this, so a new file needs
// both. It bypasses Enter, so it is neither counted nor failed.
int FaultFs::SyncFolder(void* ctx, const char* path) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (fs->Mutes()) return CB_FILE_OK;
    auto it = fs->files_.find(path);
    if (it != fs->files_.end()) it->second->named = true;
    return CB_FILE_OK;
}

// Locks conflict between handles as the platform's do; a wait that could never end (one
// process, one thread) fails as a no-wait lock would.
int FaultFs::LockRange(void* ctx, void* handle, uint64_t offset, uint64_t len, int) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kLock)) return rc;
    for (const Lock& l : fs->locks_)
        if (l.node == h->node.get() && l.owner != h && l.offset < offset + len && offset < l.offset + l.len)
            return CB_FILE_LOCKED;
    fs->locks_.push_back(Lock{h->node.get(), h, offset, len});
    return CB_FILE_OK;
}

int FaultFs::Unlock(void* ctx, void* handle, uint64_t offset, uint64_t len) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    // Only an exact match of handle, offset and length is released, one entry per call; when
    // nothing matches, the call still succeeds.
    for (auto it = fs->locks_.begin(); it != fs->locks_.end(); ++it)
        if (it->owner == h && it->offset == offset && it->len == len) {
            fs->locks_.erase(it);
            return CB_FILE_OK;
        }
    return CB_FILE_OK;
}

} // namespace cbtest
