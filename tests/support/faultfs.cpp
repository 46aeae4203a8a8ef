#include "tests/support/faultfs.h"

#include <algorithm>
#include <cstring>

namespace cbtest {

const char* FsOpName(FsOp op) {
    static const char* const names[] = {"read",     "write", "sync",   "lock",        "size",
                                        "truncate", "open",  "unlock", "folder sync", "replace"};
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(FsOp::kCount), "a name per call");
    return names[static_cast<int>(op)];
}

// ---- One file's durability ----

void FaultFs::Node::Touch(uint64_t from, uint64_t to) {
    for (uint64_t s = from / kSector; s * kSector < to; ++s) unsynced.insert(s);
}

// A write past the end fills the gap with zeros: the gap is unsynced as well.
void FaultFs::Node::Write(uint64_t offset, const void* buf, size_t len) {
    if (len == 0) return;
    uint64_t end = offset + len;
    Touch(std::min<uint64_t>(offset, live.size()), end);
    if (live.size() < end) live.resize(static_cast<size_t>(end), 0);
    std::memcpy(live.data() + offset, buf, len);
}

void FaultFs::Node::Resize(uint64_t size) {
    uint64_t old = live.size();
    if (size == old) return;
    Touch(std::min(size, old), std::max(size, old));
    live.resize(static_cast<size_t>(size), 0);
}

// Outside the unsynced sectors the two already agree, so only those are copied.
void FaultFs::Node::Sync() {
    durable.resize(live.size(), 0);
    for (uint64_t s : unsynced) {
        uint64_t from = s * kSector;
        if (from >= live.size()) break;
        uint64_t to = std::min<uint64_t>(from + kSector, live.size());
        std::memcpy(durable.data() + from, live.data() + from, static_cast<size_t>(to - from));
    }
    unsynced.clear();
}

// Sector by sector: a kept unsynced one comes from what the program sees, any other from the
// durable bytes; a sector past the end of the side it comes from holds nothing. The file ends
// where the last sector holding something ends; a sector holding nothing before it reads zeros.
std::vector<uint8_t> FaultFs::Node::Kept(uint64_t unit, const std::function<bool(uint64_t)>& keep) const {
    uint64_t sectors = (std::max(live.size(), durable.size()) + kSector - 1) / kSector;
    std::vector<const std::vector<uint8_t>*> from(static_cast<size_t>(sectors), &durable);
    for (uint64_t s : unsynced)
        if (s < sectors && keep(s * kSector / unit)) from[static_cast<size_t>(s)] = &live;
    uint64_t size = 0;
    for (uint64_t s = 0; s < sectors; ++s) {
        const std::vector<uint8_t>& src = *from[static_cast<size_t>(s)];
        if (s * kSector < src.size()) size = std::min<uint64_t>(src.size(), (s + 1) * kSector);
    }
    std::vector<uint8_t> out(static_cast<size_t>(size), 0);
    for (uint64_t s = 0; s * kSector < size; ++s) {
        const std::vector<uint8_t>& src = *from[static_cast<size_t>(s)];
        uint64_t a = s * kSector, b = std::min<uint64_t>({a + kSector, src.size(), size});
        if (a < b) std::memcpy(out.data() + a, src.data() + a, static_cast<size_t>(b - a));
    }
    return out;
}

void FaultFs::Node::Lose() {
    live = durable;
    unsynced.clear();
}

// ---- The file system ----

FaultFs::FaultFs() {
    hooks_ = cb_file_hooks{this, Open,      Close,  Read,       Write,   Size,    Truncate,
                           Sync, LockRange, Unlock, SyncFolder, nullptr, nullptr, Replace};
}

void FaultFs::Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    Put(path, bytes.data(), bytes.size());
}

void FaultFs::Put(const std::string& path, const uint8_t* data, size_t size) {
    auto n = std::make_shared<Node>();
    n->live.assign(data, data + size);
    n->durable = n->live;
    n->named = true;
    files_[path] = n;
}

void FaultFs::Clear() {
    files_.clear();
    Restart();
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

std::vector<uint64_t> FaultFs::UnsyncedSectors(const std::string& path) const {
    auto it = files_.find(path);
    if (it == files_.end()) return {};
    return std::vector<uint64_t>(it->second->unsynced.begin(), it->second->unsynced.end());
}

std::vector<uint64_t> FaultFs::UnsyncedUnits(const std::string& path, uint64_t unit) const {
    std::vector<uint64_t> units;
    for (uint64_t s : UnsyncedSectors(path))
        if (units.empty() || units.back() != s * kSector / unit) units.push_back(s * kSector / unit);
    return units;
}

void FaultFs::FailNth(FsOp op, long n, int code, bool persist) {
    int i = static_cast<int>(op);
    failAt_[i] = n;
    failCode_[i] = code;
    failPersist_[i] = persist;
}

void FaultFs::DenyOpens(int mode, int code) {
    if (mode >= 0 && mode < 3) denyOpen_[mode] = code;
}

void FaultFs::CrashAfterWrite(long n) {
    crashAfterWrite_ = n;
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
        it->second->Lose();
        ++it;
    }
    Restart();
}

void FaultFs::PowerCutKeeping(uint64_t unit, const std::function<bool(const std::string&, uint64_t)>& keep) {
    for (auto& f : files_) {
        const std::string& path = f.first;
        f.second->durable = f.second->Kept(unit, [&](uint64_t u) { return keep(path, u); });
    }
    PowerCut();
}

void FaultFs::Restart() {
    crashed_ = false;
    crashAfterWrite_ = crashAfterSync_ = crashAfterReplace_ = tearWrite_ = cutSync_ = -1;
    for (int i = 0; i < kOps; ++i) failAt_[i] = 0;
    for (int& code : denyOpen_) code = CB_FILE_OK;
    ResetCalls();
    locks_.clear();
}

void FaultFs::ResetCalls() {
    for (long& c : calls_) c = 0;
    fileCalls_.clear();
}

std::map<std::string, long> FaultFs::CallsByFile(FsOp op) const {
    std::map<std::string, long> out;
    for (const auto& f : fileCalls_)
        if (long n = f.second[static_cast<int>(op)]) out[f.first] = n;
    return out;
}

int FaultFs::SectorsOfWrite(long n) const {
    return n >= 1 && n <= static_cast<long>(writeSectors_.size()) ? writeSectors_[n - 1] : 0;
}

long FaultFs::PagesOfSync(long n) const {
    return n >= 1 && n <= static_cast<long>(syncPages_.size()) ? syncPages_[n - 1] : 0;
}

int FaultFs::Enter(FsOp op, const std::string& path) {
    int i = static_cast<int>(op);
    long n = ++calls_[i];
    std::vector<long>& byFile = fileCalls_[path];
    if (byFile.empty()) byFile.resize(kOps, 0);
    ++byFile[i];
    if (failAt_[i] > 0 && (n == failAt_[i] || (failPersist_[i] && n > failAt_[i]))) return failCode_[i];
    return CB_FILE_OK;
}

// ---- The hooks ----

int FaultFs::Open(void* ctx, const char* path, int mode, void** handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kOpen, path)) return rc;
    if (mode >= 0 && mode < 3 && fs->denyOpen_[mode] != CB_FILE_OK) return fs->denyOpen_[mode];
    auto it = fs->files_.find(path);
    std::shared_ptr<Node> node;
    if (mode == CB_OPEN_CREATE) {
        if (fs->Mutes()) {
            node = std::make_shared<Node>(); // a file the dead process never made
        } else if (it != fs->files_.end()) {
            node = it->second;
            node->Resize(0);
        } else {
            node = std::make_shared<Node>();
            fs->files_[path] = node;
        }
    } else {
        if (it == fs->files_.end()) return CB_FILE_NOT_FOUND;
        node = it->second;
    }
    *handle = new Handle{node, path, mode};
    ++fs->openHandles_;
    return CB_FILE_OK;
}

int FaultFs::Close(void* ctx, void* handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    fs->locks_.erase(
        std::remove_if(fs->locks_.begin(), fs->locks_.end(), [&](const Lock& l) { return l.owner == h; }),
        fs->locks_.end());
    delete h;
    --fs->openHandles_;
    return CB_FILE_OK;
}

int FaultFs::Read(void* ctx, void* handle, uint64_t offset, void* buf, size_t len, size_t* got) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    *got = 0;
    if (int rc = fs->Enter(FsOp::kRead, h->path)) return rc;
    const std::vector<uint8_t>& d = h->node->live;
    if (offset >= d.size()) return CB_FILE_OK;
    *got = static_cast<size_t>(std::min<uint64_t>(len, d.size() - offset));
    std::memcpy(buf, d.data() + offset, *got);
    return CB_FILE_OK;
}

// Counted before anything else, so that a write to a read-only handle shows in the counts.
int FaultFs::Write(void* ctx, void* handle, uint64_t offset, const void* buf, size_t len) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kWrite, h->path)) return rc;
    if (h->mode == CB_OPEN_READ) return CB_FILE_ACCESS;
    if (!fs->Fits(offset, len)) return CB_FILE_FULL;
    long n = fs->calls_[static_cast<int>(FsOp::kWrite)];
    uint64_t first = offset / kSector, last = (offset + len + kSector - 1) / kSector;
    if (!fs->crashed_) {
        fs->writeSectors_.resize(n);
        fs->writeSectors_[n - 1] = static_cast<int>(last - first);
    }
    if (fs->Mutes()) return CB_FILE_OK;
    size_t keep = len;
    if (n == fs->tearWrite_) {
        uint64_t end = std::min<uint64_t>(offset + len, (first + fs->tearSectors_) * kSector);
        keep = end > offset ? static_cast<size_t>(end - offset) : 0;
        fs->tornPath_ = h->path;
        fs->tornOffset_ = offset;
    }
    h->node->Write(offset, buf, keep);
    if (n == fs->tearWrite_ || n == fs->crashAfterWrite_) fs->crashed_ = true;
    return CB_FILE_OK;
}

int FaultFs::Size(void* ctx, void* handle, uint64_t* size) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kSize, h->path)) return rc;
    *size = h->node->live.size();
    return CB_FILE_OK;
}

int FaultFs::Truncate(void* ctx, void* handle, uint64_t size) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kTruncate, h->path)) return rc;
    if (h->mode == CB_OPEN_READ) return CB_FILE_ACCESS;
    if (!fs->Fits(size, 0)) return CB_FILE_FULL;
    if (!fs->Mutes()) h->node->Resize(size);
    return CB_FILE_OK;
}

int FaultFs::Sync(void* ctx, void* handle) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kSync, h->path)) return rc;
    if (fs->Mutes()) return CB_FILE_OK;
    long n = fs->calls_[static_cast<int>(FsOp::kSync)];
    std::vector<uint64_t> pages = fs->UnsyncedUnits(h->path, kPage);
    fs->syncPages_.resize(n);
    fs->syncPages_[n - 1] = static_cast<long>(pages.size());
    if (n == fs->cutSync_) {
        // The pages in ascending order, the first k of them before the power fails.
        std::set<uint64_t> first(pages.begin(), pages.begin() + std::min<long>(fs->cutPages_, pages.size()));
        h->node->durable = h->node->Kept(kPage, [&](uint64_t p) { return first.count(p) != 0; });
        fs->crashed_ = true;
        return CB_FILE_OK;
    }
    h->node->Sync();
    if (fs->calls_[static_cast<int>(FsOp::kSync)] == fs->crashAfterSync_) fs->crashed_ = true;
    return CB_FILE_OK;
}

int FaultFs::SyncFolder(void* ctx, const char* path) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kSyncFolder, path)) return rc;
    if (fs->Mutes()) return CB_FILE_OK;
    auto it = fs->files_.find(path);
    if (it != fs->files_.end()) it->second->named = true;
    return CB_FILE_OK;
}

// The switch of names is durable at once; the file's bytes stay as durable as its syncs made
// them, so a replace of a file never synced is lost to a power cut but for its name.
int FaultFs::Replace(void* ctx, const char* from, const char* to) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    if (int rc = fs->Enter(FsOp::kReplace, to)) return rc;
    if (fs->Mutes()) return CB_FILE_OK;
    auto src = fs->files_.find(from);
    if (src == fs->files_.end()) return CB_FILE_NOT_FOUND;
    auto dst = fs->files_.find(to);
    // A handle holds its file's node besides the folder's entry.
    if (src->second.use_count() > 1 || (dst != fs->files_.end() && dst->second.use_count() > 1))
        return CB_FILE_IN_USE;
    std::shared_ptr<Node> node = src->second;
    fs->files_.erase(src);
    node->named = true;
    fs->files_[to] = node;
    if (fs->calls_[static_cast<int>(FsOp::kReplace)] == fs->crashAfterReplace_) fs->crashed_ = true;
    return CB_FILE_OK;
}

// Locks conflict between handles as the platform's do; a wait that could never end (one
// process, one thread) fails as a no-wait lock would.
int FaultFs::LockRange(void* ctx, void* handle, uint64_t offset, uint64_t len, int) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kLock, h->path)) return rc;
    for (const Lock& l : fs->locks_)
        if (l.node == h->node.get() && l.owner != h && l.offset < offset + len && offset < l.offset + l.len)
            return CB_FILE_LOCKED;
    fs->locks_.push_back(Lock{h->node.get(), h, offset, len});
    return CB_FILE_OK;
}

int FaultFs::Unlock(void* ctx, void* handle, uint64_t offset, uint64_t len) {
    FaultFs* fs = static_cast<FaultFs*>(ctx);
    Handle* h = static_cast<Handle*>(handle);
    if (int rc = fs->Enter(FsOp::kUnlock, h->path)) return rc;
    for (auto it = fs->locks_.begin(); it != fs->locks_.end(); ++it)
        if (it->owner == h && it->offset == offset && it->len == len) {
            fs->locks_.erase(it);
            return CB_FILE_OK;
        }
    return CB_FILE_OK;
}

} // namespace cbtest
