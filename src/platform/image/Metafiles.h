#pragma once
// What the metafile readers share: the headers and the walk over the records
// that every metafile passes before it is played, and the size a metafile
// is drawn at.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The kinds of EMF records and the functions of WMF records, by the names
// the formats' published documentation gives them; the players leave out
// every kind they do not draw, named here or not.
enum class EmfRecord : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13, EMR_EOF = 14, EMR_SETPIXELV = 15,
    EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETCOLORADJUSTMENT = 23, EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27, EMR_SETMETARGN = 28, EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49, EMR_SETPALETTEENTRIES = 50, EMR_RESIZEPALETTE = 51, EMR_REALIZEPALETTE = 52,
    EMR_EXTFLOODFILL = 53, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56, EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_COMMENT = 70, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87, EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91, EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95, EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97,
    EMR_SETICMMODE = 98, EMR_CREATECOLORSPACE = 99, EMR_SETCOLORSPACE = 100, EMR_DELETECOLORSPACE = 101,
    EMR_GLSRECORD = 102, EMR_GLSBOUNDEDRECORD = 103, EMR_PIXELFORMAT = 104, EMR_DRAWESCAPE = 105,
    EMR_EXTESCAPE = 106, EMR_SMALLTEXTOUT = 108, EMR_FORCEUFIMAPPING = 109, EMR_NAMEDESCAPE = 110,
    EMR_COLORCORRECTPALETTE = 111, EMR_SETICMPROFILEA = 112, EMR_SETICMPROFILEW = 113, EMR_ALPHABLEND = 114,
    EMR_SETLAYOUT = 115, EMR_TRANSPARENTBLT = 116, EMR_GRADIENTFILL = 118, EMR_SETLINKEDUFIS = 119,
    EMR_SETTEXTJUSTIFICATION = 120, EMR_COLORMATCHTOTARGETW = 121, EMR_CREATECOLORSPACEW = 122,
};
enum class WmfRecord : uint16_t {
    META_EOF = 0x0000, META_SAVEDC = 0x001E, META_REALIZEPALETTE = 0x0035, META_SETPALENTRIES = 0x0037,
    META_CREATEPALETTE = 0x00F7, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105, META_SETPOLYFILLMODE = 0x0106, META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108, META_RESTOREDC = 0x0127, META_INVERTREGION = 0x012A, META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D, META_SETTEXTALIGN = 0x012E,
    META_RESIZEPALETTE = 0x0139, META_DIBCREATEPATTERNBRUSH = 0x0142, META_SETLAYOUT = 0x0149,
    META_DELETEOBJECT = 0x01F0, META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209, META_SETTEXTJUSTIFICATION = 0x020A, META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C, META_SETVIEWPORTORG = 0x020D, META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F, META_OFFSETVIEWPORTORG = 0x0211, META_LINETO = 0x0213, META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220, META_FILLREGION = 0x0228, META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234, META_CREATEPENINDIRECT = 0x02FA, META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC, META_POLYGON = 0x0324, META_POLYLINE = 0x0325, META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412, META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418, META_FLOODFILL = 0x0419, META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429, META_ANIMATEPALETTE = 0x0436, META_TEXTOUT = 0x0521, META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF, META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940, META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23, META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33, META_STRETCHDIB = 0x0F43,
};

inline EmfRecord RecordType(const uint8_t* record) { return static_cast<EmfRecord>(reader::Le32(record)); }

// Drawing a metafile runs our player over records whose cost a single one
// can drive, and hands the toolkit's painter and fonts whatever shapes,
// bitmaps and text the file gives, so it happens in a program of its own
// (kDrawingProgram, beside this one) that reads the file on its standard
// input and writes the pixels to descriptor kPixelsOut: the picture's rows
// at the size the game read from the same header, top first, 4 bytes a
// pixel (blue, green, red, 255); its status then says it drew them. It
// limits itself to the processor time and address space it is given and to
// reading the files the toolkit and fontconfig need, and is ended when it
// runs past the time the picture may take; a crash costs the picture alone.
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
// The drawing program's statuses: drawn, refused (the file is unsound, and
// the player refuses it), out of memory, unconfined (the kernel offers
// Landlock and the program could not confine itself with it,
// so it draws nothing), and past one of the bounds below on what the
// drawing holds, which the program names by one byte (a DrawingBound) on
// kPixelsOut before it ends.
inline constexpr int kDrawn = 0, kRefused = 1, kOutOfMemory = 3, kUnconfined = 4, kPastBound = 5;
enum class DrawingBound : uint8_t {
    kNone = 0,
    kHeldClipRectangles = 1,  // kMaxHeldClipRectangles
    kClipRegion = 2,          // kMaxRegionRects, in one clip region
    kHeldBitmapPixels = 3,    // kMaxHeldBitmapPixels
    kShapePoints = 4,         // kMaxShapePoints
};
// The rectangles of the clip regions a drawing's states hold at once, each
// region counted once however many states share it: 32 MiB of them, eight
// regions as large as one may be.
inline constexpr size_t kMaxHeldClipRectangles = size_t{1} << 21;
// The rectangles of one clip or drawn region. A clip past it is refused
// rather than left out: without it the picture would be drawn unclipped.
inline constexpr int kMaxRegionRects = 1 << 18;
// The pixels of the bitmaps the drawing's objects hold at once (pattern
// brushes, wherever a table, a state or a saved state keeps them), each
// bitmap counted once: as many as one bitmap of the largest size decodes
// to (128 MiB, and a byte a pixel more for a monochrome one's bits), which
// a few bytes of run-length bits can ask for. Drawing in the brush takes a
// tile of it as large again.
inline constexpr size_t kMaxHeldBitmapPixels = size_t{1} << 25;
// The points of one shape a record gives, and of the path being built or
// widened. A record or path past it is refused rather than left out: a clip
// path without it would clip the picture wrong. (Curves flattened into more
// lines than this stop there.)
inline constexpr size_t kMaxShapePoints = size_t{1} << 20;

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
// DrawInOwnProcess remembers this many pictures that would be refused
// again, refusing them at once when they are shown again, and as many told
// on the terminal, telling each once; past that it forgets the oldest.
inline constexpr size_t kRememberedPictures = 256;
// Tests remember fewer, the oldest forgotten at once; the program's own
// bound comes back with kRememberedPictures.
void RememberPictures(size_t count);
// The drawing program's environment, "NAME=value" each, from this
// process's (from, ended by a null): what fontconfig reads to find its
// configuration, caches and the user's fonts (HOME, the XDG folders,
// FONTCONFIG_*, FC_LANG) and the locale (LANG, LANGUAGE, LC_*), then the
// toolkit told to draw off screen and the allocator's large pages. Nothing
// else reaches it: not what steers what it loads before it confines itself
// (the loader's preloads and paths, the C library's tunables, the
// toolkit's plugin paths and platform), not the display or the session bus.
std::vector<std::string> DrawingEnvironment(const char* const* from);

// The parts of WalkEmf: the header record read into out, and one record
// checked against the header's count of object handles.
bool ReadEmfHeader(const uint8_t* data, size_t size, EmfLayout& out);
bool EmfRecordSound(const uint8_t* record, EmfRecord type, uint32_t size, uint32_t handles);

template <class OnRecord>
bool WalkEmf(const uint8_t* data, size_t size, EmfLayout& out, OnRecord&& onRecord)
{
    if (!ReadEmfHeader(data, size, out)) return false;
    const uint32_t handles = reader::Le16(data + 56);
    size_t at = 0;
    for (uint32_t count = 0; count < kMaxRecords && size - at >= 8; ++count) {
        const uint8_t* record = data + at;
        const EmfRecord type = RecordType(record);
        const uint32_t length = reader::Le32(record + 4);
        if (length < 8 || length % 4 != 0 || length > size - at) return false;
        if ((count == 0) != (type == EmfRecord::EMR_HEADER)) return false;
        if (!EmfRecordSound(record, type, length, handles) || !onRecord(record, length)) return false;
        if (type == EmfRecord::EMR_EOF) return true;
        at += length;
    }
    return false;
}

} // namespace image::metafile
