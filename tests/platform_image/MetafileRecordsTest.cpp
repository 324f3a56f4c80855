// Metafile records drawn as the platform's drawing draws them: small WMF and
// EMF pictures, each with the pixels its records mean worked out here. A
// picture is compared with them everywhere but along the edges between its
// parts (a shape's outline, a glyph), where the platform's and the
// toolkit's rasterisers may place a pixel either way.
//
// Each case is drawn by the drawing program and again in this process,
// under the sanitizers.
//
// METAFILE_CASES_DUMP=FOLDER writes each case's file and its picture,
// enlarged, into the folder, to look at them.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/metafile/Drawing.h"
#include "support/GuiApplication.h"
#include "support/MetafileWriter.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "MetafileTables.h"

using namespace image;
using support::Bytes;

namespace {

constexpr int kSize = 32;

// Colours as 0xRRGGBB; records take them as 0x00BBGGRR.
using Rgb = uint32_t;
constexpr Rgb kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF,
              kYellow = 0xFFFF00, kMagenta = 0xFF00FF;
uint32_t Ref(Rgb c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// What a pixel should be: its colour, and the part of the picture it is in.
// Only pixels whose neighbours are all of their part are compared.
struct Expect {
    int part = 0;
    Rgb colour = kBlack;
};
using ExpectFn = std::function<Expect(int x, int y)>;

// The pixels a rectangle's filling covers, [l, r) x [t, b).
bool In(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }
// Whether a pixel's centre, at its whole coordinates, lies in the ellipse of
// centre (cx, cy) and radii rx, ry, all in pixels.
bool InEllipse(int x, int y, double cx, double cy, double rx, double ry)
{
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}
// A rectangle of one colour on black.
ExpectFn Box(int l, int t, int r, int b, Rgb c, Rgb outside = kBlack)
{
    return [=](int x, int y) { return In(x, y, l, t, r, b) ? Expect{1, c} : Expect{0, outside}; };
}

// Numbers as records hold them.
int16_t Lo(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t Hi(uint32_t v) { return static_cast<int16_t>(v >> 16); }
uint32_t FloatBits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
std::vector<uint32_t> Words32(const Bytes& b)
{
    std::vector<uint32_t> w((b.size() + 3) / 4, 0);
    for (size_t i = 0; i < b.size(); ++i) w[i / 4] |= uint32_t(b[i]) << (8 * (i % 4));
    return w;
}
std::vector<int16_t> Words16(const Bytes& b)
{
    std::vector<int16_t> w((b.size() + 1) / 2, 0);
    for (size_t i = 0; i < b.size(); ++i) w[i / 2] = static_cast<int16_t>(uint16_t(w[i / 2]) | uint16_t(b[i]) << (8 * (i % 2)));
    return w;
}
void Push32(Bytes& b, uint32_t v)
{
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void Push16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A DIB: its header with masks and colour table, and its bits.
struct Dib {
    Bytes info, bits;
    Bytes Packed() const
    {
        Bytes p = info;
        p.insert(p.end(), bits.begin(), bits.end());
        return p;
    }
};
Dib MakeDib(int32_t w, int32_t h, uint16_t depth, uint32_t compression, const Bytes& bits,
            const std::vector<Rgb>& table = {}, const std::vector<uint32_t>& masks = {})
{
    Dib d;
    for (uint32_t v : {40u, uint32_t(w), uint32_t(h)}) Push32(d.info, v);
    Push16(d.info, 1);
    Push16(d.info, depth);
    for (uint32_t v : {compression, uint32_t(bits.size()), 0u, 0u, uint32_t(table.size()), 0u}) Push32(d.info, v);
    for (uint32_t m : masks) Push32(d.info, m);
    for (Rgb c : table) Push32(d.info, c);  // blue, green, red, nought
    d.bits = bits;
    return d;
}
// Rows of 24 bits, bottom up unless top down.
Dib Dib24(int w, int h, const std::function<Rgb(int, int)>& px, bool topDown = false)
{
    Bytes bits;
    const int stride = (w * 3 + 3) / 4 * 4;
    for (int r = 0; r < h; ++r) {
        const int y = topDown ? r : h - 1 - r;
        Bytes row;
        for (int x = 0; x < w; ++x) {
            const Rgb c = px(x, y);
            row.insert(row.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        }
        row.resize(stride, 0);
        bits.insert(bits.end(), row.begin(), row.end());
    }
    return MakeDib(w, topDown ? -h : h, 24, 0, bits);
}
// Rows of 32 bits (blue, green, red, the fourth byte), bottom up.
Dib Dib32(int w, int h, const std::function<uint32_t(int, int)>& argb)
{
    Bytes bits;
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) Push32(bits, argb(x, y));
    return MakeDib(w, h, 32, 0, bits);
}
// One bit a pixel, bottom up, with its two colours.
Dib Dib1(int w, int h, const std::function<int(int, int)>& bit, Rgb zero, Rgb one)
{
    Bytes bits;
    const int stride = (w + 31) / 32 * 4;
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x)
            if (bit(x, y)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        bits.insert(bits.end(), row.begin(), row.end());
    }
    return MakeDib(w, h, 1, 0, bits, {zero, one});
}

// Pictures of kSize x kSize pixels: a WMF at a unit a pixel, an EMF on a
// reference device of 96 pixels to the inch.
class Wmf {
public:
    Wmf& R(uint16_t function, const std::vector<int16_t>& params)
    {
        w_.Record(function, params);
        return *this;
    }
    // Objects take the table's lowest empty slot: here, the next one.
    uint16_t Brush(Rgb c, uint16_t style = 0, uint16_t hatch = 0)
    {
        R(0x02FC, {int16_t(style), Lo(Ref(c)), Hi(Ref(c)), int16_t(hatch)});
        return next_++;
    }
    uint16_t Pen(uint16_t style, int16_t width, Rgb c)
    {
        R(0x02FA, {int16_t(style), width, 0, Lo(Ref(c)), Hi(Ref(c))});
        return next_++;
    }
    uint16_t PatternBrush(const Dib& dib)
    {
        std::vector<int16_t> p = {5, 0};
        const std::vector<int16_t> d = Words16(dib.Packed());
        p.insert(p.end(), d.begin(), d.end());
        R(0x0142, p);
        return next_++;
    }
    uint16_t Font(int16_t height, const char* face = "Sans")
    {
        std::vector<int16_t> p = {height, 0, 0, 0, 400, 0, 0, 0, 0};
        Bytes name(face, face + std::strlen(face));
        name.resize(32, 0);
        const std::vector<int16_t> n = Words16(name);
        p.insert(p.end(), n.begin(), n.end());
        R(0x02FB, p);
        return next_++;
    }
    uint16_t Region(const std::vector<int16_t>& params)
    {
        R(0x06FF, params);
        return next_++;
    }
    // A palette of these colours, each entry red, green, blue and flags of
    // nought.
    uint16_t Palette(const std::vector<Rgb>& colours)
    {
        std::vector<int16_t> p = {0x0300, int16_t(colours.size())};
        for (Rgb c : colours) {
            p.push_back(int16_t((c >> 16 & 0xFF) | (c & 0xFF00)));
            p.push_back(int16_t(c & 0xFF));
        }
        R(0x00F7, p);
        return next_++;
    }
    Wmf& Select(uint16_t slot) { return R(0x012D, {int16_t(slot)}); }
    Wmf& NoPen() { return Select(Pen(5, 0, kBlack)); }
    Wmf& Rect(int16_t l, int16_t t, int16_t r, int16_t b) { return R(0x041B, {b, r, t, l}); }
    // A DIB stretched onto the picture's rectangle from the source's; its
    // colour table holds colours (use 0) or indices into the palette
    // selected (use 1).
    Wmf& StretchDib(const Dib& dib, int16_t x, int16_t y, int16_t w, int16_t h, int16_t sx, int16_t sy, int16_t sw,
                    int16_t sh, uint32_t rop = 0x00CC0020, int16_t use = 0)
    {
        std::vector<int16_t> p = {Lo(rop), Hi(rop), use, sh, sw, sy, sx, h, w, y, x};
        const std::vector<int16_t> d = Words16(dib.Packed());
        p.insert(p.end(), d.begin(), d.end());
        return R(0x0F43, p);
    }
    support::WmfWriter& Writer() { return w_; }
    Bytes File()
    {
        w_.Objects(next_);
        return w_.File();
    }

private:
    support::WmfWriter w_{0, 0, kSize, kSize};
    uint16_t next_ = 0;
};

class Emf {
public:
    Emf& R(uint32_t type, const std::vector<uint32_t>& params)
    {
        e_.Record(type, params);
        return *this;
    }
    uint32_t Brush(Rgb c, uint32_t style = 0, uint32_t hatch = 0)
    {
        R(39, {next_, style, Ref(c), hatch});
        return next_++;
    }
    uint32_t Pen(uint32_t style, uint32_t width, Rgb c)
    {
        R(38, {next_, style, width, 0, Ref(c)});
        return next_++;
    }
    uint32_t PatternBrush(const Dib& dib)
    {
        std::vector<uint32_t> p = {next_, 0, 32, uint32_t(dib.info.size()), uint32_t(32 + dib.info.size()),
                                   uint32_t(dib.bits.size())};
        for (const Bytes* b : {&dib.info, &dib.bits})
            for (uint32_t w : Words32(*b)) p.push_back(w);
        R(94, p);
        return next_++;
    }
    uint32_t Font(int32_t height, const char16_t* face = u"Sans")
    {
        std::vector<uint32_t> p = {next_, uint32_t(height), 0, 0, 0, 400, 0, 0};
        Bytes name;
        for (const char16_t* c = face; *c; ++c) Push16(name, *c);
        name.resize(64, 0);
        for (uint32_t w : Words32(name)) p.push_back(w);
        R(82, p);
        return next_++;
    }
    Emf& Select(uint32_t slot) { return R(37, {slot}); }
    Emf& Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return R(43, {uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b)}); }
    Emf& Fill(Rgb c) { return Select(Brush(c)).Rect(0, 0, kSize + 2, kSize + 2); }
    // A bitmap record whose fixed part has `fixed` words after its type and
    // size: the DIB's header and bits follow it, their offsets and sizes at
    // word `at` of the fixed part.
    Emf& WithDib(uint32_t type, std::vector<uint32_t> fixed, size_t at, const Dib& dib)
    {
        const uint32_t bmi = uint32_t(8 + 4 * fixed.size());
        fixed[at] = bmi;
        fixed[at + 1] = uint32_t(dib.info.size());
        fixed[at + 2] = bmi + uint32_t(Words32(dib.info).size() * 4);
        fixed[at + 3] = uint32_t(dib.bits.size());
        for (const Bytes* b : {&dib.info, &dib.bits})
            for (uint32_t w : Words32(*b)) fixed.push_back(w);
        return R(type, fixed);
    }
    Emf& StretchDib(const Dib& dib, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw,
                    int32_t sh, uint32_t rop = 0x00CC0020)
    {
        return WithDib(81, {0, 0, kSize - 1, kSize - 1, uint32_t(x), uint32_t(y), uint32_t(sx), uint32_t(sy), uint32_t(sw),
                            uint32_t(sh), 0, 0, 0, 0, 0, rop, uint32_t(w), uint32_t(h)},
                       10, dib);
    }
    // A copy of the rectangle without a source: an operation of the pattern
    // and the picture alone.
    Emf& BitBltNoSource(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop)
    {
        const uint32_t one = FloatBits(1);
        return R(76, {0, 0, kSize - 1, kSize - 1, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), rop, 0, 0, one, 0, 0,
                      one, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    // The fixed part of the stretched copies (transparent, alpha blend): the
    // destination, the operation's word, the source's rectangle.
    Emf& StretchedCopy(uint32_t type, const Dib& dib, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t word,
                       int32_t sw, int32_t sh)
    {
        const uint32_t one = FloatBits(1);
        return WithDib(type, {0, 0, kSize - 1, kSize - 1, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), word, 0, 0,
                              one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0, uint32_t(sw), uint32_t(sh)},
                       19, dib);
    }
    // A copy through a mask of one bit a pixel at the mask's top left: the
    // operation in the third byte of rop where a mask bit is 1, the one in
    // the fourth where it is 0. Without a source, the operations read only
    // the brush and the picture.
    Emf& MaskBlt(const Dib* source, const Dib& mask, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop)
    {
        const uint32_t one = FloatBits(1);
        std::vector<uint32_t> p = {0, 0, kSize - 1, kSize - 1, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), rop, 0, 0,
                                   one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        // The source's header and bits, then the mask's, each found by its
        // offset and size in the fixed part.
        for (const auto& [dib, at] : {std::pair{source, size_t(19)}, std::pair{&mask, size_t(26)}}) {
            if (!dib) continue;
            p[at] = uint32_t(8 + 4 * p.size());
            p[at + 1] = uint32_t(dib->info.size());
            for (uint32_t word : Words32(dib->info)) p.push_back(word);
            p[at + 2] = uint32_t(8 + 4 * p.size());
            p[at + 3] = uint32_t(dib->bits.size());
            for (uint32_t word : Words32(dib->bits)) p.push_back(word);
        }
        return R(78, p);
    }
    // Wide text at (x, y) with the options, rectangle and advances given.
    Emf& Text(int32_t x, int32_t y, const std::u16string& chars, uint32_t options = 0,
              std::array<int32_t, 4> rect = {0, 0, 0, 0}, const std::vector<int32_t>& dx = {})
    {
        std::vector<uint32_t> p = {0, 0, kSize - 1, kSize - 1, 1, FloatBits(1), FloatBits(1), uint32_t(x), uint32_t(y),
                                   uint32_t(chars.size()), 76, options, uint32_t(rect[0]), uint32_t(rect[1]),
                                   uint32_t(rect[2]), uint32_t(rect[3]), 0};
        Bytes b;
        for (char16_t c : chars) Push16(b, c);
        for (uint32_t w : Words32(b)) p.push_back(w);
        if (!dx.empty()) {
            p[16] = uint32_t(8 + 4 * p.size());
            for (int32_t d : dx) p.push_back(uint32_t(d));
        }
        return R(84, p);
    }
    Bytes File()
    {
        e_.Handles(next_);
        return e_.File();
    }

private:
    // The writer selects the null pen first.
    support::EmfWriter e_{kSize, kSize};
    uint32_t next_ = 1;
};

struct Case {
    const char* what;
    Bytes file;
    ExpectFn expected;
    int tolerance = 0;
    // Rows whose pixels are known only in part check them themselves.
    std::function<void(const Picture&)> check = nullptr;
};

Rgb At(const Picture& p, int x, int y)
{
    const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
    return Rgb(q[2]) << 16 | Rgb(q[1]) << 8 | q[0];
}

// Pixels of one colour inside and outside a rectangle.
std::pair<int, int> CountColour(const Picture& p, Rgb c, int l, int t, int r, int b)
{
    int in = 0, out = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (At(p, x, y) == c) (In(x, y, l, t, r, b) ? in : out)++;
    return {in, out};
}

// The lit pixels of a picture of glyphs that stand apart (bars such as
// "I"), as runs of lit columns: each glyph's top and bottom row. A piece of
// text that steps up or down from its line shows in them.
struct GlyphRows {
    int top, bottom;
};
std::vector<GlyphRows> GlyphsOf(const Picture& p)
{
    std::vector<GlyphRows> glyphs;
    bool within = false;
    for (int x = 0; x < kSize; ++x) {
        int top = kSize, bottom = -1;
        for (int y = 0; y < kSize; ++y)
            if (At(p, x, y) != kBlack) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (bottom < 0) {
            within = false;
            continue;
        }
        if (!within) glyphs.push_back({top, bottom});
        glyphs.back().top = std::min(glyphs.back().top, top);
        glyphs.back().bottom = std::max(glyphs.back().bottom, bottom);
        within = true;
    }
    return glyphs;
}
// Whether the glyphs stand on one line: their tops and bottoms the same
// within a pixel.
void ExpectOnOneLine(const Picture& p, size_t count)
{
    const std::vector<GlyphRows> glyphs = GlyphsOf(p);
    ASSERT_EQ(glyphs.size(), count);
    for (const GlyphRows& g : glyphs) {
        EXPECT_NEAR(g.top, glyphs[0].top, 1);
        EXPECT_NEAR(g.bottom, glyphs[0].bottom, 1);
    }
}

// A four-by-four bitmap of four colours, one to each quarter: red top
// left, green top right, blue bottom left, white bottom right.
Rgb Quarters(int x, int y) { return y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite); }

std::vector<Case> EmfCases(const std::string& fifo)
{
    std::vector<Case> cases;
    {
        Emf e;
        e.Select(e.Pen(0, 9, kRed)).R(27, {4, 16}).R(54, {28, 16});
        cases.push_back({"EMF: a pen wider than a pixel draws at its width", e.File(), [](int x, int y) {
                             // Round ends, half the width past each end.
                             const double dx = x < 4 ? 4 - x : x > 28 ? x - 28 : 0;
                             return std::hypot(dx, y - 16) <= 4.5 ? Expect{1, kRed} : Expect{0, kBlack};
                         }});
    }
    {
        Emf e;
        const uint32_t two = FloatBits(2);
        e.R(33, {}).R(17, {8}).R(9, {1, 1}).R(11, {3, 3}).R(35, {two, 0, 0, two, 0, 0}).R(34, {uint32_t(-1)});
        e.Fill(kBlack).Select(e.Brush(kWhite)).Rect(4, 4, 20, 20);
        cases.push_back({"EMF: a restore brings back the mapping and the world transform", e.File(),
                         Box(4, 4, 19, 19, kWhite)});
    }
    {
        Emf e;
        e.R(30, {8, 8, 24, 24}).Fill(kWhite);
        cases.push_back({"EMF: drawing is cut to an intersected rectangle", e.File(), Box(8, 8, 24, 24, kWhite)});
    }
    {
        Emf e;
        e.R(29, {8, 8, 24, 24}).Fill(kWhite);
        cases.push_back({"EMF: drawing leaves out an excluded rectangle", e.File(), Box(8, 8, 24, 24, kBlack, kWhite)});
    }
    {
        // A triangle as the path, then the clip; the filling of the whole
        // picture shows only inside it.
        Emf e;
        e.R(59, {}).R(86, {0, 0, 31, 31, 3, 16 | 2u << 16, 30 | 30u << 16, 2 | 30u << 16}).R(60, {}).R(67, {5}).Fill(kWhite);
        cases.push_back({"EMF: a path selected as the clip cuts the drawing to it", e.File(), [](int x, int y) {
                             const double px = x, py = y;
                             // Between the two sides from the apex, above the base.
                             const bool inside = py <= 30 && (px - 16) * 28 >= -14 * (py - 2) && (px - 16) * 28 <= 14 * (py - 2);
                             return inside ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        Emf e;
        e.R(25, {Ref(kBlue)}).Text(4, 4, u"", 2, {4, 4, 28, 20});
        cases.push_back({"EMF: text with the opaque option fills its rectangle", e.File(), Box(4, 4, 28, 20, kBlue)});
    }
    {
        // Two squares, one in the other, both drawn the same way round.
        Emf e;
        e.Select(e.Brush(kWhite)).R(91, {0, 0, 31, 31, 2, 8, 4, 4, 4 | 4u << 16, 28 | 4u << 16, 28 | 28u << 16, 4 | 28u << 16,
                                       10 | 10u << 16, 22 | 10u << 16, 22 | 22u << 16, 10 | 22u << 16});
        cases.push_back({"EMF: the alternate filling leaves a figure's holes", e.File(), [](int x, int y) {
                             if (In(x, y, 10, 10, 22, 22)) return Expect{2, kBlack};
                             return In(x, y, 4, 4, 28, 28) ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        // A mask (black where the sprite is) and its image (black around it)
        // over a blue picture: the sprite without a box.
        Emf e;
        e.Fill(kBlue);
        const Dib mask = Dib1(4, 4, [](int x, int) { return x < 2 ? 0 : 1; }, kBlack, kWhite);
        const Dib image = Dib24(4, 4, [](int x, int) { return x < 2 ? kRed : kBlack; });
        e.StretchDib(mask, 0, 0, kSize, kSize, 0, 0, 4, 4, 0x008800C6).StretchDib(image, 0, 0, kSize, kSize, 0, 0, 4, 4, 0x00EE0086);
        cases.push_back({"EMF: a mask and its image drawn by AND and OR make a sprite", e.File(),
                         [](int x, int) { return x < 16 ? Expect{1, kRed} : Expect{0, kBlue}; }});
    }
    {
        Emf e;
        e.Fill(kBlue).BitBltNoSource(0, 0, 16, kSize, 0x00FF0062).BitBltNoSource(16, 8, 16, 16, 0x00000042);
        cases.push_back({"EMF: whiteness and blackness", e.File(), [](int x, int y) {
                             if (x < 16) return Expect{1, kWhite};
                             return y >= 8 && y < 24 ? Expect{2, kBlack} : Expect{0, kBlue};
                         }});
    }
    {
        // The top right quarter of a bottom-up bitmap, whose source y counts
        // from its bottom.
        Emf e;
        e.StretchDib(Dib24(4, 4, Quarters), 0, 0, kSize, kSize, 2, 2, 2, 2);
        cases.push_back({"EMF: a stretched bitmap takes its source rectangle", e.File(),
                         [](int, int) { return Expect{0, kGreen}; }});
    }
    {
        Emf e;
        e.StretchDib(Dib24(4, 4, Quarters), kSize, 0, -kSize, kSize, 0, 0, 4, 4);
        cases.push_back({"EMF: a bitmap drawn into a rectangle of negative width is mirrored", e.File(), [](int x, int y) {
                             return Expect{(x < 16) + 2 * (y < 16), Quarters(3 - x / 8, y / 8)};
                         }});
    }
    {
        // Run-length bitmaps, bottom up: two red pixels then a delta over
        // two, then two green; the next line up an absolute run of blue,
        // white, blue; the rest left as it is (over blue).
        Emf e;
        e.Fill(kBlue);
        const Bytes rle8 = {2, 1, 0, 2, 2, 0, 2, 2, 0, 0, 0, 3, 3, 4, 3, 0, 0, 1};
        const std::vector<Rgb> table = {kBlack, kRed, kGreen, kBlue, kWhite};
        e.StretchDib(MakeDib(8, 2, 8, 1, rle8, table), 0, 0, kSize, 8, 0, 0, 8, 2);
        const Bytes rle4 = {2, 0x11, 0, 2, 2, 0, 2, 0x22, 0, 0, 0, 3, 0x34, 0x30, 0, 1};
        e.StretchDib(MakeDib(8, 2, 4, 2, rle4, table), 0, 16, kSize, 8, 0, 0, 8, 2);
        cases.push_back({"EMF: run-length bitmaps of 8 and 4 bits, with their skipped pixels", e.File(), [](int x, int y) {
                             // Each source pixel is four wide and four high.
                             const int sx = x / 4, band = y / 8, row = (y % 8) / 4;
                             if (band == 1 || band == 3) return Expect{0, kBlue};
                             // The bottom row (drawn lower) holds the first line.
                             Rgb c = kBlue;
                             if (row == 1) c = sx < 2 ? kRed : sx >= 4 && sx < 6 ? kGreen : kBlue;
                             else c = sx == 1 ? kWhite : sx < 3 ? kBlue : kBlue;
                             return Expect{1 + band * 10 + row * 20 + sx, c};
                         }});
    }
    {
        // 0x07E0 is the brightest green in 5-6-5; read as 5-5-5 it is a dark
        // red and a bright green.
        Emf e;
        Bytes bits;
        for (int i = 0; i < 4; ++i) Push16(bits, 0x07E0);
        e.StretchDib(MakeDib(2, 2, 16, 3, bits, {}, {0xF800, 0x07E0, 0x001F}), 0, 0, kSize, kSize, 0, 0, 2, 2);
        cases.push_back({"EMF: a 16-bit bitmap's bit fields are read as its masks say", e.File(),
                         [](int, int) { return Expect{0, kGreen}; }});
    }
    {
        Emf e;
        const Dib dib = Dib24(8, 8, [](int, int) { return kRed; });
        e.WithDib(80, {0, 0, kSize - 1, kSize - 1, 4, 4, 0, 0, 8, 8, 0, 0, 0, 0, 0, 0, 8}, 10, dib);
        cases.push_back({"EMF: bits set to the device at their own size", e.File(), Box(4, 4, 12, 12, kRed)});
    }
    {
        Emf e;
        e.Fill(kBlue).StretchedCopy(116, Dib24(4, 4, [](int x, int y) { return In(x, y, 1, 1, 3, 3) ? kGreen : kMagenta; }), 0, 0,
                                    kSize, kSize, Ref(kMagenta), 4, 4);
        cases.push_back({"EMF: a transparent copy leaves out its transparent colour", e.File(), Box(8, 8, 24, 24, kGreen, kBlue)});
    }
    {
        // From red at the left to blue at the right.
        Emf e;
        e.R(118, {0, 0, kSize - 1, kSize - 1, 2, 1, 0, 0, 0, 0xFF00, 0, uint32_t(kSize), uint32_t(kSize), 0, 0xFF00, 0, 1});
        cases.push_back({"EMF: a gradient across a rectangle", e.File(),
                         [](int x, int) {
                             const double t = (x + 0.5) / kSize;
                             const Rgb r = Rgb(std::lround(255 * (1 - t))), b = Rgb(std::lround(255 * t));
                             return Expect{0, r << 16 | b};
                         },
                         2});
    }
    {
        Emf e;
        e.Fill(kBlue).StretchedCopy(114, Dib24(2, 2, [](int, int) { return kRed; }), 0, 0, kSize, kSize, 128u << 16, 2, 2);
        cases.push_back({"EMF: an alpha blend by a constant alpha", e.File(), [](int, int) { return Expect{0, 0x80007F}; }, 1});
    }
    {
        // Premultiplied: half-covered red over blue is half red and half
        // the blue it leaves.
        Emf e;
        e.Fill(kBlue).StretchedCopy(114, Dib32(2, 2, [](int, int) { return 0x80800000u; }), 0, 0, kSize, kSize,
                                    255u << 16 | 1u << 24, 2, 2);
        cases.push_back({"EMF: an alpha blend by the source's premultiplied alpha", e.File(),
                         [](int, int) { return Expect{0, 0x80007F}; }, 1});
    }
    {
        // A bitmap of two rows: red and green on top, green and red below.
        Emf e;
        e.Select(e.PatternBrush(Dib24(2, 2, [](int x, int y) { return (x + y) % 2 ? kGreen : kRed; }))).Rect(0, 0, kSize + 2, kSize + 2);
        cases.push_back({"EMF: a bitmap pattern brush tiles the bitmap upright", e.File(),
                         [](int x, int y) { return Expect{0, (x + y) % 2 ? kGreen : kRed}; }});
    }
    {
        // A cross hatch draws 15 pixels of each 64 in its colour, the rest
        // in the background colour in the opaque mode.
        Emf e;
        e.R(25, {Ref(kBlue)}).Select(e.Brush(kRed, 2, 4)).Rect(0, 0, 17, 17).R(18, {1}).Rect(16, 16, 34, 34);
        cases.push_back({"EMF: a hatched brush draws its lines over the background colour or over the picture", e.File(), nullptr,
                         0, [](const Picture& p) {
                             EXPECT_EQ(CountColour(p, kRed, 0, 0, 16, 16).first, 4 * 15);
                             EXPECT_EQ(CountColour(p, kBlue, 0, 0, 16, 16).first, 4 * 49);
                             EXPECT_EQ(CountColour(p, kRed, 16, 16, 32, 32).first, 4 * 15);
                             EXPECT_EQ(CountColour(p, kBlack, 16, 16, 32, 32).first, 4 * 49);
                         }});
    }
    {
        // Red lines over blue by AND are black, and between them the blue
        // stays.
        Emf e;
        e.Fill(kBlue).R(18, {1}).R(20, {9}).Select(e.Brush(kRed, 2, 4)).Rect(0, 0, 17, 17);
        cases.push_back({"EMF: a hatch in the transparent mode combines only its lines with the picture", e.File(), nullptr, 0,
                         [](const Picture& p) {
                             EXPECT_EQ(CountColour(p, kBlack, 0, 0, 16, 16).first, 4 * 15);
                             EXPECT_EQ(CountColour(p, kBlue, 0, 0, 16, 16).first, 4 * 49);
                         }});
    }
    {
        // Corners of an ellipse 16 pixels wide and high: a radius of 8.
        Emf e;
        e.Select(e.Brush(kWhite)).R(44, {0, 0, kSize, kSize, 16, 16});
        cases.push_back({"EMF: a rounded rectangle's corners are ellipses of the size it gives", e.File(), [](int x, int y) {
                             // The outline runs from the first to the last pixel, 0 to 31,
                             // the corners' centres on pixels' centres; the filling leaves
                             // out its right and bottom edges.
                             const double cx = std::clamp(double(x), 8.0, 23.0), cy = std::clamp(double(y), 8.0, 23.0);
                             return x < 31 && y < 31 && std::hypot(x - cx, y - cy) <= 8 ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        Emf e;
        e.Select(e.Brush(kWhite)).Rect(28, 28, 4, 4);
        cases.push_back({"EMF: a rectangle given right to left and bottom to top", e.File(), Box(4, 4, 27, 27, kWhite)});
    }
    {
        // The PNG's bytes are an SVG document whose picture is a FIFO that
        // nothing writes: read as SVG it would wait for ever.
        const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                "width=\"4\" height=\"4\"><image width=\"4\" height=\"4\" xlink:href=\"" +
                                fifo + "\"/><rect width=\"4\" height=\"4\" fill=\"red\"/></svg>";
        Dib dib = MakeDib(4, 4, 0, 5, Bytes(svg.begin(), svg.end()));
        Emf e;
        e.StretchDib(dib, 0, 0, kSize, kSize, 0, 0, 4, 4);
        cases.push_back({"EMF: a PNG bitmap that is not a PNG file draws nothing", e.File(),
                         [](int, int) { return Expect{0, kBlack}; }});
    }
    {
        // A square path, filled in white and outlined by a red pen five
        // pixels wide, centred on the square's edges.
        Emf e;
        e.Select(e.Pen(0, 5, kRed)).Select(e.Brush(kWhite));
        e.R(59, {}).R(27, {6, 6}).R(54, {26, 6}).R(54, {26, 26}).R(54, {6, 26}).R(61, {}).R(60, {}).R(63, {0, 0, 31, 31});
        cases.push_back({"EMF: a path filled and outlined", e.File(), [](int x, int y) {
                             const double dx = std::max({6.0 - x, 0.0, x - 26.0}), dy = std::max({6.0 - y, 0.0, y - 26.0});
                             const double outside = std::hypot(dx, dy);
                             const double inside = std::min({x - 6.0, 26.0 - x, y - 6.0, 26.0 - y});
                             if (outside > 0 ? outside <= 2.5 : inside <= 2.5) return Expect{1, kRed};
                             return outside > 0 ? Expect{0, kBlack} : Expect{2, kWhite};
                         }});
    }
    {
        // Two rectangles of the reference device as the clip.
        Emf e;
        e.R(75, {64, 5, 32, 1, 2, 32, 4, 4, 28, 28, 4, 4, 12, 28, 20, 4, 28, 28}).Fill(kWhite);
        cases.push_back({"EMF: a region selected as the clip", e.File(), [](int x, int y) {
                             return In(x, y, 4, 4, 12, 28) || In(x, y, 20, 4, 28, 28) ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        // A D: a polyline round its left half, a figure of its own that
        // leaves the current position where the move before it put it, at
        // the polyline's last point; from there a Bézier curve that bulges
        // right to x = 28 and comes back to the polyline's first point;
        // filled, the figure closed.
        Emf e;
        const auto pt = [](uint32_t x, uint32_t y) { return x | y << 16; };
        e.Select(e.Brush(kWhite)).R(59, {}).R(27, {16, 4});
        e.R(87, {0, 0, 31, 31, 4, pt(16, 28), pt(4, 28), pt(4, 4), pt(16, 4)});
        e.R(88, {0, 0, 31, 31, 3, pt(32, 4), pt(32, 28), pt(16, 28)}).R(60, {}).R(62, {0, 0, 31, 31});
        cases.push_back({"EMF: a path of a 16-bit polyline and a 16-bit Bezier curve from the current position", e.File(),
                         [](int x, int y) {
                             const double px = x, py = y;
                             if (py < 4 || py > 28 || px < 4) return Expect{0, kBlack};
                             if (px <= 16) return Expect{1, kWhite};
                             // The curve: y = 4 + 24 (3t^2 - 2t^3), x = 16 + 48 t (1 - t).
                             double lo = 0, hi = 1;
                             for (int i = 0; i < 40; ++i) {
                                 const double t = (lo + hi) / 2;
                                 (4 + 24 * (3 * t * t - 2 * t * t * t) < py ? lo : hi) = t;
                             }
                             return px <= 16 + 48 * lo * (1 - lo) ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        // An arc from the circle's right to its left, clockwise: its lower
        // half, in a red pen five pixels wide. Around its ends, where the
        // pen's caps stand, the pixels are not compared.
        Emf e;
        e.Select(e.Pen(0, 5, kRed)).R(57, {2}).R(45, {4, 4, 28, 28, 28, 16, 4, 16});
        cases.push_back({"EMF: an arc drawn clockwise", e.File(), [](int x, int y) {
                             if (y < 12) return Expect{0, kBlack};
                             if (y < 20) return Expect{100 + y * kSize + x, kBlack};
                             const double d = std::hypot(x - 15.5, y - 15.5);
                             return d >= 9 && d <= 14 ? Expect{1, kRed} : Expect{0, kBlack};
                         }});
    }
    {
        // Over blue, a 16-pixel square from a bitmap red above and green
        // below, through a mask whose bits are 1 in its top left and bottom
        // right quarters: there the source is copied, elsewhere inverted.
        Emf e;
        e.Fill(kBlue);
        const Dib source = Dib24(16, 16, [](int, int y) { return y < 8 ? kRed : kGreen; });
        const Dib mask = Dib1(16, 16, [](int x, int y) { return (x < 8) == (y < 8); }, kBlack, kWhite);
        e.MaskBlt(&source, mask, 8, 8, 16, 16, 0x33CC0020);
        cases.push_back({"EMF: a masked copy takes the foreground operation where the mask is 1", e.File(),
                         [](int x, int y) {
                             if (!In(x, y, 8, 8, 24, 24)) return Expect{0, kBlue};
                             const int u = x - 8, v = y - 8;
                             const Rgb s = v < 8 ? kRed : kGreen;
                             return Expect{1 + (u >= 8) + 2 * (v >= 8), (u < 8) == (v < 8) ? s : ~s & 0xFFFFFF};
                         }});
    }
    {
        // The same mask without a source: the brush where its bit is 1, the
        // picture left as it is where it is 0, each pixel by its own bit.
        Emf e;
        e.Fill(kBlue).Select(e.Brush(kRed));
        const Dib mask = Dib1(16, 16, [](int x, int y) { return (x < 8) == (y < 8); }, kBlack, kWhite);
        e.MaskBlt(nullptr, mask, 8, 8, 16, 16, 0xAAF00021);
        cases.push_back({"EMF: a masked pattern without a source takes the mask's bit at each pixel", e.File(),
                         [](int x, int y) {
                             if (!In(x, y, 8, 8, 24, 24)) return Expect{0, kBlue};
                             const int u = x - 8, v = y - 8;
                             return Expect{1 + (u >= 8) + 2 * (v >= 8), (u < 8) == (v < 8) ? kRed : kBlue};
                         }});
    }
    {
        support::NeedGuiApplication();
        Emf e;
        e.Select(e.Font(-16)).R(24, {Ref(kRed)}).R(25, {Ref(kGreen)}).R(18, {2}).Text(4, 4, u"II");
        cases.push_back({"EMF: text in the opaque mode stands on a box of the background colour", e.File(), nullptr, 0,
                         [](const Picture& p) {
                             // The box begins at the reference point, and
                             // the text and its box are all there is.
                             EXPECT_EQ(At(p, 4, 4), kGreen);
                             int green = 0, red = 0, outside = 0;
                             for (int y = 0; y < kSize; ++y)
                                 for (int x = 0; x < kSize; ++x) {
                                     const Rgb c = At(p, x, y);
                                     green += c == kGreen;
                                     red += c == kRed;
                                     outside += c != kBlack && (x < 4 || y < 4);
                                 }
                             EXPECT_GT(green, 40);
                             EXPECT_GT(red, 10);
                             EXPECT_EQ(outside, 0);
                         }});
    }
    {
        // A red row over a blue row, sheared onto two parallelograms so that
        // pixel centres fall exactly on the source's right edge (the first)
        // and on its bottom edge (the second): those lie outside it, and
        // only the pixels whose centres lie inside take the source's rows.
        Emf e;
        const Dib dib = Dib24(2, 2, [](int, int y) { return y == 0 ? kRed : kBlue; });
        const uint32_t one = FloatBits(1);
        const auto plg = [&](int x0, int y0, int x1, int y1, int x2, int y2) {
            e.WithDib(79, {0, 0, kSize - 1, kSize - 1, uint32_t(x0), uint32_t(y0), uint32_t(x1), uint32_t(y1), uint32_t(x2),
                           uint32_t(y2), 0, 0, 2, 2, one, 0, 0, one, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                      22, dib);
        };
        plg(2, 2, 6, 2, 6, 6);
        plg(20, 2, 24, 6, 20, 6);
        // A reference device of 3200 pixels to 847 millimetres puts the
        // frame of 847 hundredths of a millimetre on exactly 32 of its
        // pixels: a unit is exactly a pixel, and the centres meet the edges
        // exactly.
        Bytes file = e.File();
        for (size_t at : {72, 76}) std::memcpy(file.data() + at, "\x80\x0C\0\0", 4);
        for (size_t at : {80, 84}) std::memcpy(file.data() + at, "\x4F\x03\0\0", 4);
        cases.push_back({"EMF: a sheared copy reads only the source's own pixels", file, nullptr, 0, [](const Picture& p) {
                             int wrong = 0, onEdge = 0;
                             for (int y = 0; y < kSize; ++y)
                                 for (int x = 0; x < kSize; ++x) {
                                     // The source's column and row at the
                                     // pixel's centre, for each copy.
                                     const double cx = x + 0.5, cy = y + 0.5;
                                     const double v1 = (cy - 2) / 4, u1 = (cx - 2) / 4 - v1;
                                     const double u2 = (cx - 20) / 4, v2 = (cy - 2) / 4 - u2;
                                     Rgb want = kBlack;
                                     for (const auto& [u, v] : {std::pair{u1, v1}, std::pair{u2, v2}}) {
                                         onEdge += (u == 1 && v >= 0 && v < 1) || (v == 1 && u >= 0 && u < 1);
                                         if (u >= 0 && u < 1 && v >= 0 && v < 1) want = v < 0.5 ? kRed : kBlue;
                                     }
                                     if (At(p, x, y) != want && ++wrong <= 3)
                                         ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << At(p, x, y)
                                                       << " for " << want;
                                 }
                             EXPECT_EQ(wrong, 0);
                             EXPECT_EQ(onEdge, 8);
                         }});
    }
    {
        // Three pieces of text from the current position, aligned by their
        // tops: each goes on where the one before ended, on the same line.
        support::NeedGuiApplication();
        Emf e;
        e.Select(e.Font(-16)).R(24, {Ref(kWhite)}).R(18, {1}).R(22, {1}).R(27, {2, 6});
        e.Text(0, 0, u"I").Text(0, 0, u"I").Text(0, 0, u"I");
        cases.push_back({"EMF: text from the current position stays on its line", e.File(), nullptr, 0, [](const Picture& p) {
                             // Every piece's glyph lies within the line's cell,
                             // and the pieces stand side by side.
                             int lit = 0, below = 0, right = -1;
                             for (int y = 0; y < kSize; ++y)
                                 for (int x = 0; x < kSize; ++x)
                                     if (At(p, x, y) != kBlack) {
                                         ++lit;
                                         below += y >= 6 + 19;
                                         right = std::max(right, x);
                                     }
                             EXPECT_GT(lit, 15);
                             EXPECT_EQ(below, 0);
                             EXPECT_GT(right, 8);
                             ExpectOnOneLine(p, 3);
                         }});
    }
    {
        // Black lines one pixel wide every four columns of white, shrunk to
        // half: by the default stretch mode a pair of columns with a black
        // one in it is black (above); by halftone it is their average
        // (below).
        Emf e;
        const Dib lines = Dib24(64, 32, [](int x, int) { return x % 4 == 0 ? kBlack : kWhite; });
        e.StretchDib(lines, 0, 0, kSize, 16, 0, 0, 64, 32).R(21, {4}).StretchDib(lines, 0, 16, kSize, 16, 0, 0, 64, 32);
        cases.push_back({"EMF: a bitmap shrunk to half keeps what its stretch mode says", e.File(),
                         [](int x, int y) {
                             if (x % 2) return Expect{0, kWhite};
                             return Expect{0, y < 16 ? kBlack : Rgb(0x808080)};
                         },
                         1});
    }
    {
        // A line widened by a pen nine pixels wide with round ends, then
        // filled: what the pen would have drawn, in the brush.
        Emf e;
        e.Select(e.Pen(0, 9, kRed)).Select(e.Brush(kWhite));
        e.R(59, {}).R(27, {4, 16}).R(54, {28, 16}).R(60, {}).R(66, {}).R(62, {0, 0, 31, 31});
        cases.push_back({"EMF: a widened line filled is what its pen would draw", e.File(), [](int x, int y) {
                             const double dx = x < 4 ? 4 - x : x > 28 ? x - 28 : 0;
                             return std::hypot(dx, y - 16) <= 4.5 ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        // A square widened by a pen five pixels wide is a ring: filled, its
        // hole stays as it was.
        Emf e;
        e.Select(e.Pen(0, 5, kRed)).Select(e.Brush(kWhite));
        e.R(59, {}).R(27, {6, 6}).R(54, {26, 6}).R(54, {26, 26}).R(54, {6, 26}).R(61, {}).R(60, {}).R(66, {});
        e.R(62, {0, 0, 31, 31});
        cases.push_back({"EMF: a widened square filled is a ring", e.File(), [](int x, int y) {
                             const double dx = std::max({6.0 - x, 0.0, x - 26.0}), dy = std::max({6.0 - y, 0.0, y - 26.0});
                             const double outside = std::hypot(dx, dy);
                             const double inside = std::min({x - 6.0, 26.0 - x, y - 6.0, 26.0 - y});
                             if (outside > 0 ? outside <= 2.5 : inside <= 2.5) return Expect{1, kWhite};
                             return outside > 0 ? Expect{0, kBlack} : Expect{2, kBlack};
                         }});
    }
    {
        // Five thousand points back and forth along one line, in a wide pen
        // by exclusive or: the line is drawn once, however many times it
        // passes and in however many pieces it is drawn.
        Emf e;
        e.Fill(kBlue).R(20, {7}).Select(e.Pen(0, 5, kWhite));
        std::vector<uint32_t> line = {0, 0, kSize - 1, kSize - 1, 5000};
        for (int i = 0; i < 5000; ++i) line.push_back((i % 2 ? 28u : 4u) | 16u << 16);
        e.R(87, line);
        cases.push_back({"EMF: a long line in a wide pen is drawn once by exclusive or", e.File(), [](int x, int y) {
                             const double dx = x < 4 ? 4 - x : x > 28 ? x - 28 : 0;
                             return std::hypot(dx, y - 16) <= 2.5 ? Expect{1, kYellow} : Expect{0, kBlue};
                         }});
    }
    return cases;
}

std::vector<Case> WmfCases()
{
    std::vector<Case> cases;
    {
        Wmf w;
        w.NoPen().Select(w.Brush(kRed)).R(0x0418, {28, 28, 4, 4});
        cases.push_back({"WMF: an ellipse is filled", w.File(), [](int x, int y) {
                             return InEllipse(x, y, 15.5, 15.5, 11.5, 11.5) ? Expect{1, kRed} : Expect{0, kBlack};
                         }});
    }
    {
        // From the right of the circle counterclockwise to its left: the
        // upper half, closed by its chord.
        Wmf w;
        w.NoPen().Select(w.Brush(kRed)).R(0x0830, {16, 0, 16, 32, 32, 32, 0, 0});
        cases.push_back({"WMF: a chord fills between its arc and its chord", w.File(), [](int x, int y) {
                             return y < 15 && InEllipse(x, y, 15.5, 15.5, 15.5, 15.5) ? Expect{1, kRed} : Expect{0, kBlack};
                         }});
    }
    {
        Wmf w;
        w.NoPen().Select(w.Brush(kWhite)).R(0x061C, {16, 16, kSize, kSize, 0, 0});
        cases.push_back({"WMF: a rounded rectangle has round corners", w.File(), [](int x, int y) {
                             const double cx = std::clamp(double(x), 8.0, 23.0), cy = std::clamp(double(y), 8.0, 23.0);
                             return x < 31 && y < 31 && std::hypot(x - cx, y - cy) <= 8 ? Expect{1, kWhite} : Expect{0, kBlack};
                         }});
    }
    {
        // The window's y runs up from the bottom of the picture.
        Wmf w;
        w.Writer().Window(0, kSize, kSize, -kSize);
        w.NoPen().Select(w.Brush(kWhite)).Rect(4, 4, 28, 12);
        cases.push_back({"WMF: a rectangle in a window whose y runs up", w.File(), Box(4, 20, 27, 27, kWhite)});
    }
    {
        // A 32-bit bitmap whose fourth bytes are nought, a top-down one, a
        // run-length one and one of bit fields, each in a quarter.
        Wmf w;
        w.StretchDib(Dib32(2, 2, [](int, int) { return 0x00FF0000u; }), 0, 0, 16, 16, 0, 0, 2, 2);
        w.StretchDib(Dib24(2, 2, [](int, int y) { return y == 0 ? kGreen : kBlue; }, true), 16, 0, 16, 16, 0, 0, 2, 2);
        const Bytes rle8 = {2, 1, 0, 0, 2, 2, 0, 1};
        w.StretchDib(MakeDib(2, 2, 8, 1, rle8, {kBlack, kWhite, kYellow}), 0, 16, 16, 16, 0, 0, 2, 2);
        Bytes bits;
        for (int i = 0; i < 4; ++i) Push16(bits, 0xF800);
        w.StretchDib(MakeDib(2, 2, 16, 3, bits, {}, {0xF800, 0x07E0, 0x001F}), 16, 16, 16, 16, 0, 0, 2, 2);
        cases.push_back({"WMF: 32-bit, top-down, run-length and bit-field bitmaps", w.File(), [](int x, int y) {
                             const int q = (x >= 16) + 2 * (y >= 16);
                             switch (q) {
                             case 0: return Expect{0, kRed};
                             case 1: return Expect{y < 8 ? 1 : 5, y < 8 ? kGreen : kBlue};
                             case 2: return Expect{y < 24 ? 2 : 6, y < 24 ? kYellow : kWhite};
                             default: return Expect{3, kRed};
                             }
                         }});
    }
    {
        // The sprite by AND and OR, and beside it an inverted copy.
        Wmf w;
        w.NoPen().Select(w.Brush(kBlue)).Rect(0, 0, kSize + 2, kSize + 2);
        const Dib mask = Dib1(4, 4, [](int x, int) { return x < 2 ? 0 : 1; }, kBlack, kWhite);
        const Dib image = Dib24(4, 4, [](int x, int) { return x < 2 ? kRed : kBlack; });
        w.StretchDib(mask, 0, 0, kSize, 16, 0, 0, 4, 4, 0x008800C6).StretchDib(image, 0, 0, kSize, 16, 0, 0, 4, 4, 0x00EE0086);
        w.StretchDib(image, 0, 16, kSize, 16, 0, 0, 4, 4, 0x00330008);
        cases.push_back({"WMF: copies by AND, OR and inverted source", w.File(), [](int x, int y) {
                             if (y < 16) return x < 16 ? Expect{1, kRed} : Expect{0, kBlue};
                             return x < 16 ? Expect{2, 0x00FFFF} : Expect{3, kWhite};
                         }});
    }
    {
        // Two squares drawn the same way round, in the winding mode: the
        // inner one is no hole.
        Wmf w;
        w.NoPen().Select(w.Brush(kWhite)).R(0x0106, {2}).R(0x0538, {2, 4, 4, 4, 4, 28, 4, 28, 28, 4, 28, 10, 10, 22, 10, 22, 22, 10, 22});
        cases.push_back({"WMF: the winding filling fills a figure's inner parts", w.File(), Box(4, 4, 28, 28, kWhite)});
    }
    {
        Wmf w;
        w.R(0x0415, {24, 24, 8, 8}).NoPen().Select(w.Brush(kWhite)).Rect(0, 0, kSize + 2, kSize + 2);
        cases.push_back({"WMF: drawing leaves out an excluded rectangle", w.File(), Box(8, 8, 24, 24, kBlack, kWhite)});
    }
    {
        // White drawn over blue by exclusive or is yellow.
        Wmf w;
        w.NoPen().Select(w.Brush(kBlue)).Rect(0, 0, kSize + 2, kSize + 2);
        w.R(0x0104, {7}).Select(w.Brush(kWhite)).Rect(8, 8, 25, 25);
        cases.push_back({"WMF: the binary raster operation combines pen and brush with the picture", w.File(),
                         Box(8, 8, 24, 24, kYellow, kBlue)});
    }
    {
        Wmf w;
        w.NoPen().Select(w.PatternBrush(Dib24(2, 2, [](int x, int y) { return (x + y) % 2 ? kGreen : kRed; }))).Rect(0, 0, kSize + 2, kSize + 2);
        cases.push_back({"WMF: a bitmap pattern brush tiles the bitmap upright", w.File(),
                         [](int x, int y) { return Expect{0, (x + y) % 2 ? kGreen : kRed}; }});
    }
    {
        // Red in slot 1 and green in slot 2, green selected; red deleted,
        // the blue brush made next takes its slot, the lowest empty one.
        Wmf w;
        w.NoPen();
        const uint16_t red = w.Brush(kRed), green = w.Brush(kGreen);
        w.Select(green).R(0x01F0, {int16_t(red)}).R(0x02FC, {0, Lo(Ref(kBlue)), Hi(Ref(kBlue)), 0});
        w.Select(red).Rect(4, 4, 28, 28);
        cases.push_back({"WMF: an object made after a deletion takes the slot it freed", w.File(), Box(4, 4, 27, 27, kBlue)});
    }
    {
        // A two-by-two bitmap of 8 bits whose colour table holds indices
        // into the palette selected, in the reverse order: its pixels 0, 1
        // above and 2, 3 below show the palette's last colour first.
        Wmf w;
        w.R(0x0234, {int16_t(w.Palette({kRed, kGreen, kBlue, kWhite}))});
        Dib dib = MakeDib(2, 2, 8, 0, {2, 3, 0, 0, 0, 1, 0, 0});
        dib.info[32] = 4;  // the table's count
        for (uint16_t index : {3, 2, 1, 0}) Push16(dib.info, index);
        w.StretchDib(dib, 0, 0, kSize, kSize, 0, 0, 2, 2, 0x00CC0020, 1);
        cases.push_back({"WMF: a bitmap's palette indices name the colours of the palette selected", w.File(),
                         [](int x, int y) {
                             const int q = (x >= 16) + 2 * (y >= 16);
                             const Rgb colours[] = {kWhite, kBlue, kGreen, kRed};
                             return Expect{q, colours[q]};
                         }});
    }
    {
        // Right-aligned text ends at its reference point.
        support::NeedGuiApplication();
        Wmf w;
        w.Select(w.Font(-16)).R(0x0209, {Lo(Ref(kWhite)), Hi(Ref(kWhite))}).R(0x0102, {1}).R(0x012E, {2});
        w.R(0x0521, {2, 0x4949, 4, 28});
        cases.push_back({"WMF: right-aligned text ends at its reference point", w.File(), nullptr, 0, [](const Picture& p) {
                             int left = kSize, right = -1, lit = 0;
                             for (int y = 0; y < kSize; ++y)
                                 for (int x = 0; x < kSize; ++x)
                                     if (At(p, x, y) != kBlack) {
                                         left = std::min(left, x);
                                         right = std::max(right, x);
                                         ++lit;
                                     }
                             EXPECT_GT(lit, 10);
                             EXPECT_LT(right, 28);
                             EXPECT_GE(right, 20);
                             EXPECT_GT(left, 8);
                         }});
    }
    {
        // Two pieces of text from the current position, aligned by their
        // right ends: the second ends where the first began, on the same
        // line.
        support::NeedGuiApplication();
        Wmf w;
        w.Select(w.Font(-16)).R(0x0209, {Lo(Ref(kWhite)), Hi(Ref(kWhite))}).R(0x0102, {1}).R(0x012E, {1 | 2});
        w.R(0x0214, {4, 30}).R(0x0521, {1, 0x49, 0, 0}).R(0x0521, {1, 0x49, 0, 0});
        cases.push_back({"WMF: text from the current position stays on its line", w.File(), nullptr, 0, [](const Picture& p) {
                             int lit = 0, below = 0, left = kSize;
                             for (int y = 0; y < kSize; ++y)
                                 for (int x = 0; x < kSize; ++x)
                                     if (At(p, x, y) != kBlack) {
                                         ++lit;
                                         below += y >= 4 + 19;
                                         left = std::min(left, x);
                                     }
                             EXPECT_GT(lit, 10);
                             EXPECT_EQ(below, 0);
                             EXPECT_LT(left, 22);
                             ExpectOnOneLine(p, 2);
                         }});
    }
    return cases;
}

// Draws a case and compares its picture with what its records mean; each
// case on its own, so that one that fails to draw leaves the others to be
// tried.
void CompareCase(const Case& c, size_t index)
{
    Picture p;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), p));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(p.width, uint32_t(kSize));
    ASSERT_EQ(p.height, uint32_t(kSize));
    // The same drawing in this process, where the sanitizers watch it,
    // gives the same pixels.
    Picture here;
    const bool wmf = DetectFormat(c.file.data(), c.file.size()) == FileFormat::Wmf;
    ASSERT_TRUE(wmf ? metafile::DrawWmf(c.file.data(), c.file.size(), here) : metafile::DrawEmf(c.file.data(), c.file.size(), here));
    EXPECT_TRUE(here.bgra == p.bgra);
    if (const char* dump = std::getenv("METAFILE_CASES_DUMP")) {
        const QString base = QString(dump) + "/" + QString::number(index);
        QImage(p.bgra.data(), kSize, kSize, QImage::Format_RGB32).scaled(256, 256).save(base + ".png");
        QFile file(base + (DetectFormat(c.file.data(), c.file.size()) == FileFormat::Wmf ? ".wmf" : ".emf"));
        if (file.open(QIODevice::WriteOnly)) file.write(reinterpret_cast<const char*>(c.file.data()), qsizetype(c.file.size()));
    }
    if (c.check) c.check(p);
    if (!c.expected) return;
    int compared = 0, wrong = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const Expect e = c.expected(x, y);
            bool edge = false;
            for (int ny = std::max(0, y - 1); ny <= std::min(kSize - 1, y + 1); ++ny)
                for (int nx = std::max(0, x - 1); nx <= std::min(kSize - 1, x + 1); ++nx)
                    edge = edge || c.expected(nx, ny).part != e.part;
            if (edge) continue;
            ++compared;
            const Rgb got = At(p, x, y);
            bool same = true;
            for (int shift = 0; shift < 24; shift += 8)
                same = same && std::abs(int(got >> shift & 0xFF) - int(e.colour >> shift & 0xFF)) <= c.tolerance;
            if (!same && ++wrong <= 3)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << got << " for " << e.colour;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(compared, kSize * kSize / 3);
}

} // namespace

std::vector<Bytes> metafile_tables::RecordTableFiles(const std::string& fifo)
{
    std::vector<Case> cases = EmfCases(fifo);
    for (Case& c : WmfCases()) cases.push_back(std::move(c));
    std::vector<Bytes> files;
    for (Case& c : cases) files.push_back(std::move(c.file));
    return files;
}

TEST(MetafileRecords, DrawWhatTheirRecordsMean)
{
    support::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<Case> cases = EmfCases(fifo);
    for (Case& c : WmfCases()) cases.push_back(std::move(c));
    support::StderrCapture err;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        CompareCase(cases[i], i);
    }
    EXPECT_EQ(err.Text(), "");
}

// A WMF region record's scans make its rectangles: a brush fills the two
// runs of its one band.
TEST(MetafileRecords, AWmfRegionIsFilledWhereItsScansSay)
{
    Wmf w;
    const uint16_t region = w.Region({0, 6, 0, 0, 30, 1, 4, 4, 4, 28, 28, 4, 4, 28, 4, 12, 20, 28, 4});
    const uint16_t brush = w.Brush(kWhite);
    w.R(0x0228, {int16_t(region), int16_t(brush)});
    const Case c{"WMF: a region filled", w.File(), [](int x, int y) {
                     return In(x, y, 4, 4, 12, 28) || In(x, y, 20, 4, 28, 28) ? Expect{1, kWhite} : Expect{0, kBlack};
                 }};
    CompareCase(c, 0);
}

// A widened path is the outline of what its pen draws: filled, it covers
// every pixel stroking the path draws. Thin triangles in a pen three pixels
// wide leave holes of single pixels touching across their corners, which
// the outline must go round as they are.
TEST(MetafileRecords, AWidenedPathFilledCoversEveryPixelItsStrokeDraws)
{
    constexpr uint32_t kSide = 256;
    const auto triangles = [](bool widen) {
        support::EmfWriter e(kSide, kSide);
        e.Record(38, {1, 0, 3, 0, Ref(kWhite)}).Record(37, {1}).Record(39, {2, 0, Ref(kWhite), 0}).Record(37, {2});
        e.Handles(3).Record(59, {});
        uint32_t seed = 7;
        const auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % n;
        };
        for (int i = 0; i < 64; ++i) {
            const uint32_t x = 8 + next(200), y = 8 + next(200);
            const uint32_t points[3] = {x | y << 16, (x + 10 + next(30)) | (y + next(6)) << 16,
                                        (x + next(6)) | (y + 10 + next(30)) << 16};
            e.Record(86, {0, 0, kSide - 1, kSide - 1, 3, points[0], points[1], points[2]});
        }
        e.Record(60, {});
        if (widen) e.Record(66, {}).Record(62, {0, 0, kSide - 1, kSide - 1});
        else e.Record(64, {0, 0, kSide - 1, kSide - 1});
        return e.File();
    };
    Picture stroked, filled;
    const Bytes stroke = triangles(false), fill = triangles(true);
    ASSERT_TRUE(metafile::DrawEmf(stroke.data(), stroke.size(), stroked));
    ASSERT_TRUE(metafile::DrawEmf(fill.data(), fill.size(), filled));
    int drawn = 0, missed = 0;
    for (size_t i = 0; i < stroked.bgra.size(); i += 4) {
        if (stroked.bgra[i] == 0) continue;
        ++drawn;
        if (filled.bgra[i] == 0) ++missed;
    }
    EXPECT_GT(drawn, 5000);
    EXPECT_EQ(missed, 0) << "of " << drawn;
}

namespace {

// A picture drawn in sixteenths of a pixel (a world transform of 1/16) in a
// geometric pen of width pixels with the joins given (0x1000 bevelled,
// 0x2000 mitred) and flat ends, its lines in white on black.
support::EmfWriter InSixteenths(uint32_t w, uint32_t h, uint32_t width, uint32_t join)
{
    support::EmfWriter e(w, h);
    const uint32_t sixteenth = FloatBits(1.0f / 16);
    e.Record(35, {sixteenth, 0, 0, sixteenth, 0, 0});
    e.Record(95, {1, 0, 0, 0, 0, 0x10000 | 0x200 | join, 16 * width, 0, Ref(kWhite), 0, 0}).Record(37, {1});
    e.Record(37, {0x80000005}).Handles(2);  // no brush
    return e;
}

// Whether a picture's pixel is lit.
bool Lit(const Picture& p, int x, int y) { return p.bgra[(static_cast<size_t>(y) * p.width + x) * 4] != 0; }

} // namespace

// A ring of radius 150 pixels in a pen 15 pixels wide, drawn as a polygon
// of thousands of points less than a pixel apart, as a curve exported in
// fine units comes: its joins stay within the ring however they are made,
// and it covers the pixels the same ring of 64 points covers, give or take
// the pixels along their edges.
TEST(MetafileRecords, AFineCurveInAWidePenCoversWhatACoarseOneDoes)
{
    const auto ring = [](int points, uint32_t join) {
        support::EmfWriter e = InSixteenths(400, 400, 15, join);
        std::vector<uint32_t> p = {0, 0, 399, 399, uint32_t(points)};
        for (int i = 0; i < points; ++i) {
            const double a = 2 * M_PI * i / points;
            p.push_back(uint32_t(int32_t(std::lround(16 * (200 + 150 * std::cos(a))))));
            p.push_back(uint32_t(int32_t(std::lround(16 * (200 + 150 * std::sin(a))))));
        }
        e.Record(3, p);
        return e.File();
    };
    for (const uint32_t join : {0x2000u, 0x1000u}) {
        const Bytes coarse = ring(64, join);
        Picture reference;
        ASSERT_TRUE(metafile::DrawEmf(coarse.data(), coarse.size(), reference));
        for (const int points : {2000, 5000}) {
            SCOPED_TRACE(std::to_string(points) + (join == 0x2000 ? " points, mitred" : " points, bevelled"));
            const Bytes fine = ring(points, join);
            Picture p;
            ASSERT_TRUE(metafile::DrawEmf(fine.data(), fine.size(), p));
            int lit = 0, other = 0;
            for (int y = 1; y < 399; ++y)
                for (int x = 1; x < 399; ++x) {
                    lit += Lit(reference, x, y);
                    // Pixels along the reference's edges may fall either way.
                    bool edge = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) edge = edge || Lit(reference, x + dx, y + dy) != Lit(reference, x, y);
                    if (!edge && Lit(p, x, y) != Lit(reference, x, y)) ++other;
                }
            EXPECT_GT(lit, 12000);
            EXPECT_EQ(other, 0) << "of " << lit;
        }
    }
}

// A zigzag of more than 4096 points in a wide mitred pen, each leg of 315
// points a third of a pixel apart: the line is drawn in pieces, and the
// corner where two pieces meet (the 4096th point, where the second piece's
// first segment ends) stands as high as every other corner.
TEST(MetafileRecords, TheCornerWhereALongLinesPiecesMeetIsJoinedAsTheOthers)
{
    constexpr int kLeg = 315, kLegs = 14, kPoints = kLeg * kLegs + 1;
    support::EmfWriter e = InSixteenths(320, 260, 15, 0x2000);
    std::vector<uint32_t> p = {0, 0, 319, 259, uint32_t(kPoints)};
    // Twenty pixels across and a hundred up or down a leg, the up corners at
    // y = 80, in sixteenths of a pixel.
    for (int i = 0; i < kPoints; ++i) {
        const int leg = i / kLeg, along = i % kLeg;
        const int x = 16 * 20 + 320 * leg + 320 * along / kLeg;
        const int fromY = leg % 2 ? 16 * 80 : 16 * 180, toY = leg % 2 ? 16 * 180 : 16 * 80;
        p.push_back(uint32_t(x));
        p.push_back(uint32_t(fromY + (toY - fromY) * along / kLeg));
    }
    e.Record(4, p);
    const Bytes f = e.File();
    Picture picture;
    ASSERT_TRUE(metafile::DrawEmf(f.data(), f.size(), picture));
    // The highest lit pixel of each up corner's columns.
    std::vector<int> tops;
    for (int corner = 1; corner < kLegs; corner += 2) {
        const int cx = 20 + 20 * corner;
        int top = 260;
        for (int y = 0; y < 260 && top == 260; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                if (Lit(picture, x, y)) top = y;
        tops.push_back(top);
    }
    // The seam's corner is the thirteenth, the seventh up one.
    ASSERT_EQ(4095 % kLeg, 0);
    const int seam = tops[(4095 / kLeg - 1) / 2];
    for (size_t i = 0; i < tops.size(); ++i) EXPECT_NEAR(tops[i], tops[0], 1) << "corner " << 2 * i + 1;
    EXPECT_NEAR(seam, tops[0], 1);
    EXPECT_LT(tops[0], 80 - 20) << "the corners are mitred";
}

// A path filled and the same path selected as the clip cover the same
// pixels, those whose centres it holds: a star's slanted edges run through
// pixel centres, whose pixels lie inside on its left edges and outside on
// its right ones, by either filling rule.
TEST(MetafileRecords, APathFilledCoversWhatThePathAsTheClipLets)
{
    // A five-pointed star, each point joined to the next but one.
    std::vector<uint32_t> star = {0, 0, 255, 255, 5};
    for (int i = 0; i < 5; ++i) {
        const double a = 0.95 + 2 * M_PI * i * 2 / 5;
        star.push_back(uint32_t(std::lround(128 + 100 * std::cos(a))));
        star.push_back(uint32_t(std::lround(128 + 100 * std::sin(a))));
    }
    for (const uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode == 1 ? "alternate" : "winding");
        Picture pictures[2];
        for (const bool clip : {false, true}) {
            support::EmfWriter e(256, 256);
            e.Record(39, {1, 0, Ref(kWhite), 0}).Record(37, {1}).Handles(2).Record(19, {mode});
            e.Record(59, {}).Record(3, star).Record(60, {});
            if (clip) e.Record(67, {5}).Record(43, {0, 0, 257, 257});
            else e.Record(62, {0, 0, 255, 255});
            const Bytes f = e.File();
            ASSERT_TRUE(metafile::DrawEmf(f.data(), f.size(), pictures[clip]));
        }
        int lit = 0, differ = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                lit += Lit(pictures[0], x, y);
                differ += Lit(pictures[0], x, y) != Lit(pictures[1], x, y);
            }
        EXPECT_GT(lit, 7000);
        EXPECT_EQ(differ, 0) << "of " << lit;
    }
}
