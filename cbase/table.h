// One open table: the .DBF with its structural .CDX and its .FPT, the record buffer, the
// current position and the pending change. This is where the contract of the C API lives:
//
//   - The record buffer stands for the current record (recno 1..count), for no record (recno 0:
//     just opened, or after AppendStart), or for end of file (recno count + 1, blank).
//   - Assign, Blank and Delete change the buffer and make it a pending change. Every positioning
//     operation, Flush, AppendStart and Close first write a pending change, with its index keys,
//     when there is a valid current record, and drop it otherwise.
//   - The first change to a current record locks that record (FoxPro's record lock) and reads
//     it afresh from the file; the change applies to that copy, and the lock is held until the
//     write or the drop of the change.
//   - Every positioning operation reads the files' change markers and the records it lands on
//     afresh (see cbase.h for what a handle sees of other processes' writes).
//   - Positions along the selected tag (record order when none) never skip deleted records.
//   - Writes take FoxPro's locks in one order: the whole-table lock or a record's lock, then the
//     header lock, then the index lock (see cbase.h); they wait without limit unless told
//     otherwise, and never wait for a lock that comes before one they hold.
#ifndef CBASE_TABLE_H
#define CBASE_TABLE_H

#include <memory>
#include <string>
#include <vector>

#include "cbase/cdx.h"
#include "cbase/dbf.h"
#include "cbase/fpt.h"

namespace cbase {

struct TableOptions {
    const cb_file_hooks* hooks = nullptr;
    bool readOnly = false;
    bool lockWait = true;
    bool fsync = true;
    bool ordered = false;              // with fsync: each write that a later one relies on is synced first
    int indexMode = CB_INDEX_REQUIRED; // what Open does with a missing or damaged structural index
    bool creating = false;             // Create's own open of the table it is making
};

// One problem the integrity check found: the file it is in (CB_PART_*) and its one-line text.
struct CheckProblem {
    int part;
    std::string text;
};

class Table {
public:
    static Status Open(const TableOptions& opts, const std::string& path, std::unique_ptr<Table>* out);
    static Status Create(const TableOptions& opts, const std::string& path, const FIELD4INFO* fields,
                         int nFields, const TAG4INFO* tags, int nTags, std::unique_ptr<Table>* out);
    // Closes every file; writes the pending change first when writePending is set.
    Status Close(bool writePending);

    Dbf& dbf() { return dbf_; }
    Cdx* cdx() { return cdx_.get(); }
    // Why the structural index the header names is not open (ok when it is, or when there is
    // none): missing, damaged, or left aside by the open mode. Records are then not written
    // until TagAdd has made a new index.
    const Status& IndexProblem() const { return indexProblem_; }
    Fpt* fpt() { return fpt_.get(); }
    // The header's date, count, generation and change counter and the index's counter as the
    // files hold them now, and whether this handle holds a pending change (see d4change_marks);
    // nothing cached changes.
    Status ChangeMarks(uint32_t marks[CB_CHANGE_MARKS]);

    // ---- Position ----
    Status Top(int* result) { return Edge(false, result); }
    Status Bottom(int* result) { return Edge(true, result); }
    Status Skip(long count, int* result);
    // Moves like Skip but reads no change marker: index pages and records come through the
    // caches, which hold the files as the last positioning call saw them (or later). Damage it
    // meets is looked at again by a Skip of the same count.
    Status SkipCached(long count, int* result);
    Status Seek(const char* text, int* result);
    Status Go(long recno, int* result);
    uint32_t Recno() const { return recno_; }
    bool Eof() const { return eof_; }
    CdxTag* Selected() const { return selected_; }
    void Select(CdxTag* tag) { selected_ = tag; }

    // ---- The record buffer ----
    Status WritePending();
    void DropPending();
    bool Changed() const { return changed_; }
    Status AppendStart(bool useMemoEntries);
    // Blank, Delete and Assign are the first change to a current record or a later one; lock:
    // take the record lock and read the record afresh at the first (no lock: the change will be
    // dropped, as when the context holds an error). A failed lock or read changes nothing.
    Status Blank(bool lock = true);
    Status Delete(bool lock = true);
    bool Deleted() const { return rec_[0] == '*'; }
    Status Append();
    // Holds the header lock that every append takes, so that a caller can read the table and
    // append after it with no other handle's append in between; nests with the append's own.
    Status LockAppend();
    Status UnlockAppend();
    // The whole-table lock with the header lock (one range, one call), held until UnlockAll: a
    // batch. Appends under it write their record and count at once and keep their index keys in
    // memory, with the index lock held, until the batch is written out: by UnlockAll, Flush,
    // Close, or any operation other than an append (WritePending). Nests.
    Status LockAll();
    Status UnlockAll();
    bool InBatch() const { return tableLocks_ > 0; }
    Status Flush();
    // Field j (index into dbf().Fields()).
    Status FieldValue(size_t j, std::string& out);
    // Field j's text where it is the record buffer's own bytes (a C field, at its full width;
    // empty when NULL), without a copy: valid until the buffer changes. False for the other
    // types, whose text FieldValue makes.
    bool FieldBytes(size_t j, const char** text, size_t* len) const {
        const FieldDesc& f = dbf_.Fields()[j];
        if (f.type != 'C') return false;
        bool isNull = f.nullBit >= 0 && FieldNull(f, View(rec_.data()));
        *text = isNull ? "" : reinterpret_cast<const char*>(rec_.data() + f.offset);
        *len = isNull ? 0 : f.len;
        return true;
    }
    Status Assign(size_t j, const char* text, bool lock = true);
    bool IsNull(size_t j) const { return FieldNull(dbf_.Fields()[j], View(rec_.data())); }

    // ---- Index maintenance ----
    Status TagAdd(const TAG4INFO& info);
    Status Reindex();
    // A new structural index with exactly these tags in place of the old one (table_index.cpp).
    Status ReplaceIndex(const TAG4INFO* tags, int nTags);
    // Appends one problem per inconsistency found.
    Status Check(std::vector<CheckProblem>* problems);

private:
    RecordView View(const uint8_t* rec) const {
        return RecordView{rec, dbf_.RecordLength(), dbf_.NullFlags()};
    }
    // The record buffer, to change.
    RecordEdit Edit() { return RecordEdit{rec_.data(), rec_.size(), dbf_.NullFlags()}; }
    Status Edge(bool last, int* result);
    Status EdgeStep(bool last, int* result);
    Status SkipStep(long count, int* result);
    Status SeekStep(const char* text, int* result);
    Status GoStep(long recno, int* result);
    // Runs a positioning step after writing the pending change and refreshing (see Refresh);
    // damage it meets is looked at again under the locks before it is reported.
    template <class Step> Status Positioned(bool usesIndex, Step step);
    Status Load(uint32_t recno, const CdxTag* from);
    void SetEof();
    // Reads the change marker a positioning step relies on: the index's change counter when the
    // step walks a tag, else the table's date and count.
    Status Refresh(bool usesIndex);
    // Everything read afresh: the date and count, and the index's headers without cached pages;
    // *changed tells whether a change marker moved since it was last read.
    Status Resync(bool* changed);
    // record: the record buffer too (a step that may change it and then fail).
    void SavePlace(bool record = true);
    void RestorePlace();
    static void CopyCursor(CdxCursor& to, const CdxCursor& from, const CdxTag* tag);
    // The header and index locks for reading, which keep every writer out of the middle of an
    // append or an index update; a handle open read-only takes neither (*header, *index say
    // which it took).
    Status LockWriters(bool* header, bool* index);
    void UnlockWriters(bool header, bool index);
    // The first change to the current record: its lock and a fresh copy.
    Status BeginChange(bool lock);
    // The record's lock, waiting only when that keeps to the lock order.
    Status LockRecordInOrder(uint32_t recno);
    void ReleaseRecord();
    // The selected tag's position, in tag order (descending tags run backwards).
    Status TagEdge(bool last, bool* found);
    Status TagStep(int dir, bool* found);
    // A tag without FOR that is empty in a table with records has lost its keys: an error.
    Status EmptyTagsOk(CdxTag* only);
    // Makes cur_ stand for the current record in the selected tag.
    Status PlaceCursor();
    Status WriteRecord();
    // An edit's change to one tag: the record's old and new key, and whether each is in the tag.
    struct KeyChange {
        CdxTag* tag;
        bool oldIn, newIn;
        std::vector<uint8_t> oldKey, newKey;
    };
    // WriteRecord's steps, under its locks.
    Status EditedKeys(std::vector<KeyChange>* changes);
    Status WriteEdit(std::vector<KeyChange>& changes);
    // The pending change alone (WritePending first writes the batch out).
    Status WriteChange();
    // The batch's index keys, written with one commit; a commit that fails takes back the
    // batch's appends since the last one.
    Status WriteBatch();
    Status AppendBatched();
    // The keys of rec_ for every tag, in newKeys_; refuses a key a candidate tag holds.
    Status NewKeys();
    Status InsertKeys(uint32_t recno);
    // The appended record becomes current, with nothing pending.
    void Appended(uint32_t recno);
    Status SyncFiles();
    // The memo file, then the table, to the disk (when the options sync).
    Status SyncData();
    // Tells each file how to order its writes against a power cut (see SyncFiles).
    void OrderWrites();
    bool Ordered() const { return opts_.fsync && opts_.ordered; }
    // Refuses a count one past the records (Dbf::Tail::kShort) unless the index shows that the
    // last append never got that far.
    Status RefuseUnexplainedShortCount() const;
    Status ReindexLocked();
    Status ReplaceIndexLocked(const TAG4INFO* tags, int nTags);
    Status BuildIndex(const TAG4INFO* tags, int nTags);
    Status SwitchIndex(const std::string& building, const std::string& path, std::unique_ptr<Cdx>* old);
    void RepairInterrupted();
    // What becomes of the record one past the count (see table_write.cpp); why: the text that
    // names a leftover that is not simply cut.
    enum class Leftover { kNone, kCut, kCount, kKeep };
    Leftover JudgeLeftover(std::string* why);
    std::string TagHolding(const uint8_t* rec, uint32_t recno);
    Status SettleLeftover();
    Status RefuseKeptLeftover();
    Status RefuseIndexOutOfStep() const;
    std::string OutOfStepText() const;
    Status WriteMemos(uint8_t* rec);
    // The first record with a memo at or past block from, 0 when none.
    Status MemoUser(uint32_t from, uint32_t* recno);
    Status Readmit(CdxTag& tag, const uint8_t* key);
    Status EntriesOf(CdxTag& tag, CdxEntries* out);
    // The check's steps, under the locks of LockWriters.
    Status CheckLocked(std::vector<CheckProblem>* problems);
    // The index's part of it: its stamp, directory, free list and every tag.
    Status CheckIndex(uint32_t count, std::vector<std::string>* problems);
    Status CheckTagEntries(CdxTag& tag, uint32_t count, std::vector<std::string>* problems);
    Status CheckUniqueTag(CdxTag& tag, const std::string& label, uint32_t count, const CdxEntries& actual,
                          std::vector<std::string>* problems);
    Status CheckMemos(uint32_t count, std::vector<std::string>* problems);
    std::string Companion(const char* upperExt) const;
    Status OpenCompanion(const char* upperExt, bool isCdx);
    Status OpenIndex(const char* upperExt);
    // Refuses record writes while the structural index is not open.
    Status IndexWritable() const;
    bool LockWait() const { return opts_.lockWait; }

public:
    // Whether a lock held by another handle is waited for (the context's lockWaitForever, read
    // by each call).
    void SetLockWait(bool wait) { opts_.lockWait = wait; }

private:
    TableOptions opts_;
    std::string path_;
    Dbf dbf_;
    std::unique_ptr<Cdx> cdx_;
    std::unique_ptr<Fpt> fpt_;
    Status indexProblem_;
    std::string indexPath_; // the index file that failed to open, replaced by TagAdd
    std::vector<uint8_t> rec_, old_;
    std::vector<uint8_t> keyBuf_, keyBuf2_;
    uint32_t recno_ = 0;
    bool eof_ = false;
    int appendLocks_ = 0;    // d4lock_append calls not yet released
    int tableLocks_ = 0;     // d4lock_all calls not yet released
    uint32_t batchFrom_ = 0; // the record count when the batch's open index update began
    // Load reads through the table's block cache (SkipCached).
    bool cachedReads_ = false;
    struct NewKey {
        CdxTag* tag;
        bool in;
        std::vector<uint8_t> key;
    };
    std::vector<NewKey> newKeys_; // an append's keys, one per tag (kept to reuse their room)
    bool changed_ = false;
    CdxTag* selected_ = nullptr;
    CdxCursor cur_;
    const CdxTag* curTag_ = nullptr;    // the tag cur_ belongs to, nullptr when it is not valid
    std::vector<std::string> memoText_; // per field: text assigned to a memo field
    std::vector<char> memoSet_;
    uint32_t lockedRecno_ = 0; // the record whose lock the pending change holds, 0 when none
    // The place a positioning step started from, put back before the step runs again.
    struct Place {
        uint32_t recno = 0;
        bool eof = false;
        CdxCursor cur;
        const CdxTag* curTag = nullptr;
        bool hasRec = false;
        std::vector<uint8_t> rec;
    } saved_;
    std::vector<uint8_t> spare_; // a cached step's record on its way into rec_ (Load)
};

// A tag's key as text for messages: quoted when it is printable text, in hex otherwise.
std::string KeyText(const CdxTag& tag, const uint8_t* key);

} // namespace cbase

#endif
