/*
 * Writes picture bytes for tests by hand: the archive's packed pictures (20 header numbers in a
 * base-233 code, then alpha and colour planes of padded BGR rows), blobs wrapping whole image
 * files, and BMP, PNG, TGA and GIF files, with JPEG going through the platform encoder. Pixel
 * callbacks give blue, green, red, and each writer orders the bytes for its format: PNG and the
 * GIF palette red first, BMP and TGA as given. PNG data is stored uncompressed and GIF uses only
 * literal codes. Animation, clip and layout entries are flat number lists in their own encodings.
 */
#include "support/PictureWriter.h"

#include <algorithm>
#include <stdexcept>

#include "platform/image/Image.h"

namespace support {

namespace {

// Packed numbers: the first byte is the value mod 233, and the bytes after it, up to 239, add up
// to the quotient; no byte before the terminator reaches 239.
constexpr uint32_t kRadix = 233;
constexpr uint8_t kTerminator = 239;

// 3w rounded up to a multiple of 4, since 3w + w mod 4 is divisible by 4; e.g. w = 5 gives 16 and
// w = 4 gives 12.
uint32_t RowLength(uint32_t w) { return 3 * w + w % 4; }

void PutLE(Bytes& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBE32(Bytes& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The reflected CRC-32 of PNG and zlib, complemented before and after; passing an earlier result
// as crc continues it over more bytes.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PngChunk(Bytes& out, const char* type, const Bytes& data)
{
    // A chunk's CRC covers the four type letters and the data but not the length, so type and data
    // are joined before summing.
    PutBE32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
Bytes StoredZlib(const Bytes& raw)
{
    // 0x78 0x01 is a valid zlib header: 0x7801 = 30721 = 31 x 991, as the header check requires.
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        // Each stored block is a byte holding only the final-block bit, then LEN and its
        // complement little-endian, then up to 65535 raw bytes; for empty input the do-while
        // writes one empty final block.
        z.push_back(at + n == raw.size() ? 1 : 0);
        PutLE(z, static_cast<uint32_t>(n), 2);
        PutLE(z, static_cast<uint32_t>(~n & 0xFFFF), 2);
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32, stored big-endian: a starts at 1 and sums the bytes, b sums the a's, both mod
    // 65521; empty input gives 1.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    PutBE32(z, b << 16 | a);
    return z;
}

// Bits packed from the least significant up, as GIF codes are.
class BitWriter {
public:
    void Put(uint32_t code, int bits)
    {
        // used_ stays below 8 between calls, so a code of up to 25 bits fits the 32-bit
        // accumulator; the 9-bit GIF codes need at most 16.
        acc_ |= code << used_;
        used_ += bits;
        while (used_ >= 8) {
            out.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            used_ -= 8;
        }
    }
    void Flush()
    {
        // Writes the last partial byte with its unused high bits zero, and resets so the writer
        // can start again.
        if (used_ > 0) out.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        used_ = 0;
    }
    Bytes out;

private:
    uint32_t acc_ = 0;
    int used_ = 0;
};

} // namespace

void AppendPackedValue(Bytes& out, uint32_t value)
{
    // E.g. 1000: 1000 mod 233 = 68 and the quotient 4 give bytes 68, 4, 239; 60000 gives 119, then
    // one 233 and 24 (233 + 24 = 257), then 239. Zero gives 0, 239.
    const uint32_t d0 = value % kRadix, q = value / kRadix;
    out.push_back(static_cast<uint8_t>(d0));
    for (uint32_t k = q / kRadix; k > 0; --k) out.push_back(static_cast<uint8_t>(kRadix));
    if (q % kRadix) out.push_back(static_cast<uint8_t>(q % kRadix));
    out.push_back(kTerminator);
}

Bytes Plane(uint32_t w, uint32_t h, const PixelFn& pixel)
{
    // Rows are RowLength bytes apart and the bytes padding each row stay 0.
    Bytes plane(static_cast<size_t>(RowLength(w)) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            std::copy(c.begin(), c.end(), plane.begin() + y * RowLength(w) + 3 * x);
        }
    return plane;
}

Bytes AlphaPlane(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t, uint32_t)>& alpha)
{
    // An alpha plane is a colour plane whose three bytes each hold the alpha value.
    return Plane(w, h, [&](uint32_t x, uint32_t y) {
        const uint8_t a = alpha(x, y);
        return std::array<uint8_t, 3>{a, a, a};
    });
}

Bytes PackedPictureBlob(const std::array<uint32_t, 20>& header, const Bytes& blocks)
{
    // The blob starts with 'a' and a zero byte, then the twenty header numbers in the packed code,
    // then the blocks unchanged.
    Bytes out = {'a', 0};
    for (uint32_t v : header) AppendPackedValue(out, v);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

Bytes PackedPicture(uint32_t width, uint32_t height, const Bytes& colour, const Bytes& alpha, uint8_t flags,
                    uint32_t sideLength)
{
    std::array<uint32_t, 20> h{};
    // The unused values get numbers of their own, so that a reader that
    // takes the wrong one is caught.
    for (uint32_t i = 0; i < 20; ++i) h[i] = 1000 + i;
    // Slots used: 0 width, 1 colour plane size, 6 alpha plane size, 10 flags, 13 height, 17
    // sideLength.
    h[0] = width;
    h[1] = static_cast<uint32_t>(colour.size());
    h[6] = static_cast<uint32_t>(alpha.size());
    h[10] = flags;
    h[13] = height;
    h[17] = sideLength;
    // The blocks are 2 x sideLength bytes of 0x5A, then the alpha plane, then the colour plane.
    Bytes blocks(2 * static_cast<size_t>(sideLength), 0x5A);
    blocks.insert(blocks.end(), alpha.begin(), alpha.end());
    blocks.insert(blocks.end(), colour.begin(), colour.end());
    return PackedPictureBlob(h, blocks);
}

Bytes ImageFileBlob(char kind, const Bytes& file)
{
    // A kind byte, the file's length as a big-endian 32-bit number, then the file.
    Bytes out = {static_cast<uint8_t>(kind)};
    PutBE32(out, static_cast<uint32_t>(file.size()));
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

Bytes BmpFile(uint32_t w, uint32_t h, const PixelFn& pixel)
{
    // Rows are padded to a multiple of 4 bytes; the pixel offset 54 is the 14-byte file header
    // plus the 40-byte info header.
    const uint32_t row = (3 * w + 3) & ~3u;
    Bytes f = {'B', 'M'};
    PutLE(f, 54 + row * h, 4);
    PutLE(f, 0, 4);
    PutLE(f, 54, 4);
    PutLE(f, 40, 4);
    PutLE(f, w, 4);
    PutLE(f, h, 4);  // bottom-up
    PutLE(f, 1, 2);
    PutLE(f, 24, 2);
    PutLE(f, 0, 4);
    PutLE(f, row * h, 4);
    PutLE(f, 2835, 4);
    PutLE(f, 2835, 4);
    PutLE(f, 0, 4);
    PutLE(f, 0, 4);
    // Rows go from y = h - 1 down to 0 because a positive height means the file's first row is the
    // picture's bottom.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            f.insert(f.end(), c.begin(), c.end());
        }
        f.insert(f.end(), row - 3 * w, 0);
    }
    return f;
}

Bytes PngFile(uint32_t w, uint32_t h, const PixelFn& pixel)
{
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, w);
    PutBE32(ihdr, h);
    // Bit depth 8 and colour type 2, then default compression and filter methods and no interlace.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PngChunk(f, "IHDR", ihdr);
    Bytes raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            // Callbacks give blue, green, red; PNG stores red first.
            raw.insert(raw.end(), {c[2], c[1], c[0]});
        }
    }
    PngChunk(f, "IDAT", StoredZlib(raw));
    PngChunk(f, "IEND", {});
    return f;
}

Bytes TgaFile(uint32_t w, uint32_t h, const PixelFn& pixel)
{
    // The 18-byte header: no ID, no colour map, image type 2, zeroed map fields and origin, then
    // width, height, 24 bits a pixel and the descriptor.
    Bytes f = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // uncompressed true colour
    PutLE(f, w, 2);
    PutLE(f, h, 2);
    f.push_back(24);
    // Bit 5 puts the origin at the top, so rows go y = 0 first, in the BGR order TGA stores.
    f.push_back(0x20);  // top row first
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            f.insert(f.end(), c.begin(), c.end());
        }
    return f;
}

Bytes JpegFile(uint32_t w, uint32_t h, const PixelFn& pixel, int quality)
{
    Bytes bgra(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto c = pixel(x, y);
            uint8_t* p = bgra.data() + (static_cast<size_t>(y) * w + x) * 4;
            // Alpha 255 makes the buffer opaque; the pitch passed is w x 4 with no row padding.
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    Bytes out;
    if (!image::EncodeJpeg(bgra.data(), w, h, static_cast<int32_t>(w * 4), quality, out))
        throw std::runtime_error("JPEG encoding failed");
    return out;
}

Bytes GifFile(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 3>>& palette,
              const std::function<uint8_t(uint32_t, uint32_t)>& index)
{
    Bytes f = {'G', 'I', 'F', '8', '9', 'a'};
    PutLE(f, w, 2);
    PutLE(f, h, 2);
    // 0xF7: a global table, colour resolution 8 bits, size 2^(7+1) = 256 entries; then background
    // index 0 and aspect 0. Palette entries beyond the given ones are written black.
    f.insert(f.end(), {0xF7, 0, 0});  // a global table of 256 colours
    for (size_t i = 0; i < 256; ++i) {
        const auto c = i < palette.size() ? palette[i] : std::array<uint8_t, 3>{};
        f.insert(f.end(), {c[2], c[1], c[0]});
    }
    f.push_back(0x2C);
    PutLE(f, 0, 2);
    PutLE(f, 0, 2);
    PutLE(f, w, 2);
    PutLE(f, h, 2);
    // The image descriptor: at (0, 0), full size, no local table, not interlaced.
    f.push_back(0);
    // Codes of 9 bits only: every pixel a literal, the table cleared before
    // it would need a tenth bit.
    constexpr uint32_t kClear = 256, kEnd = 257;
    // LZW minimum code size 8: clear is 256, end 257 and the first free code 258.
    f.push_back(8);
    BitWriter bits;
    uint32_t sinceClear = 0;
    bits.Put(kClear, 9);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // After a clear the decoder adds a table entry for every literal but the first, so 250
            // literals fill 258 to 506 and the next code is 507, below 512 where codes would widen
            // to 10 bits.
            if (sinceClear == 250) {
                bits.Put(kClear, 9);
                sinceClear = 0;
            }
            // index returns a byte, so each code is a literal below 256.
            bits.Put(index(x, y), 9);
            ++sinceClear;
        }
    bits.Put(kEnd, 9);
    bits.Flush();
    // The code bytes go out in sub-blocks of at most 255, each led by its length; a zero-length
    // block ends the data and 0x3B ends the file.
    for (size_t at = 0; at < bits.out.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bits.out.size() - at);
        f.push_back(static_cast<uint8_t>(n));
        f.insert(f.end(), bits.out.begin() + static_cast<std::ptrdiff_t>(at),
                 bits.out.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

Bytes FrameAnimationEntry(const std::vector<AnimationFrameSpec>& frames)
{
    // Two-byte numbers hi x 254 + lo; a high byte 0 is written as 0xFF.
    const auto number = [](Bytes& out, int32_t v) {
        // E.g. 400 gives hi 1 and lo 146 (254 + 146); 27 gives hi 0, written 0xFF, then 27.
        const uint8_t hi = static_cast<uint8_t>(v / 254);
        out.push_back(hi == 0 ? 0xFF : hi);
        out.push_back(static_cast<uint8_t>(v % 254));
    };
    // A frame count byte and three zero bytes, then each frame's picture and duration numbers,
    // each followed by a zero byte.
    Bytes out = {static_cast<uint8_t>(frames.size()), 0, 0, 0};
    for (const AnimationFrameSpec& f : frames) {
        number(out, f.picture);
        out.push_back(0);
        number(out, f.duration);
        out.push_back(0);
    }
    return out;
}

Bytes ClipTableEntry(const ClipTableSpec& t)
{
    Bytes out;
    // Every value is 32-bit little-endian: valueA, fixedPicture, a zero, the command count, seven
    // values per command, then the two variant pictures.
    for (int32_t v : {t.valueA, t.fixedPicture, 0, static_cast<int32_t>(t.commands.size())})
        PutLE(out, static_cast<uint32_t>(v), 4);
    for (const ClipCommand& c : t.commands)
        for (int32_t v : {c.type, c.pictureOrJump, c.a, c.b, c.duration, c.low, c.range})
            PutLE(out, static_cast<uint32_t>(v), 4);
    PutLE(out, static_cast<uint32_t>(t.firstVariantPicture), 4);
    PutLE(out, static_cast<uint32_t>(t.secondVariantPicture), 4);
    return out;
}

} // namespace support

namespace support {

Bytes LayoutEntry(const LayoutSpec& layout)
{
    // Each list goes as its count then its items, keys as their count then four numbers each, then
    // exclusion, tone and the alternative pairs, all 32-bit little-endian. A spec with one
    // picture, one key and every other list empty makes 12 numbers, 48 bytes.
    std::vector<int32_t> v;
    for (const auto* list : {&layout.pictures, &layout.clips, &layout.movies}) {
        v.push_back(static_cast<int32_t>(list->size()));
        v.insert(v.end(), list->begin(), list->end());
    }
    v.push_back(static_cast<int32_t>(layout.keys.size()));
    for (const LayoutKey& k : layout.keys) v.insert(v.end(), {k.x, k.y, k.level, k.fourth});
    v.insert(v.end(), {layout.exclusion, layout.tone, static_cast<int32_t>(layout.alternatives.size())});
    for (const auto& pair : layout.alternatives) v.insert(v.end(), {pair[0], pair[1]});
    Bytes out;
    for (int32_t x : v)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
    return out;
}

Bytes SolidPicture(uint32_t w, uint32_t h, std::array<uint8_t, 3> bgr)
{
    // A one-colour packed picture whose row padding is 0; alpha, flags and side length take
    // PackedPicture's defaults.
    return PackedPicture(w, h, Plane(w, h, [bgr](uint32_t, uint32_t) { return bgr; }));
}

} // namespace support
