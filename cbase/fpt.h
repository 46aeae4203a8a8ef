// The memo file (.FPT): memo, picture and OLE data of a table, in blocks.
//
// Header (512 bytes, BIG-endian):
//   0  4  next free block: where the next new memo goes
//   4  2  unused
//   6  2  block size in bytes (64 by default)
//   8  504 unused, zeros
// Block b starts at byte b · block size; the header fills the first ⌈512 / block size⌉ blocks.
// A memo is one run of blocks starting on a block boundary:
//   0  4  type: 0 picture, 1 text, 2 object (BIG-endian)
//   4  4  data length (BIG-endian)
//   8  ... the data
// The table's memo field holds the first block number: 10 ASCII digits (FoxPro 2, blanks when
// empty) or a 4-byte little-endian number (Visual FoxPro, 0 when empty).
//
// Invariants: new memos always go to the next free block and the header is updated after their
// data, so an existing memo is never overwritten; the space of replaced memos is not reused
// (FoxPro reclaims it only when the table is packed). The next free block is never trusted
// below the end of the file: blocks past it are either an interrupted write's leftover, which
// nothing refers to, or memos in use behind a damaged header, which a write would overwrite.
#ifndef CBASE_FPT_H
#define CBASE_FPT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cbase/file.h"

namespace cbase {

class Fpt {
public:
    Status Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly);
    // sync: the file and its folder entry are forced to disk before it is closed.
    static Status Create(const cb_file_hooks* hooks, const std::string& path, bool sync);
    Status Close() { return file_.Close(); }

    File& file() { return file_; }
    const File& file() const { return file_; }
    const std::string& Name() const { return file_.Name(); }

    // Reads the memo starting at block; refuses blocks outside the file.
    Status Read(uint32_t block, std::string* data, uint32_t* type = nullptr);
    // Writes a new memo at the next free block (the caller holds the table's header lock) and
    // returns its block number. When the file holds blocks past the next free one, the memo goes
    // after the file's end if no record uses them, and is refused (CB_E_MEMO) if one does; a next
    // free block past the file's end (an interrupted memo write's header) also puts it at the end.
    Status Write(const std::string& data, uint32_t type, uint32_t* block);
    // Tells which record, if any, uses a memo at or past block from (0: none). The table sets it;
    // without it, blocks past the next free one count as unused.
    using UserFinder = std::function<Status(uint32_t from, uint32_t* recno)>;
    void SetUserFinder(UserFinder f) { users_ = std::move(f); }
    // on: a memo's blocks are synced before the header moves past them, so that no power cut
    // leaves a next free block past the file's end.
    void SetSyncWrites(bool on) { syncWrites_ = on; }
    // The next free block, and the number of blocks the file holds (its size rounded up).
    Status Extent(uint32_t* next, uint64_t* blocks);
    // What is wrong between the header and the memos in use (for the integrity check).
    Status HeaderProblems(std::vector<std::string>* problems);
    // True when the next free block lies past the file's end: the header of a memo write whose
    // blocks never reached the disk. Nothing lies there, so nothing in use can be overwritten.
    Status NextFreePastEnd(bool* past);
    // Moves such a next free block back to the file's end (the caller holds the header lock), so
    // that other programs, which write at the next free block, leave no hole either.
    Status MendNextFree();

private:
    // The first block past the 512-byte header.
    uint64_t FirstBlock() const { return (512 + blockSize_ - 1) / blockSize_; }
    // Where a new memo may go: the next free block, or the file's end when blocks past the next
    // free one are an interrupted write's leftover; an error when a record uses them.
    Status WritableBlock(uint32_t* block);

    File file_{CB_PART_MEMO};
    uint32_t blockSize_ = 64;
    UserFinder users_;
    bool syncWrites_ = false;
};

} // namespace cbase

#endif
