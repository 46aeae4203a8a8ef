// The compound index: updates (inserts, removals, splits, merges, the free list) and their
// commit, which writes new pages first and undoes a failed write.
#include "cbase/cdx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_set>

#include "cbase/cdx_internal.h"

namespace cbase {

using namespace cdxi;

// ---- Updates ----

Status Cdx::Begin(bool wait) {
    if (inUpdate_) return Ok();
    if (file_.ReadOnly()) return Fail(CB_E_WRITE, CB_CAUSE_READ_ONLY, file_, "the file is open read-only");
    CB_TRY(file_.Lock(kIndexLock, 1, wait));
    uint8_t b[4];
    // Another writer's changes (the counter moved) mean reading the headers and size afresh.
    Status st = file_.ReadExact(8, b, 4, "the index counter");
    if (st.ok() && Get32BE(b) != counter_) st = ReadHeaders();
    if (!st.ok()) {
        file_.Unlock(kIndexLock, 1);
        return st;
    }
    freed_.clear();
    pendingTag_.reset();
    newStamp_ = stamp_;
    inUpdate_ = true;
    return Ok();
}

Status Cdx::LockIndex(bool wait) { return file_.Lock(kIndexLock, 1, wait); }

void Cdx::UnlockIndex() { file_.Unlock(kIndexLock, 1); }

void Cdx::Abort() {
    if (!inUpdate_) return;
    inUpdate_ = false;
    pendingTag_.reset();
    freed_.clear();
    // What reached the file is unknown: read everything afresh.
    ReadHeaders();
    file_.Unlock(kIndexLock, 1);
}

// What one commit carries from step to step.
struct Cdx::CommitState {
    std::vector<CdxNode*> dirty;   // the changed nodes still in the cache
    std::vector<uint32_t> touched; // pages overwritten whose old bytes no node image holds
    std::vector<uint8_t> before;   // those old bytes, a page per entry of touched
    std::vector<uint8_t> after;    // the pages written for dirty, a page per entry
    uint32_t freeHead = 0;         // the free list's head once the freed pages are on it
    bool wrote = false;            // something that is not a new page reached the file
    bool pages = false;            // the update writes pages, not only the counter and stamp
};

bool Cdx::HasChanges() const {
    bool changed = !freed_.empty() || freeChanged_ || pendingTag_ || dir_.rootChanged || !dirty_.empty() ||
                   newStamp_.present != stamp_.present || newStamp_.count != stamp_.count ||
                   newStamp_.gen != stamp_.gen;
    for (auto& t : tags_) changed = changed || t->tree.rootChanged;
    return changed;
}

// The pages this update overwrites: changed nodes, freed pages, and the header pages that hold
// roots and the free list. A changed node that was read from the file keeps that page as its
// image, so only the others are read here. The counter is the only header field every update
// writes; when nothing else in the first header changes, putting the old counter back undoes it.
Status Cdx::SaveOverwritten(CommitState& cs) {
    // Nodes freed after they were changed are no longer in the cache.
    for (uint32_t off : dirty_) {
        CdxNode* n = Cached(off);
        if (n && n->dirty) cs.dirty.push_back(n);
    }
    for (CdxNode* n : cs.dirty)
        if (!n->fresh && n->image.size() != kCdxPage) cs.touched.push_back(n->offset);
    cs.touched.insert(cs.touched.end(), freed_.begin(), freed_.end());
    if (freeChanged_ || !freed_.empty() || dir_.rootChanged) cs.touched.push_back(0);
    for (auto& t : tags_)
        if (t->tree.rootChanged) cs.touched.push_back(t->tree.header);
    std::sort(cs.touched.begin(), cs.touched.end());
    cs.touched.erase(std::unique(cs.touched.begin(), cs.touched.end()), cs.touched.end());
    cs.before.resize(cs.touched.size() * kCdxPage);
    for (size_t i = 0; i < cs.touched.size(); ++i)
        CB_TRY(file_.ReadExact(cs.touched[i], cs.before.data() + i * kCdxPage, kCdxPage, "a node"));
    return Ok();
}

// The changed nodes, new pages first. Their pages become the nodes' images once the whole
// update is in the file.
Status Cdx::WriteNodes(CommitState& cs) {
    cs.after.resize(cs.dirty.size() * kCdxPage);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < cs.dirty.size(); ++i) {
            CdxNode* n = cs.dirty[i];
            if (n->fresh != (pass == 0)) continue;
            uint8_t* img = cs.after.data() + i * kCdxPage;
            PageOf(*n, img);
            Status st = file_.Write(n->offset, img, kCdxPage);
            cs.wrote = cs.wrote || pass == 1;
            CB_TRY(st);
        }
    }
    return Ok();
}

// The freed pages, each pointing at the next one of the free list; then the roots, the free
// list's head and last the counter.
Status Cdx::WriteListsAndCounter(CommitState& cs) {
    uint8_t page[kCdxPage];
    cs.freeHead = freeHead_;
    for (uint32_t off : freed_) {
        std::memset(page, 0, kCdxPage);
        Put32(page, cs.freeHead);
        cs.wrote = true;
        CB_TRY(file_.Write(off, page, kCdxPage));
        cs.freeHead = off;
    }
    uint8_t b[4];
    auto writeRoot = [&](const CdxTree& t) {
        if (!t.rootChanged) return Ok();
        Put32(b, t.root);
        cs.wrote = true;
        return file_.Write(t.header, b, 4);
    };
    for (auto& t : tags_) CB_TRY(writeRoot(t->tree));
    CB_TRY(writeRoot(dir_));
    if (freeChanged_ || cs.freeHead != freeHead_) {
        Put32(b, cs.freeHead);
        cs.wrote = true;
        CB_TRY(file_.Write(4, b, 4));
    }
    cs.wrote = true;
    if (cs.pages && syncPages_) CB_TRY(file_.SyncIfDirty());
    return WriteHeadWords(counter_ + 1, newStamp_);
}

// A failed write: every overwritten page gets its old bytes back, as far as the file takes them.
void Cdx::RestoreOverwritten(const CommitState& cs) {
    if (!cs.wrote) return;
    for (CdxNode* n : cs.dirty)
        if (!n->fresh && n->image.size() == kCdxPage) file_.Write(n->offset, n->image.data(), kCdxPage);
    for (size_t i = 0; i < cs.touched.size(); ++i)
        file_.Write(cs.touched[i], cs.before.data() + i * kCdxPage, kCdxPage);
    WriteHeadWords(counter_, stamp_);
}

// The update is in the file: the memory copy takes it as the file's state.
void Cdx::AdoptCommit(CommitState& cs) {
    ++counter_;
    stamp_ = newStamp_;
    freeHead_ = cs.freeHead;
    freeChanged_ = false;
    for (auto& t : tags_) t->tree.rootChanged = false;
    if (pendingTag_) pendingTag_->tree.rootChanged = false;
    dir_.rootChanged = false;
    for (size_t i = 0; i < cs.dirty.size(); ++i) {
        CdxNode* n = cs.dirty[i];
        n->dirty = n->fresh = false;
        n->image.assign(cs.after.data() + i * kCdxPage, cs.after.data() + (i + 1) * kCdxPage);
        // The page just written packs the leaf's keys as they stand.
        std::vector<uint8_t>().swap(n->patched);
        n->packed = CdxNode::kPackImage;
    }
    dirty_.clear();
    if (pendingTag_) {
        auto pos = std::find_if(tags_.begin(), tags_.end(), [&](const std::unique_ptr<CdxTag>& t) {
            return t->name > pendingTag_->name;
        });
        tags_.insert(pos, std::move(pendingTag_));
    }
    freed_.clear();
}

// The order of writes bounds the harm of dying halfway: new pages first (nothing refers to
// them yet), then the changed pages, then the pages freed, then roots, the free list and last
// the counter. Dying before the changed pages are all written can lose or misplace keys of this
// update; the integrity check finds that and a reindex repairs it. A write that fails, on the
// other hand (a full disk, a read-only file), is undone: every page it overwrites is put back,
// from the image a changed node keeps of its page or from a copy read before the first write.
//
// The steps:
//   1. Nothing changed: the counter stays, so other processes keep their caches.
//   2. SaveOverwritten: the old bytes of the pages no node image holds.
//   3. The write order's barrier (SetWriteOrder) when pages change; WriteNodes, then
//      WriteListsAndCounter (the pages synced before the counter and stamp, when asked).
//   4. On failure, RestoreOverwritten and Abort; on success AdoptCommit.
Status Cdx::Commit() {
    if (!inUpdate_) return Ok();
    if (!HasChanges()) {
        inUpdate_ = false;
        file_.Unlock(kIndexLock, 1);
        return Ok();
    }
    CommitState cs;
    // The last commit's buffers: once their sizes settle, a commit allocates nothing for them.
    cs.dirty.swap(spareDirty_);
    cs.after.swap(spareAfter_);
    cs.dirty.clear();
    Status st = SaveOverwritten(cs);
    cs.pages = !cs.dirty.empty() || !cs.touched.empty();
    if (st.ok() && cs.pages && beforePages_) st = beforePages_();
    // A new tag's header and tree on the disk before the tag-of-tags names them, since the open
    // reads every tag's header.
    if (st.ok() && pendingTag_ && syncPages_) st = file_.SyncIfDirty();
    if (st.ok()) st = WriteNodes(cs);
    if (st.ok()) st = WriteListsAndCounter(cs);
    if (!st.ok()) {
        RestoreOverwritten(cs);
        Abort();
        return st;
    }
    AdoptCommit(cs);
    spareDirty_.swap(cs.dirty);
    spareAfter_.swap(cs.after);
    inUpdate_ = false;
    ++gen_;
    file_.Unlock(kIndexLock, 1);
    return Ok();
}

Status Cdx::MarkTreePages(const CdxTree& tree, std::vector<char>* live) {
    auto mark = [&](uint64_t off) {
        if (off / kCdxPage < live->size()) (*live)[off / kCdxPage] = 1;
    };
    mark(tree.header);
    mark(tree.header + kCdxPage);
    // Level by level from the root; every leaf is at the depth of the first one met.
    std::vector<uint32_t> level{tree.root}, below;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) return TooDeep(tree.root);
        CdxNode* node = nullptr;
        CB_TRY(Load(tree, level[0], &node));
        bool leaves = node->Leaf();
        below.clear();
        for (uint32_t off : level) {
            mark(off);
            if (leaves) continue;
            CB_TRY(Load(tree, off, &node));
            if (node->Leaf()) return Damage(off, "a leaf is not at the depth of the others");
            below.insert(below.end(), node->children.begin(), node->children.end());
            if (below.size() > live->size())
                return Damage(off, "its level holds more nodes than the file has pages");
        }
        level.swap(below);
        if (leaves) break;
    }
    return Ok();
}

Status Cdx::LivePages(std::vector<char>* live) {
    live->assign(static_cast<size_t>(fileSize_ / kCdxPage) + 1, 0);
    CB_TRY(MarkTreePages(dir_, live));
    for (auto& t : tags_) CB_TRY(MarkTreePages(t->tree, live));
    if (pendingTag_) CB_TRY(MarkTreePages(pendingTag_->tree, live));
    return Ok();
}

// A page is taken from the free list only once the walk of every tree shows that no tree uses
// it: a free list that names a node in use (damage) would otherwise have the next split write
// over that node.
Status Cdx::Allocate(const CdxTree& tree, uint16_t attr, CdxNode** out) {
    uint32_t off = 0;
    if (freeHead_ != 0 && ValidPage(freeHead_)) {
        std::vector<char> live;
        CB_TRY(LivePages(&live));
        if (live[freeHead_ / kCdxPage])
            return Fail(CB_E_INDEX, CB_CAUSE_DAMAGED, file_,
                        "the free list names the page " + Hex(freeHead_) +
                            ", which is in use; a new node there would overwrite it (rebuild the index)");
        uint8_t b[4];
        CB_TRY(file_.ReadExact(freeHead_, b, 4, "a free page"));
        off = freeHead_;
        uint32_t next = Get32(b);
        freeHead_ = (next != off && ValidPage(next)) ? next : 0;
        freeChanged_ = true;
    } else {
        uint64_t end = (fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
        if (end + kCdxPage > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_, "the index would grow past 2 GB");
        off = static_cast<uint32_t>(end);
        fileSize_ = end + kCdxPage;
    }
    auto node = std::make_unique<CdxNode>();
    node->offset = off;
    node->attr = attr;
    node->keyLen = tree.keyLen;
    node->pad = tree.pad;
    node->fresh = true;
    *out = node.get();
    MarkDirty(node.get());
    Cache(std::move(node));
    return Ok();
}

void Cdx::FreePage(uint32_t offset) {
    Uncache(offset);
    freed_.push_back(offset);
}

Status Cdx::Propagate(CdxTree& tree, const std::vector<PathItem>& path, CdxNode* node) {
    size_t keyLen = tree.keyLen;
    CdxNode* child = node;
    for (size_t level = path.size(); level-- > 0;) {
        if (child->Count() == 0) return Ok();
        CdxNode* parent = nullptr;
        CB_TRY(Load(tree, path[level].node, &parent));
        size_t idx = path[level].index;
        if (idx >= parent->Count()) return Damage(parent->offset, "the search path lost its place");
        const uint8_t* lastKey = child->Key(child->Count() - 1);
        uint32_t lastRec = child->recnos.back();
        if (parent->recnos[idx] == lastRec && std::memcmp(parent->Key(idx), lastKey, keyLen) == 0)
            return Ok();
        std::memcpy(parent->Key(idx), lastKey, keyLen);
        parent->recnos[idx] = lastRec;
        PatchEntry(*parent, idx);
        MarkDirty(parent);
        if (idx + 1 != parent->Count()) return Ok();
        child = parent;
    }
    return Ok();
}

namespace {

// The size of runs of a node's entries as nodes of their own. Running sums of the stored key
// bytes and the largest record numbers up to and from each entry let the size of a first part
// [0, s) and a last part [s, n) cost no pass over the entries.
struct SplitSizes {
    const CdxNode& node;
    size_t keyLen, n;
    int bits;
    std::vector<size_t> follow, first; // key bytes entry i stores after its predecessor, alone
    std::vector<size_t> sumFollow;
    std::vector<uint32_t> maxUpTo, maxFrom;

    SplitSizes(const CdxNode& nd, size_t kl, uint8_t pad)
        : node(nd), keyLen(kl), n(nd.Count()), bits(BitLen(kl)), follow(n), first(n), sumFollow(n + 1, 0),
          maxUpTo(n + 1, 0), maxFrom(n + 1, 0) {
        size_t prevTrail = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* k = node.Key(i);
            size_t trail = TrailCount(k, keyLen, pad);
            size_t dup = i == 0 ? 0 : DupCountAfter(k, node.Key(i - 1), keyLen, trail, prevTrail);
            prevTrail = trail;
            follow[i] = keyLen - dup - trail;
            first[i] = keyLen - trail;
            sumFollow[i + 1] = sumFollow[i] + follow[i];
            maxUpTo[i + 1] = std::max(maxUpTo[i], node.recnos[i]);
        }
        for (size_t i = n; i-- > 0;) maxFrom[i] = std::max(maxFrom[i + 1], node.recnos[i]);
    }
    // Bytes of entries [a, b) as one node.
    size_t Size(size_t a, size_t b) const {
        if (!node.Leaf()) return (b - a) * (keyLen + 8);
        uint32_t maxRec = 0;
        size_t stored = first[a];
        for (size_t i = a; i < b; ++i) {
            maxRec = std::max(maxRec, node.recnos[i]);
            if (i > a) stored += follow[i];
        }
        return (b - a) * EntryBytes(bits, maxRec, b - a) + stored;
    }
    // The same as Size(0, s) and Size(s, n).
    size_t Head(size_t s) const {
        if (!node.Leaf()) return s * (keyLen + 8);
        return s * EntryBytes(bits, maxUpTo[s], s) + first[0] + (sumFollow[s] - sumFollow[1]);
    }
    size_t Tail(size_t s) const {
        if (!node.Leaf()) return (n - s) * (keyLen + 8);
        return (n - s) * EntryBytes(bits, maxFrom[s], n - s) + first[s] + (sumFollow[n] - sumFollow[s + 1]);
    }
};

// Where the parts after the first start, then n. An entry added at the very end of the
// rightmost node starts a new node of its own (filling nodes completely when keys arrive in
// order, as FoxPro does); otherwise the two-way split with the smaller larger half, or when no
// two-way split fits (very long keys that lost their compression), greedy packing.
void ChooseCuts(const SplitSizes& sz, size_t cap, bool addedAtTheEnd, std::vector<size_t>* cuts) {
    size_t n = sz.n;
    if (addedAtTheEnd && sz.Head(n - 1) <= cap && sz.Tail(n - 1) <= cap) {
        cuts->push_back(n - 1);
    } else {
        size_t best = 0, bestMax = SIZE_MAX;
        for (size_t s = 1; s < n; ++s) {
            size_t l = sz.Head(s), r = sz.Tail(s);
            if (l <= cap && r <= cap && std::max(l, r) < bestMax) {
                bestMax = std::max(l, r);
                best = s;
            }
        }
        if (best) {
            cuts->push_back(best);
        } else {
            size_t a = 0;
            while (a < n) {
                size_t b = a + 1;
                while (b < n && sz.Size(a, b + 1) <= cap) ++b;
                if (a) cuts->push_back(a);
                a = b;
            }
        }
    }
    cuts->push_back(n);
}

} // namespace

// Splits a node that no longer fits into consecutive parts that do: normally two, the first
// staying in the node (see ChooseCuts).
Status Cdx::Split(CdxTree& tree, CdxNode* node, long hint, std::vector<uint32_t>* parts) {
    size_t keyLen = tree.keyLen;
    size_t n = node->Count();
    if (n < 2) return Damage(node->offset, "a single key does not fit in a page");
    std::vector<size_t> cuts; // start of each part after the first, then n
    ChooseCuts(SplitSizes(*node, keyLen, tree.pad), node->Leaf() ? kLeafSpace : kInteriorSpace,
               hint == static_cast<long>(n) - 1 && node->right == kCdxNone, &cuts);
    std::vector<CdxNode*> made;
    for (size_t c = 0; c + 1 < cuts.size(); ++c) {
        CdxNode* part = nullptr;
        CB_TRY(Allocate(tree, static_cast<uint16_t>(node->attr & 2), &part));
        size_t a = cuts[c], b = cuts[c + 1];
        part->keys.assign(node->keys.begin() + a * keyLen, node->keys.begin() + b * keyLen);
        part->recnos.assign(node->recnos.begin() + a, node->recnos.begin() + b);
        if (!node->Leaf()) part->children.assign(node->children.begin() + a, node->children.begin() + b);
        made.push_back(part);
    }
    size_t keep = cuts[0];
    node->ForgetPacking();
    node->keys.resize(keep * keyLen);
    node->recnos.resize(keep);
    if (!node->Leaf()) node->children.resize(keep);
    node->attr &= static_cast<uint16_t>(~1u);
    MarkDirty(node);
    // Sibling links: node -> made[0] -> ... -> the old right neighbour.
    uint32_t oldRight = node->right;
    CdxNode* prev = node;
    for (CdxNode* m : made) {
        prev->right = m->offset;
        m->left = prev->offset;
        prev = m;
    }
    prev->right = oldRight;
    if (oldRight != kCdxNone) {
        CdxNode* r = nullptr;
        CB_TRY(Load(tree, oldRight, &r));
        r->left = prev->offset;
        MarkDirty(r);
    }
    parts->clear();
    parts->push_back(node->offset);
    for (CdxNode* m : made) parts->push_back(m->offset);
    return Ok();
}

Status Cdx::FixUp(CdxTree& tree, std::vector<PathItem>& path, uint32_t nodeOff, long hint) {
    size_t keyLen = tree.keyLen;
    CdxNode* node = nullptr;
    CB_TRY(Load(tree, nodeOff, &node));
    if (Fits(*node)) return Propagate(tree, path, node);
    std::vector<uint32_t> parts;
    CB_TRY(Split(tree, node, hint, &parts));
    if (path.empty()) {
        // The root split: a new root above the parts.
        CdxNode* root = nullptr;
        CB_TRY(Allocate(tree, 1, &root));
        for (uint32_t p : parts) {
            CdxNode* part = nullptr;
            CB_TRY(Load(tree, p, &part));
            root->keys.insert(root->keys.end(), part->Key(part->Count() - 1),
                              part->Key(part->Count() - 1) + keyLen);
            root->recnos.push_back(part->recnos.back());
            root->children.push_back(p);
        }
        tree.root = root->offset;
        tree.rootChanged = true;
        return FixUp(tree, path, root->offset, -1);
    }
    PathItem up = path.back();
    path.pop_back();
    CdxNode* parent = nullptr;
    CB_TRY(Load(tree, up.node, &parent));
    if (up.index >= parent->Count()) return Damage(parent->offset, "the search path lost its place");
    parent->ForgetPacking();
    for (size_t k = 0; k < parts.size(); ++k) {
        CdxNode* part = nullptr;
        CB_TRY(Load(tree, parts[k], &part));
        const uint8_t* last = part->Key(part->Count() - 1);
        size_t at = up.index + k;
        if (k == 0) {
            std::memcpy(parent->Key(at), last, keyLen);
            parent->recnos[at] = part->recnos.back();
        } else {
            parent->keys.insert(parent->keys.begin() + at * keyLen, last, last + keyLen);
            parent->recnos.insert(parent->recnos.begin() + at, part->recnos.back());
            parent->children.insert(parent->children.begin() + at, parts[k]);
        }
    }
    MarkDirty(parent);
    return FixUp(tree, path, parent->offset, static_cast<long>(up.index + parts.size() - 1));
}

// The leaf where (key, recno) belongs and its place in it, with the path from the root; the
// last child is taken when every entry is smaller (*beyond: an insert then extends the last leaf).
Status Cdx::Place(CdxTree& tree, const uint8_t* key, uint32_t recno, std::vector<PathItem>* path,
                  CdxNode** leaf, size_t* pos, bool* beyond) {
    size_t keyLen = tree.keyLen;
    auto lower = [&](const CdxNode* nd) {
        size_t lo = 0, hi = nd->Count();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareFull(nd->Key(mid), nd->recnos[mid], key, recno, keyLen) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    CB_TRY(Descend(tree, lower, false, leaf, beyond, path));
    *pos = lower(*leaf);
    return Ok();
}

// What inserting key at pos does to a leaf's stored bytes, when they are known: the new key's
// own, and those of the key after it, which is now compressed against the new one.
void Cdx::KeepFit(const CdxNode& leaf, size_t pos, const uint8_t* key, uint32_t recno) {
    size_t n = leaf.Count();
    if (leaf.fitStored < 0 || leaf.fitCount != n) {
        leaf.fitStored = -1;
        return;
    }
    size_t keyLen = leaf.keyLen;
    size_t trail = TrailCount(key, keyLen, leaf.pad);
    size_t prevTrail = pos > 0 ? TrailCount(leaf.Key(pos - 1), keyLen, leaf.pad) : 0;
    size_t dup = pos > 0 ? DupCountAfter(key, leaf.Key(pos - 1), keyLen, trail, prevTrail) : 0;
    long stored = leaf.fitStored + static_cast<long>(keyLen - dup - trail);
    if (pos < n) {
        const uint8_t* next = leaf.Key(pos);
        size_t nextTrail = TrailCount(next, keyLen, leaf.pad);
        size_t before = pos > 0 ? DupCountAfter(next, leaf.Key(pos - 1), keyLen, nextTrail, prevTrail) : 0;
        size_t after = DupCountAfter(next, key, keyLen, nextTrail, trail);
        stored += static_cast<long>(before) - static_cast<long>(after);
    }
    leaf.fitStored = stored;
    leaf.fitMaxRec = std::max(leaf.fitMaxRec, recno);
    leaf.fitCount = n + 1;
}

void Cdx::PatchEntry(CdxNode& node, size_t i) {
    if (node.packed == CdxNode::kPackNone) return;
    if (node.packed == CdxNode::kPackImage) {
        node.patched = node.image;
        node.packed = CdxNode::kPackPatched;
    }
    size_t keyLen = node.keyLen, entry = keyLen + 8;
    if (node.patched.size() != kCdxPage || 12 + (i + 1) * entry > kCdxPage) return node.ForgetPacking();
    uint8_t* p = node.patched.data() + 12 + i * entry;
    std::memcpy(p, node.Key(i), keyLen);
    Put32BE(p + keyLen, node.recnos[i]);
    Put32BE(p + keyLen + 4, node.children[i]);
}

// The page keeps its layout (entry bytes and bit widths: the record number still fits), so an
// insert at pos changes only what lies from pos on: the entries after it move up one, the new
// entry goes in, and the entry after it is compressed against the new key instead of the one
// before; the key bytes of the later entries move down by what the new key and the changed one
// add. A page that Encode wrote becomes byte for byte what Encode packs for the new keys.
void Cdx::PatchPacked(CdxNode& leaf, size_t pos, const uint8_t* key, uint32_t recno) {
    if (leaf.packed == CdxNode::kPackNone) return;
    if (leaf.packed == CdxNode::kPackImage) {
        leaf.patched = leaf.image;
        leaf.packed = CdxNode::kPackPatched;
    }
    uint8_t* page = leaf.patched.data();
    size_t n = leaf.Count(), keyLen = leaf.keyLen;
    int bits = BitLen(keyLen), nb = page[23], rb = page[20];
    uint64_t countMask = (1u << bits) - 1;
    bool fits = leaf.patched.size() == kCdxPage && n > 0 && Get16(page + 2) == n && page[21] == bits &&
                rb + 2 * bits == 8 * nb && BitLen(recno) <= rb;
    if (!fits) return leaf.ForgetPacking();
    auto stored = [&](uint64_t e, size_t* dup, size_t* trail) {
        *dup = static_cast<size_t>((e >> rb) & countMask);
        *trail = static_cast<size_t>((e >> (rb + bits)) & countMask);
        return keyLen - *dup - *trail;
    };
    // The key bytes run down from 512 to low: those of the entries before pos end at `end`,
    // counted from whichever side is nearer.
    size_t low = Get16(page + 12) + 24 + n * nb, end = kCdxPage, dup = 0, trail = 0;
    if (pos <= n / 2) {
        for (size_t i = 0; i < pos; ++i) end -= stored(LeafEntry(page, i, nb), &dup, &trail);
    } else {
        end = low;
        for (size_t i = pos; i < n; ++i) end += stored(LeafEntry(page, i, nb), &dup, &trail);
    }
    size_t prevTrail = 0;
    if (pos > 0) stored(LeafEntry(page, pos - 1, nb), &dup, &prevTrail);
    size_t newTrail = TrailCount(key, keyLen, leaf.pad);
    size_t newDup = pos > 0 ? DupCountAfter(key, leaf.Key(pos - 1), keyLen, newTrail, prevTrail) : 0;
    size_t newBytes = keyLen - newDup - newTrail;
    // The entry after the new one: its stored bytes before and after.
    size_t nextOld = 0, nextNew = 0, nextDup = 0, nextTrail = 0;
    if (pos < n) {
        nextOld = stored(LeafEntry(page, pos, nb), &dup, &nextTrail);
        nextDup = DupCountAfter(leaf.Key(pos), key, keyLen, nextTrail, newTrail);
        nextNew = keyLen - nextDup - nextTrail;
    }
    long grow = static_cast<long>(newBytes + nextNew) - static_cast<long>(nextOld);
    long newLow = static_cast<long>(low) - grow;
    if (newLow < static_cast<long>(24 + (n + 1) * nb) || newLow > static_cast<long>(kCdxPage))
        return leaf.ForgetPacking();
    // The later keys' bytes, [low, end - nextOld), move to end at end - newBytes - nextNew.
    size_t rest = end - nextOld - low;
    std::memmove(page + newLow, page + low, rest);
    if (grow < 0) std::memset(page + low, 0, static_cast<size_t>(-grow));
    std::memcpy(page + end - newBytes, key + newDup, newBytes);
    if (pos < n) std::memcpy(page + end - newBytes - nextNew, leaf.Key(pos) + nextDup, nextNew);
    std::memmove(page + 24 + (pos + 1) * nb, page + 24 + pos * nb, (n - pos) * nb);
    auto entry = [&](uint32_t r, size_t d, size_t t) {
        return static_cast<uint64_t>(r) | (static_cast<uint64_t>(d) << rb) |
               (static_cast<uint64_t>(t) << (rb + bits));
    };
    PutLeafEntry(page, pos, nb, entry(recno, newDup, newTrail));
    if (pos < n) PutLeafEntry(page, pos + 1, nb, entry(leaf.recnos[pos], nextDup, nextTrail));
    Put16(page + 2, static_cast<uint32_t>(n + 1));
    Put16(page + 12, static_cast<uint32_t>(newLow - 24 - static_cast<long>((n + 1) * nb)));
}

Status Cdx::InsertTree(CdxTree& tree, const uint8_t* key, uint32_t recno) {
    std::vector<PathItem>& path = insertPath_;
    CdxNode* node = nullptr;
    size_t pos = 0;
    bool beyond = false;
    CB_TRY(Place(tree, key, recno, &path, &node, &pos, &beyond));
    uint32_t off = node->offset;
    size_t keyLen = tree.keyLen;
    if (pos < node->Count() && CompareFull(node->Key(pos), node->recnos[pos], key, recno, keyLen) == 0)
        return Ok();
    if (node->Leaf()) {
        KeepFit(*node, pos, key, recno);
        PatchPacked(*node, pos, key, recno);
    }
    node->keys.insert(node->keys.begin() + pos * keyLen, key, key + keyLen);
    node->recnos.insert(node->recnos.begin() + pos, recno);
    MarkDirty(node);
    return FixUp(tree, path, off, static_cast<long>(pos));
}

Status Cdx::FixAfterRemove(CdxTree& tree, std::vector<PathItem>& path, uint32_t nodeOff) {
    CdxNode* node = nullptr;
    CB_TRY(Load(tree, nodeOff, &node));
    if (node->Count() > 0) return Propagate(tree, path, node);
    if (path.empty()) {
        // The tree is empty: its root becomes an empty leaf.
        node->attr = 3;
        node->children.clear();
        node->ForgetPacking();
        MarkDirty(node);
        return Ok();
    }
    // An empty node leaves the tree: unlink it from its neighbours and from its parent.
    uint32_t left = node->left, right = node->right;
    if (left != kCdxNone) {
        CdxNode* l = nullptr;
        CB_TRY(Load(tree, left, &l));
        l->right = right;
        MarkDirty(l);
    }
    if (right != kCdxNone) {
        CdxNode* r = nullptr;
        CB_TRY(Load(tree, right, &r));
        r->left = left;
        MarkDirty(r);
    }
    FreePage(nodeOff);
    PathItem up = path.back();
    path.pop_back();
    CdxNode* parent = nullptr;
    CB_TRY(Load(tree, up.node, &parent));
    if (up.index >= parent->Count()) return Damage(parent->offset, "the search path lost its place");
    size_t keyLen = tree.keyLen;
    parent->ForgetPacking();
    parent->keys.erase(parent->keys.begin() + up.index * keyLen,
                       parent->keys.begin() + (up.index + 1) * keyLen);
    parent->recnos.erase(parent->recnos.begin() + up.index);
    parent->children.erase(parent->children.begin() + up.index);
    MarkDirty(parent);
    return FixAfterRemove(tree, path, up.node);
}

Status Cdx::RemoveTree(CdxTree& tree, const uint8_t* key, uint32_t recno, bool* found) {
    *found = false;
    std::vector<PathItem> path;
    CdxNode* node = nullptr;
    size_t pos = 0;
    bool beyond = false;
    CB_TRY(Place(tree, key, recno, &path, &node, &pos, &beyond));
    if (beyond) return Ok();
    uint32_t off = node->offset;
    size_t keyLen = tree.keyLen;
    if (pos == node->Count() || CompareFull(node->Key(pos), node->recnos[pos], key, recno, keyLen) != 0)
        return Ok();
    node->ForgetPacking();
    node->keys.erase(node->keys.begin() + pos * keyLen, node->keys.begin() + (pos + 1) * keyLen);
    node->recnos.erase(node->recnos.begin() + pos);
    MarkDirty(node);
    *found = true;
    return FixAfterRemove(tree, path, off);
}

Status Cdx::HasKey(CdxTag& tag, const uint8_t* key, uint32_t exceptRecno, bool* has) {
    *has = false;
    CdxCursor c;
    bool any = false;
    CB_TRY(SeekTree(tag.tree, key, tag.tree.keyLen, 0, false, &c, &any));
    for (int i = 0; i < 2 && any; ++i) {
        if (std::memcmp(c.key, key, tag.tree.keyLen) != 0) return Ok();
        if (c.recno != exceptRecno) {
            *has = true;
            return Ok();
        }
        CB_TRY(StepTree(tag.tree, &c, 1, &any));
    }
    return Ok();
}

Status Cdx::Insert(CdxTag& tag, const uint8_t* key, uint32_t recno) {
    if (!inUpdate_) return Fail(CB_E_FAIL, file_, "an index change outside an update");
    if (tag.Unique()) {
        // A unique tag keeps the first record of each key only.
        bool has = false;
        CB_TRY(HasKey(tag, key, recno, &has));
        if (has) return Ok();
    }
    return InsertTree(tag.tree, key, recno);
}

Status Cdx::Remove(CdxTag& tag, const uint8_t* key, uint32_t recno, bool* found) {
    if (!inUpdate_) return Fail(CB_E_FAIL, file_, "an index change outside an update");
    return RemoveTree(tag.tree, key, recno, found);
}

} // namespace cbase
