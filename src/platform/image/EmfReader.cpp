// EMF pictures: every record checked by libuemf against its own size (text
// records by the checks here), the file turned into SVG by libemf2svg, the
// SVG drawn by the toolkit's SVG renderer into a black picture.
//
// libemf2svg takes each record's counts as they stand, so it sees a file
// only after our walk over its records (MetafileHeaders.cpp) and the check
// of each one (a polygon's points inside its record, a bitmap's bits inside
// its record, and so on); a record that cannot be checked is left out. It
// draws the records in the reference device's pixels, measured from a
// picture rectangle it takes from the header's bounds; given a bounds of one
// pixel it measures from the device's origin at one to one, and the frame
// then says which part is the picture.
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/ReaderBytes.h"

extern "C" {
#include <emf2svg.h>
#include <uemf.h>
#include <uemf_safe.h>
}

namespace image {
namespace {

constexpr size_t kBoundsAt = 8, kBytesAt = 48, kRecordsAt = 52, kDescriptionAt = 60;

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

// Text. The converter draws nothing of wide text that holds half a
// surrogate pair; it looks glyph indices up in whatever font this machine
// has of the text's family and reads past its map of them; and it bounds a
// short text record by 36 times the bytes of its fixed part and its count,
// so that one refuses any file smaller than that, while libuemf counts a
// rectangle in a short record that has none. So text records are checked here, and a short one goes to the
// converter as the long one it stands for.
constexpr uint32_t kExtTextOutA = 83, kExtTextOutW = 84, kSmallTextOut = 108;
constexpr uint32_t kGlyphIndices = 0x10, kNoRectangle = 0x100, kSmallChars = 0x200;
constexpr uint32_t kLongTextChars = 76;

void Put32(std::vector<char>& file, size_t at, uint32_t v)
{
    std::memcpy(file.data() + at, &v, sizeof v);
}

// Half a surrogate pair becomes the replacement character.
void MendWideText(char* chars, uint32_t count)
{
    const auto unit = [&](uint32_t i) { return reader::Le16(reinterpret_cast<const uint8_t*>(chars + 2 * i)); };
    const auto high = [](uint32_t c) { return c >= 0xD800 && c < 0xDC00; };
    const auto low = [](uint32_t c) { return c >= 0xDC00 && c < 0xE000; };
    for (uint32_t i = 0; i < count; ++i) {
        if (high(unit(i)) && i + 1 < count && low(unit(i + 1))) {
            ++i;
        } else if (high(unit(i)) || low(unit(i))) {
            chars[2 * i] = static_cast<char>(0xFD);
            chars[2 * i + 1] = static_cast<char>(0xFF);
        }
    }
}

// Whether characters of count * unit bytes from offset lie inside the
// record; characters past it are as unsound as any count past its record.
bool TextInside(uint32_t offset, uint32_t count, uint32_t unit, uint32_t length)
{
    return offset <= length && uint64_t{count} * unit <= length - offset;
}

// A long text record appended to file as the converter can take it; text of
// no characters or of glyph indices is left out (false: not sound).
bool KeepLongText(const uint8_t* record, uint32_t type, uint32_t length, std::vector<char>& file)
{
    using reader::Le32;
    const uint32_t count = Le32(record + 44), offset = Le32(record + 48), options = Le32(record + 52);
    const uint32_t unit = type == kExtTextOutW ? 2 : 1;
    if (count == 0) return true;
    if (!TextInside(offset, count, unit, length)) return false;
    if (options & kGlyphIndices) return true;
    const size_t at = file.size();
    file.insert(file.end(), record, record + length);
    if (unit == 2) MendWideText(file.data() + at + offset, count);
    return true;
}

// A short text record appended to file as the long wide one it stands for:
// bounds, mode and scales, then the text at its point, its count, its
// characters widened to two bytes, its options, its rectangle (or none) and
// widths of nought after the characters.
bool KeepShortText(const uint8_t* record, uint32_t length, std::vector<char>& file)
{
    using reader::Le32;
    if (length < 36) return false;
    const uint32_t count = Le32(record + 16), options = Le32(record + 20);
    const uint32_t offset = (options & kNoRectangle) ? 36 : 52, unit = (options & kSmallChars) ? 1 : 2;
    if (count == 0) return true;
    if (!TextInside(offset, count, unit, length)) return false;
    if (options & kGlyphIndices) return true;
    const uint64_t widthsAt = kLongTextChars + (2 * uint64_t{count} + 3) / 4 * 4;
    const uint64_t size = widthsAt + 4 * uint64_t{count};
    if (size > UINT32_MAX) return false;
    const size_t at = file.size();
    file.resize(at + size, '\0');
    Put32(file, at, kExtTextOutW);
    Put32(file, at + 4, static_cast<uint32_t>(size));
    std::memcpy(file.data() + at + 24, record + 24, 12);  // mode, scales
    std::memcpy(file.data() + at + 36, record + 8, 8);    // reference point
    Put32(file, at + 44, count);
    Put32(file, at + 48, kLongTextChars);
    Put32(file, at + 52, options & ~(kNoRectangle | kSmallChars));
    if (!(options & kNoRectangle)) std::memcpy(file.data() + at + 56, record + 36, 16);
    Put32(file, at + 72, static_cast<uint32_t>(widthsAt));
    char* chars = file.data() + at + kLongTextChars;
    for (uint32_t i = 0; i < count; ++i) {
        if (unit == 1) {
            chars[2 * i] = static_cast<char>(record[offset + i]);
        } else {
            chars[2 * i] = static_cast<char>(record[offset + 2 * i]);
            chars[2 * i + 1] = static_cast<char>(record[offset + 2 * i + 1]);
        }
    }
    MendWideText(chars, count);
    return true;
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
        if (type != kSmallTextOut && U_emf_record_safe(reinterpret_cast<const char*>(record)) == 0) return false;
        if (type == kExtTextOutA || type == kExtTextOutW || type == kSmallTextOut) {
            const size_t before = file.size();
            const bool fits = type == kSmallTextOut ? KeepShortText(record, length, file)
                                                    : KeepLongText(record, type, length, file);
            if (!fits) return false;
            kept += file.size() != before;
            return true;
        }
        file.insert(file.end(), record, record + length);
        ++kept;
        return true;
    });
    if (!sound || file.size() > UINT32_MAX) return false;
    // The converter reads the description to no purpose, and to a terminator
    // it does not bound where its count is nought.
    std::memset(file.data() + kDescriptionAt, 0, 8);
    const uint32_t bytes = static_cast<uint32_t>(file.size());
    std::memcpy(file.data() + kBytesAt, &bytes, sizeof bytes);
    std::memcpy(file.data() + kRecordsAt, &kept, sizeof kept);

    QByteArray svg = ConvertToSvg(file);
    if (svg.isEmpty()) return false;
    // Text of no height (no font chosen, or a font of height 0) draws
    // nothing; at 0 the renderer would also say so on the terminal.
    svg.replace("font-size=\"0.0000\"", "font-size=\"0.0001\"");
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
