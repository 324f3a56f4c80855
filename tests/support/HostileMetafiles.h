#pragma once
// Metafiles whose records, each sound, ask the drawing for far more than a
// picture: clips of hundreds of thousands of rectangles held by many saved
// states, and paths of a million points made wide. The bounds tests draw
// them; the metafile player's fuzz target starts from them.

#include <cstdint>

#include "support/PictureWriter.h"

namespace support {

// The largest picture (4096 x 2048) clipped to a comb: a path of a
// thousand slanted teeth, each two pixels wide and 250 rows high, slanting
// a pixel a row, selected as the clip; then a rectangle over the whole
// picture. Its clip is a quarter of a million rectangles.
Bytes CombClip();
// The comb's clip, then `states` times a saved state and a narrower
// rectangle intersected with the clip, then the rectangle.
Bytes CombClipNarrowedInSavedStates(int states);
// The comb's clip, then `states` saved states that keep it as it is, then
// the rectangle.
Bytes CombClipKeptInSavedStates(int states);
// A path of a million points (2^20) zigzagging over the largest picture,
// then either widened and filled or stroked, in a pen 200 units wide.
Bytes WidePath(bool widen);
// A clip region of 2^17 rectangles, then `states` times a saved state and
// a narrower rectangle intersected with the clip, then a restore and a
// rectangle.
Bytes RegionHeldByManyStates(int states);

// Pattern brushes of run-length bitmaps whose bits say only that they end,
// 8192 pixels wide and, one after the other, 4096, 4096, 4096 and
// fourthRows high: half a gigabyte of pixels from a few bytes. Then a clip
// path of 2000 columns a pixel wide over the largest picture, whose mask is
// 8 MiB, and twenty small rectangles drawn within it. brushes: how many of
// the four are made.
Bytes PatternBrushesAndColumnClip(int fourthRows, int brushes = 4);

// The same demands in files of at most 64 KiB, the longest input the fuzz
// targets take.
//
// A path of a million points (2^20), as WidePath's, from 256 ellipses so
// large that each is drawn in 4096 lines; their outlines cross a picture of
// 256 x 256 at every angle. What a path's points cost does not grow with the
// picture, and on a small one the few lines inside it draw quickly. Then
// widened and filled or stroked as WidePath.
Bytes HugeEllipsesPath(bool widen);
// The comb's clip in place of the region of RegionHeldByManyStates: up to
// 1400 states in 64 KiB.
Bytes CombClipHeldByManyStates(int states);

} // namespace support
