#pragma once
// One loaded archive animation: a timed list of frames, each listing the
// parts (pictures with position and alpha) shown in it.
//
// 'm' entry, little-endian 32-bit values: total time T in ms, record count
// R, R records (a header value, part count P, P parts of eight values:
// layer, image, alpha, x, y, a sixth value, kind (0 picture, else clip),
// level), end-item count Q, Q end items of five values (layer, image, key,
// mode, skip flag). One record a 10 ms frame.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/GrowBuffer.h"

// One frame: part k is entry k of every list.
struct ArchiveAnimationRecord {
    std::vector<int32_t> partLayers;
    std::vector<int32_t> partImages;
    std::vector<int32_t> partLevels;
    std::vector<std::pair<int32_t, int32_t>> positions;  // fourth and fifth values
    std::vector<int32_t> alphas;                         // third value, at most 255
    // The sixth value of each part: kept, nothing reads it; its role is unknown.
    std::vector<int32_t> partSixthValues;
    int32_t frameWord = 0;
    int32_t secondWord = 0;
    std::vector<int32_t> partKinds;                      // 0 picture, else clip
};

class ArchiveAnimation {
public:
    enum State : int32_t { kIdle = -1, kPreloading = 0, kPlaying = 1, kFinished = 2 };

    // An end item: layer, image, key, mode (0 or 2 show, 1 clear), skip
    // flag.
    struct PlaybackItem {
        int32_t words[5] = {};
    };

    ArchiveAnimation() = default;
    ~ArchiveAnimation();
    ArchiveAnimation(const ArchiveAnimation&) = delete;
    ArchiveAnimation& operator=(const ArchiveAnimation&) = delete;

    // Header to 0, records freed, lists emptied (the layers with them),
    // state idle. The entry bytes stay.
    void Clear();
    // Clear, then the entry bytes into the fields. Counts reach no further
    // than the bytes that remain.
    void Parse();
    // Advances the clock by dt ms; the record of the current frame, or null
    // (state finished) once the frames, or the records, are over.
    const ArchiveAnimationRecord* StepFrame(int32_t dt);

    uint32_t totalTime = 0;
    int32_t elapsed = 0;
    int32_t currentFrame = 0;
    int32_t lastFrame = 0;
    int32_t frameCount = 0;
    std::vector<std::unique_ptr<ArchiveAnimationRecord>> records;  // null entries allowed
    std::vector<PlaybackItem> playbackItems;
    GrowBuffer entryBytes{1024};
    int32_t state = kIdle;
    // The layers the last step showed.
    std::vector<int32_t> idList;
    // The layers whose objects the preload made.
    std::vector<int32_t> preloadedLayers;
};
