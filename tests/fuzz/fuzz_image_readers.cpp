// Picture files from archive entries: the readers of our own (TGA, DDS,
// Radiance HDR, PFM) and the metafile player (placeable WMF, EMF), played in
// this process, must stay within the bytes and agree with their own header
// reading; the header readers in
// front of the toolkit's decoders (ICO and CUR, PBM/PGM/PPM, DIB) must stay
// within the bytes too. The bitmaps metafile records carry (packed DIBs and
// the older device-dependent bitmaps) must come out whole and consistent.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/metafile/Dib.h"
#include "platform/image/metafile/Drawing.h"

namespace {

using InfoFn = bool (*)(const uint8_t*, size_t, image::ImageInfo&);
using DecodeFn = bool (*)(const uint8_t*, size_t, image::Picture&);

// A metafile's picture is opaque wherever it was drawn or not.
void Read(InfoFn info, DecodeFn decode, const uint8_t* data, size_t size, bool opaque = false)
{
    image::ImageInfo header;
    image::Picture picture;
    const bool known = info(data, size, header);
    if (decode(data, size, picture)) {
        if (!known || picture.width != header.width || picture.height != header.height ||
            picture.bgra.size() != static_cast<size_t>(picture.width) * picture.height * 4)
            __builtin_trap();
        for (size_t i = 3; opaque && i < picture.bgra.size(); i += 4)
            if (picture.bgra[i] != 255) __builtin_trap();
    }
}

// A bitmap read is whole pixels of the one format within the limit; its
// alpha, unless the bitmap's data, is 255 where set and 0 where a run-length
// bitmap skipped; its bits, exactly for a monochrome bitmap, are 0 or 1. A
// device-dependent bitmap sets every pixel, white or black by its bit when
// it is monochrome.
void CheckBitmap(const image::metafile::Dib& d, bool deviceDependent)
{
    const QImage& p = d.pixels;
    if (p.isNull() || p.format() != QImage::Format_ARGB32 || p.width() <= 0 || p.height() <= 0) __builtin_trap();
    const auto w = static_cast<size_t>(p.width()), h = static_cast<size_t>(p.height());
    if (w * h > image::metafile::kMaxBitmapPixels || static_cast<size_t>(p.bytesPerLine()) < w * 4) __builtin_trap();
    if (d.bits.size() != (d.monochrome ? w * h : 0)) __builtin_trap();
    if (deviceDependent && d.alphaIsData) __builtin_trap();
    for (size_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(p.constScanLine(static_cast<int>(y)));
        for (size_t x = 0; x < w; ++x) {
            const int alpha = qAlpha(row[x]);
            if (!d.alphaIsData && alpha != 255 && (alpha != 0 || deviceDependent || d.monochrome)) __builtin_trap();
            if (!d.monochrome) continue;
            const uint8_t bit = d.bits[y * w + x];
            if (bit > 1 || (deviceDependent && row[x] != (bit ? 0xFFFFFFFFu : 0xFF000000u))) __builtin_trap();
        }
    }
}

// header: the size the toolkit's DIB header reader found, where it took
// the bytes as a DIB.
void ReadBitmaps(const uint8_t* data, size_t size, const image::ImageInfo* header)
{
    using image::metafile::ColourUse;
    static const std::vector<uint32_t> none, small = {0x000000FF, 0x0000FF00, 0x00FF0000};
    const std::pair<ColourUse, const std::vector<uint32_t>*> uses[] = {
        {ColourUse::Rgb, &none}, {ColourUse::Palette, &none}, {ColourUse::Palette, &small}};
    for (const auto& [use, palette] : uses) {
        image::metafile::Dib dib;
        if (!image::metafile::ReadPackedDib(data, size, use, *palette, dib)) continue;
        CheckBitmap(dib, false);
        if (header && (static_cast<uint32_t>(dib.Width()) != header->width ||
                       static_cast<uint32_t>(dib.Height()) != header->height))
            __builtin_trap();
    }
    image::metafile::Dib bitmap;
    if (image::metafile::ReadBitmap16(data, size, bitmap)) CheckBitmap(bitmap, true);
}

} // namespace

// An EMF's text is drawn with the toolkit's fonts, which need an
// application.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(image::ReadTgaInfo, image::DecodeTga, data, size);
    Read(image::ReadDdsInfo, image::DecodeDds, data, size);
    Read(image::ReadHdrInfo, image::DecodeHdr, data, size);
    Read(image::ReadPfmInfo, image::DecodePfm, data, size);
    Read(image::ReadWmfInfo, image::metafile::DrawWmf, data, size, true);
    Read(image::ReadEmfInfo, image::metafile::DrawEmf, data, size, true);

    image::ImageInfo info;
    image::ReadIcoInfo(data, size, info);
    image::ReadPnmInfo(data, size, info);
    const bool dib = image::ReadDibInfo(data, size, info);
    if (image::DibAsBmpFile(data, size).size() != (dib ? size + 14 : 0)) __builtin_trap();
    image::DetectFormat(data, size);
    ReadBitmaps(data, size, dib ? &info : nullptr);
    return 0;
}
