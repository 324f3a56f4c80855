#pragma once
// A device context as the platform's drawing keeps one, over a picture of
// our own: the records of a WMF or an EMF are played onto it as calls of
// the drawing they were recorded from, in logical units, and it draws them
// with the toolkit's painter (shapes, lines and fills unsmoothed, text with
// the toolkit's fonts) and with loops of its own (bitmaps and their raster
// operations, gradients, flood fills).
//
// Shapes are kept to the picture and a margin before the painter sees them,
// so that no coordinate a file gives makes it work outside the picture, and
// what the painter is handed is bounded by the picture whatever the records
// say: a clip of many rectangles is kept by the device itself, a long wide
// stroke is drawn a piece at a time. What the drawing states hold is
// bounded too; a picture that would pass such a bound is refused.

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/metafile/Dib.h"
#include "platform/image/metafile/Gdi.h"

namespace image::metafile {

// The table of objects the records create, select and delete.
class ObjectTable {
public:
    void SetSize(size_t count) { slots_.assign(count, Object{}); }
    // The lowest empty slot takes the object (WMF); false when none is empty.
    bool AddToFirstEmpty(Object object);
    // The slot named takes the object (EMF); false past the table.
    bool Put(uint32_t index, Object object);
    // The object in the slot; null when the slot is empty or past the table.
    const Object* At(uint32_t index) const;
    Object* At(uint32_t index);
    void Remove(uint32_t index);

private:
    std::vector<Object> slots_;
};

// A vertex of a gradient: where it is, in logical units, and its colour, 16
// bits a channel.
struct GradientVertex {
    double x = 0, y = 0;
    uint16_t red = 0, green = 0, blue = 0, alpha = 0;
};

class GdiDevice {
public:
    // Draws onto canvas, a picture of Format_RGB32, black.
    explicit GdiDevice(QImage& canvas);
    ~GdiDevice();
    GdiDevice(const GdiDevice&) = delete;
    GdiDevice& operator=(const GdiDevice&) = delete;

    // How the records' device units come to the picture. A placeable WMF is
    // drawn as the platform's picture renderer draws one: its box is the
    // window of an anisotropic mapping whose viewport is the picture. An
    // EMF's device units are its reference device's pixels, which toPicture
    // takes to the picture's; millimetres give the fixed mapping modes'
    // units in them.
    void MapPlaceableBox(int left, int top, int right, int bottom);
    void MapReferenceDevice(const QTransform& toPicture, double pixelsPerMillimetreX, double pixelsPerMillimetreY);

    ObjectTable& Objects() { return objects_; }
    // Selects the object of the table's slot: a pen, brush or font; a
    // region is selected as the clip region. Palettes are selected by
    // SelectPalette.
    void SelectObject(uint32_t index);
    void SelectStockObject(uint32_t stock);
    void SelectPalette(uint32_t index);
    void SelectStockPalette();
    // The colours of the palette selected, for bitmaps whose colour tables
    // index it.
    const std::vector<ColorRef>& PaletteColours() const;

    // The drawing state.
    void SaveDC();
    void RestoreDC(int32_t which);
    void SetMapMode(int mode);
    void SetWindowOrg(double x, double y);
    void SetWindowExt(double x, double y);
    void SetViewportOrg(double x, double y);
    void SetViewportExt(double x, double y);
    void OffsetWindowOrg(double dx, double dy);
    void OffsetViewportOrg(double dx, double dy);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const Xform& xform);
    // mode: 1 identity, 2 the given transform before the world's, 3 after
    // it, 4 in its place.
    void ModifyWorldTransform(const Xform& xform, uint32_t mode);
    void SetBkColor(ColorRef colour);
    void SetBkMode(int mode);
    void SetTextColor(ColorRef colour);
    void SetTextAlign(uint32_t align);
    void SetPolyFillMode(int mode);
    void SetRop2(int rop2);
    void SetStretchBltMode(int mode);
    void SetArcDirection(int direction);
    void SetMiterLimit(double limit);
    void SetBrushOrg(int x, int y);
    void SetTextCharExtra(double extra);
    void SetTextJustification(double extra, int breaks);
    void SetLayout(uint32_t layout);

    // Lines and shapes, drawn or, between BeginPath and EndPath, added to
    // the path.
    void MoveTo(Point p);
    void LineTo(Point p);
    void Polyline(const std::vector<Point>& points);
    void PolylineTo(const std::vector<Point>& points);
    void PolyPolyline(const std::vector<std::vector<Point>>& lines);
    void Polygon(const std::vector<Point>& points);
    void PolyPolygon(const std::vector<std::vector<Point>>& polygons);
    void PolyBezier(const std::vector<Point>& points);
    void PolyBezierTo(const std::vector<Point>& points);
    // types: 6 move to, 2 line to, 4 Bézier to, each with 1 to close the
    // figure after it.
    void PolyDraw(const std::vector<Point>& points, const std::vector<uint8_t>& types);
    void Rectangle(double left, double top, double right, double bottom);
    void RoundRect(double left, double top, double right, double bottom, double width, double height);
    void Ellipse(double left, double top, double right, double bottom);
    void Arc(double left, double top, double right, double bottom, Point start, Point end);
    void ArcTo(double left, double top, double right, double bottom, Point start, Point end);
    void Chord(double left, double top, double right, double bottom, Point start, Point end);
    void Pie(double left, double top, double right, double bottom, Point start, Point end);
    void AngleArc(Point centre, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(Point p, ColorRef colour);
    // surface: fill what has the colour; else fill up to a border of it.
    void FloodFill(Point p, ColorRef colour, bool surface);

    // Paths.
    void BeginPath();
    void EndPath();
    void CloseFigure();
    void AbortPath();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void FlattenPath();
    void WidenPath();
    void SelectClipPath(int mode);

    // Clipping.
    void IntersectClipRect(double left, double top, double right, double bottom);
    void ExcludeClipRect(double left, double top, double right, double bottom);
    void OffsetClipRgn(double dx, double dy);
    // region in the picture's pixels; none with RGN_COPY makes the whole
    // picture the clip again.
    void SelectClipRegion(const std::optional<QRegion>& region, int mode);
    void SetMetaRgn();
    // Regions as records give them: an EMF's in its reference device's
    // units, a WMF's in logical units; in the picture's pixels. Nullopt where
    // the rectangles are past kMaxRegionRects.
    std::optional<QRegion> ReferenceRegion(const std::vector<QRect>& rects) const;
    std::optional<QRegion> PictureRegion(const LogicalRegion& region) const;
    // A clip region that would pass kMaxRegionRects: the picture is refused
    // rather than drawn without the clip.
    void ClipRegionPastBound() { pastBound_ = DrawingBound::kClipRegion; }
    // A shape of more points than kMaxPolygonPoints, or a path past
    // kMaxPathPoints: the picture is refused rather than drawn without it.
    void ShapePastBound() { pastBound_ = DrawingBound::kShapePoints; }
    void FillRegion(const QRegion& region, const Brush& brush);
    void FrameRegion(const QRegion& region, const Brush& brush, double width, double height);
    void PaintRegion(const QRegion& region);
    void InvertRegion(const QRegion& region);

    // Text at reference (logical units), or at the current position where
    // the alignment says so. rect: the opaque or clipping rectangle; dx: an
    // advance for each character in logical units (pairs of x and y with
    // ETO_PDY), or none for the font's own.
    struct Text {
        Point reference;
        uint32_t options = 0;
        std::optional<std::array<double, 4>> rect;
        std::vector<double> dx;
    };
    void TextOutWide(const Text& text, const std::u16string& chars);
    // Narrow characters are read in the code page of the font's character
    // set; dx then has an entry for each byte.
    void TextOutNarrow(const Text& text, const std::string& bytes);

    // Bitmaps. The source rectangle is in the bitmap's pixels, its top row
    // 0; rop is the ternary raster operation's index (the third byte of the
    // code). A source that lies outside the bitmap draws nothing there.
    struct Source {
        const Dib* dib = nullptr;
        double x = 0, y = 0, width = 0, height = 0;
        // A monochrome bitmap of the device's own kind, whose 0 bits take the
        // text colour and 1 bits the background colour.
        bool dcColours = false;
    };
    void PatBlt(double x, double y, double width, double height, uint8_t rop);
    void StretchBlt(double x, double y, double width, double height, const Source& source, uint8_t rop);
    // Where the mask's bit is 1 the foreground operation draws, where it is
    // 0 the background one.
    void MaskBlt(double x, double y, double width, double height, const Source& source, const Dib* mask, int maskX,
                 int maskY, uint8_t foreground, uint8_t background);
    // The source onto the parallelogram of the three corners (top left, top
    // right, bottom left), where the mask's bit is 1 (everywhere without
    // one).
    void PlgBlt(const std::array<Point, 3>& corners, const Source& source, const Dib* mask, int maskX, int maskY);
    void TransparentBlt(double x, double y, double width, double height, const Source& source, ColorRef transparent);
    // constantAlpha over the whole source; sourceAlpha: the source's own
    // alpha, premultiplied, as well.
    void AlphaBlend(double x, double y, double width, double height, const Source& source, uint8_t constantAlpha,
                    bool sourceAlpha);
    // The source at its own size in device units, its top left at (x, y).
    void SetDIBitsToDevice(double x, double y, const Source& source);
    // mode: 0 rectangles shaded across, 1 rectangles shaded down, 2
    // triangles; mesh: two vertex indices a rectangle, three a triangle.
    void GradientFill(const std::vector<GradientVertex>& vertices, const std::vector<uint32_t>& mesh, uint32_t mode);

    // Every pixel of the canvas made opaque, as the picture's are.
    void Finish();

    // Which bound a record would have passed, asking for more than the
    // drawing may hold: the picture is then refused, and the rest of its
    // records are not played.
    DrawingBound PastBound() const { return pastBound_; }
    // A pattern's bitmap for the objects to hold, counted against
    // kMaxHeldBitmapPixels until the last holder lets it go; null, and the
    // picture past that bound, where it would pass it.
    std::shared_ptr<const Dib> HoldBitmap(Dib&& dib);

    // The drawing state a save keeps, and the path being built
    // (GdiDevice_state.h).
    struct State;
    struct PathState;

private:

    // Where logical units come to the picture.
    QTransform Transform() const;
    QPointF ToPicture(Point p) const;
    // To whole pixels: the boxes of shapes, pixels, text's reference.
    QPointF ToPictureRounded(Point p) const;
    // To the sixteenths of a pixel the platform keeps for the points of
    // lines and polygons, whose curves in fine units would otherwise come
    // out as staircases.
    QPointF ToPictureSixteenths(Point p) const;
    bool ToPictureAxisAligned() const;
    double PenWidthPixels() const;
    // The ends, joins and miter limit of the pen in the state, for a pen
    // wider than a pixel.
    void ShapeWidePen(QPen& q) const;
    double InsideFrame() const;

    // The figures of a shape, drawn or added to the path.
    void Emit(std::vector<Figure> figures, bool fill, bool stroke);
    void AddToCurrentFigure(const std::vector<QPointF>& points);
    void DrawFigures(const std::vector<Figure>& figures, bool fill, bool stroke);
    void FillFigures(const std::vector<Figure>& figures, const Brush& brush, int fillMode);
    void StrokeFigures(const std::vector<Figure>& figures);
    void StartLine(Point from);
    std::vector<QPointF> ArcPoints(double left, double top, double right, double bottom, Point start, Point end) const;
    void ArcShape(double left, double top, double right, double bottom, Point start, Point end, int kind);
    std::vector<Point> BezierToPoints(QPointF from, const std::vector<Point>& controls) const;

    // Clipping (GdiDevice_clip.cpp). The painter is set for each drawing by
    // a Painting; the clip the states give is kept as a region, and as a
    // mask of its pixels for the loops of our own.
    class Painting;
    struct ClipCache;
    const std::optional<QRegion>& EffectiveClip() const;
    QRegion ClipOrPicture() const;
    // Whether the clip lets a pixel of the picture be drawn.
    bool ClipContains(int x, int y) const;
    // The clip's pixels along row y of the picture, from x = 0: null where
    // the clip lets the whole row be drawn.
    struct Coverage;
    const uint8_t* ClipRow(int y) const;
    void ClipChanged();
    void CombineClip(const QRegion& region, int mode);
    // A region for a state to hold; null, and the picture past its bound,
    // where it would take the regions held past kMaxHeldClipRectangles.
    class HeldRegion;
    std::shared_ptr<const HeldRegion> Hold(QRegion region);
    // The pixels of coverage drawn in the brush by the binary raster
    // operation, within the clip.
    void DrawCoverage(const Coverage& coverage, const Brush& brush);
    // The brush as a row of pixels is drawn in it; nullopt where it draws
    // nothing.
    struct SpanBrush {
        QImage tile;  // Format_ARGB32 or Format_RGB32; null for one colour
        uint32_t solid = 0;
        bool copy = false;    // the colour replaces the pixel
        bool opaque = false;  // no pixel of the tile is transparent
        // The binary raster operation: the bits of its result where the
        // colour's bit and the picture's are 0 and 0, 0 and 1, 1 and 0, 1
        // and 1, all of them or none.
        std::array<uint32_t, 4> rop{};
    };
    static uint32_t ApplyRop(const std::array<uint32_t, 4>& rop, uint32_t colour, uint32_t pixel)
    {
        return (~colour & ~pixel & rop[0]) | (~colour & pixel & rop[1]) | (colour & ~pixel & rop[2]) |
               (colour & pixel & rop[3]) | 0xFF000000u;
    }
    std::optional<SpanBrush> SpanBrushOf(const Brush& brush) const;
    // The pixels of row y from from to to (outside) in the brush, within the
    // clip; where covered is given, only those it marks (covered[0] is from's).
    void DrawSpan(const SpanBrush& brush, int y, int from, int to, const uint8_t* covered);
    // Lines a pixel wide in the pen's brush, within the clip: dashes in
    // pixels, their gaps in gap (nothing where null).
    void DrawThinLines(const std::vector<Figure>& lines, const std::vector<double>& dashes, const SpanBrush& pen,
                       const SpanBrush* gap);
    // The pixels of box the pen covers along the figures.
    Coverage StrokeCoverage(const std::vector<Figure>& figures, const QPen& pen, const QRect& box) const;
    // The pixels of box the region holds.
    static Coverage RegionCoverage(const QRegion& region, const QRect& box);
    QBrush BrushOf(const Brush& brush) const;
    QColor Colour(ColorRef colour) const;
    uint32_t Rgb(ColorRef colour) const;

    void DrawText(const Text& text, const std::u16string& chars, const std::vector<size_t>& unitsOfChars,
                  const std::vector<double>& advances);
    // The outlines of the glyphs drawn from them, kept for the rest of the
    // picture.
    class GlyphOutlines;

    // The picture's pixels a copy touches, with its source mapped onto them:
    // the rectangle (x, y, width, height) as the mapping places it, or the
    // parallelogram of three corners in the picture's pixels.
    struct SourceArea;
    static SourceArea SourceAreaOf(const Source& source, double width, double height);
    struct BlitMapping;
    bool MapBlit(double x, double y, double width, double height, const Source& source, BlitMapping& out) const;
    bool MapParallelogram(QPointF p0, QPointF p1, QPointF p2, double sx, double sy, double sw, double sh,
                          const SourceArea& readable, BlitMapping& out) const;
    template <class PerPixel>
    void ForEachBlitPixel(const BlitMapping& mapping, PerPixel&& perPixel);
    // The brush's colour at each pixel, as the raster operations read it.
    struct Pattern;
    Pattern PatternOf(const Brush& brush) const;
    void Blit(const BlitMapping& mapping, const Source& source, uint8_t rop, const Dib* mask, int maskX, int maskY,
              uint8_t background);

    QImage& canvas_;
    uint32_t* pixels_;
    int width_, height_;
    QRectF reach_;  // the picture and a margin: what the painter is given
    std::unique_ptr<QPainter> painter_;
    bool painterClipSet_ = false;
    std::unique_ptr<ClipCache> clipCache_;
    std::unique_ptr<GlyphOutlines> glyphOutlines_;
    // The tile of the last pattern brush drawn, by its bitmap and the
    // colours a monochrome one takes.
    struct PatternTile {
        std::weak_ptr<const Dib> dib;
        bool dcColours = false;
        uint32_t zero = 0, one = 0;
        QImage tile;
    };
    mutable PatternTile patternTile_;
    // The rectangles of the clip regions the states hold, each region once;
    // before the states, which give theirs back as they go.
    size_t heldRegionRects_ = 0;
    // The pixels of the bitmaps held, each bitmap once; before the objects
    // and the states, which give theirs back as they go.
    size_t heldBitmapPixels_ = 0;
    DrawingBound pastBound_ = DrawingBound::kNone;
    ObjectTable objects_;
    std::unique_ptr<State> state_;
    std::vector<std::unique_ptr<State>> saved_;
    // The path is the device's alone: a saved state does not hold it, so
    // that saving costs the same whatever the path holds.
    std::unique_ptr<PathState> path_;
    QTransform playback_;
    double pixelsPerMmX_ = 96 / 25.4, pixelsPerMmY_ = 96 / 25.4;
};

} // namespace image::metafile
