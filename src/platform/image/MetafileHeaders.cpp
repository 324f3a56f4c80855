// The headers and records of metafiles, read before they are played: every
// record is held to the bytes here, an object a record names to the
// header's table, and the size the picture is drawn at is checked against
// the metafile ceiling.
//
// Placeable WMF: a 22-byte header (key 0x9AC6CDD7, handle, bounding box
// left, top, right, bottom as signed 16-bit logical units, units to the
// inch, reserved, checksum), then the metafile header (type, header size in
// words, version, size in words, object count, largest record in words,
// unused), then records: size in 16-bit words, function, parameters. The
// record of size 3 and function META_EOF ends the file.
//
// EMF: records of type, size in bytes and parameters, the header first:
// bounds (device units), frame (hundredths of a millimetre, both inclusive),
// " EMF", version, bytes, records, handles, reserved, description,
// palette entries, reference device in pixels and in millimetres. The
// record EMR_EOF ends the file.
#include <cstdlib>

#include "platform/image/Metafiles.h"

namespace image::metafile {
namespace {

using reader::Le16;
using reader::Le32;

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kWmfHeaderSize = 18;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kEmfHeaderSize = 88;
constexpr uint32_t kStockObject = 0x80000000;

int32_t S16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(Le32(p)); }

// a * b / c rounded to the nearest, halves away from zero; c > 0.
int64_t MulDivRounded(int64_t a, int64_t b, int64_t c)
{
    const int64_t p = a * b;
    const int64_t q = (2 * std::llabs(p) + c) / (2 * c);
    return p < 0 ? -q : q;
}

// Whether the record's first parameter is an object index, and whether a
// stock object may stand there.
bool NamesObject(EmfRecord type, bool& stockAllowed)
{
    using enum EmfRecord;
    switch (type) {
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
        stockAllowed = true;
        return true;
    // The objects' creations and changes.
    case EMR_CREATEPEN: case EMR_CREATEBRUSHINDIRECT: case EMR_CREATEPALETTE: case EMR_SETPALETTEENTRIES:
    case EMR_RESIZEPALETTE: case EMR_EXTCREATEFONTINDIRECTW: case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_EXTCREATEPEN: case EMR_CREATECOLORSPACE: case EMR_SETCOLORSPACE:
    case EMR_DELETECOLORSPACE: case EMR_CREATECOLORSPACEW:
        stockAllowed = false;
        return true;
    default: return false;
    }
}

} // namespace

int64_t HimetricToPixels(int64_t himetric) { return MulDivRounded(himetric, 96, 2540); }

bool PixelsOfExtent(int64_t himetricWidth, int64_t himetricHeight, FileFormat format, ImageInfo& out)
{
    if (himetricWidth <= 0 || himetricHeight <= 0) return false;
    const int64_t w = HimetricToPixels(himetricWidth), h = HimetricToPixels(himetricHeight);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > kMaxMetafilePixels) return false;
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.format = format;
    return true;
}

bool ReadWmfLayout(const uint8_t* data, size_t size, WmfLayout& out)
{
    if (!data || size < kPlaceableSize + kWmfHeaderSize || Le32(data) != kPlaceableKey) return false;
    WmfLayout l;
    l.left = S16(data + 6);
    l.top = S16(data + 8);
    l.right = S16(data + 10);
    l.bottom = S16(data + 12);
    l.inch = Le16(data + 14);
    if (l.inch == 0) return false;
    const uint8_t* h = data + kPlaceableSize;
    const uint32_t type = Le16(h), headerWords = Le16(h + 2), version = Le16(h + 4), largest = Le32(h + 12);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) return false;
    // No record may be larger than the file.
    if (largest > (size - kPlaceableSize) / 2) return false;
    size_t at = kPlaceableSize + kWmfHeaderSize;
    for (uint32_t count = 0; count < kMaxRecords && size - at >= 6; ++count) {
        const uint32_t words = Le32(data + at);
        const auto function = static_cast<WmfRecord>(Le16(data + at + 4));
        if (words < 3 || words > (size - at) / 2 || words - 3 > largest) return false;
        if (words == 3 && function == WmfRecord::META_EOF) {
            if (!PixelsOfExtent(MulDivRounded(l.right - l.left, 2540, l.inch),
                                MulDivRounded(l.bottom - l.top, 2540, l.inch), FileFormat::Wmf, l.info))
                return false;
            out = l;
            return true;
        }
        at += static_cast<size_t>(words) * 2;
    }
    return false;
}

bool ReadEmfHeader(const uint8_t* data, size_t size, EmfLayout& out)
{
    if (!data || size < kEmfHeaderSize || Le32(data) != 1) return false;
    const uint32_t headerSize = Le32(data + 4);
    if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || headerSize > size) return false;
    if (Le32(data + 40) != kEmfSignature) return false;
    EmfLayout l;
    l.frameLeft = S32(data + 24);
    l.frameTop = S32(data + 28);
    l.frameRight = S32(data + 32);
    l.frameBottom = S32(data + 36);
    l.devicePixelsX = S32(data + 72);
    l.devicePixelsY = S32(data + 76);
    l.deviceMillimetresX = S32(data + 80);
    l.deviceMillimetresY = S32(data + 84);
    // Device units are measured by the reference device.
    if (l.devicePixelsX <= 0 || l.devicePixelsY <= 0 || l.deviceMillimetresX <= 0 || l.deviceMillimetresY <= 0)
        return false;
    // The frame's right and bottom end its extent: a writer asked for a
    // picture of N hundredths of a millimetre records the frame (0, 0, N,
    // N), and the one more of an inclusive reading is a hundredth of a
    // millimetre, under a twenty-sixth of a pixel.
    if (!PixelsOfExtent(int64_t{l.frameRight} - l.frameLeft, int64_t{l.frameBottom} - l.frameTop, FileFormat::Emf,
                        l.info))
        return false;
    out = l;
    return true;
}

bool EmfRecordSound(const uint8_t* record, EmfRecord type, uint32_t size, uint32_t handles)
{
    bool stockAllowed = false;
    if (!NamesObject(type, stockAllowed)) return true;
    if (size < 12) return false;
    const uint32_t index = Le32(record + 8);
    if (index & kStockObject) return stockAllowed;
    return index < handles;
}

bool ReadEmfLayout(const uint8_t* data, size_t size, EmfLayout& out)
{
    return WalkEmf(data, size, out, [](const uint8_t*, uint32_t) { return true; });
}

} // namespace image::metafile

namespace image {

bool ReadWmfInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    metafile::WmfLayout l;
    if (!metafile::ReadWmfLayout(data, size, l)) return false;
    out = l.info;
    return true;
}

bool ReadEmfInfo(const uint8_t* data, size_t size, ImageInfo& out)
{
    metafile::EmfLayout l;
    if (!metafile::ReadEmfLayout(data, size, l)) return false;
    out = l.info;
    return true;
}

} // namespace image
