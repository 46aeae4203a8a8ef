// The table's positions: the record order and the selected tag's order, Top, Bottom, Skip, Seek
// and Go, and the cursor that follows the current record along a tag.
#include "cbase/table.h"

#include <cstring>

namespace cbase {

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
    if (!*found) CB_TRY(CheckEmptyTag(*selected_));
    curTag_ = *found ? selected_ : nullptr;
    return Ok();
}

// A tag without FOR holds an entry for every record, so it is empty only in an empty table. An
// empty tag of a table with records has lost its keys (a zeroed key count); the answer is then
// an error, not records that silently vanish. Before reporting, the count and the index are
// read again under the header lock, which an append holds until its keys are in.
Status Table::CheckEmptyTag(CdxTag& tag) {
    if (EmptyTagsOk(&tag).ok()) return Ok();
    if (!dbf_.file().ReadOnly()) {
        CB_TRY(dbf_.LockHeader(LockWait()));
        Status st = dbf_.RefreshCount();
        if (st.ok()) st = cdx_->Revalidate();
        dbf_.UnlockHeader();
        CB_TRY(st);
    }
    return EmptyTagsOk(&tag);
}

// The same for one tag, or every tag when tag is null, without locks: the writers call it under
// theirs, before an update that would otherwise add keys to a tag that lost the others.
Status Table::EmptyTagsOk(CdxTag* only) {
    if (!cdx_ || dbf_.Count() == 0) return Ok();
    for (auto& t : cdx_->Tags()) {
        CdxTag& tag = *t;
        if ((only && &tag != only) || tag.HasFor()) continue;
        bool empty = false;
        CB_TRY(cdx_->Empty(tag, &empty));
        if (empty)
            return Fail(CB_E_INDEX, CB_CAUSE_DAMAGED, cdx_->Name(),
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
    uint8_t* key = keyBuf_.data();
    size_t n = SeekKey(*tag, text, key);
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
        CB_TRY(CheckEmptyTag(*tag));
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

} // namespace cbase
