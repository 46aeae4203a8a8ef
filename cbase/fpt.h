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
// (FoxPro reclaims it only when the table is packed).
#ifndef CBASE_FPT_H
#define CBASE_FPT_H

#include <cstdint>
#include <string>

#include "cbase/file.h"

namespace cbase {

class Fpt {
public:
    Status Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly);
    // sync: the file and its folder entry are forced to disk before it is closed.
    static Status Create(const cb_file_hooks* hooks, const std::string& path, bool sync);
    Status Close() { return file_.Close(); }

    File& file() { return file_; }
    const std::string& Name() const { return file_.Name(); }

    // Reads the memo starting at block; refuses blocks outside the file.
    Status Read(uint32_t block, std::string* data, uint32_t* type = nullptr);
    // Writes a new memo at the next free block (the caller holds the table's header lock) and
    // returns its block number.
    Status Write(const std::string& data, uint32_t type, uint32_t* block);

private:
    File file_;
    uint32_t blockSize_ = 64;
};

} // namespace cbase

#endif
