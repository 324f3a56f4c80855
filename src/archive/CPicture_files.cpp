// Decoding a picture blob by its kind; ordinary image files ('b' and 'c')
// through the platform's image decoders.

#include <algorithm>
#include <cstring>

#include "archive/CPicture.h"
#include "common/ScriptException.h"
#include "platform/image/Image.h"

namespace {

constexpr size_t kFileStart = 5;

// The length N of the embedded file, cut to the bytes the blob holds.
size_t EmbeddedFileLength(const uint8_t* blob, size_t length)
{
    if (length < kFileStart) return 0;
    const uint32_t n = static_cast<uint32_t>(blob[1]) << 24 | static_cast<uint32_t>(blob[2]) << 16 |
                       static_cast<uint32_t>(blob[3]) << 8 | blob[4];
    const size_t room = std::min<size_t>(length - kFileStart, INT32_MAX);
    return n < room ? n : room;
}

[[noreturn]] void Fail(CPicture& picture, const char* text)
{
    picture.width = picture.height = 0;
    picture.colourPlane.Free();
    throw ScriptException(text);
}

// Whether the picture loader draws the file through its transparency: an
// icon's or a cursor's mask and a GIF's transparent colour leave the fresh
// bitmap's black showing. A bitmap's colours land as they are stored,
// whatever its alpha bytes say.
bool DrawnThroughAlpha(image::FileFormat format)
{
    return format == image::FileFormat::Ico || format == image::FileFormat::Cur || format == image::FileFormat::Gif;
}

// An image file of the picture loader's formats decoded into the colour
// plane: 24 bits, rows padded to 4 bytes, the top row first like every
// other plane. The picture is drawn as into a fresh bitmap, black, so what
// it draws as transparent is black.
void DecodeImageFile(CPicture& picture, const uint8_t* blob, size_t length)
{
    if (length < kFileStart) Fail(picture, "COM, Picture load errer.[1]");
    const uint8_t* file = blob + kFileStart;
    const size_t fileLength = EmbeddedFileLength(blob, length);
    const image::FileFormat format = image::DetectFormat(file, fileLength);
    image::Picture decoded;
    if (!image::PictureLoaderReads(format) || !image::DecodeImage(file, fileLength, decoded))
        Fail(picture, "COM, Picture load errer.[2]");
    const int64_t row = PictureRowLength(decoded.width);
    const int64_t size = row * decoded.height;
    if (decoded.width == 0 || decoded.height == 0 || size > INT32_MAX) Fail(picture, "COM, Picture load errer.[3]");

    picture.height = static_cast<int32_t>(decoded.height);
    picture.width = static_cast<int32_t>(decoded.width);
    CPicture::AssignBuffer(picture.colourPlane, nullptr, static_cast<int32_t>(size));
    std::memset(picture.colourPlane.data, 0, static_cast<size_t>(size));
    const bool throughAlpha = DrawnThroughAlpha(format);
    const uint8_t* from = decoded.bgra.data();
    for (uint32_t y = 0; y < decoded.height; ++y) {
        uint8_t* to = picture.colourPlane.data + y * row;
        for (uint32_t x = 0; x < decoded.width; ++x, from += 4, to += 3) {
            const int alpha = throughAlpha ? from[3] : 255;
            for (int c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>((from[c] * alpha + 127) / 255);
        }
    }
    picture.flags = 0;
}

// The file kept as it is; the size read from its header, so that it is
// known before any upload.
void KeepImageFile(CPicture& picture, const uint8_t* blob, size_t length)
{
    const size_t n = EmbeddedFileLength(blob, length);
    CPicture::AssignBuffer(picture.colourPlane, n ? blob + kFileStart : nullptr, static_cast<int32_t>(n));
    picture.holdsImageFile = 1;
    image::ImageInfo info;
    if (n && image::ReadImageInfo(blob + kFileStart, n, info) && info.width <= INT32_MAX &&
        info.height <= INT32_MAX) {
        picture.width = static_cast<int32_t>(info.width);
        picture.height = static_cast<int32_t>(info.height);
    }
}

} // namespace

int32_t DecodePicture(CPicture& picture, const uint8_t* blob, size_t length)
{
    picture.holdsImageFile = 0;
    if (!blob || length == 0) return 0;
    switch (blob[0]) {
    case 'a':
        return DecodePackedPicture(picture, blob, length);
    case 'b':
        DecodeImageFile(picture, blob, length);
        return static_cast<int32_t>(kFileStart);
    case 'c':
        KeepImageFile(picture, blob, length);
        return static_cast<int32_t>(kFileStart);
    default:
        return 0;
    }
}
