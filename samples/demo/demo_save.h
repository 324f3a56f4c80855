#pragma once
// The sample game's saving and loading: the message window's buttons with
// their menu scripts and the save and load screen's pictures and layout.

#include <cstdint>

#include "support/ArchiveWriter.h"

// Adds the window's button map (over the message panel picture), the
// buttons' menu scripts (ids 10 to 14) and the slot screen to the game. The
// game's settings must name the button maps as the message window's
// picture (T: 9999).
void AddSaveAndLoad(support::ArchiveFolder& game, int32_t panelPicture);
