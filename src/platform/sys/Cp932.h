#pragma once
// Game text stays CP932 bytes inside the engine; it is converted only where
// it meets the platform (titles, message boxes, dialogs, file names, fonts).

#include <string>
#include <string_view>

// Undecodable bytes become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// Characters CP932 cannot hold become '?'.
std::string Utf8ToCp932(std::string_view utf8);
