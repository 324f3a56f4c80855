// The WMF library hands its picture over as a PNG file, which the toolkit
// reads here, where the library's headers are not.
#include <QByteArray>
#include <QImage>

#include <cstring>

#include "platform/image/metafile/Drawing.h"

namespace image::metafile {

bool PictureOfPng(const std::vector<uint8_t>& png, uint32_t width, uint32_t height, Picture& out)
{
    QImage image;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    if (!image.loadFromData(bytes, "PNG")) return false;
    if (static_cast<uint32_t>(image.width()) != width || static_cast<uint32_t>(image.height()) != height) return false;
    // RGB32 is blue, green, red and 255 in memory on a little-endian machine.
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    out.width = width;
    out.height = height;
    out.bgra.resize(static_cast<size_t>(width) * height * 4);
    const size_t row = static_cast<size_t>(width) * 4;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out.bgra.data() + y * row, image.constScanLine(static_cast<int>(y)), row);
    return true;
}

} // namespace image::metafile
