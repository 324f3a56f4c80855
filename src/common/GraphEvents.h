#pragma once
// The message a playing movie posts to the main window when it has queued
// events: WM_APP + 1, with the movie's id in lParam. The receiver looks the
// id up among the live movies, so a message that comes late finds nothing.

#include <cstdint>

inline constexpr uint32_t kGraphNotifyMessage = 0x8001;
