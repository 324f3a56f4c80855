/*
 * Reads an animation entry's bytes as 32-bit words and plays it back by frame. Parse reads the
 * total time, then the frame records, each with a list of eight-word parts, then a list of
 * playback items. Reading past the end yields zeros, and counts are capped by the bytes left.
 * StepFrame adds elapsed time, with ten time units per frame, and returns the current frame's
 * record or marks the animation finished.
 */
#include "records/ArchiveAnimation.h"

#include <cstring>

ArchiveAnimation::~ArchiveAnimation()
{
    Clear();
    // Swapping with an empty vector also frees capacity, which the clear() calls in Clear keep.
    std::vector<int32_t>().swap(idList);
    std::vector<int32_t>().swap(preloadedLayers);
    entryBytes.Reset();
    std::vector<PlaybackItem>().swap(playbackItems);
    std::vector<std::unique_ptr<ArchiveAnimationRecord>>().swap(records);
}

void ArchiveAnimation::Clear()
{
    totalTime = 0;
    elapsed = 0;
    currentFrame = 0;
    lastFrame = 0;
    frameCount = 0;
    records.clear();
    playbackItems.clear();
    idList.clear();
    preloadedLayers.clear();
    state = kIdle;
}

void ArchiveAnimation::Parse()
{
    Clear();
    const uint8_t* bytes = entryBytes.data;
    // A negative size is read as an empty entry.
    const size_t size = entryBytes.size > 0 ? static_cast<size_t>(entryBytes.size) : 0;
    size_t at = 0;
    const auto read = [&](int32_t& v) {
        // A read past the end leaves v as it was but still advances at, so every later read fails
        // as well.
        if (bytes && at <= size && size - at >= 4) std::memcpy(&v, bytes + at, 4);
        at += 4;
    };
    // How many items of n bytes each can still be there.
    const auto fitting = [&](int32_t count, size_t n) {
        // For example, a count of 100 with 40 bytes left and 8-byte items gives 5, and a count of
        // zero or below gives none.
        const size_t left = at <= size ? (size - at) / n : 0;
        return count <= 0 ? 0 : static_cast<size_t>(count) < left ? count : static_cast<int32_t>(left);
    };
    int32_t total = 0, count = 0;
    read(total);
    totalTime = static_cast<uint32_t>(total);
    // For example, a total of 95 gives 9 frames.
    frameCount = total / 10;
    read(count);
    for (int32_t r = fitting(count, 8); r > 0; --r) {
        ArchiveAnimationRecord* record = records.emplace_back(std::make_unique<ArchiveAnimationRecord>()).get();
        int32_t parts = 0;
        read(record->frameWord);
        read(parts);
        record->secondWord = parts;
        for (int32_t p = fitting(parts, 32); p > 0; --p) {
            int32_t v[8] = {};
            for (int32_t& x : v) read(x);
            record->partLayers.push_back(v[0]);
            record->partImages.push_back(v[1]);
            // Alphas above 255 are clamped to 255; negative ones are kept as they are.
            record->alphas.push_back(v[2] > 255 ? 255 : v[2]);
            record->positions.emplace_back(v[3], v[4]);
            record->partSixthValues.push_back(v[5]);
            record->partKinds.push_back(v[6]);
            record->partLevels.push_back(v[7]);
        }
    }
    count = 0;
    read(count);
    for (int32_t q = fitting(count, 20); q > 0; --q) {
        PlaybackItem item;
        for (int32_t& w : item.words) read(w);
        playbackItems.push_back(item);
    }
}

const ArchiveAnimationRecord* ArchiveAnimation::StepFrame(int32_t dt)
{
    // Adding as unsigned makes overflow wrap instead of being undefined.
    elapsed = static_cast<int32_t>(static_cast<uint32_t>(elapsed) + static_cast<uint32_t>(dt));
    currentFrame = elapsed / 10;
    const auto record = [&]() -> const ArchiveAnimationRecord* {
        // A frame the entry has no record for ends the animation.
        if (currentFrame < 0 || static_cast<size_t>(currentFrame) >= records.size() || !records[static_cast<size_t>(currentFrame)]) {
            state = kFinished;
            return nullptr;
        }
        return records[static_cast<size_t>(currentFrame)].get();
    };
    // Staying on the same frame returns its record again without checking it against frameCount.
    if (currentFrame == lastFrame) return record();
    // A new frame at or past frameCount ends the animation, even when the entry has a record for
    // it.
    if (currentFrame >= frameCount) {
        state = kFinished;
        return nullptr;
    }
    lastFrame = currentFrame;
    return record();
}
