#pragma once
// Writers of picture and animation entries for tests and the sample game:
// 'a' pictures with their number-packed header, 'b'/'c' wrappers around
// image files, small image files (BMP, GIF, PNG, TGA, JPEG), frame-animation
// entries ('c' table) and clip tables ('p' table).

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace support {

using Bytes = std::vector<uint8_t>;

// (blue, green, red) of the pixel at (x, y), y from the top.
using PixelFn = std::function<std::array<uint8_t, 3>(uint32_t x, uint32_t y)>;

// One value in the 'a' header's number packing (radix 233, terminator 239).
void AppendPackedValue(Bytes& out, uint32_t value);

// A plane of w x h pixels of 3 bytes in rows padded to 3 w + w mod 4 bytes.
Bytes Plane(uint32_t w, uint32_t h, const PixelFn& pixel);
// An alpha plane: the value is the first byte of each triple.
Bytes AlphaPlane(uint32_t w, uint32_t h, const std::function<uint8_t(uint32_t x, uint32_t y)>& alpha);

// An 'a' blob from its 20 header values and the blocks behind them, as they
// stand (for damaged blobs).
Bytes PackedPictureBlob(const std::array<uint32_t, 20>& header, const Bytes& blocks);
// A sound 'a' blob: width, height, flags; an alpha block is written when
// alpha is not empty (flags should then have bit 4); side blocks of
// sideLength bytes each.
Bytes PackedPicture(uint32_t width, uint32_t height, const Bytes& colour, const Bytes& alpha = {},
                    uint8_t flags = 0, uint32_t sideLength = 0);

// A 'b' or 'c' blob around an image file.
Bytes ImageFileBlob(char kind, const Bytes& file);

// Image files of w x h from pixel(x, y).
Bytes BmpFile(uint32_t w, uint32_t h, const PixelFn& pixel);
Bytes PngFile(uint32_t w, uint32_t h, const PixelFn& pixel);
Bytes TgaFile(uint32_t w, uint32_t h, const PixelFn& pixel);
Bytes JpegFile(uint32_t w, uint32_t h, const PixelFn& pixel, int quality = 95);
// A GIF of palette indexes (at most 256 colours, given as blue, green, red).
Bytes GifFile(uint32_t w, uint32_t h, const std::vector<std::array<uint8_t, 3>>& palette,
              const std::function<uint8_t(uint32_t x, uint32_t y)>& index);

// A frame-animation entry: (picture id, duration ms) per frame, at most 255
// frames, values below 254 x 254.
struct AnimationFrameSpec {
    int32_t picture;
    int32_t duration;
};
Bytes FrameAnimationEntry(const std::vector<AnimationFrameSpec>& frames);

// A clip-table entry. Commands: type, picture or jump, a, b, duration, low,
// range.
struct ClipCommand {
    int32_t type = -1, pictureOrJump = -1, a = 0, b = 0, duration = -1, low = -1, range = -1;
};
struct ClipTableSpec {
    int32_t valueA = 0;
    int32_t fixedPicture = -1;
    std::vector<ClipCommand> commands;
    int32_t firstVariantPicture = -1;
    int32_t secondVariantPicture = -1;
};
Bytes ClipTableEntry(const ClipTableSpec& table);

// A layer layout entry ('f' table): the picture ids, clip indexes and movie
// ids it selects from, its key points, its exclusion and tone flags and
// (image index, picture) pairs of alternative pictures.
struct LayoutKey {
    int32_t x = 0, y = 0, level = 0, fourth = 0;
};
struct LayoutSpec {
    std::vector<int32_t> pictures{}, clips{}, movies{};
    std::vector<LayoutKey> keys{};
    int32_t exclusion = 0, tone = 0;
    std::vector<std::array<int32_t, 2>> alternatives{};
};
Bytes LayoutEntry(const LayoutSpec& layout);
// A picture of one opaque colour (blue, green, red).
Bytes SolidPicture(uint32_t w, uint32_t h, std::array<uint8_t, 3> bgr);

} // namespace support
