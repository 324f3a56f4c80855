// The entry of the drawing: a metafile played into the pixels given, and the
// application that text needs, made when it is first needed.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>
#include <new>

#include "platform/image/metafile/Drawing.h"

namespace image::metafile {
namespace {

bool (*applicationMaker)() = nullptr;

bool DrawInto(FileFormat format, const uint8_t* data, size_t size, Picture& out)
{
    ImageInfo info;
    const bool known = format == FileFormat::Wmf ? ReadWmfInfo(data, size, info) : ReadEmfInfo(data, size, info);
    if (!known) return false;
    Picture picture;
    picture.width = info.width;
    picture.height = info.height;
    picture.bgra.resize(static_cast<size_t>(info.width) * info.height * 4);
    if (PlayMetafile(format, data, size, info, picture.bgra.data()) != Played::kDrawn) return false;
    out = std::move(picture);
    return true;
}

} // namespace

void SetApplicationMaker(bool (*make)()) { applicationMaker = make; }

bool ApplicationForText()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    return applicationMaker && applicationMaker() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

Played PlayMetafile(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, uint8_t* bgra,
                    DrawingBound* bound)
{
    if (info.width == 0 || info.height == 0 || uint64_t{info.width} * info.height > kMaxMetafilePixels) return Played::kRefused;
    // The pixels given are the canvas: nothing is copied on the way out.
    QImage canvas(bgra, static_cast<int>(info.width), static_cast<int>(info.height),
                  static_cast<qsizetype>(info.width) * 4, QImage::Format_RGB32);
    canvas.fill(0xFF000000u);
    // Memory the drawing could not have ends it wherever it was asked for
    // (NewImage, and the standard library's containers).
    try {
        if (format == FileFormat::Wmf) return PlayWmf(data, size, canvas, bound);
        if (format == FileFormat::Emf) return PlayEmf(data, size, canvas, bound);
    } catch (const std::bad_alloc&) {
        return Played::kOutOfMemory;
    }
    return Played::kRefused;
}

bool DrawWmf(const uint8_t* data, size_t size, Picture& out) { return DrawInto(FileFormat::Wmf, data, size, out); }
bool DrawEmf(const uint8_t* data, size_t size, Picture& out) { return DrawInto(FileFormat::Emf, data, size, out); }

} // namespace image::metafile
