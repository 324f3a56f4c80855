// TGA pictures: true colour, grey and colour-mapped, plain or run-length
// packed. Every read is bounded by the bytes that remain.
#include <algorithm>
#include <cstring>

#include "platform/image/Image.h"

namespace image {
namespace {

// The header fields as parsed; mapOffset is where the colour map starts after the 18-byte header
// and the ID field, and dataOffset is where the pixels start after the map.
struct TgaHeader {
    uint32_t idLength = 0, mapType = 0, type = 0;
    uint32_t mapFirst = 0, mapLength = 0, mapBits = 0;
    uint32_t width = 0, height = 0, bits = 0, descriptor = 0;
    size_t mapOffset = 0, dataOffset = 0;
};

uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }

bool ParseHeader(const uint8_t* d, size_t size, TgaHeader& h)
{
    if (!d || size < 18) return false;
    h.idLength = d[0];
    h.mapType = d[1];
    h.type = d[2];
    h.mapFirst = U16(d + 3);
    h.mapLength = U16(d + 5);
    h.mapBits = d[7];
    h.width = U16(d + 12);
    h.height = U16(d + 14);
    h.bits = d[16];
    h.descriptor = d[17];
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) return false;
    // A map type past 1, or either of the descriptor's top bits (0xC0), refuses the file.
    if (h.mapType > 1 || (h.descriptor & 0xC0)) return false;
    // Bit 8 of the type marks run-length packing; base types 1 (colour-mapped), 2 (true colour)
    // and 3 (grey) are read, so only 1, 2, 3, 9, 10 and 11 pass.
    const uint32_t base = h.type & ~8u;
    if ((h.type & 8u) && h.type > 11) return false;
    switch (base) {
    case 1:
        if (h.mapType != 1 || h.bits != 8) return false;
        if (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32) return false;
        if (h.mapLength == 0) return false;
        break;
    case 2:
        if (h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
        break;
    case 3:
        if (h.bits != 8) return false;
        break;
    default: return false;
    }
    h.mapOffset = 18 + h.idLength;
    // A map's bytes are its entries times whole bytes per entry (15 bits round to 2); checking
    // dataOffset against size keeps every map read in bounds.
    const size_t mapBytes = h.mapType ? static_cast<size_t>(h.mapLength) * ((h.mapBits + 7) / 8) : 0;
    h.dataOffset = h.mapOffset + mapBytes;
    return h.dataOffset <= size;
}

// One texel from its stored bytes.
void Texel(const uint8_t* p, uint32_t bits, bool alphaBits, uint8_t* out)
{
    switch (bits) {
    case 8:
        out[0] = out[1] = out[2] = p[0];
        out[3] = 255;
        break;
    case 15:
    case 16: {
        const uint32_t v = U16(p);
        // Five bits widen to eight by repeating their top bits below: 31 becomes 255 and 16
        // becomes 132.
        const auto five = [](uint32_t x) { return static_cast<uint8_t>((x << 3) | (x >> 2)); };
        out[0] = five(v & 0x1F);
        out[1] = five((v >> 5) & 0x1F);
        out[2] = five((v >> 10) & 0x1F);
        // Only a 16-bit texel whose descriptor names alpha bits takes its top bit as alpha: set is
        // opaque, clear is transparent.
        out[3] = (bits == 16 && alphaBits) ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    }
    case 24:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        break;
    default:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = alphaBits ? p[3] : 255;
        break;
    }
}

} // namespace

bool ReadTgaInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    TgaHeader h;
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    out.format = FileFormat::Tga;
    return true;
}

bool DecodeTga(const uint8_t* data, size_t size, Picture& out)
{
    TgaHeader h;
    if (!ParseHeader(data, size, h)) return false;
    // Any nonzero count of alpha bits in the descriptor's low nibble makes the texels' alpha bits
    // count.
    const bool alphaBits = (h.descriptor & 0x0F) != 0;
    const bool mapped = (h.type & ~8u) == 1;
    const size_t bytesPer = (h.bits + 7) / 8;
    const size_t count = static_cast<size_t>(h.width) * h.height;

    // The colour map, as texels.
    std::vector<uint8_t> palette;
    if (mapped) {
        const size_t entry = (h.mapBits + 7) / 8;
        // A 32-bit map keeps its alpha even when the descriptor names no alpha bits.
        palette.resize(static_cast<size_t>(h.mapLength) * 4);
        for (uint32_t i = 0; i < h.mapLength; ++i)
            Texel(data + h.mapOffset + i * entry, h.mapBits, alphaBits || h.mapBits == 32, palette.data() + i * 4);
    }
    const auto put = [&](const uint8_t* src, uint8_t* dst) {
        if (!mapped) {
            Texel(src, h.bits, alphaBits, dst);
            return;
        }
        const uint32_t index = src[0];
        // An index outside mapFirst up to mapFirst plus mapLength gives transparent black; testing
        // index against mapFirst first keeps the subtraction from wrapping.
        if (index < h.mapFirst || index - h.mapFirst >= h.mapLength) {
            std::memset(dst, 0, 4);
            return;
        }
        std::memcpy(dst, palette.data() + (index - h.mapFirst) * 4, 4);
    };

    // The pixels the remaining bytes can hold bound the allocation: a plain
    // file one per bytesPer, a packed one at most 128 per packet.
    const uint8_t* p = data + h.dataOffset;
    const uint8_t* end = data + size;
    const size_t remaining = static_cast<size_t>(end - p);
    // For example, 40 remaining bytes at 3 bytes a texel allow 13 plain pixels, or 40 / 4 * 128 =
    // 1280 packed ones; a header asking for more is refused before anything is allocated.
    const size_t possible = (h.type & 8u) ? remaining / (1 + bytesPer) * 128 : remaining / bytesPer;
    if (count > possible) return false;

    // Pixels in stored order.
    std::vector<uint8_t> stored(count * 4);
    if (!(h.type & 8u)) {
        for (size_t i = 0; i < count; ++i) put(p + i * bytesPer, stored.data() + i * 4);
    } else {
        size_t i = 0;
        while (i < count) {
            if (p >= end) return false;
            const uint8_t head = *p++;
            // The low seven bits give one less than the packet's pixel count; a packet running
            // past the last pixel is cut to fit rather than refused.
            const size_t run = std::min<size_t>((head & 0x7F) + 1u, count - i);
            // A set top bit repeats one texel over the run; a clear one stores run texels one
            // after another.
            if (head & 0x80) {
                if (static_cast<size_t>(end - p) < bytesPer) return false;
                uint8_t texel[4];
                put(p, texel);
                p += bytesPer;
                for (size_t k = 0; k < run; ++k) std::memcpy(stored.data() + (i + k) * 4, texel, 4);
            } else {
                if (static_cast<size_t>(end - p) / bytesPer < run) return false;
                for (size_t k = 0; k < run; ++k) put(p + k * bytesPer, stored.data() + (i + k) * 4);
                p += run * bytesPer;
            }
            i += run;
        }
    }

    // Rows top first, left to right.
    const bool topFirst = (h.descriptor & 0x20) != 0;
    const bool rightFirst = (h.descriptor & 0x10) != 0;
    out.width = h.width;
    out.height = h.height;
    out.bgra.resize(count * 4);
    for (uint32_t y = 0; y < h.height; ++y) {
        // Bottom-first rows are flipped: with height 4, output row 0 comes from stored row 3;
        // right-first rows are mirrored the same way.
        const uint32_t sy = topFirst ? y : h.height - 1 - y;
        for (uint32_t x = 0; x < h.width; ++x) {
            const uint32_t sx = rightFirst ? h.width - 1 - x : x;
            std::memcpy(out.bgra.data() + (static_cast<size_t>(y) * h.width + x) * 4,
                        stored.data() + (static_cast<size_t>(sy) * h.width + sx) * 4, 4);
        }
    }
    return true;
}

} // namespace image
