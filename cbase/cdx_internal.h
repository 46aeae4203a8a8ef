// Helpers shared by the compound index's source files (cdx*.cpp): node space, key
// compression counts and key comparison (byte order is in bytes.h). Not part of any contract.
#ifndef CBASE_CDX_INTERNAL_H
#define CBASE_CDX_INTERNAL_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbase/bytes.h"
#include "cbase/cdx.h"

namespace cbase {
namespace cdxi {

constexpr int kMaxDepth = 32;          // deeper than any real tree; stops loops in damaged files
constexpr size_t kLeafSpace = 488;     // bytes for entries and keys in a leaf
constexpr size_t kInteriorSpace = 500; // bytes for entries in an interior node
constexpr size_t kMaxCachedNodes = 50000;
constexpr uint64_t kIndexLock = 0x7FFFFFFEull;
constexpr uint8_t kStampMagic[4] = {'T', 'S', 'T', 'M'};

inline int BitLen(uint64_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

inline std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Bytes per leaf entry for the largest record number of a leaf: the smallest that leaves room
// for it beside the two counts (3 for an empty leaf).
inline int EntryBytes(int bits, uint32_t maxRecno, size_t count) {
    if (count == 0) return 3;
    int need = std::max(1, BitLen(maxRecno));
    int nb = 1;
    while (8 * nb - 2 * bits < need) ++nb;
    return nb;
}

// Eight bytes at once; a leaf's encoding counts the pad and the shared prefix of every key it
// holds, so these two run for each key of every leaf an update writes.
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline size_t TrailCount(const uint8_t* key, size_t keyLen, uint8_t pad) {
    size_t t = 0;
    const uint64_t pads = 0x0101010101010101ull * pad;
    while (t + 8 <= keyLen && Load64(key + keyLen - t - 8) == pads) t += 8;
    while (t < keyLen && key[keyLen - 1 - t] == pad) ++t;
    return t;
}

inline size_t CommonPrefix(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t i = 0;
    while (i + 8 <= n && Load64(a + i) == Load64(b + i)) i += 8;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Bytes a key shares with the previous one in its leaf: at most up to its own trailing pad,
// and never into the previous key's trailing pad either. (FoxPro itself may reach into it; a
// reader honours either, but Perl XBase, for one, fills that part of the previous key with
// zeros instead of the pad byte.)
inline size_t DupCount(const uint8_t* key, const uint8_t* prev, size_t keyLen, size_t trail, uint8_t pad) {
    size_t limit = std::min(keyLen - trail, keyLen - TrailCount(prev, keyLen, pad));
    return std::min(CommonPrefix(key, prev, keyLen), limit);
}

// The same, when the previous key's trailing pad count is already known (a pass over a leaf
// carries it from one key to the next instead of counting every key twice).
inline size_t DupCountAfter(const uint8_t* key, const uint8_t* prev, size_t keyLen, size_t trail,
                            size_t prevTrail) {
    return CommonPrefix(key, prev, std::min(keyLen - trail, keyLen - prevTrail));
}

// A leaf page's entry i: its record number, duplicate and trailing counts, little-endian in nb
// bytes from offset 24.
inline uint64_t LeafEntry(const uint8_t* page, size_t i, int nb) {
    uint64_t e = 0;
    for (int b = nb - 1; b >= 0; --b) e = (e << 8) | page[24 + i * nb + b];
    return e;
}

inline void PutLeafEntry(uint8_t* page, size_t i, int nb, uint64_t e) {
    for (int b = 0; b < nb; ++b) page[24 + i * nb + b] = static_cast<uint8_t>(e >> (8 * b));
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
inline int CompareEntry(const uint8_t* key, uint32_t recno, const uint8_t* target, size_t n,
                        uint32_t targetRecno, size_t keyLen) {
    int r = KeyCompare(key, target, n);
    if (r != 0 || n < keyLen || targetRecno == 0) return r;
    return recno < targetRecno ? -1 : recno > targetRecno ? 1 : 0;
}

inline int CompareFull(const uint8_t* ka, uint32_t ra, const uint8_t* kb, uint32_t rb, size_t keyLen) {
    int r = KeyCompare(ka, kb, keyLen);
    if (r != 0) return r;
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

inline std::string CString(const uint8_t* p, size_t n) {
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

} // namespace cdxi

template <class Pick>
Status Cdx::Descend(const CdxTree& tree, Pick pick, bool stopBeyond, CdxNode** leaf, bool* beyond,
                    std::vector<PathItem>* path) {
    if (path) path->clear();
    *beyond = false;
    *leaf = nullptr;
    uint32_t off = tree.root;
    for (int depth = 0;; ++depth) {
        if (depth > cdxi::kMaxDepth) return TooDeep(off);
        CdxNode* node = nullptr;
        CB_TRY(Load(tree, off, &node));
        if (node->Leaf()) {
            if (depth > 0) CB_TRY(CheckListedLeaf(*node));
            *leaf = node;
            return Ok();
        }
        // Only a leaf is empty in a sound tree: an interior node without keys (a zeroed page, a
        // lost key count) would make the whole tag look empty.
        if (node->Count() == 0) return Damage(off, "an interior node has no keys");
        size_t i = pick(static_cast<const CdxNode*>(node));
        if (i >= node->Count()) {
            *beyond = true;
            if (stopBeyond) return Ok();
            i = node->Count() - 1;
        }
        if (path) path->push_back({off, i});
        off = node->children[i];
    }
}

} // namespace cbase

#endif
