#pragma once
#include <cstdint>

// 9999: a value not given, or none, in script arguments, ids and records.
inline constexpr int32_t kNotGiven = 9999;
// -1: none.
inline constexpr int32_t kNone = -1;
// -1234: an empty picture slot.
inline constexpr int32_t kEmptyPictureSlot = -1234;
