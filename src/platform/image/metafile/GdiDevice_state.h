#pragma once
// The drawing state of GdiDevice, shared by its files: what a saved state
// holds, and the helpers each part of the drawing uses.

#include <QPainter>

#include <cmath>
#include <optional>

#include "platform/image/metafile/GdiDevice.h"

namespace image::metafile {

struct GdiDevice::PathState {
    std::vector<Figure> figures;  // in the picture's pixels
    bool open = false;            // between BeginPath and EndPath
    bool defined = false;         // ended, ready to fill, stroke or clip by
    bool figureOpen = false;      // the last figure takes the lines that follow
    size_t points = 0;
};

struct GdiDevice::State {
    int mapMode = MM_TEXT;
    double windowX = 0, windowY = 0, windowW = 1, windowH = 1;
    double viewportX = 0, viewportY = 0, viewportW = 1, viewportH = 1;
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    std::shared_ptr<Palette> palette;
    ColorRef text = 0, background = 0xFFFFFF;
    int bkMode = OPAQUE;
    uint32_t textAlign = 0;
    int fillMode = ALTERNATE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    double miterLimit = 10;
    int brushX = 0, brushY = 0;
    double charExtra = 0, justifyExtra = 0;
    int justifyBreaks = 0;
    uint32_t layout = 0;
    std::optional<QRegion> clip, meta;  // in the picture's pixels
    Point position;
};

// The stock objects.
Pen StockPen(uint32_t stock);
Brush StockBrush(uint32_t stock);
Font StockFont(uint32_t stock);
std::shared_ptr<Palette> DefaultPalette();

// The composition that draws a binary raster operation; nullopt for the one
// that leaves the picture as it is.
std::optional<QPainter::CompositionMode> CompositionOf(int rop2);

// A value as a whole number of pixels, halves away from nought.
inline double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A region of the picture from figures in its pixels, filled by the rule;
// nullopt where it would pass kMaxRegionRects.
std::optional<QRegion> RegionOfFigures(const std::vector<Figure>& figures, Qt::FillRule rule, const QRect& picture);

} // namespace image::metafile
