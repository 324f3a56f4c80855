#pragma once
// Game text stays CP932 bytes inside the engine; it is converted only where
// it meets the platform (titles, message boxes, dialogs, file names, fonts).

#include <string>
#include <string_view>

// Undecodable bytes become U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// Characters CP932 cannot hold become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// Bytes of another code page, by its converter's name ("CP1252", "GBK"),
// as UTF-8; undecodable bytes become U+FFFD. A name the converter does not
// know gives the bytes as they stand.
std::string CodePageToUtf8(std::string_view bytes, const char* codePage);
