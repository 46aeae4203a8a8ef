// The compound index: page codec, navigation, updates with splits and merges, bulk building,
// and the structural check. See cdx.h for the layout.
#include "cbase/cdx.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace cbase {
namespace {

constexpr int kMaxDepth = 32;           // deeper than any real tree; stops loops in damaged files
constexpr size_t kLeafSpace = 488;      // bytes for entries and keys in a leaf
constexpr size_t kInteriorSpace = 500;  // bytes for entries in an interior node
constexpr size_t kMaxCachedNodes = 50000;
constexpr uint64_t kIndexLock = 0x7FFFFFFEull;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t Get32BE(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put32BE(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

int BitLen(uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Bytes per leaf entry for the largest record number of a leaf: the smallest that leaves room
// for it beside the two counts (3 for an empty leaf).
int EntryBytes(int bits, uint32_t maxRecno, size_t count) {
    if (count == 0) return 3;
    int need = std::max(1, BitLen(maxRecno));
    int nb = 1;
    while (8 * nb - 2 * bits < need) ++nb;
    return nb;
}

size_t TrailCount(const uint8_t* key, size_t keyLen, uint8_t pad) {
    size_t t = 0;
    while (t < keyLen && key[keyLen - 1 - t] == pad) ++t;
    return t;
}

size_t CommonPrefix(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Bytes a key shares with the previous one in its leaf: at most up to its own trailing pad,
// and never into the previous key's trailing pad either. (FoxPro itself may reach into it; a
// reader honours either, but Perl XBase, for one, fills that part of the previous key with
// zeros instead of the pad byte.)
size_t DupCount(const uint8_t* key, const uint8_t* prev, size_t keyLen, size_t trail, uint8_t pad) {
    size_t limit = std::min(keyLen - trail, keyLen - TrailCount(prev, keyLen, pad));
    return std::min(CommonPrefix(key, prev, keyLen), limit);
}

// Unsigned byte comparison; short keys (the common case) without a library call.
inline int KeyCompare(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n > 16) return std::memcmp(a, b, n);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Compares an entry with a target: the first n key bytes, then (with a whole key and a record
// number other than 0) the record number.
int CompareEntry(const uint8_t* key, uint32_t recno, const uint8_t* target, size_t n, uint32_t targetRecno,
                 size_t keyLen) {
    int r = KeyCompare(key, target, n);
    if (r != 0 || n < keyLen || targetRecno == 0) return r;
    return recno < targetRecno ? -1 : recno > targetRecno ? 1 : 0;
}

int CompareFull(const uint8_t* ka, uint32_t ra, const uint8_t* kb, uint32_t rb, size_t keyLen) {
    int r = KeyCompare(ka, kb, keyLen);
    if (r != 0) return r;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

std::string CString(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

} // namespace

// ---- Entry lists ----

void CdxEntries::Add(const uint8_t* key, uint32_t recno) {
    keys.insert(keys.end(), key, key + keyLen);
    recnos.push_back(recno);
}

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
        if (unique && !r.empty() && std::memcmp(k.data() + (r.size() - 1) * keyLen, Key(i), keyLen) == 0) continue;
        k.insert(k.end(), Key(i), Key(i) + keyLen);
        r.push_back(recnos[i]);
    }
    keys.swap(k);
    recnos.swap(r);
}

// ---- Opening ----

Status Cdx::Damage(uint32_t offset, const std::string& what) const {
    return Fail(CB_E_INDEX, file_.Name(), "the node at " + Hex(offset) + " is damaged: " + what);
}

Status Cdx::Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly, const FieldResolver& resolve) {
    Status st = file_.Open(hooks, path, readOnly ? CB_OPEN_READ : CB_OPEN_WRITE);
    if (!st.ok() && !readOnly && st.code == CB_E_OPEN && st.reason == FileErrorText(CB_FILE_ACCESS))
        st = file_.Open(hooks, path, CB_OPEN_READ);
    CB_TRY(st);
    CB_TRY(ReadHeaders());
    for (auto& t : tags_) Compile(*t, resolve);
    return Ok();
}

Status Cdx::ReadHeaders() {
    const std::string& name = file_.Name();
    DropCache();
    CB_TRY(file_.Size(&fileSize_));
    if (fileSize_ < 1024 + kCdxPage) return Fail(CB_E_INDEX, name, "the file is too short to be a compound index");
    uint8_t h[1024];
    CB_TRY(file_.ReadExact(0, h, sizeof h, "the index header"));
    if (!(h[14] & 0x20)) return Fail(CB_E_UNSUPPORTED, name, "the index is not in the compact format");
    dir_ = CdxTree();
    dir_.header = 0;
    dir_.root = Get32(h);
    dir_.keyLen = Get16(h + 12);
    dir_.pad = 0x00;
    if (dir_.keyLen == 0 || dir_.keyLen > kCdxMaxKey)
        return Fail(CB_E_INDEX, name, "the tag list has the key length " + std::to_string(dir_.keyLen));
    freeHead_ = Get32(h + 4);
    if (freeHead_ == kCdxNone) freeHead_ = 0;
    counter_ = Get32BE(h + 8);
    freeChanged_ = false;

    std::vector<std::unique_ptr<CdxTag>> found;
    CdxCursor c;
    bool any = false;
    CB_TRY(SeekTree(dir_, nullptr, 0, 0, false, &c, &any));
    while (any) {
        if (found.size() >= 4096) return Fail(CB_E_INDEX, name, "the tag list holds too many tags");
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

Status Cdx::ReadTagHeader(uint32_t offset, CdxTag* tag) {
    const std::string& name = file_.Name();
    if (offset % kCdxPage != 0 || offset < kCdxPage || offset + 1024ull > fileSize_)
        return Fail(CB_E_INDEX, name, "tag " + tag->name + " has its header outside the file (" + Hex(offset) + ")");
    uint8_t h[1024];
    CB_TRY(file_.ReadExact(offset, h, sizeof h, "a tag header"));
    tag->tree.header = offset;
    tag->tree.root = Get32(h);
    tag->tree.keyLen = Get16(h + 12);
    tag->options = h[14];
    if (tag->tree.keyLen == 0 || tag->tree.keyLen > kCdxMaxKey)
        return Fail(CB_E_INDEX, name, "tag " + tag->name + " has the key length " + std::to_string(tag->tree.keyLen));
    tag->descending = Get16(h + 502) != 0;
    uint32_t forPos = Get16(h + 504), forLen = Get16(h + 506), keyPos = Get16(h + 508), keyLen = Get16(h + 510);
    if (keyPos >= 512 || keyPos + keyLen > 512 || forPos > 512 || forPos + forLen > 512)
        return Fail(CB_E_INDEX, name, "tag " + tag->name + " has its expressions outside the header");
    tag->expr = CString(h + 512 + keyPos, keyLen);
    tag->forExpr = forLen > 0 && forPos < 512 ? CString(h + 512 + forPos, forLen) : "";
    while (!tag->forExpr.empty() && tag->forExpr.back() == ' ') tag->forExpr.pop_back();
    tag->collation = CString(h + 494, 8);
    return Ok();
}

void Cdx::Compile(CdxTag& tag, const FieldResolver& resolve) {
    tag.problem = 0;
    tag.problemText.clear();
    tag.key.reset();
    tag.filter.reset();
    tag.keyType = 'C';
    tag.tree.pad = 0x20;
    std::string err;
    tag.key = KeyExpr::Compile(tag.expr, resolve, &err);
    if (!tag.key) {
        tag.problem = CB_E_EXPR;
        tag.problemText = "tag " + tag.name + ": the key expression \"" + tag.expr + "\" cannot be evaluated (" + err + ")";
        return;
    }
    tag.keyType = tag.key->ResultType();
    tag.tree.pad = tag.keyType == 'C' ? 0x20 : 0x00;
    if (tag.HasFor()) {
        tag.filter = KeyExpr::Compile(tag.forExpr, resolve, &err);
        if (!tag.filter || tag.filter->ResultType() != 'L') {
            tag.problem = CB_E_EXPR;
            tag.problemText = "tag " + tag.name + ": the FOR expression \"" + tag.forExpr + "\" cannot be evaluated" +
                              (tag.filter ? std::string(" (it is not logical)") : " (" + err + ")");
            tag.filter.reset();
            return;
        }
    }
    if (!tag.collation.empty()) {
        tag.problem = CB_E_COLLATE;
        tag.problemText = "tag " + tag.name + " uses the collation " + tag.collation + "; only MACHINE keys can be written";
        return;
    }
    // The NULL indicator byte is there when the tag says so: VFP leaves it out of primary keys
    // even over nullable fields.
    int want = tag.key->KeyLength() + (tag.Nullable() ? 1 : 0);
    if (want != tag.tree.keyLen) {
        tag.problem = CB_E_EXPR;
        tag.problemText = "tag " + tag.name + ": the key expression \"" + tag.expr + "\" gives keys of " +
                          std::to_string(want) + " bytes, the tag stores " + std::to_string(tag.tree.keyLen);
        tag.key.reset();
        tag.filter.reset();
    }
}

CdxTag* Cdx::FindTag(const std::string& upperName) {
    for (auto& t : tags_)
        if (t->name == upperName) return t.get();
    return nullptr;
}

Status Cdx::RecordKey(const CdxTag& tag, const RecordView& rec, uint8_t* key, bool* included,
                      bool machineBytes) const {
    *included = false;
    if (tag.problem && !(machineBytes && tag.problem == CB_E_COLLATE && tag.key && (!tag.HasFor() || tag.filter)))
        return Fail(tag.problem, file_.Name(), tag.problemText);
    if (!tag.key) return Fail(CB_E_EXPR, file_.Name(), tag.problemText);
    size_t off = tag.Nullable() ? 1 : 0;
    bool isNull = false;
    if (!tag.key->EvalKey(rec, key + off, &isNull))
        return Fail(CB_E_EXPR, file_.Name(), "tag " + tag.name + ": the key expression fails for this record");
    if (off) {
        if (isNull) std::memset(key, 0, tag.tree.keyLen);
        else key[0] = 0x80;
    }
    bool in = true;
    if (tag.filter && !tag.filter->EvalLogical(rec, &in))
        return Fail(CB_E_EXPR, file_.Name(), "tag " + tag.name + ": the FOR expression fails for this record");
    *included = in;
    return Ok();
}

Status Cdx::CreateEmpty(const cb_file_hooks* hooks, const std::string& path) {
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
    File f;
    CB_TRY(f.Open(hooks, path, CB_OPEN_CREATE));
    CB_TRY(f.Write(0, img.data(), img.size()));
    return f.Close();
}

// ---- Page codec ----

Status Cdx::Decode(const CdxTree& tree, const uint8_t* page, uint32_t offset, CdxNode* node) const {
    size_t keyLen = tree.keyLen;
    node->offset = offset;
    node->attr = Get16(page);
    node->left = Get32(page + 4);
    node->right = Get32(page + 8);
    node->keyLen = tree.keyLen;
    node->pad = tree.pad;
    node->dirty = node->fresh = false;
    size_t count = Get16(page + 2);
    node->recnos.resize(count);
    node->keys.resize(count * keyLen);
    node->children.clear();
    if (node->Leaf()) {
        uint32_t recMask = Get32(page + 14);
        uint32_t dupMask = page[18], trailMask = page[19];
        int rb = page[20], db = page[21], tb = page[22], nb = page[23];
        if (count > 0 && (nb < 1 || nb > 8 || rb + db + tb > 8 * nb || rb < 1))
            return Damage(offset, "impossible entry layout");
        if (count * static_cast<size_t>(nb) > kLeafSpace) return Damage(offset, "too many keys for one page");
        size_t floor = 24 + count * nb;
        size_t pos = kCdxPage;
        for (size_t i = 0; i < count; ++i) {
            uint64_t e = 0;
            for (int b = nb - 1; b >= 0; --b) e = (e << 8) | page[24 + i * nb + b];
            uint32_t recno = static_cast<uint32_t>(e & recMask);
            size_t dup = static_cast<size_t>((e >> rb) & dupMask);
            size_t trail = static_cast<size_t>((e >> (rb + db)) & trailMask);
            if (dup + trail > keyLen) return Damage(offset, "a key is longer than the key length");
            if (i == 0 && dup > 0) return Damage(offset, "its first key refers to a previous key");
            size_t n = keyLen - dup - trail;
            if (pos < floor + n) return Damage(offset, "its keys overlap its entries");
            pos -= n;
            uint8_t* k = node->Key(i);
            if (dup) std::memcpy(k, node->Key(i - 1), dup);
            std::memcpy(k + dup, page + pos, n);
            std::memset(k + dup + n, tree.pad, trail);
            node->recnos[i] = recno;
        }
    } else {
        size_t entry = keyLen + 8;
        if (count * entry > kInteriorSpace) return Damage(offset, "too many keys for one page");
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
        int rb = 8 * nb - 2 * bits;
        size_t pos = kCdxPage;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* k = node.Key(i);
            size_t trail = TrailCount(k, keyLen, node.pad);
            size_t dup = i == 0 ? 0 : DupCount(k, node.Key(i - 1), keyLen, trail, node.pad);
            size_t n = keyLen - dup - trail;
            pos -= n;
            std::memcpy(page + pos, k + dup, n);
            uint64_t e = static_cast<uint64_t>(node.recnos[i]) | (static_cast<uint64_t>(dup) << rb) |
                         (static_cast<uint64_t>(trail) << (rb + bits));
            for (int b = 0; b < nb; ++b) page[24 + i * nb + b] = static_cast<uint8_t>(e >> (8 * b));
        }
        Put16(page + 12, static_cast<uint32_t>(pos - 24 - count * nb));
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

bool Cdx::Fits(const CdxNode& node) {
    size_t keyLen = node.keyLen;
    size_t count = node.Count();
    if (!node.Leaf()) return count * (keyLen + 8) <= kInteriorSpace;
    uint32_t maxRec = 0;
    size_t stored = 0;
    for (size_t i = 0; i < count; ++i) {
        maxRec = std::max(maxRec, node.recnos[i]);
        const uint8_t* k = node.Key(i);
        size_t trail = TrailCount(k, keyLen, node.pad);
        size_t dup = i == 0 ? 0 : DupCount(k, node.Key(i - 1), keyLen, trail, node.pad);
        stored += keyLen - dup - trail;
    }
    return count * EntryBytes(BitLen(keyLen), maxRec, count) + stored <= kLeafSpace;
}

void Cdx::DropCache() {
    nodes_.clear();
    nodeCount_ = 0;
    dirty_.clear();
    ++gen_;
}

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
        return Fail(CB_E_INDEX, file_.Name(), "a node pointer (" + Hex(offset) + ") lies outside the file");
    uint8_t page[kCdxPage];
    CB_TRY(file_.ReadExact(offset, page, kCdxPage, "a node"));
    auto node = std::make_unique<CdxNode>();
    CB_TRY(Decode(tree, page, offset, node.get()));
    *out = node.get();
    Cache(std::move(node));
    return Ok();
}

// ---- Navigation ----

Status Cdx::SeekTree(CdxTree& tree, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c,
                     bool* found) {
    *found = false;
    if (!inUpdate_ && nodeCount_ > kMaxCachedNodes) DropCache();
    size_t keyLen = tree.keyLen;
    uint32_t off = tree.root;
    CdxNode* node = nullptr;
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
            if (before(nd, mid)) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return Damage(off, "the tree is deeper than 32 levels (a loop?)");
        CB_TRY(Load(tree, off, &node));
        if (node->Leaf()) break;
        size_t i = lower(node);
        if (i == node->Count()) return Ok(); // nothing at or after the target
        off = node->children[i];
    }
    size_t i = lower(node);
    // A stale interior key may send the search one leaf too far left: continue to the right.
    for (uint64_t hops = 0; i == node->Count(); ++hops) {
        if (node->right == kCdxNone) return Ok();
        if (hops > fileSize_ / kCdxPage) return Damage(node->offset, "its sibling chain loops");
        uint32_t next = node->right;
        CB_TRY(Load(tree, next, &node));
        if (!node->Leaf()) return Damage(next, "a leaf's sibling is not a leaf");
        i = lower(node);
    }
    c->leaf = node->offset;
    c->index = static_cast<uint32_t>(i);
    c->gen = gen_;
    c->recno = node->recnos[i];
    std::memcpy(c->key, node->Key(i), keyLen);
    *found = true;
    return Ok();
}

Status Cdx::EdgeLeaf(CdxTree& tree, bool last, CdxNode** leaf) {
    uint32_t off = tree.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return Damage(off, "the tree is deeper than 32 levels (a loop?)");
        CdxNode* node = nullptr;
        CB_TRY(Load(tree, off, &node));
        if (node->Leaf()) {
            *leaf = node;
            return Ok();
        }
        if (node->Count() == 0) return Damage(off, "an interior node has no keys");
        off = last ? node->children.back() : node->children.front();
    }
}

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
    size_t i;
    if (fast) {
        i = c->index;
    } else {
        // Find the cursor's place again: the first entry >= it.
        bool any = false;
        CdxCursor at = *c;
        CB_TRY(SeekTree(tree, c->key, keyLen, c->recno, false, &at, &any));
        if (!any) {
            if (dir > 0) return Ok();
            CB_TRY(EdgeLeaf(tree, true, &node));
            if (node->Count() == 0) return Ok();
            i = node->Count(); // one past the last; the step back lands on it
        } else {
            CB_TRY(Load(tree, at.leaf, &node));
            i = at.index;
            bool same = node->recnos[i] == c->recno && std::memcmp(node->Key(i), c->key, keyLen) == 0;
            if (!same && dir > 0) {
                // The cursor's entry is gone; the next greater one is where we stand.
                c->leaf = at.leaf;
                c->index = at.index;
                c->gen = gen_;
                c->recno = at.recno;
                std::memcpy(c->key, at.key, keyLen);
                *found = true;
                return Ok();
            }
        }
    }
    const uint8_t* fromKey = c->key;
    uint32_t fromRec = c->recno;
    if (dir > 0) {
        ++i;
        for (uint64_t hops = 0; i >= node->Count(); ++hops) {
            if (node->right == kCdxNone) return Ok();
            if (hops > fileSize_ / kCdxPage) return Damage(node->offset, "its sibling chain loops");
            uint32_t next = node->right;
            CB_TRY(Load(tree, next, &node));
            if (!node->Leaf()) return Damage(next, "a leaf's sibling is not a leaf");
            i = 0;
        }
        if (CompareFull(node->Key(i), node->recnos[i], fromKey, fromRec, keyLen) <= 0)
            return Damage(node->offset, "the leaves are out of order");
    } else {
        for (uint64_t hops = 0; i == 0; ++hops) {
            if (node->left == kCdxNone) return Ok();
            if (hops > fileSize_ / kCdxPage) return Damage(node->offset, "its sibling chain loops");
            uint32_t prev = node->left;
            CB_TRY(Load(tree, prev, &node));
            if (!node->Leaf()) return Damage(prev, "a leaf's sibling is not a leaf");
            i = node->Count();
        }
        --i;
        if (CompareFull(node->Key(i), node->recnos[i], fromKey, fromRec, keyLen) >= 0)
            return Damage(node->offset, "the leaves are out of order");
    }
    c->leaf = node->offset;
    c->index = static_cast<uint32_t>(i);
    c->gen = gen_;
    c->recno = node->recnos[i];
    std::memcpy(c->key, node->Key(i), keyLen);
    *found = true;
    return Ok();
}

Status Cdx::Seek(CdxTag& tag, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c, bool* found) {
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
    c->leaf = node->offset;
    c->index = static_cast<uint32_t>(i);
    c->gen = gen_;
    c->recno = node->recnos[i];
    std::memcpy(c->key, node->Key(i), tag.tree.keyLen);
    *found = true;
    return Ok();
}

Status Cdx::Step(CdxTag& tag, CdxCursor* c, int dir, bool* found) { return StepTree(tag.tree, c, dir, found); }

Status Cdx::Revalidate() {
    if (inUpdate_) return Ok();
    uint8_t b[4];
    CB_TRY(file_.ReadExact(8, b, 4, "the index counter"));
    if (Get32BE(b) != counter_) return ReadHeaders();
    return Ok();
}

// ---- Updates ----

Status Cdx::Begin(bool wait) {
    if (inUpdate_) return Ok();
    if (file_.ReadOnly()) return Fail(CB_E_WRITE, file_.Name(), "the file is open read-only");
    lockWait_ = wait;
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
    inUpdate_ = true;
    return Ok();
}

void Cdx::Abort() {
    if (!inUpdate_) return;
    inUpdate_ = false;
    pendingTag_.reset();
    freed_.clear();
    // What reached the file is unknown: read everything afresh.
    ReadHeaders();
    file_.Unlock(kIndexLock, 1);
}

// The order of writes bounds the harm of dying halfway: new pages first (nothing refers to
// them yet), then the changed pages, then the pages freed, then roots, the free list and last
// the counter. Dying before the changed pages are all written can lose or misplace keys of this
// update; the integrity check finds that and a reindex repairs it. A write that fails, on the
// other hand (a full disk, a read-only file), is undone: every page about to be overwritten is
// read first, and put back when any write of the update fails.
Status Cdx::Commit() {
    if (!inUpdate_) return Ok();
    bool changed = !freed_.empty() || freeChanged_ || pendingTag_ || dir_.rootChanged || !dirty_.empty();
    for (auto& t : tags_) changed = changed || t->tree.rootChanged;
    if (!changed) {
        // Nothing to write: the counter stays, so other processes keep their caches.
        inUpdate_ = false;
        file_.Unlock(kIndexLock, 1);
        return Ok();
    }
    uint8_t page[kCdxPage];
    // The pages this update overwrites: changed nodes, freed pages, and the header pages that
    // hold roots, the free list and the counter.
    // Nodes freed after they were changed are no longer in the cache.
    std::vector<CdxNode*> dirty;
    for (uint32_t off : dirty_) {
        CdxNode* n = Cached(off);
        if (n && n->dirty) dirty.push_back(n);
    }
    std::vector<uint32_t> touched;
    for (CdxNode* n : dirty)
        if (!n->fresh) touched.push_back(n->offset);
    touched.insert(touched.end(), freed_.begin(), freed_.end());
    touched.push_back(0);
    for (auto& t : tags_)
        if (t->tree.rootChanged) touched.push_back(t->tree.header);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    std::vector<uint8_t> before(touched.size() * kCdxPage);
    Status st;
    for (size_t i = 0; st.ok() && i < touched.size(); ++i)
        st = file_.ReadExact(touched[i], before.data() + i * kCdxPage, kCdxPage, "a node");
    bool wrote = false;
    for (int pass = 0; pass < 2 && st.ok(); ++pass) {
        for (CdxNode* n : dirty) {
            if (n->fresh != (pass == 0)) continue;
            Encode(*n, page);
            st = file_.Write(n->offset, page, kCdxPage);
            wrote = wrote || pass == 1;
            if (!st.ok()) break;
        }
    }
    uint32_t freeHead = freeHead_;
    for (size_t i = 0; st.ok() && i < freed_.size(); ++i) {
        std::memset(page, 0, kCdxPage);
        Put32(page, freeHead);
        st = file_.Write(freed_[i], page, kCdxPage);
        wrote = true;
        freeHead = freed_[i];
    }
    auto writeRoot = [&](const CdxTree& t) {
        if (!st.ok() || !t.rootChanged) return;
        uint8_t b[4];
        Put32(b, t.root);
        st = file_.Write(t.header, b, 4);
        wrote = true;
    };
    for (auto& t : tags_) writeRoot(t->tree);
    writeRoot(dir_);
    if (st.ok() && (freeChanged_ || freeHead != freeHead_)) {
        uint8_t b[4];
        Put32(b, freeHead);
        st = file_.Write(4, b, 4);
        wrote = true;
    }
    if (st.ok()) {
        uint8_t b[4];
        Put32BE(b, counter_ + 1);
        st = file_.Write(8, b, 4);
        wrote = true;
    }
    if (!st.ok()) {
        if (wrote)
            for (size_t i = 0; i < touched.size(); ++i) file_.Write(touched[i], before.data() + i * kCdxPage, kCdxPage);
        Abort();
        return st;
    }
    ++counter_;
    freeHead_ = freeHead;
    freeChanged_ = false;
    for (auto& t : tags_) t->tree.rootChanged = false;
    if (pendingTag_) pendingTag_->tree.rootChanged = false;
    dir_.rootChanged = false;
    for (CdxNode* n : dirty) n->dirty = n->fresh = false;
    dirty_.clear();
    if (pendingTag_) {
        auto pos = std::find_if(tags_.begin(), tags_.end(),
                                [&](const std::unique_ptr<CdxTag>& t) { return t->name > pendingTag_->name; });
        tags_.insert(pos, std::move(pendingTag_));
    }
    freed_.clear();
    inUpdate_ = false;
    ++gen_;
    file_.Unlock(kIndexLock, 1);
    return Ok();
}

Status Cdx::Allocate(const CdxTree& tree, uint16_t attr, CdxNode** out) {
    uint32_t off = 0;
    if (freeHead_ != 0 && ValidPage(freeHead_) && Cached(freeHead_) == nullptr) {
        uint8_t b[4];
        CB_TRY(file_.ReadExact(freeHead_, b, 4, "a free page"));
        off = freeHead_;
        uint32_t next = Get32(b);
        freeHead_ = (next != off && ValidPage(next)) ? next : 0;
        freeChanged_ = true;
    } else {
        uint64_t end = (fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
        if (end + kCdxPage > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_.Name(), "the index would grow past 2 GB");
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
        if (parent->recnos[idx] == lastRec && std::memcmp(parent->Key(idx), lastKey, keyLen) == 0) return Ok();
        std::memcpy(parent->Key(idx), lastKey, keyLen);
        parent->recnos[idx] = lastRec;
        MarkDirty(parent);
        if (idx + 1 != parent->Count()) return Ok();
        child = parent;
    }
    return Ok();
}

// Splits a node that no longer fits into consecutive parts that do: normally two, the first
// staying in the node. An entry added at the very end of the rightmost node starts a new node
// of its own (filling nodes completely when keys arrive in order, as FoxPro does).
Status Cdx::Split(CdxTree& tree, CdxNode* node, long hint, std::vector<uint32_t>* parts) {
    size_t keyLen = tree.keyLen;
    size_t n = node->Count();
    if (n < 2) return Damage(node->offset, "a single key does not fit in a page");
    int bits = BitLen(keyLen);
    std::vector<size_t> follow(n), first(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* k = node->Key(i);
        size_t trail = TrailCount(k, keyLen, tree.pad);
        size_t dup = i == 0 ? 0 : DupCount(k, node->Key(i - 1), keyLen, trail, tree.pad);
        follow[i] = keyLen - dup - trail;
        first[i] = keyLen - trail;
    }
    // Bytes of entries [a, b) as one node.
    auto size = [&](size_t a, size_t b) -> size_t {
        if (!node->Leaf()) return (b - a) * (keyLen + 8);
        uint32_t maxRec = 0;
        size_t stored = first[a];
        for (size_t i = a; i < b; ++i) {
            maxRec = std::max(maxRec, node->recnos[i]);
            if (i > a) stored += follow[i];
        }
        return (b - a) * EntryBytes(bits, maxRec, b - a) + stored;
    };
    size_t cap = node->Leaf() ? kLeafSpace : kInteriorSpace;
    std::vector<size_t> cuts; // start of each part after the first
    if (hint == static_cast<long>(n) - 1 && node->right == kCdxNone && size(0, n - 1) <= cap && size(n - 1, n) <= cap) {
        cuts.push_back(n - 1);
    } else {
        size_t best = 0, bestMax = SIZE_MAX;
        for (size_t s = 1; s < n; ++s) {
            size_t l = size(0, s), r = size(s, n);
            if (l <= cap && r <= cap && std::max(l, r) < bestMax) {
                bestMax = std::max(l, r);
                best = s;
            }
        }
        if (best) {
            cuts.push_back(best);
        } else {
            // No two-way split fits (very long keys that lost their compression): pack greedily.
            size_t a = 0;
            while (a < n) {
                size_t b = a + 1;
                while (b < n && size(a, b + 1) <= cap) ++b;
                if (a) cuts.push_back(a);
                a = b;
            }
        }
    }
    cuts.push_back(n);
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
            root->keys.insert(root->keys.end(), part->Key(part->Count() - 1), part->Key(part->Count() - 1) + keyLen);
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

// Walks from the root to the leaf where (key, recno) belongs, recording the path; the last
// child is taken when every entry is smaller (an insert then extends the last leaf).
Status Cdx::Descend(CdxTree& tree, const uint8_t* key, uint32_t recno, std::vector<PathItem>* path, uint32_t* leaf,
                    size_t* pos, bool* beyond) {
    size_t keyLen = tree.keyLen;
    path->clear();
    *beyond = false;
    uint32_t off = tree.root;
    CdxNode* node = nullptr;
    auto lower = [&](const CdxNode* nd) {
        size_t lo = 0, hi = nd->Count();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (CompareFull(nd->Key(mid), nd->recnos[mid], key, recno, keyLen) < 0) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return Damage(off, "the tree is deeper than 32 levels (a loop?)");
        CB_TRY(Load(tree, off, &node));
        if (node->Leaf()) break;
        if (node->Count() == 0) return Damage(off, "an interior node has no keys");
        size_t i = lower(node);
        if (i == node->Count()) {
            *beyond = true;
            i = node->Count() - 1;
        }
        path->push_back({off, i});
        off = node->children[i];
    }
    *leaf = off;
    *pos = lower(node);
    return Ok();
}

Status Cdx::InsertTree(CdxTree& tree, const uint8_t* key, uint32_t recno) {
    std::vector<PathItem> path;
    uint32_t off = 0;
    size_t pos = 0;
    bool beyond = false;
    CB_TRY(Descend(tree, key, recno, &path, &off, &pos, &beyond));
    CdxNode* node = nullptr;
    CB_TRY(Load(tree, off, &node));
    size_t keyLen = tree.keyLen;
    if (pos < node->Count() && CompareFull(node->Key(pos), node->recnos[pos], key, recno, keyLen) == 0) return Ok();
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
    parent->keys.erase(parent->keys.begin() + up.index * keyLen, parent->keys.begin() + (up.index + 1) * keyLen);
    parent->recnos.erase(parent->recnos.begin() + up.index);
    parent->children.erase(parent->children.begin() + up.index);
    MarkDirty(parent);
    return FixAfterRemove(tree, path, up.node);
}

Status Cdx::RemoveTree(CdxTree& tree, const uint8_t* key, uint32_t recno, bool* found) {
    *found = false;
    std::vector<PathItem> path;
    uint32_t off = 0;
    size_t pos = 0;
    bool beyond = false;
    CB_TRY(Descend(tree, key, recno, &path, &off, &pos, &beyond));
    if (beyond) return Ok();
    CdxNode* node = nullptr;
    CB_TRY(Load(tree, off, &node));
    size_t keyLen = tree.keyLen;
    if (pos == node->Count() || CompareFull(node->Key(pos), node->recnos[pos], key, recno, keyLen) != 0) return Ok();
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
    if (!inUpdate_) return Fail(CB_E_FAIL, file_.Name(), "an index change outside an update");
    if (tag.Unique()) {
        // A unique tag keeps the first record of each key only.
        bool has = false;
        CB_TRY(HasKey(tag, key, recno, &has));
        if (has) return Ok();
    }
    return InsertTree(tag.tree, key, recno);
}

Status Cdx::Remove(CdxTag& tag, const uint8_t* key, uint32_t recno, bool* found) {
    if (!inUpdate_) return Fail(CB_E_FAIL, file_.Name(), "an index change outside an update");
    return RemoveTree(tag.tree, key, recno, found);
}

// ---- New tags and rebuilding ----

Status Cdx::MakeTag(const CdxTagDef& def, const FieldResolver& resolve, std::unique_ptr<CdxTag>* out) {
    const std::string& fname = file_.Name();
    std::string name;
    for (char c : def.name) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = !name.empty() && name.size() <= 10 && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ok = false;
    if (!ok) return Fail(CB_E_PARAM, fname, "\"" + def.name + "\" is not a valid tag name (1 to 10 letters, digits or _)");
    if (FindTag(name)) return Fail(CB_E_TAG, fname, "a tag named " + name + " already exists");
    if (def.expr.empty()) return Fail(CB_E_EXPR, fname, "tag " + name + " needs a key expression");
    if (def.expr.size() + def.forExpr.size() + 2 > 512)
        return Fail(CB_E_EXPR, fname, "tag " + name + ": the key and FOR expressions are longer than 510 characters");
    auto tag = std::make_unique<CdxTag>();
    tag->name = name;
    tag->expr = def.expr;
    tag->forExpr = def.forExpr;
    tag->descending = def.descending;
    std::string err;
    std::unique_ptr<KeyExpr> key = KeyExpr::Compile(def.expr, resolve, &err);
    if (!key)
        return Fail(CB_E_EXPR, fname, "tag " + name + ": the key expression \"" + def.expr + "\" cannot be evaluated (" + err + ")");
    int len = key->KeyLength() + (key->Nullable() ? 1 : 0);
    if (len < 1 || len > kCdxMaxKey)
        return Fail(CB_E_EXPR, fname, "tag " + name + ": keys of " + std::to_string(len) + " bytes are longer than 240");
    tag->tree.keyLen = static_cast<uint16_t>(len);
    tag->options = static_cast<uint8_t>((def.options & ~(kCdxNullable | kCdxFor)) | 0x60 |
                                        (key->Nullable() ? kCdxNullable : 0) | (def.forExpr.empty() ? 0 : kCdxFor));
    Compile(*tag, resolve);
    if (tag->problem) return Fail(tag->problem, fname, tag->problemText);
    *out = std::move(tag);
    return Ok();
}

void Cdx::TagHeaderImage(const CdxTag& tag, uint8_t* h) const {
    std::memset(h, 0, 1024);
    Put32(h, tag.tree.root);
    Put16(h + 12, tag.tree.keyLen);
    h[14] = tag.options;
    h[15] = 1;
    std::memcpy(h + 494, tag.collation.data(), std::min<size_t>(8, tag.collation.size()));
    Put16(h + 502, tag.descending ? 1 : 0);
    size_t kl = std::min<size_t>(tag.expr.size(), 510);
    size_t fl = std::min<size_t>(tag.forExpr.size(), 510 - kl);
    std::memcpy(h + 512, tag.expr.data(), kl);
    std::memcpy(h + 512 + kl + 1, tag.forExpr.data(), fl);
    Put16(h + 504, static_cast<uint32_t>(kl + 1));
    Put16(h + 506, static_cast<uint32_t>(fl + 1));
    Put16(h + 508, 0);
    Put16(h + 510, static_cast<uint32_t>(kl + 1));
}

// Packs sorted entries into full leaves, then interior levels above them, as pages numbered
// from firstOffset.
Status Cdx::BuildImage(const CdxTree& tree, const CdxEntries& entries, uint32_t firstOffset, std::vector<uint8_t>* image,
                       uint32_t* root) const {
    size_t keyLen = tree.keyLen;
    int bits = BitLen(keyLen);
    std::vector<CdxNode> level;
    auto fresh = [&](uint16_t attr) {
        CdxNode n;
        n.attr = attr;
        n.keyLen = tree.keyLen;
        n.pad = tree.pad;
        return n;
    };
    CdxNode cur = fresh(2);
    uint32_t maxRec = 0;
    size_t stored = 0;
    for (size_t i = 0; i < entries.Count(); ++i) {
        const uint8_t* k = entries.Key(i);
        uint32_t r = entries.recnos[i];
        size_t trail = TrailCount(k, keyLen, tree.pad);
        size_t dup = cur.Count() == 0 ? 0 : DupCount(k, cur.Key(cur.Count() - 1), keyLen, trail, tree.pad);
        size_t st = keyLen - dup - trail;
        uint32_t m = std::max(maxRec, r);
        if (cur.Count() > 0 && (cur.Count() + 1) * EntryBytes(bits, m, cur.Count() + 1) + stored + st > kLeafSpace) {
            level.push_back(std::move(cur));
            cur = fresh(2);
            maxRec = 0;
            stored = 0;
            st = keyLen - trail;
            m = r;
        }
        cur.keys.insert(cur.keys.end(), k, k + keyLen);
        cur.recnos.push_back(r);
        maxRec = m;
        stored += st;
    }
    level.push_back(std::move(cur));
    std::vector<CdxNode> all;
    uint64_t next = firstOffset;
    for (;;) {
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].offset = static_cast<uint32_t>(next);
            next += kCdxPage;
            if (next > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_.Name(), "the index would grow past 2 GB");
        }
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].left = i ? level[i - 1].offset : kCdxNone;
            level[i].right = i + 1 < level.size() ? level[i + 1].offset : kCdxNone;
        }
        if (level.size() == 1) {
            level[0].attr |= 1;
            *root = level[0].offset;
            all.push_back(std::move(level[0]));
            break;
        }
        size_t capacity = kInteriorSpace / (keyLen + 8);
        std::vector<CdxNode> up;
        for (size_t i = 0; i < level.size(); ++i) {
            if (i % capacity == 0) up.push_back(fresh(0));
            CdxNode& p = up.back();
            const CdxNode& c = level[i];
            p.keys.insert(p.keys.end(), c.Key(c.Count() - 1), c.Key(c.Count() - 1) + keyLen);
            p.recnos.push_back(c.recnos.back());
            p.children.push_back(c.offset);
        }
        for (CdxNode& n : level) all.push_back(std::move(n));
        level = std::move(up);
    }
    image->assign(all.size() * kCdxPage, 0);
    for (const CdxNode& n : all) Encode(n, image->data() + (n.offset - firstOffset));
    return Ok();
}

// The new tag's header and nodes go past the end of the file, where nothing refers to them
// until the tag-of-tags entry is written at Commit: dying before that leaves unused pages.
Status Cdx::AddTag(std::unique_ptr<CdxTag> tag, const CdxEntries& entries) {
    if (!inUpdate_) return Fail(CB_E_FAIL, file_.Name(), "an index change outside an update");
    uint64_t h = (fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
    if (h + 1024 > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_.Name(), "the index would grow past 2 GB");
    std::vector<uint8_t> image;
    uint32_t root = 0;
    CB_TRY(BuildImage(tag->tree, entries, static_cast<uint32_t>(h + 1024), &image, &root));
    tag->tree.header = static_cast<uint32_t>(h);
    tag->tree.root = root;
    std::vector<uint8_t> all(1024);
    TagHeaderImage(*tag, all.data());
    all.insert(all.end(), image.begin(), image.end());
    CB_TRY(file_.Write(h, all.data(), all.size()));
    fileSize_ = h + all.size();
    std::vector<uint8_t> nameKey(dir_.keyLen, 0);
    std::memcpy(nameKey.data(), tag->name.data(), std::min<size_t>(tag->name.size(), dir_.keyLen));
    CB_TRY(InsertTree(dir_, nameKey.data(), static_cast<uint32_t>(h)));
    pendingTag_ = std::move(tag);
    return Ok();
}

// Rewrites the file in place from the start. Dying halfway leaves an index that does not match
// the table (the check says so); running the reindex again repairs it. The table is untouched.
Status Cdx::Rebuild(const std::vector<CdxEntries>& entries, bool wait, const FieldResolver& resolve) {
    if (entries.size() != tags_.size()) return Fail(CB_E_PARAM, file_.Name(), "one entry list per tag is needed");
    CB_TRY(Begin(wait));
    auto fail = [&](Status st) {
        Abort();
        return st;
    };
    CdxEntries dir;
    dir.keyLen = dir_.keyLen;
    std::vector<uint8_t> nameKey(dir_.keyLen);
    auto nameOf = [&](const CdxTag& t) {
        std::fill(nameKey.begin(), nameKey.end(), 0);
        std::memcpy(nameKey.data(), t.name.data(), std::min<size_t>(t.name.size(), dir_.keyLen));
        return nameKey.data();
    };
    // The tag-of-tags goes first; its size with the largest possible offsets bounds its size.
    for (auto& t : tags_) dir.Add(nameOf(*t), 0x7FFFFFFFu);
    dir.Sort(false);
    std::vector<uint8_t> dirImage;
    uint32_t dirRoot = 0;
    Status st = BuildImage(dir_, dir, 1024, &dirImage, &dirRoot);
    if (!st.ok()) return fail(st);
    size_t dirPages = dirImage.size() / kCdxPage;
    uint64_t offset = 1024 + dirPages * kCdxPage;
    std::vector<uint8_t> body;
    std::vector<uint32_t> headers(tags_.size()), roots(tags_.size());
    for (size_t i = 0; i < tags_.size(); ++i) {
        std::vector<uint8_t> image;
        headers[i] = static_cast<uint32_t>(offset);
        st = BuildImage(tags_[i]->tree, entries[i], static_cast<uint32_t>(offset + 1024), &image, &roots[i]);
        if (!st.ok()) return fail(st);
        CdxTag copy;
        copy.tree = tags_[i]->tree;
        copy.tree.root = roots[i];
        copy.options = tags_[i]->options;
        copy.descending = tags_[i]->descending;
        copy.expr = tags_[i]->expr;
        copy.forExpr = tags_[i]->forExpr;
        copy.collation = tags_[i]->collation;
        size_t at = body.size();
        body.resize(at + 1024);
        TagHeaderImage(copy, body.data() + at);
        body.insert(body.end(), image.begin(), image.end());
        offset += 1024 + image.size();
    }
    dir = CdxEntries();
    dir.keyLen = dir_.keyLen;
    for (size_t i = 0; i < tags_.size(); ++i) dir.Add(nameOf(*tags_[i]), headers[i]);
    dir.Sort(false);
    st = BuildImage(dir_, dir, 1024, &dirImage, &dirRoot);
    if (!st.ok()) return fail(st);
    dirImage.resize(dirPages * kCdxPage, 0);
    std::vector<uint8_t> img(1024, 0);
    Put32(img.data(), dirRoot);
    Put32BE(img.data() + 8, counter_ + 1);
    Put16(img.data() + 12, dir_.keyLen);
    img[14] = 0xE0;
    img[15] = 1;
    Put16(img.data() + 504, 1);
    Put16(img.data() + 506, 1);
    Put16(img.data() + 510, 1);
    img.insert(img.end(), dirImage.begin(), dirImage.end());
    img.insert(img.end(), body.begin(), body.end());
    st = file_.Write(0, img.data(), img.size());
    if (st.ok()) st = file_.Truncate(img.size());
    if (!st.ok()) return fail(st);
    for (size_t i = 0; i < tags_.size(); ++i) {
        tags_[i]->tree.header = headers[i];
        tags_[i]->tree.root = roots[i];
        tags_[i]->tree.rootChanged = false;
    }
    dir_.root = dirRoot;
    freeHead_ = 0;
    freeChanged_ = false;
    ++counter_;
    fileSize_ = img.size();
    DropCache();
    inUpdate_ = false;
    file_.Unlock(kIndexLock, 1);
    for (auto& t : tags_) Compile(*t, resolve);
    return Ok();
}

// ---- Checking ----

Status Cdx::CheckTree(CdxTree& tree, const std::string& label, uint32_t recordCount, bool checkRecnos,
                      std::vector<std::string>* problems, CdxEntries* out) {
    size_t keyLen = tree.keyLen;
    std::vector<std::vector<uint32_t>> levels;
    std::unordered_set<uint32_t> seen;
    int leafDepth = -1;
    std::vector<uint8_t> prevKey(keyLen);
    uint32_t prevRec = 0;
    bool havePrev = false;
    size_t reported = 0;
    auto problem = [&](const std::string& p) {
        if (++reported <= 200) problems->push_back(label + ": " + p);
    };
    std::vector<uint8_t> lastKey(keyLen);
    // Visits a subtree; on return lastKey/lastRec hold its greatest entry (when it has one).
    std::function<bool(uint32_t, int, bool, uint32_t*)> visit = [&](uint32_t off, int depth, bool isRoot,
                                                                    uint32_t* lastRec) -> bool {
        if (depth > kMaxDepth) {
            problem("the tree is deeper than 32 levels");
            return false;
        }
        if (!seen.insert(off).second) {
            problem("the node at " + Hex(off) + " is reached twice");
            return false;
        }
        CdxNode* n = nullptr;
        Status st = Load(tree, off, &n);
        if (!st.ok()) {
            problem(st.reason);
            return false;
        }
        if (isRoot != ((n->attr & 1) != 0))
            problem("the node at " + Hex(off) + (isRoot ? " is the root but not marked so" : " is marked as a root"));
        if (levels.size() <= static_cast<size_t>(depth)) levels.resize(depth + 1);
        levels[depth].push_back(off);
        if (n->Leaf()) {
            if (leafDepth < 0) leafDepth = depth;
            else if (leafDepth != depth) problem("the leaf at " + Hex(off) + " is not at the depth of the others");
            if (n->Count() == 0 && !isRoot) problem("the leaf at " + Hex(off) + " holds no keys");
            bool orderReported = false;
            for (size_t i = 0; i < n->Count(); ++i) {
                uint32_t r = n->recnos[i];
                if (havePrev && CompareFull(n->Key(i), r, prevKey.data(), prevRec, keyLen) <= 0 && !orderReported) {
                    problem("keys are out of order in the leaf at " + Hex(off) + " (record " + std::to_string(r) + ")");
                    orderReported = true;
                }
                if (checkRecnos && (r == 0 || r > recordCount))
                    problem("an entry refers to record " + std::to_string(r) + ", but the table has " +
                            std::to_string(recordCount));
                if (out) out->Add(n->Key(i), r);
                std::memcpy(prevKey.data(), n->Key(i), keyLen);
                prevRec = r;
                havePrev = true;
            }
            if (n->Count() == 0) return false;
            std::memcpy(lastKey.data(), n->Key(n->Count() - 1), keyLen);
            *lastRec = n->recnos.back();
            return true;
        }
        if (n->Count() == 0) {
            problem("the interior node at " + Hex(off) + " holds no keys");
            return false;
        }
        // Copy the entries: visiting children loads more nodes.
        std::vector<uint8_t> keys = n->keys;
        std::vector<uint32_t> recnos = n->recnos, children = n->children;
        bool any = false;
        for (size_t i = 0; i < children.size(); ++i) {
            uint32_t cr = 0;
            bool has = visit(children[i], depth + 1, false, &cr);
            if (has && (cr != recnos[i] || std::memcmp(lastKey.data(), keys.data() + i * keyLen, keyLen) != 0))
                problem("entry " + std::to_string(i + 1) + " of the node at " + Hex(off) +
                        " does not match the last key of its child at " + Hex(children[i]));
            any = any || has;
        }
        std::memcpy(lastKey.data(), keys.data() + (children.size() - 1) * keyLen, keyLen);
        *lastRec = recnos.back();
        return any;
    };
    uint32_t lr = 0;
    visit(tree.root, 0, true, &lr);
    for (size_t d = 0; d < levels.size(); ++d) {
        const std::vector<uint32_t>& offs = levels[d];
        for (size_t j = 0; j < offs.size(); ++j) {
            CdxNode* n = nullptr;
            if (!Load(tree, offs[j], &n).ok()) continue;
            uint32_t wantLeft = j ? offs[j - 1] : kCdxNone;
            uint32_t wantRight = j + 1 < offs.size() ? offs[j + 1] : kCdxNone;
            if (n->left != wantLeft || n->right != wantRight)
                problem("the node at " + Hex(offs[j]) + " has wrong sibling links (left " + Hex(n->left) + ", right " +
                        Hex(n->right) + "; expected " + Hex(wantLeft) + ", " + Hex(wantRight) + ")");
        }
    }
    if (reported > 200) problems->push_back(label + ": " + std::to_string(reported - 200) + " more problems");
    return Ok();
}

Status Cdx::CheckTag(CdxTag& tag, uint32_t recordCount, std::vector<std::string>* problems, CdxEntries* out) {
    if (out) {
        *out = CdxEntries();
        out->keyLen = tag.tree.keyLen;
    }
    return CheckTree(tag.tree, file_.Name() + " tag " + tag.name, recordCount, true, problems, out);
}

Status Cdx::CheckDirectory(std::vector<std::string>* problems) {
    CdxEntries names;
    names.keyLen = dir_.keyLen;
    CB_TRY(CheckTree(dir_, file_.Name() + " tag list", 0, false, problems, &names));
    uint8_t b[4];
    CB_TRY(file_.ReadExact(8, b, 4, "the index counter"));
    if (Get32BE(b) != counter_)
        problems->push_back(file_.Name() + ": the change counter moved while checking (another process is writing)");
    return Ok();
}

} // namespace cbase
