#pragma once
// What the metafile readers share: the headers and the walk over the records
// that every metafile passes before it is played, and the size a metafile
// is drawn at.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"
#include "platform/image/ReaderBytes.h"

namespace image::metafile {

// More records than this and a metafile is refused: each record is at least
// six bytes, so the count alone bounds nothing done per record.
inline constexpr uint32_t kMaxRecords = 1u << 18;

// A placeable WMF: the bounding box in the file's logical units and their
// count to the inch.
struct WmfLayout {
    ImageInfo info;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t inch = 0;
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

// Drawing a metafile runs code whose cost a single record can drive, over
// libraries that trust what they are given, so it happens in a program of
// its own (kDrawingProgram, beside this one) that reads the file on its
// standard input and writes the pixels to descriptor kPixelsOut: the
// picture's rows at the size the game read from the same header, top
// first, 4 bytes a pixel (blue, green, red, 255); its status then says it
// drew them. It limits itself to the processor time and address space it
// is given and to reading the files its libraries need, and is ended when
// it runs past the time the picture may take; a crash costs the picture
// alone.
struct DrawLimits {
    uint32_t milliseconds = 0;  // from the program's start to its last pixel
    uint32_t cpuSeconds = 0;    // processor time
    uint64_t addressSpace = 0;  // bytes
};
// The limits of one picture. The largest picture (kMaxMetafilePixels) drawn
// by ordinary records takes a fraction of them: under a second of processor
// time and 160 MiB of address space, most of it the toolkit's libraries.
inline constexpr DrawLimits kDrawLimits{6000, 4, uint64_t{512} << 20};
inline constexpr const char* kDrawingProgram = "ostrevane-metafile";
inline constexpr int kPixelsOut = 3;
// The drawing program's statuses: drawn, refused (the file is unsound or
// draws nothing the libraries can make), out of memory, unconfined (the
// kernel offers Landlock and the program could not confine itself with it,
// so it draws nothing), and past a bound: the clip regions its drawing
// states would hold at once pass kMaxHeldClipRectangles.
inline constexpr int kDrawn = 0, kRefused = 1, kOutOfMemory = 3, kUnconfined = 4, kPastBound = 5;
// The rectangles of the clip regions a drawing's states hold at once, each
// region counted once however many states share it: 32 MiB of them, eight
// regions as large as one may be.
inline constexpr size_t kMaxHeldClipRectangles = size_t{1} << 21;

// Writes all of the bytes to the descriptor; false when it cannot.
inline bool WriteWhole(int fd, const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The picture drawn by the drawing program, at the size info gives; false
// when the program refuses it, fails or passes a limit, the last two told
// on the terminal with why.
bool DrawInOwnProcess(FileFormat format, const uint8_t* data, size_t size, const ImageInfo& info, Picture& out);
// Tests draw under other limits; the program's own come back with
// kDrawLimits.
void UseDrawLimits(const DrawLimits& limits);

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
