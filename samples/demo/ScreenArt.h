#pragma once
// The sample game's interface pictures: the two pages of the settings
// screen with their widgets, the history panel's rows, bar and frame, and
// the message window's buttons. The pages are drawn around the fixed places
// where the settings screen lays its widgets.

#include "support/PictureWriter.h"

namespace demo {

// The settings screen's thirteen pictures, in the order of its picture
// list (the first is the effect picture, which the screen does not use).
std::vector<support::Bytes> SettingsScreenPictures();
// The history panel's five pictures: rows, track, thumb, voiced rows,
// frame.
std::vector<support::Bytes> HistoryPanelPictures();
// A button of the message window with its label, idle or under the pointer.
support::Bytes WindowButton(const char* utf8, bool hover);

} // namespace demo
