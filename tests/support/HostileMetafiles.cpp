// The hostile metafiles of HostileMetafiles.h, written record by record.
#include "support/HostileMetafiles.h"

#include <cmath>
#include <vector>

#include "support/MetafileWriter.h"

namespace support {
namespace {

// The picture size most builders use, both for the file and for the clip and whole-picture
// rectangles.
constexpr uint32_t kWidth = 4096, kHeight = 2048;
// Record types.
constexpr uint32_t kIntersectClipRect = 30, kSaveDc = 33, kRestoreDc = 34, kSelectObject = 37, kCreatePen = 38,
                   kEllipse = 42, kRectangle = 43, kBeginPath = 59, kEndPath = 60, kFillPath = 62, kStrokePath = 64,
                   kWidenPath = 66, kSelectClipPath = 67, kExtSelectClipRgn = 75, kPolyline16 = 87, kPolyPolygon16 = 91;
// The mode word of the select-clip records: the new path or region replaces the clip.
constexpr uint32_t kRgnCopy = 5;

// Packs two 16-bit coordinates into one word, x low and y high; negative values keep their low 16
// bits, so Pair(3, -1) is 0xFFFF0003.
uint32_t Pair(int x, int y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; }

// Makes a clip of 1000 parallelogram teeth, each 2 pixels wide, starting 4 pixels apart at row 0
// and slanting one pixel right per row down to row 250; tooth 1 is (4,0), (6,0), (256,250),
// (254,250).
void Comb(EmfWriter& e)
{
    constexpr int kTeeth = 1000, kRows = 250;
    // The bounds, the polygon count and the total point count, then one point count per polygon,
    // then the points.
    std::vector<uint32_t> p = {0, 0, kWidth - 1, kRows, kTeeth, 4 * kTeeth};
    for (int i = 0; i < kTeeth; ++i) p.push_back(4);
    for (int i = 0; i < kTeeth; ++i) {
        const int x = 4 * i;
        for (uint32_t v : {Pair(x, 0), Pair(x + 2, 0), Pair(x + 2 + kRows, kRows), Pair(x + kRows, kRows)}) p.push_back(v);
    }
    // Selecting the closed path with copy mode turns the comb into the clip.
    e.Record(kBeginPath, {}).Record(kPolyPolygon16, p).Record(kEndPath, {}).Record(kSelectClipPath, {kRgnCopy});
}

// Each saved state intersects the clip from x = i + 1, so after 3 states the left edge has moved
// in to x = 3.
void NarrowInSavedStates(EmfWriter& e, int states)
{
    for (int i = 0; i < states; ++i)
        e.Record(kSaveDc, {}).Record(kIntersectClipRect, {uint32_t(i + 1), 0, kWidth, kHeight});
}

void WholePicture(EmfWriter& e) { e.Record(kRectangle, {0, 0, kWidth, kHeight}); }

} // namespace

Bytes CombClip()
{
    EmfWriter e(kWidth, kHeight);
    Comb(e);
    WholePicture(e);
    return e.File();
}

Bytes CombClipNarrowedInSavedStates(int states)
{
    EmfWriter e(kWidth, kHeight);
    Comb(e);
    NarrowInSavedStates(e, states);
    WholePicture(e);
    return e.File();
}

Bytes CombClipKeptInSavedStates(int states)
{
    EmfWriter e(kWidth, kHeight);
    Comb(e);
    // Here each intersection covers the whole picture, so the clip stays the comb while every
    // state still saves its own copy.
    for (int i = 0; i < states; ++i) e.Record(kSaveDc, {}).Record(kIntersectClipRect, {0, 0, kWidth, kHeight});
    WholePicture(e);
    return e.File();
}

// A polyline of 1,048,576 points stroked with a pen 200 wide, or widened into an outline and then
// filled.
Bytes WidePath(bool widen)
{
    EmfWriter e(kWidth, kHeight);
    e.Record(kCreatePen, {1, 0, 200, 0, 0x0000FF}).Record(kSelectObject, {1}).Handles(2);
    constexpr uint32_t kPoints = 1u << 20;
    std::vector<uint32_t> p = {0, 0, kWidth - 1, kHeight - 1, kPoints};
    // Points alternate between y 500 and y 1500 while x steps by 37 modulo 4096: i 0 to 3 give
    // (0,500), (37,1500), (74,500), (111,1500).
    for (uint32_t i = 0; i < kPoints; ++i) p.push_back(Pair(int(i * 37 % kWidth), int(i % 2 ? 1500 : 500)));
    e.Record(kBeginPath, {}).Record(kPolyline16, p).Record(kEndPath, {});
    // The fill and stroke records carry bounds of 0 to 4095 across and 0 to 2047 down.
    if (widen) e.Record(kWidenPath, {}).Record(kFillPath, {0, 0, kWidth - 1, kHeight - 1});
    else e.Record(kStrokePath, {0, 0, kWidth - 1, kHeight - 1});
    return e.File();
}

Bytes HugeEllipsesPath(bool widen)
{
    // Each ellipse's radius of a million pixels draws it in the most lines
    // an ellipse takes; its centre lies that far from the picture's middle,
    // so that its outline runs through the middle, at a turn of its own.
    constexpr uint32_t kSide = 256, kEllipses = 256;
    constexpr double kRadius = 1e6, kMiddle = kSide / 2.0;
    EmfWriter e(kSide, kSide);
    e.Record(kCreatePen, {1, 0, 200, 0, 0x0000FF}).Record(kSelectObject, {1}).Handles(2);
    e.Record(kBeginPath, {});
    for (uint32_t i = 0; i < kEllipses; ++i) {
        const double turn = 2 * M_PI * i / kEllipses;
        const double x = kMiddle + kRadius * std::cos(turn), y = kMiddle + kRadius * std::sin(turn);
        const auto at = [](double v) { return uint32_t(int32_t(std::lround(v))); };
        // at rounds to the nearest integer and keeps negative values as their two's-complement
        // word; ellipse 0 is centred at (1000128, 128) and gets bounds {128, -999872, 2000128,
        // 1000128}.
        e.Record(kEllipse, {at(x - kRadius), at(y - kRadius), at(x + kRadius), at(y + kRadius)});
    }
    e.Record(kEndPath, {});
    if (widen) e.Record(kWidenPath, {}).Record(kFillPath, {0, 0, kSide - 1, kSide - 1});
    else e.Record(kStrokePath, {0, 0, kSide - 1, kSide - 1});
    return e.File();
}

Bytes PatternBrushesAndColumnClip(int fourthRows, int brushes)
{
    constexpr uint32_t kCreateDibPatternBrush = 94;
    constexpr uint32_t kBitmapWidth = 8192, kColumns = 2000;
    EmfWriter e(kWidth, kHeight);
    // The row counts of the four brushes' bitmaps; only the fourth comes from the caller.
    const int rows[] = {4096, 4096, 4096, fourthRows};
    // At most four brushes are made, in slots 1 to 4, and none when brushes is 0 or less.
    for (int i = 0; i < brushes && i < 4; ++i) {
        // The slot and colour use, where the header and the bits lie in the
        // record and their sizes; a header of 8 bits a pixel, run-length
        // coded, two colours; then the bits: the end of the bitmap.
        std::vector<uint32_t> p = {uint32_t(i + 1), 0, 32, 48, 80, 4, 40, kBitmapWidth, uint32_t(rows[i]), 1 | 8 << 16, 1,
                                   2, 0, 0, 2, 0, 0x000000, 0xFFFFFF, 0x0100};
        e.Record(kCreateDibPatternBrush, p);
    }
    e.Handles(5);
    // A clip of 2000 columns, each one pixel wide and the full height, at every other x from 0 to
    // 3998.
    std::vector<uint32_t> p = {0, 0, kWidth - 1, kHeight - 1, kColumns, 4 * kColumns};
    for (uint32_t i = 0; i < kColumns; ++i) p.push_back(4);
    for (uint32_t i = 0; i < kColumns; ++i) {
        const int x = int(2 * i);
        for (uint32_t v : {Pair(x, 0), Pair(x + 1, 0), Pair(x + 1, kHeight), Pair(x, kHeight)}) p.push_back(v);
    }
    e.Record(kBeginPath, {}).Record(kPolyPolygon16, p).Record(kEndPath, {}).Record(kSelectClipPath, {kRgnCopy});
    // Twenty 50x50 squares in the band from y 100 to 150, 100 pixels apart, drawn through the
    // column clip.
    for (uint32_t i = 0; i < 20; ++i) e.Record(kRectangle, {100 * i, 100, 100 * i + 50, 150});
    return e.File();
}

Bytes RegionHeldByManyStates(int states)
{
    // Squares of four pixels every eight, 512 across and 256 down: no two
    // of them make one rectangle.
    constexpr uint32_t kAcross = 512, kDown = 256, kCount = kAcross * kDown;
    // The region data size (a 32-byte header plus 16 bytes for each of the 131072 rectangles) and
    // the mode, then the header: its size, type, rectangle count, data bytes and bounds.
    std::vector<uint32_t> p = {32 + 16 * kCount, kRgnCopy, 32, 1, kCount, 16 * kCount, 0, 0, kWidth, kHeight};
    for (uint32_t y = 0; y < kDown; ++y)
        for (uint32_t x = 0; x < kAcross; ++x)
            for (uint32_t v : {8 * x, 8 * y, 8 * x + 4, 8 * y + 4}) p.push_back(v);
    EmfWriter e(kWidth, kHeight);
    e.Record(kExtSelectClipRgn, p);
    NarrowInSavedStates(e, states);
    // Restoring with -1 goes back one state, to the most recently saved one, while the earlier
    // saved states still hold their copies.
    e.Record(kRestoreDc, {uint32_t(-1)});
    WholePicture(e);
    return e.File();
}

// Like RegionHeldByManyStates, but the clip that every saved state holds is the comb path.
Bytes CombClipHeldByManyStates(int states)
{
    EmfWriter e(kWidth, kHeight);
    Comb(e);
    NarrowInSavedStates(e, states);
    e.Record(kRestoreDc, {uint32_t(-1)});
    WholePicture(e);
    return e.File();
}

} // namespace support
