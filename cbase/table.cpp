// The table: positions, the pending change, appends and edits with their index keys and locks,
// tag creation, reindexing and the integrity check.
#include "cbase/table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cbase/bytes.h"

namespace cbase {

namespace {

// A companion file's path: the table's path with its extension replaced, in the same case.
std::string CompanionPath(const std::string& path, const std::string& upperExt, int caseMode) {
    size_t slash = path.find_last_of("/\\:");
    size_t dot = path.find_last_of('.');
    std::string base = path, ext;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        base = path.substr(0, dot);
        ext = path.substr(dot + 1);
    }
    bool lower = false;
    if (caseMode == 0) {
        lower = !ext.empty();
        for (char c : ext)
            if (std::isupper(static_cast<unsigned char>(c))) lower = false;
    } else {
        lower = caseMode == 2;
    }
    return base + "." + (lower ? AsciiLower(upperExt) : upperExt);
}

std::string KeyText(const CdxTag& tag, const uint8_t* key) {
    size_t n = tag.tree.keyLen;
    if (tag.keyType == 'C' && !tag.Nullable()) {
        bool printable = true;
        for (size_t i = 0; i < n; ++i)
            if (key[i] < 0x20 || key[i] == 0x7F) printable = false;
        if (printable) {
            std::string s(reinterpret_cast<const char*>(key), n);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return "\"" + s + "\"";
        }
    }
    std::string h = "0x";
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", key[i]);
        h += b;
    }
    return h;
}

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

std::string Table::Companion(const char* upperExt) const { return CompanionPath(path_, upperExt, 0); }

Status Table::OpenCompanion(const char* upperExt, bool isCdx) {
    Status first;
    std::string tried[3] = {CompanionPath(path_, upperExt, 0), CompanionPath(path_, upperExt, 1),
                            CompanionPath(path_, upperExt, 2)};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (tried[i] == tried[0] || (i == 2 && tried[2] == tried[1]))) continue;
        Status st;
        if (isCdx) {
            auto c = std::make_unique<Cdx>();
            st = c->Open(opts_.hooks, tried[i], opts_.readOnly, dbf_.Resolver());
            if (st.ok()) {
                cdx_ = std::move(c);
                return Ok();
            }
        } else {
            auto f = std::make_unique<Fpt>();
            st = f->Open(opts_.hooks, tried[i], opts_.readOnly);
            if (st.ok()) {
                fpt_ = std::move(f);
                return Ok();
            }
        }
        if (i == 0) first = st;
        // Only a missing file sends us to the next spelling; any other failure is the answer.
        if (st.code != CB_E_OPEN || st.reason != FileErrorText(CB_FILE_NOT_FOUND)) return st;
    }
    return first;
}

Status Table::Open(const TableOptions& opts, const std::string& path, std::unique_ptr<Table>* out) {
    auto t = std::make_unique<Table>();
    t->opts_ = opts;
    t->path_ = path;
    CB_TRY(t->dbf_.Open(opts.hooks, path, opts.readOnly));
    // A database container keeps its index and memos in .DCX and .DCT.
    std::string upper = AsciiUpper(path);
    bool dbc = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBC") == 0;
    if (t->dbf_.HasCdxFlag()) CB_TRY(t->OpenCompanion(dbc ? "DCX" : "CDX", true));
    if (t->dbf_.NeedsMemo()) CB_TRY(t->OpenCompanion(dbc ? "DCT" : "FPT", false));
    size_t n = t->dbf_.RecordLength();
    t->rec_.assign(n, ' ');
    t->old_.assign(n, ' ');
    t->keyBuf_.assign(kCdxMaxKey + 1, 0);
    t->keyBuf2_.assign(kCdxMaxKey + 1, 0);
    t->memoText_.assign(t->dbf_.Fields().size(), std::string());
    t->memoSet_.assign(t->dbf_.Fields().size(), 0);
    t->dbf_.BlankRecord(t->rec_.data());
    *out = std::move(t);
    return Ok();
}

Status Table::Create(const TableOptions& opts, const std::string& path, const FIELD4INFO* fields, int nFields,
                     const TAG4INFO* tags, int nTags, std::unique_ptr<Table>* out) {
    if (opts.readOnly) return Fail(CB_E_CREATE, BaseName(path), "tables cannot be created read-only");
    if (nTags < 0 || (nTags > 0 && tags == nullptr)) return Fail(CB_E_PARAM, BaseName(path), "bad tag list");
    // The table goes first, without index; the memo file next; each tag is then added as to any
    // table, which creates the index and sets the header flag last.
    CB_TRY(Dbf::Create(opts.hooks, path, fields, nFields, false));
    bool memo = false;
    for (int i = 0; i < nFields; ++i)
        if (std::toupper(static_cast<unsigned char>(fields[i].type)) == 'M') memo = true;
    if (memo) CB_TRY(Fpt::Create(opts.hooks, CompanionPath(path, "FPT", 0)));
    std::unique_ptr<Table> t;
    CB_TRY(Open(opts, path, &t));
    for (int i = 0; i < nTags; ++i) {
        Status st = t->TagAdd(tags[i]);
        if (!st.ok()) {
            t->Close(false);
            return st;
        }
    }
    *out = std::move(t);
    return Ok();
}

Status Table::Close(bool writePending) {
    Status st;
    if (writePending) st = WritePending();
    else DropPending();
    Status c1 = cdx_ ? cdx_->Close() : Ok();
    Status c2 = fpt_ ? fpt_->Close() : Ok();
    Status c3 = dbf_.Close();
    if (st.ok()) st = !c1.ok() ? c1 : !c2.ok() ? c2 : c3;
    return st;
}

// ---- Position ----

Status Table::Load(uint32_t recno, const CdxTag* from) {
    if (recno < 1 || recno > dbf_.Count()) {
        if (from)
            return Fail(CB_E_INDEX, cdx_->Name(),
                        "tag " + from->name + " refers to record " + std::to_string(recno) + ", but the table has " +
                            std::to_string(dbf_.Count()));
        return Fail(CB_E_RECORD, dbf_.Name(), "record " + std::to_string(recno) + " does not exist");
    }
    CB_TRY(dbf_.ReadRecord(recno, rec_.data()));
    recno_ = recno;
    eof_ = false;
    DropPending();
    return Ok();
}

void Table::SetEof() {
    recno_ = dbf_.Count() + 1;
    eof_ = true;
    curTag_ = nullptr;
    dbf_.BlankRecord(rec_.data());
    DropPending();
}

// A listing starts afresh: when another writer changed the table's header (its record count
// or date) or the index's change counter, the cached records and nodes are dropped. (Another
// process's edit of a record that changes neither stays unseen until this handle writes that
// record, which it always reads afresh under its lock.)
Status Table::Refresh() {
    CB_TRY(dbf_.Revalidate());
    if (cdx_) CB_TRY(cdx_->Revalidate());
    return Ok();
}

Status Table::TagEdge(bool last, bool* found) {
    bool physicalLast = last != selected_->descending;
    CB_TRY(physicalLast ? cdx_->Last(*selected_, &cur_, found) : cdx_->First(*selected_, &cur_, found));
    curTag_ = *found ? selected_ : nullptr;
    return Ok();
}

Status Table::PlaceCursor() {
    if (curTag_ == selected_) return Ok();
    CdxTag& tag = *selected_;
    if (tag.problem == 0) {
        bool in = false;
        CB_TRY(cdx_->RecordKey(tag, View(rec_.data()), keyBuf_.data(), &in));
        std::memcpy(cur_.key, keyBuf_.data(), tag.tree.keyLen);
        cur_.recno = recno_;
        cur_.gen = 0; // found again by its key on the next step
        curTag_ = selected_;
        return Ok();
    }
    // The key cannot be computed: look for the record's entry.
    bool found = false;
    CdxCursor c;
    CB_TRY(cdx_->First(tag, &c, &found));
    for (uint32_t n = 0; found && n <= dbf_.Count(); ++n) {
        if (c.recno == recno_) {
            cur_ = c;
            curTag_ = selected_;
            return Ok();
        }
        CB_TRY(cdx_->Step(tag, &c, 1, &found));
    }
    return Fail(CB_E_INDEX, cdx_->Name(), "record " + std::to_string(recno_) + " is not in tag " + tag.name);
}

Status Table::TagStep(int dir, bool* found) {
    CB_TRY(PlaceCursor());
    CdxCursor c = cur_;
    CB_TRY(cdx_->Step(*selected_, &c, selected_->descending ? -dir : dir, found));
    if (*found) cur_ = c;
    return Ok();
}

Status Table::Edge(bool last, int* result) {
    CB_TRY(WritePending());
    CB_TRY(Refresh());
    bool found = false;
    if (selected_) {
        CB_TRY(TagEdge(last, &found));
        if (found) CB_TRY(Load(cur_.recno, selected_));
    } else if (dbf_.Count() > 0) {
        CB_TRY(Load(last ? dbf_.Count() : 1, nullptr));
        curTag_ = nullptr;
        found = true;
    }
    if (!found) SetEof();
    *result = found ? CB_SUCCESS : CB_EOF;
    return Ok();
}

Status Table::Skip(long count, int* result) {
    if (recno_ == 0) return Fail(CB_E_RECORD, dbf_.Name(), "there is no current record to skip from");
    CB_TRY(WritePending());
    if (count == 0) {
        if (!eof_) CB_TRY(Load(recno_, nullptr));
        *result = eof_ ? CB_EOF : CB_SUCCESS;
        return Ok();
    }
    if (!selected_) {
        curTag_ = nullptr;
        long long target = eof_ ? static_cast<long long>(dbf_.Count()) + 1 + count : static_cast<long long>(recno_) + count;
        if (eof_ && count > 0) {
            *result = CB_EOF;
            return Ok();
        }
        if (target > static_cast<long long>(dbf_.Count())) {
            SetEof();
            *result = CB_EOF;
        } else if (target < 1) {
            if (dbf_.Count() == 0) {
                SetEof();
            } else {
                CB_TRY(Load(1, nullptr));
            }
            *result = CB_BOF;
        } else {
            CB_TRY(Load(static_cast<uint32_t>(target), nullptr));
            *result = CB_SUCCESS;
        }
        return Ok();
    }
    int dir = count > 0 ? 1 : -1;
    unsigned long steps = count > 0 ? static_cast<unsigned long>(count) : 0ul - static_cast<unsigned long>(count);
    bool found = false;
    if (eof_) {
        if (dir > 0) {
            *result = CB_EOF;
            return Ok();
        }
        CB_TRY(TagEdge(true, &found));
        if (!found) {
            SetEof();
            *result = CB_BOF;
            return Ok();
        }
        --steps;
    }
    for (unsigned long i = 0; i < steps; ++i) {
        CB_TRY(TagStep(dir, &found));
        if (!found) {
            if (dir > 0) {
                SetEof();
                *result = CB_EOF;
                return Ok();
            }
            CB_TRY(TagEdge(false, &found));
            if (found) CB_TRY(Load(cur_.recno, selected_));
            else SetEof();
            *result = CB_BOF;
            return Ok();
        }
    }
    CB_TRY(Load(cur_.recno, selected_));
    curTag_ = selected_;
    *result = CB_SUCCESS;
    return Ok();
}

Status Table::Seek(const char* text, int* result) {
    CdxTag* tag = selected_;
    if (!tag && cdx_ && !cdx_->Tags().empty()) tag = cdx_->Tags().front().get();
    if (!tag) return Fail(CB_E_TAG, dbf_.Name(), "the table has no index tag to search");
    CB_TRY(WritePending());
    if (text == nullptr) text = "";
    size_t keyLen = tag->tree.keyLen;
    uint8_t* key = keyBuf_.data();
    size_t off = tag->Nullable() ? 1 : 0;
    key[0] = 0x80;
    size_t n = 0;
    switch (tag->keyType) {
    case 'N': EncodeNumericKey(std::strtod(text, nullptr), key + off); n = off + 8; break;
    case 'I': EncodeIntegerKey(static_cast<int32_t>(std::strtol(text, nullptr, 10)), key + off); n = off + 4; break;
    case 'D': {
        char d[8];
        size_t tl = std::strlen(text);
        for (size_t i = 0; i < 8; ++i) d[i] = i < tl ? text[i] : ' ';
        EncodeDateKey(d, key + off);
        n = off + 8;
        break;
    }
    case 'L':
        key[off] = (text[0] && std::strchr("TtYy", text[0])) ? 'T' : 'F';
        n = off + 1;
        break;
    default: {
        size_t tl = std::strlen(text);
        n = std::min(tl, keyLen - off);
        std::memcpy(key + off, text, n);
        n += off;
        break;
    }
    }
    if (n > keyLen) n = keyLen;
    CdxCursor c;
    bool found = false;
    if (!tag->descending) {
        CB_TRY(cdx_->Seek(*tag, key, n, 0, false, &c, &found));
    } else {
        // Descending: the physically last entry not greater than the key comes first.
        CB_TRY(cdx_->Seek(*tag, key, n, 0, true, &c, &found));
        if (found) CB_TRY(cdx_->Step(*tag, &c, -1, &found));
        else CB_TRY(cdx_->Last(*tag, &c, &found));
    }
    if (!found) {
        SetEof();
        *result = CB_EOF;
        return Ok();
    }
    bool exact = std::memcmp(c.key, key, n) == 0;
    CB_TRY(Load(c.recno, tag));
    cur_ = c;
    curTag_ = tag == selected_ ? tag : nullptr;
    *result = exact ? CB_SUCCESS : CB_AFTER;
    return Ok();
}

Status Table::Go(long recno, int* result) {
    CB_TRY(WritePending());
    if (recno < 1) return Fail(CB_E_RECORD, dbf_.Name(), "record " + std::to_string(recno) + " does not exist");
    CB_TRY(dbf_.RefreshCount());
    curTag_ = nullptr;
    if (static_cast<unsigned long>(recno) > dbf_.Count()) {
        SetEof();
        *result = CB_EOF;
        return Ok();
    }
    CB_TRY(Load(static_cast<uint32_t>(recno), nullptr));
    *result = CB_SUCCESS;
    return Ok();
}

// ---- The record buffer ----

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
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, dbf_.Name(), "the table is open read-only");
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
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, dbf_.Name(), "the table is open read-only");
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

// ---- Index maintenance ----

Status Table::EntriesOf(CdxTag& tag, CdxEntries* out) {
    *out = CdxEntries();
    out->keyLen = tag.tree.keyLen;
    std::vector<uint8_t> key(tag.tree.keyLen);
    out->keys.reserve(static_cast<size_t>(dbf_.Count()) * tag.tree.keyLen);
    out->recnos.reserve(dbf_.Count());
    for (uint32_t r = 1; r <= dbf_.Count(); ++r) {
        CB_TRY(dbf_.ReadRecord(r, old_.data()));
        bool in = false;
        CB_TRY(cdx_->RecordKey(tag, View(old_.data()), key.data(), &in));
        if (in) out->Add(key.data(), r);
    }
    out->Sort(tag.Unique());
    return Ok();
}

Status Table::TagAdd(const TAG4INFO& info) {
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, dbf_.Name(), "the table is open read-only");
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
        std::string path = Companion("CDX");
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
    return st;
}

// The index is rewritten in place (see Cdx::Rebuild: dying halfway leaves an index that
// the check rejects and another reindex repairs); the table is only read.
Status Table::Reindex() {
    if (!cdx_) return Ok();
    if (dbf_.file().ReadOnly()) return Fail(CB_E_WRITE, dbf_.Name(), "the table is open read-only");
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

Status Table::Check(std::vector<std::string>* problems) {
    CB_TRY(WritePending());
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(dbf_.HeaderProblems(problems));
    uint32_t count = dbf_.Count();
    if (cdx_) {
        CB_TRY(cdx_->Revalidate());
        CB_TRY(cdx_->CheckDirectory(problems));
        for (auto& t : cdx_->Tags()) {
            CdxTag& tag = *t;
            std::string label = cdx_->Name() + " tag " + tag.name + ": ";
            CdxEntries actual;
            CB_TRY(cdx_->CheckTag(tag, count, problems, &actual));
            if (tag.problem) continue; // its keys cannot be computed, so not compared
            CdxEntries expected;
            CB_TRY(EntriesOf(tag, &expected));
            size_t kl = tag.tree.keyLen;
            if (!tag.Unique()) {
                actual.Sort(false);
                std::vector<size_t> extra, missing;
                size_t i = 0, j = 0;
                while (i < actual.Count() || j < expected.Count()) {
                    int c;
                    if (i == actual.Count()) c = 1;
                    else if (j == expected.Count()) c = -1;
                    else {
                        c = std::memcmp(actual.Key(i), expected.Key(j), kl);
                        if (c == 0) c = actual.recnos[i] < expected.recnos[j] ? -1 : actual.recnos[i] > expected.recnos[j] ? 1 : 0;
                    }
                    if (c == 0) {
                        ++i;
                        ++j;
                    } else if (c < 0) {
                        extra.push_back(i++);
                    } else {
                        missing.push_back(j++);
                    }
                }
                // An extra and a missing entry of one record: the tag holds a stale key.
                std::vector<char> missingUsed(missing.size(), 0);
                for (size_t e : extra) {
                    uint32_t r = actual.recnos[e];
                    bool paired = false;
                    for (size_t m = 0; m < missing.size() && !paired; ++m) {
                        if (missingUsed[m] || expected.recnos[missing[m]] != r) continue;
                        missingUsed[m] = 1;
                        paired = true;
                        problems->push_back(label + "record " + std::to_string(r) + " is under the key " +
                                            KeyText(tag, actual.Key(e)) + " but its key is " +
                                            KeyText(tag, expected.Key(missing[m])));
                    }
                    if (!paired && r >= 1 && r <= count)
                        problems->push_back(label + "an entry for record " + std::to_string(r) + " under the key " +
                                            KeyText(tag, actual.Key(e)) + " should not be there");
                }
                for (size_t m = 0; m < missing.size(); ++m)
                    if (!missingUsed[m])
                        problems->push_back(label + "record " + std::to_string(expected.recnos[missing[m]]) +
                                            " is missing (key " + KeyText(tag, expected.Key(missing[m])) + ")");
            } else {
                // A unique tag: every key once, each under a record that gives that key.
                std::vector<uint8_t> key(kl);
                for (size_t i = 0; i < actual.Count(); ++i) {
                    uint32_t r = actual.recnos[i];
                    if (i > 0 && std::memcmp(actual.Key(i), actual.Key(i - 1), kl) == 0)
                        problems->push_back(label + "the key " + KeyText(tag, actual.Key(i)) + " is there twice");
                    if (r < 1 || r > count) continue;
                    CB_TRY(dbf_.ReadRecord(r, old_.data()));
                    bool in = false;
                    CB_TRY(cdx_->RecordKey(tag, View(old_.data()), key.data(), &in));
                    if (!in || std::memcmp(key.data(), actual.Key(i), kl) != 0)
                        problems->push_back(label + "record " + std::to_string(r) + " is under the key " +
                                            KeyText(tag, actual.Key(i)) + " but its key is " +
                                            (in ? KeyText(tag, key.data()) : std::string("excluded by FOR")));
                }
                CdxEntries sortedActual = actual;
                sortedActual.Sort(true);
                size_t i = 0;
                for (size_t j = 0; j < expected.Count(); ++j) {
                    while (i < sortedActual.Count() && std::memcmp(sortedActual.Key(i), expected.Key(j), kl) < 0) ++i;
                    if (i == sortedActual.Count() || std::memcmp(sortedActual.Key(i), expected.Key(j), kl) != 0)
                        problems->push_back(label + "the key " + KeyText(tag, expected.Key(j)) + " of record " +
                                            std::to_string(expected.recnos[j]) + " is missing");
                }
            }
            if (actual.Count() != expected.Count())
                problems->push_back(label + "it holds " + std::to_string(actual.Count()) + " entries, the records give " +
                                    std::to_string(expected.Count()));
        }
    }
    if (fpt_) {
        const auto& fields = dbf_.Fields();
        std::string data;
        for (uint32_t r = 1; r <= count; ++r) {
            CB_TRY(dbf_.ReadRecord(r, old_.data()));
            for (const FieldDesc& f : fields) {
                if (!IsMemoType(f.type)) continue;
                uint32_t block = MemoBlock(f, old_.data());
                if (block == 0) continue;
                Status st = fpt_->Read(block, &data);
                if (!st.ok())
                    problems->push_back(fpt_->Name() + ": record " + std::to_string(r) + " field " + f.name + ": " + st.reason);
            }
        }
    }
    return Ok();
}

} // namespace cbase
