// Curves as lines and shapes cut to a box (Geometry.h).
#include "platform/image/metafile/Geometry.h"

#include <algorithm>
#include <cmath>

namespace image::metafile {

int CurveSegments(double rx, double ry, double sweepRadians, int min)
{
    const double r = std::max(std::fabs(rx), std::fabs(ry));
    const double sweep = std::min(std::fabs(sweepRadians), 2 * M_PI);
    if (!(r > 0.25) || !std::isfinite(r)) return min;
    // The chord of angle a on a circle of radius r stands 1 - cos(a / 2)
    // times r off it.
    const double step = 2 * std::acos(1 - 0.25 / r);
    const double n = std::ceil(sweep / step);
    return static_cast<int>(std::clamp(n, double(min), double(kMaxCurveSegments)));
}

void AppendArc(std::vector<QPointF>& out, double cx, double cy, double rx, double ry, double start, double sweep)
{
    const int n = CurveSegments(rx, ry, sweep, 2);
    for (int i = 0; i <= n; ++i) {
        const double a = start + sweep * i / n;
        // The y axis of the pixels points down.
        out.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
}

void AppendBezier(std::vector<QPointF>& out, QPointF p0, QPointF p1, QPointF p2, QPointF p3)
{
    // The control polygon's length bounds the curve's; lines of a few
    // pixels follow it closely enough.
    const auto length = [](QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); };
    const double hull = length(p0, p1) + length(p1, p2) + length(p2, p3);
    const double n = std::isfinite(hull) ? std::clamp(std::ceil(std::sqrt(hull) * 2), 1.0, double(kMaxCurveSegments)) : 1;
    const int steps = static_cast<int>(n);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.emplace_back(a * p0.x() + b * p1.x() + c * p2.x() + d * p3.x(),
                         a * p0.y() + b * p1.y() + c * p2.y() + d * p3.y());
    }
}

bool Inside(const std::vector<QPointF>& points, const QRectF& box)
{
    return std::all_of(points.begin(), points.end(), [&](const QPointF& p) {
        return p.x() >= box.left() && p.x() <= box.right() && p.y() >= box.top() && p.y() <= box.bottom();
    });
}

std::vector<QPointF> CutPolygon(const std::vector<QPointF>& points, const QRectF& box)
{
    if (Inside(points, box)) return points;
    std::vector<QPointF> in = points, out;
    for (int side = 0; side < 4 && !in.empty(); ++side) {
        const double edge = side == 0 ? box.left() : side == 1 ? box.right() : side == 2 ? box.top() : box.bottom();
        const auto inside = [&](const QPointF& p) {
            switch (side) {
            case 0: return p.x() >= edge;
            case 1: return p.x() <= edge;
            case 2: return p.y() >= edge;
            default: return p.y() <= edge;
            }
        };
        const auto cross = [&](const QPointF& a, const QPointF& b) {
            if (side < 2) {
                const double t = (edge - a.x()) / (b.x() - a.x());
                return QPointF(edge, a.y() + t * (b.y() - a.y()));
            }
            const double t = (edge - a.y()) / (b.y() - a.y());
            return QPointF(a.x() + t * (b.x() - a.x()), edge);
        };
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const QPointF& a = in[i];
            const QPointF& b = in[(i + 1) % in.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        in.swap(out);
    }
    if (in.size() < 3) in.clear();
    return in;
}

namespace {

// A line cut to the box (Liang and Barsky); false when none of it is there.
bool CutLine(const QRectF& box, QPointF& a, QPointF& b)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF from = a;
    a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    return true;
}

} // namespace

std::vector<std::vector<QPointF>> CutPolyline(const std::vector<QPointF>& points, bool closed, const QRectF& box)
{
    std::vector<std::vector<QPointF>> runs;
    if (points.empty()) return runs;
    if (Inside(points, box)) {
        runs.push_back(points);
        if (closed && points.size() > 1) runs.back().push_back(points.front());
        return runs;
    }
    std::vector<QPointF> run;
    const size_t segments = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < segments; ++i) {
        QPointF a = points[i], b = points[(i + 1) % points.size()];
        if (!CutLine(box, a, b)) {
            if (run.size() >= 2) runs.push_back(std::move(run));
            run.clear();
            continue;
        }
        if (run.empty() || run.back() != a) {
            if (run.size() >= 2) runs.push_back(std::move(run));
            run.clear();
            run.push_back(a);
        }
        run.push_back(b);
    }
    if (run.size() >= 2) runs.push_back(std::move(run));
    return runs;
}

std::optional<std::vector<Figure>> OutlinesOfMask(const QImage& mask, QPoint origin, size_t maxPoints)
{
    // The mask with a border of unset pixels, so that every pixel has four
    // neighbours; bit 2 marks a pixel whose top edge has been traced.
    const int w = mask.width(), h = mask.height();
    const size_t stride = static_cast<size_t>(w) + 2;
    std::vector<uint8_t> at(stride * (static_cast<size_t>(h) + 2), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) at[(y + 1) * stride + x + 1] = row[x] ? 1 : 0;
    }
    // Whether the pixel (x, y) of the mask is set; -1 and w, h are the border.
    const auto set = [&](int x, int y) { return (at[(y + 1) * stride + x + 1] & 1) != 0; };
    enum Direction { kEast, kSouth, kWest, kNorth };
    std::vector<Figure> figures;
    size_t points = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t& start = at[(y + 1) * stride + x + 1];
            if ((start & 3) != 1 || set(x, y - 1)) continue;
            // From the top left corner of a pixel whose top edge is the
            // boundary's, east along it, round with the pixels on the right.
            Figure f;
            f.closed = true;
            f.points.emplace_back(origin.x() + x, origin.y() + y);
            int vx = x, vy = y;
            Direction d = kEast;
            do {
                switch (d) {
                case kEast: at[(vy + 1) * stride + vx + 1] |= 2; ++vx; break;
                case kSouth: ++vy; break;
                case kWest: --vx; break;
                case kNorth: --vy; break;
                }
                // The four pixels about the corner reached: top left, top
                // right, bottom left, bottom right. Each edge out of it has
                // a set pixel on its right and an unset one on its left;
                // where two do (pixels touching at the corner alone), the
                // boundary turns right, so that each of them keeps its own.
                const bool tl = set(vx - 1, vy - 1), tr = set(vx, vy - 1), bl = set(vx - 1, vy), br = set(vx, vy);
                const bool east = br && !tr, south = bl && !br, west = tl && !bl, north = tr && !tl;
                Direction next = d;
                if (east && west) next = d == kNorth ? kEast : kWest;
                else if (north && south) next = d == kEast ? kSouth : kNorth;
                else if (east) next = kEast;
                else if (south) next = kSouth;
                else if (west) next = kWest;
                else if (north) next = kNorth;
                // The figure ends where it began, turning east along its
                // first edge again; a hole's outline may pass its first
                // corner before, where a pixel touches it across the
                // corner, and turns there like anywhere else.
                const bool end = vx == x && vy == y && next == kEast;
                if (next != d && !end) {
                    f.points.emplace_back(origin.x() + vx, origin.y() + vy);
                    if (points + f.points.size() > maxPoints) return std::nullopt;
                }
                d = next;
                if (end) break;
            } while (true);
            points += f.points.size();
            figures.push_back(std::move(f));
        }
    return figures;
}

} // namespace image::metafile
