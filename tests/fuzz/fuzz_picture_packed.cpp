// Decodes any bytes as an 'a' picture, then cuts a rectangle chosen by the
// first bytes out of it and composes a number picture from it as a strip.
#include <cstddef>
#include <cstdint>

#include "archive/CPicture.h"
#include "graphics/compose/CDraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPicture picture;
    const int32_t at = DecodePackedPicture(picture, data, size);
    if (at < 0) {
        if (picture.colourPlane.data || picture.alphaPlane.data) __builtin_trap();
        return 0;
    }
    if (picture.colourPlane.capacity != (picture.colourPlane.data ? picture.colourLength : 0)) __builtin_trap();
    if (size < 8) return 0;
    const auto s = [&](int i) { return static_cast<int32_t>(static_cast<int8_t>(data[i])); };
    CPicture cut;
    cut.AllocateBuffers(0, 0, data[2] % 16, data[3] % 16);
    picture.CopyPictureRect(cut, {s(4), s(5), s(6), s(7)});
    cut.CopyPictureRectAlpha(picture, {s(5), s(4), s(7), s(6)});
    if (picture.width <= 4096 && picture.height <= 64)
        CDraw::BuildNumberPicture(picture, static_cast<int32_t>(data[4]) << 8 | data[5]);
    return 0;
}
