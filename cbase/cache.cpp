#include "cbase/cache.h"

#include <cstring>

namespace cbase {

// The loop turns the block size into a shift: 4096 gives 12, so offset 10000 falls in block 2 at
// byte 1808.
BlockCache::BlockCache(File* file, uint32_t blockSize, size_t maxBlocks)
    : file_(file), blockSize_(blockSize), shift_(0), maxBlocks_(maxBlocks) {
    while ((1u << shift_) < blockSize_) ++shift_;
}

void BlockCache::Invalidate() {
    blocks_.clear();
    loaded_ = 0;
}

Status BlockCache::Load(uint64_t blockNo, Block** out) {
    if (blockNo < blocks_.size() && blocks_[blockNo].data) {
        *out = &blocks_[blockNo];
        return Ok();
    }
    // Bounded memory: when the cache is full it starts afresh rather than tracking use.
    if (loaded_ >= maxBlocks_) Invalidate();
    std::unique_ptr<uint8_t[]> data(new uint8_t[blockSize_]);
    size_t got = 0;
    CB_TRY(file_->Read(blockNo << shift_, data.get(), blockSize_, &got));
    // Only blocks the file holds get a place, so the index stays as short as the file.
    if (got == 0) return Fail(CB_E_READ, CB_CAUSE_DAMAGED, *file_, "a read lies past the end of the file");
    if (blockNo >= blocks_.size()) blocks_.resize(blockNo + 1);
    Block& b = blocks_[blockNo];
    b.data = std::move(data);
    b.valid = static_cast<uint32_t>(got);
    ++loaded_;
    *out = &b;
    return Ok();
}

Status BlockCache::Read(uint64_t offset, void* out, size_t len, const char* what) {
    // A file read through its view needs no copy of its blocks: the view is as fast, and never
    // older than the file.
    if (file_->ReadFromView(offset, out, len)) return Ok();
    uint8_t* dst = static_cast<uint8_t*>(out);
    while (len > 0) {
        uint64_t blockNo = offset >> shift_;
        uint32_t in = static_cast<uint32_t>(offset & (blockSize_ - 1));
        Block* b = nullptr;
        CB_TRY(Load(blockNo, &b));
        if (in >= b->valid)
            return Fail(CB_E_READ, CB_CAUSE_DAMAGED, *file_,
                        std::string(what) + " lies past the end of the file");
        size_t n = b->valid - in;
        if (n > len) n = len;
        std::memcpy(dst, b->data.get() + in, n);
        dst += n;
        offset += n;
        len -= n;
    }
    return Ok();
}

void BlockCache::Prefetch(uint64_t offset) const {
    uint64_t blockNo = offset >> shift_;
    if (blockNo >= blocks_.size() || !blocks_[blockNo].data) return;
#if defined(__GNUC__)
    const uint8_t* p = blocks_[blockNo].data.get() + (offset & (blockSize_ - 1));
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
#endif
}

Status BlockCache::Write(uint64_t offset, const void* data, size_t len) {
    Status st = file_->Write(offset, data, len);
    if (!st.ok()) {
        // What reached the file is unknown: read it afresh next time.
        Invalidate();
        return st;
    }
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (len > 0) {
        uint64_t blockNo = offset >> shift_;
        uint32_t in = static_cast<uint32_t>(offset & (blockSize_ - 1));
        size_t n = blockSize_ - in;
        if (n > len) n = len;
        if (blockNo < blocks_.size() && blocks_[blockNo].data) {
            Block& b = blocks_[blockNo];
            // With valid at 100, writing 20 bytes at 100 extends it to 120; a write at 150 would
            // leave bytes 100 to 149 unknown.
            if (in <= b.valid) {
                std::memcpy(b.data.get() + in, src, n);
                if (in + n > b.valid) b.valid = static_cast<uint32_t>(in + n);
            } else {
                b.data.reset(); // a hole inside the block: simpler to reload it
                --loaded_;
            }
        }
        src += n;
        offset += n;
        len -= n;
    }
    return Ok();
}

} // namespace cbase
