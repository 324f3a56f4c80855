#pragma once
// Numbers inside the title's layout strings: two bytes each, worth
// hi x 254 + lo, a byte 0xFF counting as 0.

#include <cstdint>
#include <string_view>

inline constexpr uint8_t kLayoutNumberMarker = 0xC9;

// hi and lo as unsigned bytes.
inline int32_t DecodeLayoutNumber(uint8_t hi, uint8_t lo)
{
    return (hi == 0xFF ? 0 : hi * 254) + (lo == 0xFF ? 0 : lo);
}

// The history panel's variant: hi is read as a signed byte.
inline int32_t DecodeSignedLayoutNumber(uint8_t hi, uint8_t lo)
{
    return (hi == 0xFF ? 0 : static_cast<int8_t>(hi) * 254) + (lo == 0xFF ? 0 : lo);
}

// Reads a decimal number as the command line does: leading blanks skipped,
// one sign, digits up to the first other character; no digits give 0. The
// value saturates at 32 bits.
int32_t ParseLeadingInt(std::string_view text);
