// The bitmaps metafile records carry, decoded into the pixels the player
// draws from: the header read and checked against the bytes given, the
// colour table turned into colours once, then the rows (uncompressed, by bit
// fields or run-length coded) or a whole PNG or JPEG file, which only the
// toolkit's reader of that one format may see.
#include "platform/image/metafile/Dib.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "platform/image/ReaderBytes.h"

namespace image::metafile {
namespace {

using reader::Le16;
using reader::Le32;

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// One channel of a pixel read through its mask and scaled to 8 bits by
// v * 255 / max, rounded; a mask of nought gives 0.
class Channel {
public:
    // False when the mask's bits do not run together.
    bool Set(uint32_t mask)
    {
        mask_ = mask;
        if (mask == 0) return true;
        shift_ = static_cast<uint32_t>(std::countr_zero(mask));
        max_ = mask >> shift_;
        if ((max_ & (max_ + 1)) != 0) return false;
        for (uint32_t v = 0; v <= std::min<uint32_t>(max_, 255); ++v) small_[v] = Scale(v);
        return true;
    }
    bool Present() const { return mask_ != 0; }
    uint32_t operator()(uint32_t pixel) const
    {
        const uint32_t v = (pixel & mask_) >> shift_;
        return max_ <= 255 ? small_[v] : Scale(v);
    }

private:
    uint32_t Scale(uint32_t v) const
    {
        return static_cast<uint32_t>((uint64_t{v} * 255 + max_ / 2) / max_);
    }
    uint32_t mask_ = 0, shift_ = 0, max_ = 0;
    std::array<uint8_t, 256> small_{};
};

struct Header {
    uint32_t size = 0;  // of the header alone
    uint32_t width = 0, height = 0;
    bool topDown = false;
    uint32_t bitCount = 0, compression = kRgb;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
    size_t tableAt = 0, entryBytes = 4;
    size_t colours = 0;  // entries read as colours: none above 8 bits a pixel
    size_t bitsAt = 0;   // where a packed bitmap's bits begin
};

bool PlainDepth(uint32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The header, the masks behind an info header and the colour table, all
// inside d[0, size).
bool ParseHeader(const uint8_t* d, size_t size, ColourUse use, Header& h)
{
    if (!d || size < 4) return false;
    h.size = Le32(d);
    int64_t width = 0, height = 0;
    uint32_t planes = 0, used = 0;
    if (h.size == 12) {
        if (size < 12) return false;
        width = Le16(d + 4);
        height = Le16(d + 6);
        planes = Le16(d + 8);
        h.bitCount = Le16(d + 10);
    } else if (h.size == 40 || h.size == 52 || h.size == 56 || h.size == 108 || h.size == 124) {
        if (size < h.size) return false;
        width = static_cast<int32_t>(Le32(d + 4));
        height = static_cast<int32_t>(Le32(d + 8));
        planes = Le16(d + 12);
        h.bitCount = Le16(d + 14);
        h.compression = Le32(d + 16);
        used = Le32(d + 32);
    } else {
        return false;
    }
    if (planes != 1 || width <= 0 || height == 0) return false;
    h.topDown = !RowsBottomUp(d, size);
    if (h.topDown) height = -height;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxBitmapPixels) return false;
    h.width = static_cast<uint32_t>(width);
    h.height = static_cast<uint32_t>(height);

    const uint32_t bits = h.bitCount;
    switch (h.compression) {
    case kRgb:
        if (!PlainDepth(bits)) return false;
        break;
    case kRle8:
    case kRle4:
        if (bits != (h.compression == kRle8 ? 8u : 4u) || h.topDown) return false;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bits != 16 && bits != 32) return false;
        break;
    case kJpeg:
    case kPng:
        // The file's rows have an order of their own.
        if (bits != 0 && !PlainDepth(bits)) return false;
        h.topDown = false;
        break;
    default: return false;
    }

    size_t at = h.size;
    if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
        if (h.size == 40) {
            const size_t count = h.compression == kAlphaBitFields ? 4 : 3;
            if (size - at < count * 4) return false;
            for (size_t i = 0; i < count; ++i) h.masks[i] = Le32(d + at + i * 4);
            at += count * 4;
        } else {
            for (size_t i = 0; i < 3; ++i) h.masks[i] = Le32(d + 40 + i * 4);
            if (h.size >= 56) h.masks[3] = Le32(d + 52);
        }
    } else if (h.compression == kRgb && bits == 16) {
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (h.compression == kRgb && bits == 32) {
        h.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }

    // Up to 8 bits a pixel the table holds the colours, as many as the
    // pixels can name at most; above, a table of the entries given only
    // suggests colours for a palette device, and the bits lie behind it.
    h.entryBytes = use == ColourUse::Palette ? 2 : h.size == 12 ? 3 : 4;
    uint64_t entries = used;
    if (bits >= 1 && bits <= 8) {
        const uint32_t most = 1u << bits;
        entries = used == 0 || used > most ? most : used;
        h.colours = static_cast<size_t>(entries);
    }
    if (entries * h.entryBytes > size - at) return false;
    h.tableAt = at;
    h.bitsAt = at + static_cast<size_t>(entries * h.entryBytes);
    return true;
}

// The colour of every index a pixel can hold; those past the table black.
using Colours = std::array<uint32_t, 256>;

void ReadColours(const uint8_t* d, const Header& h, ColourUse use, const std::vector<uint32_t>& palette,
                 Colours& out)
{
    out.fill(kBlack);
    for (size_t i = 0; i < h.colours; ++i) {
        const uint8_t* e = d + h.tableAt + i * h.entryBytes;
        if (use == ColourUse::Palette) {
            const uint32_t index = Le16(e);
            if (index >= palette.size()) continue;
            const uint32_t bgr = palette[index];
            out[i] = kBlack | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
        } else {
            out[i] = kBlack | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
        }
    }
}

// How the rows' pixels turn into colours.
struct Format {
    uint32_t bitCount = 0;
    Colours colours{};
    std::array<Channel, 4> channels;  // red, green, blue, alpha
    // 32 bits as blue, green, red and a fourth byte, the usual order: rows
    // copied as they stand.
    bool plain32 = false;
};

uint32_t Bgr(const uint8_t* p) { return kBlack | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; }

// One row of uncompressed pixels. mono: where a bitmap of one bit a pixel
// keeps its bits, or null.
void DecodeRow(const uint8_t* src, uint32_t width, const Format& f, uint32_t* dst, uint8_t* mono)
{
    switch (f.bitCount) {
    case 1:
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
            dst[x] = f.colours[bit];
            mono[x] = static_cast<uint8_t>(bit);
        }
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x) dst[x] = f.colours[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
    case 8:
        for (uint32_t x = 0; x < width; ++x) dst[x] = f.colours[src[x]];
        break;
    case 24:
        for (uint32_t x = 0; x < width; ++x, src += 3) dst[x] = Bgr(src);
        break;
    case 32:
        if (f.plain32) {
            const uint32_t opaque = f.channels[3].Present() ? 0 : kBlack;
            for (uint32_t x = 0; x < width; ++x, src += 4) dst[x] = Le32(src) | opaque;
            break;
        }
        [[fallthrough]];
    default: {
        // Bit fields of 16 or 32 bits.
        const size_t step = f.bitCount / 8;
        const bool alpha = f.channels[3].Present();
        for (uint32_t x = 0; x < width; ++x, src += step) {
            const uint32_t v = step == 2 ? Le16(src) : Le32(src);
            dst[x] = ((alpha ? f.channels[3](v) : 255u) << 24) | (f.channels[0](v) << 16) | (f.channels[1](v) << 8) |
                     f.channels[2](v);
        }
        break;
    }
    }
}

// Rows of the given stride, the first in the bits at the top when topDown,
// at the bottom otherwise; the bits must hold every row.
bool DecodeRows(const uint8_t* bits, size_t bitsSize, size_t stride, bool topDown, const Format& f, uint32_t width,
                uint32_t height, Dib& out)
{
    if (static_cast<uint64_t>(stride) * height > bitsSize) return false;
    out.pixels = NewImage(QSize(static_cast<int>(width), static_cast<int>(height)), QImage::Format_ARGB32);
    out.monochrome = f.bitCount == 1;
    if (out.monochrome) out.bits.resize(static_cast<size_t>(width) * height);
    uchar* first = out.pixels.bits();
    const auto line = static_cast<size_t>(out.pixels.bytesPerLine());
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = bits + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
        auto* dst = reinterpret_cast<uint32_t*>(first + y * line);
        DecodeRow(src, width, f, dst, out.monochrome ? out.bits.data() + static_cast<size_t>(y) * width : nullptr);
    }
    return true;
}

// Run-length coded indexes, bottom-up. What no run reaches stays skipped;
// what a run would write past a row's end or above the last row is
// dropped; bits that end early end the bitmap.
bool DecodeRle(const uint8_t* bits, size_t bitsSize, bool four, const Format& f, uint32_t width, uint32_t height,
               Dib& out)
{
    out.pixels = NewImage(QSize(static_cast<int>(width), static_cast<int>(height)), QImage::Format_ARGB32);
    out.pixels.fill(0);
    uchar* first = out.pixels.bits();
    const auto line = static_cast<size_t>(out.pixels.bytesPerLine());
    const auto rowAt = [&](uint32_t y) { return reinterpret_cast<uint32_t*>(first + (height - 1 - y) * line); };

    const uint8_t* p = bits;
    const uint8_t* end = bits + bitsSize;
    uint32_t x = 0, y = 0;  // y counts rows from the bottom
    uint32_t* row = rowAt(0);
    while (end - p >= 2 && y < height) {
        const uint32_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            const uint32_t n = std::min(count, width - x);
            if (four) {
                const uint32_t pair[2] = {f.colours[value >> 4], f.colours[value & 0x0F]};
                for (uint32_t i = 0; i < n; ++i) row[x + i] = pair[i & 1];
            } else {
                std::fill(row + x, row + x + n, f.colours[value]);
            }
            x += n;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            if (++y < height) row = rowAt(y);
            break;
        case 1: return true;  // end of bitmap
        case 2:               // delta
            if (end - p < 2) return true;
            x = static_cast<uint32_t>(std::min<uint64_t>(width, uint64_t{x} + p[0]));
            y += p[1];
            p += 2;
            if (y < height) row = rowAt(y);
            break;
        default: {
            // An absolute run of `value` indexes, padded to a whole word.
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t have = std::min<size_t>(bytes, static_cast<size_t>(end - p));
            const uint32_t n = std::min<uint32_t>(value, static_cast<uint32_t>(four ? have * 2 : have));
            for (uint32_t i = 0; i < n && x < width; ++i, ++x) {
                const uint32_t index = four ? (p[i / 2] >> ((i & 1) ? 0 : 4)) & 0x0F : p[i];
                row[x] = f.colours[index];
            }
            const size_t padded = bytes + (bytes & 1);
            if (static_cast<size_t>(end - p) < padded) return true;
            p += padded;
            break;
        }
        }
    }
    return true;
}

// A whole PNG or JPEG file, read only by the toolkit's reader of the format
// the compression names: the signature is checked here, and the reader is
// told neither to guess the format nor to try another, so that no other
// reader (one that could open files the document names) ever sees the bytes.
bool DecodeFile(const uint8_t* bits, size_t bitsSize, bool png, uint32_t width, uint32_t height, Dib& out)
{
    static constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
    const uint8_t* signature = png ? kPngSignature : kJpegSignature;
    const size_t signatureSize = png ? sizeof kPngSignature : sizeof kJpegSignature;
    if (bitsSize < signatureSize || std::memcmp(bits, signature, signatureSize) != 0) return false;

    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(bits), static_cast<qsizetype>(bitsSize));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return false;
    QImageReader reader(&buffer, png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size != QSize(static_cast<int>(width), static_cast<int>(height))) return false;
    // Room for the largest picture allowed at 16 bits a channel, which the
    // toolkit's default (128 MiB) would refuse. The limit is the process's,
    // not this reader's: it is only ever raised, never lowered or lifted.
    const auto need = static_cast<int>((static_cast<uint64_t>(width) * height * 8 >> 20) + 1);
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < need) QImageReader::setAllocationLimit(need);
    QImage image = reader.read();
    if (image.isNull() || image.size() != size) return false;
    const bool alpha = png && image.hasAlphaChannel();
    image = Checked(image.convertToFormat(QImage::Format_ARGB32), size);
    out.pixels = std::move(image);
    out.alphaIsData = alpha;
    return true;
}

bool Decode(const uint8_t* info, const Header& h, const uint8_t* bits, size_t bitsSize, ColourUse use,
            const std::vector<uint32_t>& palette, Dib& out)
{
    Dib dib;
    if (h.compression == kPng || h.compression == kJpeg) {
        if (!bits || !DecodeFile(bits, bitsSize, h.compression == kPng, h.width, h.height, dib)) return false;
        out = std::move(dib);
        return true;
    }
    Format f;
    f.bitCount = h.bitCount;
    ReadColours(info, h, use, palette, f.colours);
    for (size_t i = 0; i < 4; ++i)
        if (!f.channels[i].Set(h.masks[i])) return false;
    f.plain32 = h.bitCount == 32 && h.masks[0] == 0x00FF0000 && h.masks[1] == 0x0000FF00 &&
                h.masks[2] == 0x000000FF && (h.masks[3] == 0 || h.masks[3] == 0xFF000000);
    dib.alphaIsData = f.channels[3].Present();
    if (!bits) bitsSize = 0;
    bool ok = false;
    if (h.compression == kRle8 || h.compression == kRle4) {
        ok = DecodeRle(bits, bitsSize, h.compression == kRle4, f, h.width, h.height, dib);
    } else {
        const size_t stride = (static_cast<size_t>(h.width) * h.bitCount + 31) / 32 * 4;
        ok = DecodeRows(bits, bitsSize, stride, h.topDown, f, h.width, h.height, dib);
    }
    if (!ok) return false;
    out = std::move(dib);
    return true;
}

bool KnownUse(ColourUse use) { return use == ColourUse::Rgb || use == ColourUse::Palette; }

} // namespace

QImage Checked(QImage image, QSize size)
{
    if (image.isNull() && !size.isEmpty()) throw std::bad_alloc();
    return image;
}

bool ReadDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, ColourUse use,
             const std::vector<uint32_t>& palette, Dib& out)
{
    Header h;
    if (!KnownUse(use) || !ParseHeader(info, infoSize, use, h)) return false;
    return Decode(info, h, bits, bitsSize, use, palette, out);
}

bool ReadPackedDib(const uint8_t* data, size_t size, ColourUse use, const std::vector<uint32_t>& palette, Dib& out)
{
    Header h;
    if (!KnownUse(use) || !ParseHeader(data, size, use, h)) return false;
    return Decode(data, h, data + h.bitsAt, size - h.bitsAt, use, palette, out);
}

bool RowsBottomUp(const uint8_t* header, size_t size)
{
    if (!header || size < 12 || Le32(header) == 12) return true;
    return static_cast<int32_t>(Le32(header + 8)) > 0;
}

bool ReadBitmap16(const uint8_t* data, size_t size, Dib& out)
{
    constexpr size_t kHeader = 14;
    if (!data || size < kHeader) return false;
    const int32_t width = static_cast<int16_t>(Le16(data + 2));
    const int32_t height = static_cast<int16_t>(Le16(data + 4));
    const int32_t widthBytes = static_cast<int16_t>(Le16(data + 6));
    const uint32_t planes = data[8], bitsPixel = data[9];
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32)) return false;
    if (width <= 0 || height <= 0) return false;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxBitmapPixels) return false;
    if (widthBytes < (width * static_cast<int32_t>(bitsPixel) + 7) / 8) return false;

    Format f;
    f.bitCount = bitsPixel;
    f.colours[0] = kBlack;
    f.colours[1] = kWhite;
    // The fourth byte of 32 bits is of no use: every pixel opaque.
    f.plain32 = true;
    Dib dib;
    if (!DecodeRows(data + kHeader, size - kHeader, static_cast<size_t>(widthBytes), true, f,
                    static_cast<uint32_t>(width), static_cast<uint32_t>(height), dib))
        return false;
    out = std::move(dib);
    return true;
}

} // namespace image::metafile
