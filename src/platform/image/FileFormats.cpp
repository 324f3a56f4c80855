// Which format a picture file is, by its first bytes.
#include <cstring>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image {

FileFormat DetectFormat(const uint8_t* data, size_t size)
{
    if (!data) return FileFormat::Unknown;
    const auto starts = [&](const char* sig, size_t n) { return size >= n && std::memcmp(data, sig, n) == 0; };
    if (starts("BM", 2)) return FileFormat::Bmp;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return FileFormat::Gif;
    if (starts("\xFF\xD8\xFF", 3)) return FileFormat::Jpeg;
    if (starts("\x89PNG\r\n\x1A\n", 8)) return FileFormat::Png;
    if (starts("DDS ", 4)) return FileFormat::Dds;
    if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6)) return FileFormat::Hdr;
    // A WMF is known only by its placeable header; an EMF by its header
    // record's type and signature.
    if (size >= 4 && reader::Le32(data) == 0x9AC6CDD7) return FileFormat::Wmf;
    if (size >= 44 && reader::Le32(data) == 1 && std::memcmp(data + 40, " EMF", 4) == 0) return FileFormat::Emf;
    if (size >= 3 && data[0] == 'P') {
        const bool blank = data[2] == ' ' || (data[2] >= '\t' && data[2] <= '\r');
        if (blank && (data[1] == 'F' || data[1] == 'f')) return FileFormat::Pfm;
        if (blank && data[1] >= '1' && data[1] <= '6') return FileFormat::Pnm;
    }
    // Icons, bitmaps without their file header and TGA files have no mark
    // of their own (a TGA file may begin as a cursor does): they are known
    // by a sound header.
    ImageInfo info;
    if (ReadIcoInfo(data, size, info)) return info.format;
    if (ReadDibInfo(data, size, info)) return FileFormat::Dib;
    if (ReadTgaInfo(data, size, info)) return FileFormat::Tga;
    return FileFormat::Unknown;
}

bool PictureLoaderReads(FileFormat format)
{
    switch (format) {
    case FileFormat::Bmp:
    case FileFormat::Gif:
    case FileFormat::Jpeg:
    case FileFormat::Ico:
    case FileFormat::Cur:
    case FileFormat::Wmf:
    case FileFormat::Emf: return true;
    default: return false;
    }
}

} // namespace image
