// What one metafile picture may cost: files whose single records make the
// libraries work for minutes or take gigabytes come back, drawn or refused
// with a line that says why, within the limits of the drawing program, and
// this process holds no more than the picture; the largest picture a file
// may claim, drawn by ordinary records, stays well inside the program's own
// limits.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "support/HeapWatch.h"
#include "support/MetafileWriter.h"
#include "support/StderrCapture.h"

using namespace image;
using support::Bytes;
using support::EmfWriter;
using support::WmfWriter;

namespace {

// Limits a tenth of the program's, so that each file comes to them soon.
class LowerLimits {
public:
    LowerLimits() { metafile::UseDrawLimits({3000, 1, uint64_t{384} << 20}); }
    ~LowerLimits() { metafile::UseDrawLimits(metafile::kDrawLimits); }
};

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

} // namespace

// Each file below took the libraries from twenty seconds to many minutes,
// or gigabytes, in one call or over records no guard of ours counted. Now
// each comes back refused at a limit, with one line that says why, or
// drawn; nothing else reaches the terminal, and this process holds no more
// than a picture.
TEST(MetafileBounds, OnePictureCostsBoundedTimeAndMemory)
{
    LowerLimits lower;
    // Where the libraries find no memory at the limit, some leave out what
    // they cannot hold and some fail: either way the file comes back.
    enum Outcome { kRefused, kDrawn, kEither };
    const struct {
        const char* what;
        Bytes file;
        Outcome outcome;
    } cases[] = {
        {"WMF: two thousand glyphs a thousand pixels high", HugeText(), kRefused},
        {"WMF: a polyline of a thousand points in a wide pen", WidePolyline(), kRefused},
        {"WMF: a pie sixteen times the picture", HugePie(), kRefused},
        {"WMF: a pixel stretched over 128 million", StretchedPixel(), kRefused},
        {"WMF: a quarter of a million saved states", ManyStates(), kRefused},
        {"EMF: twenty thousand ellipses over the largest picture", WholeFrameEllipses(), kRefused},
        {"EMF: twenty PNG bitmaps of 32 million pixels", EmbeddedBitmaps(20, 5700, 5700, "PNG", 5), kEither},
        {"EMF: twenty JPEG bitmaps of 32 million pixels", EmbeddedBitmaps(20, 5700, 5700, "JPEG", 4), kEither},
        {"EMF: a PNG bitmap past the toolkit's own limit", EmbeddedBitmaps(1, 6000, 6000, "PNG", 5), kDrawn},
        {"EMF: two hundred thousand clip rectangles", ManyClipRectangles(), kEither},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), info));
        support::heap::ResetPeak();
        support::heap::ResetLargest();
        const int64_t before = support::heap::LiveBytes();
        support::StderrCapture err;
        Picture p;
        const bool drawn = DecodeImage(c.file.data(), c.file.size(), p);
        const std::string said = err.Text();
        if (c.outcome != kEither) {
            EXPECT_EQ(drawn, c.outcome == kDrawn) << said;
        }
        if (drawn) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
            EXPECT_NE(said.find("picture of " + std::to_string(info.width) + " x " + std::to_string(info.height)),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find("limit"), std::string::npos) << said;
        }
        const uint64_t picture = uint64_t{info.width} * info.height * 4;
        EXPECT_LE(support::heap::Largest(), picture + (size_t{1} << 20));
        EXPECT_LE(support::heap::PeakLiveBytes() - before, static_cast<int64_t>(picture + (size_t{4} << 20)));
    }
}

// A picture refused at a limit and shown again is refused at once, and
// told only the first time.
TEST(MetafileBounds, APictureRefusedAtALimitIsToldOnce)
{
    LowerLimits lower;
    const Bytes f = HugeText();
    std::string said;
    for (int time = 0; time < 2; ++time) {
        support::StderrCapture err;
        Picture p;
        EXPECT_FALSE(DecodeImage(f.data(), f.size(), p));
        said += err.Text();
    }
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// The largest picture a metafile may claim, drawn by ordinary records (a
// fill over the whole of it, an ellipse, text, a bitmap over it all), is
// drawn within the program's own limits.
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
    for (const Bytes& f : {wmf, emf}) {
        Picture p;
        support::StderrCapture err;
        EXPECT_TRUE(DecodeImage(f.data(), f.size(), p)) << err.Text();
    }
}
