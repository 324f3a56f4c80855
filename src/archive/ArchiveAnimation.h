#pragma once
// A full-screen animation of an 'm' entry. Stand-in until archive-animation
// playback lands: it holds the entry bytes the loader hands it.

#include "common/GrowBuffer.h"

class ArchiveAnimation {
public:
    // Reads entryBytes into the animation's frames.
    void Parse() {}

    GrowBuffer entryBytes{1024};
};
