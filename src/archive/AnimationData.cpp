/*
 * Reads a clip table entry using bounds-checked 32-bit reads, and lists the distinct pictures of a
 * clip player.
 */
#include "archive/AnimationData.h"

#include <unordered_set>

#include "common/ByteReader.h"

void ParseAnimationData(AnimationData& data, const uint8_t* bytes, size_t size)
{
    auto field = [&](uint64_t at, int32_t& v) {
        // Offsets are 64-bit so that a huge count cannot wrap the bounds check. A field past the
        // end is simply not written.
        if (at + 4 <= size) v = static_cast<int32_t>(LoadU32LE(bytes + at));
    };

    field(0, data.valueA);
    field(4, data.fixedPicture);
    int32_t count = 0;
    field(12, count);
    const uint64_t commands = count > 0 ? static_cast<uint64_t>(count) : 0;
    // A command partly in the entry keeps the defaults of its missing fields;
    // one wholly past the end is not appended.
    for (uint64_t i = 0; i < commands && 16 + 28 * i < size; ++i) {
        const uint64_t at = 16 + 28 * i;
        AnimationDataFrame f;
        field(at, f.type);
        field(at + 4, f.pictureOrJump);
        field(at + 8, f.a);
        field(at + 12, f.b);
        field(at + 16, f.duration);
        field(at + 20, f.low);
        field(at + 24, f.range);
        data.commands.push_back(f);
    }
    field(16 + 28 * commands, data.firstVariantPicture);
    field(20 + 28 * commands, data.secondVariantPicture);
}

void BuildAnimationFrameList(LayerClipPlayer& player)
{
    // Seeding the set with the existing list stops ids already there from being added twice.
    std::unordered_set<int32_t> seen(player.distinctPictures.begin(), player.distinctPictures.end());
    auto take = [&](int32_t id) {
        if (id > 0 && seen.insert(id).second) player.distinctPictures.push_back(id);
    };
    for (const AnimationDataFrame& f : player.commands) take(f.pictureOrJump);
    take(player.fixedPicture);
    take(player.firstVariantPicture);
    take(player.secondVariantPicture);
}
