#pragma once
// The drawing state of GdiDevice, shared by its files: what a saved state
// holds, and the helpers each part of the drawing uses.

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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
    // In the picture's pixels; null where there is none.
    std::shared_ptr<const HeldRegion> clip, meta;
    Point position;
};

class GdiDevice::HeldRegion {
public:
    HeldRegion(QRegion region, size_t& held) : region_(std::move(region)), held_(held)
    {
        held_ += static_cast<size_t>(region_.rectCount());
    }
    ~HeldRegion() { held_ -= static_cast<size_t>(region_.rectCount()); }
    HeldRegion(const HeldRegion&) = delete;
    HeldRegion& operator=(const HeldRegion&) = delete;
    const QRegion& Region() const { return region_; }

private:
    const QRegion region_;
    size_t& held_;
};

// Pixels of the picture a drawing covers, as a mask: 255 covered, 0 not.
struct GdiDevice::Coverage {
    QRect box;    // in the picture's pixels
    QImage mask;  // Format_Grayscale8, box's size
};

// The clip the states give, as the drawing uses it until it changes: the
// region, and where it is made of many rectangles, a mask of the pixels
// within its bounds, made when first asked for.
struct GdiDevice::ClipCache {
    bool valid = false;
    std::optional<QRegion> region;
    std::vector<uint8_t> outside;  // a row of the picture's width, nothing drawn
    // Too many rectangles for the painter to hold: it is given the bounds,
    // and puts back what it drew outside the region.
    bool complex = false;
    QRect bounds;
    std::unique_ptr<Coverage> mask;  // of the bounds
};

// The painter set for one drawing that may touch box (the picture's
// pixels), with the clip and, where rop2, the binary raster operation;
// within narrows the clip for this drawing alone (text cut to its
// rectangle). The toolkit's painter holds a clip region at a cost of its
// rectangles times the rows it spans; one past kPainterClipSpans is given
// the painter as its bounds alone, and whatever the painter draws there
// outside the clip is put back when the drawing ends.
class GdiDevice::Painting {
public:
    Painting(GdiDevice& device, const QRectF& box, bool rop2, const std::optional<QRegion>& within = std::nullopt);
    ~Painting();
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    QPainter& operator*() const { return painter_; }
    QPainter* operator->() const { return &painter_; }

private:
    GdiDevice& device_;
    QPainter& painter_;
    QRect kept_;                    // the pixels to put back outside the clip
    QImage before_;                 // as they were
    std::optional<QRegion> within_;  // the narrower clip, where one was given
    QImage inside_;                 // its pixels among the kept ones
};

// The outlines of glyphs, each as the toolkit gives it for a font at the
// size outlines are taken at, its origin at (0, 0). Asked for an outline,
// the toolkit lays the glyph out and loads it from the font again, hinted
// at the font's own units whatever the font's hinting preference says,
// which costs far more than drawing the outline; so each is asked for
// once and kept for the rest of the picture. A picture's text is bounded
// by its bytes, and what is kept is bounded as well: past the bound an
// outline is taken each time it is drawn, as it would be without them.
class GdiDevice::GlyphOutlines {
public:
    QPainterPath Of(const QFont& font, const QString& glyph);

private:
    // The font as drawn, whatever in it shapes the outline, and the glyph's
    // characters.
    QHash<std::pair<QFont, QString>, QPainterPath> held_;
    size_t elements_ = 0;  // of the outlines held
};

// The glyphs and the points and curves of their outlines held at once.
inline constexpr qsizetype kMaxHeldOutlines = 16384;
inline constexpr size_t kMaxHeldOutlineElements = size_t{1} << 20;

// The toolkit's painter holds a region as its clip at a cost of this many
// spans of 8 bytes or fewer (its rectangles times the rows they span).
inline constexpr int64_t kPainterClipSpans = int64_t{1} << 20;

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

// Where a pixel falls along one side of a brush's tile of n pixels laid from
// the brush's origin: worked out in 64 bits, as a record may put the origin
// anywhere in 32.
inline int TileOffset(int pixel, int origin, int n)
{
    const int64_t d = (int64_t{pixel} - origin) % n;
    return static_cast<int>(d < 0 ? d + n : d);
}

// The pixels of the box (in the picture's pixels) that figures in the
// picture's pixels fill by the rule, those whose centres lie inside: for
// each row from the first they reach to the last, onRow(y, runs) with the
// row's runs [from, to) in order, none where it has none. False where
// onRow stopped it by returning false.
bool ScanFigures(const std::vector<Figure>& figures, Qt::FillRule rule, const QRect& box,
                 const std::function<bool(int y, const std::vector<std::pair<int, int>>& runs)>& onRow);
// The same as a region of the picture; nullopt where it would pass
// kMaxRegionRects.
std::optional<QRegion> RegionOfFigures(const std::vector<Figure>& figures, Qt::FillRule rule, const QRect& picture);
// The same marked (255) on a mask of Format_Grayscale8 whose first pixel is
// the picture's origin, what it marked before kept.
void CoverFigures(const std::vector<Figure>& figures, Qt::FillRule rule, QImage& mask, QPoint origin);

// The picture's pixels of a logical rectangle, its right and bottom
// outside: where the mapping keeps the axes apart, from corner to corner,
// else the shape its corners make.
std::optional<QRegion> RectangleRegion(const QTransform& t, double left, double top, double right, double bottom,
                                       const QRect& picture);

} // namespace image::metafile
