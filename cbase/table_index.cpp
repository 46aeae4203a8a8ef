// The structural index replaced whole: a new index with exactly the given tags, built from the
// records into a file beside the old one, made durable, and put in the old one's place by one
// replace of the file, so that dying at any moment leaves the old index or the whole new one.
#include "cbase/table.h"

namespace cbase {

namespace {

// The new index's name while it is built: the index's path with its last character made '~'
// (UNIT.CD~), in the same folder, so that the switch is one rename within it. No open looks at
// it; a file of that name that a replacement left when it died is emptied by the next one.
std::string BuildingPath(const std::string& path) { return path.substr(0, path.size() - 1) + "~"; }

} // namespace

Status Table::ReplaceIndex(const TAG4INFO* tags, int nTags) {
    if (dbf_.file().ReadOnly())
        return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, dbf_.file(), "the table is open read-only");
    if (tags == nullptr || nTags < 1) return Fail(CB_E_PARAM, dbf_.Name(), "no tags given");
    for (int i = 0; i < nTags; ++i)
        if (tags[i].name == nullptr || tags[i].expr == nullptr)
            return Fail(CB_E_PARAM, dbf_.Name(), "a tag needs a name and an expression");
    CB_TRY(WritePending());
    CB_TRY(dbf_.LockHeader(LockWait()));
    Status st = ReplaceIndexLocked(tags, nTags);
    Status u = dbf_.UnlockHeader();
    return st.ok() ? u : st;
}

// Under the header lock, where no other writer changes the table or the old index. A record one
// past the count is judged first, with the old index's evidence (SettleLeftover): the new index
// is built over the records the table then counts, so it never loses one the old index knew.
Status Table::ReplaceIndexLocked(const TAG4INFO* tags, int nTags) {
    dbf_.InvalidateCache();
    CB_TRY(dbf_.RefreshCount());
    CB_TRY(dbf_.RefreshTail());
    CB_TRY(dbf_.RefuseDamagedTail());
    CB_TRY(SettleLeftover());
    std::string path = cdx_ ? cdx_->file().Path() : !indexPath_.empty() ? indexPath_ : Companion("CDX");
    std::string building = BuildingPath(path);
    CB_TRY(Cdx::CreateEmpty(opts_.hooks, building, opts_.fsync));
    auto fresh = std::make_unique<Cdx>();
    CB_TRY(fresh->Open(opts_.hooks, building, false, dbf_.Resolver()));
    std::unique_ptr<Cdx> old = std::move(cdx_);
    cdx_ = std::move(fresh);
    selected_ = nullptr;
    curTag_ = nullptr;
    uint32_t oldGen = dbf_.Generation(), oldChanges = dbf_.ChangeCount();
    Status st = BuildIndex(tags, nTags);
    if (st.ok()) st = SwitchIndex(building, path, &old);
    if (!st.ok()) {
        if (cdx_ && cdx_->InUpdate()) cdx_->Abort();
        if (cdx_) cdx_->Close();
        cdx_ = std::move(old);
        if (dbf_.Generation() != oldGen) dbf_.SetGeneration(oldGen, oldChanges);
        // A failure names the index, not the name it was being built under.
        if (st.file == BaseName(building)) st.file = BaseName(path);
        return st;
    }
    if (!dbf_.HasCdxFlag()) CB_TRY(dbf_.SetCdxFlag(true));
    indexProblem_ = Ok();
    indexPath_ = path;
    OrderWrites();
    return Ok();
}

// The tags, one update each, into the new index (cdx_), stamped with a new generation of the
// table: the old index no longer matches the table, so a handle still on it (or an open after
// dying before the switch) reindexes rather than trusts it. Then the new file is made durable,
// with the table's header, before anything refers to it.
Status Table::BuildIndex(const TAG4INFO* tags, int nTags) {
    CB_TRY(dbf_.BumpGeneration());
    for (int i = 0; i < nTags; ++i) {
        CdxTagDef def;
        def.name = tags[i].name;
        def.expr = tags[i].expr;
        def.forExpr = tags[i].forExpr ? tags[i].forExpr : "";
        def.options = static_cast<uint8_t>(0x60 | (tags[i].unique ? kCdxUnique : 0));
        def.descending = tags[i].descending != 0;
        std::unique_ptr<CdxTag> tag;
        CdxEntries entries;
        CB_TRY(cdx_->MakeTag(def, dbf_.Resolver(), &tag));
        CB_TRY(EntriesOf(*tag, &entries));
        CB_TRY(cdx_->Begin(LockWait()));
        cdx_->SetStamp(dbf_.Count(), dbf_.Generation());
        CB_TRY(cdx_->AddTag(std::move(tag), entries));
        CB_TRY(cdx_->Commit());
    }
    if (!opts_.fsync) return Ok();
    CB_TRY(cdx_->file().SyncIfDirty());
    return SyncData();
}

// Both files are closed for the replace (Windows replaces no open file), the new one is put in
// the old one's place, and opened there. A replace that fails (another program holds the old
// index open) opens the old index again, as it was.
Status Table::SwitchIndex(const std::string& building, const std::string& path, std::unique_ptr<Cdx>* old) {
    CB_TRY(cdx_->Close());
    cdx_.reset();
    if (*old) CB_TRY((*old)->Close());
    Status st = ReplaceFile(opts_.hooks, building, path, CB_PART_INDEX);
    auto opened = std::make_unique<Cdx>();
    Status reopen = opened->Open(opts_.hooks, path, false, dbf_.Resolver());
    if (!st.ok()) {
        if (*old && reopen.ok())
            *old = std::move(opened);
        else if (*old)
            indexProblem_ = InPart(CB_PART_INDEX, reopen);
        return st;
    }
    CB_TRY(reopen);
    old->reset();
    cdx_ = std::move(opened);
    return Ok();
}

} // namespace cbase
