// The structural compound index (.CDX): a file of 512-byte pages holding one compact B+-tree
// per tag, plus the tag-of-tags, a tree of the same kind whose keys are tag names and whose
// "record numbers" are the offsets of the tags' headers.
//
// Header record (the file header at 0, and every tag header; 1024 bytes, LE unless noted):
//   0    4  offset of the root node
//   4    4  file header: first page of the free list (0 or 0xFFFFFFFF: none); each free page
//           holds the offset of the next one in its first 4 bytes
//   8    4  file header: change counter, BIG-endian, +1 after every update
//   12   2  key length (1..240)        14  1  options: 0x01 unique, 0x02 nullable key,
//                                             0x04 candidate, 0x08 FOR clause, 0x20 compact,
//                                             0x40 compound, 0x80 tag-of-tags
//   15   1  signature 0x01             16 20  statistics (VFP), written as zeros
//   36   12 file header: the table stamp, "TSTM" then the table's record count and index
//           generation (LE) that the index matches (dbf.h, invariant 4); zeros when unknown
//   494  8  collation name, zeros for MACHINE
//   502  2  0 ascending, 1 descending  504 2  FOR expression position in the pool
//   506  2  FOR length with its NUL    508 2  key expression position
//   510  2  key length with its NUL    512 512 expression pool
//
// Node (one 512-byte page):
//   0  2  attributes: bit 0 root, bit 1 leaf (other bits ignored, written as 0)
//   2  2  number of keys   4  4  left sibling   8  4  right sibling (0xFFFFFFFF: none)
//   interior: from 12, entries of key_length + 8 bytes: the full key, then the record number
//     and the child's offset, both BIG-endian; each entry is the greatest (key, recno) of its
//     child's subtree.
//   leaf:  12 2 free bytes   14 4 record-number mask   18 1 duplicate mask  19 1 trail mask
//          20 1 RB   21 1 DB   22 1 TB   23 1 NB (bytes per entry)
//          from 24: entries of NB bytes, a little-endian number E holding
//            recno = E & mask, dup = (E >> RB) & dmask, trail = (E >> (RB + DB)) & tmask;
//          key bytes packed backwards from 512: key_length - dup - trail bytes per entry, the
//          key being dup bytes of the previous key + the stored bytes + trail pad bytes
//          (0x20 for character keys, 0x00 for other keys and for the tag-of-tags).
//
//   +------+------------------+ ....gap.... +--------+--------+--------+
//   | hdr  | E0 | E1 | E2 ... |             | key 2  | key 1  | key 0  |
//   0      24                                                        512
//
// Invariants:
//   1. Within a tag, entries ascend by (key bytes unsigned, record number); leaves are chained
//      left to right in that order, and so is every interior level.
//   2. A tag without FOR holds one entry per record, deleted ones included; with FOR, one per
//      record whose FOR is true; a unique tag one per distinct key.
//   3. Writers put new pages first and pages that are referenced last, and bump the counter
//      after every page of the update, all under the index lock (byte 0x7FFFFFFE of the .CDX).
#ifndef CBASE_CDX_H
#define CBASE_CDX_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cbase/cache.h"
#include "cbase/expr.h"
#include "cbase/file.h"

namespace cbase {

constexpr uint32_t kCdxPage = 512;
constexpr uint32_t kCdxNone = 0xFFFFFFFFu;
constexpr int kCdxMaxKey = 240;

constexpr uint8_t kCdxUnique = 0x01;
constexpr uint8_t kCdxNullable = 0x02;
constexpr uint8_t kCdxCandidate = 0x04;
constexpr uint8_t kCdxFor = 0x08;

// One B+-tree: a tag's, or the tag-of-tags.
struct CdxTree {
    uint32_t header = 0; // offset of its 1024-byte header record
    uint32_t root = 0;
    uint16_t keyLen = 0;
    uint8_t pad = 0x20; // the byte trailing compression removes
    bool rootChanged = false;
};

struct CdxNode {
    uint32_t offset = 0;
    uint16_t attr = 0;
    uint32_t left = kCdxNone, right = kCdxNone;
    uint16_t keyLen = 0;
    uint8_t pad = 0x20;        // the tree's pad byte, for trailing compression
    std::vector<uint8_t> keys; // Count() keys of keyLen bytes
    std::vector<uint32_t> recnos;
    std::vector<uint32_t> children; // interior nodes only
    bool dirty = false;
    bool fresh = false; // a page this update allocated: written before the pages referring to it
    // The page as the file holds it (empty for a fresh page): what a failed update puts back,
    // so a commit need not read every page it is about to overwrite.
    std::vector<uint8_t> image;
    // A leaf's stored key bytes (after duplicate and trailing compression) and greatest record
    // number, for the count of keys it had when they were last worked out (fitCount; fitStored
    // -1: unknown). An insert keeps them up to date; any other change of a leaf's keys forgets
    // them.
    mutable long fitStored = -1;
    mutable uint32_t fitMaxRec = 0;
    mutable size_t fitCount = 0;
    // Where a page that holds this node's current entries stands, so that a commit copies it
    // instead of packing every key again: nowhere (kPackNone), in image (the node is as the file
    // holds it, a leaf in the layout Encode writes: kPackImage), or in patched (image with this
    // update's changes: kPackPatched, released once committed). What keeps it: a leaf's inserts
    // (those that keep fitStored) and an interior entry's new greatest key; any other change of
    // the entries forgets it.
    enum : uint8_t { kPackNone, kPackImage, kPackPatched };
    uint8_t packed = kPackNone;
    std::vector<uint8_t> patched;

    // A change of the entries other than those above: the stored bytes and packed page are unknown.
    void ForgetPacking() {
        fitStored = -1;
        packed = kPackNone;
        std::vector<uint8_t>().swap(patched);
    }

    size_t Count() const { return recnos.size(); }
    bool Leaf() const { return (attr & 2) != 0; }
    const uint8_t* Key(size_t i) const { return keys.data() + i * keyLen; }
    uint8_t* Key(size_t i) { return keys.data() + i * keyLen; }
};

class CdxTag {
public:
    std::string name; // upper case, at most 10 characters
    CdxTree tree;
    uint8_t options = 0x60;
    bool descending = false;
    std::string expr, forExpr, collation;
    char keyType = 'C'; // ResultType of the key expression ('C' when it cannot be compiled)
    std::unique_ptr<KeyExpr> key, filter;
    int problem = 0;         // nonzero: keys cannot be computed (CB_E_EXPR, CB_E_COLLATE)
    std::string problemText; // why

    bool Unique() const { return (options & kCdxUnique) != 0; }
    bool Candidate() const { return (options & kCdxCandidate) != 0; }
    bool Nullable() const { return (options & kCdxNullable) != 0; }
    bool HasFor() const { return !forExpr.empty(); }
};

// The key a seek for the user's text looks for in tag, written to out (room for the tag's key
// length): the indicator byte of a value when the tag keys NULLs, then the text read as the
// tag's type wants it (a number, an integer, a date YYYYMMDD, a logical T/t/Y/y or else false);
// other types take the text's bytes. Returns how many leading bytes of a key must match: all of
// them for a typed key, as many as the text has for a character one (a seek for a prefix).
size_t SeekKey(const CdxTag& tag, const char* text, uint8_t* out);

// A position in a tag: the entry, and where it was found (valid while the generation holds).
struct CdxCursor {
    uint32_t leaf = kCdxNone;
    uint32_t index = 0;
    uint64_t gen = 0;
    uint32_t recno = 0;
    uint8_t key[kCdxMaxKey + 1] = {};
};

// A (key, recno) list for bulk building a tag.
struct CdxEntries {
    uint16_t keyLen = 0;
    std::vector<uint8_t> keys;
    std::vector<uint32_t> recnos;
    void Add(const uint8_t* key, uint32_t recno);
    size_t Count() const { return recnos.size(); }
    const uint8_t* Key(size_t i) const { return keys.data() + i * keyLen; }
    // Sorts by (key, recno); unique: keeps only the first record of each key.
    void Sort(bool unique);
};

// What table state the index was last brought up to: the count and generation of the table
// header (dbf.h). Absent in indexes other programs wrote.
struct CdxStamp {
    bool present = false;
    uint32_t count = 0, gen = 0;
    bool Matches(uint32_t c, uint32_t g) const { return !present || (count == c && gen == g); }
};

// A tag to create.
struct CdxTagDef {
    std::string name, expr, forExpr;
    uint8_t options = 0x60;
    bool descending = false;
    uint16_t keyLen = 0;
};

class Cdx {
public:
    // Opens the index and reads every tag header; resolve maps expression field names.
    Status Open(const cb_file_hooks* hooks, const std::string& path, bool readOnly,
                const FieldResolver& resolve);
    // Writes an index with no tags (replacing any file of that name).
    // sync: the file and its folder entry are forced to disk before it is closed.
    static Status CreateEmpty(const cb_file_hooks* hooks, const std::string& path, bool sync);
    Status Close() { return file_.Close(); }

    File& file() { return file_; }
    const File& file() const { return file_; }
    const std::string& Name() const { return file_.Name(); }
    // Tags in the order of the tag-of-tags (by name).
    std::vector<std::unique_ptr<CdxTag>>& Tags() { return tags_; }
    CdxTag* FindTag(const std::string& upperName);
    // Compiles a tag's expressions and fills keyType, problem and problemText.
    void Compile(CdxTag& tag, const FieldResolver& resolve);
    // The tag's key for a record; *included is false when the FOR clause excludes it. A tag
    // with another collation gives its MACHINE bytes when machineBytes is set (enough to tell
    // whether a record's key changed), and an error otherwise.
    Status RecordKey(const CdxTag& tag, const RecordView& rec, uint8_t* key, bool* included,
                     bool machineBytes = false) const;

    // ---- Reading ----
    // Positions on the first entry whose key, compared on its first n bytes, and record number
    // are >= (key, recno) (strict: >). recno 0 compares keys only. *found is
    // false past the last entry.
    Status Seek(CdxTag& tag, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c,
                bool* found);
    Status First(CdxTag& tag, CdxCursor* c, bool* found);
    Status Last(CdxTag& tag, CdxCursor* c, bool* found);
    // True when the tag holds no entry at all (its root is an empty leaf).
    Status Empty(CdxTag& tag, bool* empty);
    // Moves one entry forward (dir > 0) or back from the cursor's entry, which need not still
    // exist: the move goes to the next greater or lesser (key, recno). The cursor changes only
    // when *found is set: a step past either end or a failed one leaves it as it was.
    Status Step(CdxTag& tag, CdxCursor* c, int dir, bool* found);
    // The record number of the entry a step from the cursor in direction dir would reach when it
    // lies in the cursor's own cached leaf, 0 otherwise: a hint for reading ahead, checked by
    // nothing.
    uint32_t NextInLeaf(const CdxCursor& c, int dir) const {
        const CdxNode* node = c.gen == gen_ ? Cached(c.leaf) : nullptr;
        if (node == nullptr || c.index >= node->Count()) return 0;
        size_t i = dir > 0 ? c.index + 1 : c.index - 1; // wraps below 0 to past the end
        return i < node->Count() ? node->recnos[i] : 0;
    }
    // Drops cached pages when another process changed the index (its counter moved).
    Status Revalidate();
    // Drops every cached page and reads the headers and the file's size afresh.
    Status Reload() { return ReadHeaders(); }
    // The change counter as last read, and the generation cursors are stamped with.
    uint32_t Counter() const { return counter_; }
    uint64_t Generation() const { return gen_; }
    // The index lock without an update: while it is held no writer is midway through one.
    Status LockIndex(bool wait);
    void UnlockIndex();

    // ---- Writing, between Begin and Commit (or Abort) ----
    Status Begin(bool wait);
    Status Insert(CdxTag& tag, const uint8_t* key, uint32_t recno);
    // Removes the entry; *found tells whether it was there.
    Status Remove(CdxTag& tag, const uint8_t* key, uint32_t recno, bool* found);
    // True when the tag holds key for a record other than recno (for unique and candidate tags).
    Status HasKey(CdxTag& tag, const uint8_t* key, uint32_t exceptRecno, bool* has);
    // The table state this update brings the index to; Commit writes it with the counter.
    void SetStamp(uint32_t count, uint32_t gen) { newStamp_ = CdxStamp{true, count, gen}; }
    const CdxStamp& Stamp() const { return stamp_; }
    // How a commit orders its writes against a power cut, which may bring a file's unsynced
    // pages to the disk in any order: before the first page of an update that changes pages
    // (and not only the counter and stamp), beforePages runs (the table makes the memo file and
    // the table durable there); with sync, those pages are synced before the counter and stamp,
    // so the stamp never says the index matches the table while a page it vouches for is not on
    // the disk.
    void SetWriteOrder(bool sync, std::function<Status()> beforePages) {
        syncPages_ = sync;
        beforePages_ = std::move(beforePages);
    }
    Status Commit();
    void Abort();
    bool InUpdate() const { return inUpdate_; }

    // Makes a new tag from its definition: checks the name and compiles the expressions (the
    // key length follows from the key expression). Not yet part of the index.
    Status MakeTag(const CdxTagDef& def, const FieldResolver& resolve, std::unique_ptr<CdxTag>* out);
    // Adds a tag made by MakeTag with its entries (sorted); inside Begin/Commit, and part of
    // Tags() once Commit succeeds.
    Status AddTag(std::unique_ptr<CdxTag> tag, const CdxEntries& entries);
    // Rewrites the whole file from one entry list per tag (in Tags() order), keeping each tag's
    // definition; under the index lock, taken here.
    // stamp: the table state the rebuilt index matches; sync: the new pages are forced to disk
    // before the header refers to them.
    Status Rebuild(const std::vector<CdxEntries>& entries, const CdxStamp& stamp, bool wait, bool sync,
                   const FieldResolver& resolve);

    // ---- Checking ----
    // Walks a tag's tree, reporting structural faults, and returns its entries in order.
    Status CheckTag(CdxTag& tag, uint32_t recordCount, std::vector<std::string>* problems, CdxEntries* out);
    Status CheckDirectory(std::vector<std::string>* problems);
    // The free list: inside the file, without a loop, and holding no page that is in use.
    Status CheckFreeList(std::vector<std::string>* problems);
    // From here until EndBulkRead, what is not yet in memory is read through blocks of 64 KB:
    // a visit of every node under the index lock (the check) then reads the file in a few large
    // reads instead of one per node. Nothing may write the file meanwhile.
    void BeginBulkRead() { bulk_.reset(new BlockCache(&file_, 65536, 256)); }
    void EndBulkRead() { bulk_.reset(); }

private:
    // Reads the header, the tag list and the tags' headers; when another process moved the
    // change counter meanwhile (a reindex switching layouts, which then overwrites or cuts the
    // old one), what was read may mix two layouts, so it is read again.
    Status ReadHeaders();
    Status ReadHeadersOnce();
    // A file that never held an index (its creation cut short) is a missing index.
    Status RefuseUnfinished();
    Status ReadTagHeader(uint32_t offset, CdxTag* tag);
    Status Load(const CdxTree& tree, uint32_t offset, CdxNode** out);
    // Reads len bytes at offset, through the bulk blocks while there are any.
    Status ReadBytes(uint64_t offset, void* buf, size_t len, const char* what) {
        return bulk_ ? bulk_->Read(offset, buf, len, what) : file_.ReadExact(offset, buf, len, what);
    }
    Status Decode(const CdxTree& tree, const uint8_t* page, uint32_t offset, CdxNode* node) const;
    static void Encode(const CdxNode& node, uint8_t* page);
    // The page a commit writes for node: its packed page when it has one (see CdxNode), with the
    // header's links and attributes as they now stand, or else Encode's.
    void PageOf(const CdxNode& node, uint8_t* page) const;
    // True when a leaf page is in the layout Encode writes (entry bytes and bit widths as the
    // key length sets them) and its free-byte count agrees with its keys: an insert can patch it.
    static bool PatchableLeaf(const uint8_t* page, size_t keyLen);
    // Brings a leaf's packed page up to date for the insert of key at pos, before the key joins
    // the node; a leaf whose entries would need wider entry bytes, or which would overflow, loses
    // it instead (Encode packs it then).
    static void PatchPacked(CdxNode& leaf, size_t pos, const uint8_t* key, uint32_t recno);
    // The same for an interior node whose entry i changed in place.
    static void PatchEntry(CdxNode& node, size_t i);
    static bool Fits(const CdxNode& node);
    // Brings a leaf's known stored bytes up to date for the insert of key at pos (see CdxNode).
    static void KeepFit(const CdxNode& leaf, size_t pos, const uint8_t* key, uint32_t recno);
    Status Damage(uint32_t offset, const std::string& what) const;
    Status CheckListedLeaf(const CdxNode& leaf) const;
    void DropCache();
    void MarkDirty(CdxNode* node);
    // Stands the cursor on entry i of a leaf, as of the current index generation.
    void PlaceCursor(CdxCursor* c, const CdxNode& leaf, size_t i, size_t keyLen) const;

    // ---- The one descent and the one sibling step that every walk of a tree takes ----
    struct PathItem {
        uint32_t node;
        size_t index;
    };
    // From the root to a leaf (*leaf). At each interior node the child at pick(node) is taken: the
    // index of its first entry not before the target. An index at the node's count (every entry
    // is before the target) sets *beyond, and then ends the descent with *leaf null (stopBeyond)
    // or takes the last child. path, when given, receives each interior node and the index taken.
    // The depth limit and the damage checks (an interior node without keys, an empty leaf below
    // the root) are made here. Defined in cdx_internal.h.
    template <class Pick>
    Status Descend(const CdxTree& tree, Pick pick, bool stopBeyond, CdxNode** leaf, bool* beyond,
                   std::vector<PathItem>* path);
    // Moves *node to its neighbouring leaf, right when dir > 0, else left; *node becomes null past
    // the end of the chain. *hops counts the moves of one walk, so that a chain that loops is
    // damage, as is a sibling that is no leaf or a leaf without keys.
    Status SiblingLeaf(const CdxTree& tree, int dir, uint64_t* hops, CdxNode** node);
    Status TooDeep(uint32_t offset) const {
        return Damage(offset, "the tree is deeper than 32 levels (a loop?)");
    }

    Status SeekTree(CdxTree& tree, const uint8_t* key, size_t n, uint32_t recno, bool strict, CdxCursor* c,
                    bool* found);
    Status EdgeLeaf(CdxTree& tree, bool last, CdxNode** leaf);
    Status StepTree(CdxTree& tree, CdxCursor* c, int dir, bool* found);
    // StepTree's start when the cursor's cached leaf no longer holds its entry (see there).
    Status FindCursor(CdxTree& tree, const CdxCursor& c, int dir, CdxNode** node, size_t* i, bool* gone);
    Status InsertTree(CdxTree& tree, const uint8_t* key, uint32_t recno);
    Status RemoveTree(CdxTree& tree, const uint8_t* key, uint32_t recno, bool* found);
    Status Place(CdxTree& tree, const uint8_t* key, uint32_t recno, std::vector<PathItem>* path,
                 CdxNode** leaf, size_t* pos, bool* beyond);
    Status FixUp(CdxTree& tree, std::vector<PathItem>& path, uint32_t nodeOff, long hint);
    Status FixAfterRemove(CdxTree& tree, std::vector<PathItem>& path, uint32_t nodeOff);
    Status Propagate(CdxTree& tree, const std::vector<PathItem>& path, CdxNode* node);
    Status Split(CdxTree& tree, CdxNode* node, long hint, std::vector<uint32_t>* parts);
    // Commit's steps.
    struct CommitState;
    bool HasChanges() const;
    Status SaveOverwritten(CommitState& cs);
    Status WriteNodes(CommitState& cs);
    Status WriteListsAndCounter(CommitState& cs);
    void RestoreOverwritten(const CommitState& cs);
    void AdoptCommit(CommitState& cs);
    Status Allocate(const CdxTree& tree, uint16_t attr, CdxNode** out);
    // Marks, by page number, the pages in use: the file header, every tag's header and every
    // node of every tree. Leaves are known from their parents and not read.
    Status LivePages(std::vector<char>* live);
    Status MarkTreePages(const CdxTree& tree, std::vector<char>* live);
    void FreePage(uint32_t offset);
    bool ValidPage(uint64_t offset) const {
        return offset % kCdxPage == 0 && offset >= 1024 && offset + kCdxPage <= fileSize_;
    }
    Status BuildImage(const CdxTree& tree, const CdxEntries& entries, uint32_t firstOffset,
                      std::vector<uint8_t>* image, uint32_t* root) const;
    void TagHeaderImage(const CdxTag& tag, uint8_t* out) const;
    struct RebuiltLayout {
        std::vector<uint8_t> image; // the pages from the layout's base
        uint32_t dirRoot = 0;
        std::vector<uint32_t> headers, roots;
    };
    Status BuildLayout(const std::vector<CdxEntries>& entries, uint64_t base, RebuiltLayout* out) const;
    Status SwitchTo(const RebuiltLayout& layout, uint32_t counter, const CdxStamp& stamp);
    // Cuts the file after a layout from 1024 that the header now refers to; a cut another
    // program's view refuses leaves the pages past it unused.
    Status CutAfterLayout(uint64_t end);
    Status BuildTagBodies(const std::vector<CdxEntries>& entries, uint64_t offset, std::vector<uint8_t>* body,
                          std::vector<uint32_t>* headers, std::vector<uint32_t>* roots) const;
    struct TreeCheck;
    Status CheckTree(CdxTree& tree, const std::string& label, uint32_t recordCount, bool checkRecnos,
                     std::vector<std::string>* problems, CdxEntries* out);

    File file_{CB_PART_INDEX};
    std::unique_ptr<BlockCache> bulk_; // between BeginBulkRead and EndBulkRead
    CdxTree dir_;                      // the tag-of-tags
    std::vector<std::unique_ptr<CdxTag>> tags_;
    // Decoded nodes by page number (offset / 512): direct indexing keeps a seek free of
    // hashing; the table is as long as the file's page count, a small fraction of its size.
    std::vector<std::unique_ptr<CdxNode>> nodes_;
    size_t nodeCount_ = 0;
    CdxNode* Cached(uint32_t offset) const {
        size_t i = offset / kCdxPage;
        return i < nodes_.size() ? nodes_[i].get() : nullptr;
    }
    void Cache(std::unique_ptr<CdxNode> node);
    void Uncache(uint32_t offset);
    std::vector<uint32_t> dirty_;      // pages this update changed or allocated
    std::vector<PathItem> insertPath_; // an insert's path from the root, kept for its capacity
    std::vector<CdxNode*> spareDirty_; // the last commit's buffers (CommitState), for theirs
    std::vector<uint8_t> spareAfter_;
    std::vector<uint32_t> freed_;        // pages this update freed, in order
    std::unique_ptr<CdxTag> pendingTag_; // added by this update
    uint64_t fileSize_ = 0;
    uint32_t counter_ = 0;
    CdxStamp stamp_, newStamp_;
    uint8_t headWords_[40] = {}; // bytes 8..47 of the file header: counter, key length, stamp
    Status WriteHeadWords(uint32_t counter, const CdxStamp& stamp);
    uint32_t freeHead_ = 0;
    bool freeChanged_ = false;
    bool inUpdate_ = false;
    bool syncPages_ = false;
    std::function<Status()> beforePages_;
    uint64_t gen_ = 1;
};

} // namespace cbase

#endif
