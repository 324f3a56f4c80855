#pragma once
// Writers of metafiles, for the tests of the metafile readers and of the
// picture loader: a placeable WMF and an EMF drawn from filled rectangles
// and lines, the same pictures as pixels for a comparison, and raw records
// for damaged files.
//
// Offsets the tests patch: placeable WMF bounding box at 6 (left, top,
// right, bottom, 16-bit), units to the inch at 14, metafile header from 22,
// its largest record (in words) at 34, records from 40. EMF bounds at 8,
// frame at 24 (left, top, right, bottom, 32-bit), signature at 40, handle
// count at 56, reference device in pixels at 72 and in millimetres at 80,
// records from 88.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/PictureWriter.h"

namespace support {

// A value appended little-endian, as both formats store their fields: its
// low 16 or 32 bits.
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);

// A rectangle of pixels from (left, top) to (right, bottom), both inclusive,
// in one colour (blue, green, red).
struct FilledRect {
    int16_t left, top, right, bottom;
    std::array<uint8_t, 3> colour;
};
// The pixel of rectangles drawn in order on black.
PixelFn RectanglesPixel(std::vector<FilledRect> rects);

// A placeable WMF: bounding box, units to the inch, and a window of the same
// origin and extent, so that at 96 to the inch a logical unit is a pixel.
class WmfWriter {
public:
    WmfWriter(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch = 96);
    // A rectangle filled without an outline.
    WmfWriter& Fill(const FilledRect& r);
    // A line in a pen of that width (logical units).
    WmfWriter& Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, std::array<uint8_t, 3> colour, int16_t width);
    // Any record, its parameters as they stand.
    WmfWriter& Record(uint16_t function, const std::vector<int16_t>& params);
    // The header counts this many objects at least, for records that make
    // their own.
    WmfWriter& Objects(uint16_t count);
    // Another window in place of the box, set first; with the anisotropic
    // mapping mode set before it; an extent of nought is not set.
    WmfWriter& Window(int16_t x, int16_t y, int16_t w, int16_t h, bool anisotropic = false);
    // The file; without the placeable header it is a plain WMF.
    Bytes File(bool placeable = true) const;
    // Where in the placeable file the next record added will begin.
    size_t NextRecordAt() const;

private:
    uint16_t NewObject();
    std::array<int16_t, 4> box_;
    uint16_t inch_;
    std::vector<Bytes> records_;
    uint16_t objects_ = 0;
};

// An EMF of w x h pixels on a reference device of 96 dots per inch: its
// frame the picture's extent in hundredths of a millimetre, its records in
// the device's pixels.
class EmfWriter {
public:
    EmfWriter(uint32_t w, uint32_t h);
    EmfWriter& Fill(const FilledRect& r);
    EmfWriter& Record(uint32_t type, const std::vector<uint32_t>& params);
    // The header's table holds this many objects at least, for records that
    // make their own.
    EmfWriter& Handles(uint32_t count);
    Bytes File() const;
    // Where in the file the next record added will begin.
    size_t NextRecordAt() const;

private:
    uint32_t w_, h_;
    std::vector<Bytes> records_;
    uint32_t handles_ = 1;  // the first is the metafile's own
};

} // namespace support
