// Radiance HDR pictures: text lines up to an empty one, a resolution line,
// then scanlines of RGBE pixels (three mantissas and a shared exponent),
// each flat or run-length packed channel by channel. Values above 1 are
// clamped: the picture is shown as an 8-bit texture shows it. Every read is
// bounded by the bytes that remain.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image {
namespace {

using reader::TextCursor;

struct HdrHeader {
    uint32_t width = 0, height = 0;
    bool bottomFirst = false, rightFirst = false;
    size_t dataOffset = 0;
};

// The next line without its line end ("\n" or "\r\n"); false when no line
// end comes.
bool NextLine(TextCursor& c, std::string_view& line)
{
    const void* nl = std::memchr(c.at, '\n', c.Left());
    if (!nl) return false;
    const auto* lineEnd = static_cast<const uint8_t*>(nl);
    line = std::string_view(reinterpret_cast<const char*>(c.at), static_cast<size_t>(lineEnd - c.at));
    if (line.ends_with('\r')) line.remove_suffix(1);
    c.at = lineEnd + 1;
    return true;
}

// "-Y 480" or "+X 640": the direction and the count.
bool Axis(TextCursor& c, char letter, bool& negative, uint32_t& count)
{
    c.SkipBlanks(false);
    if (c.Left() < 2 || (c.at[0] != '-' && c.at[0] != '+') || c.at[1] != letter) return false;
    negative = c.at[0] == '-';
    c.at += 2;
    c.SkipBlanks(false);
    return c.Number(count, kMaxSide) && count > 0;
}

// The fewest bytes a scanline can take: flat, or packed at 127 pixels a run.
size_t FewestRowBytes(uint32_t w)
{
    const size_t flat = static_cast<size_t>(w) * 4;
    if (w < 8 || w >= 0x8000) return flat;
    return std::min<size_t>(flat, 4 + 8 * ((w + 126) / 127));
}

bool ParseHeader(const uint8_t* d, size_t size, HdrHeader& h)
{
    if (!d) return false;
    TextCursor c{d, d + size};
    std::string_view line;
    if (!NextLine(c, line) || !(line.starts_with("#?RADIANCE") || line.starts_with("#?RGBE"))) return false;
    for (;;) {
        if (!NextLine(c, line)) return false;
        if (line.empty()) break;
        if (line.starts_with("FORMAT=") && line != "FORMAT=32-bit_rle_rgbe") return false;
    }
    // Rows go down the picture ("-Y") or up it; columns right ("+X") or left.
    TextCursor res = c;
    if (!NextLine(c, line)) return false;
    res.end = c.at - 1;
    bool yNegative = false, xNegative = false;
    if (!Axis(res, 'Y', yNegative, h.height) || !Axis(res, 'X', xNegative, h.width)) return false;
    res.SkipBlanks(false);
    if (res.Left() != 0) return false;
    h.bottomFirst = !yNegative;
    h.rightFirst = xNegative;
    h.dataOffset = static_cast<size_t>(c.at - d);
    return static_cast<size_t>(h.height) * FewestRowBytes(h.width) <= size - h.dataOffset;
}

// One scanline into rgbe, 4 bytes a pixel; false when the bytes end first
// or a run passes the line's end.
bool Scanline(const uint8_t*& p, const uint8_t* end, uint32_t w, uint8_t* rgbe)
{
    const size_t left = static_cast<size_t>(end - p);
    const bool packed = w >= 8 && w < 0x8000 && left >= 4 && p[0] == 2 && p[1] == 2 &&
                        ((static_cast<uint32_t>(p[2]) << 8) | p[3]) == w;
    if (!packed) {
        if (left / 4 < w) return false;
        std::memcpy(rgbe, p, static_cast<size_t>(w) * 4);
        p += static_cast<size_t>(w) * 4;
        return true;
    }
    p += 4;
    for (int channel = 0; channel < 4; ++channel) {
        for (uint32_t x = 0; x < w;) {
            if (p >= end) return false;
            uint32_t n = *p++;
            if (n > 128) {
                n -= 128;
                if (n > w - x || p >= end) return false;
                const uint8_t v = *p++;
                for (uint32_t k = 0; k < n; ++k) rgbe[(x + k) * 4 + channel] = v;
            } else {
                if (n == 0 || n > w - x || static_cast<size_t>(end - p) < n) return false;
                for (uint32_t k = 0; k < n; ++k) rgbe[(x + k) * 4 + channel] = p[k];
                p += n;
            }
            x += n;
        }
    }
    return true;
}

uint8_t FromRgbe(uint8_t mantissa, uint8_t exponent)
{
    if (exponent == 0) return 0;
    return reader::UnitToByte(std::ldexp(static_cast<float>(mantissa), static_cast<int>(exponent) - 136));
}

} // namespace

bool ReadHdrInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    HdrHeader h;
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    out.format = FileFormat::Hdr;
    return true;
}

bool DecodeHdr(const uint8_t* data, size_t size, Picture& out)
{
    HdrHeader h;
    if (!ParseHeader(data, size, h)) return false;
    std::vector<uint8_t> rgbe(static_cast<size_t>(h.width) * 4);
    std::vector<uint8_t> bgra(static_cast<size_t>(h.width) * h.height * 4);
    const uint8_t* p = data + h.dataOffset;
    const uint8_t* end = data + size;
    for (uint32_t row = 0; row < h.height; ++row) {
        if (!Scanline(p, end, h.width, rgbe.data())) return false;
        const uint32_t y = h.bottomFirst ? h.height - 1 - row : row;
        for (uint32_t i = 0; i < h.width; ++i) {
            const uint32_t x = h.rightFirst ? h.width - 1 - i : i;
            const uint8_t* e = rgbe.data() + static_cast<size_t>(i) * 4;
            uint8_t* t = bgra.data() + (static_cast<size_t>(y) * h.width + x) * 4;
            t[0] = FromRgbe(e[2], e[3]);
            t[1] = FromRgbe(e[1], e[3]);
            t[2] = FromRgbe(e[0], e[3]);
            t[3] = 255;
        }
    }
    out.width = h.width;
    out.height = h.height;
    out.bgra = std::move(bgra);
    return true;
}

} // namespace image
