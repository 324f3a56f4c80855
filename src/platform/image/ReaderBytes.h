#pragma once
// Small helpers the readers of our own share: numbers stored in bytes, a
// cursor over a header of text tokens, and floating values put to 8 bits.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace image::reader {

inline uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
inline uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A cursor over text tokens at the head of a file, never past its end.
struct TextCursor {
    const uint8_t* at;
    const uint8_t* end;

    // Skips blanks and, where the format has them, comments from '#' to the
    // end of their line.
    void SkipBlanks(bool comments)
    {
        while (at < end) {
            if (IsBlank(*at)) {
                ++at;
            } else if (comments && *at == '#') {
                while (at < end && *at != '\n') ++at;
            } else {
                break;
            }
        }
    }
    // A decimal number without a sign; false when there is none or it passes
    // the limit.
    bool Number(uint32_t& out, uint32_t limit)
    {
        if (at == end || *at < '0' || *at > '9') return false;
        uint64_t v = 0;
        while (at < end && *at >= '0' && *at <= '9') {
            v = v * 10 + static_cast<uint32_t>(*at++ - '0');
            if (v > limit) return false;
        }
        out = static_cast<uint32_t>(v);
        return true;
    }
    size_t Left() const { return static_cast<size_t>(end - at); }
};

// A value of 0..1 as a byte: below 0 (and not a number) 0, above 1 255.
inline uint8_t UnitToByte(float v)
{
    if (!(v > 0.f)) return 0;
    if (v >= 1.f) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.f));
}

} // namespace image::reader
