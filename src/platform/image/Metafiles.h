#pragma once
// What the metafile readers share: the headers and the walk over the records
// that every metafile passes before a library sees it, and the size a
// metafile is drawn at.

#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image::metafile {

// More records than this and a metafile is refused: each record is at least
// six bytes, so the count alone bounds nothing a library does per record.
inline constexpr uint32_t kMaxRecords = 1u << 18;

// A placeable WMF: the bounding box in the file's logical units, their count
// to the inch, and the window origin the records set first (0, 0 where they
// set none), from which the library measures what it draws.
struct WmfLayout {
    ImageInfo info;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t inch = 0;
    int32_t originX = 0, originY = 0;
};
bool ReadWmfLayout(const uint8_t* data, size_t size, WmfLayout& out);

// An EMF: its frame in hundredths of a millimetre and its reference
// device's size in pixels and in millimetres, which the records' device
// units are measured by.
struct EmfLayout {
    ImageInfo info;
    int32_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    int32_t devicePixelsX = 0, devicePixelsY = 0, deviceMillimetresX = 0, deviceMillimetresY = 0;
};
// The header, then each record in turn, the header first: each must hold
// its own size and end inside the bytes, the last must be the end record,
// and a record that names an object must name one inside the header's
// table. onRecord(record, size) may refuse a record by returning false.
template <class OnRecord>
bool WalkEmf(const uint8_t* data, size_t size, EmfLayout& out, OnRecord&& onRecord);
bool ReadEmfLayout(const uint8_t* data, size_t size, EmfLayout& out);

// HIMETRIC to pixels at 96 dots per inch, rounded to the nearest as the
// platform's own conversion does (halves away from zero).
int64_t HimetricToPixels(int64_t himetric);
// The picture's size in pixels from its extent in HIMETRIC; false when the
// extent is zero, negative or past the metafile ceiling.
bool PixelsOfExtent(int64_t himetricWidth, int64_t himetricHeight, FileFormat format, ImageInfo& out);

inline uint32_t RecordType(const uint8_t* record) { return reader::Le32(record); }

// The parts of WalkEmf: the header record read into out, and one record
// checked against the header's count of object handles.
bool ReadEmfHeader(const uint8_t* data, size_t size, EmfLayout& out);
bool EmfRecordSound(const uint8_t* record, uint32_t type, uint32_t size, uint32_t handles);

template <class OnRecord>
bool WalkEmf(const uint8_t* data, size_t size, EmfLayout& out, OnRecord&& onRecord)
{
    if (!ReadEmfHeader(data, size, out)) return false;
    const uint32_t handles = reader::Le16(data + 56);
    constexpr uint32_t kEof = 14;
    size_t at = 0;
    for (uint32_t count = 0; count < kMaxRecords && size - at >= 8; ++count) {
        const uint8_t* record = data + at;
        const uint32_t type = RecordType(record);
        const uint32_t length = reader::Le32(record + 4);
        if (length < 8 || length % 4 != 0 || length > size - at) return false;
        if ((count == 0) != (type == 1)) return false;
        if (!EmfRecordSound(record, type, length, handles) || !onRecord(record, length)) return false;
        if (type == kEof) return true;
        at += length;
    }
    return false;
}

} // namespace image::metafile
