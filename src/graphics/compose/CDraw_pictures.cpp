// Pictures the compositor composes at run time.

#include <array>

#include "graphics/compose/CDraw.h"

std::unique_ptr<CPicture> CDraw::BuildNumberPicture(const CPicture& strip, int32_t value)
{
    std::vector<int32_t> digits;
    // Digits go in most significant first. A value of 0 or below yields no digits and is shown as
    // a single 0.
    for (int32_t v = value; v > 0; v /= 10) digits.insert(digits.begin(), v % 10);
    if (digits.empty()) digits.push_back(0);

    // The strip holds ten equal glyphs. For example, strip width 200 and value 305 give glyph
    // width 20 and a result 60 wide, with glyph 3 taken from x 60 to 80.
    const int32_t dw = strip.width / 10, h = strip.height;
    std::array<std::unique_ptr<CPicture>, 10> glyphs;
    for (int32_t k = 0; k < 10; ++k) {
        glyphs[static_cast<size_t>(k)] = NewPicture();
        glyphs[static_cast<size_t>(k)]->AllocateBuffers(0, 0, dw, h);
        strip.CopyPictureRect(*glyphs[static_cast<size_t>(k)], {k * dw, 0, k * dw + dw, h});
    }

    auto result = NewPicture();
    const int32_t count = static_cast<int32_t>(digits.size());
    result->AllocateBuffers(0, 0, dw * count, h);
    for (int32_t i = 0; i < count; ++i)
        result->CopyPictureRectAlpha(*glyphs[static_cast<size_t>(digits[static_cast<size_t>(i)])],
                                     {i * dw, 0, i * dw + dw, h});
    result->flags = 7;
    return result;
}
