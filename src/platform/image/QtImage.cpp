// BMP, GIF, JPEG and PNG through QImage, from and to memory.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <fstream>

#include "platform/image/Image.h"

namespace image {
namespace {

const char* QtFormatName(FileFormat f)
{
    switch (f) {
    case FileFormat::Bmp: return "BMP";
    case FileFormat::Gif: return "GIF";
    case FileFormat::Jpeg: return "JPEG";
    case FileFormat::Png: return "PNG";
    default: return nullptr;
    }
}

QByteArray Wrap(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace

FileFormat DetectFormat(const uint8_t* data, size_t size)
{
    if (!data) return FileFormat::Unknown;
    const auto starts = [&](const char* sig, size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
    if (starts("BM", 2)) return FileFormat::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return FileFormat::Gif;
    if (starts("\xFF\xD8\xFF", 3)) return FileFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return FileFormat::Png;
    ImageInfo tga;
    if (ReadTgaInfo(data, size, tga)) return FileFormat::Tga;
    return FileFormat::Unknown;
}

bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    const FileFormat f = DetectFormat(data, size);
    if (f == FileFormat::Tga) return ReadTgaInfo(data, size, out);
    const char* name = QtFormatName(f);
    if (!name) return false;
    QByteArray bytes = Wrap(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    const QSize s = reader.size();
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return false;
    if (static_cast<uint32_t>(s.width()) > kMaxSide || static_cast<uint32_t>(s.height()) > kMaxSide) return false;
    out.width = static_cast<uint32_t>(s.width());
    out.height = static_cast<uint32_t>(s.height());
    out.format = f;
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, Picture& out)
{
    const FileFormat f = DetectFormat(data, size);
    if (f == FileFormat::Tga) return DecodeTga(data, size, out);
    ImageInfo info;
    if (!ReadImageInfo(data, size, info)) return false;
    QImage img;
    if (!img.loadFromData(Wrap(data, size), QtFormatName(f))) return false;
    // ARGB32 is blue, green, red, alpha in memory on a little-endian machine.
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return false;
    out.width = static_cast<uint32_t>(img.width());
    out.height = static_cast<uint32_t>(img.height());
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
    const size_t row = static_cast<size_t>(out.width) * 4;
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.bgra.data() + y * row, img.constScanLine(static_cast<int>(y)), row);
    return true;
}

bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, int32_t pitch, int quality,
                std::vector<uint8_t>& out)
{
    if (!bgra || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        pitch < static_cast<int32_t>(width * 4))
        return false;
    const QImage view(bgra, static_cast<int>(width), static_cast<int>(height), pitch, QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!view.save(&buffer, "JPEG", quality)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

} // namespace image
