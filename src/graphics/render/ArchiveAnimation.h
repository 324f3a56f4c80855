#pragma once
// One loaded archive animation: a timed list of frames, each listing the
// parts (pictures with position and alpha) shown in it.

#include <cstdint>
#include <utility>
#include <vector>

#include "common/GrowBuffer.h"

// One frame: part k is entry k of every list.
struct ArchiveAnimationRecord {
    std::vector<int32_t> firstNumbers;
    std::vector<int32_t> secondNumbers;
    std::vector<int32_t> eighthNumbers;
    std::vector<std::pair<int32_t, int32_t>> positions;  // fourth and fifth numbers
    std::vector<int32_t> alphas;                         // third number, at most 255
    std::vector<int32_t> sixthNumbers;
    int32_t frameWord = 0;
    int32_t secondWord = 0;
    std::vector<int32_t> seventhNumbers;
};

class ArchiveAnimation {
public:
    enum State : int32_t { kIdle = -1, kPreloading = 0, kPlaying = 1, kFinished = 2 };

    struct PlaybackItem {
        int32_t words[5] = {};
    };

    ArchiveAnimation() = default;
    ~ArchiveAnimation();
    ArchiveAnimation(const ArchiveAnimation&) = delete;
    ArchiveAnimation& operator=(const ArchiveAnimation&) = delete;

    // Header to 0, records freed, lists emptied, state idle. The entry bytes
    // stay.
    void Clear();

    uint32_t totalTime = 0;
    int32_t elapsed = 0;
    int32_t currentFrame = 0;
    int32_t lastFrame = 0;
    int32_t frameCount = 0;
    std::vector<ArchiveAnimationRecord*> records;  // owned; null entries allowed
    std::vector<PlaybackItem> playbackItems;
    GrowBuffer entryBytes{1024};
    int32_t state = kIdle;
    std::vector<int32_t> idList;
};
