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
}

Status Table::WritePending() {
    if (!changed_) return Ok();
    if (recno_ < 1 || eof_ || recno_ > dbf_.Count()) {
        DropPending();
        return Ok();
    }
    Status st = WriteRecord();
    DropPending();
    return st;
}

Status Table::WriteMemos(uint8_t* rec) {
    const auto& fields = dbf_.Fields();
    for (size_t j = 0; j < fields.size(); ++j) {
        if (!memoSet_[j]) continue;
        if (memoText_[j].empty()) {
            SetMemoBlock(fields[j], rec, 0);
            continue;
        }
        if (!fpt_) return Fail(CB_E_MEMO, dbf_.Name(), "the table has no memo file");
        uint32_t block = 0;
        CB_TRY(fpt_->Write(memoText_[j], fields[j].type == 'M' ? 1 : 2, &block));
        SetMemoBlock(fields[j], rec, block);
    }
    return Ok();
}

// An edit: under the record, header and index locks, the record is rewritten, then the index
// learns its new keys. Dying in between leaves an index behind its record, which the integrity
// check reports and a reindex repairs; a failed index update (a full disk) puts the old record
// back, so the table and its index still agree.
Status Table::WriteRecord() {
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.Name(), "the table is open read-only");
    CB_TRY(IndexWritable());
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockRecord(recno_, LockWait()));
    locks.record = true;
    locks.recno = recno_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    CB_TRY(dbf_.RereadRecord(recno_, old_.data()));
    struct Change {
        CdxTag* tag;
        bool oldIn, newIn;
        std::vector<uint8_t> oldKey, newKey;
    };
    std::vector<Change> changes;
    if (cdx_) {
        CB_TRY(cdx_->Begin(LockWait()));
        locks.cdx = cdx_.get();
        CB_TRY(EmptyTagsOk(nullptr));
        for (auto& t : cdx_->Tags()) {
            CdxTag& tag = *t;
            size_t kl = tag.tree.keyLen;
            Change ch{&tag, false, false, std::vector<uint8_t>(kl), std::vector<uint8_t>(kl)};
            CB_TRY(cdx_->RecordKey(tag, View(old_.data()), ch.oldKey.data(), &ch.oldIn, true));
            CB_TRY(cdx_->RecordKey(tag, View(rec_.data()), ch.newKey.data(), &ch.newIn, true));
            if (ch.oldIn == ch.newIn && (!ch.newIn || ch.oldKey == ch.newKey)) continue;
            if (tag.problem)
                return Fail(tag.problem, cdx_->Name(), tag.problemText + ", and this change alters its key");
            if (tag.Candidate() && ch.newIn) {
                bool has = false;
                CB_TRY(cdx_->HasKey(tag, ch.newKey.data(), recno_, &has));
                if (has)
                    return Fail(CB_E_UNIQUE, cdx_->Name(),
                                "tag " + tag.name + " already holds the key " + KeyText(tag, ch.newKey.data()));
            }
            changes.push_back(std::move(ch));
        }
    }
    CB_TRY(WriteMemos(rec_.data()));
    CB_TRY(dbf_.WriteRecord(recno_, rec_.data()));
    if (cdx_) {
        Status st;
        for (Change& ch : changes) {
            bool found = false;
            if (st.ok() && ch.oldIn) st = cdx_->Remove(*ch.tag, ch.oldKey.data(), recno_, &found);
            if (st.ok() && ch.newIn) st = cdx_->Insert(*ch.tag, ch.newKey.data(), recno_);
            if (st.ok() && found && ch.tag->Unique()) st = Readmit(*ch.tag, ch.oldKey.data());
        }
        if (st.ok()) st = cdx_->Commit();
        if (!st.ok()) {
            dbf_.WriteRecord(recno_, old_.data());
            return st;
        }
    }
    CB_TRY(dbf_.WriteDate());
    if (!changes.empty()) curTag_ = nullptr;
    return Ok();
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
    CB_TRY(WritePending());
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

void Table::Blank() {
    dbf_.BlankRecord(rec_.data());
    std::fill(memoSet_.begin(), memoSet_.end(), 0);
    changed_ = true;
}

void Table::Delete() {
    rec_[0] = '*';
    changed_ = true;
}

// An append: under the header lock the count is read afresh, the record goes to the end of
// the file, then its keys into every tag. Should the index update fail, the count is put back,
// so the table and its index still agree.
Status Table::Append() {
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.Name(), "the table is open read-only");
    CB_TRY(IndexWritable());
    // Every key must be computable before anything is locked or written.
    if (cdx_)
        for (auto& t : cdx_->Tags())
            if (t->problem) return Fail(t->problem, cdx_->Name(), t->problemText);
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(dbf_.TakeAutoincrement(rec_.data()));
    struct Key {
        CdxTag* tag;
        bool in;
        std::vector<uint8_t> key;
    };
    std::vector<Key> keys;
    if (cdx_) {
        CB_TRY(cdx_->Begin(LockWait()));
        locks.cdx = cdx_.get();
        CB_TRY(EmptyTagsOk(nullptr));
        for (auto& t : cdx_->Tags()) {
            Key k{t.get(), false, std::vector<uint8_t>(t->tree.keyLen)};
            CB_TRY(cdx_->RecordKey(*t, View(rec_.data()), k.key.data(), &k.in));
            if (k.in && t->Candidate()) {
                bool has = false;
                CB_TRY(cdx_->HasKey(*t, k.key.data(), 0, &has));
                if (has)
                    return Fail(CB_E_UNIQUE, cdx_->Name(), "tag " + t->name + " already holds the key " + KeyText(*t, k.key.data()));
            }
            keys.push_back(std::move(k));
        }
    }
    CB_TRY(WriteMemos(rec_.data()));
    uint32_t oldCount = dbf_.Count();
    Status st = dbf_.AppendRecord(rec_.data());
    uint32_t recno = dbf_.Count();
    if (st.ok() && cdx_) {
        for (Key& k : keys)
            if (st.ok() && k.in) st = cdx_->Insert(*k.tag, k.key.data(), recno);
        if (st.ok()) st = cdx_->Commit();
    }
    if (!st.ok()) {
        dbf_.UndoAppend(oldCount);
        return st;
    }
    recno_ = recno;
    eof_ = false;
    curTag_ = nullptr;
    DropPending();
    return Ok();
}

Status Table::Flush() {
    CB_TRY(WritePending());
    if (!opts_.fsync) return Ok();
    CB_TRY(dbf_.file().SyncIfDirty());
    if (fpt_) CB_TRY(fpt_->file().SyncIfDirty());
    if (cdx_) CB_TRY(cdx_->file().SyncIfDirty());
    return Ok();
}

Status Table::FieldValue(size_t j, std::string& out) {
    const FieldDesc& f = dbf_.Fields()[j];
    out.clear();
    if (!IsMemoType(f.type)) {
        FieldText(f, rec_.data(), dbf_.NullFlags(), out);
        return Ok();
    }
    if (memoSet_[j]) {
        out = memoText_[j];
        return Ok();
    }
    if (FieldNull(f, rec_.data(), dbf_.NullFlags())) return Ok();
    uint32_t block = MemoBlock(f, rec_.data());
    if (block == 0) return Ok();
    if (!fpt_) return Fail(CB_E_MEMO, dbf_.Name(), "the table has no memo file");
    return fpt_->Read(block, &out);
}

void Table::Assign(size_t j, const char* text) {
    const FieldDesc& f = dbf_.Fields()[j];
    if (IsMemoType(f.type)) {
        memoText_[j] = text ? text : "";
        memoSet_[j] = 1;
        SetFieldNull(f, rec_.data(), dbf_.NullFlags(), false);
    } else {
        FieldAssign(f, rec_.data(), dbf_.NullFlags(), text);
    }
    changed_ = true;
}

Status Table::TagAdd(const TAG4INFO& info) {
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.Name(), "the table is open read-only");
    if (info.name == nullptr || info.expr == nullptr) return Fail(CB_E_PARAM, dbf_.Name(), "a tag needs a name and an expression");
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
        CB_TRY(Cdx::CreateEmpty(opts_.hooks, path));
        auto c = std::make_unique<Cdx>();
        CB_TRY(c->Open(opts_.hooks, path, false, dbf_.Resolver()));
        cdx_ = std::move(c);
        created = true;
    }
    std::unique_ptr<CdxTag> tag;
    CdxEntries entries;
    Status st = cdx_->MakeTag(def, dbf_.Resolver(), &tag);
    if (st.ok()) st = EntriesOf(*tag, &entries);
    if (st.ok()) st = cdx_->Begin(LockWait());
    if (st.ok()) {
        locks.cdx = cdx_.get();
        st = cdx_->AddTag(std::move(tag), entries);
    }
    if (st.ok()) st = cdx_->Commit();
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

// The index is rewritten in place (see Cdx::Rebuild: dying halfway leaves an index that
// the check rejects and another reindex repairs); the table is only read.
Status Table::Reindex() {
    if (!indexProblem_.ok())
        return Fail(CB_E_INDEX, indexProblem_.cause, indexProblem_.file,
                    "the structural index is not open (" + indexProblem_.reason +
                        "), so its tags are unknown; add them again to rebuild it");
    if (!cdx_) return Ok();
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.Name(), "the table is open read-only");
    CB_TRY(WritePending());
    WriteLocks locks;
    locks.dbf = &dbf_;
    CB_TRY(dbf_.LockHeader(LockWait()));
    locks.header = true;
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    std::vector<CdxEntries> all;
    for (auto& t : cdx_->Tags()) {
        if (t->problem)
            return Fail(t->problem, cdx_->Name(), t->problemText + "; the index cannot be rebuilt");
        all.emplace_back();
        CB_TRY(EntriesOf(*t, &all.back()));
    }
    CB_TRY(cdx_->Rebuild(all, LockWait(), dbf_.Resolver()));
    curTag_ = nullptr;
    return Ok();
}

} // namespace cbase
