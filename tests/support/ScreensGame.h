#pragma once
// The pictures of the settings screen and the history panel, for the
// screens' tests: picture n (0 to 12) is entry n of the settings screen's
// picture list, pictures 20 to 24 are the panel's, all of plain colours in
// sizes the tests know.
//
// Settings screen: knob 20 x 30; the page-1 track 236 wide (margins 18: a
// scale of 200 pixels, knob offsets 18 to 198); the page-0 tracks 238 wide
// (margins 19: offsets 19 to 199); switches 24 x 24; close button 80 x 40;
// tab highlights 140 x 50.
// Panel: rows 512 x 64 (twelve a screen), track 16 x 768, thumb 16 x 64,
// marked rows 512 x 64, frame 32 x 32.

#include <string>

#include "support/ArchiveWriter.h"

namespace support {

inline constexpr int32_t kFirstPanelPicture = 20;

// Appends pictures 0 to 24 to table 'b'.
void AddScreenPictures(ArchiveFolder& game);
// The pair list that names pictures 0 to 12 for the settings screen.
Bytes ScreenPicturePairs();
// Configuration record 7: the panel's five picture ids.
std::string PanelPictureIds();

} // namespace support
