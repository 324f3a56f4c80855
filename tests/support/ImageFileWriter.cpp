/*
 * Builds whole picture files in memory, each writer appending little-endian header fields through
 * PutLE and then the bytes it asks of the caller's pixel function. The bitmap-based icon and
 * 32-bit writers emit rows bottom to top. PNM and DDS emit rows top to bottom, while HDR and PFM
 * write values already given in stored order. DibFile is BmpFile's output less its first 14 bytes,
 * and DdsBlocksFile is a pixel-less DdsFile with its four-character code patched and blocks
 * appended. The writers share no state.
 */
#include "support/ImageFileWriter.h"

#include <bit>
#include <cstring>

namespace support {

namespace {

// Appends the low `bytes` bytes of v, least significant first: v = 0x1234, bytes = 2 gives 34 12.
void PutLE(Bytes& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// The 40-byte bitmap header.
void PutInfoHeader(Bytes& out, uint32_t w, int32_t h, uint16_t bits, uint32_t imageBytes)
{
    PutLE(out, 40, 4);
    PutLE(out, w, 4);
    // The cast keeps the bits, so a negative height is written as its two's complement.
    PutLE(out, static_cast<uint32_t>(h), 4);
    PutLE(out, 1, 2);
    PutLE(out, bits, 2);
    PutLE(out, 0, 4);
    PutLE(out, imageBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
}

// Rounds v from 0..255 to 0..top: v = 128, top = 31 gives (3968 + 127) / 255 = 16, and 255 maps to
// exactly 31.
uint32_t Scaled(uint32_t v, uint32_t top) { return (v * top + 127) / 255; }

// A run-length packed channel of a scanline: runs of two or more equal
// values, literals of at most 128 between them.
void PackChannel(Bytes& out, const std::vector<uint8_t>& v)
{
    size_t x = 0;
    while (x < v.size()) {
        // A run stops at 127 so that 128 + run still fits in a byte.
        size_t run = 1;
        while (x + run < v.size() && run < 127 && v[x + run] == v[x]) ++run;
        if (run >= 2) {
            // A code above 128 marks a run; the single byte after it stands for run copies.
            out.push_back(static_cast<uint8_t>(128 + run));
            out.push_back(v[x]);
            x += run;
            continue;
        }
        // A literal stops just before two equal values, leaving them to a run: 5 7 7 packs as 1 5,
        // then 130 7.
        size_t n = 1;
        while (x + n < v.size() && n < 128 && !(x + n + 1 < v.size() && v[x + n] == v[x + n + 1])) ++n;
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), v.begin() + static_cast<std::ptrdiff_t>(x), v.begin() + static_cast<std::ptrdiff_t>(x + n));
        x += n;
    }
}

} // namespace

Bytes IconFile(uint16_t type, uint32_t w, uint32_t h, const BgraFn& pixel)
{
    // Each mask row is padded to whole 32-bit words: w = 20 gives (51 / 32) * 4 = 4 bytes.
    const uint32_t maskRow = (w + 31) / 32 * 4;
    Bytes picture;
    // The height is doubled because the header covers the colour rows and the mask rows together.
    PutInfoHeader(picture, w, static_cast<int32_t>(2 * h), 32, (4 * w + maskRow) * h);
    // Counts y from h - 1 down to 0 without wrapping, storing the bottom row first.
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            picture.insert(picture.end(), c.begin(), c.end());
        }
    // An all-zero mask, so no pixel is hidden.
    picture.insert(picture.end(), static_cast<size_t>(maskRow) * h, 0);

    Bytes f;
    PutLE(f, 0, 2);
    PutLE(f, type, 2);
    PutLE(f, 1, 2);
    // Width and height each get one byte here, so 256 is written as 0.
    f.push_back(static_cast<uint8_t>(w));
    f.push_back(static_cast<uint8_t>(h));
    f.push_back(0);
    f.push_back(0);
    PutLE(f, type == 1 ? 1 : 0, 2);   // planes, or the hot spot's x
    PutLE(f, type == 1 ? 32 : 0, 2);  // bits, or the hot spot's y
    PutLE(f, static_cast<uint32_t>(picture.size()), 4);
    // The picture starts after the 6-byte file header and the single 16-byte directory entry.
    PutLE(f, 22, 4);
    f.insert(f.end(), picture.begin(), picture.end());
    return f;
}

Bytes Bmp32File(uint32_t w, uint32_t h, const BgraFn& pixel)
{
    constexpr uint32_t kHeaderBytes = 124;
    Bytes pixels;
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            pixels.insert(pixels.end(), c.begin(), c.end());
        }
    Bytes f;
    PutText(f, "BM");
    // The file size is the 14-byte file header, the 124-byte header and the pixels.
    PutLE(f, 14 + kHeaderBytes + static_cast<uint32_t>(pixels.size()), 4);
    PutLE(f, 0, 4);
    PutLE(f, 14 + kHeaderBytes, 4);
    PutLE(f, kHeaderBytes, 4);
    PutLE(f, w, 4);
    PutLE(f, h, 4);
    PutLE(f, 1, 2);
    PutLE(f, 32, 2);
    PutLE(f, 3, 4);  // bit fields
    PutLE(f, static_cast<uint32_t>(pixels.size()), 4);
    // 2835 pixels per metre, about 72 to the inch.
    PutLE(f, 2835, 4);
    PutLE(f, 2835, 4);
    PutLE(f, 0, 4);
    PutLE(f, 0, 4);
    // With these masks the pixel function's bytes (blue, green, red, alpha) land in a
    // little-endian word as blue low and alpha high.
    for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) PutLE(f, mask, 4);
    PutText(f, "BGRs");  // the sRGB colour space
    f.insert(f.end(), 36 + 12, 0);  // end points and gamma, unused for sRGB
    PutLE(f, 4, 4);                 // intent: pictures
    PutLE(f, 0, 4);                 // no profile
    PutLE(f, 0, 4);
    PutLE(f, 0, 4);
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

Bytes PnmFile(char kind, uint32_t w, uint32_t h, uint32_t maxValue, const PixelFn& pixel)
{
    // Kinds '1' to '3' are text and '4' to '6' binary; '1'/'4' are bitmaps, '3'/'6' colour, the
    // rest grey.
    const bool text = kind >= '1' && kind <= '3';
    const bool bitmap = kind == '1' || kind == '4', colour = kind == '3' || kind == '6';
    Bytes f;
    PutText(f, std::string("P") + kind + "\n# a comment\n" + std::to_string(w) + " " + std::to_string(h) + "\n");
    // Bitmaps have no maximum value line.
    if (!bitmap) PutText(f, std::to_string(maxValue) + "\n");
    for (uint32_t y = 0; y < h; ++y) {
        uint32_t bits = 0, count = 0;
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            std::vector<uint32_t> samples;
            if (bitmap) samples = {c[1] < 128 ? 1u : 0u};
            else if (colour) samples = {Scaled(c[2], maxValue), Scaled(c[1], maxValue), Scaled(c[0], maxValue)};
            else samples = {Scaled(c[1], maxValue)};
            for (uint32_t s : samples) {
                if (text) {
                    PutText(f, std::to_string(s) + (x + 1 == w ? "\n" : " "));
                } else if (bitmap) {
                    // Bits are packed most significant first.
                    bits = bits << 1 | s;
                    if (++count == 8) f.push_back(static_cast<uint8_t>(bits)), bits = count = 0;
                } else if (maxValue > 255) {
                    f.push_back(static_cast<uint8_t>(s >> 8));
                    f.push_back(static_cast<uint8_t>(s));
                } else {
                    f.push_back(static_cast<uint8_t>(s));
                }
            }
        }
        // A row's last partial byte is padded with zero bits on the right: w = 10 leaves 2 bits
        // shifted left by 6.
        if (!text && bitmap && count) f.push_back(static_cast<uint8_t>(bits << (8 - count)));
    }
    return f;
}

Bytes DibFile(uint32_t w, uint32_t h, const PixelFn& pixel)
{
    const Bytes bmp = BmpFile(w, h, pixel);
    return Bytes(bmp.begin() + 14, bmp.end());
}

Bytes DdsFile(uint32_t w, uint32_t h, uint32_t flags, uint32_t bits, std::array<uint32_t, 4> masks,
              const BgraFn& pixel)
{
    Bytes f = {'D', 'D', 'S', ' '};
    PutLE(f, 124, 4);
    PutLE(f, 0x100F, 4);  // caps, height, width, pitch, pixel format
    PutLE(f, h, 4);
    PutLE(f, w, 4);
    // The pitch is a row's bytes rounded up: w = 3 at 24 bits gives 9.
    PutLE(f, (w * bits + 7) / 8, 4);
    PutLE(f, 0, 4);
    PutLE(f, 1, 4);
    f.insert(f.end(), 44, 0);
    PutLE(f, 32, 4);
    PutLE(f, flags, 4);
    PutLE(f, 0, 4);
    PutLE(f, bits, 4);
    for (uint32_t m : masks) PutLE(f, m, 4);
    PutLE(f, 0x1000, 4);
    f.insert(f.end(), 16, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            // Reordered to red, green, blue, alpha so that channel k lines up with masks[k].
            const uint8_t channel[4] = {c[2], c[1], c[0], c[3]};
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k)
                if (masks[k]) {
                    // The shift is the mask's lowest set bit and mask >> shift the channel's
                    // largest value: mask 0xF800 gives shift 11, top 31, so red 255 becomes
                    // 0xF800.
                    const int shift = std::countr_zero(masks[k]);
                    v |= Scaled(channel[k], masks[k] >> shift) << shift;
                }
            PutLE(f, v, static_cast<int>(bits / 8));
        }
    return f;
}

Bytes DdsBlocksFile(uint32_t w, uint32_t h, const char* fourCC, const Bytes& blocks)
{
    // With 0 bits per pixel, PutLE writes nothing for each pixel, so only the header is made;
    // offset 84 is the pixel format's four-character code.
    Bytes f = DdsFile(w, h, kDdsFourCC, 0, {0, 0, 0, 0}, [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{}; });
    std::memcpy(f.data() + 84, fourCC, 4);
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
}

Bytes AlphaIndexes(const std::array<uint8_t, 16>& indexes)
{
    uint64_t bits = 0;
    // Index i takes bits 3i to 3i + 2; only its low three bits are kept.
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indexes[i] & 7) << (3 * i);
    Bytes out;
    for (int k = 0; k < 6; ++k) out.push_back(static_cast<uint8_t>(bits >> (8 * k)));
    return out;
}

Bytes HdrFile(const std::string& resolution, uint32_t w, const std::vector<std::array<uint8_t, 4>>& rgbe,
              bool packed)
{
    Bytes f;
    PutText(f, "#?RADIANCE\n# made for a test\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n" + resolution + "\n");
    for (size_t row = 0; row * w < rgbe.size(); ++row) {
        if (!packed) {
            for (uint32_t x = 0; x < w; ++x) f.insert(f.end(), rgbe[row * w + x].begin(), rgbe[row * w + x].end());
            continue;
        }
        // A packed scanline starts 2 2 and the width high byte first: w = 300 gives 2 2 1 44.
        f.insert(f.end(), {2, 2, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
        for (int channel = 0; channel < 4; ++channel) {
            std::vector<uint8_t> v;
            for (uint32_t x = 0; x < w; ++x) v.push_back(rgbe[row * w + x][channel]);
            PackChannel(f, v);
        }
    }
    return f;
}

Bytes PfmFile(uint32_t w, uint32_t h, int channels, bool littleEndian, const std::vector<float>& values)
{
    Bytes f;
    // The scale's sign gives the byte order: negative is little-endian.
    PutText(f, std::string(channels == 3 ? "PF" : "Pf") + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                   (littleEndian ? "-1.0" : "1.0") + "\n");
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int k = 0; k < 4; ++k) f.push_back(static_cast<uint8_t>(bits >> (8 * (littleEndian ? k : 3 - k))));
    }
    return f;
}

} // namespace support
