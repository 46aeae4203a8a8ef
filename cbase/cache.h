// The block cache: fixed-size blocks of one file kept in memory, so repeated reads of nearby
// records cost no system call. Writes go through to the file at once (the cache never holds the
// only copy of anything) and update the cached blocks they cover.
//
// The cache assumes nobody else changes the file behind it, so the table file uses it only for
// what it reads in bulk: the records a tag creation, a reindex, a unique tag's repair or the
// check scans, each after dropping it under the locks; and the steps of a walk
// (d4skip_cached), after the positioning call that began the walk dropped it. A positioned
// record is otherwise read from the file itself (another process may have edited it). The table
// also drops it when another writer's change shows in the header (the record count or date read
// afresh differs). The index file has one only while the check reads every node under the index
// lock (Cdx::BeginBulkRead). It starts afresh when it holds its maximum of blocks.
//
// Where the file is read through a shared view (File::ReadFromView), reads copy straight from
// the view and load no block: a block would only be an older copy of the same bytes.
#ifndef CBASE_CACHE_H
#define CBASE_CACHE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "cbase/file.h"

namespace cbase {

class BlockCache {
public:
    // blockSize: a power of two; maxBlocks: how many blocks to keep before starting afresh.
    BlockCache(File* file, uint32_t blockSize, size_t maxBlocks);

    // Copies [offset, offset + len) into out. Bytes past the end of the file are an error.
    Status Read(uint64_t offset, void* out, size_t len, const char* what);
    // Asks the processor to bring the cached bytes at offset into its cache ahead of a Read;
    // does nothing when the block is not cached. Reads nothing from the file.
    void Prefetch(uint64_t offset) const;
    // Writes through to the file and updates the cached copy of the bytes.
    Status Write(uint64_t offset, const void* data, size_t len);
    // Forgets every block (the file may have changed).
    void Invalidate();

private:
    struct Block {
        uint32_t valid = 0; // bytes of the block that the file holds (short at its end)
        std::unique_ptr<uint8_t[]> data;
    };
    Status Load(uint64_t blockNo, Block** out);

    File* file_;
    uint32_t blockSize_;
    uint32_t shift_;
    size_t maxBlocks_;
    // Blocks by number: direct indexing, as long as the file's block count.
    std::vector<Block> blocks_;
    size_t loaded_ = 0;
};

} // namespace cbase

#endif
