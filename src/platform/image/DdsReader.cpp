// DDS textures: "DDS ", a header of 124 bytes, then the surfaces. Only the
// top level of the first surface is read (a cube map's first face, a
// volume's first slice): uncompressed pixels whose channels are given by bit
// masks, or blocks of 4 x 4 pixels compressed as DXT1, DXT3 or DXT5. Every
// read is bounded by the bytes that remain.
#include <bit>
#include <cstring>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image {
namespace {

using reader::Le16;
using reader::Le32;

// The 4-byte "DDS " mark plus the 124-byte header; surface data begins here.
constexpr size_t kDataStart = 128;
// Pixel-format flags.
constexpr uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCC = 0x4, kRgb = 0x40, kLuminance = 0x20000;

// Packs the characters little-endian, first character in the lowest byte, so the result compares
// equal to Le32 of the same four bytes in the file.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return static_cast<uint32_t>(s[0]) | (static_cast<uint32_t>(s[1]) << 8) | (static_cast<uint32_t>(s[2]) << 16) |
           (static_cast<uint32_t>(s[3]) << 24);
}

enum class Layout { Masks, Dxt1, Dxt3, Dxt5 };

struct DdsHeader {
    uint32_t width = 0, height = 0, flags = 0, bits = 0;
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    Layout layout = Layout::Masks;
    // For uncompressed data rows counts pixel rows; for DXT it counts rows of 4x4 blocks, and
    // rowBytes is the bytes of one such row.
    size_t rowBytes = 0;  // a row of pixels, or of blocks
    uint32_t rows = 0;
};

bool ParseHeader(const uint8_t* d, size_t size, DdsHeader& h)
{
    // The size check makes every fixed-offset header read below stay inside the buffer.
    if (!d || size < kDataStart || std::memcmp(d, "DDS ", 4) != 0 || Le32(d + 4) != 124) return false;
    const uint8_t* pf = d + 76;
    // The pixel-format block at offset 76 must declare its own size as 32.
    if (Le32(pf) != 32) return false;
    h.height = Le32(d + 12);
    h.width = Le32(d + 16);
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide) return false;
    h.flags = Le32(pf + 4);
    if (h.flags & kFourCC) {
        const uint32_t code = Le32(pf + 8);
        // DXT3 and DXT5 blocks carry 8 alpha bytes before 8 colour bytes; DXT1 has only the 8
        // colour bytes.
        size_t blockBytes = 16;
        if (code == FourCC("DXT1")) {
            h.layout = Layout::Dxt1;
            blockBytes = 8;
        } else if (code == FourCC("DXT3")) {
            h.layout = Layout::Dxt3;
        } else if (code == FourCC("DXT5")) {
            h.layout = Layout::Dxt5;
        } else {
            return false;
        }
        // Partial blocks round up: width 10 gives (13)/4 = 3 blocks, 24 bytes for DXT1; height 10
        // gives 3 block rows.
        h.rowBytes = (h.width + 3) / 4 * blockBytes;
        h.rows = (h.height + 3) / 4;
    } else if (h.flags & (kRgb | kLuminance | kAlphaOnly)) {
        h.bits = Le32(pf + 12);
        // Whole bytes only, so MaskedRow's step is 1 to 4 and a pixel fits in 32 bits.
        if (h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) return false;
        h.red = Le32(pf + 16);
        h.green = Le32(pf + 20);
        h.blue = Le32(pf + 24);
        // Without an alpha flag the mask is 0, which makes MaskedRow write opaque alpha.
        h.alpha = (h.flags & (kAlphaPixels | kAlphaOnly)) ? Le32(pf + 28) : 0;
        const uint32_t all = h.red | h.green | h.blue | h.alpha;
        // Masks must not be all zero and must fit in the pixel: at 16 bits a mask of 0xFF0000
        // shifted right by 16 is nonzero and is rejected. The shift is skipped at 32 bits, where
        // it would be undefined.
        if (all == 0 || (h.bits < 32 && (all >> h.bits) != 0)) return false;
        // Rows are taken as tightly packed: width 3 at 24 bits is 9 bytes, with no padding.
        h.rowBytes = (static_cast<size_t>(h.width) * h.bits + 7) / 8;
        h.rows = h.height;
    } else {
        return false;
    }
    // size is at least 128 here, so the subtraction cannot wrap.
    return h.rowBytes * h.rows <= size - kDataStart;
}

// The masked bits of a pixel, scaled to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t top = mask >> shift;
    const uint64_t v = (pixel & mask) >> shift;
    // 64-bit arithmetic keeps v * 255 from overflowing for wide masks. Rounds to nearest: a 5-bit
    // value 16 gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

void MaskedRow(const DdsHeader& h, const uint8_t* src, uint8_t* dst)
{
    const size_t step = h.bits / 8;
    for (uint32_t x = 0; x < h.width; ++x, src += step, dst += 4) {
        uint32_t p = 0;
        // The pixel is assembled little-endian from step bytes.
        for (size_t k = 0; k < step; ++k) p |= static_cast<uint32_t>(src[k]) << (8 * k);
        // An RGB flag takes priority; luminance reads its level through the red mask; alpha-only
        // pixels are black.
        if (h.flags & kRgb) {
            dst[0] = Channel(p, h.blue);
            dst[1] = Channel(p, h.green);
            dst[2] = Channel(p, h.red);
        } else if (h.flags & kLuminance) {
            dst[0] = dst[1] = dst[2] = Channel(p, h.red);
        } else {
            dst[0] = dst[1] = dst[2] = 0;
        }
        dst[3] = h.alpha ? Channel(p, h.alpha) : 255;
    }
}

// A 5:6:5 colour as blue, green, red, alpha.
void Colour565(uint32_t v, uint8_t* out)
{
    const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    // Widens by repeating the top bits, so 31 becomes 255 and 0 stays 0.
    out[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[3] = 255;
}

// The 16 texels of a colour block, row by row. A DXT1 block whose first
// colour is not above the second has three colours and transparent black.
void ColourBlock(const uint8_t* b, bool threeColourMode, uint8_t texels[16][4])
{
    uint8_t c[4][4];
    const uint32_t c0 = Le16(b), c1 = Le16(b + 2);
    Colour565(c0, c[0]);
    Colour565(c1, c[1]);
    for (int k = 0; k < 3; ++k) {
        // Only DXT1 compares the raw 16-bit values; DXT3 and DXT5 always interpolate two thirds.
        // Channel values 0 and 255 give 85 and 170.
        if (threeColourMode && c0 <= c1) {
            c[2][k] = static_cast<uint8_t>((c[0][k] + c[1][k]) / 2);
            c[3][k] = 0;
        } else {
            c[2][k] = static_cast<uint8_t>((2 * c[0][k] + c[1][k]) / 3);
            c[3][k] = static_cast<uint8_t>((c[0][k] + 2 * c[1][k]) / 3);
        }
    }
    c[2][3] = 255;
    c[3][3] = threeColourMode && c0 <= c1 ? 0 : 255;
    const uint32_t indexes = Le32(b + 4);
    // Two bits a texel, texel 0 in the lowest bits, in row-major order.
    for (int i = 0; i < 16; ++i) std::memcpy(texels[i], c[(indexes >> (2 * i)) & 3], 4);
}

// DXT3: sixteen alpha values of 4 bits.
void ExplicitAlpha(const uint8_t* b, uint8_t texels[16][4])
{
    for (int i = 0; i < 16; ++i) {
        // Two texels a byte, the even one in the low nibble; multiplying by 17 maps 15 to 255.
        const uint32_t v = (b[i / 2] >> (4 * (i % 2))) & 0xF;
        texels[i][3] = static_cast<uint8_t>(v * 17);
    }
}

// DXT5: two alpha values and 3-bit indexes into the eight they span.
void InterpolatedAlpha(const uint8_t* b, uint8_t texels[16][4])
{
    const uint32_t a0 = b[0], a1 = b[1];
    uint8_t a[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    if (a0 > a1) {
        // With a0 255 and a1 0, a[2] is 6*255/7 = 218.
        for (uint32_t i = 1; i < 7; ++i) a[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i) a[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        a[6] = 0;
        a[7] = 255;
    }
    uint64_t bits = 0;
    // Sixteen 3-bit indexes fill 48 bits in six bytes, read little-endian.
    for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) texels[i][3] = a[(bits >> (3 * i)) & 7];
}

void BlockRow(const DdsHeader& h, const uint8_t* src, uint32_t blockY, Picture& out)
{
    const size_t blockBytes = h.layout == Layout::Dxt1 ? 8 : 16;
    // Walks (width + 3) / 4 blocks, the same count that rowBytes was sized for.
    for (uint32_t bx = 0; bx * 4 < h.width; ++bx, src += blockBytes) {
        uint8_t texels[16][4];
        const uint8_t* colour = h.layout == Layout::Dxt1 ? src : src + 8;
        ColourBlock(colour, h.layout == Layout::Dxt1, texels);
        if (h.layout == Layout::Dxt3) ExplicitAlpha(src, texels);
        if (h.layout == Layout::Dxt5) InterpolatedAlpha(src, texels);
        // Clips edge blocks: at width 10 the last block writes only columns 8 and 9.
        for (uint32_t y = 0; y < 4 && blockY * 4 + y < h.height; ++y)
            for (uint32_t x = 0; x < 4 && bx * 4 + x < h.width; ++x)
                std::memcpy(out.bgra.data() + ((static_cast<size_t>(blockY) * 4 + y) * h.width + bx * 4 + x) * 4,
                            texels[y * 4 + x], 4);
    }
}

} // namespace

bool ReadDdsInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    DdsHeader h;
    // The full header check runs, including the size bound, so reported info means the data fits.
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    out.format = FileFormat::Dds;
    return true;
}

bool DecodeDds(const uint8_t* data, size_t size, Picture& out)
{
    DdsHeader h;
    if (!ParseHeader(data, size, h)) return false;
    out.width = h.width;
    out.height = h.height;
    // Zero-filled, four bytes a pixel in blue, green, red, alpha order.
    out.bgra.assign(static_cast<size_t>(h.width) * h.height * 4, 0);
    const uint8_t* src = data + kDataStart;
    // ParseHeader's final check bounds rows * rowBytes by the bytes after the header, so src never
    // runs past the data.
    for (uint32_t row = 0; row < h.rows; ++row, src += h.rowBytes) {
        if (h.layout == Layout::Masks)
            MaskedRow(h, src, out.bgra.data() + static_cast<size_t>(row) * h.width * 4);
        else
            BlockRow(h, src, row, out);
    }
    return true;
}

} // namespace image
