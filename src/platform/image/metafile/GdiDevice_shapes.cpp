// Lines, shapes and paths: each shape becomes figures in the picture's
// pixels, placed as the platform places them, and those are filled with the
// brush and outlined with the pen, or added to the path being built.
//
// Where the mapping keeps the axes apart, a shape's box is taken to whole
// pixels first and the shape built on them, as the platform does: a
// rectangle's outline runs through its box's first and last pixels, the
// right and bottom edges outside, and its filling covers the pixels whose
// centres lie inside that outline, one short of the right and bottom where
// no pen draws. A pixel's centre lies at its whole coordinates: shapes and
// wide pens' outlines cover the pixels whose centres they hold, and a line
// a pixel wide lights the pixels nearest it, as the platform's do.
#include <QPainterPath>

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"
#include "platform/image/metafile/Geometry.h"

namespace image::metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A widened path is traced on a mask of the picture and this margin round
// it: a pen that strokes the outline later shows the mask's edges only
// where it is twice as wide.
constexpr int kWidenMargin = 64;

// Points of a line or polygon that fall on the same sixteenth of a pixel
// are one point.
void AddPoint(std::vector<QPointF>& to, QPointF p)
{
    if (to.empty() || to.back() != p) to.push_back(p);
}

// The pen's style without its other bits.
uint32_t StyleOf(const Pen& pen) { return pen.style & PS_STYLE_MASK; }

QPolygonF PolygonOf(const std::vector<QPointF>& points) { return QPolygonF(QList<QPointF>(points.begin(), points.end())); }

// The parametric angle of the ellipse (radii rx, ry about c) where the ray
// from c through p meets it, the y axis pointing up.
double AngleTowards(QPointF c, double rx, double ry, QPointF p)
{
    const double dx = p.x() - c.x(), dy = c.y() - p.y();
    if (dx == 0 && dy == 0) return 0;
    return std::atan2(dy / std::max(ry, 1e-9), dx / std::max(rx, 1e-9));
}

} // namespace

double GdiDevice::PenWidthPixels() const
{
    // Nought stands for a pen of one pixel whatever the mapping: the
    // cosmetic pens, and pens of no width.
    const Pen& pen = state_->pen;
    if (pen.extended && !(pen.style & PS_GEOMETRIC)) return 0;
    if (pen.width <= 0) return 0;
    const QTransform t = Transform();
    const QPointF v = t.map(QPointF(pen.width, 0)) - t.map(QPointF(0, 0));
    const double w = std::hypot(v.x(), v.y());
    if (!std::isfinite(w)) return 0;
    // A pen wider than the picture's reach covers it wherever it runs near.
    const double most = 4.0 * std::max(width_, height_) + 16;
    // An old pen is a whole number of pixels wide; an extended one keeps
    // the sixteenths the platform keeps of points, so that a width a
    // frame's rounding left a hair past two pixels stays two.
    const double rounded = RoundHalfAway(pen.extended ? w * 16 : w) / (pen.extended ? 16 : 1);
    return rounded <= 1 ? 0 : std::min(rounded, most);
}

void GdiDevice::ShapeWidePen(QPen& q) const
{
    // An old pen's ends and joins are round; an extended pen says its own.
    const Pen& pen = state_->pen;
    if (!pen.extended) {
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
        return;
    }
    const uint32_t cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
    q.setCapStyle(cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : cap == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap);
    q.setJoinStyle(join == PS_JOIN_BEVEL ? Qt::BevelJoin : join == PS_JOIN_MITER ? Qt::MiterJoin : Qt::RoundJoin);
    q.setMiterLimit(state_->miterLimit);
}

double GdiDevice::InsideFrame() const
{
    // An inside-frame pen keeps its width within a shape's box.
    if (StyleOf(state_->pen) != PS_INSIDEFRAME) return 0;
    return std::max(0.0, (PenWidthPixels() - 1) / 2);
}

void GdiDevice::Emit(std::vector<Figure> figures, bool fill, bool stroke)
{
    PathState& path = *path_;
    if (path.open) {
        for (Figure& f : figures) {
            if (f.points.empty()) continue;
            if (path.points + f.points.size() > kMaxPathPoints) {
                ShapePastBound();
                break;
            }
            path.points += f.points.size();
            path.figures.push_back(std::move(f));
        }
        path.figureOpen = false;
        return;
    }
    DrawFigures(figures, fill, stroke);
}

void GdiDevice::AddToCurrentFigure(const std::vector<QPointF>& points)
{
    // Lines that go on from the current position: in a path they extend the
    // figure the position ends, or begin one there.
    PathState& path = *path_;
    if (path.open) {
        if (path.points + points.size() + 1 > kMaxPathPoints) {
            ShapePastBound();
            return;
        }
        if (!path.figureOpen || path.figures.empty()) {
            path.figures.push_back(Figure{{ToPictureSixteenths(state_->position)}, false});
            ++path.points;
            path.figureOpen = true;
        }
        std::vector<QPointF>& to = path.figures.back().points;
        for (const QPointF& p : points) AddPoint(to, p);
        path.points += points.size();
        return;
    }
    Figure f{{ToPictureSixteenths(state_->position)}, false};
    for (const QPointF& p : points) AddPoint(f.points, p);
    DrawFigures({std::move(f)}, false, true);
}

void GdiDevice::DrawFigures(const std::vector<Figure>& figures, bool fill, bool stroke)
{
    if (fill) FillFigures(figures, state_->brush, state_->fillMode);
    if (stroke) StrokeFigures(figures);
}

void GdiDevice::FillFigures(const std::vector<Figure>& figures, const Brush& brush, int fillMode)
{
    if (brush.style == BS_NULL || !CompositionOf(state_->rop2)) return;
    // A shape's pixels are those whose centres it holds, found as a clip
    // path's are, so that a path filled and the same path as the clip
    // cover the same pixels.
    std::vector<Figure> shape;
    QRectF bounds;
    for (const Figure& f : figures) {
        if (f.points.size() < 3) continue;
        std::vector<QPointF> cut = CutPolygon(f.points, reach_);
        if (cut.size() < 3) continue;
        bounds |= PolygonOf(cut).boundingRect();
        shape.push_back(Figure{std::move(cut), true});
    }
    const QRect box = bounds.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(0, 0, width_, height_);
    const std::optional<SpanBrush> b = SpanBrushOf(brush);
    if (shape.empty() || box.isEmpty() || !b) return;
    // A row's runs do not overlap: each pixel meets the raster operation
    // once.
    ScanFigures(shape, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill, box,
                [&](int y, const std::vector<std::pair<int, int>>& runs) {
                    for (const auto& [from, to] : runs) DrawSpan(*b, y, from, to, nullptr);
                    return true;
                });
}

namespace {

// A line as the pen draws it: a closed figure is drawn round, its joins at
// every corner.
using Line = Figure;

// The pixels a wide pen covers along a line: the toolkit's stroker gives
// the outline, and its pixels are found as a shape's are, by their centres
// (the toolkit's own fill of an outline of thousands of short segments can
// leave a pixel out where their joins overlap).
//
// The stroker holds the whole outline of what it strokes, a few kilobytes
// for each point and each dash; a line whose outline would hold more than
// this many of them together is taken in pieces of at most this many, each
// overlapping the next by one segment so that every join is there, the
// dashes going on where the piece before left them. A segment that holds
// more dashes than half a piece may is cut along its length into parts
// that hold at most that many. Where two pieces meet, the end of the first
// takes the pen's cap: it lies within the joins of round pens and of
// flat-ended ones, and elsewhere within half the pen's width of the line.
constexpr double kStrokePieceCost = 4096;

double SegmentLength(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

std::vector<Figure> FiguresOf(const QPainterPath& outline)
{
    std::vector<Figure> figures;
    for (const QPolygonF& polygon : outline.toSubpathPolygons())
        figures.push_back(Figure{std::vector<QPointF>(polygon.begin(), polygon.end()), true});
    return figures;
}

// What a segment of the length given adds to the outline: its end point,
// and the dashes along it. A line's first point counts one.
struct StrokeCost {
    explicit StrokeCost(const QPen& pen)
    {
        const QList<qreal> dashes = pen.dashPattern();
        double period = 0;
        for (qreal d : dashes) period += d;
        period *= pen.widthF();
        if (period > 0) dashesPerPixel = static_cast<double>(dashes.size() / 2) / period;
    }
    double Of(double length) const { return 1 + length * dashesPerPixel; }
    double dashesPerPixel = 0;
};

// The outline of an open line. The stroker takes a line that ends where it
// began as closed, joining its ends where the pen's caps belong: such a
// line is stroked in two pieces, cut on its last segment (or, where that
// is shorter than half the pen, its first) where neither piece's cap there
// reaches past the segment, the dashes going on across the cut.
std::vector<Figure> OpenOutline(QPainterPathStroker& stroker, const QPointF* points, size_t count)
{
    const auto stroke = [&](const QPointF* from, size_t n) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(from, from + n)));
        return FiguresOf(stroker.createStroke(path));
    };
    if (count < 3 || points[0] != points[count - 1]) return stroke(points, count);
    const double half = stroker.width() / 2;
    const bool flat = stroker.capStyle() == Qt::FlatCap;
    // Where along a segment of this length the cut lies, as a share of it
    // from the end that joins the rest of the line: half the pen or more
    // from that end, and short of the other; nullopt where no point is.
    const auto cutAt = [&](double length) -> std::optional<double> {
        if (flat || half < length / 2) return 0.5;
        if (half < length) return half / length;
        return std::nullopt;
    };
    const QPointF a = points[count - 2], b = points[count - 1];
    const double lastLength = SegmentLength(a, b), firstLength = SegmentLength(points[0], points[1]);
    std::vector<QPointF> first, second;
    double firstPieceLength = 0;
    if (const std::optional<double> t = cutAt(lastLength); t || !cutAt(firstLength)) {
        const QPointF m = a + (b - a) * t.value_or(0.5);
        first.assign(points, points + count - 1);
        first.push_back(m);
        second = {m, b};
        for (size_t i = 0; i + 1 < first.size(); ++i) firstPieceLength += SegmentLength(first[i], first[i + 1]);
    } else {
        const QPointF m = points[1] + (points[0] - points[1]) * *cutAt(firstLength);
        first = {points[0], m};
        second.assign(points + 1, points + count);
        second.insert(second.begin(), m);
        firstPieceLength = SegmentLength(points[0], m);
    }
    std::vector<Figure> figures = stroke(first.data(), first.size());
    const double offset = stroker.dashOffset();
    stroker.setDashOffset(offset + firstPieceLength / std::max(stroker.width(), 1e-9));
    for (Figure& f : stroke(second.data(), second.size())) figures.push_back(std::move(f));
    stroker.setDashOffset(offset);
    return figures;
}

// The outline of a line whose outline fits in one piece, whole.
std::vector<Figure> OutlineOf(const Line& line, const QPen& pen)
{
    QPainterPathStroker stroker(pen);
    if (!line.closed) return OpenOutline(stroker, line.points.data(), line.points.size());
    QPainterPath path;
    path.addPolygon(PolygonOf(line.points));
    path.closeSubpath();
    return FiguresOf(stroker.createStroke(path));
}

// Whether a line's outline is more than one piece may hold.
bool InPieces(const Line& line, const StrokeCost& cost)
{
    double total = 1;
    const std::vector<QPointF>& p = line.points;
    for (size_t i = 0; i + 1 < p.size() && total <= kStrokePieceCost; ++i) total += cost.Of(SegmentLength(p[i], p[i + 1]));
    if (line.closed && p.size() >= 2) total += cost.Of(SegmentLength(p.back(), p.front()));
    return total > kStrokePieceCost;
}

void CoverLine(const Line& line, const QPen& pen, QImage& mask, QPoint origin)
{
    const StrokeCost cost(pen);
    if (!InPieces(line, cost)) {
        CoverFigures(OutlineOf(line, pen), Qt::WindingFill, mask, origin);
        return;
    }
    QPainterPathStroker stroker(pen);
    std::vector<QPointF> all = line.points;
    if (line.closed && all.size() >= 2) all.insert(all.end(), {line.points[0], line.points[1]});
    const double unit = pen.widthF() > 0 ? pen.widthF() : 1;
    const double firstOffset = pen.dashOffset();
    // The piece being gathered, what its outline costs, and the length of
    // the line before its first point.
    std::vector<QPointF> piece{all.front()};
    double pieceCost = 1, lastCost = 0, before = 0;
    const auto cover = [&] {
        stroker.setDashOffset(firstOffset + before / unit);
        CoverFigures(OpenOutline(stroker, piece.data(), piece.size()), Qt::WindingFill, mask, origin);
    };
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        const QPointF a = all[i], b = all[i + 1];
        const double length = SegmentLength(a, b), whole = cost.Of(length);
        // A segment of more dashes than half a piece is cut into parts.
        const double parts = whole > kStrokePieceCost / 2 ? std::ceil(whole / (kStrokePieceCost / 2)) : 1;
        for (double k = 1; k <= parts; ++k) {
            const double partCost = whole / parts;
            if (pieceCost + partCost > kStrokePieceCost && piece.size() >= 2) {
                cover();
                // The next piece begins with this one's last segment.
                for (size_t j = 0; j + 2 < piece.size(); ++j) before += SegmentLength(piece[j], piece[j + 1]);
                piece = {piece[piece.size() - 2], piece.back()};
                pieceCost = 1 + lastCost;
            }
            piece.push_back(k == parts ? b : a + (b - a) * (k / parts));
            pieceCost += partCost;
            lastCost = partCost;
        }
    }
    if (piece.size() >= 2) cover();
}

// The pixels a line a pixel wide lights from a to b, each given to
// onPixel(x, y) in order: those whose diamond (the points nearer its centre
// than half a pixel, across and along together) the line leaves, as the
// platform steps a line given in fractions of a pixel. Along the axis the
// line runs farther on it crosses a diamond at each whole coordinate, the
// pixel nearest the line there; it leaves the diamond it starts in, and
// does not leave the one it ends in. So a line of whole pixels leaves out
// its last, where the next begins, and a curve of lines shorter than a
// pixel lights the pixels the curve drawn whole would, one deep. last is
// the pixel lit before, which is not lit twice running.
template <class OnPixel>
void StepThinLine(QPointF a, QPointF b, QPoint& last, OnPixel&& onPixel)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    if (dx == 0 && dy == 0) return;
    const bool alongX = std::fabs(dx) >= std::fabs(dy);
    const double ua = alongX ? a.x() : a.y(), ub = alongX ? b.x() : b.y();
    const double va = alongX ? a.y() : a.x();
    const double slope = (alongX ? dy : dx) / (ub - ua);
    const auto nearest = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    const auto cell = [&](QPointF p) { return QPoint(nearest(p.x()), nearest(p.y())); };
    const auto inside = [](QPointF p, QPoint c) { return std::fabs(p.x() - c.x()) + std::fabs(p.y() - c.y()) < 0.5; };
    const QPoint end = cell(b);
    const bool endsInside = inside(b, end);
    const auto light = [&](QPoint p) {
        if (p == last || (endsInside && p == end)) return;
        last = p;
        onPixel(p.x(), p.y());
    };
    if (const QPoint start = cell(a); inside(a, start)) light(start);
    const auto cross = [&](int i) {
        const int j = nearest(va + (i - ua) * slope);
        light(alongX ? QPoint(i, j) : QPoint(j, i));
    };
    if (ub > ua) {
        for (int i = static_cast<int>(std::ceil(ua)), to = static_cast<int>(std::floor(ub)); i <= to; ++i) cross(i);
    } else {
        for (int i = static_cast<int>(std::floor(ua)), to = static_cast<int>(std::ceil(ub)); i >= to; --i) cross(i);
    }
}

// The lines of figures cut to the box: a figure that leaves it is drawn as
// its runs inside.
std::vector<Line> LinesWithin(const std::vector<Figure>& figures, const QRectF& box)
{
    std::vector<Line> lines;
    for (const Figure& f : figures) {
        if (f.points.size() < 2) continue;
        if (Inside(f.points, box)) {
            lines.push_back({f.points, f.closed});
            continue;
        }
        for (std::vector<QPointF>& run : CutPolyline(f.points, f.closed, box)) lines.push_back({std::move(run), false});
    }
    return lines;
}

QRectF BoundsOf(const std::vector<Line>& lines)
{
    double l = 0, t = 0, r = -1, b = -1;
    for (const Line& line : lines)
        for (const QPointF& p : line.points) {
            if (r < l) {
                l = r = p.x();
                t = b = p.y();
                continue;
            }
            l = std::min(l, p.x());
            r = std::max(r, p.x());
            t = std::min(t, p.y());
            b = std::max(b, p.y());
        }
    return r < l ? QRectF() : QRectF(QPointF(l, t), QPointF(r, b));
}

} // namespace

GdiDevice::Coverage GdiDevice::StrokeCoverage(const std::vector<Figure>& figures, const QPen& pen, const QRect& box) const
{
    Coverage covered;
    covered.box = box;
    covered.mask = NewImage(box.size(), QImage::Format_Grayscale8);
    covered.mask.fill(0);
    const double margin = pen.widthF() * std::max(1.0, std::min(state_->miterLimit, 16.0)) + 2;
    for (const Line& line : LinesWithin(figures, QRectF(box).adjusted(-margin, -margin, margin, margin)))
        CoverLine(line, pen, covered.mask, box.topLeft());
    return covered;
}

void GdiDevice::DrawThinLines(const std::vector<Figure>& lines, const std::vector<double>& dashes, const SpanBrush& pen,
                              const SpanBrush* gap)
{
    // The dashes are laid a pixel a step along each line from its start;
    // pixels of one row and one brush, next to each other, are drawn as one
    // run.
    double period = 0;
    for (double d : dashes) period += d;
    const SpanBrush* runBrush = nullptr;
    int runY = 0, runFrom = 0, runTo = 0;
    const auto flush = [&] {
        if (runBrush) DrawSpan(*runBrush, runY, runFrom, runTo, nullptr);
        runBrush = nullptr;
    };
    for (const Figure& line : lines) {
        int64_t step = 0;
        QPoint last(INT_MIN, INT_MIN);
        const auto onPixel = [&](int x, int y) {
            const SpanBrush* b = &pen;
            if (period > 0) {
                double at = std::fmod(static_cast<double>(step), period);
                size_t i = 0;
                while (i + 1 < dashes.size() && at >= dashes[i]) at -= dashes[i++];
                if (i % 2) b = gap;
            }
            ++step;
            if (!b || x < 0 || y < 0 || x >= width_ || y >= height_) return;
            if (b == runBrush && y == runY && x == runTo) ++runTo;
            else if (b == runBrush && y == runY && x + 1 == runFrom) --runFrom;
            else {
                flush();
                runBrush = b;
                runY = y;
                runFrom = x;
                runTo = x + 1;
            }
        };
        const std::vector<QPointF>& p = line.points;
        for (size_t i = 0; i + 1 < p.size(); ++i) StepThinLine(p[i], p[i + 1], last, onPixel);
        if (line.closed && p.size() >= 2) StepThinLine(p.back(), p.front(), last, onPixel);
    }
    flush();
}

void GdiDevice::StrokeFigures(const std::vector<Figure>& figures)
{
    const State& s = *state_;
    const Pen& pen = s.pen;
    const uint32_t style = StyleOf(pen);
    if (style == PS_NULL || !CompositionOf(s.rop2)) return;
    const double width = PenWidthPixels();
    const bool cosmetic = width == 0;

    // Dashes: a cosmetic pen's in pixels, a geometric pen's in widths; an
    // old pen wider than a pixel draws solid.
    QList<qreal> dashes;
    const bool styled = cosmetic || pen.extended;
    switch (styled ? style : PS_SOLID) {
    case PS_DASH: dashes = cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1}; break;
    case PS_DOT: dashes = cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1}; break;
    case PS_DASHDOT: dashes = cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1}; break;
    case PS_DASHDOTDOT: dashes = cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1}; break;
    case PS_ALTERNATE: dashes = {1, 1}; break;
    case PS_USERSTYLE:
        if (!pen.dashes.empty()) {
            const double unit = cosmetic ? 1 : std::max(pen.width, 1e-9);
            for (double d : pen.dashes) dashes.push_back(std::max(d / unit, 1e-3));
            if (dashes.size() % 2) dashes.append(QList<qreal>(dashes));
        }
        break;
    default: break;
    }

    const Brush colour{pen.brushStyle == BS_HATCHED ? BS_HATCHED : BS_SOLID, pen.colour, pen.hatch, nullptr, false};
    QPen q(BrushOf(colour), cosmetic ? 0 : width);
    if (cosmetic) q.setCapStyle(Qt::FlatCap);
    else ShapeWidePen(q);

    // The painter is given the picture and a margin wider than the pen and
    // its miters reach; lines that leave it are cut there.
    const double margin = cosmetic ? 2 : width * std::max(1.0, std::min(s.miterLimit, 16.0)) + 2;
    const QRectF reach(-margin, -margin, width_ + 2 * margin, height_ + 2 * margin);
    const std::vector<Line> lines = LinesWithin(figures, reach);
    const QRectF box = BoundsOf(lines).adjusted(-margin, -margin, margin, margin);
    if (box.isEmpty()) return;
    const bool gaps = !dashes.isEmpty() && s.bkMode == OPAQUE;
    QPen gapPen = q;
    gapPen.setBrush(Colour(s.background));
    gapPen.setStyle(Qt::SolidLine);
    if (!dashes.isEmpty()) q.setDashPattern(dashes);

    const Brush background{BS_SOLID, s.background, 0, nullptr, false};
    if (cosmetic) {
        const std::optional<SpanBrush> b = SpanBrushOf(colour);
        if (!b) return;
        // The gaps of a styled line show the background colour.
        const std::optional<SpanBrush> gap = gaps ? SpanBrushOf(background) : std::nullopt;
        DrawThinLines(lines, std::vector<double>(dashes.begin(), dashes.end()), *b, gap ? &*gap : nullptr);
        return;
    }
    const StrokeCost cost(q);
    const bool pieces = std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return InPieces(line, cost); });
    if (!pieces) {
        // Each line's outline is found whole: the runs of a row it covers
        // do not overlap, and the raster operation meets each pixel once,
        // touching only the pixels the line covers.
        const QRect picture(0, 0, width_, height_);
        for (const auto& [pen, brush] : {std::pair{&gapPen, &background}, std::pair{&q, &colour}}) {
            const std::optional<SpanBrush> b = SpanBrushOf(*brush);
            if ((pen == &gapPen && !gaps) || !b) continue;
            for (const Line& line : lines)
                ScanFigures(OutlineOf(line, *pen), Qt::WindingFill, picture,
                            [&](int y, const std::vector<std::pair<int, int>>& runs) {
                                for (const auto& [from, to] : runs) DrawSpan(*b, y, from, to, nullptr);
                                return true;
                            });
        }
        return;
    }
    // Drawn in pieces, a line's pixels are found on a mask first, so that
    // where the pieces overlap the raster operation meets each pixel once.
    const QRect covered = box.toAlignedRect() & QRect(0, 0, width_, height_);
    if (covered.isEmpty()) return;
    if (gaps) DrawCoverage(StrokeCoverage(figures, gapPen, covered), background);
    DrawCoverage(StrokeCoverage(figures, q, covered), colour);
}

// Lines.

void GdiDevice::MoveTo(Point p)
{
    state_->position = p;
    path_->figureOpen = false;
}

void GdiDevice::LineTo(Point p)
{
    AddToCurrentFigure({ToPictureSixteenths(p)});
    state_->position = p;
}

void GdiDevice::Polyline(const std::vector<Point>& points)
{
    if (points.size() > kMaxPolygonPoints) ShapePastBound();
    if (points.size() < 2 || points.size() > kMaxPolygonPoints) return;
    Figure f;
    for (const Point& p : points) AddPoint(f.points, ToPictureSixteenths(p));
    Emit({std::move(f)}, false, true);
}

void GdiDevice::PolylineTo(const std::vector<Point>& points)
{
    if (points.size() > kMaxPolygonPoints) ShapePastBound();
    if (points.empty() || points.size() > kMaxPolygonPoints) return;
    std::vector<QPointF> to;
    for (const Point& p : points) AddPoint(to, ToPictureSixteenths(p));
    AddToCurrentFigure(to);
    state_->position = points.back();
}

void GdiDevice::PolyPolyline(const std::vector<std::vector<Point>>& lines)
{
    std::vector<Figure> figures;
    size_t total = 0;
    for (const std::vector<Point>& line : lines) {
        total += line.size();
        if (total > kMaxPolygonPoints) return ShapePastBound();
        Figure f;
        for (const Point& p : line) AddPoint(f.points, ToPictureSixteenths(p));
        figures.push_back(std::move(f));
    }
    Emit(std::move(figures), false, true);
}

void GdiDevice::Polygon(const std::vector<Point>& points) { PolyPolygon({points}); }

void GdiDevice::PolyPolygon(const std::vector<std::vector<Point>>& polygons)
{
    std::vector<Figure> figures;
    size_t total = 0;
    for (const std::vector<Point>& polygon : polygons) {
        total += polygon.size();
        if (total > kMaxPolygonPoints) return ShapePastBound();
        if (polygon.size() < 2) continue;
        Figure f;
        for (const Point& p : polygon) AddPoint(f.points, ToPictureSixteenths(p));
        f.closed = true;
        figures.push_back(std::move(f));
    }
    Emit(std::move(figures), true, true);
}

std::vector<Point> GdiDevice::BezierToPoints(QPointF from, const std::vector<Point>& controls) const
{
    // Flattened where the curve is drawn, then taken back to logical units
    // so that every figure is built alike.
    const QTransform t = Transform();
    std::vector<QPointF> out;
    QPointF at = from;
    for (size_t i = 0; i + 2 < controls.size(); i += 3) {
        const QPointF c1 = t.map(QPointF(controls[i].x, controls[i].y));
        const QPointF c2 = t.map(QPointF(controls[i + 1].x, controls[i + 1].y));
        const QPointF to = t.map(QPointF(controls[i + 2].x, controls[i + 2].y));
        AppendBezier(out, at, c1, c2, to);
        at = to;
        if (out.size() > kMaxPolygonPoints) break;
    }
    const QTransform back = t.inverted();
    std::vector<Point> points;
    points.reserve(out.size());
    for (const QPointF& p : out) {
        const QPointF q = back.map(p);
        points.push_back({q.x(), q.y()});
    }
    return points;
}

void GdiDevice::PolyBezier(const std::vector<Point>& points)
{
    if (points.size() > kMaxPolygonPoints) ShapePastBound();
    if (points.size() < 4 || (points.size() - 1) % 3 != 0 || points.size() > kMaxPolygonPoints) return;
    const QPointF start = ToPicture(points.front());
    std::vector<Point> controls(points.begin() + 1, points.end());
    Figure f{{ToPictureSixteenths(points.front())}, false};
    const QTransform t = Transform();
    for (const Point& p : BezierToPoints(start, controls)) f.points.push_back(t.map(QPointF(p.x, p.y)));
    Emit({std::move(f)}, false, true);
}

void GdiDevice::PolyBezierTo(const std::vector<Point>& points)
{
    if (points.size() > kMaxPolygonPoints) ShapePastBound();
    if (points.size() < 3 || points.size() % 3 != 0 || points.size() > kMaxPolygonPoints) return;
    const QTransform t = Transform();
    std::vector<QPointF> to;
    for (const Point& p : BezierToPoints(ToPicture(state_->position), points)) to.push_back(t.map(QPointF(p.x, p.y)));
    AddToCurrentFigure(to);
    state_->position = points.back();
}

void GdiDevice::PolyDraw(const std::vector<Point>& points, const std::vector<uint8_t>& types)
{
    constexpr uint8_t kClose = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
    if (points.size() > kMaxPolygonPoints) ShapePastBound();
    if (points.size() != types.size() || points.size() > kMaxPolygonPoints) return;
    // Every type must be one of the three, and Béziers come in threes.
    for (size_t i = 0; i < types.size(); ++i) {
        const uint8_t kind = types[i] & ~kClose;
        if (kind == kBezierTo) {
            if (i + 2 >= types.size() || (types[i + 1] & ~kClose) != kBezierTo || (types[i + 2] & ~kClose) != kBezierTo)
                return;
            i += 2;
        } else if (kind != kLineTo && kind != kMoveTo) {
            return;
        }
    }
    const QTransform t = Transform();
    std::vector<Figure> figures;
    Point position = state_->position;
    Figure current{{ToPictureSixteenths(position)}, false};
    size_t flattened = points.size();
    const auto finish = [&] {
        if (current.points.size() >= 2) figures.push_back(current);
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & ~kClose;
        if (kind == kMoveTo) {
            finish();
            current = Figure{{ToPictureSixteenths(points[i])}, false};
            position = points[i];
        } else if (kind == kLineTo) {
            AddPoint(current.points, ToPictureSixteenths(points[i]));
            position = points[i];
        } else {
            const std::vector<Point> controls(points.begin() + static_cast<std::ptrdiff_t>(i),
                                              points.begin() + static_cast<std::ptrdiff_t>(i) + 3);
            const std::vector<Point> flat = BezierToPoints(current.points.back(), controls);
            // Each curve may become thousands of lines: the whole stops where
            // a single curve of the same record would.
            flattened += flat.size();
            if (flattened > kMaxPolygonPoints) break;
            for (const Point& p : flat) current.points.push_back(t.map(QPointF(p.x, p.y)));
            position = points[i + 2];
            i += 2;
        }
        if (types[i] & kClose) {
            current.closed = true;
            finish();
            current = Figure{{current.points.front()}, false};
        }
    }
    finish();
    state_->position = position;
    Emit(std::move(figures), false, true);
}

// Shapes in a box.

namespace {

// A box taken to whole pixels, its right and bottom outside: the first and
// last pixels it covers each way.
struct PixelBox {
    double left, top, right, bottom;  // right and bottom: the last pixels
    bool Empty() const { return right < left || bottom < top; }
};

} // namespace

void GdiDevice::Rectangle(double left, double top, double right, double bottom)
{
    if (!ToPictureAxisAligned()) {
        Figure f;
        for (const Point& p : {Point{left, top}, Point{right, top}, Point{right, bottom}, Point{left, bottom}})
            f.points.push_back(ToPicture(p));
        f.closed = true;
        Emit({std::move(f)}, true, true);
        return;
    }
    const QPointF a = ToPictureRounded({left, top}), b = ToPictureRounded({right, bottom});
    const double l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x()) - 1;
    const double t = std::min(a.y(), b.y()), d = std::max(a.y(), b.y()) - 1;
    if (r < l || d < t) return;
    // An inside-frame pen keeps its width within the box.
    const double inset = InsideFrame();
    Figure f{{{l + inset, t + inset}, {r - inset, t + inset}, {r - inset, d - inset}, {l + inset, d - inset}}, true};
    Emit({std::move(f)}, true, true);
}

namespace {

// The box a shape's ellipse fits, in the picture's pixels, as the outline
// runs: from the first to the last pixel each way, an inside-frame pen's
// half width within.
bool ShapeBox(QPointF a, QPointF b, double inset, double& l, double& t, double& r, double& d)
{
    l = std::min(a.x(), b.x()) + inset;
    r = std::max(a.x(), b.x()) - 1 - inset;
    t = std::min(a.y(), b.y()) + inset;
    d = std::max(a.y(), b.y()) - 1 - inset;
    return r >= l && d >= t;
}

} // namespace

void GdiDevice::Ellipse(double left, double top, double right, double bottom)
{
    Figure f;
    f.closed = true;
    if (ToPictureAxisAligned()) {
        double l, t, r, d;
        if (!ShapeBox(ToPictureRounded({left, top}), ToPictureRounded({right, bottom}), InsideFrame(), l, t, r, d)) return;
        AppendArc(f.points, (l + r) / 2, (t + d) / 2, (r - l) / 2, (d - t) / 2, 0, 2 * kPi);
        f.points.pop_back();
    } else {
        const QTransform tr = Transform();
        std::vector<QPointF> logical;
        const double scale = std::sqrt(std::fabs(tr.determinant()));
        const int n = CurveSegments((right - left) / 2 * scale, (bottom - top) / 2 * scale, 2 * kPi, 8);
        for (int i = 0; i < n; ++i) {
            const double a = 2 * kPi * i / n;
            f.points.push_back(tr.map(QPointF((left + right) / 2 + (right - left) / 2 * std::cos(a),
                                              (top + bottom) / 2 - (bottom - top) / 2 * std::sin(a))));
        }
    }
    Emit({std::move(f)}, true, true);
}

void GdiDevice::RoundRect(double left, double top, double right, double bottom, double width, double height)
{
    if (!ToPictureAxisAligned()) {
        Rectangle(left, top, right, bottom);
        return;
    }
    double l, t, r, d;
    if (!ShapeBox(ToPictureRounded({left, top}), ToPictureRounded({right, bottom}), InsideFrame(), l, t, r, d)) return;
    // The corners are quarters of an ellipse of the given width and height.
    const QTransform tr = Transform();
    const double rx = std::min(std::fabs(width * tr.m11()), r - l) / 2;
    const double ry = std::min(std::fabs(height * tr.m22()), d - t) / 2;
    Figure f;
    f.closed = true;
    AppendArc(f.points, r - rx, t + ry, rx, ry, 0, kPi / 2);
    AppendArc(f.points, l + rx, t + ry, rx, ry, kPi / 2, kPi / 2);
    AppendArc(f.points, l + rx, d - ry, rx, ry, kPi, kPi / 2);
    AppendArc(f.points, r - rx, d - ry, rx, ry, 3 * kPi / 2, kPi / 2);
    Emit({std::move(f)}, true, true);
}

std::vector<QPointF> GdiDevice::ArcPoints(double left, double top, double right, double bottom, Point start, Point end) const
{
    // The arc runs from where the ray from the centre through start meets
    // the ellipse to where the one through end does, the way the arc
    // direction says as the picture shows it; where the two meet it is the
    // whole ellipse.
    const QPointF a = ToPictureRounded({left, top}), b = ToPictureRounded({right, bottom});
    double l, t, r, d;
    if (!ShapeBox(a, b, InsideFrame(), l, t, r, d)) return {};
    const QPointF c((l + r) / 2, (t + d) / 2);
    const double rx = (r - l) / 2, ry = (d - t) / 2;
    const double from = AngleTowards(c, rx, ry, ToPicture(start));
    const double to = AngleTowards(c, rx, ry, ToPicture(end));
    double sweep = to - from;
    if (state_->arcDirection == AD_COUNTERCLOCKWISE) {
        while (sweep <= 0) sweep += 2 * kPi;
    } else {
        while (sweep >= 0) sweep -= 2 * kPi;
    }
    std::vector<QPointF> points;
    AppendArc(points, c.x(), c.y(), rx, ry, from, sweep);
    return points;
}

void GdiDevice::ArcShape(double left, double top, double right, double bottom, Point start, Point end, int kind)
{
    // kind: 0 arc, 1 chord, 2 pie.
    if (!ToPictureAxisAligned()) {
        // Turned or sheared: the ellipse of the box as the mapping draws it,
        // its angles taken in logical units.
        const QTransform tr = Transform();
        const double cx = (left + right) / 2, cy = (top + bottom) / 2, rx = std::fabs(right - left) / 2,
                     ry = std::fabs(bottom - top) / 2;
        if (rx == 0 || ry == 0) return;
        const double from = std::atan2((cy - start.y) / ry, (start.x - cx) / rx);
        const double to = std::atan2((cy - end.y) / ry, (end.x - cx) / rx);
        double sweep = to - from;
        if (state_->arcDirection == AD_COUNTERCLOCKWISE) {
            while (sweep <= 0) sweep += 2 * kPi;
        } else {
            while (sweep >= 0) sweep -= 2 * kPi;
        }
        const double scale = std::sqrt(std::fabs(tr.determinant()));
        const int n = CurveSegments(rx * scale, ry * scale, sweep, 2);
        Figure f;
        for (int i = 0; i <= n; ++i) {
            const double a = from + sweep * i / n;
            f.points.push_back(tr.map(QPointF(cx + rx * std::cos(a), cy - ry * std::sin(a))));
        }
        if (kind == 2) f.points.push_back(tr.map(QPointF(cx, cy)));
        f.closed = kind != 0;
        Emit({std::move(f)}, kind != 0, true);
        return;
    }
    Figure f;
    f.points = ArcPoints(left, top, right, bottom, start, end);
    if (f.points.empty()) return;
    if (kind == 2) {
        const QPointF a = ToPictureRounded({left, top}), b = ToPictureRounded({right, bottom});
        f.points.emplace_back((std::min(a.x(), b.x()) + std::max(a.x(), b.x()) - 1) / 2,
                              (std::min(a.y(), b.y()) + std::max(a.y(), b.y()) - 1) / 2);
    }
    f.closed = kind != 0;
    Emit({std::move(f)}, kind != 0, true);
}

void GdiDevice::Arc(double left, double top, double right, double bottom, Point start, Point end)
{
    ArcShape(left, top, right, bottom, start, end, 0);
}

void GdiDevice::Chord(double left, double top, double right, double bottom, Point start, Point end)
{
    ArcShape(left, top, right, bottom, start, end, 1);
}

void GdiDevice::Pie(double left, double top, double right, double bottom, Point start, Point end)
{
    ArcShape(left, top, right, bottom, start, end, 2);
}

void GdiDevice::ArcTo(double left, double top, double right, double bottom, Point start, Point end)
{
    // A line from the current position to the arc's start, the arc, and the
    // position at its end.
    const std::vector<QPointF> points = ArcPoints(left, top, right, bottom, start, end);
    if (points.empty()) return;
    AddToCurrentFigure(points);
    const QPointF back = Transform().inverted().map(points.back());
    state_->position = {back.x(), back.y()};
}

void GdiDevice::AngleArc(Point centre, double radius, double startDegrees, double sweepDegrees)
{
    if (!std::isfinite(radius) || radius < 0 || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) return;
    // More than a turn goes round again and draws nothing new.
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0) * kPi / 180, start = startDegrees * kPi / 180;
    const QTransform t = Transform();
    const double scale = std::sqrt(std::fabs(t.determinant()));
    const int n = CurveSegments(radius * scale, radius * scale, sweep, 2);
    std::vector<QPointF> points;
    for (int i = 0; i <= n; ++i) {
        const double a = start + sweep * i / n;
        points.push_back(t.map(QPointF(centre.x + radius * std::cos(a), centre.y - radius * std::sin(a))));
    }
    AddToCurrentFigure(points);
    const double a = start + sweep;
    state_->position = {centre.x + radius * std::cos(a), centre.y - radius * std::sin(a)};
}

void GdiDevice::SetPixel(Point at, ColorRef colour)
{
    const QPointF p = ToPictureRounded(at);
    if (!(p.x() >= 0 && p.y() >= 0 && p.x() < width_ && p.y() < height_)) return;
    const int x = static_cast<int>(p.x()), y = static_cast<int>(p.y());
    if (!ClipContains(x, y)) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = Rgb(colour);
}

void GdiDevice::FloodFill(Point at, ColorRef colour, bool surface)
{
    const QPointF p = ToPictureRounded(at);
    if (!(p.x() >= 0 && p.y() >= 0 && p.x() < width_ && p.y() < height_)) return;
    const QRegion area = ClipOrPicture();
    const int sx = static_cast<int>(p.x()), sy = static_cast<int>(p.y());
    if (!area.contains(QPoint(sx, sy)) || state_->brush.style == BS_NULL) return;
    const uint32_t key = Rgb(colour) & 0xFFFFFF;
    const auto fills = [&](uint32_t pixel) { return ((pixel & 0xFFFFFF) == key) == surface; };
    if (!fills(pixels_[static_cast<size_t>(sy) * width_ + sx])) return;
    // Spans of the picture, row by row, from the start; the spans are found
    // on a picture of marks so that each pixel is looked at a bounded number
    // of times, whatever the shape.
    std::vector<uint8_t> done(static_cast<size_t>(width_) * height_, 0);
    const QRect bounds = area.boundingRect();
    std::vector<QRect> spans;
    std::vector<QPoint> todo{{sx, sy}};
    while (!todo.empty()) {
        const QPoint q = todo.back();
        todo.pop_back();
        const size_t row = static_cast<size_t>(q.y()) * width_;
        if (done[row + q.x()] || !fills(pixels_[row + q.x()])) continue;
        int l = q.x(), r = q.x();
        while (l > bounds.left() && !done[row + l - 1] && fills(pixels_[row + l - 1])) --l;
        while (r < bounds.right() && !done[row + r + 1] && fills(pixels_[row + r + 1])) ++r;
        for (int x = l; x <= r; ++x) done[row + x] = 1;
        spans.emplace_back(l, q.y(), r - l + 1, 1);
        for (int ny : {q.y() - 1, q.y() + 1}) {
            if (ny < bounds.top() || ny > bounds.bottom()) continue;
            const size_t nrow = static_cast<size_t>(ny) * width_;
            for (int x = l; x <= r; ++x)
                if (!done[nrow + x] && fills(pixels_[nrow + x]) && (x == l || done[nrow + x - 1] || !fills(pixels_[nrow + x - 1])))
                    todo.emplace_back(x, ny);
        }
    }
    QRegion filled;
    std::sort(spans.begin(), spans.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    filled.setRects(spans.data(), static_cast<int>(spans.size()));
    FillRegion(filled & area, state_->brush);
}

// Paths.

void GdiDevice::BeginPath()
{
    *path_ = PathState{};
    path_->open = true;
}

void GdiDevice::EndPath()
{
    if (!path_->open) return;
    path_->open = false;
    path_->defined = true;
}

void GdiDevice::CloseFigure()
{
    PathState& path = *path_;
    if (!path.open || path.figures.empty() || !path.figureOpen) return;
    path.figures.back().closed = true;
    path.figureOpen = false;
}

void GdiDevice::AbortPath() { *path_ = PathState{}; }

void GdiDevice::FillPath()
{
    if (!path_->defined) return;
    // Filling closes every figure.
    DrawFigures(path_->figures, true, false);
    *path_ = PathState{};
}

void GdiDevice::StrokePath()
{
    if (!path_->defined) return;
    DrawFigures(path_->figures, false, true);
    *path_ = PathState{};
}

void GdiDevice::StrokeAndFillPath()
{
    if (!path_->defined) return;
    DrawFigures(path_->figures, true, true);
    *path_ = PathState{};
}

void GdiDevice::FlattenPath()
{
    // Curves are lines from the moment they join the path.
}

void GdiDevice::WidenPath()
{
    // The path becomes the outline of what the pen would draw along it:
    // the pixels the pen covers, found on a mask of the picture and a
    // margin, and traced round, so that what the outline costs is bounded by
    // the picture however its lines cross.
    PathState& path = *path_;
    if (!path.defined) return;
    QPen pen(Qt::white, std::max(PenWidthPixels(), 1.0));
    ShapeWidePen(pen);
    const Coverage covered = StrokeCoverage(path.figures, pen, QRect(0, 0, width_, height_).adjusted(-kWidenMargin, -kWidenMargin, kWidenMargin, kWidenMargin));
    std::optional<std::vector<Figure>> outlines = OutlinesOfMask(covered.mask, covered.box.topLeft(), kMaxPathPoints);
    if (!outlines) {
        // An outline past the path's bound would fill or clip by a part.
        ShapePastBound();
        *path_ = PathState{};
        return;
    }
    path.figures = std::move(*outlines);
    path.points = 0;
    for (const Figure& f : path.figures) path.points += f.points.size();
}

void GdiDevice::SelectClipPath(int mode)
{
    if (!path_->defined) return;
    const std::optional<QRegion> region = RegionOfFigures(
        path_->figures, state_->fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill, QRect(0, 0, width_, height_));
    *path_ = PathState{};
    if (region) CombineClip(*region, mode);
    else ClipRegionPastBound();
}

} // namespace image::metafile
