/*
 * Clear zeroes the counters, deletes the owned records and empties the lists. The destructor also
 * frees the lists' memory by swapping them with empties and resets the entry bytes.
 */
#include "graphics/render/ArchiveAnimation.h"

ArchiveAnimation::~ArchiveAnimation()
{
    Clear();
    std::vector<int32_t>().swap(idList);
    entryBytes.Reset();
    std::vector<PlaybackItem>().swap(playbackItems);
    std::vector<ArchiveAnimationRecord*>().swap(records);
}

void ArchiveAnimation::Clear()
{
    totalTime = 0;
    elapsed = 0;
    currentFrame = 0;
    lastFrame = 0;
    frameCount = 0;
    for (ArchiveAnimationRecord* r : records) delete r;
    records.clear();
    playbackItems.clear();
    idList.clear();
    state = kIdle;
}
