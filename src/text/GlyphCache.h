#pragma once
// The glyph bitmaps the message window has fetched from its fonts, kept so
// that a character is rendered once and afterwards only blended: a list of at
// most 500 records keyed by character, the least recently used in front.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/fonts/Fonts.h"

struct GlyphRecord {
    // Frees the bitmap unless it is borrowed; records of the caches own theirs.
    void Free();

    int32_t borrowed = 0;
    // One byte of coverage (0..255) a pixel, rows padded to 4 bytes; empty
    // when the glyph has no pixels.
    std::vector<uint8_t> bitmap;
    // Character code - 0x8141.
    int32_t key = 0;
    plat::fonts::GlyphMetrics metrics;
};

class GlyphCache {
public:
    static constexpr size_t kCapacity = 500;

    GlyphCache() = default;
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The record of the character first x 256 + second, moved to the back
    // as the most recently used; null when it is not cached.
    GlyphRecord* Find(uint8_t second, uint8_t first);
    // A new empty record for the character at the back; a full cache lets go
    // of its least recently used record first. The pointer is valid until
    // the next insertion.
    GlyphRecord* Insert(uint8_t second, uint8_t first);
    void Clear();
    size_t Size() const { return records_.size(); }

private:
    std::deque<std::unique_ptr<GlyphRecord>> records_;
};
