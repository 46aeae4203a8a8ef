// The memo file: opening and creating it, reading one memo by its first block, and appending a
// memo at the next free block. The layout is in fpt.h; every number here is big-endian.
#include "cbase/fpt.h"

#include <cstring>
#include <vector>

#include "cbase/bytes.h"

namespace cbase {

Status Fpt::Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly) {
    Status st = file_.Open(hooks, path, readOnly ? CB_OPEN_READ : CB_OPEN_WRITE);
    // A memo file this process may not write to still gives its memos to read.
    if (!st.ok() && !readOnly && OpenForReading(st)) st = file_.Open(hooks, path, CB_OPEN_READ);
    CB_TRY(st);
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    if (size < 512) return Fail(CB_E_MEMO, file_, "the file is too short to be a memo file");
    uint8_t h[8];
    CB_TRY(file_.ReadExact(0, h, sizeof h, "the memo header"));
    blockSize_ = Get16BE(h + 6); // the next free block is read again by every write
    if (blockSize_ == 0) return Fail(CB_E_MEMO, file_, "the memo file has block size 0");
    return Ok();
}

// Dying while this is written leaves a short header, which the next open refuses.
Status Fpt::Create(const cb_file_hooks* hooks, const std::string& path, bool sync) {
    uint8_t h[512] = {};
    Put32BE(h, 512 / 64); // the header fills blocks 0..7 of 64 bytes
    Put16BE(h + 6, 64);
    File f(CB_PART_MEMO);
    CB_TRY(f.Open(hooks, path, CB_OPEN_CREATE));
    CB_TRY(f.Write(0, h, sizeof h));
    return f.CloseNew(sync);
}

Status Fpt::Read(uint32_t block, std::string* data, uint32_t* type) {
    data->clear();
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    uint64_t first = FirstBlock();
    uint64_t off = static_cast<uint64_t>(block) * blockSize_;
    if (block < first || off + 8 > size)
        return Fail(CB_E_MEMO, file_, "memo block " + std::to_string(block) + " lies outside the memo file");
    uint8_t h[8]; // type, then length of the data that follows
    CB_TRY(file_.ReadExact(off, h, 8, "a memo block"));
    uint32_t len = Get32BE(h + 4);
    if (len > size - off - 8)
        return Fail(CB_E_MEMO, file_,
                    "the memo at block " + std::to_string(block) + " claims " + std::to_string(len) +
                        " bytes, more than the file holds");
    if (type) *type = Get32BE(h);
    data->resize(len);
    if (len) CB_TRY(file_.ReadExact(off + 8, &(*data)[0], len, "a memo"));
    return Ok();
}

Status Fpt::Extent(uint32_t* next, uint64_t* blocks) {
    uint8_t h[4];
    CB_TRY(file_.ReadExact(0, h, 4, "the memo header"));
    *next = Get32BE(h);
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    *blocks = (size + blockSize_ - 1) / blockSize_;
    return Ok();
}

namespace {
std::string PastTheEnd(uint32_t next, uint64_t blocks) {
    return "the next free block " + std::to_string(next) + " lies past the end of the file (which holds " +
           std::to_string(blocks) + " blocks)";
}
} // namespace

Status Fpt::WritableBlock(uint32_t* block) {
    uint32_t next = 0;
    uint64_t blocks = 0;
    CB_TRY(Extent(&next, &blocks));
    uint64_t first = FirstBlock();
    uint64_t from = next < first ? first : next; // a header that points into itself
    if (from < blocks) {
        uint32_t recno = 0;
        if (users_) CB_TRY(users_(static_cast<uint32_t>(from), &recno));
        if (recno != 0)
            return Fail(CB_E_MEMO, CB_CAUSE_DAMAGED, file_,
                        "the next free block " + std::to_string(next) + " lies inside memos in use (record " +
                            std::to_string(recno) + "'s, of the " + std::to_string(blocks) +
                            " blocks the file holds); a new memo would overwrite them");
        from = blocks; // an interrupted write's blocks, which nothing refers to
    }
    // Nor past the file's end, which an interrupted write leaves when its header reached the disk
    // before its blocks: writing there would make the file that much longer (all hole), after which
    // memo lengths that the real data cannot hold would pass the read's size check and be read
    // into memory, hundreds of MB at a time. The memo goes at the end instead.
    if (from > blocks) from = blocks;
    if (from > 0xFFFFFFFFull) return Fail(CB_E_WRITE, file_, "the memo file would grow past 2 GB");
    *block = static_cast<uint32_t>(from);
    return Ok();
}

Status Fpt::HeaderProblems(std::vector<std::string>* problems) {
    uint32_t next = 0;
    uint64_t blocks = 0;
    CB_TRY(Extent(&next, &blocks));
    uint64_t first = FirstBlock();
    uint32_t recno = 0;
    uint64_t from = next < first ? first : next;
    if (from < blocks && users_) CB_TRY(users_(static_cast<uint32_t>(from), &recno));
    if (recno != 0)
        problems->push_back(file_.Name() + ": the next free block " + std::to_string(next) +
                            " lies inside memos in use (record " + std::to_string(recno) +
                            " uses one past it); the next memo written would overwrite them");
    if (from > blocks)
        problems->push_back(file_.Name() + ": " + PastTheEnd(next, blocks) +
                            ": a memo write was interrupted; the next writer's open mends it");
    return Ok();
}

Status Fpt::NextFreePastEnd(bool* past) {
    uint32_t next = 0;
    uint64_t blocks = 0;
    CB_TRY(Extent(&next, &blocks));
    uint64_t first = FirstBlock();
    *past = next > blocks && next > first;
    return Ok();
}

Status Fpt::MendNextFree() {
    uint32_t next = 0;
    uint64_t blocks = 0;
    CB_TRY(Extent(&next, &blocks));
    uint64_t first = FirstBlock();
    if (next <= blocks || next <= first) return Ok(); // so blocks < next fits 32 bits
    uint8_t h[4];
    Put32BE(h, static_cast<uint32_t>(blocks < first ? first : blocks));
    CB_TRY(file_.Write(0, h, 4));
    return syncWrites_ ? file_.SyncIfDirty() : Ok();
}

// The memo's blocks are written first, past the next free block, where nothing refers to them;
// then (synced apart, when writes are synced) the header moves the next free block past them.
// Dying in between wastes the blocks only.
Status Fpt::Write(const std::string& data, uint32_t type, uint32_t* block) {
    uint32_t next = 0;
    CB_TRY(WritableBlock(&next));
    // The 8-byte block header and the data, rounded up to whole blocks (the rest stays zero).
    uint64_t blocks = (8 + static_cast<uint64_t>(data.size()) + blockSize_ - 1) / blockSize_;
    uint64_t end = (static_cast<uint64_t>(next) + blocks) * blockSize_;
    if (data.size() > 0x7FFFFFF0u || end > 0x7FFFFFFEull)
        return Fail(CB_E_WRITE, file_, "the memo file would grow past 2 GB");
    std::vector<uint8_t> buf(blocks * blockSize_, 0);
    Put32BE(buf.data(), type);
    Put32BE(buf.data() + 4, static_cast<uint32_t>(data.size()));
    if (!data.empty()) std::memcpy(buf.data() + 8, data.data(), data.size());
    CB_TRY(file_.Write(static_cast<uint64_t>(next) * blockSize_, buf.data(), buf.size()));
    if (syncWrites_) CB_TRY(file_.SyncIfDirty());
    uint8_t h[4];
    Put32BE(h, static_cast<uint32_t>(next + blocks));
    CB_TRY(file_.Write(0, h, 4));
    *block = next;
    return Ok();
}

} // namespace cbase
