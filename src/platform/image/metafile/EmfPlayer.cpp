// EMF pictures played onto the device context, record by record.
//
// A record is its type, its size in bytes and its fields; the walk over
// the records (MetafileHeaders.cpp) has found each inside the bytes and the
// objects they name inside the header's table. Each record is read within
// its own size: one too short for its fixed fields, whose counts pass its
// bytes, or whose bitmap lies outside it, is left out. EMF+ records ride in
// comments, which are left out; the records drawn for programs that do not
// read them are played.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image/Metafiles.h"
#include "platform/image/ReaderBytes.h"
#include "platform/image/metafile/Dib.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"

namespace image::metafile {
namespace {

using reader::Le16;
using reader::Le32;

constexpr uint32_t kStock = 0x80000000u;

// A record's bytes, read by offset from its start.
class Record {
public:
    Record(const uint8_t* p, uint32_t size) : p_(p), size_(size) {}
    const uint8_t* At(size_t offset) const { return p_ + offset; }
    bool Has(size_t bytes) const { return bytes <= size_; }
    uint32_t U(size_t offset) const { return Le32(p_ + offset); }
    int32_t S(size_t offset) const { return static_cast<int32_t>(Le32(p_ + offset)); }
    int16_t S16(size_t offset) const { return static_cast<int16_t>(Le16(p_ + offset)); }
    double F(size_t offset) const
    {
        float f = 0;
        std::memcpy(&f, p_ + offset, sizeof f);
        return f;
    }
    // Whether count items of unit bytes from offset lie inside the record.
    bool Holds(uint64_t offset, uint64_t count, uint64_t unit) const
    {
        return offset <= size_ && count <= (size_ - offset) / unit;
    }

private:
    const uint8_t* p_;
    uint32_t size_;
};

Xform XformAt(const Record& r, size_t at)
{
    return {r.F(at), r.F(at + 4), r.F(at + 8), r.F(at + 12), r.F(at + 16), r.F(at + 20)};
}

class EmfPlayer {
public:
    explicit EmfPlayer(GdiDevice& device) : dc_(device) {}
    void Play(EmfRecord type, const Record& r);
    // False once a record's fields, counts or bitmaps passed its bytes: the
    // file is unsound, and the picture is refused.
    bool Sound() const { return sound_; }

private:
    bool Need(bool ok)
    {
        sound_ = sound_ && ok;
        return ok;
    }
    bool Has(const Record& r, size_t bytes) { return Need(r.Has(bytes)); }
    bool Holds(const Record& r, uint64_t offset, uint64_t count, uint64_t unit) { return Need(r.Holds(offset, count, unit)); }
    std::vector<Point> Points(const Record& r, size_t at, size_t count, bool small) const
    {
        std::vector<Point> points(count);
        for (size_t i = 0; i < count; ++i)
            points[i] = small ? Point{double(r.S16(at + 4 * i)), double(r.S16(at + 4 * i + 2))}
                              : Point{double(r.S(at + 8 * i)), double(r.S(at + 8 * i + 4))};
        return points;
    }
    void Poly(EmfRecord type, const Record& r);
    void PolyPoly(EmfRecord type, const Record& r);
    void PolyDraw(const Record& r, bool small);
    bool Bitmap(const Record& r, size_t offBmi, size_t usage, Dib& dib);
    // The region of a record; nullopt where it is unsound or, marking past,
    // where it holds more rectangles than kMaxRegionRects.
    std::optional<QRegion> Region(const Record& r, size_t sizeAt, size_t dataAt, bool* past = nullptr);
    void Text(const Record& r, size_t at, bool wide);
    void Blits(EmfRecord type, const Record& r);
    void Objects(EmfRecord type, const Record& r);
    // The brush of a slot of the table, or the stock brush it names (kept
    // in stock); null where the slot holds none.
    const Brush* BrushAt(uint32_t index, Brush& stock) const
    {
        if (index & kStock) {
            stock = StockBrush(index & ~kStock);
            return &stock;
        }
        const Object* o = dc_.Objects().At(index);
        return o ? std::get_if<Brush>(o) : nullptr;
    }

    GdiDevice& dc_;
    bool sound_ = true;
};

void EmfPlayer::Play(EmfRecord type, const Record& r)
{
    using enum EmfRecord;
    const auto has = [&](size_t bytes) { return Has(r, bytes); };
    switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
        Poly(type, r);
        break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
        PolyPoly(type, r);
        break;
    case EMR_POLYDRAW: PolyDraw(r, false); break;
    case EMR_POLYDRAW16: PolyDraw(r, true); break;

    // The drawing state.
    case EMR_SETWINDOWEXTEX: if (has(16)) dc_.SetWindowExt(r.S(8), r.S(12)); break;
    case EMR_SETWINDOWORGEX: if (has(16)) dc_.SetWindowOrg(r.S(8), r.S(12)); break;
    case EMR_SETVIEWPORTEXTEX: if (has(16)) dc_.SetViewportExt(r.S(8), r.S(12)); break;
    case EMR_SETVIEWPORTORGEX: if (has(16)) dc_.SetViewportOrg(r.S(8), r.S(12)); break;
    case EMR_SETBRUSHORGEX: if (has(16)) dc_.SetBrushOrg(r.S(8), r.S(12)); break;
    case EMR_SETMAPMODE: if (has(12)) dc_.SetMapMode(r.S(8)); break;
    case EMR_SETBKMODE: if (has(12)) dc_.SetBkMode(r.S(8)); break;
    case EMR_SETPOLYFILLMODE: if (has(12)) dc_.SetPolyFillMode(r.S(8)); break;
    case EMR_SETROP2: if (has(12)) dc_.SetRop2(r.S(8)); break;
    case EMR_SETSTRETCHBLTMODE: if (has(12)) dc_.SetStretchBltMode(r.S(8)); break;
    case EMR_SETTEXTALIGN: if (has(12)) dc_.SetTextAlign(r.U(8)); break;
    case EMR_SETTEXTCOLOR: if (has(12)) dc_.SetTextColor(r.U(8)); break;
    case EMR_SETBKCOLOR: if (has(12)) dc_.SetBkColor(r.U(8)); break;
    case EMR_SCALEVIEWPORTEXTEX: if (has(24)) dc_.ScaleViewportExt(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_SCALEWINDOWEXTEX: if (has(24)) dc_.ScaleWindowExt(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_SAVEDC: dc_.SaveDC(); break;
    case EMR_RESTOREDC: if (has(12)) dc_.RestoreDC(r.S(8)); break;
    case EMR_SETWORLDTRANSFORM: if (has(32)) dc_.SetWorldTransform(XformAt(r, 8)); break;
    case EMR_MODIFYWORLDTRANSFORM: if (has(36)) dc_.ModifyWorldTransform(XformAt(r, 8), r.U(32)); break;
    case EMR_SETARCDIRECTION: if (has(12)) dc_.SetArcDirection(r.S(8)); break;
    case EMR_SETMITERLIMIT:
        if (has(12)) {
            // A float, though some writers put a whole number there.
            const double f = r.F(8);
            dc_.SetMiterLimit(f >= 1 ? f : double(r.U(8)));
        }
        break;
    case EMR_SETLAYOUT: if (has(12)) dc_.SetLayout(r.U(8)); break;
    case EMR_SETTEXTJUSTIFICATION: if (has(16)) dc_.SetTextJustification(r.S(8), r.S(12)); break;

    // Lines and shapes.
    case EMR_MOVETOEX: if (has(16)) dc_.MoveTo({double(r.S(8)), double(r.S(12))}); break;
    case EMR_LINETO: if (has(16)) dc_.LineTo({double(r.S(8)), double(r.S(12))}); break;
    case EMR_SETPIXELV: if (has(20)) dc_.SetPixel({double(r.S(8)), double(r.S(12))}, r.U(16)); break;
    case EMR_ANGLEARC:
        if (has(28)) dc_.AngleArc({double(r.S(8)), double(r.S(12))}, r.U(16), r.F(20), r.F(24));
        break;
    case EMR_ELLIPSE: if (has(24)) dc_.Ellipse(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_RECTANGLE: if (has(24)) dc_.Rectangle(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_ROUNDRECT: if (has(32)) dc_.RoundRect(r.S(8), r.S(12), r.S(16), r.S(20), r.S(24), r.S(28)); break;
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
        if (!has(40)) break;
        const Point start{double(r.S(24)), double(r.S(28))}, end{double(r.S(32)), double(r.S(36))};
        const double l = r.S(8), t = r.S(12), rr = r.S(16), b = r.S(20);
        if (type == EMR_ARC) dc_.Arc(l, t, rr, b, start, end);
        else if (type == EMR_CHORD) dc_.Chord(l, t, rr, b, start, end);
        else if (type == EMR_PIE) dc_.Pie(l, t, rr, b, start, end);
        else dc_.ArcTo(l, t, rr, b, start, end);
        break;
    }
    case EMR_EXTFLOODFILL: if (has(24)) dc_.FloodFill({double(r.S(8)), double(r.S(12))}, r.U(16), r.U(20) == 1); break;

    // Paths.
    case EMR_BEGINPATH: dc_.BeginPath(); break;
    case EMR_ENDPATH: dc_.EndPath(); break;
    case EMR_CLOSEFIGURE: dc_.CloseFigure(); break;
    case EMR_FILLPATH: dc_.FillPath(); break;
    case EMR_STROKEANDFILLPATH: dc_.StrokeAndFillPath(); break;
    case EMR_STROKEPATH: dc_.StrokePath(); break;
    case EMR_FLATTENPATH: dc_.FlattenPath(); break;
    case EMR_WIDENPATH: dc_.WidenPath(); break;
    case EMR_SELECTCLIPPATH: if (has(12)) dc_.SelectClipPath(r.S(8)); break;
    case EMR_ABORTPATH: dc_.AbortPath(); break;

    // Clipping and regions.
    case EMR_OFFSETCLIPRGN: if (has(16)) dc_.OffsetClipRgn(r.S(8), r.S(12)); break;
    case EMR_SETMETARGN: dc_.SetMetaRgn(); break;
    case EMR_EXCLUDECLIPRECT: if (has(24)) dc_.ExcludeClipRect(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_INTERSECTCLIPRECT: if (has(24)) dc_.IntersectClipRect(r.S(8), r.S(12), r.S(16), r.S(20)); break;
    case EMR_EXTSELECTCLIPRGN:
        if (has(16)) {
            // No region data sets the clip back to the whole picture.
            bool past = false;
            const std::optional<QRegion> region = r.U(8) >= 32 ? Region(r, 8, 16, &past) : std::nullopt;
            if (region || r.U(8) < 32) dc_.SelectClipRegion(region, r.S(12));
            else if (past) dc_.ClipRegionPastBound();
        }
        break;
    case EMR_FILLRGN:
        if (has(32)) {
            Brush stock;
            const Brush* brush = BrushAt(r.U(28), stock);
            if (const std::optional<QRegion> region = Region(r, 24, 32); region && brush) dc_.FillRegion(*region, *brush);
        }
        break;
    case EMR_FRAMERGN:
        if (has(40)) {
            Brush stock;
            const Brush* brush = BrushAt(r.U(28), stock);
            if (const std::optional<QRegion> region = Region(r, 24, 40); region && brush)
                dc_.FrameRegion(*region, *brush, r.S(32), r.S(36));
        }
        break;
    case EMR_INVERTRGN:
        if (has(28)) {
            if (const std::optional<QRegion> region = Region(r, 24, 28)) dc_.InvertRegion(*region);
        }
        break;
    case EMR_PAINTRGN:
        if (has(28)) {
            if (const std::optional<QRegion> region = Region(r, 24, 28)) dc_.PaintRegion(*region);
        }
        break;

    // Text.
    case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: if (has(76)) Text(r, 36, type == EMR_EXTTEXTOUTW); break;
    case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
        if (!has(40)) break;
        const uint32_t strings = r.U(36);
        if (!Holds(r, 40, strings, 40)) break;
        for (uint32_t i = 0; i < strings; ++i) Text(r, 40 + 40 * size_t(i), type == EMR_POLYTEXTOUTW);
        break;
    }
    case EMR_SMALLTEXTOUT: {
        if (!has(36)) break;
        constexpr uint32_t kNoRect = 0x100, kSmallChars = 0x200;
        GdiDevice::Text text;
        text.reference = {double(r.S(8)), double(r.S(12))};
        const uint32_t count = r.U(16);
        text.options = r.U(20) & ~(kNoRect | kSmallChars | ETO_PDY);
        size_t at = 36;
        if (!(r.U(20) & kNoRect)) {
            if (!has(52)) break;
            text.rect = std::array<double, 4>{double(r.S(36)), double(r.S(40)), double(r.S(44)), double(r.S(48))};
            at = 52;
        }
        const bool small = r.U(20) & kSmallChars;
        if (!Holds(r, at, count, small ? 1 : 2)) break;
        if (small) {
            std::u16string chars;
            for (uint32_t i = 0; i < count; ++i) chars.push_back(*r.At(at + i));
            dc_.TextOutWide(text, chars);
        } else {
            std::u16string chars;
            for (uint32_t i = 0; i < count; ++i) chars.push_back(static_cast<char16_t>(Le16(r.At(at + 2 * i))));
            dc_.TextOutWide(text, chars);
        }
        break;
    }

    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_MASKBLT: case EMR_PLGBLT: case EMR_SETDIBITSTODEVICE:
    case EMR_STRETCHDIBITS: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: case EMR_GRADIENTFILL:
        Blits(type, r);
        break;
    default: Objects(type, r); break;
    }
}

void EmfPlayer::Poly(EmfRecord type, const Record& r)
{
    using enum EmfRecord;
    // Bounds, a count, then the points: 32-bit, or 16-bit for the short
    // forms, which are numbered after every long one.
    if (!Has(r, 28)) return;
    const bool small = type >= EMR_POLYBEZIER16;
    const uint32_t count = r.U(24);
    if (!Holds(r, 28, count, small ? 4 : 8)) return;
    const std::vector<Point> points = Points(r, 28, count, small);
    switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYBEZIER16: dc_.PolyBezier(points); break;
    case EMR_POLYGON: case EMR_POLYGON16: dc_.Polygon(points); break;
    case EMR_POLYLINE: case EMR_POLYLINE16: dc_.Polyline(points); break;
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: dc_.PolyBezierTo(points); break;
    case EMR_POLYLINETO: case EMR_POLYLINETO16: dc_.PolylineTo(points); break;
    default: break;
    }
}

void EmfPlayer::PolyPoly(EmfRecord type, const Record& r)
{
    using enum EmfRecord;
    // Bounds, the number of figures, the number of points, each figure's
    // count, then the points.
    if (!Has(r, 32)) return;
    const bool small = type >= EMR_POLYPOLYLINE16;
    const uint32_t figures = r.U(24), total = r.U(28);
    if (!Holds(r, 32, figures, 4)) return;
    const size_t pointsAt = 32 + size_t(figures) * 4;
    if (!Holds(r, pointsAt, total, small ? 4 : 8)) return;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < figures; ++i) sum += r.U(32 + 4 * size_t(i));
    if (sum != total) return;
    std::vector<std::vector<Point>> all;
    size_t at = pointsAt;
    for (uint32_t i = 0; i < figures; ++i) {
        const uint32_t count = r.U(32 + 4 * size_t(i));
        all.push_back(Points(r, at, count, small));
        at += size_t(count) * (small ? 4 : 8);
    }
    if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16) dc_.PolyPolyline(all);
    else dc_.PolyPolygon(all);
}

void EmfPlayer::PolyDraw(const Record& r, bool small)
{
    if (!Has(r, 28)) return;
    const uint32_t count = r.U(24);
    const size_t unit = small ? 4 : 8;
    if (!Holds(r, 28, count, unit + 1)) return;
    const std::vector<Point> points = Points(r, 28, count, small);
    const uint8_t* types = r.At(28 + size_t(count) * unit);
    dc_.PolyDraw(points, std::vector<uint8_t>(types, types + count));
}

bool EmfPlayer::Bitmap(const Record& r, size_t offBmi, size_t usage, Dib& dib)
{
    // The header and the bits lie where the record says, each inside it.
    if (!Has(r, offBmi + 16) || !Has(r, usage + 4)) return false;
    const uint32_t bmiAt = r.U(offBmi), bmiSize = r.U(offBmi + 4), bitsAt = r.U(offBmi + 8), bitsSize = r.U(offBmi + 12);
    if (bmiSize == 0 || !Holds(r, bmiAt, bmiSize, 1) || !Holds(r, bitsAt, bitsSize, 1)) return false;
    const uint32_t use = r.U(usage);
    if (use > 1) return false;
    return ReadDib(r.At(bmiAt), bmiSize, r.At(bitsAt), bitsSize, use == 1 ? ColourUse::Palette : ColourUse::Rgb,
                   dc_.PaletteColours(), dib);
}

std::optional<QRegion> EmfPlayer::Region(const Record& r, size_t sizeAt, size_t dataAt, bool* past)
{
    // A header of 32 bytes (its size, type, count of rectangles, their bytes
    // and their bounds), then the rectangles.
    const uint32_t bytes = r.U(sizeAt);
    if (bytes < 32 || !Holds(r, dataAt, bytes, 1)) return std::nullopt;
    const uint8_t* d = r.At(dataAt);
    const uint32_t count = Le32(d + 8);
    if (count > (bytes - 32) / 16) return std::nullopt;
    if (count > uint32_t(kMaxRegionRects)) {
        if (past) *past = true;
        return std::nullopt;
    }
    std::vector<QRect> rects;
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* q = d + 32 + 16 * size_t(i);
        const int32_t l = static_cast<int32_t>(Le32(q)), t = static_cast<int32_t>(Le32(q + 4));
        const int32_t rr = static_cast<int32_t>(Le32(q + 8)), b = static_cast<int32_t>(Le32(q + 12));
        if (rr <= l || b <= t) continue;
        // Coordinates are held to what a rectangle of the toolkit's can span.
        const auto hold = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(1 << 28), 1 << 28)); };
        rects.push_back(QRect(QPoint(hold(l), hold(t)), QPoint(hold(int64_t(rr) - 1), hold(int64_t(b) - 1))));
    }
    std::optional<QRegion> region = dc_.ReferenceRegion(rects);
    if (!region && past) *past = true;
    return region;
}

void EmfPlayer::Text(const Record& r, size_t at, bool wide)
{
    // The reference point, the count of characters, where they are, the
    // options, the rectangle and where the advances are.
    if (!Has(r, at + 40)) return;
    GdiDevice::Text text;
    text.reference = {double(r.S(at)), double(r.S(at + 4))};
    const uint32_t count = r.U(at + 8), offString = r.U(at + 12), offDx = r.U(at + 36);
    text.options = r.U(at + 16);
    if (text.options & (ETO_OPAQUE | ETO_CLIPPED))
        text.rect = std::array<double, 4>{double(r.S(at + 20)), double(r.S(at + 24)), double(r.S(at + 28)), double(r.S(at + 32))};
    if (count == 0) {
        // Nothing to read, though the rectangle may still be filled.
        dc_.TextOutWide(text, {});
        return;
    }
    if (!Holds(r, offString, count, wide ? 2 : 1)) return;
    const uint32_t advances = (text.options & ETO_PDY) ? 2 * count : count;
    if (offDx != 0 && Holds(r, offDx, advances, 4))
        for (uint32_t i = 0; i < advances; ++i) text.dx.push_back(r.S(offDx + 4 * size_t(i)));
    else
        text.options &= ~uint32_t(ETO_PDY);
    if (wide) {
        std::u16string chars;
        chars.reserve(count);
        for (uint32_t i = 0; i < count; ++i) chars.push_back(static_cast<char16_t>(Le16(r.At(offString + 2 * size_t(i)))));
        dc_.TextOutWide(text, chars);
    } else {
        dc_.TextOutNarrow(text, std::string(reinterpret_cast<const char*>(r.At(offString)), count));
    }
}

namespace {

// The source's point and extent as the source's transform places them in
// its bitmap; a transform that flattens the plane is taken as none.
void SourceRect(const Record& r, size_t xformAt, double x, double y, double w, double h, GdiDevice::Source& s)
{
    const Xform f = XformAt(r, xformAt);
    QTransform t(f.m11, f.m12, f.m21, f.m22, f.dx, f.dy);
    const double det = t.determinant();
    if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !std::isfinite(f.dx) || !std::isfinite(f.dy)) t = QTransform();
    const QPointF a = t.map(QPointF(x, y)), b = t.map(QPointF(x + w, y + h));
    s.x = a.x();
    s.y = a.y();
    s.width = b.x() - a.x();
    s.height = b.y() - a.y();
}

} // namespace

void EmfPlayer::Blits(EmfRecord type, const Record& r)
{
    using enum EmfRecord;
    Dib dib, mask;
    GdiDevice::Source source;
    switch (type) {
    case EMR_BITBLT:    // bit block copy
    case EMR_STRETCHBLT:    // stretched
    case EMR_ALPHABLEND:   // alpha blend
    case EMR_TRANSPARENTBLT: { // transparent copy
        // Bounds, the destination's x, y, width and height, the operation,
        // the source's x and y, its transform, background and colour use,
        // its bitmap, and, stretched, its width and height.
        if (!Has(r, 100)) return;
        const double x = r.S(24), y = r.S(28), w = r.S(32), h = r.S(36);
        const uint32_t rop = r.U(40);
        const bool stretched = type != EMR_BITBLT;
        if (stretched && !Has(r, 108)) return;
        const double sw = stretched ? r.S(100) : w, sh = stretched ? r.S(104) : h;
        if (r.U(88) != 0) {
            if (!Bitmap(r, 84, 80, dib)) return;
            source.dib = &dib;
            SourceRect(r, 52, r.S(44), r.S(48), sw, sh, source);
        }
        if (type == EMR_ALPHABLEND) {
            // The blend: its operation, flags, constant alpha, and whether
            // the source has alpha of its own.
            if ((rop & 0xFF) != 0) return;
            dc_.AlphaBlend(x, y, w, h, source, static_cast<uint8_t>(rop >> 16), (rop >> 24 & 1) != 0);
        } else if (type == EMR_TRANSPARENTBLT) {
            dc_.TransparentBlt(x, y, w, h, source, rop);
        } else {
            dc_.StretchBlt(x, y, w, h, source, static_cast<uint8_t>(rop >> 16));
        }
        return;
    }
    case EMR_MASKBLT: {
        // The bit block copy's fields, then the mask's x and y, colour use
        // and bitmap.
        if (!Has(r, 128)) return;
        const double x = r.S(24), y = r.S(28), w = r.S(32), h = r.S(36);
        const uint32_t rop = r.U(40);
        if (r.U(88) != 0) {
            if (!Bitmap(r, 84, 80, dib)) return;
            source.dib = &dib;
            SourceRect(r, 52, r.S(44), r.S(48), w, h, source);
        }
        const bool hasMask = r.U(116) != 0 && Bitmap(r, 112, 108, mask);
        // The foreground operation in the third byte, the background's in
        // the fourth.
        dc_.MaskBlt(x, y, w, h, source, hasMask ? &mask : nullptr, r.S(100), r.S(104), static_cast<uint8_t>(rop >> 16),
                    static_cast<uint8_t>(rop >> 24));
        return;
    }
    case EMR_PLGBLT: {
        // Bounds, the three corners, the source's x, y, width and height,
        // its transform, background, colour use and bitmap, then the mask's.
        if (!Has(r, 140) || r.U(100) == 0 || !Bitmap(r, 96, 92, dib)) return;
        source.dib = &dib;
        SourceRect(r, 64, r.S(48), r.S(52), r.S(56), r.S(60), source);
        const std::array<Point, 3> corners = {Point{double(r.S(24)), double(r.S(28))}, Point{double(r.S(32)), double(r.S(36))},
                                              Point{double(r.S(40)), double(r.S(44))}};
        const bool hasMask = r.U(128) != 0 && Bitmap(r, 124, 120, mask);
        dc_.PlgBlt(corners, source, hasMask ? &mask : nullptr, r.S(112), r.S(116));
        return;
    }
    case EMR_SETDIBITSTODEVICE: {
        // Bounds, the destination's x and y, the source's x, y, width and
        // height, its bitmap, colour use, first scan and count of scans. The
        // source's y counts from the bottom of a bitmap whose rows run
        // bottom up, whose scans from the first are all the record carries.
        if (!Has(r, 76) || !Bitmap(r, 48, 64, dib)) return;
        source.dib = &dib;
        source.x = r.S(32);
        source.width = r.S(40);
        source.height = r.S(44);
        const double y = r.S(36) - double(r.U(68));
        source.y = RowsBottomUp(r.At(r.U(48)), r.U(52)) ? dib.Height() - y - source.height : y;
        dc_.SetDIBitsToDevice(r.S(24), r.S(28), source);
        return;
    }
    case EMR_STRETCHDIBITS: {
        // Bounds, the destination's x and y, the source's x, y, width and
        // height, its bitmap and colour use, the operation, the
        // destination's width and height.
        if (!Has(r, 80)) return;
        const uint8_t rop = static_cast<uint8_t>(r.U(68) >> 16);
        if (r.U(52) != 0) {
            if (!Bitmap(r, 48, 64, dib)) return;
            source.dib = &dib;
            source.x = r.S(32);
            source.width = r.S(40);
            source.height = r.S(44);
            // In doubles: the record's y may lie anywhere in 32 bits.
            const double y = r.S(36);
            source.y = RowsBottomUp(r.At(r.U(48)), r.U(52)) ? dib.Height() - y - source.height : y;
        }
        dc_.StretchBlt(r.S(24), r.S(28), r.S(72), r.S(76), source, rop);
        return;
    }
    case EMR_GRADIENTFILL: {
        // Bounds, the counts of vertices and of shapes, the mode, the
        // vertices (x, y, then red, green, blue and alpha of 16 bits), then
        // the shapes' vertex indices.
        if (!Has(r, 36)) return;
        const uint32_t vertices = r.U(24), shapes = r.U(28), mode = r.U(32);
        if (!Holds(r, 36, vertices, 16)) return;
        const size_t meshAt = 36 + size_t(vertices) * 16;
        const uint32_t perShape = mode == 2 ? 3 : 2;
        if (mode > 2 || !Holds(r, meshAt, shapes, 4 * perShape)) return;
        std::vector<GradientVertex> v(vertices);
        for (uint32_t i = 0; i < vertices; ++i) {
            const size_t at = 36 + 16 * size_t(i);
            v[i] = {double(r.S(at)), double(r.S(at + 4)), static_cast<uint16_t>(Le16(r.At(at + 8))),
                    static_cast<uint16_t>(Le16(r.At(at + 10))), static_cast<uint16_t>(Le16(r.At(at + 12))),
                    static_cast<uint16_t>(Le16(r.At(at + 14)))};
        }
        std::vector<uint32_t> mesh(size_t(shapes) * perShape);
        for (size_t i = 0; i < mesh.size(); ++i) mesh[i] = r.U(meshAt + 4 * i);
        dc_.GradientFill(v, mesh, mode);
        return;
    }
    default: return;
    }
}

void EmfPlayer::Objects(EmfRecord type, const Record& r)
{
    using enum EmfRecord;
    switch (type) {
    case EMR_SELECTOBJECT:
        if (Has(r, 12)) {
            const uint32_t index = r.U(8);
            if (index & kStock) dc_.SelectStockObject(index & ~kStock);
            else dc_.SelectObject(index);
        }
        return;
    case EMR_DELETEOBJECT: if (Has(r, 12) && !(r.U(8) & kStock)) dc_.Objects().Remove(r.U(8)); return;
    case EMR_SELECTPALETTE:
        if (Has(r, 12)) {
            if (r.U(8) & kStock) dc_.SelectStockPalette();
            else dc_.SelectPalette(r.U(8));
        }
        return;
    case EMR_CREATEPEN: {
        // The slot, then the style, the width (x; y is of no use) and colour.
        if (!Has(r, 28)) return;
        Pen pen;
        pen.style = r.U(12);
        pen.width = r.S(16);
        pen.colour = r.U(24);
        dc_.Objects().Put(r.U(8), pen);
        return;
    }
    case EMR_EXTCREATEPEN: {
        // The slot, a bitmap for a pattern's pen (drawn in its colour), then
        // the style, width, brush style, colour, hatch and the user style's
        // entries.
        if (!Has(r, 52)) return;
        Pen pen;
        pen.extended = true;
        pen.style = r.U(28);
        pen.width = r.U(32);
        pen.brushStyle = r.U(36);
        pen.colour = r.U(40);
        pen.hatch = r.U(44);
        const uint32_t entries = r.U(48);
        if ((pen.style & PS_STYLE_MASK) == PS_USERSTYLE && entries <= kMaxDashes && Holds(r, 52, entries, 4))
            for (uint32_t i = 0; i < entries; ++i) pen.dashes.push_back(r.U(52 + 4 * size_t(i)));
        if (pen.brushStyle == BS_NULL) pen.style = (pen.style & ~PS_STYLE_MASK) | PS_NULL;
        dc_.Objects().Put(r.U(8), pen);
        return;
    }
    case EMR_CREATEBRUSHINDIRECT:
        if (Has(r, 24)) dc_.Objects().Put(r.U(8), LogicalBrush(r.U(12), r.U(16), r.U(20)));
        return;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        // The slot, the colour use, then the bitmap. A monochrome brush's
        // bits take the drawing's text and background colours.
        if (!Has(r, 32)) return;
        Dib dib;
        std::shared_ptr<const Dib> held;
        if (Bitmap(r, 16, 12, dib) && !(held = dc_.HoldBitmap(std::move(dib)))) return;
        const bool monochrome = held && held->monochrome;
        dc_.Objects().Put(r.U(8), PatternBrush(std::move(held), type == EMR_CREATEMONOBRUSH && monochrome));
        return;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        // The slot and the logical font: height, width, escapement,
        // orientation, weight, the eight bytes of styles and the face name
        // of 32 wide characters.
        if (!Has(r, 12 + 92)) return;
        Font font;
        font.height = r.S(12);
        font.width = r.S(16);
        font.escapement = r.S(20);
        font.orientation = r.S(24);
        font.weight = r.S(28);
        ReadFontStyles(font, r.At(32));
        for (size_t i = 0; i < 32; ++i) {
            const char16_t c = static_cast<char16_t>(Le16(r.At(40 + 2 * i)));
            if (c == 0) break;
            font.face.push_back(c);
        }
        dc_.Objects().Put(r.U(8), font);
        return;
    }
    case EMR_CREATEPALETTE: {
        // The slot, then a palette: version, count, and the entries (red,
        // green, blue, flags).
        if (!Has(r, 16)) return;
        const uint32_t count = Le16(r.At(14));
        if (count > kMaxPaletteEntries || !Holds(r, 16, count, 4)) return;
        auto palette = std::make_shared<Palette>();
        for (uint32_t i = 0; i < count; ++i) {
            palette->entries.push_back(PaletteEntry(r.At(16 + 4 * size_t(i))));
        }
        dc_.Objects().Put(r.U(8), palette);
        return;
    }
    case EMR_SETPALETTEENTRIES: {
        // The palette's slot, the first entry, the count, the entries.
        if (!Has(r, 20)) return;
        Object* o = dc_.Objects().At(r.U(8));
        auto* palette = o ? std::get_if<std::shared_ptr<Palette>>(o) : nullptr;
        const uint32_t start = r.U(12), count = r.U(16);
        if (!palette || !Holds(r, 20, count, 4)) return;
        for (uint32_t i = 0; i < count && uint64_t(start) + i < (*palette)->entries.size(); ++i) {
            (*palette)->entries[start + i] = PaletteEntry(r.At(20 + 4 * size_t(i)));
        }
        return;
    }
    case EMR_RESIZEPALETTE: {
        if (!Has(r, 16)) return;
        Object* o = dc_.Objects().At(r.U(8));
        auto* palette = o ? std::get_if<std::shared_ptr<Palette>>(o) : nullptr;
        if (palette && r.U(12) <= kMaxPaletteEntries) (*palette)->entries.resize(r.U(12), 0);
        return;
    }
    default: return;
    }
}

} // namespace

Played PlayEmf(const uint8_t* data, size_t size, QImage& canvas, DrawingBound* bound)
{
    EmfLayout layout;
    if (!ReadEmfHeader(data, size, layout)) return Played::kRefused;
    if (uint32_t(canvas.width()) != layout.info.width || uint32_t(canvas.height()) != layout.info.height)
        return Played::kRefused;
    GdiDevice device(canvas);
    // The frame, in hundredths of a millimetre, in the reference device's
    // pixels, onto the picture.
    const double perMmX = double(layout.devicePixelsX) / layout.deviceMillimetresX;
    const double perMmY = double(layout.devicePixelsY) / layout.deviceMillimetresY;
    const double fx0 = layout.frameLeft * perMmX / 100, fx1 = layout.frameRight * perMmX / 100;
    const double fy0 = layout.frameTop * perMmY / 100, fy1 = layout.frameBottom * perMmY / 100;
    if (!(fx1 > fx0) || !(fy1 > fy0)) return Played::kRefused;
    const double sx = canvas.width() / (fx1 - fx0), sy = canvas.height() / (fy1 - fy0);
    device.MapReferenceDevice(QTransform(sx, 0, 0, sy, -fx0 * sx, -fy0 * sy), perMmX, perMmY);
    device.Objects().SetSize(Le16(data + 56));
    EmfPlayer player(device);
    const bool sound = WalkEmf(data, size, layout, [&](const uint8_t* record, uint32_t length) {
        player.Play(RecordType(record), Record(record, length));
        return player.Sound() && device.PastBound() == DrawingBound::kNone;
    });
    if (device.PastBound() != DrawingBound::kNone) {
        if (bound) *bound = device.PastBound();
        return Played::kPastBound;
    }
    device.Finish();
    return sound ? Played::kDrawn : Played::kRefused;
}

} // namespace image::metafile
