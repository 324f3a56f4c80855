#pragma once
// Picture files in memory: BMP, GIF, JPEG and PNG through the toolkit's
// decoders, TGA through our own reader; JPEG writing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace image {

enum class FileFormat { Unknown, Bmp, Gif, Jpeg, Png, Tga };

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    FileFormat format = FileFormat::Unknown;
};

// A decoded picture: rows top first, 4 bytes a pixel in the order blue,
// green, red, alpha (255 where the file has no alpha).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;
};

// Pictures larger than this on either side are refused.
inline constexpr uint32_t kMaxSide = 16384;

// The format by the file's first bytes; TGA, which has no mark, when the
// bytes make a sound TGA header.
FileFormat DetectFormat(const uint8_t* data, size_t size);
// Size and format without decoding the pixels; false when unreadable.
bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeImage(const uint8_t* data, size_t size, Picture& out);

// The TGA reader on its own (uncompressed and run-length, true colour,
// grey and colour-mapped, 8 to 32 bits).
bool ReadTgaInfo(const uint8_t* data, size_t size, ImageInfo& out);
bool DecodeTga(const uint8_t* data, size_t size, Picture& out);

// Rows of pitch bytes, 4 bytes a pixel (blue, green, red, alpha unused).
bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, int32_t pitch, int quality,
                std::vector<uint8_t>& out);
// The byte length of one row of an 8-bit RGB picture of that width, as the
// PNG library lays it out.
size_t PngRgbRowBytes(uint32_t width);
// Writes the bytes to the file; false when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace image
