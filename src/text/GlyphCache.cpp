/*
 * Caches glyph records in a deque ordered by use. Find moves a hit to the back, and Insert adds at
 * the back. Once 500 records are held, Insert first frees and drops the front record, which is the
 * least recently used.
 */
#include "text/GlyphCache.h"

namespace {

constexpr int32_t kKeyBase = 0x8141;

// Example: first 0x81 and second 0x41 give 0x8141 - 0x8141 = 0.
int32_t KeyOf(uint8_t second, uint8_t first) { return first * 256 + second - kKeyBase; }

} // namespace

void GlyphRecord::Free()
{
    if (borrowed == 0) bitmap.clear();
    bitmap.shrink_to_fit();
}

GlyphRecord* GlyphCache::Find(uint8_t second, uint8_t first)
{
    const int32_t key = KeyOf(second, first);
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if ((*it)->key != key) continue;
        std::unique_ptr<GlyphRecord> hit = std::move(*it);
        records_.erase(it);
        records_.push_back(std::move(hit));
        return records_.back().get();
    }
    return nullptr;
}

GlyphRecord* GlyphCache::Insert(uint8_t second, uint8_t first)
{
    auto record = std::make_unique<GlyphRecord>();
    record->key = KeyOf(second, first);
    // Insert does not check for a record that already has the key.
    if (records_.size() >= kCapacity) {
        records_.front()->Free();
        records_.pop_front();
    }
    records_.push_back(std::move(record));
    return records_.back().get();
}

void GlyphCache::Clear()
{
    for (auto& r : records_) r->Free();
    records_.clear();
}
