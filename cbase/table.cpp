// The table: opening with its companion files, creation, closing, and what the positions, the
// writes and the check share.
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
        if (isCdx && !(st.code == CB_E_OPEN && st.cause == CB_CAUSE_MISSING)) indexPath_ = tried[i];
        // Only a missing file sends us to the next spelling; any other failure is the answer.
        if (st.code != CB_E_OPEN || st.cause != CB_CAUSE_MISSING) return st;
    }
    return first;
}

// A missing or damaged index fails the open unless the mode allows the table to open without
// it; other failures (a read error, a denied file, an unsupported format) always do.
Status Table::OpenIndex(const char* upperExt) {
    if (opts_.indexMode == CB_INDEX_IGNORED) {
        indexProblem_ = InPart(CB_PART_INDEX, Fail(CB_E_INDEX, CB_CAUSE_NONE, Companion(upperExt),
                                                   "the open left the structural index aside"));
        return Ok();
    }
    Status st = OpenCompanion(upperExt, true);
    bool lost = st.code == CB_E_INDEX || (st.code == CB_E_OPEN && st.cause == CB_CAUSE_MISSING);
    if (st.ok() || !lost || opts_.indexMode != CB_INDEX_OPTIONAL) return st;
    if (st.file.empty()) st.file = Companion(upperExt);
    indexProblem_ = InPart(CB_PART_INDEX, st);
    return Ok();
}

Status Table::IndexWritable() const {
    if (indexProblem_.ok()) return Ok();
    return InPart(CB_PART_INDEX, Fail(CB_E_INDEX, indexProblem_.cause, indexProblem_.file,
                                      "records are not written while the structural index is not open (" +
                                          indexProblem_.reason + "); rebuild it first"));
}

Status Table::Open(const TableOptions& opts, const std::string& path, std::unique_ptr<Table>* out) {
    auto t = std::make_unique<Table>();
    t->opts_ = opts;
    t->path_ = path;
    CB_TRY(t->dbf_.Open(opts.hooks, path, opts.readOnly, opts.creating));
    t->opts_.creating = false;
    // A database container keeps its index and memos in .DCX and .DCT.
    std::string upper = AsciiUpper(path);
    bool dbc = upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DBC") == 0;
    if (t->dbf_.HasCdxFlag()) CB_TRY(t->OpenIndex(dbc ? "DCX" : "CDX"));
    if (t->dbf_.NeedsMemo()) CB_TRY(t->OpenCompanion(dbc ? "DCT" : "FPT", false));
    if (t->fpt_) {
        Table* self = t.get();
        t->fpt_->SetUserFinder(
            [self](uint32_t from, uint32_t* recno) { return self->MemoUser(from, recno); });
    }
    size_t n = t->dbf_.RecordLength();
    t->rec_.assign(n, ' ');
    t->old_.assign(n, ' ');
    t->keyBuf_.assign(kCdxMaxKey + 1, 0);
    t->keyBuf2_.assign(kCdxMaxKey + 1, 0);
    t->memoText_.assign(t->dbf_.Fields().size(), std::string());
    t->memoSet_.assign(t->dbf_.Fields().size(), 0);
    t->dbf_.BlankRecord(t->rec_.data());
    CB_TRY(t->RefuseUnexplainedShortCount());
    t->OrderWrites();
    t->RepairInterrupted();
    *out = std::move(t);
    return Ok();
}

Status Table::Create(const TableOptions& opts, const std::string& path, const FIELD4INFO* fields, int nFields,
                     const TAG4INFO* tags, int nTags, std::unique_ptr<Table>* out) {
    if (opts.readOnly) return Fail(CB_E_CREATE, BaseName(path), "tables cannot be created read-only");
    if (nTags < 0 || (nTags > 0 && tags == nullptr)) return Fail(CB_E_PARAM, BaseName(path), "bad tag list");
    // The table goes first, without index and without its version byte; the memo file next;
    // each tag is then added as to any table, which creates the index and sets the header flag.
    // Each new file is synced with its folder entry as it is made, and the whole once the tags
    // are in; the version byte, synced, makes it a table last. Dying anywhere before leaves a
    // file that does not open as a table: the caller creates it again. A table whose creation
    // returned survives a power cut.
    CB_TRY(Dbf::Create(opts.hooks, path, fields, nFields, false, opts.fsync));
    bool memo = false;
    for (int i = 0; i < nFields; ++i)
        if (std::toupper(static_cast<unsigned char>(fields[i].type)) == 'M') memo = true;
    if (memo) CB_TRY(Fpt::Create(opts.hooks, CompanionPath(path, "FPT", 0), opts.fsync));
    std::unique_ptr<Table> t;
    TableOptions making = opts;
    making.creating = true;
    CB_TRY(Open(making, path, &t));
    Status st;
    for (int i = 0; i < nTags && st.ok(); ++i) st = t->TagAdd(tags[i]);
    if (st.ok()) st = t->SyncFiles();
    if (st.ok()) st = t->dbf_.FinishCreate();
    if (st.ok()) st = t->SyncFiles();
    if (!st.ok()) {
        t->Close(false);
        return st;
    }
    *out = std::move(t);
    return Ok();
}

Status Table::Close(bool writePending) {
    Status st;
    // The pending change is written as by any move (see WriteRecord, Append); only Flush makes
    // changes durable, so a close adds no sync of its own.
    // A batch's records are in the table already, so its keys are written in either case.
    if (writePending) {
        st = WritePending();
    } else {
        DropPending();
        st = WriteBatch();
    }
    while (tableLocks_ > 0) {
        Status u = UnlockAll();
        if (st.ok()) st = u;
    }
    while (appendLocks_ > 0) UnlockAppend();
    Status c1 = cdx_ ? cdx_->Close() : Ok();
    Status c2 = fpt_ ? fpt_->Close() : Ok();
    Status c3 = dbf_.Close();
    if (st.ok()) st = !c1.ok() ? c1 : !c2.ok() ? c2 : c3;
    return st;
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

// Only when the memo file's header is behind its end, which is rare: a scan of every record.
Status Table::MemoUser(uint32_t from, uint32_t* recno) {
    *recno = 0;
    std::vector<uint8_t> rec(dbf_.RecordLength());
    const auto& fields = dbf_.Fields();
    for (uint32_t r = 1; r <= dbf_.Count(); ++r) {
        CB_TRY(dbf_.ReadRecord(r, rec.data()));
        for (const FieldDesc& f : fields)
            if (IsMemoType(f.type) && MemoBlock(f, rec.data()) >= from) {
                *recno = r;
                return Ok();
            }
    }
    return Ok();
}

Status Table::LockWriters(bool* header, bool* index) {
    *header = !dbf_.file().ReadOnly();
    *index = cdx_ && !cdx_->file().ReadOnly();
    if (*header) CB_TRY(dbf_.LockHeader(LockWait()));
    if (*index) {
        Status st = cdx_->LockIndex(LockWait());
        if (!st.ok()) {
            if (*header) dbf_.UnlockHeader();
            *header = *index = false;
            return st;
        }
    }
    return Ok();
}

void Table::UnlockWriters(bool header, bool index) {
    if (index) cdx_->UnlockIndex();
    if (header) dbf_.UnlockHeader();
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

} // namespace cbase
