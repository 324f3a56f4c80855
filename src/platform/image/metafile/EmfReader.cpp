// EMF pictures: every record checked by libuemf against its own size (text
// records by the checks here), the file turned into SVG by libemf2svg, the
// SVG cleaned of every reference outside itself (SvgReferences.cpp) and
// drawn by the toolkit's SVG renderer into a black picture.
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
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/ReaderBytes.h"
#include "platform/image/metafile/Drawing.h"

extern "C" {
#include <emf2svg.h>
#include <uemf.h>
#include <uemf_safe.h>
}

namespace image {
namespace {

using metafile::kFirstMask;
using metafile::kLastMask;
using metafile::kMaskedCharacters;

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
// has of the text's family and reads past its map of them; it reads narrow
// text up to a nought, past its count; and it bounds a short text record
// by 36 times the bytes of its fixed part and its count, so that one
// refuses any file smaller than that, while libuemf counts a rectangle in a
// short record that has none. Above all it writes the characters into the
// SVG as they stand, where "]]>" ends the text and what follows is read as
// SVG. So every text record goes to the converter as a long wide one
// written here, its characters counted, mended and masked.
constexpr uint32_t kExtTextOutA = 83, kExtTextOutW = 84, kSmallTextOut = 108, kExtCreateFont = 82;
constexpr uint32_t kGlyphIndices = 0x10, kNoRectangle = 0x100, kSmallChars = 0x200;
constexpr uint32_t kLongTextChars = 76;

void Put32(std::vector<char>& file, size_t at, uint32_t v)
{
    std::memcpy(file.data() + at, &v, sizeof v);
}

// Characters as the SVG can hold them: half a surrogate pair becomes the
// replacement character, and so do the noncharacters, which are no text
// (U+FFFE and U+FFFF cannot stand in XML at all); a control character that
// XML refuses becomes a space, as the converter makes the others; and the
// characters that would end the text or an attribute are masked. A nought
// stays, where the converter ends the text.
void PrepareForSvg(std::u16string& chars)
{
    const auto high = [](char16_t c) { return c >= 0xD800 && c < 0xDC00; };
    const auto low = [](char16_t c) { return c >= 0xDC00 && c < 0xE000; };
    for (size_t i = 0; i < chars.size(); ++i) {
        char16_t& c = chars[i];
        if (high(c) && i + 1 < chars.size() && low(chars[i + 1])) {
            ++i;
            continue;
        }
        if (high(c) || low(c) || (c >= kFirstMask && c <= kLastMask) || c == 0xFFFE || c == 0xFFFF) c = 0xFFFD;
        else if (c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';
        else if (const char16_t* m = std::char_traits<char16_t>::find(kMaskedCharacters, std::size(kMaskedCharacters) - 1, c))
            c = static_cast<char16_t>(kFirstMask + (m - kMaskedCharacters));
    }
}

// count characters of unit bytes each from record + offset, narrow ones
// taken as the first 256 code points.
std::u16string CharactersOf(const uint8_t* record, uint32_t offset, uint32_t count, uint32_t unit)
{
    std::u16string chars(count, u'\0');
    for (uint32_t i = 0; i < count; ++i)
        chars[i] = unit == 1 ? record[offset + i] : static_cast<char16_t>(reader::Le16(record + offset + 2 * i));
    return chars;
}

// Whether characters of count * unit bytes from offset lie inside the
// record; characters past it are as unsound as any count past its record.
bool TextInside(uint32_t offset, uint32_t count, uint32_t unit, uint32_t length)
{
    return offset <= length && uint64_t{count} * unit <= length - offset;
}

// A long wide text record appended to file: the fixed part of a long text
// record (bounds, mode, scales, reference point, options, rectangle) with
// the characters after it and widths of nought after them, which the
// converter does not read.
bool AppendWideText(const uint8_t* fixed, uint32_t options, std::u16string chars, std::vector<char>& file)
{
    PrepareForSvg(chars);
    const uint64_t count = chars.size();
    const uint64_t widthsAt = kLongTextChars + (2 * count + 3) / 4 * 4;
    const uint64_t size = widthsAt + 4 * count;
    if (size > UINT32_MAX) return false;
    const size_t at = file.size();
    file.resize(at + size, '\0');
    std::memcpy(file.data() + at, fixed, kLongTextChars);
    Put32(file, at, kExtTextOutW);
    Put32(file, at + 4, static_cast<uint32_t>(size));
    Put32(file, at + 44, static_cast<uint32_t>(count));
    Put32(file, at + 48, kLongTextChars);
    Put32(file, at + 52, options & ~(kNoRectangle | kSmallChars));
    Put32(file, at + 72, static_cast<uint32_t>(widthsAt));
    for (uint64_t i = 0; i < count; ++i) {
        file[at + kLongTextChars + 2 * i] = static_cast<char>(chars[i] & 0xFF);
        file[at + kLongTextChars + 2 * i + 1] = static_cast<char>(chars[i] >> 8);
    }
    return true;
}

// A long text record, narrow or wide; text of no characters or of glyph
// indices is left out (false: not sound).
bool KeepLongText(const uint8_t* record, uint32_t type, uint32_t length, std::vector<char>& file)
{
    using reader::Le32;
    if (length < kLongTextChars) return false;
    const uint32_t count = Le32(record + 44), offset = Le32(record + 48), options = Le32(record + 52);
    const uint32_t unit = type == kExtTextOutW ? 2 : 1;
    if (count == 0) return true;
    if (!TextInside(offset, count, unit, length)) return false;
    if (options & kGlyphIndices) return true;
    return AppendWideText(record, options, CharactersOf(record, offset, count, unit), file);
}

// A short text record: its reference point, count, options, mode and
// scales, then its rectangle unless it has none, then its characters.
bool KeepShortText(const uint8_t* record, uint32_t length, std::vector<char>& file)
{
    using reader::Le32;
    if (length < 36) return false;
    const uint32_t count = Le32(record + 16), options = Le32(record + 20);
    const uint32_t offset = (options & kNoRectangle) ? 36 : 52, unit = (options & kSmallChars) ? 1 : 2;
    if (count == 0) return true;
    if (!TextInside(offset, count, unit, length)) return false;
    if (options & kGlyphIndices) return true;
    uint8_t fixed[kLongTextChars] = {};
    std::memcpy(fixed + 24, record + 24, 12);  // mode, scales
    std::memcpy(fixed + 36, record + 8, 8);    // reference point
    if (!(options & kNoRectangle)) std::memcpy(fixed + 56, record + 36, 16);
    return AppendWideText(fixed, options, CharactersOf(record, offset, count, unit), file);
}

// A font's face name goes into an attribute of the SVG as it stands: its
// characters are prepared as text's are, up to the nought that ends it.
constexpr size_t kFaceNameAt = 40, kFaceNameUnits = 32;

void PrepareFaceName(char* record, uint32_t length)
{
    if (length < kFaceNameAt + 2 * kFaceNameUnits) return;
    char* face = record + kFaceNameAt;
    std::u16string name;
    for (size_t i = 0; i < kFaceNameUnits; ++i) {
        const char16_t c = static_cast<char16_t>(reader::Le16(reinterpret_cast<const uint8_t*>(face + 2 * i)));
        if (c == 0) break;
        name.push_back(c);
    }
    PrepareForSvg(name);
    for (size_t i = 0; i < name.size(); ++i) {
        face[2 * i] = static_cast<char>(name[i] & 0xFF);
        face[2 * i + 1] = static_cast<char>(name[i] >> 8);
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

namespace metafile {

bool EmfToSvg(const uint8_t* data, size_t size, EmfLayout& layout, std::string& svg)
{
    std::vector<char> file;
    uint32_t kept = 0;
    const bool sound = WalkEmf(data, size, layout, [&](const uint8_t* record, uint32_t length) {
        const uint32_t type = RecordType(record);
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
        const size_t at = file.size();
        file.insert(file.end(), record, record + length);
        if (type == kExtCreateFont) PrepareFaceName(file.data() + at, length);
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

    QByteArray converted = ConvertToSvg(file);
    if (converted.isEmpty()) return false;
    // Text of no height (no font chosen, or a font of height 0) draws
    // nothing; at 0 the renderer would also say so on the terminal.
    converted.replace("font-size=\"0.0000\"", "font-size=\"0.0001\"");
    return WithInnerReferencesOnly(std::string(converted.constData(), static_cast<size_t>(converted.size())), svg);
}

bool DrawEmf(const uint8_t* data, size_t size, Picture& out)
{
    EmfLayout layout;
    std::string cleaned;
    if (!EmfToSvg(data, size, layout, cleaned)) return false;
    const QByteArray svg = QByteArray::fromStdString(cleaned);
    // Text needs the toolkit's fonts, which only a running application has.
    if (svg.contains("<text") && !metafile::ApplicationForText()) return false;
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

} // namespace metafile
} // namespace image
