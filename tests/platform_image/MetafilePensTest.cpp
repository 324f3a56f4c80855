// Where pens and shapes put their pixels, pinned pixel by pixel. A point of
// the picture is a coordinate of the platform's device, whose pixels have
// their centres at whole coordinates: a pixel is lit where its centre lies
// inside what the pen covers (the band of its width along the line, and its
// caps), a band's left and top edges inside and its right and bottom edges
// outside, so that a pen three pixels wide along y = 40 covers rows 39 to
// 41 and one four pixels wide rows 38 to 41. A line a pixel wide lights
// the pixel nearest it at each step along it and leaves out its last. The
// pixels each case expects are worked out here from that alone; a pixel
// whose centre lies on a slanted or curved edge may fall either way and is
// not compared.
#include <gtest/gtest.h>

#include <QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/metafile/Drawing.h"
#include "support/MetafileWriter.h"

using namespace image;
using support::Bytes;

namespace {

// At 96 to the inch, 120 pixels are a whole number of hundredths of a
// millimetre: an EMF of this size is drawn at one device unit to the pixel.
constexpr int kSide = 120;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool Lit(const Picture& p, int x, int y) { return p.bgra[(static_cast<size_t>(y) * p.width + x) * 4 + 1] != 0; }

// What a pixel should be.
enum class Want { kOff, kOn, kEither };
using WantFn = std::function<Want(int x, int y)>;

// The pixels that differ from what is wanted, the first few named.
int Wrong(const Picture& p, const WantFn& want, std::string* named = nullptr)
{
    int wrong = 0;
    for (int y = 0; y < int(p.height); ++y)
        for (int x = 0; x < int(p.width); ++x) {
            const Want w = want(x, y);
            if (w == Want::kEither || (w == Want::kOn) == Lit(p, x, y)) continue;
            if (named && ++wrong <= 4)
                *named += "(" + std::to_string(x) + "," + std::to_string(y) + (w == Want::kOn ? " unlit) " : " lit) ");
            else if (!named) ++wrong;
        }
    return wrong;
}

enum class Cap { kRound, kSquare, kFlat };

// What a pen of width pixels covers along the segment from a to b, which
// runs along an axis or at 45 degrees, at the centre (x, y).
Want InPen(int x, int y, QPointF a, QPointF b, double width, Cap cap)
{
    const double h = width / 2, length = std::hypot(b.x() - a.x(), b.y() - a.y());
    const QPointF u = (b - a) / length;
    const double along = (x - a.x()) * u.x() + (y - a.y()) * u.y();
    const double across = -(x - a.x()) * u.y() + (y - a.y()) * u.x();
    const bool axis = u.x() == 0 || u.y() == 0;
    // Along the band: from the start to the end, further by half the pen
    // with square caps.
    const double from = cap == Cap::kSquare ? -h : 0, to = cap == Cap::kSquare ? length + h : length;
    Want band;
    if (axis) {
        // Edges across the picture's rows or columns: the left and top one
        // inside, the right and bottom one outside.
        const double screenAcross = u.x() != 0 ? y - a.y() : x - a.x();
        const double screenAlong = u.x() + u.y() > 0 ? along : -along;
        const double lo = u.x() + u.y() > 0 ? from : -to, hi = u.x() + u.y() > 0 ? to : -from;
        band = screenAcross >= -h && screenAcross < h && screenAlong >= lo && screenAlong < hi ? Want::kOn : Want::kOff;
    } else {
        const auto side = [](double v, double lo, double hi) {
            if (std::fabs(v - lo) < 1e-6 || std::fabs(v - hi) < 1e-6) return Want::kEither;
            return v > lo && v < hi ? Want::kOn : Want::kOff;
        };
        const Want a1 = side(across, -h, h), a2 = side(along, from, to);
        band = a1 == Want::kOff || a2 == Want::kOff ? Want::kOff : a1 == Want::kOn && a2 == Want::kOn ? Want::kOn : Want::kEither;
    }
    if (band == Want::kOn || cap != Cap::kRound) return band;
    // Round caps: a disc of the pen's width at each end, its rim drawn from
    // curves of a few segments.
    Want disc = Want::kOff;
    for (const QPointF& end : {a, b}) {
        const double d = std::hypot(x - end.x(), y - end.y());
        if (d < h - 0.25) return Want::kOn;
        if (d <= h + 0.25) disc = Want::kEither;
    }
    return band == Want::kEither ? Want::kEither : disc;
}

// A line a pixel wide from a to b, each at whole pixels along an axis or at
// 45 degrees: its pixels from the first up to the last, which is left out.
WantFn ThinLine(QPoint a, QPoint b)
{
    std::set<std::pair<int, int>> on;
    const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
    for (QPoint p = a; p != b; p += step) on.insert({p.x(), p.y()});
    return [on](int x, int y) { return on.count({x, y}) ? Want::kOn : Want::kOff; };
}

// An EMF of one line in a pen: an extended geometric pen of the cap given
// (made by its own record), or an old pen (round ends).
Bytes EmfLine(QPoint a, QPoint b, uint32_t width, Cap cap, bool extended)
{
    support::EmfWriter e(kSide, kSide);
    if (extended) {
        const uint32_t capBits = cap == Cap::kFlat ? 0x200 : cap == Cap::kSquare ? 0x100 : 0;
        e.Record(95, {1, 0, 0, 0, 0, 0x10000 | capBits | 0x2000, width, 0, kWhite, 0, 0});
    } else {
        e.Record(38, {1, 0, width, 0, kWhite});
    }
    e.Record(37, {1}).Handles(2);
    e.Record(87, {0, 0, kSide - 1, kSide - 1, 2, uint32_t(a.x()) | uint32_t(a.y()) << 16,
                  uint32_t(b.x()) | uint32_t(b.y()) << 16});
    return e.File();
}

Bytes WmfLine(QPoint a, QPoint b, int16_t width)
{
    support::WmfWriter w(0, 0, kSide, kSide);
    w.Record(0x02FA, {0, width, 0, -1, 0xFF}).Record(0x012D, {0});
    w.Record(0x0325, {2, int16_t(a.x()), int16_t(a.y()), int16_t(b.x()), int16_t(b.y())}).Objects(1);
    return w.File();
}

Picture Drawn(const Bytes& file, bool emf)
{
    Picture p;
    const bool drawn = emf ? metafile::DrawEmf(file.data(), file.size(), p) : metafile::DrawWmf(file.data(), file.size(), p);
    EXPECT_TRUE(drawn);
    if (!drawn) p = Picture{};
    return p;
}

// The lit pixels' first and last rows and columns: left, top, right, bottom.
std::array<int, 4> Extent(const Picture& p)
{
    std::array<int, 4> e{int(p.width), int(p.height), -1, -1};
    for (int y = 0; y < int(p.height); ++y)
        for (int x = 0; x < int(p.width); ++x)
            if (Lit(p, x, y)) e = {std::min(e[0], x), std::min(e[1], y), std::max(e[2], x), std::max(e[3], y)};
    return e;
}

} // namespace

// Pens of one to eleven pixels with each kind of end, along a row, a column
// and a diagonal, in EMF and WMF.
TEST(MetafilePens, EachWidthAndEndCoversThePixelsWhoseCentresItHolds)
{
    const std::pair<QPoint, QPoint> lines[] = {{{20, 40}, {100, 40}}, {{40, 20}, {40, 100}}, {{20, 20}, {80, 80}},
                                               {{100, 60}, {20, 60}}};
    for (const uint32_t width : {1u, 2u, 3u, 4u, 5u, 6u, 11u})
        for (const auto& [a, b] : lines)
            for (const int kind : {0, 1, 2, 3, 4}) {
                // Extended pens with flat, square and round ends; an old pen
                // in EMF and in WMF, round-ended.
                const Cap cap = kind == 0 ? Cap::kFlat : kind == 1 ? Cap::kSquare : Cap::kRound;
                const bool emf = kind != 4;
                const std::string what = std::to_string(width) + " pixels, (" + std::to_string(a.x()) + "," +
                                         std::to_string(a.y()) + ") to (" + std::to_string(b.x()) + "," +
                                         std::to_string(b.y()) + ")" +
                                         (kind == 0 ? ", flat" : kind == 1 ? ", square" : kind == 2 ? ", round" : "") +
                                         (kind == 3 ? ", old EMF pen" : kind == 4 ? ", WMF" : "");
                SCOPED_TRACE(what);
                const Picture p = Drawn(emf ? EmfLine(a, b, width, cap, kind < 3) : WmfLine(a, b, int16_t(width)), emf);
                if (p.bgra.empty()) continue;
                const WantFn want = width == 1 ? ThinLine(a, b) : WantFn([&, a = a, b = b](int x, int y) {
                    return InPen(x, y, a, b, width, cap);
                });
                std::string named;
                EXPECT_EQ(Wrong(p, want, &named), 0) << named;
            }
}

// Shapes in a box of whole pixels keep to it: the outline runs through the
// box's first and last pixels, a pen five pixels wide reaching two past
// them, an inside-frame pen keeping within them.
TEST(MetafilePens, ShapesInAPenFiveWideReachAsFarAsThePlatformsDo)
{
    // (rectangle or ellipse, pen style) and the extent lit.
    struct Row {
        uint32_t record, style;
        std::array<int, 4> extent;
    };
    for (const Row& r : {Row{43, 0, {18, 18, 101, 91}}, Row{43, 6, {20, 20, 99, 89}}, Row{42, 0, {18, 18, 101, 91}}}) {
        SCOPED_TRACE(std::string(r.record == 43 ? "rectangle" : "ellipse") + (r.style == 6 ? ", inside frame" : ""));
        support::EmfWriter e(kSide, kSide);
        e.Record(38, {1, r.style, 5, 0, kWhite}).Record(37, {1}).Record(37, {0x80000005}).Handles(2);
        e.Record(r.record, {20, 20, 100, 90});
        const Picture p = Drawn(e.File(), true);
        if (p.bgra.empty()) continue;
        EXPECT_EQ(Extent(p), r.extent);
        if (r.record != 43) continue;
        // The frame's band: five pixels from its outer edge, its corners
        // round where the outer edges meet.
        const int l = r.extent[0], t = r.extent[1], rr = r.extent[2], b = r.extent[3];
        std::string named;
        EXPECT_EQ(Wrong(p, [&](int x, int y) {
                      const bool inBox = x >= l && x <= rr && y >= t && y <= b;
                      const bool inHole = x > l + 4 && x < rr - 4 && y > t + 4 && y < b - 4;
                      const bool corner = (x < l + 3 || x > rr - 3) && (y < t + 3 || y > b - 3);
                      return corner ? Want::kEither : inBox && !inHole ? Want::kOn : Want::kOff;
                  }, &named),
                  0)
            << named;
    }
}

// A line at y = 40.0, 40.1, ... 40.9 under a mapping of ten logical units
// to the pixel: a thin pen lights the row nearest it, a pen three pixels
// wide the rows whose centres lie within 1.5 of it.
TEST(MetafilePens, ALineBetweenRowsLightsTheRowsNearestIt)
{
    for (int tenth = 0; tenth < 10; ++tenth)
        for (const uint32_t width : {0u, 30u})
            for (const bool emf : {true, false}) {
                SCOPED_TRACE("y = 40." + std::to_string(tenth) + (width ? ", 3 pixels" : ", thin") + (emf ? ", EMF" : ", WMF"));
                const int16_t y = int16_t(400 + tenth);
                Bytes file;
                if (emf) {
                    support::EmfWriter e(kSide, kSide);
                    e.Record(17, {8}).Record(9, {10 * kSide, 10 * kSide}).Record(11, {kSide, kSide});
                    e.Record(38, {1, 0, width, 0, kWhite}).Record(37, {1}).Handles(2);
                    e.Record(87, {0, 0, kSide - 1, kSide - 1, 2, 200u | uint32_t(y) << 16, 1000u | uint32_t(y) << 16});
                    file = e.File();
                } else {
                    support::WmfWriter w(0, 0, kSide, kSide);
                    w.Window(0, 0, 10 * kSide, 10 * kSide, true);
                    w.Record(0x02FA, {0, int16_t(width), 0, -1, 0xFF}).Record(0x012D, {0});
                    w.Record(0x0325, {2, 200, y, 1000, y}).Objects(1);
                    file = w.File();
                }
                const Picture p = Drawn(file, emf);
                if (p.bgra.empty()) continue;
                // The rows lit, alike in every column away from the ends.
                std::vector<int> rows;
                for (int row = 0; row < kSide; ++row)
                    if (Lit(p, 60, row)) rows.push_back(row);
                int unlike = 0;
                for (int x = 25; x < 95; ++x)
                    for (int row = 0; row < kSide; ++row) unlike += Lit(p, x, row) != Lit(p, 60, row);
                EXPECT_EQ(unlike, 0);
                // Half-way between two rows it may go either way.
                std::vector<std::vector<int>> want;
                if (width == 0) want = {{tenth < 5 ? 40 : 41}};
                else want = {tenth <= 5 ? std::vector<int>{39, 40, 41} : std::vector<int>{40, 41, 42}};
                if (width == 0 && tenth == 5) want.push_back({40});
                if (width != 0 && tenth == 5) want.push_back({40, 41, 42});
                EXPECT_TRUE(std::find(want.begin(), want.end(), rows) != want.end())
                    << "rows " << (rows.empty() ? -1 : rows.front()) << " to " << (rows.empty() ? -1 : rows.back());
            }
}

// Under a mapping of two logical units to the pixel, corners at odd units
// fall half-way between pixels: a polygon, a bitmap and a clip rectangle of
// the same corners cover the same pixels, so that no seam of one shows
// round another.
TEST(MetafilePens, APolygonABitmapAndAClipOfTheSameCornersCoverTheSamePixels)
{
    const auto picture = [](int kind) {
        support::EmfWriter e(kSide, kSide);
        e.Record(17, {8}).Record(9, {2 * kSide, 2 * kSide}).Record(11, {kSide, kSide});
        e.Record(39, {1, 0, kWhite, 0}).Record(37, {1}).Record(37, {0x80000008}).Handles(2);
        if (kind == 0) {
            e.Record(86, {0, 0, kSide - 1, kSide - 1, 4, 21u | 21u << 16, 181u | 21u << 16, 181u | 141u << 16,
                          21u | 141u << 16});
        } else if (kind == 1) {
            // A white bitmap of one pixel stretched over the rectangle.
            std::vector<uint32_t> r = {0, 0, kSide - 1, kSide - 1, 21, 21, 0, 0, 1, 1, 80, 40, 120, 4, 0, 0x00CC0020,
                                       160, 120};
            for (uint32_t v : {40u, 1u, 1u, 1u | 24u << 16, 0u, 4u, 0u, 0u, 0u, 0u}) r.push_back(v);
            r.push_back(0x00FFFFFF);
            e.Record(81, r);
        } else {
            e.Record(30, {21, 21, 181, 141}).Record(43, {0, 0, 2 * kSide, 2 * kSide});
        }
        return e.File();
    };
    const Picture polygon = Drawn(picture(0), true), bitmap = Drawn(picture(1), true), clip = Drawn(picture(2), true);
    ASSERT_FALSE(polygon.bgra.empty() || bitmap.bgra.empty() || clip.bgra.empty());
    const std::array<int, 4> box{11, 11, 90, 70};
    EXPECT_EQ(Extent(bitmap), box);
    EXPECT_EQ(Extent(clip), box);
    EXPECT_EQ(Extent(polygon), box);
    int differ = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) differ += Lit(polygon, x, y) != Lit(bitmap, x, y) || Lit(clip, x, y) != Lit(bitmap, x, y);
    EXPECT_EQ(differ, 0);
}

// A polyline is open even where its last point is its first: its ends take
// the pen's caps there, not a join. In a flat-ended, mitred pen eleven
// pixels wide, every pixel round the first point lies within half the pen
// of a segment: a triangle, and a line out and back along itself.
TEST(MetafilePens, APolylineThatReturnsToItsFirstPointEndsThereInItsCaps)
{
    const std::vector<QPointF> triangle = {{30, 30}, {100, 40}, {60, 100}, {30, 30}};
    const std::vector<QPointF> outAndBack = {{30, 60}, {100, 60}, {30, 60}};
    for (const std::vector<QPointF>& line : {triangle, outAndBack}) {
        SCOPED_TRACE(line.size() == 4 ? "triangle" : "out and back");
        support::EmfWriter e(kSide, kSide);
        const uint32_t sixteenth = FloatBits(1.0f / 16);
        e.Record(35, {sixteenth, 0, 0, sixteenth, 0, 0});
        e.Record(95, {1, 0, 0, 0, 0, 0x10000 | 0x200 | 0x2000, 16 * 11, 0, kWhite, 0, 0}).Record(37, {1}).Handles(2);
        std::vector<uint32_t> r = {0, 0, kSide - 1, kSide - 1, uint32_t(line.size())};
        for (const QPointF& q : line) {
            r.push_back(uint32_t(std::lround(16 * q.x())));
            r.push_back(uint32_t(std::lround(16 * q.y())));
        }
        e.Record(4, r);
        const Picture p = Drawn(e.File(), true);
        if (p.bgra.empty()) continue;
        int far = 0, lit = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (!Lit(p, x, y)) continue;
                ++lit;
                // Only round the first point: the other corners are mitred.
                if (std::hypot(x - line[0].x(), y - line[0].y()) > 30) continue;
                double nearest = 1e9;
                for (size_t i = 0; i + 1 < line.size(); ++i) {
                    const QPointF a = line[i], d = line[i + 1] - a;
                    const double t = std::clamp(((x - a.x()) * d.x() + (y - a.y()) * d.y()) / (d.x() * d.x() + d.y() * d.y()), 0.0, 1.0);
                    nearest = std::min(nearest, std::hypot(x - a.x() - t * d.x(), y - a.y() - t * d.y()));
                }
                far += nearest > 5.5 + 0.5;
            }
        EXPECT_GT(lit, 700);
        EXPECT_EQ(far, 0);
    }
}

// A ring of radius 50 in a pen a pixel wide, drawn as a polygon of
// thousands of points a fraction of a pixel apart: it is one pixel deep,
// lights about as many pixels as the ring of 300 points does, and drawn by
// the XOR operation lights none of them twice.
TEST(MetafilePens, AThinCurveOfManyShortLinesIsOnePixelDeepAndLitOnce)
{
    const auto ring = [](int points, bool xor_) {
        support::EmfWriter e(kSide, kSide);
        const uint32_t sixteenth = FloatBits(1.0f / 16);
        e.Record(35, {sixteenth, 0, 0, sixteenth, 0, 0});
        e.Record(38, {1, 0, 0, 0, kWhite}).Record(37, {1}).Record(37, {0x80000005}).Handles(2);
        if (xor_) e.Record(20, {7});
        std::vector<uint32_t> r = {0, 0, kSide - 1, kSide - 1, uint32_t(points)};
        for (int i = 0; i < points; ++i) {
            r.push_back(uint32_t(std::lround(16 * (60 + 50 * std::cos(2 * M_PI * i / points)))));
            r.push_back(uint32_t(std::lround(16 * (60 + 50 * std::sin(2 * M_PI * i / points)))));
        }
        e.Record(3, r);
        return Drawn(e.File(), true);
    };
    const auto count = [](const Picture& p) {
        int n = 0;
        for (int y = 0; y < int(p.height); ++y)
            for (int x = 0; x < int(p.width); ++x) n += Lit(p, x, y);
        return n;
    };
    const Picture coarse = ring(300, false);
    ASSERT_FALSE(coarse.bgra.empty());
    for (const int points : {2000, 5000}) {
        SCOPED_TRACE(points);
        const Picture copied = ring(points, false), xored = ring(points, true);
        if (copied.bgra.empty() || xored.bgra.empty()) continue;
        int deep = 0, twice = 0;
        for (int y = 1; y + 1 < kSide; ++y)
            for (int x = 1; x + 1 < kSide; ++x) {
                if (!Lit(copied, x, y)) continue;
                twice += !Lit(xored, x, y);
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && Lit(copied, x + dx, y + dy);
                deep += neighbours > 2;
            }
        EXPECT_EQ(deep, 0);
        EXPECT_EQ(twice, 0);
        EXPECT_NEAR(count(copied), count(coarse), count(coarse) / 100);
    }
}

// The line along y = 40 in a pen three pixels wide, drawn from the current
// position, as a path stroked, and as a path widened and filled: each
// covers rows 39 to 41, as the line drawn at once does.
TEST(MetafilePens, ALineDrawnAnyWayCoversThePensRows)
{
    const QPointF a(20, 40), b(100, 40);
    for (int way = 0; way < 4; ++way) {
        SCOPED_TRACE(way == 0 ? "WMF, to the current position" : way == 1 ? "EMF, to the current position"
                     : way == 2                                ? "EMF, a path stroked"
                                                               : "EMF, a path widened and filled");
        Bytes file;
        if (way == 0) {
            support::WmfWriter w(0, 0, kSide, kSide);
            w.Record(0x02FA, {0, 3, 0, -1, 0xFF}).Record(0x012D, {0});
            w.Record(0x0214, {40, 20}).Record(0x0213, {40, 100}).Objects(1);
            file = w.File();
        } else {
            support::EmfWriter e(kSide, kSide);
            e.Record(38, {1, 0, 3, 0, kWhite}).Record(37, {1}).Record(39, {2, 0, kWhite, 0}).Record(37, {2}).Handles(3);
            if (way >= 2) e.Record(59, {});
            e.Record(27, {20, 40}).Record(54, {100, 40});
            if (way == 2) e.Record(60, {}).Record(64, {0, 0, kSide - 1, kSide - 1});
            if (way == 3) e.Record(60, {}).Record(66, {}).Record(62, {0, 0, kSide - 1, kSide - 1});
            file = e.File();
        }
        const Picture p = Drawn(file, way != 0);
        if (p.bgra.empty()) continue;
        std::string named;
        // A widened path's outline is traced round the pen's pixels: its
        // ends are compared with the rest only where the pen is straight.
        EXPECT_EQ(Wrong(p, [&](int x, int y) {
                      if (way == 3 && (x < 25 || x > 95)) return Want::kEither;
                      return InPen(x, y, a, b, 3, Cap::kRound);
                  }, &named),
                  0)
            << named;
    }
}
