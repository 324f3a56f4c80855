// The entry of the drawing: a metafile played into the pixels given, and the
// application that text needs, made when it is first needed.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstring>

#include "platform/image/metafile/Drawing.h"

namespace image::metafile {
namespace {

bool (*applicationMaker)() = nullptr;

} // namespace

void SetApplicationMaker(bool (*make)()) { applicationMaker = make; }

bool ApplicationForText()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
    return applicationMaker && applicationMaker() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

bool PlayMetafile(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, uint8_t* bgra)
{
    Picture picture;
    const bool drawn = format == FileFormat::Wmf ? DrawWmf(data, size, picture)
                       : format == FileFormat::Emf ? DrawEmf(data, size, picture)
                                                   : false;
    if (!drawn || picture.width != info.width || picture.height != info.height) return false;
    std::memcpy(bgra, picture.bgra.data(), picture.bgra.size());
    return true;
}

} // namespace image::metafile
