// The compound index: new tags, bulk building from sorted entries, rebuilding the whole
// file, and the structural check.
#include "cbase/cdx.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "cbase/cdx_internal.h"

namespace cbase {

using namespace cdxi;

// ---- New tags and rebuilding ----

Status Cdx::MakeTag(const CdxTagDef& def, const FieldResolver& resolve, std::unique_ptr<CdxTag>* out) {
    const std::string& fname = file_.Name();
    std::string name = AsciiUpper(def.name);
    bool ok = !name.empty() && name.size() <= 10 &&
              (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ok = false;
    if (!ok)
        return Fail(CB_E_PARAM, fname,
                    "\"" + def.name + "\" is not a valid tag name (1 to 10 letters, digits or _)");
    if (FindTag(name)) return Fail(CB_E_TAG, fname, "a tag named " + name + " already exists");
    if (def.expr.empty()) return Fail(CB_E_EXPR, fname, "tag " + name + " needs a key expression");
    if (def.expr.size() + def.forExpr.size() + 2 > 512)
        return Fail(CB_E_EXPR, fname,
                    "tag " + name + ": the key and FOR expressions are longer than 510 characters");
    auto tag = std::make_unique<CdxTag>();
    tag->name = name;
    tag->expr = def.expr;
    tag->forExpr = def.forExpr;
    tag->descending = def.descending;
    std::string err;
    std::unique_ptr<KeyExpr> key = KeyExpr::Compile(def.expr, resolve, &err);
    if (!key)
        return Fail(CB_E_EXPR, fname,
                    "tag " + name + ": the key expression \"" + def.expr + "\" cannot be evaluated (" + err +
                        ")");
    int len = key->KeyLength() + (key->Nullable() ? 1 : 0);
    if (len < 1)
        return Fail(CB_E_EXPR, fname,
                    "tag " + name + ": the key expression \"" + def.expr + "\" gives an empty key");
    if (len > kCdxMaxKey)
        return Fail(CB_E_EXPR, fname,
                    "tag " + name + ": keys of " + std::to_string(len) + " bytes are longer than 240");
    tag->tree.keyLen = static_cast<uint16_t>(len);
    tag->options =
        static_cast<uint8_t>((def.options & ~(kCdxNullable | kCdxFor)) | 0x60 |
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
Status Cdx::BuildImage(const CdxTree& tree, const CdxEntries& entries, uint32_t firstOffset,
                       std::vector<uint8_t>* image, uint32_t* root) const {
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
        if (cur.Count() > 0 &&
            (cur.Count() + 1) * EntryBytes(bits, m, cur.Count() + 1) + stored + st > kLeafSpace) {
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
            if (next > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_, "the index would grow past 2 GB");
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
    if (!inUpdate_) return Fail(CB_E_FAIL, file_, "an index change outside an update");
    uint64_t h = (fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
    if (h + 1024 > 0x7FFFFFFEull) return Fail(CB_E_WRITE, file_, "the index would grow past 2 GB");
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

namespace {

// A tag's name as a key of the tag-of-tags: NUL padded to keyLen, in buf.
const uint8_t* NameKey(const CdxTag& t, std::vector<uint8_t>& buf) {
    std::fill(buf.begin(), buf.end(), 0);
    std::memcpy(buf.data(), t.name.data(), std::min<size_t>(t.name.size(), buf.size()));
    return buf.data();
}

} // namespace

// Every tag's header and tree, one after the other from offset; each tag's header offset and
// root go to headers and roots.
Status Cdx::BuildTagBodies(const std::vector<CdxEntries>& entries, uint64_t offset,
                           std::vector<uint8_t>* body, std::vector<uint32_t>* headers,
                           std::vector<uint32_t>* roots) const {
    headers->assign(tags_.size(), 0);
    roots->assign(tags_.size(), 0);
    for (size_t i = 0; i < tags_.size(); ++i) {
        std::vector<uint8_t> image;
        (*headers)[i] = static_cast<uint32_t>(offset);
        CB_TRY(BuildImage(tags_[i]->tree, entries[i], static_cast<uint32_t>(offset + 1024), &image,
                          &(*roots)[i]));
        CdxTag copy;
        copy.tree = tags_[i]->tree;
        copy.tree.root = (*roots)[i];
        copy.options = tags_[i]->options;
        copy.descending = tags_[i]->descending;
        copy.expr = tags_[i]->expr;
        copy.forExpr = tags_[i]->forExpr;
        copy.collation = tags_[i]->collation;
        size_t at = body->size();
        body->resize(at + 1024);
        TagHeaderImage(copy, body->data() + at);
        body->insert(body->end(), image.begin(), image.end());
        offset += 1024 + image.size();
    }
    return Ok();
}

// One complete layout of the index from offset base: the tag-of-tags, then every tag's header
// and tree. The tag-of-tags is sized first with the largest possible offsets (its size bounds its
// size with the real ones); BuildTagBodies lays out the tags after it; the tag-of-tags is then
// built with the real header offsets.
Status Cdx::BuildLayout(const std::vector<CdxEntries>& entries, uint64_t base, RebuiltLayout* out) const {
    CdxEntries dir;
    dir.keyLen = dir_.keyLen;
    std::vector<uint8_t> nameKey(dir_.keyLen);
    for (auto& t : tags_) dir.Add(NameKey(*t, nameKey), 0x7FFFFFFFu);
    dir.Sort(false);
    std::vector<uint8_t> dirImage;
    CB_TRY(BuildImage(dir_, dir, static_cast<uint32_t>(base), &dirImage, &out->dirRoot));
    size_t dirPages = dirImage.size() / kCdxPage;
    std::vector<uint8_t> body;
    CB_TRY(BuildTagBodies(entries, base + dirPages * kCdxPage, &body, &out->headers, &out->roots));
    dir = CdxEntries();
    dir.keyLen = dir_.keyLen;
    for (size_t i = 0; i < tags_.size(); ++i) dir.Add(NameKey(*tags_[i], nameKey), out->headers[i]);
    dir.Sort(false);
    CB_TRY(BuildImage(dir_, dir, static_cast<uint32_t>(base), &dirImage, &out->dirRoot));
    dirImage.resize(dirPages * kCdxPage, 0);
    out->image = std::move(dirImage);
    out->image.insert(out->image.end(), body.begin(), body.end());
    return Ok();
}

// The file header's first 48 bytes in one write of one sector: the tag-of-tags' root, an empty
// free list, the counter and the stamp. Dying leaves the old header or the new one.
Status Cdx::SwitchTo(const RebuiltLayout& layout, uint32_t counter, const CdxStamp& stamp) {
    uint8_t h[48];
    Put32(h, layout.dirRoot);
    Put32(h + 4, 0);
    std::memcpy(h + 8, headWords_, sizeof headWords_);
    Put32BE(h + 8, counter);
    std::memcpy(h + 36, kStampMagic, 4);
    Put32(h + 40, stamp.count);
    Put32(h + 44, stamp.gen);
    CB_TRY(file_.Write(0, h, sizeof h));
    std::memcpy(headWords_, h + 8, sizeof headWords_);
    for (size_t i = 0; i < tags_.size(); ++i) {
        tags_[i]->tree.header = layout.headers[i];
        tags_[i]->tree.root = layout.roots[i];
        tags_[i]->tree.rootChanged = false;
    }
    dir_.root = layout.dirRoot;
    freeHead_ = 0;
    freeChanged_ = false;
    counter_ = counter;
    stamp_ = stamp;
    DropCache();
    return Ok();
}

// The cut after a layout that starts at 1024. Where another program's view of the file refuses
// it (Windows will not cut a mapped file), the file keeps its length: the pages past the layout
// are referred to by nothing, as pages freed before a layout moves, and new pages go after them.
Status Cdx::CutAfterLayout(uint64_t end) {
    Status st = file_.Truncate(end);
    if (st.ok()) fileSize_ = end;
    return st.ok() || st.cause == CB_CAUSE_IN_USE ? Ok() : st;
}

// Rewrites the whole index without ever overwriting a page the file header refers to:
//   1. A new layout goes past the end of the file, where nothing refers to it, and is synced
//      (when asked to sync).
//   2. The file header switches to it (SwitchTo, one sector) with the stamp of the table's new
//      generation, which the caller wrote first.
//   3. When the old area before it can hold a second layout, then, once the switch is synced,
//      one from offset 1024 goes there and is synced, the header switches to it and, once that
//      is synced, the file is cut after it (or, where the cut is refused, keeps the pages
//      past it unused); otherwise the index stays where step 1 put it (the
//      pages before are unused).
// Dying anywhere leaves a header that refers to a complete layout, old or new; before step 2
// its stamp differs from the table's header, so the next writer to open the table reindexes.
Status Cdx::Rebuild(const std::vector<CdxEntries>& entries, const CdxStamp& stamp, bool wait, bool sync,
                    const FieldResolver& resolve) {
    if (entries.size() != tags_.size())
        return Fail(CB_E_PARAM, file_.Name(), "one entry list per tag is needed");
    CB_TRY(Begin(wait));
    auto fail = [&](Status st) {
        Abort();
        return st;
    };
    auto syncNow = [&]() { return sync ? file_.SyncIfDirty() : Ok(); };
    uint64_t end = (fileSize_ + kCdxPage - 1) / kCdxPage * kCdxPage;
    RebuiltLayout far, near;
    Status st = BuildLayout(entries, end, &far);
    if (st.ok()) st = BuildLayout(entries, 1024, &near);
    if (!st.ok()) return fail(st);
    st = file_.Write(end, far.image.data(), far.image.size());
    if (st.ok()) st = syncNow();
    if (st.ok()) st = SwitchTo(far, counter_ + 1, stamp);
    if (!st.ok()) return fail(st);
    fileSize_ = end + far.image.size();
    if (1024 + near.image.size() <= end) {
        // Each switch on the disk before the pages it frees are overwritten or cut: a disk may
        // write a file's pages back in any order.
        st = syncNow();
        if (st.ok()) st = file_.Write(1024, near.image.data(), near.image.size());
        if (st.ok()) st = syncNow();
        if (st.ok()) st = SwitchTo(near, counter_ + 1, stamp);
        if (st.ok()) st = syncNow();
        if (st.ok()) st = CutAfterLayout(1024 + near.image.size());
    }
    inUpdate_ = false;
    ++gen_;
    file_.Unlock(kIndexLock, 1);
    for (auto& t : tags_) Compile(*t, resolve);
    return st;
}

// ---- Checking ----

// Walks one tree for Check: every node once, from the root down, then each level's sibling chain.
// It gathers what it finds wrong as problems (at most 200 of them spelled out) and, when asked,
// the entries in tree order.
struct Cdx::TreeCheck {
    Cdx& cdx;
    CdxTree& tree;
    const std::string& label;
    uint32_t recordCount;
    bool checkRecnos;
    std::vector<std::string>* problems;
    CdxEntries* out;
    size_t keyLen = tree.keyLen;
    std::vector<std::vector<uint32_t>> levels; // the nodes met at each depth, left to right
    std::unordered_set<uint32_t> seen;
    int leafDepth = -1;
    std::vector<uint8_t> prevKey = std::vector<uint8_t>(keyLen); // the entry before, across leaves
    uint32_t prevRec = 0;
    bool havePrev = false;
    std::vector<uint8_t> lastKey =
        std::vector<uint8_t>(keyLen); // the greatest key of the subtree visited last
    size_t reported = 0;

    TreeCheck(Cdx& c, CdxTree& t, const std::string& l, uint32_t count, bool recnos,
              std::vector<std::string>* p, CdxEntries* o)
        : cdx(c), tree(t), label(l), recordCount(count), checkRecnos(recnos), problems(p), out(o) {}
    void Problem(const std::string& p) {
        if (++reported <= 200) problems->push_back(label + ": " + p);
    }
    bool Visit(uint32_t off, int depth, bool isRoot, uint32_t* lastRec);
    bool VisitLeaf(const CdxNode& n, uint32_t off, int depth, bool isRoot, uint32_t* lastRec);
    bool VisitInterior(const CdxNode& n, uint32_t off, int depth, uint32_t* lastRec);
    void CheckSiblingLinks();
};

// Visits a subtree; on return lastKey and *lastRec hold its greatest entry. Returns false when the
// subtree has no entry or cannot be read.
bool Cdx::TreeCheck::Visit(uint32_t off, int depth, bool isRoot, uint32_t* lastRec) {
    if (depth > kMaxDepth) {
        Problem("the tree is deeper than 32 levels");
        return false;
    }
    if (!seen.insert(off).second) {
        Problem("the node at " + Hex(off) + " is reached twice");
        return false;
    }
    CdxNode* n = nullptr;
    Status st = cdx.Load(tree, off, &n);
    if (!st.ok()) {
        Problem(st.reason);
        return false;
    }
    if (isRoot != ((n->attr & 1) != 0))
        Problem("the node at " + Hex(off) +
                (isRoot ? " is the root but not marked so" : " is marked as a root"));
    if (levels.size() <= static_cast<size_t>(depth)) levels.resize(depth + 1);
    levels[depth].push_back(off);
    return n->Leaf() ? VisitLeaf(*n, off, depth, isRoot, lastRec) : VisitInterior(*n, off, depth, lastRec);
}

// A leaf: at the depth of every other leaf, its entries in order after the previous leaf's, each
// naming a record of the table.
bool Cdx::TreeCheck::VisitLeaf(const CdxNode& n, uint32_t off, int depth, bool isRoot, uint32_t* lastRec) {
    if (leafDepth < 0)
        leafDepth = depth;
    else if (leafDepth != depth)
        Problem("the leaf at " + Hex(off) + " is not at the depth of the others");
    if (n.Count() == 0 && !isRoot) Problem("the leaf at " + Hex(off) + " holds no keys");
    bool orderReported = false;
    for (size_t i = 0; i < n.Count(); ++i) {
        uint32_t r = n.recnos[i];
        if (havePrev && CompareFull(n.Key(i), r, prevKey.data(), prevRec, keyLen) <= 0 && !orderReported) {
            Problem("keys are out of order in the leaf at " + Hex(off) + " (record " + std::to_string(r) +
                    ")");
            orderReported = true;
        }
        if (checkRecnos && (r == 0 || r > recordCount))
            Problem("an entry refers to record " + std::to_string(r) + ", but the table has " +
                    std::to_string(recordCount));
        if (out) out->Add(n.Key(i), r);
        std::memcpy(prevKey.data(), n.Key(i), keyLen);
        prevRec = r;
        havePrev = true;
    }
    if (n.Count() == 0) return false;
    std::memcpy(lastKey.data(), n.Key(n.Count() - 1), keyLen);
    *lastRec = n.recnos.back();
    return true;
}

// An interior node: each entry must be the greatest entry of the child it points to.
bool Cdx::TreeCheck::VisitInterior(const CdxNode& n, uint32_t off, int depth, uint32_t* lastRec) {
    if (n.Count() == 0) {
        Problem("the interior node at " + Hex(off) + " holds no keys");
        return false;
    }
    // Copy the entries: visiting the children loads more nodes, which may evict this one.
    std::vector<uint8_t> keys = n.keys;
    std::vector<uint32_t> recnos = n.recnos, children = n.children;
    bool any = false;
    for (size_t i = 0; i < children.size(); ++i) {
        uint32_t cr = 0;
        bool has = Visit(children[i], depth + 1, false, &cr);
        if (has && (cr != recnos[i] || std::memcmp(lastKey.data(), keys.data() + i * keyLen, keyLen) != 0))
            Problem("entry " + std::to_string(i + 1) + " of the node at " + Hex(off) +
                    " does not match the last key of its child at " + Hex(children[i]));
        any = any || has;
    }
    std::memcpy(lastKey.data(), keys.data() + (children.size() - 1) * keyLen, keyLen);
    *lastRec = recnos.back();
    return any;
}

// The nodes of each level, in the order the walk met them, must link to each other and to none
// beyond the ends.
void Cdx::TreeCheck::CheckSiblingLinks() {
    for (const std::vector<uint32_t>& offs : levels) {
        for (size_t j = 0; j < offs.size(); ++j) {
            CdxNode* n = nullptr;
            if (!cdx.Load(tree, offs[j], &n).ok()) continue;
            uint32_t wantLeft = j ? offs[j - 1] : kCdxNone;
            uint32_t wantRight = j + 1 < offs.size() ? offs[j + 1] : kCdxNone;
            if (n->left != wantLeft || n->right != wantRight)
                Problem("the node at " + Hex(offs[j]) + " has wrong sibling links (left " + Hex(n->left) +
                        ", right " + Hex(n->right) + "; expected " + Hex(wantLeft) + ", " + Hex(wantRight) +
                        ")");
        }
    }
}

Status Cdx::CheckTree(CdxTree& tree, const std::string& label, uint32_t recordCount, bool checkRecnos,
                      std::vector<std::string>* problems, CdxEntries* out) {
    TreeCheck check(*this, tree, label, recordCount, checkRecnos, problems, out);
    uint32_t lastRec = 0;
    check.Visit(tree.root, 0, true, &lastRec);
    check.CheckSiblingLinks();
    if (check.reported > 200)
        problems->push_back(label + ": " + std::to_string(check.reported - 200) + " more problems");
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
        problems->push_back(file_.Name() +
                            ": the change counter moved while checking (another process is writing)");
    return Ok();
}

Status Cdx::CheckFreeList(std::vector<std::string>* problems) {
    const std::string label = file_.Name() + " free list: ";
    std::vector<char> live;
    bool known = LivePages(&live).ok(); // damaged trees are reported by their own check
    std::unordered_set<uint32_t> seen;
    for (uint32_t off = freeHead_; off != 0 && off != kCdxNone;) {
        if (!ValidPage(off)) {
            problems->push_back(label + "it points at " + Hex(off) + ", which is not a page of the file");
            break;
        }
        if (!seen.insert(off).second) {
            problems->push_back(label + "it loops back to the page " + Hex(off));
            break;
        }
        if (known && live[off / kCdxPage]) { // a node in use holds no link to follow
            problems->push_back(label + "the page " + Hex(off) +
                                " is in use by a tree; the next new node would overwrite it");
            break;
        }
        uint8_t b[4];
        CB_TRY(ReadBytes(off, b, 4, "a free page"));
        off = Get32(b);
    }
    return Ok();
}

} // namespace cbase
