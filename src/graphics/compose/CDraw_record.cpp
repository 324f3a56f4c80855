// The compositor's stored record: placements, level animations, the shown
// layers' own records, the stashed placements and three switches. Only
// state is stored; quads and textures are rebuilt by the load path.

#include <algorithm>
#include <cstring>

#include "graphics/compose/CDraw.h"

namespace {

// Writes v as four bytes, lowest first, whatever the host's byte order; for example 258 becomes 02
// 01 00 00.
void AppendInt(GrowBuffer& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
    b.Append(bytes, 4);
}

// The count part that can be read from what remains, n bytes each.
int32_t Bounded(uint32_t count, int32_t remaining, int32_t n)
{
    // Caps a stored count by how many n-byte items the remaining bytes can hold: count 10, 17
    // bytes left and n 4 give 4, and zero or negative bytes left give 0.
    const uint32_t fit = remaining > 0 ? static_cast<uint32_t>(remaining / n) : 0u;
    return static_cast<int32_t>(count < fit ? count : fit);
}

} // namespace

// Rebuilds the record from scratch: seventeen ints, the size of pictureIds, one placement count
// for each id from index 1 on, then ten more ints; Restore reads them back in this same order.
void LayerRecord::Store()
{
    record.Clear();
    for (int32_t v : {imageIndex, previousImageIndex, key, previousKey, imageChanged, keyChanged, shown, clip.index,
                      clip.elapsed, clip.shownPicture, clip.changed, clip.clipKey, clip.shownOffsetX,
                      clip.shownOffsetY, clip.keyFrame, clip.spareMark, clip.savedSecondVariantPicture})
        AppendInt(record, v);
    // The size written counts index 0 although index 0 gets no entry, so a list of five ids yields
    // five here and four counts after it.
    AppendInt(record, static_cast<int32_t>(pictureIds.size()));
    for (size_t i = 1; i < pictureIds.size(); ++i) {
        const auto it = placementCounts.find(pictureIds[i]);
        // An id with no entry in placementCounts is written as 0.
        AppendInt(record, it == placementCounts.end() ? 0 : it->second);
    }
    for (int32_t v : {clipMode, previousClipMode, wobbleMode, wobbleAmount, wobbleInterval, wobblePhase, colourMode,
                      movieState, movieSlots[0], movieSlots[1]})
        AppendInt(record, v);
}

void LayerRecord::Restore()
{
    // These four start at -1 so that a record too short to hold them leaves -1, not the values
    // from before.
    clip.index = clip.elapsed = clip.shownPicture = clip.changed = -1;
    int32_t at = 0;
    // Copies four bytes only when they lie wholly inside the record, yet always moves on; with a
    // 10-byte record the first two fields are read and every later one keeps its current value.
    const auto read = [&](int32_t& v) {
        if (at >= 0 && record.size - at >= 4) std::memcpy(&v, record.data + at, 4);
        at += 4;
    };
    for (int32_t* v : {&imageIndex, &previousImageIndex, &key, &previousKey, &imageChanged, &keyChanged, &shown,
                       &clip.index, &clip.elapsed, &clip.shownPicture, &clip.changed, &clip.clipKey,
                       &clip.shownOffsetX, &clip.shownOffsetY, &clip.keyFrame, &clip.spareMark,
                       &clip.savedSecondVariantPicture})
        read(*v);
    int32_t count = 0;
    read(count);
    for (size_t i = 1; i < pictureIds.size(); ++i) {
        // The stored size includes index 0, so a count of 3 reads the entries for ids 1 and 2
        // only.
        if (static_cast<int64_t>(i) >= count) break;
        // Starts from the current count (operator[] inserts 0 for an unknown id), so an entry past
        // the record's end leaves that value in place.
        int32_t c = placementCounts[pictureIds[i]];
        read(c);
        placementCounts[pictureIds[i]] = c;
    }
    // Counts the layout's list has no entries for are passed over, up to
    // the end of the record.
    const auto listed = static_cast<int64_t>(pictureIds.size());
    // With 4 ids listed and a stored count of 6, two extra entries (8 bytes) are skipped, never
    // past the record's size, so the ten trailing fields line up.
    if (count > listed) at = static_cast<int32_t>(std::min<int64_t>(record.size, at + 4 * (count - listed)));
    for (int32_t* v : {&clipMode, &previousClipMode, &wobbleMode, &wobbleAmount, &wobbleInterval, &wobblePhase,
                       &colourMode, &movieState, &movieSlots[0], &movieSlots[1]})
        read(*v);
}

// Writes, in order: placements, level animations, the shown layers' blocks, the two stashed lists,
// then the background colour and the two switches; Restore must read the same order.
void CDraw::Store()
{
    ClearRecord();
    uint32_t n = 0;
    ForEachPlacement([&](SpritePlacement& p) { n += p.layer != kEmptySlot ? 1 : 0; });
    PutUInt(n);
    for (int32_t level = 0; level < levelCount; ++level) {
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            const SpritePlacement& p = it->second;
            if (p.layer == kEmptySlot) continue;
            // Each placement is eight ints: a 0 tag, the map key level, then the placement's
            // fields.
            for (int32_t v : {0, level, p.pictureId, p.x, p.y, p.layer, p.level, p.shown}) PutInt(v);
        }
    }
    uint32_t m = 0;
    for (int32_t level = 0; level < levelCount; ++level) m += static_cast<uint32_t>(levelAnimations.count(level));
    PutUInt(m);
    for (int32_t level = 0; level < levelCount; ++level) {
        auto [it, end] = levelAnimations.equal_range(level);
        for (; it != end; ++it) {
            PutInt(level);
            PutInt(it->second);
        }
    }
    uint32_t v = 0;
    // Uses the same shown == 1 test as the loop below, so the count matches the blocks written.
    for (const auto& layer : layers) v += layer->shown == 1 ? 1 : 0;
    PutUInt(v);
    for (size_t i = 0; i < layers.size(); ++i) {
        LayerRecord& layer = *layers[i];
        if (layer.shown != 1) continue;
        layer.Store();
        // Each block is the layer's index, its byte length, then the layer's own record.
        PutInt(static_cast<int32_t>(i));
        PutInt(layer.record.size);
        PutBytes(layer.record.data, layer.record.size);
    }
    for (auto* list : {&stashedA, &stashedB}) {
        PutUInt(static_cast<uint32_t>(list->size()));
        for (const auto& s : *list) {
            // Each stashed entry: four words, the placement buffer's length and bytes, then the
            // rect's four sides.
            for (int32_t w : {s->words[0], s->words[1], s->words[2], s->pictureId}) PutInt(w);
            s->placement.Store();
            PutInt(s->placement.buffer.size);
            PutBytes(s->placement.buffer.data, s->placement.buffer.size);
            for (int32_t w : {s->rect.left, s->rect.right, s->rect.top, s->rect.bottom}) PutInt(w);
        }
    }
    PutUInt(backgroundColour);
    PutInt(levelSwitches.exclusionSwitch);
    PutInt(levelSwitches.toneTableId);
}

void CDraw::Restore()
{
    sprites.clear();
    uint32_t n = 0;
    ReadUInt(n);
    // The cap of four bytes per entry stops a large stored count from looping past the data;
    // Remaining() > 0 ends the loop once the data runs out.
    for (int32_t k = Bounded(n, Remaining(), 4); k > 0 && Remaining() > 0; --k) {
        int32_t tag = 0;
        ReadInt(tag);
        // An entry tagged 9999 carries nothing after the tag; Store always writes 0.
        if (tag == 9999) continue;
        int32_t level = 0, picture = 0, x = 0, y = 0, layer = 0, field = 0, shown = 0;
        for (int32_t* f : {&level, &picture, &x, &y, &layer, &field, &shown}) ReadInt(*f);
        sprites.emplace(level, SpritePlacement(layer, picture, x, y, field, shown, -1, -1));
    }
    levelAnimations.clear();
    uint32_t m = 0;
    ReadUInt(m);
    for (int32_t k = Bounded(m, Remaining(), 8); k > 0 && Remaining() > 0; --k) {
        int32_t level = 0, id = 0;
        ReadInt(level);
        ReadInt(id);
        levelAnimations.emplace(level, id);
    }
    uint32_t v = 0;
    ReadUInt(v);
    // Each layer block needs at least its 8-byte header of index and length.
    for (int32_t k = Bounded(v, Remaining(), 8); k > 0 && Remaining() > 0; --k) {
        int32_t id = -1, length = 0;
        ReadInt(id);
        ReadInt(length);
        // A negative length or one beyond the data takes the rest of the data: length 500 with 120
        // bytes left becomes 120.
        if (length < 0 || length > Remaining()) length = Remaining();
        LayerRecord* layer = Layer(id);
        // A block of a layer this title does not have is passed over.
        if (!layer) {
            // Moving past the block keeps the following reads aligned.
            readOffset += length;
            continue;
        }
        // Only shown layers were stored, so each restored one is marked shown.
        layer->shown = 1;
        layer->record.Clear();
        if (length > 0) layer->record.Append(buffer.data + readOffset, length);
        readOffset += length;
        layer->Restore();
    }
    for (auto* list : {&stashedA, &stashedB}) {
        list->clear();
        uint32_t count = 0;
        ReadUInt(count);
        // Every stashed entry takes at least 20 bytes: four words and a length.
        for (int32_t k = Bounded(count, Remaining(), 4 * 5); k > 0 && Remaining() > 0; --k) {
            auto s = std::make_unique<StashedSprite>();
            for (int32_t* w : {&s->words[0], &s->words[1], &s->words[2], &s->pictureId}) ReadInt(*w);
            int32_t length = 0;
            ReadInt(length);
            if (length < 0 || length > Remaining()) length = Remaining();
            // Defaults for fields the placement buffer is too short to hold; at most 32 bytes
            // (eight ints) are copied, and any further bytes are skipped by the offset step.
            int32_t f[8] = {-1, -1, 0, 0, -1, 0, -1, -1};
            if (length > 0) std::memcpy(f, buffer.data + readOffset, static_cast<size_t>(std::min(length, 32)));
            readOffset += length;
            SpritePlacement& p = s->placement;
            // The eight ints are taken in this order: layer, pictureId, x, y, level, shown, extra,
            // changeMode.
            p.layer = f[0], p.pictureId = f[1], p.x = f[2], p.y = f[3];
            p.level = f[4], p.shown = f[5], p.extra = f[6], p.changeMode = f[7];
            for (int32_t* w : {&s->rect.left, &s->rect.right, &s->rect.top, &s->rect.bottom}) ReadInt(*w);
            list->push_back(std::move(s));
        }
    }
    ReadUInt(backgroundColour);
    ReadInt(levelSwitches.exclusionSwitch);
    ReadInt(levelSwitches.toneTableId);
}
