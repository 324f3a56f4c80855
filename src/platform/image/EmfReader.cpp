// EMF pictures: every record checked by libuemf against its own size, the
// file turned into SVG by libemf2svg, the SVG drawn by the toolkit's SVG
// renderer into a black picture.
//
// libemf2svg takes each record's counts as they stand, so it sees a file
// only after our walk over its records (MetafileHeaders.cpp) and libuemf's
// check of each one (a polygon's points inside its record, a bitmap's bits
// inside its record, and so on); a record libuemf cannot check is left out. It draws the records in the reference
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

constexpr size_t kBoundsAt = 8, kBytesAt = 48, kRecordsAt = 52;

// Records libuemf has no check for, and says so on the terminal when asked:
// undefined types, escapes, OpenGL records, colour profiles, and text of
// many strings at once. The converter draws none of them, and they are
// left out of what it is given.
bool UncheckedType(uint32_t type)
{
    switch (type) {
    case 69: case 96: case 97: case 102: case 103: case 105: case 106: case 107: case 109: case 110: case 111:
    case 112: case 113: case 117: case 119: case 120: case 121: return true;
    default: return type < U_EMR_MIN || type > U_EMR_MAX;
    }
}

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
    std::vector<char> file;
    uint32_t kept = 0;
    const bool sound = metafile::WalkEmf(data, size, layout, [&](const uint8_t* record, uint32_t length) {
        const uint32_t type = metafile::RecordType(record);
        if (UncheckedType(type)) return true;
        if (U_emf_record_safe(reinterpret_cast<const char*>(record)) == 0) return false;
        file.insert(file.end(), record, record + length);
        ++kept;
        return true;
    });
    if (!sound) return false;
    const uint32_t bytes = static_cast<uint32_t>(file.size());
    std::memcpy(file.data() + kBytesAt, &bytes, sizeof bytes);
    std::memcpy(file.data() + kRecordsAt, &kept, sizeof kept);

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
