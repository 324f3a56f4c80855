// Headers of the ICO, CUR, PBM, PGM, PPM and DIB files that the toolkit
// decodes, read here first: the toolkit sizes its picture from the header
// before it reads the pixels, so a header that promises more pixels than
// its bytes can hold is refused before it gets there.
#include <algorithm>
#include <cstring>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image {
namespace {

using reader::Le16;
using reader::Le32;

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

struct DibLayout {
    uint32_t width = 0, height = 0;
    size_t pixelOffset = 0;  // from the header's first byte
};

// A bitmap's header, its colour table and its pixels. An icon's bitmap
// counts the colour rows and the mask rows in its height.
bool ParseDib(const uint8_t* d, size_t size, bool icon, DibLayout& out)
{
    if (!d || size < 12) return false;
    const uint32_t headerSize = Le32(d);
    int64_t width = 0, height = 0;
    uint32_t planes = 0, bits = 0, compression = kRgb, colours = 0;
    size_t entryBytes = 4;
    if (headerSize == 12 && !icon) {
        width = Le16(d + 4);
        height = Le16(d + 6);
        planes = Le16(d + 8);
        bits = Le16(d + 10);
        entryBytes = 3;
        if (bits == 16 || bits == 32) return false;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        if (size < headerSize) return false;
        width = static_cast<int32_t>(Le32(d + 4));
        height = static_cast<int32_t>(Le32(d + 8));
        planes = Le16(d + 12);
        bits = Le16(d + 14);
        compression = Le32(d + 16);
        colours = Le32(d + 32);
    } else {
        return false;
    }
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) return false;
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (icon) {
        if (topDown) return false;
        height /= 2;
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    switch (compression) {
    case kRgb: break;
    case kRle8:
        if (bits != 8 || topDown || icon) return false;
        break;
    case kRle4:
        if (bits != 4 || topDown || icon) return false;
        break;
    case kBitFields:
        if ((bits != 16 && bits != 32) || icon) return false;
        break;
    default: return false;
    }
    if (bits <= 8) {
        if (colours > (1u << bits)) return false;
        if (colours == 0) colours = 1u << bits;
    }
    const size_t masks = compression == kBitFields && headerSize == 40 ? 12 : 0;
    const size_t palette = static_cast<size_t>(colours) * entryBytes;
    if (palette > size || headerSize + masks > size - palette) return false;
    out.pixelOffset = headerSize + masks + palette;
    const size_t pixelBytes = size - out.pixelOffset;
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // An icon's mask: a bit a pixel, rows of whole 32-bit words.
    const size_t maskBytes = icon ? (w + 31) / 32 * 4 * h : 0;
    if (compression == kRle8 || compression == kRle4) {
        // A run of two bytes gives at most 255 pixels.
        if (w * h > pixelBytes / 2 * 255) return false;
    } else if ((w * bits + 31) / 32 * 4 * h + maskBytes > pixelBytes) {
        return false;
    }
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    return true;
}

} // namespace

bool ReadDibInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    DibLayout l;
    if (!ParseDib(data, size, false, l)) return false;
    out.width = l.width;
    out.height = l.height;
    out.format = FileFormat::Dib;
    return true;
}

std::vector<uint8_t> DibAsBmpFile(const uint8_t* data, size_t size)
{
    DibLayout l;
    if (!ParseDib(data, size, false, l) || size > UINT32_MAX - 14) return {};
    std::vector<uint8_t> file = {'B', 'M'};
    const auto put32 = [&](size_t v) {
        for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    put32(14 + size);
    put32(0);
    put32(14 + l.pixelOffset);
    file.insert(file.end(), data, data + size);
    return file;
}

bool ReadIcoInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    // A directory of 16-byte entries behind 6 bytes: reserved 0, type 1 for
    // an icon or 2 for a cursor, the count.
    if (!data || size < 22 || Le16(data) != 0) return false;
    const uint32_t type = Le16(data + 2);
    if ((type != 1 && type != 2) || Le16(data + 4) == 0) return false;
    const uint32_t offset = Le32(data + 6 + 12);
    if (offset < 22 || offset >= size) return false;
    const uint8_t* picture = data + offset;
    const size_t bytes = size - offset;
    uint32_t w = 0, h = 0;
    if (bytes >= 24 && std::memcmp(picture, "\x89PNG\r\n\x1A\n", 8) == 0) {
        // A packed picture says nothing of its bytes; an icon is never more
        // than 256 pixels a side.
        w = reader::Be32(picture + 16);
        h = reader::Be32(picture + 20);
        if (w == 0 || h == 0 || w > 256 || h > 256) return false;
    } else {
        DibLayout l;
        if (!ParseDib(picture, bytes, true, l)) return false;
        w = l.width;
        h = l.height;
    }
    out.width = w;
    out.height = h;
    out.format = type == 1 ? FileFormat::Ico : FileFormat::Cur;
    return true;
}

bool ReadPnmInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    // "P1" to "P6": bitmaps, grey and colour, as text (1 to 3) or bytes.
    if (!data || size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6' || !reader::IsBlank(data[2]))
        return false;
    const int kind = data[1] - '0';
    reader::TextCursor c{data + 2, data + size};
    uint32_t w = 0, h = 0, maxValue = 1;
    c.SkipBlanks(true);
    if (!c.Number(w, kMaxSide) || w == 0) return false;
    c.SkipBlanks(true);
    if (!c.Number(h, kMaxSide) || h == 0) return false;
    if (kind != 1 && kind != 4) {
        c.SkipBlanks(true);
        if (!c.Number(maxValue, 65535) || maxValue == 0) return false;
    }
    // One blank ends the header.
    if (c.Left() == 0 || !reader::IsBlank(*c.at)) return false;
    ++c.at;
    const size_t samples = static_cast<size_t>(w) * h * (kind == 3 || kind == 6 ? 3 : 1);
    size_t needed = samples;  // as text, a character a sample at least
    if (kind == 4) needed = (static_cast<size_t>(w) + 7) / 8 * h;
    if (kind == 5 || kind == 6) needed = samples * (maxValue > 255 ? 2 : 1);
    if (needed > c.Left()) return false;
    out.width = w;
    out.height = h;
    out.format = FileFormat::Pnm;
    return true;
}

} // namespace image
