// EMF pictures: every record checked by libuemf against its own size, the
// file turned into SVG by libemf2svg, the SVG drawn by the toolkit's SVG
// renderer into a black picture.
//
// libemf2svg takes each record's counts as they stand, so it sees a file
// only after our walk over its records (MetafileHeaders.cpp) and libuemf's
// check of each one (a polygon's points inside its record, a bitmap's bits
// inside its record, and so on). It draws the records in the reference
// device's pixels, measured from a picture rectangle it takes from the
// header's bounds; given a bounds of one pixel it measures from the device's
// origin at one to one, and the frame then says which part is the picture.
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"

extern "C" {
#include <emf2svg.h>
#include <uemf.h>
#include <uemf_safe.h>
}

namespace image {
namespace {

constexpr size_t kBoundsAt = 8;

// The SVG of the records, drawn at one device unit to one SVG unit; empty
// when the converter fails.
QByteArray ConvertToSvg(std::vector<char>& file)
{
    const int32_t unitBounds[4] = {0, 0, 1, 1};
    std::memcpy(file.data() + kBoundsAt, unitBounds, sizeof unitBounds);
    char noNameSpace[] = "";
    generatorOptions options{};
    options.nameSpace = noNameSpace;
    options.verbose = false;
    options.emfplus = false;
    options.svgDelimiter = true;
    options.imgWidth = 1;
    options.imgHeight = 1;
    char* svg = nullptr;
    size_t length = 0;
    const int ok = emf2svg(file.data(), file.size(), &svg, &length, &options);
    QByteArray bytes;
    if (ok && svg) bytes = QByteArray(svg, static_cast<qsizetype>(length));
    std::free(svg);
    return bytes;
}

} // namespace

bool DecodeEmf(const uint8_t* data, size_t size, Picture& out)
{
    metafile::EmfLayout layout;
    size_t end = 0;
    const bool sound = metafile::WalkEmf(data, size, layout, [&](const uint8_t* record, uint32_t length) {
        end = static_cast<size_t>(record - data) + length;
        // libuemf knows the types up to its last, and says so on the
        // terminal of any other; such a record is refused here, quietly.
        const uint32_t type = record[0] | record[1] << 8 | record[2] << 16 | uint32_t(record[3]) << 24;
        return type >= U_EMR_MIN && type <= U_EMR_MAX && U_emf_record_safe(reinterpret_cast<const char*>(record)) != 0;
    });
    if (!sound) return false;

    std::vector<char> file(data, data + end);
    const QByteArray svg = ConvertToSvg(file);
    if (svg.isEmpty()) return false;
    // Text needs the toolkit's fonts, which only a running application has.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && svg.contains("<text")) return false;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;

    // The frame in the reference device's pixels.
    const double perHimetricX = layout.devicePixelsX / (layout.deviceMillimetresX * 100.0);
    const double perHimetricY = layout.devicePixelsY / (layout.deviceMillimetresY * 100.0);
    renderer.setViewBox(QRectF(layout.frameLeft * perHimetricX, layout.frameTop * perHimetricY,
                               (double(layout.frameRight) - layout.frameLeft) * perHimetricX,
                               (double(layout.frameBottom) - layout.frameTop) * perHimetricY));
    const int w = static_cast<int>(layout.info.width), h = static_cast<int>(layout.info.height);
    QImage canvas(w, h, QImage::Format_RGB32);
    if (canvas.isNull()) return false;
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        renderer.render(&painter, QRectF(0, 0, w, h));
    }
    // RGB32 is blue, green, red and 255 in memory on a little-endian machine.
    out.width = layout.info.width;
    out.height = layout.info.height;
    out.bgra.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.bgra.data() + static_cast<size_t>(y) * w * 4, canvas.constScanLine(y), static_cast<size_t>(w) * 4);
    return true;
}

} // namespace image
