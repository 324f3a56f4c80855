#pragma once
// A small game for the compositor's tests: pictures of plain colours, four
// layer layouts, a clip, a rule mask and a hidden level.
//
// Pictures: 0 red 64x32, 1 green 64x32, 2 blue 32x32, 3 white 8x8, 4 black
// 8x8, 5 a tone table (256x3, every channel inverted).
// Layers: 0 pictures {0, 1, 2}, key 0 (100, 50) level 5, key 1 (300, 60)
// level 8; 1 picture {1} and clip 0, key 0 (10, 20) level 10; 2 picture {0}
// at (0, 0) on the hidden level 59 and excluded by the exclusion switch;
// 3 picture {1} and a clip index beyond the clip tables.
// Clip 0: fixed picture 0; picture 3 for 100 ms, then 4 for 100 ms, both at
// (5, 6) from the key point. Rule mask 0: 64x48, grey rising to the right.
// Archive animation 0: 20 ms; frame 0 shows layer 0's picture 0 at (5, 6)
// on level 3, frame 1 layer 1's picture at (0, 0) on level 4; at the end
// layer 0 shows image 2 at key 1 and layer 1 is cleared.

#include "support/ArchiveWriter.h"

namespace support {

ArchiveFolder CompositorGame();

} // namespace support
