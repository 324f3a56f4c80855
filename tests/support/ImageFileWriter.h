#pragma once
// Writers of the less common picture files, for the tests of their readers
// and of the loaders that take them: icons and cursors, PBM/PGM/PPM, bitmaps
// without their file header (DIB), DDS, Radiance HDR and PFM.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/PictureWriter.h"

namespace support {

// (blue, green, red, alpha) of the pixel at (x, y), y from the top.
using BgraFn = std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)>;

// An icon (type 1) or a cursor (type 2) holding one 32-bit picture with its
// alpha, and a mask that hides nothing.
Bytes IconFile(uint16_t type, uint32_t w, uint32_t h, const BgraFn& pixel);

// A 32-bit bitmap with a version-5 header whose bit fields give the fourth
// byte of each pixel as its alpha.
Bytes Bmp32File(uint32_t w, uint32_t h, const BgraFn& pixel);

// PBM, PGM or PPM of kind '1' to '6' (1 to 3 as text). Bitmaps are black
// where the pixel's green is below 128; grey takes the green; samples are
// scaled from 0..255 to 0..maxValue.
Bytes PnmFile(char kind, uint32_t w, uint32_t h, uint32_t maxValue, const PixelFn& pixel);

// A 24-bit bitmap without its file header.
Bytes DibFile(uint32_t w, uint32_t h, const PixelFn& pixel);

// Flags of a DDS pixel format.
inline constexpr uint32_t kDdsAlphaPixels = 0x1, kDdsAlphaOnly = 0x2, kDdsFourCC = 0x4, kDdsRgb = 0x40,
                          kDdsLuminance = 0x20000;
// An uncompressed DDS: each channel scaled to its mask (red, green, blue,
// alpha; a grey file's value is the red channel in the red mask).
Bytes DdsFile(uint32_t w, uint32_t h, uint32_t flags, uint32_t bits, std::array<uint32_t, 4> masks,
              const BgraFn& pixel);
// A block-compressed DDS ("DXT1", "DXT3", "DXT5") of the given blocks.
Bytes DdsBlocksFile(uint32_t w, uint32_t h, const char* fourCC, const Bytes& blocks);
// The 48 bits of sixteen 3-bit alpha indexes of a DXT5 block.
Bytes AlphaIndexes(const std::array<uint8_t, 16>& indexes);

// A Radiance HDR file of RGBE pixels in stored order under the resolution
// line given; packed: scanlines run-length packed channel by channel.
Bytes HdrFile(const std::string& resolution, uint32_t w, const std::vector<std::array<uint8_t, 4>>& rgbe,
              bool packed);

// A PFM file of 1 or 3 channels, values in stored order (bottom row first).
Bytes PfmFile(uint32_t w, uint32_t h, int channels, bool littleEndian, const std::vector<float>& values);

} // namespace support
