// PFM pictures: "PF" (colour) or "Pf" (grey), the width, the height and a
// scale whose sign gives the byte order (negative: little-endian), then
// rows of 32-bit floats from the bottom row up. Values are clamped to 0..1,
// as an 8-bit texture shows them. Every read is bounded by the bytes that
// remain.
#include <charconv>
#include <cstring>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image {
namespace {

using reader::TextCursor;

struct PfmHeader {
    uint32_t width = 0, height = 0, channels = 0;
    bool littleEndian = false;
    size_t dataOffset = 0;
};

bool ParseHeader(const uint8_t* d, size_t size, PfmHeader& h)
{
    if (!d || size < 3 || d[0] != 'P' || (d[1] != 'F' && d[1] != 'f') || !reader::IsBlank(d[2])) return false;
    h.channels = d[1] == 'F' ? 3 : 1;
    TextCursor c{d + 2, d + size};
    c.SkipBlanks(false);
    if (!c.Number(h.width, kMaxSide) || h.width == 0) return false;
    c.SkipBlanks(false);
    if (!c.Number(h.height, kMaxSide) || h.height == 0) return false;
    c.SkipBlanks(false);
    const uint8_t* token = c.at;
    while (c.at < c.end && !reader::IsBlank(*c.at)) ++c.at;
    float scale = 0.f;
    const auto [stop, error] =
        std::from_chars(reinterpret_cast<const char*>(token), reinterpret_cast<const char*>(c.at), scale);
    if (error != std::errc{} || stop != reinterpret_cast<const char*>(c.at) || scale == 0.f || scale != scale)
        return false;
    // One blank byte ends the header; the floats follow it.
    if (c.at == c.end) return false;
    ++c.at;
    h.littleEndian = scale < 0.f;
    h.dataOffset = static_cast<size_t>(c.at - d);
    const size_t rowBytes = static_cast<size_t>(h.width) * h.channels * 4;
    return rowBytes * h.height <= size - h.dataOffset;
}

float FloatAt(const uint8_t* p, bool littleEndian)
{
    const uint32_t bits = littleEndian ? reader::Le32(p) : reader::Be32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace

bool ReadPfmInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    PfmHeader h;
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    out.format = FileFormat::Pfm;
    return true;
}

bool DecodePfm(const uint8_t* data, size_t size, Picture& out)
{
    PfmHeader h;
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    out.bgra.resize(static_cast<size_t>(h.width) * h.height * 4);
    const uint8_t* p = data + h.dataOffset;
    for (uint32_t row = 0; row < h.height; ++row) {
        uint8_t* t = out.bgra.data() + static_cast<size_t>(h.height - 1 - row) * h.width * 4;
        for (uint32_t x = 0; x < h.width; ++x, t += 4) {
            if (h.channels == 1) {
                t[0] = t[1] = t[2] = reader::UnitToByte(FloatAt(p, h.littleEndian));
                p += 4;
            } else {
                t[2] = reader::UnitToByte(FloatAt(p, h.littleEndian));
                t[1] = reader::UnitToByte(FloatAt(p + 4, h.littleEndian));
                t[0] = reader::UnitToByte(FloatAt(p + 8, h.littleEndian));
                p += 12;
            }
            t[3] = 255;
        }
    }
    return true;
}

} // namespace image
