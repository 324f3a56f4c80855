#pragma once
// The sample game's saving and loading: the message window's buttons with
// their menu scripts and the save and load screen's pictures and layout.

#include <vector>

#include "support/ArchiveWriter.h"
#include "support/ClickMapWriter.h"

namespace demo {

// Adds the save, load, quick save, quick load and skip-to-unread buttons
// (their pictures, layers and menu scripts, ids 10 to 14) and the slot
// screen's pictures and layout text to the game, and returns the buttons for
// the message window's map. Every button is a snapshot point.
std::vector<support::ButtonSpec> AddSaveAndLoad(support::ArchiveFolder& game);

} // namespace demo
