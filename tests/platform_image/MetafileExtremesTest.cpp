// Every record the players read, with each of its words at the extremes: a
// small picture holds one sound record of each kind, after a hatched brush,
// a wide geometric pen, a font and a palette made and selected and whatever
// clip, path or objects the record works on, and before a little drawing
// that uses whatever state the record set (a shape, a line, a region in the
// brush, a pattern copy, text). The picture is played as it is, then again
// for each word of the record with the word at its least and at its
// greatest value, in this process under the sanitizers: whatever a file
// holds there may make the picture drawn or refused, but never reach
// undefined behaviour or a crash.
//
// Every word is taken for a signed field, whatever the record keeps in it.
// An EMF's are its 32-bit words after the type and size, set to -2^31 and
// 2^31 - 1; a word of two 16-bit coordinates so takes the extremes only in
// its upper half. A WMF's are its 16-bit parameter words, whose extremes are
// -32768 and 32767; its 32-bit fields (colours, raster operations) take
// them in each half. The bitmaps a record carries are words of the record
// like the others.
//
// METAFILE_EXTREMES_TRACE=1 names each picture on the standard error before
// it is played, to find the one a sanitizer stops at.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "support/GuiApplication.h"
#include "support/MetafileWriter.h"

using namespace image;
using support::Bytes;
using support::Put16;
using support::Put32;

namespace {

using enum metafile::EmfRecord;
using enum metafile::WmfRecord;

constexpr int kSize = 32;


metafile::Played Play(FileFormat format, const Bytes& file)
{
    std::vector<uint8_t> bgra(kSize * kSize * 4);
    const ImageInfo info{kSize, kSize, format};
    return metafile::PlayMetafile(format, file.data(), file.size(), info, bgra.data());
}

// The picture played as it is, which must draw, then with each word of the
// record whose first word is at `at` set to each extreme in turn.
void PlayAtExtremes(FileFormat format, const Bytes& file, size_t at, size_t words, const char* what)
{
    ASSERT_EQ(Play(format, file), metafile::Played::kDrawn) << what << " as it stands";
    const bool trace = std::getenv("METAFILE_EXTREMES_TRACE") != nullptr;
    const size_t width = format == FileFormat::Emf ? 4 : 2;
    const uint32_t least = width == 4 ? 0x80000000u : 0x8000u, most = width == 4 ? 0x7FFFFFFFu : 0x7FFFu;
    Bytes changed = file;
    for (size_t i = 0; i < words; ++i) {
        const size_t word = at + width * i;
        for (uint32_t v : {least, most}) {
            if (trace) std::fprintf(stderr, "%s, word %zu: %#x\n", what, i, v);
            for (size_t k = 0; k < width; ++k) changed[word + k] = static_cast<uint8_t>(v >> (8 * k));
            Play(format, changed);
        }
        std::memcpy(changed.data() + word, file.data() + word, width);
    }
}

// A bitmap of 2 x 2 pixels of any colours: its header, with a table of
// black and white at one bit a pixel, and its bits.
struct Dib {
    Bytes info, bits;
};
Dib SmallDib(uint16_t depth)
{
    Dib d;
    const uint32_t stride = (2 * depth + 31) / 32 * 4, colours = depth == 1 ? 2 : 0;
    for (uint32_t v : {40u, 2u, 2u}) Put32(d.info, v);
    Put16(d.info, 1);
    Put16(d.info, depth);
    for (uint32_t v : {0u, 2 * stride, 0u, 0u, colours, 0u}) Put32(d.info, v);
    if (colours) {
        Put32(d.info, 0x000000);
        Put32(d.info, 0xFFFFFF);
    }
    for (uint32_t i = 0; i < 2 * stride; ++i) d.bits.push_back(static_cast<uint8_t>(0x5A + 37 * i));
    return d;
}
// A device-dependent bitmap of 2 x 2 pixels: type, width, height, bytes a
// row, planes, bits a pixel, four bytes of no use, the rows; with
// `between` bytes of nought before the rows, as a pattern brush keeps it.
Bytes Bitmap16(uint8_t depth, size_t between = 0)
{
    const uint16_t row = depth == 1 ? 2 : 6;
    Bytes b;
    for (uint32_t v : {0u, 2u, 2u, uint32_t(row)}) Put16(b, v);
    b.insert(b.end(), {1, depth, 0, 0, 0, 0});
    b.insert(b.end(), between, 0);
    for (uint32_t i = 0; i < 2u * row; ++i) b.push_back(static_cast<uint8_t>(0xA5 + 29 * i));
    return b;
}

// EMF records: their type and the words after the size.
using Words = std::vector<uint32_t>;
struct EmfRec {
    metafile::EmfRecord type;
    Words fields;
};
Words Cat(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
void Add(support::EmfWriter& w, const EmfRec& r) { w.Record(static_cast<uint32_t>(r.type), r.fields); }
uint32_t F(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
uint32_t Xy(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }
Words Words32(const Bytes& b)
{
    Words w((b.size() + 3) / 4, 0);
    for (size_t i = 0; i < b.size(); ++i) w[i / 4] |= uint32_t(b[i]) << (8 * (i % 4));
    return w;
}
// The fields of a bitmap record: the DIB's header and bits after them, their
// offsets from the record's start and their sizes in the four words from
// `at`.
Words WithDib(Words fields, size_t at, const Dib& dib)
{
    for (const Bytes* part : {&dib.info, &dib.bits}) {
        fields[at++] = uint32_t(8 + 4 * fields.size());
        fields[at++] = uint32_t(part->size());
        const Words w = Words32(*part);
        fields.insert(fields.end(), w.begin(), w.end());
    }
    return fields;
}

const Words kBounds = {0, 0, kSize - 1, kSize - 1};
const Words kIdentity = {F(1), 0, 0, F(1), 0, 0};
// Region data: its header (size, type, one rectangle, its bytes, its bounds)
// and the rectangle.
const Words kRegion = {32, 1, 1, 16, 2, 2, 30, 30, 2, 2, 30, 30};
const uint32_t kRegionBytes = 48;
// A face name of 32 wide characters: "Sans".
const Words kFace = Cat({{Xy('S', 'a'), Xy('n', 's')}, Words(14, 0)});
// Points for shapes: four, and six in two figures, of 32 and of 16 bits.
const Words kPoints = {2, 2, 30, 4, 16, 30, 4, 20};
const Words kPoints16 = {Xy(2, 2), Xy(30, 4), Xy(16, 30), Xy(4, 20)};
const Words kTwoFigures = {2, 2, 30, 4, 16, 30, 4, 4, 28, 8, 8, 28};
const Words kTwoFigures16 = {Xy(2, 2), Xy(30, 4), Xy(16, 30), Xy(4, 4), Xy(28, 8), Xy(8, 28)};
// Text: the reference point, three characters, where they are, the opaque
// and clipped options, the rectangle, where the advances are.
Words EmrText(uint32_t chars, uint32_t dx) { return {2, 4, 3, chars, 6, 2, 2, 30, 20, dx}; }
const Words kNarrowText = {0x00622041};                // "A b"
const Words kWideText = {Xy('A', ' '), Xy('b', 0)};
const Words kAdvances = {6, 6, 6};

// Slots of the table: the brush, pen, font and palette made first, and the
// one a record that makes an object puts it in, selected after it.
constexpr uint32_t kBrush = 1, kPen = 2, kFont = 3, kPalette = 4, kFresh = 5;

// A hatched brush in the palette's second colour, a geometric pen 15 units
// wide with square ends and mitred joins, a font and a palette.
const std::vector<EmfRec> kEmfFirst = {
    {EMR_CREATEPALETTE, {kPalette, 0x300 | 3u << 16, 0x0000FF, 0x00FF00, 0xFF0000}},
    {EMR_SELECTPALETTE, {kPalette}},
    {EMR_CREATEBRUSHINDIRECT, {kBrush, 2, 0x01000001, 5}},
    {EMR_EXTCREATEPEN, {kPen, 0, 0, 0, 0, 0x12100, 15, 0, 0x0000FF, 0, 0}},
    {EMR_EXTCREATEFONTINDIRECTW, Cat({{kFont, uint32_t(-12), 0, 0, 0, 400, 0, 0}, kFace})},
    {EMR_SELECTOBJECT, {kBrush}},
    {EMR_SELECTOBJECT, {kPen}},
    {EMR_SELECTOBJECT, {kFont}},
};
// What follows the record: the object it made selected, then a shape, a
// line from the current position, a region in the brush, the pattern
// inverting the picture, and text.
const std::vector<EmfRec> kEmfAfter = {
    {EMR_SELECTOBJECT, {kFresh}},
    {EMR_SELECTPALETTE, {kFresh}},
    {EMR_RECTANGLE, {4, 4, 28, 28}},
    {EMR_LINETO, {30, 2}},
    {EMR_PAINTRGN, Cat({kBounds, {kRegionBytes}, kRegion})},
    {EMR_BITBLT, Cat({kBounds, {0, 0, kSize, kSize, 0x5A0049, 0, 0}, kIdentity, Words(6, 0)})},
    {EMR_EXTTEXTOUTW, Cat({kBounds, {1, F(1), F(1), 2, 2, 3, 76, 0, 0, 0, 0, 0, 0}, kWideText})},
};

struct EmfSample {
    metafile::EmfRecord type;
    Words fields;
    std::vector<EmfRec> before = {};  // what the record works on
};

const std::vector<EmfRec> kAnisotropic = {{EMR_SETMAPMODE, {8}}};
const std::vector<EmfRec> kClipped = {{EMR_INTERSECTCLIPRECT, {2, 2, 30, 30}}};
const std::vector<EmfRec> kOpenPath = {
    {EMR_BEGINPATH, {}}, {EMR_MOVETOEX, {4, 4}}, {EMR_LINETO, {28, 4}}, {EMR_LINETO, {16, 28}}};
const std::vector<EmfRec> kPath = {{EMR_BEGINPATH, {}}, {EMR_POLYGON, Cat({kBounds, {4}, kPoints})}, {EMR_ENDPATH, {}}};

std::vector<EmfSample> EmfSamples()
{
    const Dib rgb = SmallDib(24), alpha = SmallDib(32), mono = SmallDib(1);
    // The fixed part of the copies: bounds, the destination's x, y, width
    // and height, the operation, the source's x and y, its transform,
    // background and colour use, then its bitmap's offsets and sizes; the
    // stretched ones add the source's width and height.
    const auto copy = [&](uint32_t w, uint32_t rop, bool stretched, const Dib& dib) {
        Words fixed = Cat({kBounds, {4, 4, w, w, rop, 0, 0}, kIdentity, Words(6, 0)});
        if (stretched) fixed.insert(fixed.end(), {2, 2});
        return WithDib(fixed, 19, dib);
    };
    return {
        // Lines and shapes: bounds, a count and the points.
        {EMR_POLYBEZIER, Cat({kBounds, {4}, kPoints})},
        {EMR_POLYGON, Cat({kBounds, {4}, kPoints})},
        {EMR_POLYLINE, Cat({kBounds, {4}, kPoints})},
        {EMR_POLYBEZIERTO, Cat({kBounds, {3}, {30, 4, 16, 30, 4, 20}})},
        {EMR_POLYLINETO, Cat({kBounds, {4}, kPoints})},
        {EMR_POLYBEZIER16, Cat({kBounds, {4}, kPoints16})},
        {EMR_POLYGON16, Cat({kBounds, {4}, kPoints16})},
        {EMR_POLYLINE16, Cat({kBounds, {4}, kPoints16})},
        {EMR_POLYBEZIERTO16, Cat({kBounds, {3}, {Xy(30, 4), Xy(16, 30), Xy(4, 20)}})},
        {EMR_POLYLINETO16, Cat({kBounds, {4}, kPoints16})},
        // Bounds, the figures, the points, each figure's count, the points.
        {EMR_POLYPOLYLINE, Cat({kBounds, {2, 6, 3, 3}, kTwoFigures})},
        {EMR_POLYPOLYGON, Cat({kBounds, {2, 6, 3, 3}, kTwoFigures})},
        {EMR_POLYPOLYLINE16, Cat({kBounds, {2, 6, 3, 3}, kTwoFigures16})},
        {EMR_POLYPOLYGON16, Cat({kBounds, {2, 6, 3, 3}, kTwoFigures16})},
        // Bounds, a count, the points, then their types a byte each: a move,
        // a line, and a closed Bézier.
        {EMR_POLYDRAW, Cat({kBounds, {5}, kPoints, {28, 28}, {0x04040206, 0x05}})},
        {EMR_POLYDRAW16, Cat({kBounds, {5}, kPoints16, {Xy(28, 28)}, {0x04040206, 0x05}})},
        {EMR_MOVETOEX, {5, 3}},
        {EMR_LINETO, {28, 30}},
        {EMR_SETPIXELV, {6, 5, 0x0000FF}},
        // Centre, radius, start and sweep in degrees.
        {EMR_ANGLEARC, {16, 16, 10, F(30), F(200)}},
        {EMR_ELLIPSE, {4, 4, 28, 28}},
        {EMR_RECTANGLE, {4, 4, 28, 28}},
        {EMR_ROUNDRECT, {4, 4, 28, 28, 8, 8}},
        // The box, the start and end points.
        {EMR_ARC, {4, 4, 28, 28, 2, 2, 16, 30}},
        {EMR_CHORD, {4, 4, 28, 28, 2, 2, 16, 30}},
        {EMR_PIE, {4, 4, 28, 28, 2, 2, 16, 30}},
        {EMR_ARCTO, {4, 4, 28, 28, 2, 2, 16, 30}},
        // From the centre, over what has the colour.
        {EMR_EXTFLOODFILL, {16, 16, 0, 1}},

        // The drawing state.
        {EMR_SETWINDOWEXTEX, {40, 40}, kAnisotropic},
        {EMR_SETWINDOWORGEX, {1, 2}},
        {EMR_SETVIEWPORTEXTEX, {30, 30}, kAnisotropic},
        {EMR_SETVIEWPORTORGEX, {1, 2}},
        {EMR_SETBRUSHORGEX, {3, 5}},
        {EMR_SETMAPMODE, {2}},
        {EMR_SETBKMODE, {1}},
        {EMR_SETPOLYFILLMODE, {2}},
        {EMR_SETROP2, {7}},
        {EMR_SETSTRETCHBLTMODE, {4}},
        {EMR_SETTEXTALIGN, {24}},
        {EMR_SETTEXTCOLOR, {0x00FF00}},
        {EMR_SETBKCOLOR, {0xFF0000}},
        // x's numerator and denominator, then y's.
        {EMR_SCALEVIEWPORTEXTEX, {3, 2, 3, 2}, kAnisotropic},
        {EMR_SCALEWINDOWEXTEX, {3, 2, 3, 2}, kAnisotropic},
        {EMR_SAVEDC, {}},
        {EMR_RESTOREDC, {uint32_t(-1)}, {{EMR_SAVEDC, {}}}},
        {EMR_SETWORLDTRANSFORM, {F(1), F(0.25), F(-0.25), F(1), F(2), F(3)}},
        {EMR_MODIFYWORLDTRANSFORM, {F(1), F(0.25), F(-0.25), F(1), F(2), F(3), 2}},
        {EMR_SETARCDIRECTION, {2}},
        {EMR_SETMITERLIMIT, {F(4)}},
        {EMR_SETLAYOUT, {1}},
        // Extra space and the count of breaks.
        {EMR_SETTEXTJUSTIFICATION, {6, 2}},

        // Paths.
        {EMR_BEGINPATH, {}},
        {EMR_ENDPATH, {}, {{EMR_BEGINPATH, {}}, {EMR_RECTANGLE, {4, 4, 28, 28}}}},
        {EMR_CLOSEFIGURE, {}, kOpenPath},
        {EMR_FILLPATH, {}, kPath},
        {EMR_STROKEANDFILLPATH, {}, kPath},
        {EMR_STROKEPATH, {}, kPath},
        {EMR_FLATTENPATH, {}, kPath},
        {EMR_WIDENPATH, {}, kPath},
        {EMR_SELECTCLIPPATH, {1}, kPath},
        {EMR_ABORTPATH, {}, kOpenPath},

        // Clipping and regions: an offset, rectangles, region data with its
        // size and mode, bounds, the size, the brush and the frame's width
        // and height before the data.
        {EMR_OFFSETCLIPRGN, {2, 1}, kClipped},
        {EMR_SETMETARGN, {}, kClipped},
        {EMR_EXCLUDECLIPRECT, {8, 8, 20, 20}},
        {EMR_INTERSECTCLIPRECT, {2, 2, 30, 30}},
        {EMR_EXTSELECTCLIPRGN, Cat({{kRegionBytes, 1}, kRegion})},
        {EMR_FILLRGN, Cat({kBounds, {kRegionBytes, kBrush}, kRegion})},
        {EMR_FRAMERGN, Cat({kBounds, {kRegionBytes, kBrush, 2, 3}, kRegion})},
        {EMR_INVERTRGN, Cat({kBounds, {kRegionBytes}, kRegion})},
        {EMR_PAINTRGN, Cat({kBounds, {kRegionBytes}, kRegion})},

        // Text: bounds, the graphics mode and scales, then one text (a count
        // of them first where there may be more), its characters and
        // advances.
        {EMR_EXTTEXTOUTA, Cat({kBounds, {1, F(1), F(1)}, EmrText(76, 80), kNarrowText, kAdvances})},
        {EMR_EXTTEXTOUTW, Cat({kBounds, {1, F(1), F(1)}, EmrText(76, 84), kWideText, kAdvances})},
        {EMR_POLYTEXTOUTA, Cat({kBounds, {1, F(1), F(1), 1}, EmrText(80, 84), kNarrowText, kAdvances})},
        {EMR_POLYTEXTOUTW, Cat({kBounds, {1, F(1), F(1), 1}, EmrText(80, 88), kWideText, kAdvances})},
        // The reference point, count, options (characters of a byte, opaque,
        // clipped), graphics mode and scales, the rectangle, the characters.
        {EMR_SMALLTEXTOUT, Cat({{2, 4, 3, 0x206, 1, F(1), F(1), 2, 2, 30, 20}, kNarrowText})},

        // Bitmaps.
        {EMR_BITBLT, copy(2, 0xC000CA, false, rgb)},
        {EMR_STRETCHBLT, copy(24, 0xCC0020, true, rgb)},
        {EMR_ALPHABLEND, copy(24, 0x01800000, true, alpha)},
        {EMR_TRANSPARENTBLT, copy(24, 0x0000FF, true, rgb)},
        // The copy's fields, then the mask's x and y, colour use and bitmap:
        // the source where the mask is 1, the picture left where it is 0.
        {EMR_MASKBLT, WithDib(WithDib(Cat({kBounds, {4, 4, 2, 2, 0xAACC0020, 0, 0}, kIdentity, Words(13, 0)}), 19, rgb),
                              26, mono)},
        // Bounds, three corners, the source's x, y, width and height, its
        // transform, background, colour use and bitmap, then the mask's.
        {EMR_PLGBLT, WithDib(WithDib(Cat({kBounds, {4, 4, 28, 8, 8, 28, 0, 0, 2, 2}, kIdentity, Words(13, 0)}), 22, rgb),
                             29, mono)},
        // Bounds, the destination's x and y, the source's x, y, width and
        // height, the bitmap, colour use, first scan and scans.
        {EMR_SETDIBITSTODEVICE, WithDib(Cat({kBounds, {4, 4, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 2}}), 10, rgb)},
        // As above to the bitmap, then colour use, the operation, and the
        // destination's width and height.
        {EMR_STRETCHDIBITS, WithDib(Cat({kBounds, {4, 4, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0xCC0020, 24, 24}}), 10, rgb)},
        // Bounds, the counts of vertices and triangles, the mode, the
        // vertices (x, y, red and green, blue and alpha), the triangle.
        {EMR_GRADIENTFILL, Cat({kBounds, {3, 1, 2}, {2, 2, 0xFF00, 0, 30, 4, 0xFF000000, 0, 16, 30, 0, 0xFF00}, {0, 1, 2}})},

        // Objects: the slot first.
        {EMR_SELECTOBJECT, {kPen}},
        {EMR_DELETEOBJECT, {kBrush}},
        {EMR_SELECTPALETTE, {kPalette}},
        // An inside-frame pen 15 wide.
        {EMR_CREATEPEN, {kFresh, 6, 15, 0, 0xFF0000}},
        // A geometric pen of its own dashes, flat ends and bevelled joins,
        // hatched; no bitmap.
        {EMR_EXTCREATEPEN, {kFresh, 0, 0, 0, 0, 0x11207, 15, 2, 0x00FF00, 4, 2, 20, 10}},
        {EMR_CREATEBRUSHINDIRECT, {kFresh, 2, 0xFF0000, 3}},
        // The colour use, then the bitmap.
        {EMR_CREATEMONOBRUSH, WithDib({kFresh, 0, 0, 0, 0, 0}, 2, mono)},
        {EMR_CREATEDIBPATTERNBRUSHPT, WithDib({kFresh, 0, 0, 0, 0, 0}, 2, rgb)},
        // Height, width, escapement, orientation, weight, italic and
        // underlined, the face.
        {EMR_EXTCREATEFONTINDIRECTW, Cat({{kFresh, 10, 4, 300, 300, 700, 0x0101, 0}, kFace})},
        // Version and count, then the entries.
        {EMR_CREATEPALETTE, {kFresh, 0x300 | 2u << 16, 0x0000FF, 0xFF0000}},
        // The first entry, the count, the entries.
        {EMR_SETPALETTEENTRIES, {kPalette, 0, 2, 0x00FFFF, 0xFF00FF}},
        {EMR_RESIZEPALETTE, {kPalette, 8}},
    };
}

Bytes EmfPicture(const EmfSample& s, size_t& fieldsAt)
{
    support::EmfWriter w(kSize, kSize);
    w.Handles(kFresh + 1);
    for (const auto& list : {&kEmfFirst, &s.before})
        for (const EmfRec& r : *list) Add(w, r);
    fieldsAt = w.NextRecordAt() + 8;
    Add(w, {s.type, s.fields});
    for (const EmfRec& r : kEmfAfter) Add(w, r);
    return w.File();
}

// WMF records: their function and parameter words.
using Params = std::vector<int16_t>;
struct WmfRec {
    metafile::WmfRecord function;
    Params params;
};
void Add(support::WmfWriter& w, const WmfRec& r) { w.Record(static_cast<uint16_t>(r.function), r.params); }
Params Cat(std::initializer_list<Params> parts)
{
    Params all;
    for (const Params& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Params Words16(const Bytes& b)
{
    Params w((b.size() + 1) / 2, 0);
    for (size_t i = 0; i < b.size(); ++i) w[i / 2] = int16_t(uint16_t(w[i / 2]) | uint16_t(b[i]) << (8 * (i % 2)));
    return w;
}
Params Packed(const Dib& d)
{
    Bytes b = d.info;
    b.insert(b.end(), d.bits.begin(), d.bits.end());
    return Words16(b);
}
// A logical font: height, width, escapement, orientation, weight, the
// styles' eight bytes, the face of 32 bytes.
Params WmfFont(int16_t height, int16_t width, int16_t turn, int16_t weight, int16_t styles)
{
    Bytes face = {'S', 'a', 'n', 's'};
    face.resize(32, 0);
    return Cat({{height, width, turn, turn, weight, styles, 0, 0, 0}, Words16(face)});
}
// A region: five words of no use, the count of scans, the largest, the
// bounds, then a scan: its count of x coordinates, top and bottom, left
// and right, the count again.
Params WmfRegion(int16_t l, int16_t t, int16_t r, int16_t b) { return {0, 6, 0, 0, 0, 1, 2, l, t, r, b, 2, t, b, l, r, 2}; }

// As the EMF's: a hatched brush in the palette's second colour, a pen 15
// units wide, a font, a region and a palette, in the lowest empty slots,
// and the slot a record that makes an object fills.
constexpr int16_t kWmfBrush = 0, kWmfPen = 1, kWmfFont = 2, kWmfRegion = 3, kWmfPalette = 4, kWmfFresh = 5;

const std::vector<WmfRec> kWmfFirst = {
    {META_CREATEBRUSHINDIRECT, {2, 0x0001, 0x0100, 5}},
    {META_CREATEPENINDIRECT, {0, 15, 0, 0x00FF, 0}},
    {META_CREATEFONTINDIRECT, WmfFont(-12, 0, 0, 400, 0)},
    {META_CREATEREGION, WmfRegion(2, 2, 30, 30)},
    // Entries of red, green, blue and flags.
    {META_CREATEPALETTE, {0x300, 3, 0x00FF, 0, int16_t(0xFF00), 0, 0, 0x00FF}},
    {META_SELECTPALETTE, {kWmfPalette}},
    {META_SELECTOBJECT, {kWmfBrush}},
    {META_SELECTOBJECT, {kWmfPen}},
    {META_SELECTOBJECT, {kWmfFont}},
};
// A shape, a line, the region in the brush, the pattern inverting the
// picture, and text.
const std::vector<WmfRec> kWmfAfter = {
    {META_SELECTOBJECT, {kWmfFresh}},
    {META_SELECTPALETTE, {kWmfFresh}},
    {META_RECTANGLE, {28, 28, 4, 4}},
    {META_LINETO, {2, 30}},
    {META_PAINTREGION, {kWmfRegion}},
    {META_PATBLT, {0x0049, 0x005A, kSize, kSize, 0, 0}},
    {META_TEXTOUT, {3, 0x2041, 0x0062, 2, 2}},
};

struct WmfSample {
    metafile::WmfRecord function;
    Params params;
    std::vector<WmfRec> before = {};
};

std::vector<WmfSample> WmfSamples()
{
    const Params dib = Packed(SmallDib(24));
    // Most records give their numbers in the reverse order of the drawing
    // call's arguments: y before x, bottom before top.
    return {
        // The drawing state.
        {META_SAVEDC, {}},
        {META_RESTOREDC, {-1}, {{META_SAVEDC, {}}}},
        {META_SETBKMODE, {1}},
        {META_SETMAPMODE, {8}},
        {META_SETROP2, {7}},
        {META_SETPOLYFILLMODE, {2}},
        {META_SETSTRETCHBLTMODE, {4}},
        {META_SETTEXTCHAREXTRA, {2}},
        {META_SETBKCOLOR, {int16_t(0xFF00), 0}},
        {META_SETTEXTCOLOR, {0x00FF, 0}},
        // The count of breaks, the extra space.
        {META_SETTEXTJUSTIFICATION, {2, 6}},
        {META_SETWINDOWORG, {1, 2}},
        {META_SETWINDOWEXT, {40, 40}},
        {META_SETVIEWPORTORG, {1, 2}},
        {META_SETVIEWPORTEXT, {30, 30}},
        {META_OFFSETWINDOWORG, {1, 2}},
        {META_OFFSETVIEWPORTORG, {1, 2}},
        // y's denominator and numerator, then x's.
        {META_SCALEWINDOWEXT, {2, 3, 2, 3}},
        {META_SCALEVIEWPORTEXT, {2, 3, 2, 3}},
        {META_SETTEXTALIGN, {24}},
        {META_SETLAYOUT, {1, 0}},

        // Lines and shapes.
        {META_LINETO, {30, 28}},
        {META_MOVETO, {3, 5}},
        {META_ELLIPSE, {28, 28, 4, 4}},
        {META_RECTANGLE, {28, 28, 4, 4}},
        // The corners' height and width, then the box.
        {META_ROUNDRECT, {8, 8, 28, 28, 4, 4}},
        // The end and start points, then the box.
        {META_ARC, {30, 16, 2, 2, 28, 28, 4, 4}},
        {META_PIE, {30, 16, 2, 2, 28, 28, 4, 4}},
        {META_CHORD, {30, 16, 2, 2, 28, 28, 4, 4}},
        // The colour, then the point; the fill's mode first.
        {META_SETPIXEL, {0x00FF, 0, 5, 6}},
        {META_FLOODFILL, {-1, 0x00FF, 16, 16}},
        {META_EXTFLOODFILL, {1, 0, 0, 16, 16}},
        // A count, then the points, x first.
        {META_POLYGON, {4, 2, 2, 30, 4, 16, 30, 4, 20}},
        {META_POLYLINE, {4, 2, 2, 30, 4, 16, 30, 4, 20}},
        {META_POLYPOLYGON, {2, 3, 3, 2, 2, 30, 4, 16, 30, 4, 4, 28, 8, 8, 28}},

        // Clipping and regions: the region's slot, then the brush's, then
        // the frame's height and width.
        {META_OFFSETCLIPRGN, {1, 2}, {{META_INTERSECTCLIPRECT, {30, 30, 2, 2}}}},
        {META_EXCLUDECLIPRECT, {20, 20, 8, 8}},
        {META_INTERSECTCLIPRECT, {30, 30, 2, 2}},
        {META_SELECTCLIPREGION, {kWmfRegion}},
        {META_FILLREGION, {kWmfRegion, kWmfBrush}},
        {META_FRAMEREGION, {kWmfRegion, kWmfBrush, 2, 3}},
        {META_INVERTREGION, {kWmfRegion}},
        {META_PAINTREGION, {kWmfRegion}},
        {META_CREATEREGION, WmfRegion(8, 8, 24, 24)},

        // Objects.
        // An inside-frame pen 15 wide: style, width, no use, colour.
        {META_CREATEPENINDIRECT, {6, 15, 0, 0, 0x00FF}},
        // Style, colour, hatch.
        {META_CREATEBRUSHINDIRECT, {2, int16_t(0xFF00), 0, 3}},
        // Style and colour use, then the bitmap.
        {META_DIBCREATEPATTERNBRUSH, Cat({{5, 0}, dib})},
        {META_CREATEPATTERNBRUSH, Words16(Bitmap16(1, 18))},
        {META_CREATEFONTINDIRECT, WmfFont(10, 4, 300, 700, 0x0101)},
        // Version and count, then the entries.
        {META_CREATEPALETTE, {0x300, 2, 0x00FF, 0, 0, 0x00FF}},
        // The first entry and the count, then the entries.
        {META_SETPALENTRIES, {0, 2, -1, 0, 0x00FF, 0x00FF}},
        {META_ANIMATEPALETTE, {0, 2, -1, 0, 0x00FF, 0x00FF}},
        {META_RESIZEPALETTE, {8}},
        {META_SELECTPALETTE, {kWmfPalette}},
        {META_SELECTOBJECT, {kWmfPen}},
        {META_DELETEOBJECT, {kWmfBrush}},

        // Text: a length, the characters, the point.
        {META_TEXTOUT, {3, 0x2041, 0x0062, 4, 2}},
        // The point, length, options (opaque, clipped), the rectangle, the
        // characters, their advances.
        {META_EXTTEXTOUT, {4, 2, 3, 6, 2, 2, 30, 20, 0x2041, 0x0062, 6, 6, 6}},

        // Bitmaps: the operation (low word first) and the rectangles, the
        // source's before the picture's, height before width and y before x.
        {META_PATBLT, {0x0049, 0x005A, 20, 20, 4, 4}},
        {META_BITBLT, Cat({{0x0020, 0x00CC, 0, 0, 2, 2, 4, 4}, Words16(Bitmap16(24))})},
        {META_STRETCHBLT, Cat({{0x0046, 0x0066, 2, 2, 0, 0, 24, 24, 4, 4}, Words16(Bitmap16(24))})},
        {META_DIBBITBLT, Cat({{0x00CA, 0x00C0, 0, 0, 2, 2, 4, 4}, dib})},
        {META_DIBSTRETCHBLT, Cat({{0x0086, 0x00EE, 2, 2, 0, 0, 24, 24, 4, 4}, dib})},
        // Colour use, scans, the first scan, the source's y, x, height and
        // width, the picture's y and x.
        {META_SETDIBTODEV, Cat({{0, 2, 0, 0, 0, 2, 2, 4, 4}, dib})},
        // The operation, colour use, the source's height, width, y, x, the
        // picture's.
        {META_STRETCHDIB, Cat({{0x0020, 0x00CC, 0, 2, 2, 0, 0, 24, 24, 4, 4}, dib})},
    };
}

Bytes WmfPicture(const WmfSample& s, size_t& paramsAt)
{
    support::WmfWriter w(0, 0, kSize, kSize);
    w.Objects(kWmfFresh + 1);
    for (const auto& list : {&kWmfFirst, &s.before})
        for (const WmfRec& r : *list) Add(w, r);
    paramsAt = w.NextRecordAt() + 6;
    Add(w, {s.function, s.params});
    for (const WmfRec& r : kWmfAfter) Add(w, r);
    return w.File();
}

} // namespace

TEST(MetafileExtremes, EveryRecordPlaysWithEachWordAtItsExtremes)
{
    support::NeedGuiApplication();
    for (const EmfSample& s : EmfSamples()) {
        const std::string what = "EMF record " + std::to_string(static_cast<uint32_t>(s.type));
        size_t at = 0;
        const Bytes file = EmfPicture(s, at);
        PlayAtExtremes(FileFormat::Emf, file, at, s.fields.size(), what.c_str());
    }
    for (const WmfSample& s : WmfSamples()) {
        char what[32];
        std::snprintf(what, sizeof what, "WMF record %#06x", static_cast<unsigned>(s.function));
        size_t at = 0;
        const Bytes file = WmfPicture(s, at);
        PlayAtExtremes(FileFormat::Wmf, file, at, s.params.size(), what);
    }
}

// A brush's origin may be anywhere in 32 bits: its hatch is laid as from
// the origin a whole number of tiles nearer, both where a region is
// painted in the brush and where the pattern is copied.
//
// METAFILE_CASES_DUMP=FOLDER writes the pictures with the far origins into
// the folder.
TEST(MetafileExtremes, AFarBrushOriginLaysTheHatchAsANearOne)
{
    constexpr int32_t kLeast = std::numeric_limits<int32_t>::min(), kMost = std::numeric_limits<int32_t>::max();
    // An origin and the one a whole number of eight-pixel tiles from it
    // within the first tile.
    const struct {
        int32_t x, y, nearX, nearY;
    } origins[] = {{kLeast, 0, 0, 0}, {0, kLeast, 0, 0}, {kMost, kMost, 7, 7}, {kLeast + 3, kMost - 2, 3, 5}};
    const auto picture = [](int32_t x, int32_t y, bool copy) {
        support::EmfWriter w(kSize, kSize);
        w.Handles(2);
        Add(w, {EMR_SETBRUSHORGEX, {uint32_t(x), uint32_t(y)}});
        // A cross hatch, whose lines stand four and three pixels into the
        // tile.
        Add(w, {EMR_CREATEBRUSHINDIRECT, {1, 2, 0x00FF00, 4}});
        Add(w, {EMR_SELECTOBJECT, {1}});
        if (copy)
            Add(w, {EMR_BITBLT, Cat({kBounds, {0, 0, kSize, kSize, 0xF00021, 0, 0}, kIdentity, Words(6, 0)})});
        else
            Add(w, {EMR_PAINTRGN, Cat({kBounds, {kRegionBytes}, {32, 1, 1, 16, 0, 0, kSize, kSize, 0, 0, kSize, kSize}})});
        return w.File();
    };
    const auto pixels = [](const Bytes& file) {
        std::vector<uint8_t> bgra(kSize * kSize * 4);
        const ImageInfo info{kSize, kSize, FileFormat::Emf};
        EXPECT_EQ(metafile::PlayMetafile(FileFormat::Emf, file.data(), file.size(), info, bgra.data()),
                  metafile::Played::kDrawn);
        return bgra;
    };
    const char* dump = std::getenv("METAFILE_CASES_DUMP");
    int index = 0;
    for (const auto& o : origins)
        for (bool copy : {false, true}) {
            SCOPED_TRACE(testing::Message() << o.x << ", " << o.y << (copy ? ", copied" : ", painted"));
            const Bytes far = picture(o.x, o.y, copy);
            if (dump) {
                QFile file(QString(dump) + "/brush-origin-" + QString::number(index++) + ".emf");
                if (file.open(QIODevice::WriteOnly))
                    file.write(reinterpret_cast<const char*>(far.data()), qsizetype(far.size()));
            }
            EXPECT_TRUE(pixels(far) == pixels(picture(o.nearX, o.nearY, copy)));
        }
    // The near origins are told apart: the comparison sees the hatch move.
    EXPECT_FALSE(pixels(picture(0, 0, false)) == pixels(picture(7, 7, false)));
    EXPECT_FALSE(pixels(picture(0, 0, true)) == pixels(picture(3, 5, true)));
}
