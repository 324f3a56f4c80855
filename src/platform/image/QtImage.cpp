// The toolkit's decoders (BMP and DIB, GIF, JPEG, PNG, ICO and CUR, PBM,
// PGM and PPM) from memory and its JPEG encoder; the picture readers of our
// own and the metafile readers chosen by format.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstring>
#include <fstream>

#include "platform/image/Image.h"

namespace image {
namespace {

// These are the toolkit's reader names for our formats. DIB goes as BMP because DecodeImage first
// rebuilds it as a BMP file, and CUR goes as ICO. A null name leaves the toolkit to tell the
// format from the bytes.
const char* QtFormatName(FileFormat f)
{
    switch (f) {
    case FileFormat::Bmp:
    case FileFormat::Dib: return "BMP";
    case FileFormat::Gif: return "GIF";
    case FileFormat::Jpeg: return "JPEG";
    case FileFormat::Png: return "PNG";
    case FileFormat::Ico:
    case FileFormat::Cur: return "ICO";
    case FileFormat::Pnm: return "PPM";
    default: return nullptr;
    }
}

QByteArray Wrap(const uint8_t* data, size_t size)
{
    // No copy is made: the array points into data, which must outlive it and anything reading it.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The size of a file the toolkit reads whole, as its reader sees it.
bool ReadToolkitInfo(const uint8_t* data, size_t size, FileFormat f, ImageInfo& out)
{
    QByteArray bytes = Wrap(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatName(f));
    // The reader gives an invalid size when it cannot tell one; that, a side of zero or less, or a
    // side past kMaxSide refuses the file.
    const QSize s = reader.size();
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return false;
    if (static_cast<uint32_t>(s.width()) > kMaxSide || static_cast<uint32_t>(s.height()) > kMaxSide) return false;
    out.width = static_cast<uint32_t>(s.width());
    out.height = static_cast<uint32_t>(s.height());
    out.format = f;
    return true;
}

bool DecodeWithToolkit(const uint8_t* data, size_t size, FileFormat f, Picture& out)
{
    QImage img;
    if (!img.loadFromData(Wrap(data, size), QtFormatName(f))) return false;
    // ARGB32 is blue, green, red, alpha in memory on a little-endian machine.
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.isNull()) return false;
    out.width = static_cast<uint32_t>(img.width());
    out.height = static_cast<uint32_t>(img.height());
    // Rows are copied one at a time from constScanLine, so out holds them packed at width times
    // four bytes whatever stride the toolkit's image keeps.
    out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
    const size_t row = static_cast<size_t>(out.width) * 4;
    for (uint32_t y = 0; y < out.height; ++y)
        std::memcpy(out.bgra.data() + y * row, img.constScanLine(static_cast<int>(y)), row);
    return true;
}

} // namespace

bool ReadImageInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    // Formats with readers of our own are measured by them, Unknown is refused, and the rest go to
    // the toolkit's reader.
    const FileFormat f = DetectFormat(data, size);
    switch (f) {
    case FileFormat::Tga: return ReadTgaInfo(data, size, out);
    case FileFormat::Dds: return ReadDdsInfo(data, size, out);
    case FileFormat::Hdr: return ReadHdrInfo(data, size, out);
    case FileFormat::Pfm: return ReadPfmInfo(data, size, out);
    case FileFormat::Ico:
    case FileFormat::Cur: return ReadIcoInfo(data, size, out);
    case FileFormat::Pnm: return ReadPnmInfo(data, size, out);
    case FileFormat::Dib: return ReadDibInfo(data, size, out);
    case FileFormat::Wmf: return ReadWmfInfo(data, size, out);
    case FileFormat::Emf: return ReadEmfInfo(data, size, out);
    case FileFormat::Unknown: return false;
    default: return ReadToolkitInfo(data, size, f, out);
    }
}

bool DecodeImage(const uint8_t* data, size_t size, Picture& out)
{
    const FileFormat f = DetectFormat(data, size);
    switch (f) {
    // Formats with decoders of our own return straight from them, without the size check below.
    case FileFormat::Tga: return DecodeTga(data, size, out);
    case FileFormat::Dds: return DecodeDds(data, size, out);
    case FileFormat::Hdr: return DecodeHdr(data, size, out);
    case FileFormat::Pfm: return DecodePfm(data, size, out);
    case FileFormat::Wmf: return DecodeWmf(data, size, out);
    case FileFormat::Emf: return DecodeEmf(data, size, out);
    default: break;
    }
    ImageInfo info;
    if (!ReadImageInfo(data, size, info)) return false;
    // Toolkit-measured formats return the decode as it comes; ICO, CUR, PNM and DIB were measured
    // by our readers, so their decode must match that size.
    if (f != FileFormat::Ico && f != FileFormat::Cur && f != FileFormat::Pnm && f != FileFormat::Dib)
        return DecodeWithToolkit(data, size, f, out);
    // Behind our reading of the header, the picture must come out at the
    // size the header gave.
    Picture decoded;
    bool ok = false;
    if (f == FileFormat::Dib) {
        // The toolkit gets a DIB rebuilt as a BMP file; an empty result means it could not be
        // rebuilt and refuses the picture.
        const std::vector<uint8_t> bmp = DibAsBmpFile(data, size);
        ok = !bmp.empty() && DecodeWithToolkit(bmp.data(), bmp.size(), f, decoded);
    } else {
        ok = DecodeWithToolkit(data, size, f, decoded);
    }
    if (!ok || decoded.width != info.width || decoded.height != info.height) return false;
    // Decoding goes into a local picture, so out is left untouched on any failure.
    out = std::move(decoded);
    return true;
}

bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, int32_t pitch, int quality,
                std::vector<uint8_t>& out)
{
    // The pitch may pad rows but must cover width times four; for width 100 it must be at least
    // 400.
    if (!bgra || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
        pitch < static_cast<int32_t>(width * 4))
        return false;
    // The image reads the caller's bytes in place; RGB32 takes each pixel as blue, green, red and
    // a fourth byte that carries no alpha, on a little-endian machine.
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
    // Opening creates the file or cuts it to empty, so an empty vector leaves an empty file.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

} // namespace image
