// Bitmaps onto the picture: the copies with their ternary raster
// operations (destination, source and the brush's pattern combined bit by
// bit), stretched as the stretch mode says, through a mask, by a
// transparent colour or blended by alpha; and gradients.
//
// Each copy maps the picture's pixels it touches back onto the source, so
// that its cost is bounded by the picture (and, shrinking, by the source's
// pixels, which its bytes bound), wherever its rectangles lie.
#include <algorithm>
#include <cmath>

#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"

namespace image::metafile {
namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// A ternary raster operation: bit k of its index is the result where the
// pattern, source and destination bits are those of k (4, 2 and 1).
inline uint32_t Rop3(uint8_t rop, uint32_t p, uint32_t s, uint32_t d)
{
    switch (rop) {
    case 0xCC: return s;              // source copy
    case 0xEE: return s | d;          // source paint
    case 0x88: return s & d;          // source and
    case 0x66: return s ^ d;          // source invert
    case 0x44: return s & ~d;         // source erase
    case 0x33: return ~s;             // inverted source copy
    case 0x11: return ~(s | d);       // inverted source erase
    case 0xC0: return p & s;          // merge copy
    case 0xBB: return ~s | d;         // merge paint
    case 0xF0: return p;              // pattern copy
    case 0xFB: return p | ~s | d;     // pattern paint
    case 0x5A: return p ^ d;          // pattern invert
    case 0x55: return ~d;             // destination invert
    case 0x00: return 0;              // blackness
    case 0xFF: return ~0u;            // whiteness
    case 0xAA: return d;
    default: break;
    }
    uint32_t r = 0;
    for (int k = 0; k < 8; ++k)
        if (rop >> k & 1) r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    return r;
}

bool ReadsSource(uint8_t rop) { return ((rop >> 2) ^ rop) & 0x33; }
bool ReadsPattern(uint8_t rop) { return ((rop >> 4) ^ rop) & 0x0F; }

// A bitmap's pixel where the copy takes it; false where a run-length
// bitmap skipped it.
inline bool Set(uint32_t pixel, const Dib& dib) { return dib.alphaIsData || (pixel >> 24) != 0; }

} // namespace

struct GdiDevice::Pattern {
    QImage tile;            // Format_RGB32 or ARGB32 (opaque), or null for one colour
    uint32_t colour = 0;
    int originX = 0, originY = 0;
    uint32_t At(int x, int y) const
    {
        if (tile.isNull()) return colour;
        const int tx = TileOffset(x, originX, tile.width()), ty = TileOffset(y, originY, tile.height());
        return reinterpret_cast<const uint32_t*>(tile.constScanLine(ty))[tx];
    }
};

GdiDevice::Pattern GdiDevice::PatternOf(const Brush& brush) const
{
    Pattern p;
    p.originX = state_->brushX;
    p.originY = state_->brushY;
    if (brush.style == BS_NULL) return p;
    const QBrush q = BrushOf(brush);
    if (q.style() == Qt::TexturePattern && q.textureImage().format() == QImage::Format_RGB32) {
        // A pattern's tile, opaque as it stands.
        p.tile = q.textureImage();
    } else if (q.style() == Qt::TexturePattern) {
        // Between a hatch's lines the background shows.
        p.tile = Checked(q.textureImage().convertToFormat(QImage::Format_ARGB32), q.textureImage().size());
        const uint32_t gap = Rgb(state_->background);
        for (int y = 0; y < p.tile.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(p.tile.scanLine(y));
            for (int x = 0; x < p.tile.width(); ++x)
                if ((row[x] >> 24) == 0) row[x] = gap;
        }
    } else {
        p.colour = q.color().rgb();
    }
    return p;
}

// The part of a copy's source that it may read: the source's rectangle,
// either way round, within its bitmap (or, without one, the rectangle
// itself). Its right and bottom edges lie outside: a point on them would
// read the column or row past the rectangle, past the bitmap's last one at
// its edge.
struct GdiDevice::SourceArea {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return !(right > left) || !(bottom > top); }
    bool Contains(QPointF p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
};

GdiDevice::SourceArea GdiDevice::SourceAreaOf(const Source& source, double width, double height)
{
    SourceArea a;
    const double x = source.dib ? source.x : 0, y = source.dib ? source.y : 0;
    const double w = source.dib ? source.width : width, h = source.dib ? source.height : height;
    a.left = std::min(x, x + w);
    a.right = std::max(x, x + w);
    a.top = std::min(y, y + h);
    a.bottom = std::max(y, y + h);
    if (source.dib) {
        a.left = std::max(a.left, 0.0);
        a.top = std::max(a.top, 0.0);
        a.right = std::min(a.right, double(source.dib->Width()));
        a.bottom = std::min(a.bottom, double(source.dib->Height()));
    }
    return a;
}

struct GdiDevice::BlitMapping {
    QRect area;  // the picture's pixels the copy may touch
    bool affine = false;
    // Each column and row of the area: the source's columns (rows) it takes,
    // from and to (outside), and the one at its centre; from == to where it
    // takes none.
    std::vector<int> colFrom, colTo, colNear, rowFrom, rowTo, rowNear;
    // Turned or sheared: the picture's pixel centres back to the source, and
    // the part of the source that may be read.
    QTransform toSource;
    SourceArea source;
};

namespace {

// Columns of the picture from d0 to d1 (either way) over the source's from
// s0 over sw (either way), within the source's allowed [lo, hi). Without a
// bitmap every column of the area takes part, and the one at its centre is
// only where a mask is read: held to where a mask's columns can be told
// apart, however far the rectangle reaches.
void MapAxis(double d0, double d1, double s0, double sw, double lo, double hi, bool bitmap, int from, int count,
             std::vector<int>& first, std::vector<int>& last, std::vector<int>& nearest)
{
    first.assign(count, 0);
    last.assign(count, bitmap ? 0 : 1);
    nearest.assign(count, 0);
    const double k = sw / (d1 - d0);
    if (!bitmap) {
        for (int i = 0; i < count; ++i)
            nearest[i] = static_cast<int>(std::clamp(std::floor(s0 + (from + i + 0.5 - d0) * k), -1e9, 1e9));
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double x = from + i;
        const double a = s0 + (x - d0) * k, b = s0 + (x + 1 - d0) * k;
        double l = std::max(std::min(a, b), lo), h = std::min(std::max(a, b), hi);
        const double centre = s0 + (x + 0.5 - d0) * k;
        if (!(h > l) || centre < lo || centre >= hi) continue;
        int f = static_cast<int>(std::floor(l)), t = static_cast<int>(std::ceil(h));
        if (t <= f) t = f + 1;
        first[i] = f;
        last[i] = t;
        nearest[i] = std::clamp(static_cast<int>(std::floor(centre)), f, t - 1);
    }
}

} // namespace

bool GdiDevice::MapBlit(double x, double y, double width, double height, const Source& source, BlitMapping& out) const
{
    const QTransform t = Transform();
    const double sw = source.dib ? source.width : width, sh = source.dib ? source.height : height;
    if (!std::isfinite(sw) || !std::isfinite(sh) || sw == 0 || sh == 0) return false;
    const SourceArea readable = SourceAreaOf(source, width, height);
    if (readable.Empty()) return false;
    if (t.m12() == 0 && t.m21() == 0) {
        const QPointF a = t.map(QPointF(x, y)), b = t.map(QPointF(x + width, y + height));
        const double x0 = RoundHalfAway(a.x()), x1 = RoundHalfAway(b.x()), y0 = RoundHalfAway(a.y()), y1 = RoundHalfAway(b.y());
        if (x0 == x1 || y0 == y1 || !std::isfinite(x0 + x1 + y0 + y1)) return false;
        // Held to the picture and a pixel round it before they are whole
        // numbers: the rectangle may lie anywhere.
        const double l = std::clamp(std::min(x0, x1), -1.0, width_ + 1.0), r = std::clamp(std::max(x0, x1), -1.0, width_ + 1.0);
        const double top = std::clamp(std::min(y0, y1), -1.0, height_ + 1.0);
        const double bottom = std::clamp(std::max(y0, y1), -1.0, height_ + 1.0);
        out.area = QRect(int(l), int(top), int(r - l), int(bottom - top)) & QRect(0, 0, width_, height_);
        if (out.area.isEmpty()) return false;
        const double sx = source.dib ? source.x : 0, sy = source.dib ? source.y : 0;
        const bool bitmap = source.dib != nullptr;
        MapAxis(x0, x1, sx, sw, readable.left, readable.right, bitmap, out.area.left(), out.area.width(), out.colFrom,
                out.colTo, out.colNear);
        MapAxis(y0, y1, sy, sh, readable.top, readable.bottom, bitmap, out.area.top(), out.area.height(), out.rowFrom,
                out.rowTo, out.rowNear);
        return true;
    }
    // The parallelogram the rectangle becomes.
    const QPointF p0 = t.map(QPointF(x, y)), p1 = t.map(QPointF(x + width, y)), p2 = t.map(QPointF(x, y + height));
    return MapParallelogram(p0, p1, p2, source.dib ? source.x : 0, source.dib ? source.y : 0, sw, sh, readable, out);
}

bool GdiDevice::MapParallelogram(QPointF p0, QPointF p1, QPointF p2, double sx, double sy, double sw, double sh,
                                 const SourceArea& readable, BlitMapping& out) const
{
    // The source's rectangle onto the parallelogram: its top left corner to
    // p0, its top right to p1, its bottom left to p2.
    const QTransform fromUnit(p1.x() - p0.x(), p1.y() - p0.y(), p2.x() - p0.x(), p2.y() - p0.y(), p0.x(), p0.y());
    bool invertible = false;
    const QTransform unit = fromUnit.inverted(&invertible);
    if (!invertible || sw == 0 || sh == 0 || readable.Empty()) return false;
    out.affine = true;
    out.toSource = unit * QTransform(sw, 0, 0, sh, sx, sy);
    out.source = readable;
    const QPointF p3 = p1 + p2 - p0;
    const double l = std::min({p0.x(), p1.x(), p2.x(), p3.x()}), r = std::max({p0.x(), p1.x(), p2.x(), p3.x()});
    const double top = std::min({p0.y(), p1.y(), p2.y(), p3.y()}), bottom = std::max({p0.y(), p1.y(), p2.y(), p3.y()});
    if (!std::isfinite(l + r + top + bottom)) return false;
    const QRect picture(0, 0, width_, height_);
    out.area = (QRectF(QPointF(l, top), QPointF(r, bottom)) & QRectF(picture)).toAlignedRect() & picture;
    return !out.area.isEmpty();
}

template <class PerPixel>
void GdiDevice::ForEachBlitPixel(const BlitMapping& m, PerPixel&& perPixel)
{
    // perPixel(destination, x, y, column, row): the source's pixel at the
    // centre of the picture's.
    const QRegion area = ClipOrPicture() & m.area;
    for (const QRect& r : area) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
            if (m.affine) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QPointF s = m.toSource.map(QPointF(x + 0.5, y + 0.5));
                    if (!m.source.Contains(s)) continue;
                    // Within a bitmap's area these are its columns and rows;
                    // without one they are not read, and are only kept whole.
                    const int c = static_cast<int>(std::clamp(std::floor(s.x()), -1e9, 1e9));
                    const int v = static_cast<int>(std::clamp(std::floor(s.y()), -1e9, 1e9));
                    perPixel(row[x], x, y, c, v);
                }
                continue;
            }
            const size_t j = static_cast<size_t>(y - m.area.top());
            if (m.rowFrom[j] == m.rowTo[j]) continue;
            for (int x = r.left(); x <= r.right(); ++x) {
                const size_t i = static_cast<size_t>(x - m.area.left());
                if (m.colFrom[i] == m.colTo[i]) continue;
                perPixel(row[x], x, y, m.colNear[i], m.rowNear[j]);
            }
        }
    }
}

void GdiDevice::Blit(const BlitMapping& m, const Source& source, uint8_t rop, const Dib* mask, int maskX, int maskY,
                     uint8_t background)
{
    const Dib* dib = source.dib;
    const bool readsSource = dib && (ReadsSource(rop) || (mask && ReadsSource(background)));
    const Pattern pattern = (ReadsPattern(rop) || (mask && ReadsPattern(background))) ? PatternOf(state_->brush) : Pattern{};
    const uint32_t zero = Rgb(state_->text) & 0xFFFFFF, one = Rgb(state_->background) & 0xFFFFFF;
    const int dw = dib ? dib->Width() : 0;
    const auto sourceRow = [&](int v) { return reinterpret_cast<const uint32_t*>(dib->pixels.constScanLine(v)); };
    const int stretchMode = state_->stretchMode;
    // The mask is laid over the source's rectangle from its corner, which a
    // source transform may carry anywhere: held to where the mask's bits
    // can still be told apart, it gives every bit the same place.
    const auto corner = [](double a, double b) {
        const double v = std::floor(std::min(a, b));
        return static_cast<int64_t>(std::isfinite(v) ? std::clamp(v, -1e12, 1e12) : 0);
    };
    const int64_t maskLeft = mask ? corner(source.x, source.x + source.width) : 0;
    const int64_t maskTop = mask ? corner(source.y, source.y + source.height) : 0;

    // The fastest case, a copy of whole pixels: each picture pixel takes one
    // source pixel as it stands.
    if (rop == 0xCC && readsSource && !mask && !m.affine && !source.dcColours) {
        bool single = true;
        for (size_t i = 0; i < m.colFrom.size() && single; ++i) single = m.colTo[i] - m.colFrom[i] <= 1;
        for (size_t j = 0; j < m.rowFrom.size() && single; ++j) single = m.rowTo[j] - m.rowFrom[j] <= 1;
        if (single || stretchMode == COLORONCOLOR) {
            ForEachBlitPixel(m, [&](uint32_t& d, int, int, int c, int v) {
                const uint32_t s = sourceRow(v)[c];
                if (Set(s, *dib)) d = s | kOpaque;
            });
            return;
        }
    }
    ForEachBlitPixel(m, [&](uint32_t& d, int x, int y, int c, int v) {
        uint8_t op = rop;
        if (mask) {
            const int64_t mx = maskX + int64_t{c} - maskLeft, my = maskY + int64_t{v} - maskTop;
            const bool bit = mx >= 0 && my >= 0 && mx < mask->Width() && my < mask->Height() &&
                             mask->bits[static_cast<size_t>(my) * mask->Width() + static_cast<size_t>(mx)];
            op = bit ? rop : background;
        }
        uint32_t s = 0;
        if (readsSource) {
            s = sourceRow(v)[c];
            if (!Set(s, *dib)) return;
            if (source.dcColours && dib->monochrome) s = dib->bits[static_cast<size_t>(v) * dw + c] ? one : zero;
            // Shrinking, the stretch mode says what of the source's pixels
            // that meet in one is kept.
            const size_t i = static_cast<size_t>(x - m.area.left()), j = static_cast<size_t>(y - m.area.top());
            if (!m.affine && stretchMode != COLORONCOLOR && (m.colTo[i] - m.colFrom[i] > 1 || m.rowTo[j] - m.rowFrom[j] > 1)) {
                uint32_t both = stretchMode == BLACKONWHITE ? ~0u : 0;
                uint64_t sum[3] = {0, 0, 0};
                uint32_t count = 0;
                for (int sv = m.rowFrom[j]; sv < m.rowTo[j]; ++sv) {
                    const uint32_t* line = sourceRow(sv);
                    for (int sc = m.colFrom[i]; sc < m.colTo[i]; ++sc) {
                        uint32_t px = line[sc];
                        if (source.dcColours && dib->monochrome) px = dib->bits[static_cast<size_t>(sv) * dw + sc] ? one : zero;
                        if (stretchMode == BLACKONWHITE) both &= px;
                        else if (stretchMode == WHITEONBLACK) both |= px;
                        sum[0] += px & 0xFF;
                        sum[1] += px >> 8 & 0xFF;
                        sum[2] += px >> 16 & 0xFF;
                        ++count;
                    }
                }
                if (stretchMode == HALFTONE && count)
                    s = uint32_t((sum[0] + count / 2) / count) | uint32_t((sum[1] + count / 2) / count) << 8 |
                        uint32_t((sum[2] + count / 2) / count) << 16;
                else if (count)
                    s = both;
            }
        }
        const uint32_t p = pattern.At(x, y);
        d = Rop3(op, p & 0xFFFFFF, s & 0xFFFFFF, d & 0xFFFFFF) | kOpaque;
    });
}

void GdiDevice::PatBlt(double x, double y, double width, double height, uint8_t rop)
{
    BlitMapping m;
    if (!MapBlit(x, y, width, height, Source{}, m)) return;
    Blit(m, Source{}, rop, nullptr, 0, 0, rop);
}

void GdiDevice::StretchBlt(double x, double y, double width, double height, const Source& source, uint8_t rop)
{
    if (!source.dib && ReadsSource(rop)) return;
    BlitMapping m;
    if (!MapBlit(x, y, width, height, source.dib && ReadsSource(rop) ? source : Source{}, m)) return;
    Blit(m, ReadsSource(rop) ? source : Source{}, rop, nullptr, 0, 0, rop);
}

void GdiDevice::MaskBlt(double x, double y, double width, double height, const Source& source, const Dib* mask,
                        int maskX, int maskY, uint8_t foreground, uint8_t background)
{
    if (!mask) {
        StretchBlt(x, y, width, height, source, foreground);
        return;
    }
    // The mask must cover the source's rectangle.
    if (!mask->monochrome || maskX < 0 || maskY < 0 || maskX + std::fabs(source.width) > mask->Width() ||
        maskY + std::fabs(source.height) > mask->Height())
        return;
    if (!source.dib && (ReadsSource(foreground) || ReadsSource(background))) return;
    Source s = source;
    if (!s.dib) {
        // Without a source the mask's own pixels are counted from its corner.
        s.x = s.y = 0;
    }
    BlitMapping m;
    if (!MapBlit(x, y, width, height, s.dib ? s : Source{nullptr, 0, 0, width, height}, m)) return;
    Blit(m, s, foreground, mask, maskX, maskY, background);
}

void GdiDevice::PlgBlt(const std::array<Point, 3>& corners, const Source& source, const Dib* mask, int maskX, int maskY)
{
    if (!source.dib) return;
    if (mask && (!mask->monochrome || maskX < 0 || maskY < 0 || maskX + std::fabs(source.width) > mask->Width() ||
                 maskY + std::fabs(source.height) > mask->Height()))
        return;
    const QTransform t = Transform();
    const auto at = [&](const Point& p) { return t.map(QPointF(p.x, p.y)); };
    BlitMapping m;
    if (!MapParallelogram(at(corners[0]), at(corners[1]), at(corners[2]), source.x, source.y, source.width, source.height,
                          SourceAreaOf(source, 0, 0), m))
        return;
    // Where the mask is 0 the picture stays.
    Blit(m, source, 0xCC, mask, maskX, maskY, 0xAA);
}

void GdiDevice::TransparentBlt(double x, double y, double width, double height, const Source& source, ColorRef transparent)
{
    if (!source.dib) return;
    BlitMapping m;
    if (!MapBlit(x, y, width, height, source, m)) return;
    const uint32_t key = Rgb(transparent) & 0xFFFFFF;
    const Dib& dib = *source.dib;
    ForEachBlitPixel(m, [&](uint32_t& d, int, int, int c, int v) {
        const uint32_t s = reinterpret_cast<const uint32_t*>(dib.pixels.constScanLine(v))[c];
        if (Set(s, dib) && (s & 0xFFFFFF) != key) d = s | kOpaque;
    });
}

void GdiDevice::AlphaBlend(double x, double y, double width, double height, const Source& source, uint8_t constantAlpha,
                           bool sourceAlpha)
{
    if (!source.dib) return;
    BlitMapping m;
    if (!MapBlit(x, y, width, height, source, m)) return;
    const Dib& dib = *source.dib;
    const uint32_t ca = constantAlpha;
    const bool perPixel = sourceAlpha && dib.alphaIsData;
    ForEachBlitPixel(m, [&](uint32_t& d, int, int, int c, int v) {
        const uint32_t s = reinterpret_cast<const uint32_t*>(dib.pixels.constScanLine(v))[c];
        if (!Set(s, dib)) return;
        uint32_t out = 0;
        if (perPixel) {
            // The source is premultiplied: its colour is added to what of the
            // destination its alpha leaves, the whole scaled by the constant.
            const uint32_t sa = (s >> 24) * ca / 255;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sc = (s >> shift & 0xFF) * ca / 255, dc = d >> shift & 0xFF;
                out |= std::min<uint32_t>(255, sc + dc * (255 - sa) / 255) << shift;
            }
        } else {
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sc = s >> shift & 0xFF, dc = d >> shift & 0xFF;
                out |= ((sc * ca + dc * (255 - ca) + 127) / 255) << shift;
            }
        }
        d = out | kOpaque;
    });
}

void GdiDevice::SetDIBitsToDevice(double x, double y, const Source& source)
{
    // The source keeps its size in device units: the reference device's
    // pixels, taken to the picture's.
    if (!source.dib || source.width <= 0 || source.height <= 0) return;
    const QPointF at = ToPictureRounded({x, y});
    const QTransform back = Transform().inverted();
    const QPointF size(source.width * playback_.m11(), source.height * playback_.m22());
    const QPointF a = back.map(at), b = back.map(at + size);
    BlitMapping m;
    if (!MapBlit(a.x(), a.y(), b.x() - a.x(), b.y() - a.y(), source, m)) return;
    Blit(m, source, 0xCC, nullptr, 0, 0, 0xCC);
}

void GdiDevice::GradientFill(const std::vector<GradientVertex>& vertices, const std::vector<uint32_t>& mesh, uint32_t mode)
{
    const QTransform t = Transform();
    std::vector<QPointF> at;
    at.reserve(vertices.size());
    for (const GradientVertex& v : vertices) at.push_back(t.map(QPointF(v.x, v.y)));
    const auto channel = [](const GradientVertex& v, int k) { return (k == 0 ? v.blue : k == 1 ? v.green : v.red) / 256.0; };
    const QRegion allowed = ClipOrPicture();
    if (mode == 0 || mode == 1) {
        // Rectangles from one corner's colour to the other's, across or down.
        for (size_t i = 0; i + 1 < mesh.size(); i += 2) {
            if (mesh[i] >= vertices.size() || mesh[i + 1] >= vertices.size()) continue;
            const GradientVertex &a = vertices[mesh[i]], &b = vertices[mesh[i + 1]];
            const QPointF pa = at[mesh[i]], pb = at[mesh[i + 1]];
            const double x0 = RoundHalfAway(pa.x()), x1 = RoundHalfAway(pb.x()), y0 = RoundHalfAway(pa.y()), y1 = RoundHalfAway(pb.y());
            if (!std::isfinite(x0 + x1 + y0 + y1)) continue;
            const double l = std::clamp(std::min(x0, x1), -1.0, width_ + 1.0), r = std::clamp(std::max(x0, x1), -1.0, width_ + 1.0);
            const double top = std::clamp(std::min(y0, y1), -1.0, height_ + 1.0), bottom = std::clamp(std::max(y0, y1), -1.0, height_ + 1.0);
            const QRect box(int(l), int(top), int(r - l), int(bottom - top));
            const double from = mode == 0 ? x0 : y0, span = mode == 0 ? x1 - x0 : y1 - y0;
            for (const QRect& part : allowed & box)
                for (int y = part.top(); y <= part.bottom(); ++y) {
                    uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
                    for (int x = part.left(); x <= part.right(); ++x) {
                        const double u = span == 0 ? 0 : std::clamp(((mode == 0 ? x : y) + 0.5 - from) / span, 0.0, 1.0);
                        uint32_t c = 0;
                        for (int k = 0; k < 3; ++k)
                            c |= uint32_t(std::clamp(channel(a, k) + (channel(b, k) - channel(a, k)) * u, 0.0, 255.0)) << (8 * k);
                        row[x] = c | kOpaque;
                    }
                }
        }
        return;
    }
    if (mode != 2) return;
    // Triangles, each point's colour weighted by its nearness to the corners.
    for (size_t i = 0; i + 2 < mesh.size(); i += 3) {
        if (mesh[i] >= vertices.size() || mesh[i + 1] >= vertices.size() || mesh[i + 2] >= vertices.size()) continue;
        const GradientVertex* v[3] = {&vertices[mesh[i]], &vertices[mesh[i + 1]], &vertices[mesh[i + 2]]};
        const QPointF p[3] = {at[mesh[i]], at[mesh[i + 1]], at[mesh[i + 2]]};
        const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
        if (area == 0 || !std::isfinite(area)) continue;
        const double l = std::max(0.0, std::floor(std::min({p[0].x(), p[1].x(), p[2].x()})));
        const double r = std::min(double(width_), std::ceil(std::max({p[0].x(), p[1].x(), p[2].x()})));
        const double top = std::max(0.0, std::floor(std::min({p[0].y(), p[1].y(), p[2].y()})));
        const double bottom = std::min(double(height_), std::ceil(std::max({p[0].y(), p[1].y(), p[2].y()})));
        if (!(r > l) || !(bottom > top)) continue;
        const QRect box(int(l), int(top), int(r - l), int(bottom - top));
        for (const QRect& part : allowed & box)
            for (int y = part.top(); y <= part.bottom(); ++y) {
                uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
                for (int x = part.left(); x <= part.right(); ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    const double w0 = ((p[1].x() - cx) * (p[2].y() - cy) - (p[2].x() - cx) * (p[1].y() - cy)) / area;
                    const double w1 = ((p[2].x() - cx) * (p[0].y() - cy) - (p[0].x() - cx) * (p[2].y() - cy)) / area;
                    const double w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    uint32_t c = 0;
                    for (int k = 0; k < 3; ++k)
                        c |= uint32_t(std::clamp(w0 * channel(*v[0], k) + w1 * channel(*v[1], k) + w2 * channel(*v[2], k), 0.0, 255.0)) << (8 * k);
                    row[x] = c | kOpaque;
                }
            }
    }
}

} // namespace image::metafile
