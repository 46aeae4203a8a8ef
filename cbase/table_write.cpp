// The table's writes: the pending change, appends and edits with their index keys and locks,
// tag creation and reindexing.
#include "cbase/table.h"

#include <cstring>

namespace cbase {

namespace {

// Releases what a write took, in reverse order, whatever way the write ends.
struct WriteLocks {
    Dbf* dbf = nullptr;
    Cdx* cdx = nullptr;
    bool record = false, header = false;
    uint32_t recno = 0;
    ~WriteLocks() {
        if (cdx && cdx->InUpdate()) cdx->Abort();
        if (header) dbf->UnlockHeader();
        if (record) dbf->UnlockRecord(recno);
    }
};

} // namespace

void Table::DropPending() {
    changed_ = false;
    std::fill(memoSet_.begin(), memoSet_.end(), 0);
    ReleaseRecord();
}

void Table::ReleaseRecord() {
    if (lockedRecno_ == 0) return;
    dbf_.UnlockRecord(lockedRecno_);
    lockedRecno_ = 0;
}

// FoxPro's automatic record lock: the first change to a current record waits for (or, not
// waiting, fails on) its lock, and then takes the record as the file holds it, so that this
// change lands on every change another process wrote before it, and no other process writes
// the record until this one is written (WriteRecord) or dropped. A buffer that will not be
// written (a new record, end of file, a read-only table) takes no lock.
Status Table::BeginChange(bool lock) {
    if (changed_ || !lock || recno_ < 1 || eof_ || recno_ > dbf_.Count() || dbf_.file().ReadOnly())
        return Ok();
    // The whole-table lock already keeps every other handle off the record.
    if (!dbf_.RecordsCovered()) {
        CB_TRY(LockRecordInOrder(recno_));
        lockedRecno_ = recno_;
    }
    Status st = dbf_.ReadRecordFresh(recno_, rec_.data());
    if (!st.ok()) ReleaseRecord();
    return st;
}

// A record lock comes before the header lock (see the lock order in cbase.h). While this handle
// holds the header lock (d4lock_append), waiting for a record could wait for a handle that waits
// for the header: the record lock is then only tried, and a record another handle holds fails at
// once.
Status Table::LockRecordInOrder(uint32_t recno) {
    bool inOrder = !dbf_.HeaderHeld();
    Status st = dbf_.LockRecord(recno, LockWait() && inOrder);
    if (st.ok() || inOrder || st.code != CB_E_LOCK) return st;
    st.reason =
        "record " + std::to_string(recno) +
        " is locked by another handle, and this handle holds the append lock, which must not wait for a "
        "record: release the append lock first";
    return st;
}

Status Table::WritePending() {
    Status st = WriteBatch();
    if (!st.ok()) {
        DropPending();
        return st;
    }
    return WriteChange();
}

Status Table::WriteChange() {
    if (!changed_) return Ok();
    if (recno_ < 1 || eof_ || recno_ > dbf_.Count()) {
        DropPending();
        return Ok();
    }
    Status st = WriteRecord();
    DropPending();
    return st;
}

// The new memos, synced (when the options sync) before the record that refers to them is
// written: a disk may write the table's page back before the memo file's.
Status Table::WriteMemos(uint8_t* rec) {
    const auto& fields = dbf_.Fields();
    bool wrote = false;
    for (size_t j = 0; j < fields.size(); ++j) {
        if (!memoSet_[j]) continue;
        if (memoText_[j].empty()) {
            SetMemoBlock(fields[j], rec, 0);
            continue;
        }
        if (!fpt_) return Fail(CB_E_MEMO, dbf_.file(), "the table has no memo file");
        uint32_t block = 0;
        CB_TRY(fpt_->Write(memoText_[j], fields[j].type == 'M' ? 1 : 2, &block));
        SetMemoBlock(fields[j], rec, block);
        wrote = true;
    }
    return wrote && Ordered() ? fpt_->file().SyncIfDirty() : Ok();
}

// An edit: under the record, header and index locks, the new memos go to fresh blocks, the
// record is rewritten, then the index learns its new keys. Where it dies:
//   - in the memo writes: blocks past the memo file's next free one, or wasted ones; no
//     record refers to them, and the old memo is never overwritten;
//   - after the new generation (only when keys change), before the index's stamp: the stamp
//     differs from the header, so the next writer to open the table reindexes (the change is
//     then wholly there, or wholly absent when the record write did not happen);
//   - after the stamp, before the change counter (an edit of no key): the change is there, and
//     only a reader that reads the record again sees it;
//   - after that, before the date: the change is there with the old date.
// A failed index update (a full disk) puts the old record and generation back, so the table
// and its index still agree.
//
// The steps:
//   1. The record's lock (unless the first change or the batch holds it), then the header lock;
//      the count and the record as the file holds it, read afresh.
//   2. EditedKeys, under the index lock: what the edit changes in each tag.
//   3. The new memos; WriteEdit: the record, then the index.
//   4. The change counter (when no key changed) and the date.
Status Table::WriteRecord() {
    // A batch's keys go first, so that this edit's index update stands alone.
    CB_TRY(WriteBatch());
    WriteLocks locks;
    locks.dbf = &dbf_;
    // The lock the first change took is released with the others, however the write ends.
    if (lockedRecno_ == recno_) {
        locks.record = true;
        locks.recno = recno_;
        lockedRecno_ = 0;
    }
    if (dbf_.file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.file(), "the table is open read-only");
    CB_TRY(IndexWritable());
    if (!locks.record && !dbf_.RecordsCovered()) {
        CB_TRY(LockRecordInOrder(recno_));
        locks.record = true;
        locks.recno = recno_;
    }
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    CB_TRY(dbf_.RefuseDamagedTail());
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(RefuseKeptLeftover());
    CB_TRY(dbf_.RereadRecord(recno_, old_.data()));
    std::vector<KeyChange> changes;
    if (cdx_) {
        CB_TRY(cdx_->Begin(LockWait()));
        locks.cdx = cdx_.get();
        CB_TRY(EditedKeys(&changes));
    }
    CB_TRY(WriteMemos(rec_.data()));
    CB_TRY(WriteEdit(changes));
    // An edit that changed keys moved the counter with the generation; the index's counter has
    // moved after it since.
    if (changes.empty()) CB_TRY(dbf_.BumpChangeCount());
    CB_TRY(dbf_.WriteDate());
    if (!changes.empty()) curTag_ = nullptr;
    return Ok();
}

// The tags whose keys the edit changes (the record as the file holds it, old_, against the
// buffer), under the index lock; refuses an index out of step or with a tag that lost its keys, a
// changed key that cannot be computed, and a key a candidate tag holds for another record.
Status Table::EditedKeys(std::vector<KeyChange>* changes) {
    CB_TRY(RefuseIndexOutOfStep());
    CB_TRY(EmptyTagsOk(nullptr));
    for (auto& t : cdx_->Tags()) {
        CdxTag& tag = *t;
        size_t kl = tag.tree.keyLen;
        KeyChange ch{&tag, false, false, std::vector<uint8_t>(kl), std::vector<uint8_t>(kl)};
        CB_TRY(cdx_->RecordKey(tag, View(old_.data()), ch.oldKey.data(), &ch.oldIn, true));
        CB_TRY(cdx_->RecordKey(tag, View(rec_.data()), ch.newKey.data(), &ch.newIn, true));
        if (ch.oldIn == ch.newIn && (!ch.newIn || ch.oldKey == ch.newKey)) continue;
        if (tag.problem)
            return Fail(tag.problem, cdx_->file(), tag.problemText + ", and this change alters its key");
        if (tag.Candidate() && ch.newIn) {
            bool has = false;
            CB_TRY(cdx_->HasKey(tag, ch.newKey.data(), recno_, &has));
            if (has)
                return Fail(CB_E_UNIQUE, cdx_->file(),
                            "tag " + tag.name + " already holds the key " + KeyText(tag, ch.newKey.data()));
        }
        changes->push_back(std::move(ch));
    }
    return Ok();
}

// The record and then the index: a new generation first when keys change, the record rewritten,
// each changed tag's old entry out and new entry in, the commit. A failure puts the old record
// and generation back.
Status Table::WriteEdit(std::vector<KeyChange>& changes) {
    uint32_t oldGen = dbf_.Generation(), oldChanges = dbf_.ChangeCount();
    if (!changes.empty()) {
        CB_TRY(dbf_.BumpGeneration());
        // The new generation on the disk before the record: a disk that wrote the record back
        // first would leave a changed key under a stamp that still matches the table.
        Status synced = Ordered() ? dbf_.file().SyncIfDirty() : Ok();
        if (!synced.ok()) {
            dbf_.SetGeneration(oldGen, oldChanges);
            return synced;
        }
    }
    Status written = dbf_.WriteRecord(recno_, rec_.data());
    if (!written.ok()) {
        if (!changes.empty()) dbf_.SetGeneration(oldGen, oldChanges);
        return written;
    }
    if (!cdx_) return Ok();
    Status st;
    cdx_->SetStamp(dbf_.Count(), dbf_.Generation());
    for (KeyChange& ch : changes) {
        bool found = false;
        if (st.ok() && ch.oldIn) st = cdx_->Remove(*ch.tag, ch.oldKey.data(), recno_, &found);
        if (st.ok() && ch.newIn) st = cdx_->Insert(*ch.tag, ch.newKey.data(), recno_);
        if (st.ok() && found && ch.tag->Unique()) st = Readmit(*ch.tag, ch.oldKey.data());
    }
    if (st.ok()) st = cdx_->Commit();
    if (!st.ok()) {
        dbf_.WriteRecord(recno_, old_.data());
        if (!changes.empty()) dbf_.SetGeneration(oldGen, oldChanges);
    }
    return st;
}

// A unique tag holds the first record of each key. When that record's key changes, the next
// record with the old key (if any) takes its place, so that every key stays in the tag; only a
// scan of the table can find it.
Status Table::Readmit(CdxTag& tag, const uint8_t* key) {
    bool has = false;
    CB_TRY(cdx_->HasKey(tag, key, 0, &has));
    if (has) return Ok();
    std::vector<uint8_t> rec(dbf_.RecordLength()), k(tag.tree.keyLen);
    for (uint32_t r = 1; r <= dbf_.Count(); ++r) {
        if (r == recno_) continue;
        CB_TRY(dbf_.ReadRecord(r, rec.data()));
        bool in = false;
        CB_TRY(cdx_->RecordKey(tag, View(rec.data()), k.data(), &in));
        if (in && std::memcmp(k.data(), key, k.size()) == 0) return cdx_->Insert(tag, key, r);
    }
    return Ok();
}

Status Table::AppendStart(bool useMemoEntries) {
    // A batch stays open: the next append goes on with it.
    CB_TRY(WriteChange());
    const auto& fields = dbf_.Fields();
    for (size_t j = 0; j < fields.size(); ++j) {
        if (!IsMemoType(fields[j].type)) continue;
        uint32_t block = MemoBlock(fields[j], rec_.data());
        if (useMemoEntries && block != 0 && fpt_) {
            // The new record gets its own copy of the memo when it is appended.
            CB_TRY(fpt_->Read(block, &memoText_[j]));
            memoSet_[j] = 1;
        }
        SetMemoBlock(fields[j], rec_.data(), 0);
    }
    recno_ = 0;
    eof_ = false;
    curTag_ = nullptr;
    changed_ = false;
    return Ok();
}

Status Table::Blank(bool lock) {
    CB_TRY(BeginChange(lock));
    dbf_.BlankRecord(rec_.data());
    std::fill(memoSet_.begin(), memoSet_.end(), 0);
    changed_ = true;
    return Ok();
}

Status Table::Delete(bool lock) {
    CB_TRY(BeginChange(lock));
    rec_[0] = '*';
    changed_ = true;
    return Ok();
}

// An append: under the header lock the count is read afresh, the new memos go to fresh
// blocks, the record and its 0x1A go past the counted ones, the count makes it part of the
// table, then its keys go into every tag and the index's stamp takes the new count. Where it
// dies:
//   - in the memo writes: unreferenced memo blocks (see WriteRecord);
//   - after the record, before the count: one record past the count, a leftover that the next
//     writer to open the table cuts off (the append is wholly absent);
//   - after the count, before the stamp: the stamp counts one record less than the header, so
//     the next writer to open the table reindexes (the append is wholly there).
// Should the index update fail, the count is put back, so the table and its index still agree.
// The file's size is read again only when the count moved (RefreshCount): while it stands, no
// append went past it but a leftover, which this one overwrites.
Status Table::Append() {
    if (dbf_.file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.file(), "the table is open read-only");
    CB_TRY(IndexWritable());
    // Every key must be computable before anything is locked or written.
    if (cdx_)
        for (auto& t : cdx_->Tags())
            if (t->problem) return Fail(t->problem, cdx_->file(), t->problemText);
    if (tableLocks_ > 0) return AppendBatched();
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(dbf_.ClearInterruptedBatch());
    CB_TRY(dbf_.RefuseDamagedTail());
    CB_TRY(RefuseKeptLeftover());
    CB_TRY(dbf_.TakeAutoincrement(rec_.data()));
    if (cdx_) {
        CB_TRY(cdx_->Begin(LockWait()));
        locks.cdx = cdx_.get();
        CB_TRY(RefuseIndexOutOfStep());
        CB_TRY(EmptyTagsOk(nullptr));
        CB_TRY(NewKeys());
    }
    CB_TRY(WriteMemos(rec_.data()));
    uint32_t oldCount = dbf_.Count();
    Status st = dbf_.AppendRecord(rec_.data());
    uint32_t recno = dbf_.Count();
    if (st.ok() && cdx_) {
        st = InsertKeys(recno);
        if (st.ok()) st = cdx_->Commit();
    }
    if (!st.ok()) {
        dbf_.UndoAppend(oldCount);
        return st;
    }
    Appended(recno);
    return Ok();
}

// An append inside a batch: the header lock has been held since LockAll read the count, and the
// index update the batch's first append began (under the index lock) stays open; the record
// joins the batch's run in memory, which the write-out (WriteBatch) writes before the index.
// Only memos (fresh blocks) and autoincrement values are written here. A failed index insert
// takes back every append of the open update, so the table and its index still agree. A run
// past kRunLimit is written out early; the index update stays open.
Status Table::AppendBatched() {
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    CB_TRY(dbf_.RefuseDamagedTail());
    CB_TRY(dbf_.TakeAutoincrement(rec_.data()));
    if (cdx_) {
        if (!cdx_->InUpdate()) {
            CB_TRY(cdx_->Begin(LockWait()));
            Status st = RefuseIndexOutOfStep();
            if (st.ok()) st = EmptyTagsOk(nullptr);
            if (!st.ok()) {
                cdx_->Abort();
                return st;
            }
            batchFrom_ = dbf_.Count();
        }
        CB_TRY(NewKeys());
    }
    CB_TRY(WriteMemos(rec_.data()));
    CB_TRY(dbf_.AppendToRun(rec_.data()));
    uint32_t recno = dbf_.Count();
    Status st = cdx_ ? InsertKeys(recno) : Ok();
    constexpr size_t kRunLimit = 8u << 20;
    if (st.ok() && dbf_.RunBytes() >= kRunLimit) st = dbf_.WriteRun();
    if (!st.ok()) {
        // Without an index only the run's write-out fails, and it takes the run back itself.
        if (cdx_) {
            cdx_->Abort();
            dbf_.UndoAppend(batchFrom_);
        }
        return st;
    }
    Appended(recno);
    return Ok();
}

void Table::Appended(uint32_t recno) {
    recno_ = recno;
    eof_ = false;
    curTag_ = nullptr;
    DropPending();
}

Status Table::NewKeys() {
    auto& tags = cdx_->Tags();
    newKeys_.resize(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        CdxTag& t = *tags[i];
        NewKey& k = newKeys_[i];
        k.tag = &t;
        k.key.resize(t.tree.keyLen);
        CB_TRY(cdx_->RecordKey(t, View(rec_.data()), k.key.data(), &k.in));
        if (!k.in || !t.Candidate()) continue;
        bool has = false;
        CB_TRY(cdx_->HasKey(t, k.key.data(), 0, &has));
        if (has)
            return Fail(CB_E_UNIQUE, cdx_->file(),
                        "tag " + t.name + " already holds the key " + KeyText(t, k.key.data()));
    }
    return Ok();
}

Status Table::InsertKeys(uint32_t recno) {
    cdx_->SetStamp(recno, dbf_.Generation());
    for (NewKey& k : newKeys_)
        if (k.in) CB_TRY(cdx_->Insert(*k.tag, k.key.data(), recno));
    return Ok();
}

Status Table::LockAppend() {
    // A read-only table never appends; its Append reports that.
    if (dbf_.file().ReadOnly()) return Ok();
    CB_TRY(dbf_.LockHeader(LockWait()));
    ++appendLocks_;
    return Ok();
}

Status Table::UnlockAppend() {
    if (appendLocks_ == 0) return Ok();
    --appendLocks_;
    return dbf_.UnlockHeader();
}

// The count and the file's size are read once, under both locks; the batch's appends trust them
// until UnlockAll, since no other handle can append, lock a record or update the index while the
// locks are held. The whole-table lock and the header lock come as one range in one call (the
// lock order in cbase.h); a handle that already holds the header lock (d4lock_append) only tries
// the table lock, and fails at once when another handle holds a record, holding nothing more
// than before.
Status Table::LockAll() {
    // A read-only table never appends; its Append reports that.
    if (dbf_.file().ReadOnly()) return Ok();
    CB_TRY(WritePending());
    if (tableLocks_ > 0) {
        CB_TRY(dbf_.LockHeader(LockWait()));
        ++tableLocks_;
        return Ok();
    }
    bool inOrder = !dbf_.HeaderHeld();
    Status st = inOrder ? dbf_.LockTableAndHeader(LockWait()) : dbf_.LockTable(false);
    if (!st.ok()) {
        if (!inOrder && st.code == CB_E_LOCK)
            st.reason =
                "another handle holds a record lock, and this handle holds the append lock, which must "
                "not wait for the table lock: release the append lock first";
        return st;
    }
    if (!inOrder) st = dbf_.LockHeader(LockWait());
    if (st.ok()) {
        st = dbf_.RefreshCount();
        if (st.ok()) st = dbf_.RefreshTail();
        if (st.ok()) st = SettleLeftover();
        if (!st.ok()) dbf_.UnlockHeader();
    }
    if (!st.ok()) {
        dbf_.UnlockTable();
        return st;
    }
    ++tableLocks_;
    return Ok();
}

Status Table::UnlockAll() {
    if (tableLocks_ == 0) return Ok();
    Status st = tableLocks_ == 1 ? WriteBatch() : Ok();
    if (--tableLocks_ == 0) {
        Status u = dbf_.UnlockTable();
        if (st.ok()) st = u;
    }
    Status h = dbf_.UnlockHeader();
    return st.ok() ? h : st;
}

// The run of records first (Dbf::WriteRun: dying there leaves the batch wholly absent once the
// next writer opens the table), then the index. Dying in the commit leaves the index as its
// steps say (Cdx::Commit), with a stamp that counts fewer records than the header until the
// last write: the next writer to open the table reindexes. A write-out that fails puts the
// index back, and the batch's appends since its last write-out are cut off.
Status Table::WriteBatch() {
    if (tableLocks_ == 0) return Ok();
    bool update = cdx_ && cdx_->InUpdate();
    Status st = dbf_.WriteRun();
    if (!update) return st;
    if (st.ok())
        st = cdx_->Commit();
    else
        cdx_->Abort();
    curTag_ = nullptr;
    if (!st.ok()) dbf_.UndoAppend(batchFrom_);
    return st;
}

Status Table::Flush() {
    CB_TRY(WritePending());
    return SyncFiles();
}

// The memo file first, so that no durable record points at a memo that is not; the table next;
// the index last. A power cut between two syncs leaves: new memos without records (wasted
// blocks); or the table ahead of the index, whose stamp then differs from the header, so the
// next writer to open the table reindexes.
//
// A disk may also write a file's unsynced pages back in any order, long before the flush. In
// the ordered mode (CB_FSYNC_ORDERED) the writes that others rely on are therefore synced apart
// as they are made (OrderWrites): a memo's
// blocks before the next free block moves past them, and the memo file before the record that
// refers to it (WriteMemos); the memo file and the table before an index update's pages, and
// those pages before the stamp that says the index matches the table (Cdx::SetWriteOrder); a
// batch's mark, records and count (Dbf::WriteRun); an append's record before its count
// (Dbf::AppendRecord). A reindex syncs its switches before the pages they free whenever it syncs
// (Cdx::Rebuild). What is left unordered within a file is what the open mends: a record past
// the count, a stamp that differs from the table, and (in the default mode) a count one past
// the records that the index does not count either.
Status Table::SyncFiles() {
    if (!opts_.fsync) return Ok();
    CB_TRY(SyncData());
    if (cdx_) CB_TRY(cdx_->file().SyncIfDirty());
    return Ok();
}

Status Table::SyncData() {
    if (!opts_.fsync) return Ok();
    if (fpt_) CB_TRY(fpt_->file().SyncIfDirty());
    return dbf_.file().SyncIfDirty();
}

void Table::OrderWrites() {
    dbf_.SetSyncWrites(Ordered());
    if (fpt_) fpt_->SetSyncWrites(Ordered());
    if (cdx_) cdx_->SetWriteOrder(Ordered(), [this] { return Ordered() ? SyncData() : Ok(); });
}

Status Table::FieldValue(size_t j, std::string& out) {
    const FieldDesc& f = dbf_.Fields()[j];
    out.clear();
    if (!IsMemoType(f.type)) {
        FieldText(f, View(rec_.data()), out);
        return Ok();
    }
    if (memoSet_[j]) {
        out = memoText_[j];
        return Ok();
    }
    if (FieldNull(f, View(rec_.data()))) return Ok();
    uint32_t block = MemoBlock(f, rec_.data());
    if (block == 0) return Ok();
    if (!fpt_) return Fail(CB_E_MEMO, dbf_.file(), "the table has no memo file");
    return fpt_->Read(block, &out);
}

Status Table::Assign(size_t j, const char* text, bool lock) {
    CB_TRY(BeginChange(lock));
    const FieldDesc& f = dbf_.Fields()[j];
    if (IsMemoType(f.type)) {
        memoText_[j] = text ? text : "";
        memoSet_[j] = 1;
        SetFieldNull(f, Edit(), false);
    } else {
        FieldAssign(f, Edit(), text);
    }
    changed_ = true;
    return Ok();
}

Status Table::TagAdd(const TAG4INFO& info) {
    if (dbf_.file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.file(), "the table is open read-only");
    if (info.name == nullptr || info.expr == nullptr)
        return Fail(CB_E_PARAM, dbf_.Name(), "a tag needs a name and an expression");
    CB_TRY(WritePending());
    CdxTagDef def;
    def.name = info.name;
    def.expr = info.expr;
    def.forExpr = info.forExpr ? info.forExpr : "";
    def.options = static_cast<uint8_t>(0x60 | (info.unique ? kCdxUnique : 0));
    def.descending = info.descending != 0;
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    bool created = false;
    if (!cdx_) {
        // A lost index (missing, damaged or left aside) is replaced by the new one.
        std::string path = indexPath_.empty() ? Companion("CDX") : indexPath_;
        CB_TRY(Cdx::CreateEmpty(opts_.hooks, path, opts_.fsync));
        auto c = std::make_unique<Cdx>();
        CB_TRY(c->Open(opts_.hooks, path, false, dbf_.Resolver()));
        cdx_ = std::move(c);
        OrderWrites();
        created = true;
    }
    std::unique_ptr<CdxTag> tag;
    CdxEntries entries;
    Status st = cdx_->MakeTag(def, dbf_.Resolver(), &tag);
    if (st.ok()) st = EntriesOf(*tag, &entries);
    // The new generation goes first, so that dying in the index's update leaves a stamp that
    // differs from the header (see Reindex).
    uint32_t oldGen = dbf_.Generation(), oldChanges = dbf_.ChangeCount();
    if (st.ok()) st = cdx_->Begin(LockWait());
    if (st.ok()) {
        locks.cdx = cdx_.get();
        st = dbf_.BumpGeneration();
    }
    if (st.ok()) {
        cdx_->SetStamp(dbf_.Count(), dbf_.Generation());
        st = cdx_->AddTag(std::move(tag), entries);
    }
    if (st.ok()) st = cdx_->Commit();
    if (!st.ok() && dbf_.Generation() != oldGen) dbf_.SetGeneration(oldGen, oldChanges);
    // The header flag is set only once the index is complete; dying before leaves an index
    // file that the table does not refer to.
    if (st.ok() && created) st = dbf_.SetCdxFlag(true);
    if (!st.ok() && created) {
        cdx_->Close();
        cdx_.reset();
    }
    if (st.ok()) indexProblem_ = Ok();
    return st;
}

// A reindex also cuts off an interrupted append's leftover. Then, when there is an index: a
// new generation in the table's header, and the index rewritten in place with the stamp of that
// generation written last (see Cdx::Rebuild). Dying anywhere before the stamp leaves a stamp
// that differs from the header: the next writer to open the table reindexes again.
Status Table::Reindex() {
    if (!indexProblem_.ok())
        return InPart(CB_PART_INDEX, Fail(CB_E_INDEX, indexProblem_.cause, indexProblem_.file,
                                          "the structural index is not open (" + indexProblem_.reason +
                                              "), so its tags are unknown; add them again to rebuild it"));
    if (dbf_.file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.file(), "the table is open read-only");
    CB_TRY(WritePending());
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    return ReindexLocked();
}

Status Table::ReindexLocked() {
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(dbf_.RefreshTail());
    CB_TRY(dbf_.RefuseDamagedTail());
    CB_TRY(SettleLeftover());
    if (!cdx_) return Ok();
    if (cdx_->file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, cdx_->file(), "the file is open read-only");
    std::vector<CdxEntries> all;
    for (auto& t : cdx_->Tags()) {
        if (t->problem)
            return Fail(t->problem, cdx_->file(), t->problemText + "; the index cannot be rebuilt");
        all.emplace_back();
        CB_TRY(EntriesOf(*t, &all.back()));
    }
    CB_TRY(dbf_.BumpGeneration());
    CB_TRY(cdx_->Rebuild(all, CdxStamp{true, dbf_.Count(), dbf_.Generation()}, LockWait(), opts_.fsync,
                         dbf_.Resolver()));
    curTag_ = nullptr;
    return Ok();
}

// A leftover the index may know is never overwritten: an append would write over it, and an
// edit's new stamp would lose the evidence. Only a leftover judged so costs the look.
Status Table::RefuseKeptLeftover() {
    if (dbf_.TailState() != Dbf::Tail::kLeftover) return Ok();
    std::string why;
    if (JudgeLeftover(&why) != Leftover::kKeep) return Ok();
    return Fail(CB_E_DATA, dbf_.file(), why);
}

Status Table::RefuseIndexOutOfStep() const {
    const CdxStamp& s = cdx_->Stamp();
    if (s.Matches(dbf_.Count(), dbf_.Generation())) return Ok();
    return Fail(CB_E_INDEX, cdx_->file(), OutOfStepText());
}

// At one generation, a table ahead of its index is all the engine can tell: records were added
// that the index does not hold (an append that died before its keys, or another program that
// appends without updating the index look the same). Any other difference is a write of ours cut
// short between the two files.
std::string Table::OutOfStepText() const {
    const CdxStamp& s = cdx_->Stamp();
    if (s.gen == dbf_.Generation() && s.count < dbf_.Count())
        return "the table has " + std::to_string(dbf_.Count() - s.count) +
               (dbf_.Count() - s.count == 1 ? " record" : " records") +
               " the index does not hold (the index matches " + std::to_string(s.count) +
               " records, the table holds " + std::to_string(dbf_.Count()) +
               "); a reindex brings it up to date";
    return "the index matches " + std::to_string(s.count) + " records at generation " +
           std::to_string(s.gen) + ", the table holds " + std::to_string(dbf_.Count()) + " at generation " +
           std::to_string(dbf_.Generation()) + ": a write was interrupted; a reindex repairs it";
}

// What lies one record past the count and what the index knows of it. An append writes its
// record, then its count, then its keys and the index's stamp; so a leftover that the index
// neither counts nor holds a key of is an append that died before its count, and is cut off.
// A count lowered by damage looks the same from the table alone, but its record is one the
// index counts (the stamp counts it at the header's generation: the count is raised again) or
// holds a key of (the evidence is not clear: the record is kept and writes refuse). A table
// without any structural index has only the append's order to go by: its leftover is cut.
Table::Leftover Table::JudgeLeftover(std::string* why) {
    if (dbf_.TailState() != Dbf::Tail::kLeftover) return Leftover::kNone;
    uint32_t count = dbf_.Count(), recno = count + 1;
    std::string rec = "record " + std::to_string(recno) + " follows the last counted record (" +
                      std::to_string(count) + ")";
    if (!cdx_) {
        if (!dbf_.HasCdxFlag()) return Leftover::kCut;
        *why = rec +
               ", and the structural index, which would tell an interrupted append from a damaged count, "
               "is not open; the record is kept and writes are refused";
        return Leftover::kKeep;
    }
    std::vector<uint8_t> bytes(dbf_.RecordLength());
    bool whole = false;
    // The index as it stands: what another writer committed since it was last read counts.
    if (!cdx_->Revalidate().ok()) {
        *why = rec + ", and the index cannot be read to tell an interrupted append from a damaged count";
        return Leftover::kKeep;
    }
    const CdxStamp& s = cdx_->Stamp();
    bool counted = s.present && s.count >= recno;
    if (!dbf_.ReadLeftover(bytes.data(), &whole).ok()) whole = false;
    if (counted && whole && s.count == recno && s.gen == dbf_.Generation()) {
        *why = rec +
               ", and the index counts it: the record count is one too low; the next writer's open counts "
               "the record again";
        return Leftover::kCount;
    }
    std::string tag;
    if (whole && !counted) tag = TagHolding(bytes.data(), recno);
    if (!counted && tag.empty()) return Leftover::kCut;
    *why = rec +
           (counted ? ", and the index counts " + std::to_string(s.count) + " records"
                    : ", and tag " + tag + " holds its key") +
           ": the record count may be damaged; the record is kept, and writes are refused so that "
           "nothing overwrites it";
    return Leftover::kKeep;
}

// The first tag that holds an entry of record recno under the key rec gives it ("" when none,
// or when its keys cannot be made).
std::string Table::TagHolding(const uint8_t* rec, uint32_t recno) {
    for (auto& t : cdx_->Tags()) {
        CdxTag& tag = *t;
        if (tag.problem) continue;
        std::vector<uint8_t> key(tag.tree.keyLen);
        bool in = false, found = false;
        CdxCursor c;
        if (!cdx_->RecordKey(tag, View(rec), key.data(), &in).ok() || !in) continue;
        if (!cdx_->Seek(tag, key.data(), key.size(), recno, false, &c, &found).ok()) continue;
        if (found && c.recno == recno && std::memcmp(c.key, key.data(), key.size()) == 0) return tag.name;
    }
    return "";
}

// Under the header lock, with the tail judged afresh: an interrupted batch or append is cut
// off, a record the index counts is counted again, and one the index may know refuses.
Status Table::SettleLeftover() {
    std::string why;
    switch (JudgeLeftover(&why)) {
    case Leftover::kNone:
    case Leftover::kCut: return dbf_.ClearLeftover();
    case Leftover::kCount: return dbf_.CountLeftover();
    case Leftover::kKeep:
    default: return Fail(CB_E_DATA, dbf_.file(), why);
    }
}

Status Table::RefuseUnexplainedShortCount() const {
    if (dbf_.TailState() != Dbf::Tail::kShort) return Ok();
    uint32_t counted = dbf_.Count() + 1;
    if (cdx_ && cdx_->Stamp().present && cdx_->Stamp().count < counted) return Ok();
    return Fail(CB_E_DATA, dbf_.file(),
                "the header counts " + std::to_string(counted) + " records but the file holds only " +
                    std::to_string(dbf_.Count()) + ", and nothing shows an append that never got that far");
}

// What a writer that died halfway leaves (see Append, WriteRecord, Reindex): one record past the
// count, a count one past the records (an append's header on the disk before its record), a memo
// file whose next free block lies past its end (a memo's header on the disk before its blocks), or
// an index whose stamp differs from the header. A handle that can write repairs them under the
// header lock, where no live writer is halfway (SettleLeftover: a record the index knows is never
// cut); a read-only one leaves them to the check. A repair that cannot be made (the lock is taken
// and waiting is off, keys that cannot be computed, a record kept) leaves the table as it is:
// writes then refuse.
void Table::RepairInterrupted() {
    bool stale = cdx_ && !cdx_->Stamp().Matches(dbf_.Count(), dbf_.Generation());
    Dbf::Tail tail = dbf_.TailState();
    bool memoPast = false;
    if (fpt_ && !fpt_->NextFreePastEnd(&memoPast).ok()) memoPast = false;
    if (!stale && !memoPast && tail != Dbf::Tail::kLeftover && tail != Dbf::Tail::kBatch &&
        tail != Dbf::Tail::kShort)
        return;
    if (dbf_.file().ReadOnly()) return;
    WriteLocks locks;
    locks.dbf = &dbf_;
    if (!dbf_.LockHeader(LockWait()).ok()) return;
    locks.header = true;
    if (fpt_ && !fpt_->MendNextFree().ok()) return;
    if (!dbf_.RefreshCount().ok() || !dbf_.RefreshTail().ok() || dbf_.TailState() == Dbf::Tail::kDamaged)
        return;
    if (cdx_ && !cdx_->Revalidate().ok()) return;
    if (!SettleLeftover().ok()) return;
    stale = cdx_ && !cdx_->Stamp().Matches(dbf_.Count(), dbf_.Generation());
    if (stale) ReindexLocked();
}

} // namespace cbase
