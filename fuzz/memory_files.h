// Files in memory behind the engine's file hooks, for the fuzz targets: an input's tables are
// put here and opened by name, with no system call per read or write, and every file is capped
// so that no input can make the process grow past a known bound.
//
// One process, one thread: locks always succeed, and a sync does nothing.
#ifndef QV_FUZZ_MEMORY_FILES_H
#define QV_FUZZ_MEMORY_FILES_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cbase/file.h"

namespace fuzzfiles {

class MemoryFiles {
public:
    // A write that would make a file longer than this fails as a full disk.
    static constexpr uint64_t kMaxFileSize = 16u << 20;

    MemoryFiles() {
        hooks_.ctx = this;
        hooks_.open = Open;
        hooks_.close = Close;
        hooks_.read = Read;
        hooks_.write = Write;
        hooks_.size = Size;
        hooks_.truncate = Truncate;
        hooks_.sync = [](void*, void*) { return CB_FILE_OK; };
        hooks_.lock = [](void*, void*, uint64_t, uint64_t, int) { return CB_FILE_OK; };
        hooks_.unlock = [](void*, void*, uint64_t, uint64_t) { return CB_FILE_OK; };
    }
    MemoryFiles(const MemoryFiles&) = delete;
    MemoryFiles& operator=(const MemoryFiles&) = delete;

    const cb_file_hooks* Hooks() const { return &hooks_; }

    void Put(const std::string& path, const uint8_t* data, size_t size) {
        files_[path] = std::make_shared<Bytes>(data, data + size);
    }
    void Remove(const std::string& path) { files_.erase(path); }
    void Clear() { files_.clear(); }
    const std::vector<uint8_t>* Get(const std::string& path) const {
        auto it = files_.find(path);
        return it == files_.end() ? nullptr : it->second.get();
    }

private:
    using Bytes = std::vector<uint8_t>;
    struct Handle {
        std::shared_ptr<Bytes> data; // shared with the folder, so every handle sees every write
        bool writable;
    };

    static MemoryFiles& Self(void* ctx) { return *static_cast<MemoryFiles*>(ctx); }
    static Handle& H(void* handle) { return *static_cast<Handle*>(handle); }

    static int Open(void* ctx, const char* path, int mode, void** handle) {
        auto& files = Self(ctx).files_;
        auto it = files.find(path);
        if (mode == CB_OPEN_CREATE) {
            if (it == files.end()) it = files.emplace(path, std::make_shared<Bytes>()).first;
            it->second->clear();
        } else if (it == files.end()) {
            return CB_FILE_NOT_FOUND;
        }
        *handle = new Handle{it->second, mode != CB_OPEN_READ};
        return CB_FILE_OK;
    }
    static int Close(void*, void* handle) {
        delete static_cast<Handle*>(handle);
        return CB_FILE_OK;
    }
    static int Read(void*, void* handle, uint64_t offset, void* buf, size_t len, size_t* got) {
        const Bytes& b = *H(handle).data;
        *got = 0;
        if (offset >= b.size()) return CB_FILE_OK;
        size_t n = static_cast<size_t>(std::min<uint64_t>(len, b.size() - offset));
        std::memcpy(buf, b.data() + offset, n);
        *got = n;
        return CB_FILE_OK;
    }
    static int Write(void*, void* handle, uint64_t offset, const void* buf, size_t len) {
        Handle& h = H(handle);
        if (!h.writable) return CB_FILE_ACCESS;
        if (offset > kMaxFileSize || len > kMaxFileSize - offset) return CB_FILE_FULL;
        Bytes& b = *h.data;
        if (offset + len > b.size()) b.resize(static_cast<size_t>(offset + len), 0);
        if (len > 0) std::memcpy(b.data() + offset, buf, len);
        return CB_FILE_OK;
    }
    static int Size(void*, void* handle, uint64_t* size) {
        *size = H(handle).data->size();
        return CB_FILE_OK;
    }
    static int Truncate(void*, void* handle, uint64_t size) {
        Handle& h = H(handle);
        if (!h.writable) return CB_FILE_ACCESS;
        if (size > kMaxFileSize) return CB_FILE_FULL;
        h.data->resize(static_cast<size_t>(size), 0);
        return CB_FILE_OK;
    }

    cb_file_hooks hooks_{};
    std::map<std::string, std::shared_ptr<Bytes>> files_;
};

} // namespace fuzzfiles

#endif
