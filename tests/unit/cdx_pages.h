// Finding a tag's pages in the bytes of a compound index, for tests that damage one tag on
// purpose: the tag-of-tags root leaf names each tag's header, and the header names its root.
// Only what such a test needs: a tag-of-tags that is a single leaf (a few tags).
#ifndef TESTS_UNIT_CDX_PAGES_H
#define TESTS_UNIT_CDX_PAGES_H

#include <cstdint>
#include <string>

namespace cdxpages {

inline uint32_t Get32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b.at(at))) |
           static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 1))) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 2))) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 3))) << 24;
}

inline uint32_t Get16(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b.at(at))) |
           static_cast<uint32_t>(static_cast<uint8_t>(b.at(at + 1))) << 8;
}

// The offset of the tag's 1024-byte header, 0 when the tag-of-tags names no such tag. The
// leaf's entries are decoded as its bit widths say; the keys are the names, NUL-padded.
inline uint32_t TagHeader(const std::string& cdx, const std::string& name) {
    uint32_t keyLength = Get16(cdx, 12);
    uint32_t leaf = Get32(cdx, 0);
    uint32_t count = Get16(cdx, leaf + 2);
    uint32_t recMask = Get32(cdx, leaf + 14);
    uint32_t dupMask = static_cast<uint8_t>(cdx.at(leaf + 18));
    uint32_t trailMask = static_cast<uint8_t>(cdx.at(leaf + 19));
    uint32_t recBits = static_cast<uint8_t>(cdx.at(leaf + 20));
    uint32_t dupBits = static_cast<uint8_t>(cdx.at(leaf + 21));
    uint32_t entryBytes = static_cast<uint8_t>(cdx.at(leaf + 23));
    size_t keyEnd = leaf + 512;
    std::string previous;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t entry = 0;
        for (uint32_t k = 0; k < entryBytes; k++)
            entry |= static_cast<uint64_t>(static_cast<uint8_t>(cdx.at(leaf + 24 + i * entryBytes + k)))
                     << (8 * k);
        uint32_t recno = static_cast<uint32_t>(entry & recMask);
        uint32_t dup = static_cast<uint32_t>(entry >> recBits) & dupMask;
        uint32_t trail = static_cast<uint32_t>(entry >> (recBits + dupBits)) & trailMask;
        size_t stored = keyLength - dup - trail;
        keyEnd -= stored;
        std::string key = previous.substr(0, dup) + cdx.substr(keyEnd, stored);
        previous = key;
        if (key == name) return recno;
    }
    return 0;
}

// The offset of the tag's root page, 0 when there is no such tag.
inline uint32_t TagRoot(const std::string& cdx, const std::string& name) {
    uint32_t header = TagHeader(cdx, name);
    return header ? Get32(cdx, header) : 0;
}

// The offset of the header's order word (0 ascending, 1 descending).
inline uint32_t TagOrderOffset(const std::string& cdx, const std::string& name) {
    uint32_t header = TagHeader(cdx, name);
    return header ? header + 502 : 0;
}

} // namespace cdxpages

#endif
