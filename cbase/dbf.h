// The table file (.DBF): its header, field descriptors, records, and the byte-range locks that
// FoxPro takes on it.
//
//   offset            size  meaning
//   0                 1     version: 0x03 FoxPro 2 without memo, 0xF5 FoxPro 2 with memo,
//                           0x30 Visual FoxPro, 0x31 VFP with autoincrement, 0x32 VFP with
//                           Varchar/Varbinary/Blob; 0x00 while this engine creates the table
//   1                 3     date of last update: year % 100, month, day (binary)
//   4                 4     number of records, deleted ones included (uint32 LE)
//   8                 2     header length = offset of record 1 (uint16 LE)
//   10                2     record length, deletion byte included (uint16 LE)
//   12                4     reserved, kept as read
//   16                4     index generation (uint32 LE): +1 before every write that changes what
//                           the index must hold without changing the count (see invariant 4);
//                           zeros in files other programs wrote
//   20                4     change counter (uint32 LE): +1 with every record this engine writes or
//                           appends and every tag creation and reindex (see invariant 6); zeros
//                           in files other programs wrote, which never move it
//   24                4     batch mark: while a batch of appends is being written past the count,
//                           the count it starts from XOR 0x48435442 (uint32 LE); otherwise
//                           reserved, kept as read (see invariant 7)
//   28                1     flags: 0x01 structural .CDX, 0x02 memo fields (VFP), 0x04 database
//   29                1     code page mark
//   30                2     reserved
//   32                32·n  field descriptors:
//                             0  11  name, upper case, NUL padded
//                             11  1  type letter (C N F D L M I B Y T V Q G P W, 0 = _NullFlags)
//                             12  4  displacement in the record (recomputed from the lengths)
//                             16  1  length     17  1  decimals
//                             18  1  flags: 0x01 system, 0x02 nullable, 0x04 binary
//                             19  4  autoincrement next value   23  1  step   24  8  reserved
//   32 + 32·n         1     0x0D terminator
//   [VFP]             263   backlink to the database container, NUL padded
//   header length     ...   records, each: deletion byte (' ' live, '*' deleted), then the
//                           fields at their displacements
//   after the last    1     0x1A end-of-file marker (not always present)
//
// Invariants the writer keeps:
//   1. header length + count · record length <= file size: the count is written only after the
//      record it counts.
//   2. The version byte, reserved bytes (but the batch mark, invariant 7), backlink and field
//      descriptors are never changed (an
//      append's one header write carries bytes 8 to 19 as they stand).
//   4. The structural index records the count and generation it matches (cdx.h, the table
//      stamp). Every index update first makes the table's side of the change (the count of an
//      append, a new generation for anything else), so a write that dies between the two
//      files leaves a stamp that differs from the header, which the next open sees.
//   5. At most one record (and its 0x1A) lies past the counted ones: an append that died
//      before its count was written. More than that is damage, and writes are refused, unless
//      the batch mark stands (invariant 7).
//   3. Locks: with a structural .CDX (flag 0x01) the header lock is byte 0x7FFFFFFE and record n's
//      lock is byte 0x7FFFFFFE - n; without one, the header lock is byte 0x40000000 and record
//      n's lock is byte 0x40000000 + header length + (n - 1) · record length. The whole-table
//      lock covers every record's lock byte and not the header's: 0x07FFFFFF bytes from
//      0x77FFFFFF with a structural .CDX, 0x3FFFFFFD bytes from 0x40000001 without.
//   6. The change counter moves under the header lock, read afresh with the count, in a write
//      the change makes anyway where it can: an append's write of its count; the generation's
//      write for a tag creation, a reindex and an edit that changes keys (whose index counter
//      then moves after the record); a write of its own right after the record for any other
//      edit (a deletion, a recall, a field no tag holds). So every finished write moves the
//      counter, or the index's counter, after its record: a reader that reads the marks before
//      the records and again later sees every write that ended in between. A failed update puts
//      the counter back with the generation; one that dies halfway may leave it moved, which
//      only makes a reader look again.
//   7. A batch's records are held in memory and written out together: first the batch mark
//      (bytes 24..27, matching the count), then the records and their 0x1A in large chunks past
//      the counted ones, then one write of bytes 1..27 that moves the date, the count and the
//      change counter and puts the reserved bytes back. A file whose mark matches its count holds
//      an interrupted batch: whatever lies past the count is that batch, which the next writer
//      cuts off with the mark (the batch is wholly absent); readers ignore it.
#ifndef CBASE_DBF_H
#define CBASE_DBF_H

#include <cstdint>
#include <string>
#include <vector>

#include "cbase/cache.h"
#include "cbase/cbase.h"
#include "cbase/field.h"
#include "cbase/file.h"
#include "cbase/record.h"

namespace cbase {

constexpr uint8_t kDbfFlagCdx = 0x01;
constexpr uint8_t kDbfFlagMemo = 0x02;
constexpr uint8_t kDbfFlagDbc = 0x04;
constexpr int kMaxFields = 255;
constexpr uint32_t kMaxRecordLength = 65500;

class Dbf {
public:
    // Blocks of 64 KB, so that a walk of many records or a scan costs few reads: a walk that
    // jumps around a large table reads most of its blocks, and a read's fixed cost outweighs
    // its copying up to about that size. Up to 64 MB of records in memory.
    Dbf() : cache_(&file_, 65536, 1024) {}

    // Opens an existing table and reads its header; refuses a file that is not a table or
    // whose header disagrees with its size.
    // creating: the table is one that Create wrote and FinishCreate has not yet made a table.
    Status Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly, bool creating = false);
    // Writes a new, empty Visual FoxPro table (replacing any file of that name), with the version
    // byte 0x00 until FinishCreate: a creation that dies halfway leaves no table that opens.
    // sync: the file and its folder entry are forced to disk before it is closed.
    static Status Create(const cb_file_hooks* hooks, const std::string& path, const FIELD4INFO* fields,
                         int nFields, bool withCdx, bool sync);
    Status Close() { return file_.Close(); }
    // The version byte of a created table: the one write that makes it a table.
    Status FinishCreate();

    File& file() { return file_; }
    const File& file() const { return file_; }
    const std::string& Name() const { return file_.Name(); }
    uint8_t Version() const { return header_[0]; }
    uint32_t Count() const { return count_; }
    // The date of last update and the count as last read, together: what moves when another
    // process appends (or, once a day, edits).
    uint64_t Stamp() const {
        return static_cast<uint64_t>(header_[1]) << 48 | static_cast<uint64_t>(header_[2]) << 40 |
               static_cast<uint64_t>(header_[3]) << 32 | count_;
    }
    uint32_t RecordLength() const { return recordLength_; }
    bool HasCdxFlag() const { return (header_[28] & kDbfFlagCdx) != 0; }
    uint32_t Generation() const;
    // The change counter as last read or written (invariant 6).
    uint32_t ChangeCount() const;
    // Writes generation + 1 and change counter + 1 in one write (the caller holds the header lock
    // and has refreshed the count).
    Status BumpGeneration();
    // Writes change counter + 1 (the caller holds the header lock and has refreshed the count).
    Status BumpChangeCount();
    // Puts an earlier generation and change counter back (a failed update undone).
    Status SetGeneration(uint32_t gen, uint32_t changeCount);

    // What lies past the counted records, as of the last open or RefreshTail.
    // kBatch: the batch mark matches the count (invariant 7), whatever lies past it.
    // kShort: the header counts one record more than the file holds (an append whose count
    // reached the disk before its record); Count() is the records the file holds.
    enum class Tail { kClean, kLeftover, kBatch, kShort, kDamaged };
    Tail TailState() const { return tail_; }
    // Reads the file's size and judges what lies past the counted records.
    Status RefreshTail();
    // Cuts an interrupted append's leftover (or an interrupted batch, with its mark) off, leaving
    // the records and their 0x1A, or lowers a count one past the records (kShort) to them (the
    // caller holds the header lock).
    Status ClearLeftover();
    // The bytes one record past the count (a leftover's) as the file holds them; *whole is false
    // when less than a whole record lies there.
    Status ReadLeftover(uint8_t* rec, bool* whole);
    // Takes a whole leftover into the table, which the index shows was appended: the count one
    // up, in one write (the caller holds the header lock).
    Status CountLeftover();
    // After RefreshCount under the header lock: when the batch mark matches the count (another
    // handle's batch died), judges the tail afresh and cuts the batch off.
    Status ClearInterruptedBatch();
    // Fails with CB_E_DATA when more than one record lies past the count (a count too low: an
    // append would overwrite a record).
    Status RefuseDamagedTail() const;
    // on: the writes whose order a power cut must not undo are separated by syncs (an append's
    // record and its count; a batch's mark, its records and its count; an interrupted batch's
    // cut and the clearing of its mark).
    void SetSyncWrites(bool on) { syncWrites_ = on; }
    bool IsVfp() const { return Version() == 0x30 || Version() == 0x31 || Version() == 0x32; }
    // True when the table needs a memo file: memo fields, or the header says so.
    bool NeedsMemo() const;

    // Every field, _NullFlags included, in record order.
    const std::vector<FieldDesc>& Fields() const { return fields_; }
    const FieldDesc* NullFlags() const { return nullFlags_ < 0 ? nullptr : &fields_[nullFlags_]; }
    // Field flags byte (0x01 system) by index.
    uint8_t FieldFlags(size_t i) const { return fieldFlags_[i]; }
    // Exact match on the stored (upper-case) name; -1 when none.
    int FindField(const std::string& upperName) const;
    // The resolver that key expressions use: any case; a name the header does not have is
    // looked up among the long field names of the table's database container (read on first
    // need), and a longer name is last tried cut to 10 characters.
    FieldResolver Resolver() const;

    // A record with every field empty: blanks for text-encoded fields, zeros for binary ones.
    void BlankRecord(uint8_t* rec) const;

    // Reads record recno (1 <= recno <= Count()) through the cache.
    Status ReadRecord(uint32_t recno, uint8_t* out);
    // The start of a cached record brought into the processor's cache ahead of its ReadRecord
    // (a walk's next record); nothing is read from the file.
    void PrefetchRecord(uint32_t recno) const {
        if (recno >= 1 && recno <= count_) cache_.Prefetch(RecordOffset(recno));
    }
    // Reads it from the file, bypassing and refreshing the cache.
    Status RereadRecord(uint32_t recno, uint8_t* out);
    // Reads it from the file as it is now, leaving the cache alone: what a positioned record of
    // a table that other processes may change is read with.
    Status ReadRecordFresh(uint32_t recno, uint8_t* out);
    // Rewrites record recno in place.
    Status WriteRecord(uint32_t recno, const uint8_t* rec);
    // Re-reads the record count (and the index generation) from the file; when the count
    // changed, the cache is dropped and what lies past the records is judged afresh (TailState).
    Status RefreshCount();
    // Re-reads the date and count: when another writer changed them, the cache is dropped.
    Status Revalidate();
    // Appends rec as record Count() + 1: the record and a new 0x1A first, then the new count,
    // today's date and the change counter + 1. The caller holds the header lock and has refreshed the count.
    Status AppendRecord(const uint8_t* rec);
    // Gives each autoincrement field of rec (VFP, field flags 0x0C) the next value its
    // descriptor holds, and advances that value by the field's step. The caller holds the
    // header lock (so two writers never take the same value).
    Status TakeAutoincrement(uint8_t* rec);
    // Holds rec as record Count() + 1 of the batch's run, in memory: Count() includes it, and
    // the reads return it, but the file holds it only after WriteRun.
    Status AppendToRun(const uint8_t* rec);
    bool RunPending() const { return !run_.empty(); }
    size_t RunBytes() const { return run_.size(); }
    // Writes the run out (invariant 7); one that fails takes the run back, from the file too.
    // The caller holds the header lock.
    Status WriteRun();
    // Undoes a failed append as far as the file allows: the earlier count back, and the file cut
    // back to the earlier records and their end marker.
    void UndoAppend(uint32_t count);
    // Stores today's date as the date of last update.
    Status WriteDate();
    // Sets or clears the structural-index flag (the lock offsets change with it).
    Status SetCdxFlag(bool on);
    void InvalidateCache() { cache_.Invalidate(); }

    Status LockHeader(bool wait);
    Status UnlockHeader();
    bool HeaderHeld() const { return headerDepth_ > 0; }
    Status LockRecord(uint32_t recno, bool wait);
    Status UnlockRecord(uint32_t recno);
    // The whole-table lock: while this handle holds it, no other handle locks a record, and this
    // one takes no record locks (they would overlap its own).
    Status LockTable(bool wait);
    Status UnlockTable();
    // The whole-table lock and the header lock in one call, for a handle that holds neither: the
    // header's byte adjoins the table's range in both schemes, so one range covers exactly the
    // bytes of the two. Either can then be released first; the range goes once neither is held (a
    // lock is released as it was taken, whole). HeaderHeld, RecordsCovered and the two unlocks
    // behave as after LockTable and LockHeader.
    Status LockTableAndHeader(bool wait);
    // Whether this handle's locks cover every record's lock now: the whole-table lock, or a joined
    // range kept for the header after the table's release.
    bool RecordsCovered() const { return tableHeld_ || joined_; }

    // What is wrong between the header and the file (for the integrity check).
    // leftover: when not empty, what a leftover (one record past the count) is named instead of
    // an interrupted append's bytes.
    Status HeaderProblems(std::vector<std::string>* problems, const std::string& leftover = "");

private:
    // Open's steps.
    Status ReadFixedHeader(uint64_t size, bool creating);
    void JudgeTail(uint64_t size);
    // Takes the header's count n against a file of size bytes (see Tail::kShort).
    Status AdoptCount(uint32_t n, uint64_t size);
    Status SyncWrites() { return syncWrites_ ? file_.SyncIfDirty() : Ok(); }
    Status ReadDescriptors(const std::vector<uint8_t>& hdr, uint32_t* end);
    Status CheckHeaderLength(const std::vector<uint8_t>& hdr) const;
    void AssignNullBits();
    uint64_t RecordOffset(uint32_t recno) const {
        return headerLength_ + static_cast<uint64_t>(recno - 1) * recordLength_;
    }
    uint64_t HeaderLockOffset() const { return HasCdxFlag() ? 0x7FFFFFFEull : 0x40000000ull; }
    uint64_t RecordLockOffset(uint32_t recno) const {
        return HasCdxFlag() ? 0x7FFFFFFEull - recno : 0x40000000ull + RecordOffset(recno);
    }

    // Reads a record again through the file functions where its first byte is no flag.
    Status CheckFlag(uint32_t recno, uint8_t* out);
    File file_{CB_PART_TABLE};
    BlockCache cache_;
    uint8_t header_[32] = {};
    uint32_t count_ = 0;
    uint32_t headerLength_ = 0;
    uint32_t recordLength_ = 0;
    uint64_t size_ = 0; // the file's size as of the last RefreshTail
    Tail tail_ = Tail::kClean;
    bool syncWrites_ = false;
    std::vector<FieldDesc> fields_;
    std::vector<uint8_t> fieldFlags_;
    int nullFlags_ = -1;
    std::vector<uint8_t> scratch_; // record + 0x1A for appends
    std::vector<uint8_t> run_;     // a batch's records not yet written, from record runFrom_ + 1
    uint32_t runFrom_ = 0;
    bool marked_ = false;        // this handle wrote the batch mark and has not cleared it
    uint8_t reserved24_[4] = {}; // bytes 24..27 as they were before the mark
    bool BatchMarked() const;
    // Reads a run's record (recno > runFrom_) when one is pending.
    bool ReadFromRun(uint32_t recno, uint8_t* out) const;
    // The long field names of the database container, by field (empty when none).
    void LoadLongNames() const;
    const cb_file_hooks* hooks_ = nullptr;
    std::string path_, backlink_;
    mutable bool longNamesLoaded_ = false;
    mutable std::vector<std::string> longNames_;
    // The bytes actually locked, so that an unlock matches its lock even when the locking
    // scheme changed in between (a structural index was added).
    uint64_t headerLocked_ = 0, recordLocked_ = 0, tableLocked_ = 0, tableLockLength_ = 0;
    int headerDepth_ = 0;    // how many takers hold the header lock
    bool tableHeld_ = false; // the whole-table lock is held
    // The table's range and the header's byte are locked as one range, [tableLocked_,
    // tableLocked_ + tableLockLength_), until both are released.
    bool joined_ = false;
    Status ReleaseJoined();
};

// Today's date as the header wants it: year % 100, month, day.
void TodayYmd(uint8_t out[3]);

} // namespace cbase

#endif
