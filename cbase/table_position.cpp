// The table's positions: the record order and the selected tag's order, Top, Bottom, Skip, Seek
// and Go, and the cursor that follows the current record along a tag.
#include "cbase/table.h"

#include "cbase/bytes.h"

#include <cstring>

namespace cbase {

namespace {

// What a writer's update in progress can look like to a handle that reads without locks: a
// record beyond the count it read, a node pointer past the size it read, a page half rewritten.
bool MayBeProgress(const Status& st) {
    return st.code == CB_E_INDEX || st.code == CB_E_DATA || st.cause == CB_CAUSE_DAMAGED;
}

} // namespace

// A record the index or the caller names past the count is first looked for in the count as
// the file has it now (another process appended it); the record itself is read from the file,
// so that it is as the last write left it, or, in a cached step, through the block cache, which
// the last positioning call emptied. A cached step's record is read beside the buffer and takes
// its place only once whole, so that a failed read leaves the buffer as it was (SkipCached keeps
// no copy of it).
Status Table::Load(uint32_t recno, const CdxTag* from) {
    if (recno > dbf_.Count()) CB_TRY(dbf_.RefreshCount());
    if (recno < 1 || recno > dbf_.Count()) {
        if (from)
            return Fail(CB_E_INDEX, cdx_->file(),
                        "tag " + from->name + " refers to record " + std::to_string(recno) +
                            ", but the table has " + std::to_string(dbf_.Count()));
        return Fail(CB_E_RECORD, dbf_.Name(), "record " + std::to_string(recno) + " does not exist");
    }
    if (cachedReads_) {
        spare_.resize(rec_.size());
        CB_TRY(dbf_.ReadRecord(recno, spare_.data()));
        rec_.swap(spare_);
    } else {
        CB_TRY(dbf_.ReadRecordFresh(recno, rec_.data()));
    }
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

// One small read per call: a step along a tag trusts its cached pages, the index's size and the
// table's count only while the index's change counter stands (every index update moves it, and
// an append updates the index after its record and count); a step in record order reads the
// table's date and count. Records are read afresh wherever the step lands (Load).
Status Table::Refresh(bool usesIndex) {
    if (usesIndex && cdx_) return cdx_->Revalidate();
    return dbf_.Revalidate();
}

Status Table::ChangeMarks(uint32_t marks[CB_CHANGE_MARKS]) {
    uint8_t head[24];
    CB_TRY(dbf_.file().ReadExact(0, head, sizeof head, "the table header"));
    marks[0] = static_cast<uint32_t>(head[1]) << 16 | static_cast<uint32_t>(head[2]) << 8 | head[3];
    marks[1] = Get32(head + 4);
    marks[2] = Get32(head + 16);
    marks[3] = Get32(head + 20);
    marks[4] = 0;
    if (cdx_) {
        uint8_t counter[4];
        CB_TRY(cdx_->file().ReadExact(8, counter, sizeof counter, "the index counter"));
        marks[4] = Get32BE(counter);
    }
    // A pending change is one more write to come: the marks then differ both from those before
    // it and from those after it is written.
    marks[5] = changed_ ? 1 : 0;
    return Ok();
}

Status Table::Resync(bool* changed) {
    uint64_t stamp = dbf_.Stamp();
    uint32_t counter = cdx_ ? cdx_->Counter() : 0;
    dbf_.InvalidateCache();
    CB_TRY(dbf_.Revalidate());
    if (cdx_) CB_TRY(cdx_->Reload());
    *changed = dbf_.Stamp() != stamp || (cdx_ && cdx_->Counter() != counter);
    return Ok();
}

// A cursor's key bytes past its tag's key length are never read, so only those of the tag cur_
// belongs to are copied (all of them when it belongs to none).
void Table::CopyCursor(CdxCursor& to, const CdxCursor& from, const CdxTag* tag) {
    to.leaf = from.leaf;
    to.index = from.index;
    to.gen = from.gen;
    to.recno = from.recno;
    std::memcpy(to.key, from.key, tag ? tag->tree.keyLen : sizeof from.key);
}

void Table::SavePlace(bool record) {
    saved_.recno = recno_;
    saved_.eof = eof_;
    CopyCursor(saved_.cur, cur_, curTag_);
    saved_.curTag = curTag_;
    saved_.hasRec = record;
    if (record) saved_.rec = rec_;
}

void Table::RestorePlace() {
    recno_ = saved_.recno;
    eof_ = saved_.eof;
    CopyCursor(cur_, saved_.cur, saved_.curTag);
    curTag_ = saved_.curTag;
    if (saved_.hasRec) rec_ = saved_.rec;
}

// Readers take no locks, so a step may meet another process's write halfway and see damage
// that is only that write's progress. Such a step runs again from where it started, under the
// header and index locks (no append or index update is then midway) and with everything read
// afresh; only damage that is still there is reported. When no marker moved meanwhile, the
// files are as the first run saw them (only its cached pages may have been older), and the
// cursor stays valid, so the second run takes the same path and meets the same damage. A
// handle open read-only cannot lock and simply looks again.
// The record cache is emptied first, so that the cached steps after this call read records at
// least as fresh as it.
template <class Step> Status Table::Positioned(bool usesIndex, Step step) {
    CB_TRY(WritePending());
    dbf_.InvalidateCache();
    SavePlace();
    Status st = Refresh(usesIndex);
    if (st.ok()) st = step();
    if (!MayBeProgress(st)) return st;
    RestorePlace();
    bool header = false, index = false;
    CB_TRY(LockWriters(&header, &index));
    bool changed = true;
    uint64_t gen = cdx_ ? cdx_->Generation() : 0;
    st = Resync(&changed);
    if (cdx_ && !changed && cur_.gen == gen) cur_.gen = cdx_->Generation();
    if (changed) curTag_ = nullptr;
    if (st.ok()) st = step();
    UnlockWriters(header, index);
    return st;
}

Status Table::TagEdge(bool last, bool* found) {
    bool physicalLast = last != selected_->descending;
    CB_TRY(physicalLast ? cdx_->Last(*selected_, &cur_, found) : cdx_->First(*selected_, &cur_, found));
    if (!*found) CB_TRY(EmptyTagsOk(selected_));
    curTag_ = *found ? selected_ : nullptr;
    return Ok();
}

// A tag without FOR holds an entry for every record, so it is empty only in an empty table. An
// empty tag of a table with records has lost its keys (a zeroed key count); the answer is then
// an error, not records that silently vanish. Met by a reader without locks, the error is looked
// at again under them (Positioned), since an append holds them until its keys are in.
// One tag, or every tag when only is null. The writers call it under their locks, before an
// update that would otherwise add keys to a tag that lost the others.
Status Table::EmptyTagsOk(CdxTag* only) {
    if (!cdx_ || dbf_.Count() == 0) return Ok();
    for (auto& t : cdx_->Tags()) {
        CdxTag& tag = *t;
        if ((only && &tag != only) || tag.HasFor()) continue;
        bool empty = false;
        CB_TRY(cdx_->Empty(tag, &empty));
        if (empty)
            return Fail(CB_E_INDEX, CB_CAUSE_DAMAGED, cdx_->file(),
                        "tag " + tag.name + " holds no keys, but the table has " +
                            std::to_string(dbf_.Count()) +
                            " records (its key count was lost?); a reindex rebuilds it");
    }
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
    return Fail(CB_E_INDEX, cdx_->file(), "record " + std::to_string(recno_) + " is not in tag " + tag.name);
}

// The step moves cur_ only when it finds an entry (see Cdx::Step).
Status Table::TagStep(int dir, bool* found) {
    CB_TRY(PlaceCursor());
    return cdx_->Step(*selected_, &cur_, selected_->descending ? -dir : dir, found);
}

Status Table::Edge(bool last, int* result) {
    return Positioned(selected_ != nullptr, [&] { return EdgeStep(last, result); });
}

Status Table::EdgeStep(bool last, int* result) {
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
    return Positioned(selected_ != nullptr && count != 0, [&] { return SkipStep(count, result); });
}

// The step of Skip without its refresh: the index's pages as cached, the count as last read, the
// records through the block cache. Damage met on the way may be a write seen halfway through
// pages of different ages; the Skip that then runs from the same place reads the markers afresh
// and looks again under the locks.
Status Table::SkipCached(long count, int* result) {
    if (recno_ == 0) return Fail(CB_E_RECORD, dbf_.Name(), "there is no current record to skip from");
    CB_TRY(WritePending());
    // A cached step changes the record buffer only by a whole read (Load) or at end of file,
    // both of which succeed: a failed step leaves it as it was.
    SavePlace(false);
    cachedReads_ = true;
    Status st = SkipStep(count, result);
    cachedReads_ = false;
    // A walk's next record is most often in the same leaf: its bytes start on their way from
    // memory while the caller reads this one.
    if (st.ok() && curTag_ && !eof_ && (count == 1 || count == -1))
        dbf_.PrefetchRecord(cdx_->NextInLeaf(cur_, curTag_->descending ? -count : count));
    if (!MayBeProgress(st)) return st;
    RestorePlace();
    return Skip(count, result);
}

Status Table::SkipStep(long count, int* result) {
    if (count == 0) {
        if (!eof_) CB_TRY(Load(recno_, nullptr));
        *result = eof_ ? CB_EOF : CB_SUCCESS;
        return Ok();
    }
    if (!selected_) {
        curTag_ = nullptr;
        long long target =
            eof_ ? static_cast<long long>(dbf_.Count()) + 1 + count : static_cast<long long>(recno_) + count;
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
    unsigned long steps =
        count > 0 ? static_cast<unsigned long>(count) : 0ul - static_cast<unsigned long>(count);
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
            if (found)
                CB_TRY(Load(cur_.recno, selected_));
            else
                SetEof();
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
    if (!selected_ && (!cdx_ || cdx_->Tags().empty()))
        return Fail(CB_E_TAG, dbf_.Name(), "the table has no index tag to search");
    return Positioned(true, [&] { return SeekStep(text, result); });
}

Status Table::SeekStep(const char* text, int* result) {
    CdxTag* tag = selected_;
    if (!tag) tag = cdx_->Tags().front().get();
    uint8_t* key = keyBuf_.data();
    size_t n = SeekKey(*tag, text, key);
    CdxCursor c;
    bool found = false;
    if (!tag->descending) {
        CB_TRY(cdx_->Seek(*tag, key, n, 0, false, &c, &found));
    } else {
        // Descending: the physically last entry not greater than the key comes first.
        CB_TRY(cdx_->Seek(*tag, key, n, 0, true, &c, &found));
        if (found)
            CB_TRY(cdx_->Step(*tag, &c, -1, &found));
        else
            CB_TRY(cdx_->Last(*tag, &c, &found));
    }
    if (!found) {
        CB_TRY(EmptyTagsOk(tag));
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
    if (recno < 1) {
        CB_TRY(WritePending());
        return Fail(CB_E_RECORD, dbf_.Name(), "record " + std::to_string(recno) + " does not exist");
    }
    return Positioned(false, [&] { return GoStep(recno, result); });
}

Status Table::GoStep(long recno, int* result) {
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

} // namespace cbase
