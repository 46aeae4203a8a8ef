// The compound index: opening, the page codec, navigation and the key a seek looks for. See cdx.h
// for the layout; updates are in cdx_write.cpp, new tags, rebuilding and the check in cdx_build.cpp.
#include "cbase/cdx.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <thread>
#include <unordered_set>

#include "cbase/cdx_internal.h"
#include "cbase/keys.h"

namespace cbase {

using namespace cdxi;

// ---- Entry lists ----

void CdxEntries::Add(const uint8_t* key, uint32_t recno) {
    // Keys lie back to back in one flat array, so entry i starts at i * keyLen. Both arrays must
    // grow together, or Key(i) and recnos[i] would stop describing the same entry.
    keys.insert(keys.end(), key, key + keyLen);
    recnos.push_back(recno);
}

// Sorts a list of positions first and then copies keys and record numbers in that order, so the
// two arrays stay paired. With unique set, the first entry of each run of equal keys is kept and
// the rest are dropped.
void CdxEntries::Sort(bool unique) {
    std::vector<uint32_t> order(Count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return CompareFull(Key(a), recnos[a], Key(b), recnos[b], keyLen) < 0;
    });
    std::vector<uint8_t> k;
    std::vector<uint32_t> r;
    k.reserve(keys.size());
    r.reserve(recnos.size());
    for (uint32_t i : order) {
        // The comparison is with the last key kept, not the last one read. Sorting has put equal
        // keys side by side, so this one look back finds every duplicate.
        if (unique && !r.empty() && std::memcmp(k.data() + (r.size() - 1) * keyLen, Key(i), keyLen) == 0)
            continue;
        k.insert(k.end(), Key(i), Key(i) + keyLen);
        r.push_back(recnos[i]);
    }
    keys.swap(k);
    recnos.swap(r);
}

// ---- Opening ----

Status Cdx::Damage(uint32_t offset, const std::string& what) const {
    return Fail(CB_E_INDEX, file_, "the node at " + Hex(offset) + " is damaged: " + what);
}

Status Cdx::Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly,
                 const FieldResolver& resolve) {
    Status st = file_.Open(hooks, path, readOnly ? CB_OPEN_READ : CB_OPEN_WRITE);
    if (!st.ok() && !readOnly && OpenForReading(st)) st = file_.Open(hooks, path, CB_OPEN_READ);
    CB_TRY(st);
    CB_TRY(RefuseUnfinished());
    CB_TRY(ReadHeaders());
    for (auto& t : tags_) Compile(*t, resolve);
    return Ok();
}

// A new index file is written whole by CreateEmpty after its creation emptied it: a process
// that died there leaves an empty file, and a power cut one whose header is still zeros (as far
// as it goes). Neither ever held an index, so it opens as a missing one (which the open modes
// let a table open without, and which a new tag replaces), not as damage. A header that holds
// anything else, however short, is damage.
Status Cdx::RefuseUnfinished() {
    uint64_t size = 0;
    CB_TRY(file_.Size(&size));
    uint8_t h[1024] = {};
    size_t n = size < sizeof h ? static_cast<size_t>(size) : sizeof h;
    if (n > 0) CB_TRY(file_.ReadExact(0, h, n, "the index header"));
    if (!std::all_of(h, h + n, [](uint8_t b) { return b == 0; })) return Ok();
    return Fail(CB_E_OPEN, CB_CAUSE_MISSING, file_,
                "the file holds no index yet (its writing was cut short), so the index is missing");
}

Status Cdx::ReadHeaders() {
    // A reindex makes two switches; a handful of tries outlasts any writer that is not reindexing
    // without a pause, and the last try's finding stands.
    constexpr int kTries = 64;
    for (int attempt = 1;; ++attempt) {
        Status st = ReadHeadersOnce();
        uint8_t b[4];
        if (attempt == kTries || !file_.ReadExact(8, b, 4, "the index counter").ok() ||
            Get32BE(b) == counter_)
            return st;
        std::this_thread::yield();
    }
}

Status Cdx::ReadHeadersOnce() {
    DropCache();
    CB_TRY(file_.Size(&fileSize_));
    if (fileSize_ < 1024 + kCdxPage)
        return Fail(CB_E_INDEX, file_, "the file is too short to be a compound index");
    uint8_t h[1024];
    CB_TRY(file_.ReadExact(0, h, sizeof h, "the index header"));
    if (!(h[14] & 0x20)) return Fail(CB_E_UNSUPPORTED, file_, "the index is not in the compact format");
    dir_ = CdxTree();
    dir_.header = 0;
    dir_.root = Get32(h);
    dir_.keyLen = Get16(h + 12);
    dir_.pad = 0x00;
    if (dir_.keyLen == 0 || dir_.keyLen > kCdxMaxKey)
        return Fail(CB_E_INDEX, file_, "the tag list has the key length " + std::to_string(dir_.keyLen));
    freeHead_ = Get32(h + 4);
    if (freeHead_ == kCdxNone) freeHead_ = 0;
    counter_ = Get32BE(h + 8);
    std::memcpy(headWords_, h + 8, sizeof headWords_);
    stamp_ = CdxStamp();
    if (std::memcmp(h + 36, kStampMagic, 4) == 0) stamp_ = CdxStamp{true, Get32(h + 40), Get32(h + 44)};
    newStamp_ = stamp_;
    freeChanged_ = false;

    std::vector<std::unique_ptr<CdxTag>> found;
    CdxCursor c;
    bool any = false;
    CB_TRY(SeekTree(dir_, nullptr, 0, 0, false, &c, &any));
    while (any) {
        if (found.size() >= 4096) return Fail(CB_E_INDEX, file_, "the tag list holds too many tags");
        auto t = std::make_unique<CdxTag>();
        std::string tn = CString(c.key, dir_.keyLen);
        while (!tn.empty() && tn.back() == ' ') tn.pop_back();
        t->name = tn;
        CB_TRY(ReadTagHeader(c.recno, t.get()));
        found.push_back(std::move(t));
        CB_TRY(StepTree(dir_, &c, 1, &any));
    }
    // On a re-read (another process changed the index) the existing tag objects stay, since
    // handles point at them; only their places in the file are refreshed.
    if (tags_.empty()) {
        tags_ = std::move(found);
    } else {
        for (auto& t : tags_)
            for (auto& f : found)
                if (f->name == t->name) {
                    t->tree.header = f->tree.header;
                    t->tree.root = f->tree.root;
                }
    }
    return Ok();
}

// The counter and the stamp in one write of one sector: dying leaves both old or both new.
Status Cdx::WriteHeadWords(uint32_t counter, const CdxStamp& stamp) {
    uint8_t w[sizeof headWords_];
    // Starting from the last known bytes keeps everything that is not set below. Without a stamp
    // to write, the old stamp bytes go back as they were.
    std::memcpy(w, headWords_, sizeof w);
    Put32BE(w, counter);
    if (stamp.present) {
        std::memcpy(w + 28, kStampMagic, 4);
        Put32(w + 32, stamp.count);
        Put32(w + 36, stamp.gen);
    }
    CB_TRY(file_.Write(8, w, sizeof w));
    // The copy follows only after a successful write, so after a failure it still holds the
    // earlier bytes. counter_ and stamp_ are not touched here; keeping them in step is up to the
    // caller.
    std::memcpy(headWords_, w, sizeof w);
    return Ok();
}

Status Cdx::ReadTagHeader(uint32_t offset, CdxTag* tag) {
    if (offset % kCdxPage != 0 || offset < kCdxPage || offset + 1024ull > fileSize_)
        return Fail(CB_E_INDEX, file_,
                    "tag " + tag->name + " has its header outside the file (" + Hex(offset) + ")");
    uint8_t h[1024];
    CB_TRY(file_.ReadExact(offset, h, sizeof h, "a tag header"));
    tag->tree.header = offset;
    tag->tree.root = Get32(h);
    tag->tree.keyLen = Get16(h + 12);
    tag->options = h[14];
    if (tag->tree.keyLen == 0 || tag->tree.keyLen > kCdxMaxKey)
        return Fail(CB_E_INDEX, file_,
                    "tag " + tag->name + " has the key length " + std::to_string(tag->tree.keyLen));
    tag->descending = Get16(h + 502) != 0;
    uint32_t forPos = Get16(h + 504), forLen = Get16(h + 506), keyPos = Get16(h + 508),
             keyLen = Get16(h + 510);
    if (keyPos >= 512 || keyPos + keyLen > 512 || forPos > 512 || forPos + forLen > 512)
        return Fail(CB_E_INDEX, file_, "tag " + tag->name + " has its expressions outside the header");
    tag->expr = CString(h + 512 + keyPos, keyLen);
    tag->forExpr = forLen > 0 && forPos < 512 ? CString(h + 512 + forPos, forLen) : "";
    while (!tag->forExpr.empty() && tag->forExpr.back() == ' ') tag->forExpr.pop_back();
    tag->collation = CString(h + 494, 8);
    return Ok();
}

// Turns the stored expression texts into evaluators and decides whether keys can be made for the
// tag. A problem of 0 at the end means they can; otherwise problem and problemText hold what
// RecordKey will return.
void Cdx::Compile(CdxTag& tag, const FieldResolver& resolve) {
    tag.problem = 0;
    tag.problemText.clear();
    tag.key.reset();
    tag.filter.reset();
    // These defaults give the tree a pad byte even if the key expression does not compile. Decode
    // needs one to restore trailing bytes, so such a tag can still be walked.
    tag.keyType = 'C';
    tag.tree.pad = KeyPad('C');
    std::string err;
    tag.key = KeyExpr::Compile(tag.expr, resolve, &err);
    if (!tag.key) {
        tag.problem = CB_E_EXPR;
        tag.problemText =
            "tag " + tag.name + ": the key expression \"" + tag.expr + "\" cannot be evaluated (" + err + ")";
        return;
    }
    tag.keyType = tag.key->ResultType();
    // The pad must follow the key type before any node of this tree is loaded: Decode fills
    // trimmed key ends with it, and Load refuses a cached node that has another pad.
    tag.tree.pad = KeyPad(tag.keyType);
    if (tag.HasFor()) {
        tag.filter = KeyExpr::Compile(tag.forExpr, resolve, &err);
        if (!tag.filter || tag.filter->ResultType() != 'L') {
            tag.problem = CB_E_EXPR;
            tag.problemText = "tag " + tag.name + ": the FOR expression \"" + tag.forExpr +
                              "\" cannot be evaluated" +
                              (tag.filter ? std::string(" (it is not logical)") : " (" + err + ")");
            tag.filter.reset();
            return;
        }
    }
    // This return leaves key and filter in place on purpose of RecordKey, which can still build
    // the plain machine bytes when its caller asks for them.
    if (!tag.collation.empty()) {
        tag.problem = CB_E_COLLATE;
        tag.problemText =
            "tag " + tag.name + " uses the collation " + tag.collation + "; only MACHINE keys can be written";
        return;
    }
    // The NULL indicator byte is there when the tag says so: VFP leaves it out of primary keys
    // even over nullable fields.
    int want = tag.key->KeyLength() + (tag.Nullable() ? 1 : 0);
    // A character key of 10 bytes in a nullable tag wants 11. If the tag stores another length,
    // keys made here would not line up with those in the tree, so both evaluators are dropped.
    if (want != tag.tree.keyLen) {
        tag.problem = CB_E_EXPR;
        tag.problemText = "tag " + tag.name + ": the key expression \"" + tag.expr + "\" gives keys of " +
                          std::to_string(want) + " bytes, the tag stores " + std::to_string(tag.tree.keyLen);
        tag.key.reset();
        tag.filter.reset();
    }
}

// The match is exact, so the name must already be in upper case. The tag stays owned by this
// object, and the pointer remains good across a re-read, which keeps the tag objects.
CdxTag* Cdx::FindTag(const std::string& upperName) {
    for (auto& t : tags_)
        if (t->name == upperName) return t.get();
    return nullptr;
}

Status Cdx::RecordKey(const CdxTag& tag, const RecordView& rec, uint8_t* key, bool* included,
                      bool machineBytes) const {
    *included = false;
    if (tag.problem &&
        !(machineBytes && tag.problem == CB_E_COLLATE && tag.key && (!tag.HasFor() || tag.filter)))
        return Fail(tag.problem, file_, tag.problemText);
    if (!tag.key) return Fail(CB_E_EXPR, file_, tag.problemText);
    size_t off = tag.Nullable() ? 1 : 0;
    bool isNull = false;
    if (!tag.key->EvalKey(rec, key + off, &isNull))
        return Fail(CB_E_EXPR, file_, "tag " + tag.name + ": the key expression fails for this record");
    if (off) {
        if (isNull)
            std::memset(key, kKeyNull, tag.tree.keyLen);
        else
            key[0] = kKeyNotNull;
    }
    bool in = true;
    if (tag.filter && !tag.filter->EvalLogical(rec, &in))
        return Fail(CB_E_EXPR, file_, "tag " + tag.name + ": the FOR expression fails for this record");
    *included = in;
    return Ok();
}

Status Cdx::CreateEmpty(const cb_file_hooks* hooks, const std::string& path, bool sync) {
    // Dying while this is written leaves a short or zero-filled file, which the next open
    // refuses; the table's header flag is set only after this file is complete.
    std::vector<uint8_t> img(1024 + kCdxPage, 0);
    Put32(img.data(), 1024);
    Put16(img.data() + 12, 10);
    img[14] = 0xE0;
    img[15] = 1;
    Put16(img.data() + 504, 1);
    Put16(img.data() + 506, 1);
    Put16(img.data() + 510, 1);
    CdxTree t;
    t.keyLen = 10;
    t.pad = 0;
    CdxNode root;
    root.attr = 3;
    root.keyLen = 10;
    root.pad = 0;
    Encode(root, img.data() + 1024);
    File f(CB_PART_INDEX);
    CB_TRY(f.Open(hooks, path, CB_OPEN_CREATE));
    CB_TRY(f.Write(0, img.data(), img.size()));
    return f.CloseNew(sync);
}

// ---- Page codec ----

Status Cdx::Decode(const CdxTree& tree, const uint8_t* page, uint32_t offset, CdxNode* node) const {
    // Expands a page into full keys. A leaf stores for each entry only the middle of its key: dup
    // leading bytes come from the key before, trail ending bytes are pad. With length 10, SMITH
    // after SMALL has dup 2 and trail 5, so just the 3 bytes ITH are stored.
    size_t keyLen = tree.keyLen;
    node->offset = offset;
    node->attr = Get16(page);
    node->left = Get32(page + 4);
    node->right = Get32(page + 8);
    node->keyLen = tree.keyLen;
    node->pad = tree.pad;
    node->dirty = node->fresh = false;
    node->ForgetPacking();
    size_t count = Get16(page + 2);
    node->recnos.clear();
    node->keys.clear();
    node->children.clear();
    // The key count is checked against the page before anything is sized by it: a damaged count
    // of 65535 would otherwise allocate and clear 15 MB for a page of 512 bytes.
    auto size = [&] {
        node->recnos.resize(count);
        node->keys.resize(count * keyLen);
    };
    if (node->Leaf()) {
        // Masks and field widths are taken from the page, not worked out from the key length, so
        // leaves that another writer laid out differently can be read too.
        uint32_t recMask = Get32(page + 14);
        uint32_t dupMask = page[18], trailMask = page[19];
        int rb = page[20], db = page[21], tb = page[22], nb = page[23];
        // An empty leaf skips this test, since none of its layout fields will be used. For the
        // others the three fields must fit into the entry's bytes.
        if (count > 0 && (nb < 1 || nb > 8 || rb + db + tb > 8 * nb || rb < 1))
            return Damage(offset, "impossible entry layout");
        if (count * static_cast<size_t>(nb) > kLeafSpace) return Damage(offset, "too many keys for one page");
        size();
        // Entries grow up from byte 24 while key bytes are stacked down from the end of the page.
        // With 10 entries of 4 bytes, no key byte may lie below 64.
        size_t floor = 24 + count * nb;
        size_t pos = kCdxPage;
        for (size_t i = 0; i < count; ++i) {
            uint64_t e = LeafEntry(page, i, nb);
            uint32_t recno = static_cast<uint32_t>(e & recMask);
            size_t dup = static_cast<size_t>((e >> rb) & dupMask);
            size_t trail = static_cast<size_t>((e >> (rb + db)) & trailMask);
            // Without this check the unsigned subtraction below would wrap to a huge length.
            if (dup + trail > keyLen) return Damage(offset, "a key is longer than the key length");
            if (i == 0 && dup > 0) return Damage(offset, "its first key refers to a previous key");
            size_t n = keyLen - dup - trail;
            if (pos < floor + n) return Damage(offset, "its keys overlap its entries");
            pos -= n;
            uint8_t* k = node->Key(i);
            // The previous key has already been expanded to full length, which is why the entries
            // must be decoded in order and the first one may not have a dup count.
            if (dup) std::memcpy(k, node->Key(i - 1), dup);
            std::memcpy(k + dup, page + pos, n);
            std::memset(k + dup + n, tree.pad, trail);
            node->recnos[i] = recno;
        }
    } else {
        // Interior entries are not compressed: the full key, then the record number and the child
        // offset, both big-endian. A 10-byte key takes 18 bytes.
        size_t entry = keyLen + 8;
        if (count * entry > kInteriorSpace) return Damage(offset, "too many keys for one page");
        size();
        node->children.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = page + 12 + i * entry;
            std::memcpy(node->Key(i), p, keyLen);
            node->recnos[i] = Get32BE(p + keyLen);
            node->children[i] = Get32BE(p + keyLen + 4);
        }
    }
    return Ok();
}

// Writes the page from scratch in the layout that Decode reads. It does not check for room, so the
// node must have passed Fits; otherwise the key bytes would run down into the entries.
void Cdx::Encode(const CdxNode& node, uint8_t* page) {
    size_t keyLen = node.keyLen;
    size_t count = node.Count();
    std::memset(page, 0, kCdxPage);
    Put16(page, node.attr & 3);
    Put16(page + 2, static_cast<uint32_t>(count));
    Put32(page + 4, node.left);
    Put32(page + 8, node.right);
    if (node.Leaf()) {
        int bits = BitLen(keyLen);
        uint32_t maxRec = 0;
        for (uint32_t r : node.recnos) maxRec = std::max(maxRec, r);
        int nb = EntryBytes(bits, maxRec, count);
        // The record number gets the bits that the two counts leave over. With 3-byte entries and
        // 4 bits for each count, that is 24 - 8 = 16 bits, enough for records up to 65535.
        int rb = 8 * nb - 2 * bits;
        size_t pos = kCdxPage;
        size_t prevTrail = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* k = node.Key(i);
            // Trailing pad is counted before the shared start, and DupCountAfter gets both trail
            // counts, so that a byte is not counted as both dup and trail.
            size_t trail = TrailCount(k, keyLen, node.pad);
            size_t dup = i == 0 ? 0 : DupCountAfter(k, node.Key(i - 1), keyLen, trail, prevTrail);
            prevTrail = trail;
            size_t n = keyLen - dup - trail;
            pos -= n;
            std::memcpy(page + pos, k + dup, n);
            uint64_t e = static_cast<uint64_t>(node.recnos[i]) | (static_cast<uint64_t>(dup) << rb) |
                         (static_cast<uint64_t>(trail) << (rb + bits));
            PutLeafEntry(page, i, nb, e);
        }
        // The free bytes between the entry table and the lowest key byte. PatchableLeaf relies on
        // this number being exact.
        Put16(page + 12, static_cast<uint32_t>(pos - 24 - count * nb));
        // Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for wide
        // fields.
        Put32(page + 14, rb >= 32 ? 0xFFFFFFFFu : (1u << rb) - 1);
        page[18] = page[19] = static_cast<uint8_t>((1u << bits) - 1);
        page[20] = static_cast<uint8_t>(rb);
        page[21] = page[22] = static_cast<uint8_t>(bits);
        page[23] = static_cast<uint8_t>(nb);
    } else {
        size_t entry = keyLen + 8;
        for (size_t i = 0; i < count; ++i) {
            uint8_t* p = page + 12 + i * entry;
            std::memcpy(p, node.Key(i), keyLen);
            Put32BE(p + keyLen, node.recnos[i]);
            Put32BE(p + keyLen + 4, node.children[i]);
        }
    }
}

// Gives the page to be written for a node: the packed bytes if the node still has them, otherwise
// a fresh Encode. The attributes, the key count and the sibling links are always set from the
// node, as they can change without the packed body changing.
void Cdx::PageOf(const CdxNode& node, uint8_t* page) const {
    const std::vector<uint8_t>* packed = nullptr;
    if (node.packed == CdxNode::kPackImage) packed = &node.image;
    if (node.packed == CdxNode::kPackPatched) packed = &node.patched;
    if (!packed || packed->size() != kCdxPage) return Encode(node, page);
    std::memcpy(page, packed->data(), kCdxPage);
    Put16(page, node.attr & 3);
    Put16(page + 2, static_cast<uint32_t>(node.Count()));
    Put32(page + 4, node.left);
    Put32(page + 8, node.right);
#ifndef NDEBUG
    // Debug builds decode the packed page again and compare it with the node, which catches an
    // update that altered one and not the other.
    CdxTree tree;
    tree.keyLen = node.keyLen;
    tree.pad = node.pad;
    CdxNode back;
    bool same = Decode(tree, page, node.offset, &back).ok() && back.keys == node.keys &&
                back.recnos == node.recnos && back.children == node.children;
    assert(same && (!node.Leaf() || PatchableLeaf(page, node.keyLen)) &&
           "a packed page does not hold its node");
#endif
}

// Tells whether a leaf has exactly the field widths and masks that Encode would choose for this
// key length, with no gaps in the page. Empty leaves are refused, and PageOf then encodes them
// anew.
bool Cdx::PatchableLeaf(const uint8_t* page, size_t keyLen) {
    size_t n = Get16(page + 2);
    int bits = BitLen(keyLen), rb = page[20], nb = page[23];
    uint32_t countMask = (1u << bits) - 1;
    if (!(Get16(page) & 2) || n == 0 || nb < 1 || nb > 8 || rb + 2 * bits != 8 * nb || page[21] != bits ||
        page[22] != bits || page[18] != countMask || page[19] != countMask ||
        Get32(page + 14) != (rb >= 32 ? 0xFFFFFFFFu : (1u << rb) - 1))
        return false;
    size_t keyBytes = 0;
    for (size_t i = 0; i < n; ++i) {
        uint64_t e = LeafEntry(page, i, nb);
        size_t dup = (e >> rb) & countMask, trail = (e >> (rb + bits)) & countMask;
        if (dup + trail > keyLen) return false;
        keyBytes += keyLen - dup - trail;
    }
    // The header, entries, free bytes and key bytes must fill the page exactly. For 10 entries of
    // 4 bytes and 60 key bytes, the free count has to be 512 - 24 - 40 - 60 = 388.
    return 24 + n * nb + Get16(page + 12) + keyBytes == kCdxPage;
}

// Does the arithmetic of Encode without writing a page. For leaves the totals are remembered in
// the node, so code that changes keys or record numbers while keeping the count must update or
// reset them.
bool Cdx::Fits(const CdxNode& node) {
    size_t keyLen = node.keyLen;
    size_t count = node.Count();
    if (!node.Leaf()) return count * (keyLen + 8) <= kInteriorSpace;
    // The remembered totals count only if they were taken for the same number of keys. 50 keys
    // with 4-byte entries and 280 stored bytes need 200 + 280 = 480 bytes.
    if (node.fitStored >= 0 && node.fitCount == count)
        return count * EntryBytes(BitLen(keyLen), node.fitMaxRec, count) +
                   static_cast<size_t>(node.fitStored) <=
               kLeafSpace;
    uint32_t maxRec = 0;
    size_t stored = 0, prevTrail = 0;
    for (size_t i = 0; i < count; ++i) {
        maxRec = std::max(maxRec, node.recnos[i]);
        const uint8_t* k = node.Key(i);
        size_t trail = TrailCount(k, keyLen, node.pad);
        size_t dup = i == 0 ? 0 : DupCountAfter(k, node.Key(i - 1), keyLen, trail, prevTrail);
        prevTrail = trail;
        stored += keyLen - dup - trail;
    }
    node.fitStored = static_cast<long>(stored);
    node.fitMaxRec = maxRec;
    node.fitCount = count;
    return count * EntryBytes(BitLen(keyLen), maxRec, count) + stored <= kLeafSpace;
}

// Frees every cached node, so no CdxNode pointer may be used afterwards, and changes not yet
// written are forgotten. The new generation number makes StepTree look up old cursors again by
// key.
void Cdx::DropCache() {
    nodes_.clear();
    nodeCount_ = 0;
    dirty_.clear();
    ++gen_;
}

// Nodes are filed by page number: offset 1536 goes to slot 3. A node already in the slot is
// destroyed, and the count then stays the same.
void Cdx::Cache(std::unique_ptr<CdxNode> node) {
    size_t i = node->offset / kCdxPage;
    if (i >= nodes_.size()) nodes_.resize(i + 1);
    if (!nodes_[i]) ++nodeCount_;
    nodes_[i] = std::move(node);
}

void Cdx::Uncache(uint32_t offset) {
    size_t i = offset / kCdxPage;
    if (i < nodes_.size() && nodes_[i]) {
        nodes_[i].reset();
        --nodeCount_;
    }
}

// The flag keeps a node from being listed twice. The list holds offsets rather than pointers.
void Cdx::MarkDirty(CdxNode* node) {
    if (node->dirty) return;
    node->dirty = true;
    dirty_.push_back(node->offset);
}

Status Cdx::Load(const CdxTree& tree, uint32_t offset, CdxNode** out) {
    if (CdxNode* cached = Cached(offset)) {
        if (cached->offset != offset || cached->keyLen != tree.keyLen || cached->pad != tree.pad)
            return Damage(offset, "it is shared by two trees");
        *out = cached;
        return Ok();
    }
    if (offset % kCdxPage != 0 || offset < 1024 || offset + static_cast<uint64_t>(kCdxPage) > fileSize_)
        return Fail(CB_E_INDEX, file_, "a node pointer (" + Hex(offset) + ") lies outside the file");
    uint8_t page[kCdxPage];
    CB_TRY(ReadBytes(offset, page, kCdxPage, "a node"));
    auto node = std::make_unique<CdxNode>();
    CB_TRY(Decode(tree, page, offset, node.get()));
    node->image.assign(page, page + kCdxPage);
    // An interior node, or a leaf in the layout that inserts keep (whoever wrote it), is patched
    // from here on.
    if (!node->Leaf() || PatchableLeaf(page, tree.keyLen)) node->packed = CdxNode::kPackImage;
    *out = node.get();
    Cache(std::move(node));
    return Ok();
}

// ---- Navigation ----

// Only the root may be an empty leaf (an empty tag): every other leaf is listed by its parent
// under its greatest key, or linked from its neighbours. An empty one there has lost its key
// count, and reading on would make its records vanish from walks and seeks.
Status Cdx::CheckListedLeaf(const CdxNode& leaf) const {
    if (leaf.Count() > 0) return Ok();
    return Damage(leaf.offset, "the leaf holds no keys, though the tree lists it (its key count was lost?)");
}

// The cursor takes copies of the key and record number, not just the place. That is how StepTree
// can find the position again after pages were split, changed or dropped.
void Cdx::PlaceCursor(CdxCursor* c, const CdxNode& leaf, size_t i, size_t keyLen) const {
    c->leaf = leaf.offset;
    c->index = static_cast<uint32_t>(i);
    c->gen = gen_;
    c->recno = leaf.recnos[i];
    std::memcpy(c->key, leaf.Key(i), keyLen);
}

Status Cdx::SiblingLeaf(const CdxTree& tree, int dir, uint64_t* hops, CdxNode** node) {
    uint32_t next = dir > 0 ? (*node)->right : (*node)->left;
    if (next == kCdxNone) {
        *node = nullptr;
        return Ok();
    }
    if ((*hops)++ > fileSize_ / kCdxPage) return Damage((*node)->offset, "its sibling chain loops");
    CB_TRY(Load(tree, next, node));
    if (!(*node)->Leaf()) return Damage(next, "a leaf's sibling is not a leaf");
    return CheckListedLeaf(**node);
}

Status Cdx::SeekTree(CdxTree& tree, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c,
                     bool* found) {
    *found = false;
    if (!inUpdate_ && nodeCount_ > kMaxCachedNodes) DropCache();
    size_t keyLen = tree.keyLen;
    // "Before the target": entries that are less (or, strict, not greater).
    auto before = [&](const CdxNode* nd, size_t i) {
        if (key == nullptr) return false;
        int r = CompareEntry(nd->Key(i), nd->recnos[i], key, n, recno, keyLen);
        return strict ? r <= 0 : r < 0;
    };
    auto lower = [&](const CdxNode* nd) {
        size_t lo = 0, hi = nd->Count();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (before(nd, mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // One status, the one returned, from the descent on (a seek is a hot path).
    CdxNode* node = nullptr;
    bool beyond = false;
    Status st = Descend(tree, lower, true, &node, &beyond, nullptr);
    if (!st.ok() || node == nullptr) return st; // node null: nothing at or after the target
    size_t i = lower(node);
    // A stale interior key may send the search one leaf too far left: continue to the right.
    for (uint64_t hops = 0; i == node->Count(); i = lower(node)) {
        st = SiblingLeaf(tree, 1, &hops, &node);
        if (!st.ok() || node == nullptr) return st;
    }
    PlaceCursor(c, *node, i, keyLen);
    *found = true;
    return st;
}

Status Cdx::EdgeLeaf(CdxTree& tree, bool last, CdxNode** leaf) {
    bool beyond = false;
    auto edge = [last](const CdxNode* nd) { return last ? nd->Count() - 1 : 0; };
    return Descend(tree, edge, false, leaf, &beyond, nullptr);
}

// The cursor's place found again by a seek, when its cached leaf no longer holds its entry: the
// first entry at or after it (*gone when that is not the cursor's own entry); *node null when
// there is none and the step goes forward. A step back from past the end starts one past the
// last entry.
Status Cdx::FindCursor(CdxTree& tree, const CdxCursor& c, int dir, CdxNode** node, size_t* i, bool* gone) {
    size_t keyLen = tree.keyLen;
    bool any = false;
    CdxCursor at = c;
    CB_TRY(SeekTree(tree, c.key, keyLen, c.recno, false, &at, &any));
    if (!any) {
        *node = nullptr;
        if (dir > 0) return Ok();
        CB_TRY(EdgeLeaf(tree, true, node));
        *i = (*node)->Count(); // one past the last; the step back lands on it
        if (*i == 0) *node = nullptr;
        return Ok();
    }
    CB_TRY(Load(tree, at.leaf, node));
    *i = at.index;
    *gone = (*node)->recnos[*i] != c.recno || std::memcmp((*node)->Key(*i), c.key, keyLen) != 0;
    return Ok();
}

// The step starts from the cursor's entry where its cached leaf still holds it (a walk's every
// step), else from where FindCursor finds it again.
Status Cdx::StepTree(CdxTree& tree, CdxCursor* c, int dir, bool* found) {
    *found = false;
    size_t keyLen = tree.keyLen;
    CdxNode* node = nullptr;
    bool fast = false;
    if (c->gen == gen_ && c->leaf != kCdxNone) {
        CB_TRY(Load(tree, c->leaf, &node));
        fast = c->index < node->Count() && node->recnos[c->index] == c->recno &&
               std::memcmp(node->Key(c->index), c->key, keyLen) == 0;
    }
    size_t i = c->index;
    if (!fast) {
        bool gone = false;
        CB_TRY(FindCursor(tree, *c, dir, &node, &i, &gone));
        if (node == nullptr) return Ok();
        if (gone && dir > 0) {
            // The cursor's entry is gone; the next greater one is where we stand.
            PlaceCursor(c, *node, i, keyLen);
            *found = true;
            return Ok();
        }
    }
    if (dir > 0) {
        ++i;
        for (uint64_t hops = 0; i >= node->Count(); i = 0) {
            CB_TRY(SiblingLeaf(tree, 1, &hops, &node));
            if (node == nullptr) return Ok();
        }
    } else {
        for (uint64_t hops = 0; i == 0; i = node->Count()) {
            CB_TRY(SiblingLeaf(tree, -1, &hops, &node));
            if (node == nullptr) return Ok();
        }
        --i;
    }
    int order = CompareFull(node->Key(i), node->recnos[i], c->key, c->recno, keyLen);
    if (dir > 0 ? order <= 0 : order >= 0) return Damage(node->offset, "the leaves are out of order");
    PlaceCursor(c, *node, i, keyLen);
    *found = true;
    return Ok();
}

Status Cdx::Seek(CdxTag& tag, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c,
                 bool* found) {
    if (n > tag.tree.keyLen) n = tag.tree.keyLen;
    return SeekTree(tag.tree, key, n, recno, strict, c, found);
}

Status Cdx::First(CdxTag& tag, CdxCursor* c, bool* found) {
    return SeekTree(tag.tree, nullptr, 0, 0, false, c, found);
}

Status Cdx::Last(CdxTag& tag, CdxCursor* c, bool* found) {
    *found = false;
    CdxNode* node = nullptr;
    CB_TRY(EdgeLeaf(tag.tree, true, &node));
    if (node->Count() == 0) {
        if (node->left == kCdxNone) return Ok();
        // An empty last leaf (left by another writer): step back from its start.
        std::memset(c->key, 0xFF, tag.tree.keyLen);
        c->recno = 0xFFFFFFFFu;
        c->gen = 0;
        return StepTree(tag.tree, c, -1, found);
    }
    size_t i = node->Count() - 1;
    PlaceCursor(c, *node, i, tag.tree.keyLen);
    *found = true;
    return Ok();
}

// Looking at the root is enough: an interior root counts as not empty, whatever lies below it.
Status Cdx::Empty(CdxTag& tag, bool* empty) {
    CdxNode* root = nullptr;
    CB_TRY(Load(tag.tree, tag.tree.root, &root));
    *empty = root->Leaf() && root->Count() == 0;
    return Ok();
}

Status Cdx::Step(CdxTag& tag, CdxCursor* c, int dir, bool* found) {
    return StepTree(tag.tree, c, dir, found);
}

// Compares the stored counter with the one last read. If it is unchanged the cache remains in use;
// if not, everything is read again and node pointers become invalid. During an update nothing is
// checked, as a re-read would throw away changed nodes.
Status Cdx::Revalidate() {
    if (inUpdate_) return Ok();
    uint8_t b[4];
    CB_TRY(file_.ReadExact(8, b, 4, "the index counter"));
    if (Get32BE(b) != counter_) return ReadHeaders();
    return Ok();
}

// Turns a search text into key bytes and returns how many of them count. Character keys are not
// padded, so SMITH in a nullable tag gives 6 bytes with the indicator, and Seek gets a target
// shorter than the stored key.
size_t SeekKey(const CdxTag& tag, const char* text, uint8_t* out) {
    if (text == nullptr) text = "";
    size_t keyLen = tag.tree.keyLen;
    size_t off = 0;
    if (tag.Nullable()) out[off++] = kKeyNotNull;
    uint8_t* key = out + off;
    size_t n = 0;
    switch (tag.keyType) {
    case 'N':
        // Text that does not start with a number is read as 0 by strtod, and likewise by strtol
        // below, so it is not reported as an error.
        EncodeNumericKey(std::strtod(text, nullptr), key);
        n = 8;
        break;
    case 'I':
        EncodeIntegerKey(static_cast<int32_t>(std::strtol(text, nullptr, 10)), key);
        n = 4;
        break;
    case 'D': {
        // A shorter text is blank-padded, so that it reads as the empty date.
        char d[8];
        size_t tl = std::strlen(text);
        for (size_t i = 0; i < 8; ++i) d[i] = i < tl ? text[i] : ' ';
        EncodeDateKey(d, key);
        n = 8;
        break;
    }
    case 'L':
        // The test of the first character is needed because strchr also finds the terminating
        // zero, which would make an empty text count as true.
        key[0] = LogicalKey(text[0] && std::strchr("TtYy", text[0]));
        n = 1;
        break;
    default:
        // Text longer than the key is cut off, leaving room for the indicator byte.
        n = std::min(std::strlen(text), keyLen - off);
        std::memcpy(key, text, n);
        break;
    }
    return std::min(off + n, keyLen);
}

} // namespace cbase
