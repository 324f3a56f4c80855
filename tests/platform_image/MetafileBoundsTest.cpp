// What one metafile picture may cost: files whose single records make the
// libraries work for minutes or take gigabytes come back, drawn or refused
// with a line that says why, within the limits of the drawing program, and
// this process holds no more than the picture; the largest picture a file
// may claim, drawn by ordinary records, stays well inside the program's own
// limits.
//
// METAFILE_CASES_DUMP=FOLDER writes the cost table's files into the folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Drawing.h"
#include "support/HeapWatch.h"
#include "support/HostileMetafiles.h"
#include "support/MetafileWriter.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "MetafileTables.h"

using namespace image;
using support::Bytes;
using support::EmfWriter;
using support::WmfWriter;

namespace {

// Pictures drawn under other limits while it lasts.
class DrawnUnder {
public:
    explicit DrawnUnder(const metafile::DrawLimits& limits) { metafile::UseDrawLimits(limits); }
    ~DrawnUnder() { metafile::UseDrawLimits(metafile::kDrawLimits); }
    DrawnUnder(const DrawnUnder&) = delete;
    DrawnUnder& operator=(const DrawnUnder&) = delete;
};

// Limits a fraction of the program's, so that each file comes to them soon.
class LowerLimits : public DrawnUnder {
public:
    LowerLimits() : DrawnUnder({3000, 1, uint64_t{384} << 20}) {}
};

// Whether a line names one of the limits, or the player's bound on what
// the drawing holds.
bool NamesALimit(const std::string& said)
{
    if (said.find("its bound of ") != std::string::npos) return true;
    if (said.find("its limit of ") == std::string::npos) return false;
    for (const char* limit : {" of processor time", " of wall-clock time", " of memory"})
        if (said.find(limit) != std::string::npos) return true;
    return false;
}

// The processor time of this process's children reaped so far, the
// drawing program's runs among them.
double ChildrenProcessorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Put16(Bytes& f, size_t at, uint32_t v)
{
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A WMF with the records given, its header counting the objects they make.
Bytes Wmf(int16_t w, int16_t h, const std::vector<std::pair<uint16_t, std::vector<int16_t>>>& records,
          uint16_t objects)
{
    WmfWriter writer(0, 0, w, h);
    for (const auto& [function, params] : records) writer.Record(function, params);
    Bytes f = writer.File();
    Put16(f, 32, objects);
    return f;
}

constexpr uint16_t kCreatePen = 0x02FA, kCreateFont = 0x02FB, kSelectObject = 0x012D, kTextOut = 0x0521,
                   kPolyline = 0x0325, kPie = 0x081A, kStretchDib = 0x0F43, kSaveDc = 0x001E;

Bytes HugeText()
{
    // Arial, a thousand pixels high, two thousand glyphs.
    std::vector<int16_t> font = {-1000, 0, 0, 0, 400, 0, 0, 0, 0, 0x7241, 0x6169, 0x006C};
    font.resize(9 + 16, 0);
    std::vector<int16_t> text = {2000};
    text.insert(text.end(), 1000, 0x5757);  // "WW"
    text.insert(text.end(), {100, 0});
    return Wmf(256, 256, {{kCreateFont, font}, {kSelectObject, {0}}, {kTextOut, text}}, 1);
}

Bytes WidePolyline()
{
    std::vector<int16_t> points = {1000};
    for (int i = 0; i < 1000; ++i) points.insert(points.end(), {static_cast<int16_t>(i % 2 ? 250 : 5), static_cast<int16_t>(i % 250)});
    return Wmf(256, 256, {{kCreatePen, {0, 64, 0, 0x00FF, 0}}, {kSelectObject, {0}}, {kPolyline, points}}, 1);
}

Bytes HugePie()
{
    // The largest picture, and in a wide pen a box nearly sixteen times its
    // sides around it.
    return Wmf(4096, 2048,
               {{kCreatePen, {0, 64, 0, 0x00FF, 0}},
                {kSelectObject, {0}},
                {kPie, {0, 30000, 15000, 0, 15000, 30000, -15000, -30000}}},
               1);
}

Bytes StretchedPixel()
{
    // One pixel of a 24-bit bitmap stretched over sixteen times the largest
    // picture.
    std::vector<int16_t> r = {0x0020, 0x00CC, 0, 1, 1, 0, 0, 8192, 16384, 0, 0};
    const int16_t header[] = {40, 0, 1, 0, 1, 0, 1, 24, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    r.insert(r.end(), std::begin(header), std::end(header));
    r.insert(r.end(), {0x7FFF, 0x007F});
    return Wmf(4096, 2048, {{kStretchDib, r}}, 0);
}

Bytes ManyStates()
{
    std::vector<std::pair<uint16_t, std::vector<int16_t>>> records(262124, {kSaveDc, {}});
    return Wmf(256, 256, records, 0);
}

Bytes WholeFrameEllipses()
{
    EmfWriter e(2048, 4096);
    for (int i = 0; i < 20000; ++i) e.Record(42, {0, 0, 2048, 4096});
    return e.File();
}

Bytes ManyClipRectangles()
{
    EmfWriter e(256, 256);
    for (uint32_t i = 0; i < 200000; ++i) e.Record(30, {i % 200, i % 190, 255 - i % 50, 255 - i % 60});
    return e.File();
}

// A picture file of one colour, as the toolkit writes it.
Bytes PictureFile(int w, int h, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(bytes.begin(), bytes.end());
}

// A bitmap record drawing a compressed file of w x h pixels (compression
// 4 JPEG, 5 PNG) over dw x dh pixels.
std::vector<uint32_t> BitmapRecord(int w, int h, const char* format, uint32_t compression, uint32_t dw, uint32_t dh)
{
    const Bytes file = PictureFile(w, h, format);
    const uint32_t n = static_cast<uint32_t>(file.size());
    // Bounds, destination, source, where the header and the bits lie, the
    // colour use, the copy operation, the destination's size.
    std::vector<uint32_t> r = {0, 0, dw - 1, dh - 1, 0, 0, 0, 0, uint32_t(w), uint32_t(h), 80, 40, 120, n, 0, 0xCC0020,
                               dw, dh};
    // The header: one plane and no bit count, as the compressed file says.
    const std::vector<uint32_t> header = {40, uint32_t(w), uint32_t(h), 1, compression, n, 0, 0, 0, 0};
    r.insert(r.end(), header.begin(), header.end());
    for (uint32_t i = 0; i < (n + 3) / 4; ++i) {
        uint32_t word = 0;
        for (uint32_t k = 0; k < 4 && 4 * i + k < n; ++k) word |= uint32_t(file[4 * i + k]) << (8 * k);
        r.push_back(word);
    }
    return r;
}

Bytes EmbeddedBitmaps(int count, int w, int h, const char* format, uint32_t compression)
{
    const std::vector<uint32_t> r = BitmapRecord(w, h, format, compression, 256, 256);
    EmfWriter e(256, 256);
    for (int i = 0; i < count; ++i) e.Record(81, r);
    return e.File();
}

// A polyline of points zigzagging across a picture of w x h pixels in a
// geometric pen of width pixels whose own dashes are a unit on and a unit
// off: a dash a pixel long every other pixel, each as wide as the pen.
Bytes DashedWideZigzag(uint32_t w, uint32_t h, uint32_t points, uint32_t width)
{
    EmfWriter e(w, h);
    e.Record(95, {1, 0, 0, 0, 0, 0x10000 | 7, width, 0, 0xFFFFFF, 0, 2, 1, 1}).Record(37, {1}).Handles(2);
    std::vector<uint32_t> r = {0, 0, w - 1, h - 1, points};
    for (uint32_t i = 0; i < points; ++i) r.insert(r.end(), {i % 2 ? w - 1 : 0, i * 7 % h});
    e.Record(4, r);
    return e.File();
}

// 2^18 + 1 squares of a pixel in one record, four points each: one point
// past the bound of a shape. As the path selected as the clip, then the
// picture filled; or drawn.
Bytes SquaresPastThePointBound(bool asClip)
{
    constexpr uint32_t kSquares = (1u << 18) + 1;
    std::vector<uint32_t> r = {0, 0, 1023, 767, kSquares, 4 * kSquares};
    r.insert(r.end(), kSquares, 4);
    for (uint32_t i = 0; i < kSquares; ++i) {
        const uint32_t x = i % 512 * 2, y = i / 512 * 2 % 768;
        r.insert(r.end(), {x | y << 16, (x + 1) | y << 16, (x + 1) | (y + 1) << 16, x | (y + 1) << 16});
    }
    EmfWriter e(1024, 768);
    if (asClip) e.Record(59, {}).Record(91, r).Record(60, {}).Record(67, {5}).Record(43, {0, 0, 1024, 768});
    else e.Record(91, r);
    return e.File();
}

// 513 x 512 dots a pixel apart, each a line a quarter of a pixel long,
// as a path widened by the pen a pixel wide and filled: the widened outline
// of four points a dot passes the bound of the path, though the path holds
// half as many.
Bytes DotsWidenedPastThePointBound()
{
    constexpr uint32_t kAcross = 513, kDown = 512, kDots = kAcross * kDown;
    std::vector<uint32_t> r = {0, 0, 2 * kAcross - 1, 2 * kDown - 1, kDots, 2 * kDots};
    r.insert(r.end(), kDots, 2);
    for (uint32_t i = 0; i < kDots; ++i) {
        const uint32_t x = 8 * (i % kAcross), y = 8 * (i / kAcross);
        r.insert(r.end(), {x | y << 16, (x + 1) | y << 16});
    }
    const uint32_t quarter = 0x3E800000;  // 0.25f
    EmfWriter e(2 * kAcross, 2 * kDown);
    e.Record(35, {quarter, 0, 0, quarter, 0, 0}).Record(59, {}).Record(90, r).Record(60, {}).Record(66, {});
    e.Record(37, {0x80000000}).Record(62, {0, 0, 2 * kAcross - 1, 2 * kDown - 1});
    return e.File();
}

// An EMF refused past a bound: by the program, with the line that names
// the bound, and here, the bound named.
void ExpectPastBound(const Bytes& f, const std::string& line, metafile::DrawingBound named)
{
    support::StderrCapture err;
    Picture p;
    EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
    EXPECT_NE(err.Text().find(line), std::string::npos) << err.Text();
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(f.data(), f.size(), info));
    std::vector<uint8_t> bgra(size_t{info.width} * info.height * 4);
    metafile::DrawingBound bound = metafile::DrawingBound::kNone;
    EXPECT_EQ(metafile::PlayMetafile(FileFormat::Emf, f.data(), f.size(), info, bgra.data(), &bound),
              metafile::Played::kPastBound);
    EXPECT_EQ(bound, named);
}

} // namespace

std::vector<metafile_tables::CostRow> metafile_tables::CostTable()
{
    // A row names its outcome only where any drawing must come to it;
    // elsewhere a drawing that clips, caps or leaves out what it cannot
    // hold may draw the file in time, and one that does not meets a limit.
    using enum Outcome;
    std::vector<CostRow> rows;
    const auto add = [&](const char* what, Bytes file, Outcome outcome, bool costly = false) {
        rows.push_back({what, std::move(file), outcome, costly});
    };
    // Nearly all of the glyphs fall outside the picture.
    add("WMF: two thousand glyphs a thousand pixels high", HugeText(), kEither);
    // A thousand joins of a 64-pixel pen are a few million pixels.
    add("WMF: a polyline of a thousand points in a wide pen", WidePolyline(), kEither);
    // Clipped to the picture, the pie is one picture's worth of pixels.
    add("WMF: a pie sixteen times the picture", HugePie(), kEither);
    // Clipped to the picture, so is the pixel.
    add("WMF: a pixel stretched over 128 million", StretchedPixel(), kEither);
    // A drawing may hold the saved states or stop saving past a count.
    add("WMF: a quarter of a million saved states", ManyStates(), kEither);
    // Each ellipse fills most of eight million pixels: 1.6e11 pixels are
    // far past a second of any processor.
    add("EMF: twenty thousand ellipses over the largest picture", WholeFrameEllipses(), kRefused, true);
    // Each bitmap decodes to 130 MB; a drawing may leave out what it cannot
    // hold or decode it in time, or meet either limit.
    add("EMF: twenty PNG bitmaps of 32 million pixels", EmbeddedBitmaps(20, 5700, 5700, "PNG", 5), kEither, true);
    add("EMF: twenty JPEG bitmaps of 32 million pixels", EmbeddedBitmaps(20, 5700, 5700, "JPEG", 4), kEither, true);
    // The bitmap may be drawn or left out, and its decoding may meet the
    // memory limit.
    add("EMF: a PNG bitmap past the toolkit's own limit", EmbeddedBitmaps(1, 6000, 6000, "PNG", 5), kEither, true);
    // Each rectangle narrows the clip of a small picture.
    add("EMF: two hundred thousand clip rectangles", ManyClipRectangles(), kEither);
    // A quarter of a million clip rectangles over the largest picture: a
    // game could hold such a picture, and it is drawn.
    add("EMF: a comb of a thousand teeth as the clip", support::CombClip(), kDrawn);
    // Saved states share the clip they were saved with until it changes; a
    // picture whose states would each hold a clip of their own as large as
    // the comb's is refused.
    add("EMF: the comb's clip kept by 4096 saved states", support::CombClipKeptInSavedStates(4096), kDrawn);
    add("EMF: the comb's clip narrowed in 400 saved states", support::CombClipNarrowedInSavedStates(400), kRefused);
    add("EMF: a clip of 2^17 rectangles narrowed in 4096 saved states", support::RegionHeldByManyStates(4096), kRefused);
    // A million joins of a pen 200 pixels wide: the drawing may come to the
    // processor limit, but the painter's memory stays bounded.
    add("EMF: a path of a million points widened in a wide pen", support::WidePath(true), kEither, true);
    add("EMF: a path of a million points stroked in a wide pen", support::WidePath(false), kEither, true);
    // Half a gigabyte of pattern brushes from a few bytes: the objects may
    // hold one bitmap of the largest size, and the second is refused.
    add("EMF: four run-length pattern brushes of half a gigabyte, then a clip of 2000 columns",
        support::PatternBrushesAndColumnClip(768), kRefused);
    // One of them, and the clip's mask, are drawn within the limits.
    add("EMF: a run-length pattern brush of 128 MiB, then a clip of 2000 columns",
        support::PatternBrushesAndColumnClip(768, 1), kEither);
    // Half a million dashes as wide as the pen, a pixel long, from 8 KB:
    // their outline is taken a piece at a time, and the drawing may come
    // to the processor limit.
    add("EMF: a thousand-point line of half a million dashes in a pen 50 pixels wide", DashedWideZigzag(1024, 768, 1000, 50),
        kEither, true);
    // A path of one point more than a shape may hold, selected as the clip.
    add("EMF: a clip path of 2^18 + 1 squares in one record", SquaresPastThePointBound(true), kRefused);
    return rows;
}

// Each file of the cost table took the libraries from twenty seconds to
// many minutes, or gigabytes, in one call or over records no guard of ours
// counted. Now each comes back refused at a limit, with one line that says
// why, or drawn; nothing else reaches the terminal, and this process holds
// no more than a picture.
TEST(MetafileBounds, OnePictureCostsBoundedTimeAndMemory)
{
    using metafile_tables::Outcome;
    LowerLimits lower;
    const std::vector<metafile_tables::CostRow> cases = metafile_tables::CostTable();
    const char* dump = std::getenv("METAFILE_CASES_DUMP");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        if (dump) {
            std::ofstream out(std::string(dump) + "/bounds-" + std::to_string(i) + (c.file[0] == 1 ? ".emf" : ".wmf"),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
        }
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), info));
        support::heap::ResetPeak();
        support::heap::ResetLargest();
        const int64_t before = support::heap::LiveBytes();
        support::StderrCapture err;
        Picture p;
        const bool drawn = DecodeImage(c.file.data(), c.file.size(), p);
        const std::string said = err.Text();
        if (c.outcome != Outcome::kEither) {
            EXPECT_EQ(drawn, c.outcome == Outcome::kDrawn) << said;
        }
        if (drawn) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
            EXPECT_NE(said.find("picture of " + std::to_string(info.width) + " x " + std::to_string(info.height)),
                      std::string::npos)
                << said;
            EXPECT_TRUE(NamesALimit(said)) << said;
        }
        const uint64_t picture = uint64_t{info.width} * info.height * 4;
        EXPECT_LE(support::heap::Largest(), picture + (size_t{1} << 20));
        EXPECT_LE(support::heap::PeakLiveBytes() - before, static_cast<int64_t>(picture + (size_t{4} << 20)));
    }
}

// Pattern brushes hold their bitmaps for as long as a table, a state or a
// saved state keeps them: however high the last of the four brushes, the
// picture is refused at the second, past the bound on the bitmaps held,
// before any of them can take the memory the clip's mask needs.
TEST(MetafileBounds, PatternBrushesPastTheirBoundAreRefusedWhateverTheirSize)
{
    for (int rows = 256; rows <= 4096; rows += 256) {
        SCOPED_TRACE(rows);
        const Bytes f = support::PatternBrushesAndColumnClip(rows);
        support::StderrCapture err;
        Picture p;
        EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
        EXPECT_NE(err.Text().find("its objects' bitmaps would hold more than its bound of 33554432 pixels at once"),
                  std::string::npos)
            << err.Text();
    }
    // And here, under the sanitizers.
    const Bytes f = support::PatternBrushesAndColumnClip(768);
    Picture here;
    EXPECT_FALSE(metafile::DrawEmf(f.data(), f.size(), here));
}

// A clip region of more rectangles than one region may hold, given by a
// record or made by combining clips, refuses the picture and says so: left
// out, it would leave the picture drawn without its clip.
TEST(MetafileBounds, AClipRegionPastItsBoundIsRefusedRatherThanLeftOut)
{
    // Squares of a pixel every other pixel: no two make one rectangle.
    const auto squares = [](uint32_t across, uint32_t down) {
        const uint32_t count = across * down;
        std::vector<uint32_t> p = {32 + 16 * count, 5, 32, 1, count, 16 * count, 0, 0, 2 * across, 2 * down};
        for (uint32_t y = 0; y < down; ++y)
            for (uint32_t x = 0; x < across; ++x)
                for (uint32_t v : {2 * x, 2 * y, 2 * x + 1, 2 * y + 1}) p.push_back(v);
        return p;
    };
    constexpr uint32_t kExtSelectClipRgn = 75, kRgnOr = 2;
    // A row of squares more than the bound holds, in one record.
    EmfWriter given(2048, 1024);
    given.Record(kExtSelectClipRgn, squares(1024, 257)).Record(43, {0, 0, 2048, 1024});
    // Two regions within it whose union is past it.
    EmfWriter combined(2048, 1024);
    std::vector<uint32_t> top = squares(1024, 200), bottom = squares(1024, 200);
    for (size_t i = 10; i < bottom.size(); i += 4) {
        bottom[i + 1] += 600;
        bottom[i + 3] += 600;
    }
    bottom[1] = kRgnOr;
    combined.Record(kExtSelectClipRgn, top).Record(kExtSelectClipRgn, bottom).Record(43, {0, 0, 2048, 1024});
    for (const Bytes& f : {given.File(), combined.File()}) {
        ExpectPastBound(f, "a clip region of it would hold more than its bound of 262144 rectangles",
                        metafile::DrawingBound::kClipRegion);
    }
}

// A thousand-point line across the picture in a pen fifty pixels wide of
// dashes a pixel long has half a million dashes, from 8 KB of file. The
// outline of a line is taken in pieces bounded by its dashes as well as its
// points: the picture is drawn or stopped by the processor limit, not by
// memory, and drawn here a shorter such line holds a few megabytes at once.
TEST(MetafileBounds, ADashedLineInAWidePenHoldsItsOutlineAPieceAtATime)
{
    {
        // A wall clock far past the processor time, which a busy machine
        // might otherwise reach first.
        DrawnUnder limits({60000, 1, metafile::kDrawLimits.addressSpace});
        const Bytes f = DashedWideZigzag(1024, 768, 1000, 50);
        ASSERT_LT(f.size(), 8300u);
        support::StderrCapture err;
        Picture p;
        if (!DecodeImage(f.data(), f.size(), p)) {
            EXPECT_NE(err.Text().find(" s of processor time"), std::string::npos) << err.Text();
        }
    }
    const Bytes f = DashedWideZigzag(512, 256, 200, 8);
    support::heap::ResetPeak();
    const int64_t before = support::heap::LiveBytes();
    Picture p;
    ASSERT_TRUE(metafile::DrawEmf(f.data(), f.size(), p));
    EXPECT_LT(support::heap::PeakLiveBytes() - before, int64_t{32} << 20) << "bytes at once";
}

// A shape or a widened path of more points than one may hold refuses the
// picture, and says so: left out, a clip path of it would clip the whole
// picture away, and a widened path filled would fill a part of it.
TEST(MetafileBounds, AShapePastItsBoundOfPointsIsRefusedRatherThanLeftOut)
{
    for (const Bytes& f : {SquaresPastThePointBound(true), SquaresPastThePointBound(false), DotsWidenedPastThePointBound()}) {
        ExpectPastBound(f, "a shape or path of it would hold more than its bound of 1048576 points",
                        metafile::DrawingBound::kShapePoints);
    }
}

// Whatever memory a picture's drawing is given, from far too little up to
// the program's own limit, it ends by a status of its own (drawn, refused,
// out of memory, past a bound) or at the processor limit: what the
// libraries under the player do when an allocation fails is no crash of
// unknown cause. The hardest files are tried at fewer limits.
TEST(MetafileBounds, EveryPictureEndsByItsOwnStatusUnderAnyAddressSpace)
{
    support::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct File {
        std::string what;
        Bytes bytes;
        bool costly;
    };
    std::vector<File> files;
    const std::vector<Bytes> records = metafile_tables::RecordTableFiles(fifo);
    for (size_t i = 0; i < records.size(); ++i) files.push_back({"record table picture " + std::to_string(i), records[i], false});
    for (metafile_tables::CostRow& row : metafile_tables::CostTable()) files.push_back({row.what, std::move(row.file), row.costly});
    // A wall clock far past the processor time, so that only a busy
    // machine's turn could reach it.
    for (uint64_t mib = 64; mib <= (metafile::kDrawLimits.addressSpace >> 20); mib += 64) {
        DrawnUnder limits({30000, 1, mib << 20});
        for (const File& f : files) {
            if (f.costly && mib % 192 != 64) continue;
            SCOPED_TRACE(f.what + " in " + std::to_string(mib) + " MiB");
            support::StderrCapture err;
            Picture p;
            if (DecodeImage(f.bytes.data(), f.bytes.size(), p)) continue;
            // Refused as unsound, the file is told by the picture loader,
            // not here; any other ending is told in one line.
            const std::string said = err.Text();
            if (said.empty()) continue;
            const bool itsOwn = said.find(" MiB of memory") != std::string::npos ||
                                said.find("its bound of ") != std::string::npos ||
                                said.find(" s of processor time") != std::string::npos;
            EXPECT_TRUE(itsOwn) << said;
        }
    }
}

// The comb's clip of a quarter of a million rectangles, more than the
// toolkit's painter can hold, cuts the rectangle over the picture to the
// teeth's pixels exactly: by the drawing program, and here, under the
// sanitizers.
TEST(MetafileBounds, AClipOfAQuarterMillionRectanglesCutsTheDrawingExactly)
{
    const Bytes f = support::CombClip();
    Picture there, here;
    support::StderrCapture err;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), there)) << err.Text();
    ASSERT_TRUE(metafile::DrawEmf(f.data(), f.size(), here));
    for (const Picture* p : {&there, &here}) {
        ASSERT_EQ(p->width, 4096u);
        ASSERT_EQ(p->height, 2048u);
        int wrong = 0;
        for (int y = 0; y < 2048; ++y)
            for (int x = 0; x < 4096; ++x) {
                // Tooth i covers the pixels from 4i + y, two of them, in
                // its 250 rows; the rectangle without an outline stops a
                // pixel short of its right edge.
                const int along = x - y;
                const bool tooth = y < 250 && x < 4095 && along >= 0 && along < 4000 && along % 4 < 2;
                const uint8_t got = p->bgra[(static_cast<size_t>(y) * 4096 + x) * 4];
                if (got != (tooth ? 255 : 0) && ++wrong <= 3) ADD_FAILURE() << "at " << x << ", " << y << ": " << int(got);
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(err.Text(), "");
}

// A shape of curves flattens each into thousands of lines; all its curves
// together stop at the bound one shape may hold, though the record's few
// bytes ask for gigabytes. Drawn here, where the heap is watched.
TEST(MetafileBounds, AShapeOfCurvesStopsAtThePointBound)
{
    // Thirty thousand curves whose control points lie ten million pixels
    // apart, each four thousand lines: two gigabytes of points.
    constexpr uint32_t kCurves = 30000, kPoints = 1 + 3 * kCurves;
    std::vector<uint32_t> r = {0, 0, 255, 255, kPoints, 0, 0};
    for (uint32_t i = 0; i < kCurves; ++i)
        for (uint32_t v : {10000000u, 0u, 10000000u, 10000000u, 0u, 10000000u}) r.push_back(v);
    std::vector<uint8_t> types(kPoints, 4);
    types[0] = 6;
    types.resize((types.size() + 3) / 4 * 4, 0);
    for (size_t i = 0; i < types.size(); i += 4)
        r.push_back(uint32_t(types[i]) | uint32_t(types[i + 1]) << 8 | uint32_t(types[i + 2]) << 16 | uint32_t(types[i + 3]) << 24);
    EmfWriter e(256, 256);
    e.Record(56, r);
    const Bytes f = e.File();
    support::heap::ResetPeak();
    const int64_t before = support::heap::LiveBytes();
    Picture p;
    EXPECT_TRUE(metafile::DrawEmf(f.data(), f.size(), p));
    EXPECT_LT(support::heap::PeakLiveBytes() - before, int64_t{256} << 20);
}

// A picture that used up its processor time would use it up again: it is
// told once, and refused at once when shown again, without the program.
TEST(MetafileBounds, APictureRefusedAtTheProcessorLimitIsToldOnceAndRefusedAtOnceAfter)
{
    // A wall clock far past the processor time, which meets the file first.
    DrawnUnder limits({60000, 1, uint64_t{512} << 20});
    const Bytes f = WholeFrameEllipses();
    support::StderrCapture first;
    Picture p;
    EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
    const std::string said = first.Text();
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(said.find("1 s of processor time"), std::string::npos) << said;

    support::StderrCapture second;
    const double before = ChildrenProcessorSeconds();
    EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
    EXPECT_EQ(ChildrenProcessorSeconds(), before) << "the program was started again";
    EXPECT_EQ(second.Text(), "");
}

// A picture that ran out of wall-clock time with its processor time under
// the limit found the machine busy: it is told once and tried again each
// time it is shown, and drawn under limits it can meet. Under a wall clock
// of a millisecond no drawing of the largest picture, nor the program's
// start, comes in time.
TEST(MetafileBounds, APictureOutOfWallClockTimeIsToldOnceAndTriedAgain)
{
    EmfWriter e(4096, 2048);
    e.Fill({0, 0, 4095, 2047, {0, 0, 255}});
    const Bytes f = e.File();
    {
        DrawnUnder limits({1, 60, uint64_t{512} << 20});
        support::StderrCapture first;
        Picture p;
        EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
        const std::string said = first.Text();
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_NE(said.find("an EMF picture of 4096 x 2048"), std::string::npos) << said;
        EXPECT_NE(said.find("1 ms of wall-clock time"), std::string::npos) << said;

        support::StderrCapture second;
        const double before = ChildrenProcessorSeconds();
        EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
        EXPECT_GT(ChildrenProcessorSeconds(), before) << "the program was not started again";
        EXPECT_EQ(second.Text(), "");
    }
    support::StderrCapture err;
    Picture p;
    ASSERT_TRUE(DecodeImage(f.data(), f.size(), p)) << err.Text();
    EXPECT_EQ(p.bgra[2], 255);
    EXPECT_EQ(err.Text(), "");
}

// The largest picture a metafile may claim, drawn by ordinary records (a
// fill over the whole of it, an ellipse, text, a bitmap over it all, fills
// in a pattern brush as large as a bitmap may be), is drawn within the
// program's own limits.
TEST(MetafileBounds, TheLargestPictureIsDrawnWithinTheLimits)
{
    // 4096 x 2048 pixels.
    const Bytes wmf =
        Wmf(4096, 2048,
            {{0x02FC, {0, 0x00FF, 0, 0}},
             {kSelectObject, {0}},
             {0x041B, {2048, 4096, 0, 0}},
             {0x0418, {2040, 4090, 8, 8}},
             {kCreateFont, {-200, 0, 0, 0, 400, 0, 0, 0, 0, 0x7241, 0x6169, 0x006C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
             {kSelectObject, {1}},
             {kTextOut, {4, 0x6548, 0x6c6c, 100, 100}}},
            2);
    EmfWriter e(4096, 2048);
    e.Fill({0, 0, 4095, 2047, {0, 0, 255}});
    e.Record(42, {8, 8, 4090, 2040});
    std::vector<uint32_t> font = {2, static_cast<uint32_t>(-200), 0, 0, 0, 400, 0, 0, 0x00720041, 0x00610069, 0x006C};
    font.resize(24);
    e.Record(82, font).Record(37, {2});
    e.Record(84, {0, 0, 4096, 2048, 1, 0x3F800000, 0x3F800000, 100, 100, 2, 76, 0, 0, 0, 4096, 2048, 80, 0x00690048, 8, 8});
    e.Record(81, BitmapRecord(512, 256, "PNG", 5, 4096, 2048));
    Bytes emf = e.File();
    Put16(emf, 56, 3);
    // A pattern brush of the largest bitmap, run-length coded (its bits
    // only end it), selected and filled with twenty times.
    EmfWriter b(4096, 2048);
    b.Record(94, {1, 0, 32, 48, 80, 4, 40, 8192, 4096, 1 | 8 << 16, 1, 2, 0, 0, 2, 0, 0x0000FF, 0xFFFFFF, 0x0100});
    b.Record(37, {1}).Handles(2);
    for (uint32_t i = 0; i < 20; ++i) b.Record(43, {150 * i, 100, 150 * i + 120, 400});
    for (const Bytes& f : {wmf, emf, b.File()}) {
        Picture p;
        support::StderrCapture err;
        EXPECT_TRUE(DecodeImage(f.data(), f.size(), p)) << err.Text();
    }
}
