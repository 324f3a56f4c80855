// The metafile player alone: each input played as a placeable WMF and as an
// EMF in this process, checked as the image readers' target checks it: the
// picture is drawn at the size its header gives, and a picture drawn is
// opaque everywhere. Its corpus holds the record table's pictures, the cost
// table's files that fit an input, and the hostile metafiles of the test
// support, whose single records ask for gigabytes or minutes.
//
// Most of what a large plain picture costs here is its pixels, not its
// records: the pixels are one block kept from input to input, and they are
// checked by a loop the fuzzer does not watch. Both leave the drawing as it
// is.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/metafile/Drawing.h"

namespace {

using InfoFn = bool (*)(const uint8_t*, size_t, image::ImageInfo&);

// Whether every pixel's alpha is 255.
__attribute__((no_sanitize("coverage", "address", "undefined"))) bool Opaque(const uint8_t* bgra, size_t pixels)
{
    uint32_t all = 0xFF000000u;
    for (size_t i = 0; i < pixels; ++i) {
        uint32_t p;
        std::memcpy(&p, bgra + 4 * i, 4);
        all &= p;
    }
    return (all & 0xFF000000u) == 0xFF000000u;
}

void Play(image::FileFormat format, InfoFn info, const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> bgra(image::kMaxMetafilePixels * 4);
    image::ImageInfo header;
    if (!info(data, size, header)) return;
    const size_t pixels = static_cast<size_t>(header.width) * header.height;
    if (pixels == 0 || pixels > image::kMaxMetafilePixels) __builtin_trap();
    // Drawn or not, the pixels are the player's: a fill left out would show
    // as the last picture's.
    std::memset(bgra.data(), 0, pixels * 4);
    if (image::metafile::PlayMetafile(format, data, size, header, bgra.data()) == image::metafile::Played::kDrawn &&
        !Opaque(bgra.data(), pixels))
        __builtin_trap();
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
    Play(image::FileFormat::Wmf, image::ReadWmfInfo, data, size);
    Play(image::FileFormat::Emf, image::ReadEmfInfo, data, size);
    return 0;
}
