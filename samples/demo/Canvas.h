#pragma once
// A small painter for the sample game's interface pictures: filled and
// rounded rectangles with vertical gradients, soft glows and text drawn with
// the system's Japanese font, all with alpha, written out as 'a' pictures.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/PictureWriter.h"

namespace demo {

// Red, green, blue in 0..255.
struct Colour {
    double r = 0, g = 0, b = 0;
};

class Canvas {
public:
    Canvas(uint32_t w, uint32_t h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}

    uint32_t Width() const { return w_; }
    uint32_t Height() const { return h_; }

    // Paints colour at alpha over the pixel.
    void Blend(int32_t x, int32_t y, const Colour& c, double alpha);
    // A rectangle from top to bottom in a gradient, its corners rounded by
    // radius.
    void Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& top, const Colour& bottom, double alpha,
             double radius = 0);
    // A one-pixel outline of the rounded rectangle.
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& c, double alpha, double radius = 0);
    // A soft light around the rectangle, fading over `spread` pixels.
    void Glow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Colour& c, double alpha, double spread);
    // UTF-8 text with its cell's top-left corner at (x, y), size pixels
    // high; returns the pen's x after it.
    int32_t Text(int32_t x, int32_t y, const std::string& utf8, int32_t size, const Colour& c, bool bold = false);
    // The text's width at that size.
    int32_t TextWidth(const std::string& utf8, int32_t size, bool bold = false);
    // Text centred on x.
    void CentredText(int32_t x, int32_t y, const std::string& utf8, int32_t size, const Colour& c, bool bold = false);

    // The picture: colour and alpha planes.
    support::Bytes Picture() const;

private:
    struct Pixel {
        double r = 0, g = 0, b = 0, a = 0;
    };
    uint32_t w_, h_;
    std::vector<Pixel> px_;
};

} // namespace demo
