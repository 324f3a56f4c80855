#pragma once
// Device-independent bitmaps as metafile records carry them: a header, a
// colour table and the bits, each where the record says, read within the
// bytes given and decoded into pixels the player draws from.
//
// Headers: the core header (12 bytes), the info header (40 bytes) and its
// later versions (52, 56, 108 and 124 bytes). Pixels of 1, 4, 8, 16, 24 and
// 32 bits, uncompressed or by bit fields (the masks after an info header,
// or inside a later one), run-length coded in 8 and 4 bits, bottom-up or
// top-down; or a whole PNG or JPEG file, read as that format and no other.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image::metafile {

// The player's images and masks. Where the toolkit cannot allocate an image
// it gives a null one, which a loop over the image's rows would then write
// through; these give the image or throw std::bad_alloc, and the picture is
// refused as out of memory. An image of no pixels is null and is not a
// failure.
QImage Checked(QImage image, QSize size);
inline QImage NewImage(QSize size, QImage::Format format) { return Checked(QImage(size, format), size); }

// How a colour table is read: as colours (DIB_RGB_COLORS), or as 16-bit
// indices into the palette selected when the bitmap is drawn
// (DIB_PAL_COLORS). Any other value is refused.
enum class ColourUse : uint32_t { Rgb = 0, Palette = 1 };

// A decoded bitmap, its top row first.
struct Dib {
    // Format_ARGB32 (0xAARRGGBB, not premultiplied). Where alpha is 255 the
    // bitmap sets the pixel; where it is 0 a run-length bitmap skipped it (a
    // delta, or the rest of a line or of the bitmap), and a copy leaves the
    // destination's pixel there as it was.
    QImage pixels;
    // Bitmaps whose pixels carry a fourth byte (32 bits a pixel uncompressed,
    // or bit fields with an alpha mask): pixels' alpha is that byte, which
    // only an alpha blend reads; every pixel is set.
    bool alphaIsData = false;
    // One bit a pixel: bits holds each pixel's bit (0 or 1), top row first,
    // width * height bytes, for the uses that read a monochrome bitmap's bits
    // rather than its colours (masks, monochrome pattern brushes). Empty for
    // every other depth.
    bool monochrome = false;
    std::vector<uint8_t> bits;
    int Width() const { return pixels.width(); }
    int Height() const { return pixels.height(); }
};

// The most pixels a bitmap may decode to: 128 MiB as decoded. Uncompressed
// bitmaps are held to their bytes as well; a run-length, PNG or JPEG bitmap
// may promise this many from a few bytes.
inline constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 25;

// A DIB whose header and colour table (with the masks of bit fields after an
// info header) lie in info[0, infoSize) and whose bits lie in
// bits[0, bitsSize). palette: the colours of the palette selected
// (0x00BBGGRR), which ColourUse::Palette indexes; an index past it, or past
// the colour table, reads as black. False when the header is unsound, the
// table or the bits are not all there (uncompressed bits must hold every
// row; run-length bits may end early, leaving the rest skipped), the size
// is zero or passes kMaxBitmapPixels, the compression is unknown, or a PNG
// or JPEG bitmap is not a file of that format of the header's size.
bool ReadDib(const uint8_t* info, size_t infoSize, const uint8_t* bits, size_t bitsSize, ColourUse use,
             const std::vector<uint32_t>& palette, Dib& out);
// A packed DIB: header, colour table and bits one after the other, as WMF
// records and pattern brushes carry it.
bool ReadPackedDib(const uint8_t* data, size_t size, ColourUse use, const std::vector<uint32_t>& palette, Dib& out);

// Whether the rows of the DIB whose header lies in header[0, size) run
// bottom up, as a core header's always do and an info header's do where its
// height is positive; a header too short to say is taken as most are, bottom
// up. The records that copy part of a bitmap count their source's y from
// its bottom row then.
bool RowsBottomUp(const uint8_t* header, size_t size);

// A device-dependent bitmap of a WMF's older records (a Bitmap16 object):
// type, width, height, bytes a row, planes and bits a pixel, 16 bits each
// but the last two of 8, then four bytes of no use, then the rows, top row
// first, each of the given bytes. One bit a pixel (0 black, 1 white) is
// monochrome; 24 bits are blue, green, red, 32 bits the same and a byte of
// no use; one plane only, and any other depth is refused. The bits must all
// be there.
bool ReadBitmap16(const uint8_t* data, size_t size, Dib& out);

} // namespace image::metafile
