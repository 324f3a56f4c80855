// Decodes an 'a' picture, then cuts a rectangle chosen by the input out of
// it and composes a number picture from it as a strip. The picture is the
// input's bytes as they stand, or one the harness writes around them: a
// header of the shape, flags and block lengths the input picks, which
// random bytes seldom make consistent, so that the planes behind it are
// read as often as the header is refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "archive/CPicture.h"
#include "graphics/compose/CDraw.h"
#include "platform/image/Image.h"
#include "support/PictureWriter.h"

// The picture writers' JPEG files, which this harness does not write.
namespace image {
bool EncodeJpeg(const uint8_t*, uint32_t, uint32_t, int32_t, int, std::vector<uint8_t>&) { return false; }
} // namespace image

namespace {

// A plane of what the picture needs, give or take a few bytes.
std::vector<uint8_t> Block(FuzzedDataProvider& in, int64_t needed)
{
    const int64_t length = std::max<int64_t>(0, needed + in.ConsumeIntegralInRange<int>(-3, 3));
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(static_cast<size_t>(length));
    bytes.resize(static_cast<size_t>(length), 0x80);
    return bytes;
}

std::vector<uint8_t> BuildPicture(FuzzedDataProvider& in)
{
    const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(0, in.ConsumeBool() ? 40 : 600);
    const uint32_t h = in.ConsumeIntegralInRange<uint32_t>(0, 40);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const uint32_t side = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    const bool hasAlpha = flags & kPictureHasAlpha;
    const int64_t rgbRow = PictureRowLength(w);
    std::vector<uint8_t> alpha;
    if (hasAlpha) alpha = Block(in, rgbRow * h);
    const std::vector<uint8_t> colour = Block(in, (hasAlpha ? rgbRow : w) * static_cast<int64_t>(h));
    return support::PackedPicture(w, h, colour, alpha, flags, side);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    FuzzedDataProvider in(data, size);
    const bool built = in.ConsumeBool();
    const auto s = [&] { return static_cast<int32_t>(in.ConsumeIntegral<int8_t>()); };
    const int32_t cut[8] = {s(), s(), s(), s(), s(), s(), s(), s()};
    const uint8_t cutW = in.ConsumeIntegral<uint8_t>() % 16, cutH = in.ConsumeIntegral<uint8_t>() % 16;
    const uint16_t number = in.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> blob = built ? BuildPicture(in) : in.ConsumeRemainingBytes<uint8_t>();

    CPicture picture;
    const int32_t at = DecodePackedPicture(picture, blob.data(), blob.size());
    if (at < 0) {
        if (picture.colourPlane.data || picture.alphaPlane.data) __builtin_trap();
        return 0;
    }
    if (picture.colourPlane.capacity != (picture.colourPlane.data ? picture.colourLength : 0)) __builtin_trap();
    CPicture piece;
    piece.AllocateBuffers(0, 0, cutW, cutH);
    picture.CopyPictureRect(piece, {cut[0], cut[1], cut[2], cut[3]});
    piece.CopyPictureRectAlpha(picture, {cut[4], cut[5], cut[6], cut[7]});
    if (picture.width <= 4096 && picture.height <= 64) CDraw::BuildNumberPicture(picture, number);
    return 0;
}
