/*
 * Paints into a row-major grid of double pixels, each holding colour channels as given and an
 * alpha from 0 to 1, not premultiplied. Every shape and glyph reaches the grid only through Blend,
 * which drops pixels that fall off the canvas and composites over what is already there. Box,
 * Frame and Glow scale Blend's alpha by coverage from Inside or by a distance fall-off. Text and
 * TextWidth turn UTF-8 into CP932 codes and share one advance rule, so CentredText centres what
 * Text draws. Picture rounds the grid to colour and alpha byte planes.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "platform/fonts/Fonts.h"
#include "platform/sys/Cp932.h"

namespace demo {

namespace {

// Clamps, then adds 0.5 before truncating, so the value is rounded: 127.6 becomes 128, and 255
// stays 255.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

// How far (x, y) lies inside the rounded rectangle: 1 well inside, 0
// outside, a pixel's width of soft edge.
double Inside(double x, double y, double x0, double y0, double x1, double y1, double radius)
{
    // Clamping the point into the rectangle shrunk by radius finds the nearest corner centre, and
    // d is the distance past the rounded edge, negative inside. With radius 0 the straight-edge
    // distance is used instead. Either way, a pixel centre half a pixel inside gets full coverage.
    const double cx = std::clamp(x, x0 + radius, x1 - radius), cy = std::clamp(y, y0 + radius, y1 - radius);
    const double d = std::hypot(x - cx, y - cy) - radius;
    const double edge = std::min({x - x0, x1 - x, y - y0, y1 - y});
    return std::clamp(radius > 0 ? 0.5 - d : edge + 0.5, 0.0, 1.0);
}

plat::fonts::Font* FontOf(int32_t size, bool bold)
{
    static std::map<std::pair<int32_t, bool>, std::unique_ptr<plat::fonts::Font>> fonts;
    // A font is created once for each size and weight and then kept. A failed creation leaves the
    // entry empty, so it is tried again on the next call.
    auto& f = fonts[{size, bold}];
    if (!f) f = plat::fonts::CreateFont(plat::fonts::FontSpec{size, 0, bold ? 700 : 400, "IPAPGothic"});
    return f.get();
}

// The CP932 codes of a UTF-8 text: two bytes a character, one for ASCII.
std::vector<uint32_t> Codes(const std::string& utf8)
{
    const std::string s = Utf8ToCp932(utf8);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        // A lead byte in 0x81 to 0x9F, or at 0xE0 and above, joins the next byte into one code,
        // lead × 256 + trail. A lead byte at the very end stands alone.
        if (((c >= 0x81 && c <= 0x9F) || c >= 0xE0) && i + 1 < s.size()) {
            out.push_back(c * 256u + static_cast<uint8_t>(s[i + 1]));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

void Canvas::Blend(int32_t x, int32_t y, const Colour& c, double alpha)
{
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(w_) || y >= static_cast<int32_t>(h_) || alpha <= 0) return;
    Pixel& p = px_[static_cast<size_t>(y) * w_ + static_cast<size_t>(x)];
    alpha = std::min(alpha, 1.0);
    // Painting at 0.5 over an empty pixel gives a = 0.5 and keeps the painted colour unchanged.
    // Painting the same again gives 0.75.
    const double a = alpha + p.a * (1 - alpha);
    if (a <= 0) return;
    p.r = (c.r * alpha + p.r * p.a * (1 - alpha)) / a;
    p.g = (c.g * alpha + p.g * p.a * (1 - alpha)) / a;
    p.b = (c.b * alpha + p.b * p.a * (1 - alpha)) / a;
    p.a = a;
}

void Canvas::Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& top, const Colour& bottom, double alpha,
                 double radius)
{
    for (int32_t y = std::max(y0, 0); y < std::min<int32_t>(y1, static_cast<int32_t>(h_)); ++y) {
        // t runs from 0 on row y0 to 1 on row y1 - 1, so row 767 of a box from 0 to 768 is exactly
        // bottom. A box one row high uses top.
        const double t = y1 - y0 > 1 ? static_cast<double>(y - y0) / (y1 - y0 - 1) : 0.0;
        const Colour c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
        for (int32_t x = std::max(x0, 0); x < std::min<int32_t>(x1, static_cast<int32_t>(w_)); ++x)
            Blend(x, y, c, alpha * Inside(x + 0.5, y + 0.5, x0, y0, x1, y1, radius));
    }
}

void Canvas::Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& c, double alpha, double radius)
{
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            const double outer = Inside(x + 0.5, y + 0.5, x0, y0, x1, y1, radius);
            // The inner shape sits one pixel in, with a radius one less, so outer minus inner
            // leaves a ring one pixel wide. The loops are not clipped, and Blend drops whatever
            // falls outside.
            const double inner = Inside(x + 0.5, y + 0.5, x0 + 1, y0 + 1, x1 - 1, y1 - 1, std::max(radius - 1, 0.0));
            Blend(x, y, c, alpha * std::max(outer - inner, 0.0));
        }
}

void Canvas::Glow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& c, double alpha, double spread)
{
    const auto s = static_cast<int32_t>(spread);
    for (int32_t y = y0 - s; y < y1 + s; ++y)
        for (int32_t x = x0 - s; x < x1 + s; ++x) {
            // dx and dy are how far the pixel centre lies outside the rectangle, zero inside, so
            // the rectangle itself gets full alpha. Halfway out, the alpha is a quarter.
            const double dx = std::max({0.0, x0 - (x + 0.5), (x + 0.5) - x1});
            const double dy = std::max({0.0, y0 - (y + 0.5), (y + 0.5) - y1});
            const double d = std::hypot(dx, dy);
            if (d < spread) Blend(x, y, c, alpha * (1 - d / spread) * (1 - d / spread));
        }
}

int32_t Canvas::Text(int32_t x, int32_t y, const std::string& utf8, int32_t size, const Colour& c, bool bold)
{
    plat::fonts::Font* font = FontOf(size, bold);
    if (!font) return x;
    // The baseline sits 0.86 of the size below the top, 17 pixels for size 20.
    const int32_t baseline = y + static_cast<int32_t>(std::lround(size * 0.86));
    std::vector<uint8_t> bitmap;
    for (uint32_t code : Codes(utf8)) {
        plat::fonts::GlyphMetrics m;
        // The first call, with no buffer, gives the bitmap's size and the metrics, and the second
        // call fills a buffer of that size. Each coverage value is divided by 64, and Blend caps
        // alpha at 1.
        const uint32_t bytes = font->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
        if (bytes > 0) {
            bitmap.assign(bytes, 0);
            font->GlyphOutline(code, plat::fonts::kGray8, m, bitmap.data(), bytes);
            const uint32_t row = plat::fonts::GlyphRowBytes(m.blackBoxX);
            for (uint32_t gy = 0; gy < m.blackBoxY; ++gy)
                for (uint32_t gx = 0; gx < m.blackBoxX; ++gx)
                    Blend(x + m.originX + static_cast<int32_t>(gx), baseline - m.originY + static_cast<int32_t>(gy), c,
                          bitmap[gy * row + gx] / 64.0);
        }
        // A code with no bitmap still moves the pen, and a zero advance moves it by half the size.
        x += m.cellIncX > 0 ? m.cellIncX : size / 2;
    }
    return x;
}

int32_t Canvas::TextWidth(const std::string& utf8, int32_t size, bool bold)
{
    plat::fonts::Font* font = FontOf(size, bold);
    if (!font) return 0;
    int32_t width = 0;
    for (uint32_t code : Codes(utf8)) {
        plat::fonts::GlyphMetrics m;
        font->GlyphOutline(code, plat::fonts::kGray8, m, nullptr, 0);
        // This uses the same advance rule as Text, so the width matches the pen's travel.
        width += m.cellIncX > 0 ? m.cellIncX : size / 2;
    }
    return width;
}

void Canvas::CentredText(int32_t x, int32_t y, const std::string& utf8, int32_t size, const Colour& c, bool bold)
{
    Text(x - TextWidth(utf8, size, bold) / 2, y, utf8, size, c, bold);
}

support::Bytes Canvas::Picture() const
{
    const auto at = [this](uint32_t x, uint32_t y) -> const Pixel& { return px_[static_cast<size_t>(y) * w_ + x]; };
    const support::Bytes colour = support::Plane(w_, h_, [&](uint32_t x, uint32_t y) {
        const Pixel& p = at(x, y);
        return std::array<uint8_t, 3>{Byte(p.b), Byte(p.g), Byte(p.r)};
    });
    const support::Bytes alpha = support::AlphaPlane(w_, h_, [&](uint32_t x, uint32_t y) { return Byte(at(x, y).a * 255); });
    return support::PackedPicture(w_, h_, colour, alpha, 6);
}

} // namespace demo
