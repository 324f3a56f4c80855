// Metafile pictures: a placeable WMF and an EMF drawn at their extent, the
// same picture as a bitmap of the same rectangles, and the headers and
// records refused before the player draws them.
#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/metafile/Drawing.h"
#include "support/HeapWatch.h"
#include "support/GuiApplication.h"
#include "support/MetafileWriter.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using namespace image;
using support::Bytes;
using support::EmfWriter;
using support::FilledRect;
using support::WmfWriter;

namespace {

constexpr std::array<uint8_t, 3> kNavy{128, 0, 0}, kRed{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255},
    kOrange{0, 128, 255};

// Overlapping rectangles on part of the picture (the rest stays black), and
// a mark in the top left corner that shows a picture upside down or turned.
const std::vector<FilledRect> kScene = {
    {0, 0, 55, 39, kNavy}, {10, 8, 40, 30, kRed}, {30, 20, 60, 44, kGreen}, {0, 0, 4, 2, kWhite},
    {59, 0, 63, 1, kOrange},
};
constexpr uint32_t kW = 64, kH = 48;

Bytes SceneWmf()
{
    WmfWriter w(0, 0, kW, kH);
    for (const FilledRect& r : kScene) w.Fill(r);
    return w.File();
}
Bytes SceneEmf()
{
    EmfWriter e(kW, kH);
    for (const FilledRect& r : kScene) e.Fill(r);
    return e.File();
}

// The file in a buffer of its exact size, so that a read past it is caught.
bool DecodeExact(const Bytes& file, size_t size, Picture& out)
{
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
    return DecodeImage(copy.get(), size, out);
}

void Put16(Bytes& f, size_t at, int32_t v)
{
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& f, size_t at, int64_t v)
{
    for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
// A placeable WMF with another bounding box and units to the inch.
Bytes WmfBox(Bytes f, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t inch)
{
    Put16(f, 6, left);
    Put16(f, 8, top);
    Put16(f, 10, right);
    Put16(f, 12, bottom);
    Put16(f, 14, inch);
    return f;
}
Bytes EmfFrame(Bytes f, int64_t left, int64_t top, int64_t right, int64_t bottom)
{
    Put32(f, 24, left);
    Put32(f, 28, top);
    Put32(f, 32, right);
    Put32(f, 36, bottom);
    return f;
}

} // namespace

// Each metafile against the same rectangles as a bitmap: every pixel whose
// neighbours in the bitmap share its colour must be that colour, opaque;
// along the rectangles' edges the border may fall a pixel either way.
TEST(Metafiles, DrawTheirPictureAsTheSameBitmapShowsIt)
{
    Picture reference;
    const Bytes bmp = support::BmpFile(kW, kH, support::RectanglesPixel(kScene));
    ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), reference));
    const auto at = [](const Picture& p, uint32_t x, uint32_t y) {
        const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
        return std::array<uint8_t, 4>{q[0], q[1], q[2], q[3]};
    };
    const struct {
        const char* what;
        Bytes file;
        FileFormat format;
    } files[] = {{"WMF", SceneWmf(), FileFormat::Wmf}, {"EMF", SceneEmf(), FileFormat::Emf}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(DetectFormat(f.file.data(), f.file.size()), f.format);
        EXPECT_TRUE(PictureLoaderReads(f.format));
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(f.file.data(), f.file.size(), info));
        EXPECT_EQ(info.width, kW);
        EXPECT_EQ(info.height, kH);
        Picture p;
        ASSERT_TRUE(DecodeExact(f.file, f.file.size(), p));
        ASSERT_EQ(p.width, kW);
        ASSERT_EQ(p.height, kH);
        int compared = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const auto got = at(p, x, y);
                EXPECT_EQ(got[3], 255) << "at " << x << ", " << y;
                bool edge = false;
                for (uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, kH - 1); ++ny)
                    for (uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, kW - 1); ++nx)
                        edge = edge || at(reference, nx, ny) != at(reference, x, y);
                if (edge) continue;
                ++compared;
                EXPECT_EQ(got, at(reference, x, y)) << "at " << x << ", " << y;
            }
        EXPECT_GT(compared, static_cast<int>(kW * kH * 3 / 4));
        // The marks are inside their corners' rectangles, away from edges:
        // the top left one's middle and the top right one's.
        EXPECT_EQ(at(p, 2, 1), (std::array<uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(at(p, 61, 0)[2], 255);
    }
}

// The extent in HIMETRIC taken to pixels at 96 to the inch, rounded to the
// nearest: a WMF's bounding box at its units to the inch, an EMF's frame.
TEST(Metafiles, ComeAtTheirExtentInPixels)
{
    const Bytes wmf = SceneWmf(), emf = SceneEmf();
    const struct {
        const char* what;
        Bytes file;
        uint32_t w, h;
    } cases[] = {
        {"an inch at 1440 to the inch", WmfBox(wmf, 0, 0, 1440, 720, 1440), 96, 48},
        {"a box away from the origin", WmfBox(wmf, -500, 300, 460, 780, 96), 960, 480},
        // One unit at 96 is 26.46 HIMETRIC, taken as 26; 26 is 0.98 pixel.
        {"one unit to a pixel, rounded twice", WmfBox(wmf, 0, 0, 1, 3, 96), 1, 3},
        {"an inch of EMF frame", EmfFrame(emf, 0, 0, 2540, 1270), 96, 48},
        {"a frame away from the origin", EmfFrame(emf, 1000, -2000, 3540, -730), 96, 48},
        // 14 HIMETRIC are 0.53 pixel, 40 are 1.51.
        {"parts of a pixel rounded to the nearest", EmfFrame(emf, 0, 0, 14, 40), 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), info));
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        Picture p;
        ASSERT_TRUE(DecodeExact(c.file, c.file.size(), p));
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        EXPECT_EQ(p.bgra.size(), size_t{c.w} * c.h * 4);
    }
}

// Headers whose extent is empty or past the ceiling, and files whose records
// do not hold together: refused by the header reading and the decoder alike,
// and nothing near the claimed size is allocated.
TEST(Metafiles, UnsoundHeadersAndRecordsAreRefused)
{
    const Bytes wmf = SceneWmf(), emf = SceneEmf();
    const auto with = [](Bytes f, auto change) {
        change(f);
        return f;
    };
    const auto cut = [](const Bytes& f, size_t n) { return Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n)); };
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"WMF of no width", WmfBox(wmf, 10, 0, 10, 48, 96)},
        {"WMF of a negative height", WmfBox(wmf, 0, 48, 64, 0, 96)},
        {"WMF of no units to the inch", WmfBox(wmf, 0, 0, 64, 48, 0)},
        {"WMF under half a pixel wide", WmfBox(wmf, 0, 0, 1, 48, 1440)},
        {"WMF wider than any picture", WmfBox(wmf, -32768, 0, 32767, 48, 96)},
        {"WMF past the metafile ceiling", WmfBox(wmf, 0, 0, 4000, 4000, 96)},
        {"WMF header of another size", with(wmf, [](Bytes& f) { Put16(f, 24, 10); })},
        {"WMF whose largest record is past its bytes", with(wmf, [](Bytes& f) { Put32(f, 34, 0x10000); })},
        {"WMF record running past the end", with(wmf, [](Bytes& f) { Put32(f, 40, 0x7FFF); })},
        {"WMF record of no size", with(wmf, [](Bytes& f) { Put32(f, 40, 0); })},
        {"WMF without its last record", cut(wmf, wmf.size() - 6)},
        {"WMF cut in its header", cut(wmf, 30)},
        {"WMF cut in its placeable header", cut(wmf, 12)},
        {"EMF of no width", EmfFrame(emf, 500, 0, 500, 1270)},
        {"EMF of a negative width", EmfFrame(emf, 2540, 0, 0, 1270)},
        {"EMF wider than any picture", EmfFrame(emf, 0, 0, 500000, 1270)},
        {"EMF past the metafile ceiling", EmfFrame(emf, 0, 0, 105833, 105833)},
        {"EMF frame from end to end of the numbers", EmfFrame(emf, INT32_MIN, 0, INT32_MAX, 1270)},
        {"EMF of no reference device", with(emf, [](Bytes& f) { Put32(f, 80, 0); })},
        {"EMF header larger than the file", with(emf, [](Bytes& f) { Put32(f, 4, 0x1000); })},
        {"EMF header record not first", with(emf, [](Bytes& f) { Put32(f, 0, 2); })},
        {"EMF without its signature", with(emf, [](Bytes& f) { f[40] = 'X'; })},
        {"EMF record running past the end", with(emf, [](Bytes& f) { Put32(f, 88 + 4, 0x10000); })},
        {"EMF record of an odd size", with(emf, [](Bytes& f) { Put32(f, 88 + 4, 10); })},
        {"EMF object past the handle table", with(emf, [](Bytes& f) { Put16(f, 56, 1); })},
        {"EMF without its last record", cut(emf, emf.size() - 20)},
        {"EMF cut in its header", cut(emf, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::heap::ResetLargest();
        ImageInfo info;
        EXPECT_FALSE(ReadImageInfo(c.file.data(), c.file.size(), info));
        Picture p;
        EXPECT_FALSE(DecodeExact(c.file, c.file.size(), p));
        EXPECT_LT(support::heap::Largest(), size_t{1} << 20);
    }
    // Wherever a sound file is cut, it is refused within its bytes.
    for (const Bytes& f : {wmf, emf})
        for (size_t n = 0; n < f.size(); ++n) {
            Picture p;
            EXPECT_FALSE(DecodeExact(f, n, p)) << "cut to " << n << " bytes";
        }
}

// The ceiling itself is a picture: 8 Mi pixels, 4096 x 2048.
TEST(Metafiles, APictureAtTheCeilingIsDrawn)
{
    // 4096 pixels are 108373.3 HIMETRIC, 2048 are 54186.7.
    const Bytes emf = EmfFrame(SceneEmf(), 0, 0, 108373, 54187);
    Picture p;
    ASSERT_TRUE(DecodeExact(emf, emf.size(), p));
    EXPECT_EQ(uint64_t{p.width} * p.height, kMaxMetafilePixels);
    const Bytes over = EmfFrame(SceneEmf(), 0, 0, 108373, 54214);  // 2049 rows
    EXPECT_FALSE(DecodeExact(over, over.size(), p));
}

// Every record is drawn, left out or refuses the picture without a word on
// the terminal: an EMF record of a kind nothing draws is left out, and a WMF
// that selects a slot past its table draws on.
TEST(Metafiles, RecordsSayNothingOnTheTerminal)
{
    EmfWriter e(kW, kH);
    for (const FilledRect& r : kScene) e.Fill(r);
    e.Record(112, {0, 4, 0, 0x41414141});  // a colour profile by name
    const Bytes emf = e.File();
    Bytes wmf = SceneWmf();
    Put16(wmf, 40 + 10 + 10 + 16 + 6, 9);  // the first selection: a slot past the table
    support::StderrCapture err;
    Picture p;
    EXPECT_TRUE(DecodeExact(emf, emf.size(), p));
    DecodeExact(wmf, wmf.size(), p);
    EXPECT_EQ(err.Text(), "");
}

// A WMF without its placeable header is no picture the loader takes.
TEST(Metafiles, AWmfWithoutItsPlaceableHeaderIsRefused)
{
    WmfWriter w(0, 0, kW, kH);
    for (const FilledRect& r : kScene) w.Fill(r);
    const Bytes plain = w.File(false);
    EXPECT_FALSE(PictureLoaderReads(DetectFormat(plain.data(), plain.size())));
}

// Shapes millions of pixels past the picture draw what of them falls on it,
// as quickly as small ones: the filled shapes and a pie cover it, a line in
// a blue pen wider than the picture covers it in blue, a flood fill from a
// pixel of its border's colour fills nothing, and text in glyphs far wider
// than the picture is drawn in black.
TEST(Metafiles, AWmfDrawsShapesFarPastThePictureAsTheyFallOnIt)
{
    constexpr int16_t M = 32000;
    const std::vector<int16_t> greenBrush = {0, 0x7F00, 0, 0};  // solid, red 0, green 127, blue 0
    const struct {
        const char* what;
        std::vector<std::pair<uint16_t, std::vector<int16_t>>> records;
        bool covers;
    } cases[] = {
        {"a rectangle", {{0x041B, {M, M, -M, -M}}}, true},
        {"a pattern fill", {{0x061D, {0x0021, 0x00F0, M, M, -M / 2, -M / 2}}}, true},
        {"a rounded rectangle", {{0x061C, {100, 100, M, M, -M, -M}}}, true},
        {"a polygon", {{0x0324, {3, -M, -M, M, -M, 0, M}}}, true},
        // The second far outside the picture.
        {"two polygons", {{0x0538, {2, 3, 3, -M, -M, M, -M, 0, M, -M, M, -M + 1, M, -M, M - 1}}}, true},
        {"a line in a wide pen", {{0x02FA, {0, M, 0, 0, 0x7F}}, {0x012D, {1}}, {0x0214, {-M, -M}}, {0x0213, {M, M}}}, false},
        // From the left of its box the long way round to the right: the
        // lower half, which holds the picture.
        {"a pie", {{0x081A, {0, M, 0, -M, M, M, -M, -M}}}, true},
        {"a flood fill", {{0x0419, {0, 0, 0, 0, 0}}}, false},
        // A font a unit high and twenty thousand wide, named "Arial", drawn
        // without its background box.
        {"text in a font far wider than the picture",
         {{0x02FB, {-1, 21504, 0, 0, 400, 0, 0, 0, 0, 0x7241, 0x6169, 0x006C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
          {0x012D, {1}},
          {0x0102, {1}},
          {0x0521, {2, 0x6948, 0, 0}}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One unit a 96-pixel inch: the shapes reach three million pixels
        // past the picture.
        WmfWriter w(0, 0, 1, 1, 1);
        w.Record(0x02FC, greenBrush).Record(0x012D, {0});
        for (const auto& [function, params] : c.records) w.Record(function, params);
        Bytes f = w.File();
        Put16(f, 32, 2);  // the objects the records make
        Picture p;
        ASSERT_TRUE(DecodeExact(f, f.size(), p));
        ASSERT_EQ(p.width, 96u);
        const auto green = [&](uint32_t x, uint32_t y) { return p.bgra[(static_cast<size_t>(y) * p.width + x) * 4 + 1]; };
        EXPECT_EQ(green(48, 48), c.covers ? 127 : 0);
    }

    WmfWriter w(0, 0, 256, 256);
    w.Line(0, 128, 256, 128, kWhite, 30000);
    const Bytes f = w.File();
    Picture p;
    ASSERT_TRUE(DecodeExact(f, f.size(), p));
    const auto pixel = [&](uint32_t x, uint32_t y) { return p.bgra[(static_cast<size_t>(y) * p.width + x) * 4]; };
    EXPECT_EQ(pixel(128, 128 - 20), 255) << "the pen drawn wide";
    EXPECT_EQ(pixel(128, 0), 255) << "the pen drawn at its whole width";
}

namespace {

// Characters as the records hold them: two bytes each for wide text, one
// for narrow.
Bytes Wide(std::initializer_list<uint16_t> units)
{
    Bytes b;
    for (uint16_t u : units) b.insert(b.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
    return b;
}

void PushChars(std::vector<uint32_t>& words, Bytes chars)
{
    chars.resize((chars.size() + 3) / 4 * 4);
    for (size_t i = 0; i < chars.size(); i += 4)
        words.push_back(chars[i] | chars[i + 1] << 8 | chars[i + 2] << 16 | static_cast<uint32_t>(chars[i + 3]) << 24);
}

// The words of a long text record after its type and size: bounds, mode,
// scales, the text at (2, 2) with its count, the offset of its characters
// in the record, its options, its rectangle and the offset of its widths
// (0: over the record's start), then the characters as given.
std::vector<uint32_t> LongText(uint32_t count, const Bytes& chars, uint32_t charsAt = 76, uint32_t options = 0)
{
    std::vector<uint32_t> w = {0, 0, kW, kH, 1, 0x3F800000, 0x3F800000, 2, 2, count, charsAt, options, 0, 0, kW, kH, 0};
    PushChars(w, chars);
    return w;
}

Bytes Utf16(const std::u16string& s)
{
    Bytes b;
    for (char16_t c : s) b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    return b;
}

// Text as writers write it, its widths after its characters.
std::vector<uint32_t> TextWithWidths(const std::u16string& text)
{
    const uint32_t count = static_cast<uint32_t>(text.size());
    std::vector<uint32_t> w = LongText(count, Utf16(text));
    w[16] = 8 + static_cast<uint32_t>(w.size()) * 4;  // the widths' offset in the record
    w.insert(w.end(), count, 8);
    return w;
}

// A short text record without a rectangle: the point, the count, the
// options (narrow characters or not), mode and scales, then the characters.
std::vector<uint32_t> ShortText(uint32_t count, bool narrow, const Bytes& chars)
{
    std::vector<uint32_t> w = {2, 2, count, 0x100u | (narrow ? 0x200u : 0u), 1, 0x3F800000, 0x3F800000};
    PushChars(w, chars);
    return w;
}

// The scene, and with a font a white font 20 pixels high of that face
// chosen after it, for text records that come last.
constexpr uint32_t kFont = 6;
EmfWriter TextScene(bool withFont, const Bytes& face = Wide({'S', 'a', 'n', 's'}))
{
    std::vector<uint32_t> font = {kFont, static_cast<uint32_t>(-20), 0, 0, 0, 400, 0, 0};
    PushChars(font, face);
    font.resize(24);
    EmfWriter e(kW, kH);
    for (const FilledRect& r : kScene) e.Fill(r);
    if (withFont) e.Record(82, font).Record(37, {kFont}).Record(24, {0x00FFFFFF});
    return e;
}

// A file with the handle table grown to the font's slot.
Bytes WithFontSlot(Bytes f)
{
    Put16(f, 56, kFont + 1);
    return f;
}

// Pixels of p that differ from q, below the text's rows and among them.
std::pair<size_t, size_t> DifferBelowAndInText(const Picture& p, const Picture& q)
{
    size_t below = 0, text = 0;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
            const bool same = std::equal(p.bgra.begin() + at, p.bgra.begin() + at + 4, q.bgra.begin() + at);
            (y < 28 ? text : below) += !same;
        }
    return {below, text};
}

} // namespace

// Text records read within their bytes: text of no characters or of glyph
// indices (which name glyphs of a font this machine does not have) is left
// out, characters past their record refuse the picture as any count past
// its record does, half a surrogate pair is the replacement character, a
// short record draws as a long one, and the header's description is never
// read. Each text record
// comes last, before the end record, so that a read past it runs off the
// file; the text is white and 20 pixels high at (2, 2).
TEST(MetafileText, TextIsDrawnLeftOutOrRefusedAndNeverReadPast)
{
    support::NeedGuiApplication();
    constexpr uint32_t kEndRecord = 20;
    const auto scene = [](bool withFont) { return TextScene(withFont); };
    support::StderrCapture err;
    Picture plain;
    const Bytes plainFile = scene(false).File();
    ASSERT_TRUE(DecodeExact(plainFile, plainFile.size(), plain));

    enum Outcome { kRefused, kLeftOut, kDrawn };
    const struct {
        const char* what;
        uint32_t type;
        std::vector<uint32_t> params;
        Outcome outcome;
    } cases[] = {
        {"wide text", 84, LongText(2, Wide({'H', 'i'})), kDrawn},
        {"wide text with half a surrogate pair", 84, LongText(3, Wide({'H', 0xD800, 'i'})), kDrawn},
        {"wide text with a whole pair", 84, LongText(3, Wide({'H', 0xD83D, 0xDE00})), kDrawn},
        {"narrow text filling its record", 83, LongText(4, Bytes{'H', 'e', 'l', 'o'}), kDrawn},
        {"short wide text", 108, ShortText(2, false, Wide({'H', 'i'})), kDrawn},
        {"short narrow text", 108, ShortText(3, true, Bytes{'H', 0xE9, 'i'}), kDrawn},
        {"wide text of no characters, from the file's end", 84, LongText(0, Wide({'H', 'i'}), 80 + kEndRecord), kLeftOut},
        {"narrow text of no characters, from the file's end", 83, LongText(0, Bytes{'H', 'i'}, 80 + kEndRecord), kLeftOut},
        {"short text of no characters", 108, ShortText(0, false, Wide({'H', 'i'})), kLeftOut},
        {"wide text of glyph indices", 84, LongText(2, Wide({0x2B, 0xFFFF}), 76, 0x10), kLeftOut},
        {"wide text running past its record", 84, LongText(10, Wide({'H', 'i', 'y', 'o'})), kRefused},
        {"short wide text counted in bytes past its record", 108, ShortText(40, false, Bytes(40, 'H')), kRefused},
        {"a description of no count at the file's end", 0, {}, kLeftOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmfWriter e = scene(true);
        if (c.type) e.Record(c.type, c.params);
        Bytes f = e.File();
        Put16(f, 56, kFont + 1);  // the objects the records make
        if (!c.type) {
            Put32(f, 60, 0);
            Put32(f, 64, static_cast<int64_t>(f.size()));
        }
        Picture p;
        const bool decoded = DecodeExact(f, f.size(), p);
        EXPECT_EQ(decoded, c.outcome != kRefused);
        if (!decoded) continue;
        ASSERT_EQ(p.width, kW);
        // Below the text the picture is the plain one; where the text
        // stands it is drawn or not.
        size_t below = 0, text = 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
                const bool same = std::equal(p.bgra.begin() + at, p.bgra.begin() + at + 4, plain.bgra.begin() + at);
                (y < 28 ? text : below) += !same;
            }
        EXPECT_EQ(below, 0u);
        if (c.outcome == kDrawn)
            EXPECT_GT(text, 20u);
        else
            EXPECT_EQ(text, 0u);
    }
    // A short text record too short for its count, with no end record
    // after it.
    Bytes cut = scene(true).Record(108, {2, 2}).File();
    Put16(cut, 56, kFont + 1);
    Picture q;
    EXPECT_FALSE(DecodeExact(cut, cut.size() - kEndRecord, q));

    // Text with no font chosen is drawn in the device's own font, black on
    // the background colour.
    const Bytes noFont = scene(false).Record(84, LongText(2, Wide({'H', 'i'}))).File();
    Picture p;
    ASSERT_TRUE(DecodeExact(noFont, noFont.size(), p));
    const auto [below, text] = DifferBelowAndInText(p, plain);
    EXPECT_EQ(below, 0u);
    EXPECT_GT(text, 20u);
    EXPECT_EQ(err.Text(), "");
}



// Characters that would end the text or a face name in a markup language,
// and characters no text holds, are only characters: the picture is drawn,
// its text is there and below it the picture is the plain one.
TEST(MetafileText, CharactersThatWouldEndTheirTextOrAttributeAreDrawnAsCharacters)
{
    support::NeedGuiApplication();
    Picture plain;
    const Bytes plainFile = WithFontSlot(TextScene(false).File());
    ASSERT_TRUE(DecodeExact(plainFile, plainFile.size(), plain));
    const std::u16string sans = u"Sans";
    const struct {
        const char* what;
        std::u16string face;
        uint32_t type;
        std::vector<uint32_t> params;
        std::u16string text;
    } cases[] = {
        {"the end of the text's character data", sans, 84, TextWithWidths(u"a]]>b"), u"a]]>b"},
        {"markup", sans, 84, TextWithWidths(u"<b>&amp;\""), u"<b>&amp;\""},
        {"an element after the text", sans, 84, TextWithWidths(u"]]><rect width=\"64\" height=\"48\"/>x"),
         u"]]><rect width=\"64\" height=\"48\"/>x"},
        {"narrow text", sans, 83, LongText(6, Bytes{']', ']', '>', '<', '&', 'z'}), u"]]><&z"},
        {"short text", sans, 108, ShortText(4, true, Bytes{'<', ']', ']', '>'}), u"<]]>"},
        {"characters XML cannot hold", sans, 84, TextWithWidths(u"a\u000B\uFFFF\uFDD0b"), u"a \uFFFD\uFFFDb"},
        {"a face name with a quote", u"A\"B", 84, TextWithWidths(u"Hi"), u"Hi"},
        {"a face name with markup", u"<b&c>", 84, TextWithWidths(u"Hi"), u"Hi"},
        {"a face name ending character data", u"]]>\"'", 84, TextWithWidths(u"Hi"), u"Hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes f = WithFontSlot(TextScene(true, Utf16(c.face)).Record(c.type, c.params).File());
        Picture p;
        ASSERT_TRUE(DecodeExact(f, f.size(), p));
        const auto [below, text] = DifferBelowAndInText(p, plain);
        EXPECT_EQ(below, 0u);
        EXPECT_GT(text, 20u);
    }
}

// Advances come one a unit: a character of a surrogate pair takes both of
// its units' advances, and the character after it stands past their sum.
TEST(MetafileText, ACharacterOfTwoUnitsTakesBothItsAdvances)
{
    support::NeedGuiApplication();
    Picture plain;
    const Bytes plainFile = WithFontSlot(TextScene(false).File());
    ASSERT_TRUE(DecodeExact(plainFile, plainFile.size(), plain));
    // A face at (2, 2), advances of 10 and 20 for its two units, then an
    // "I" that stands at 32.
    std::vector<uint32_t> text = LongText(3, Wide({0xD83D, 0xDE00, 'I'}));
    text[16] = 8 + static_cast<uint32_t>(text.size()) * 4;
    text.insert(text.end(), {10, 20, 8});
    // Without the background box, only the glyphs change the picture.
    const Bytes f = WithFontSlot(TextScene(true).Record(18, {1}).Record(84, text).File());
    Picture p;
    ASSERT_TRUE(DecodeExact(f, f.size(), p));
    size_t past = 0;
    for (uint32_t y = 0; y < 28; ++y)
        for (uint32_t x = 30; x < 44; ++x) {
            const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
            past += !std::equal(p.bgra.begin() + at, p.bgra.begin() + at + 4, plain.bgra.begin() + at);
        }
    EXPECT_GT(past, 5u);
}

// A reference device of thousands of times as many pixels one way as the
// other squashes a glyph as many times, and a font's width can squash it
// back or further: the toolkit's glyph rasteriser fails on a glyph so
// stretched, or under a pixel or two either way, and then reads a bitmap it
// never made. Such glyphs are drawn from their outlines, by the program and
// here, under the sanitizers.
TEST(MetafileText, AGlyphSquashedFarByTheMappingOrItsWidthIsDrawn)
{
    support::NeedGuiApplication();
    const struct {
        const char* what;
        uint32_t devicePixelsX, devicePixelsY;
        int32_t height, width, escapement;
    } cases[] = {
        {"squashed nine thousand times down", 960, 8913856, -4865, 0, 0},
        {"squashed down, by its width across to a pixel, and turned", 960, 8913856, -4865, -1, 0x53FFFFFF},
        {"squashed across to less than a pixel, and turned", 150995904, 960, 16, 65535, 0x550000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> font = {kFont, static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.width),
                                      static_cast<uint32_t>(c.escapement), 0, 400, 0, 0};
        PushChars(font, Wide({'S', 'a', 'n', 's'}));
        font.resize(24);
        EmfWriter e(kW, kH);
        e.Record(82, font).Record(37, {kFont}).Record(24, {0x00FFFFFF}).Record(84, LongText(1, Wide({'A'})));
        Bytes f = WithFontSlot(e.File());
        Put32(f, 72, c.devicePixelsX);  // the reference device's size in pixels
        Put32(f, 76, c.devicePixelsY);
        support::StderrCapture err;
        Picture there, here;
        EXPECT_TRUE(DecodeExact(f, f.size(), there));
        EXPECT_TRUE(metafile::DrawEmf(f.data(), f.size(), here));
        EXPECT_EQ(err.Text(), "");
    }
}

// A turned glyph's outline is taken once a picture and kept by its font:
// the same turned characters in two fonts that differ in one thing, one
// run in each half of a picture, are each drawn as in a picture of their
// own, and the two fonts draw them differently.
TEST(MetafileText, TurnedGlyphsOfFontsThatDifferAreEachDrawnInTheirOwnFont)
{
    support::NeedGuiApplication();
    constexpr uint32_t kWidth = 128, kHeight = 64;
    struct Face {
        int32_t height = -20, weight = 400;
        uint32_t styles = 0;  // italic, underline and strike-out, a byte each
        std::u16string face = u"Sans";
    };
    // White runs of "Rg" turned by 45 degrees, each in its font, at x and 36.
    const auto picture = [&](const std::vector<std::pair<Face, uint32_t>>& runs) {
        EmfWriter e(kWidth, kHeight);
        e.Record(24, {0x00FFFFFF}).Record(18, {1});
        uint32_t slot = kFont;
        for (const auto& [face, x] : runs) {
            std::vector<uint32_t> font = {slot, static_cast<uint32_t>(face.height), 0, 450, 450,
                                          static_cast<uint32_t>(face.weight), face.styles, 0};
            PushChars(font, Utf16(face.face));
            font.resize(24);
            std::vector<uint32_t> text = {0, 0, kWidth, kHeight, 1, 0x3F800000, 0x3F800000, x, 36, 2, 76, 0, 0, 0,
                                          kWidth, kHeight, 0};
            PushChars(text, Wide({'R', 'g'}));
            e.Record(82, font).Record(37, {slot++}).Record(84, text);
        }
        e.Handles(slot);
        const Bytes f = e.File();
        Picture p;
        EXPECT_TRUE(metafile::DrawEmf(f.data(), f.size(), p));
        return p;
    };
    const auto half = [&](const Picture& p, bool right) {
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const auto row = p.bgra.begin() + static_cast<std::ptrdiff_t>((y * kWidth + (right ? kWidth / 2 : 0)) * 4);
            pixels.insert(pixels.end(), row, row + kWidth / 2 * 4);
        }
        return pixels;
    };
    const Face sans;
    const struct {
        const char* what;
        Face other;
    } cases[] = {
        {"bold", {.weight = 700}},
        {"italic", {.styles = 1}},
        {"underlined", {.styles = 1u << 8}},
        {"struck out", {.styles = 1u << 16}},
        {"another face", {.face = u"Serif"}},
        {"another height", {.height = -28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Picture both = picture({{sans, 8}, {c.other, 72}});
        const Picture first = picture({{sans, 8}}), second = picture({{c.other, 72}}), otherFirst = picture({{c.other, 8}});
        ASSERT_EQ(both.bgra.size(), size_t{kWidth} * kHeight * 4);
        EXPECT_EQ(half(both, false), half(first, false));
        EXPECT_EQ(half(both, true), half(second, true));
        EXPECT_NE(half(first, false), half(otherFirst, false));
    }
}

// A glyph with no advance stands wholly past its cell, and a mapping that
// stretches it one way many times, or a width that does, carries it as
// many times further: a clip of so many rectangles that the painter is
// given only its bounds, the device putting back what is drawn outside it,
// still keeps every pixel outside it. The clip is a checkerboard of
// squares of two pixels over a picture of 256; the text is white on black,
// a "W" 24 pixels high at (8, 128) with an advance of nought.
TEST(MetafileText, AGlyphStretchedFarPastItsCellKeepsToAClipOfManyRectangles)
{
    support::NeedGuiApplication();
    constexpr uint32_t kSide = 256;
    const struct {
        const char* what;
        uint32_t squash;  // times as many pixels down as across on the reference device
        int32_t width, escapement;
    } cases[] = {
        {"stretched across eight times by the mapping", 8, 0, 0},
        {"stretched eight times by the mapping and turned", 8, 0, 450},
        {"stretched four times by its width", 1, 48, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EmfWriter e(kSide, kSide);
        // The clip, in the reference device's units, a picture's pixel down
        // being squash of them: the number of bytes, the copy mode, the
        // header, then each rectangle.
        std::vector<uint32_t> rects;
        for (uint32_t row = 0; row < kSide / 2; ++row)
            for (uint32_t column = row % 2; column < kSide / 2; column += 2)
                rects.insert(rects.end(), {2 * column, 2 * row * c.squash, 2 * column + 2, (2 * row + 2) * c.squash});
        const auto count = static_cast<uint32_t>(rects.size() / 4);
        std::vector<uint32_t> clip = {32 + 16 * count, 5, 32, 1, count, 16 * count, 0, 0, kSide, kSide * c.squash};
        clip.insert(clip.end(), rects.begin(), rects.end());
        e.Record(75, clip);
        std::vector<uint32_t> font = {kFont, static_cast<uint32_t>(-24 * int32_t(c.squash)), static_cast<uint32_t>(c.width),
                                      static_cast<uint32_t>(c.escapement), 0, 400, 0, 0};
        PushChars(font, Wide({'S', 'a', 'n', 's'}));
        font.resize(24);
        e.Record(82, font).Record(37, {kFont}).Record(24, {0x00FFFFFF}).Record(18, {1});
        std::vector<uint32_t> text = {0, 0, kSide, kSide, 1, 0x3F800000, 0x3F800000, 8, 128 * c.squash, 1, 76, 0, 0, 0, kSide,
                                      kSide, 80, 'W', 0};
        e.Record(84, text);
        Bytes f = WithFontSlot(e.File());
        Put32(f, 76, 960 * c.squash);  // the reference device's pixels down
        support::StderrCapture err;
        Picture there, here;
        ASSERT_TRUE(DecodeExact(f, f.size(), there));
        ASSERT_TRUE(metafile::DrawEmf(f.data(), f.size(), here));
        EXPECT_EQ(err.Text(), "");
        for (const Picture* p : {&there, &here}) {
            ASSERT_EQ(p->width, kSide);
            // Far past the glyph's cell and its height it is drawn inside
            // the clip, and outside it nothing is.
            size_t outside = 0, inside = 0;
            uint32_t right = 0;
            for (uint32_t y = 0; y < kSide; ++y)
                for (uint32_t x = 0; x < kSide; ++x) {
                    if (p->bgra[(static_cast<size_t>(y) * kSide + x) * 4] == 0) continue;
                    (((x / 2 + y / 2) % 2 == 0) ? inside : outside)++;
                    right = std::max(right, x);
                }
            EXPECT_EQ(outside, 0u);
            EXPECT_GT(inside, 100u);
            EXPECT_GT(right, 8u + 3 * 24);
        }
    }
}

// Text that would close itself and add an image of a file elsewhere on the
// machine, or of a FIFO that nothing writes to, is only text: the picture
// is drawn at once, and below the text it is the plain picture, not the
// file's.
TEST(MetafileText, TextCannotMakeThePictureOpenAFile)
{
    support::NeedGuiApplication();
    support::TempDir dir;
    QImage red(kW, kH, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(dir.File("red.png")), "PNG"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    Picture plain;
    const Bytes plainFile = WithFontSlot(TextScene(false).File());
    ASSERT_TRUE(DecodeExact(plainFile, plainFile.size(), plain));
    for (const std::string name : {"red.png", "fifo"}) {
        SCOPED_TRACE(name);
        const std::string text = "]]></text><image x=\"0\" y=\"0\" width=\"64\" height=\"48\" xlink:href=\"" +
                                 dir.File(name) + "\"/><text><![CDATA[";
        const Bytes f =
            WithFontSlot(TextScene(true).Record(84, TextWithWidths(QString::fromStdString(text).toStdU16String())).File());
        Picture p;
        ASSERT_TRUE(DecodeExact(f, f.size(), p));
        EXPECT_EQ(DifferBelowAndInText(p, plain).first, 0u);
    }
}

// A WMF's window, origin and extent, is mapped onto its picture, whose size
// the placeable header gives: the scene drawn in a window twice the box,
// with the shapes given in the window's units, is the plain picture; so is
// the scene drawn from another window origin, and in the anisotropic
// mapping mode, in which the window is scaled onto the viewport, with or
// without a window extent of the file's.
TEST(Metafiles, AWmfsWindowIsMappedOntoItsPicture)
{
    const auto scaled = [](int16_t times, int16_t dx, int16_t dy, bool anisotropic) {
        WmfWriter w(0, 0, kW, kH);
        w.Window(dx, dy, static_cast<int16_t>(kW * times), static_cast<int16_t>(kH * times), anisotropic);
        for (FilledRect r : kScene) {
            r.left = static_cast<int16_t>(r.left * times + dx);
            r.top = static_cast<int16_t>(r.top * times + dy);
            // The writer adds two to the right and bottom it is given.
            r.right = static_cast<int16_t>((r.right + 2) * times - 2 + dx);
            r.bottom = static_cast<int16_t>((r.bottom + 2) * times - 2 + dy);
            w.Fill(r);
        }
        return w.File();
    };
    // Without an extent of the file's the window stays the placeable box,
    // and the viewport the picture.
    const auto unscaled = [] {
        WmfWriter w(0, 0, kW, kH);
        w.Window(0, 0, 0, 0, true);
        for (const FilledRect& r : kScene) w.Fill(r);
        return w.File();
    };
    Picture plain;
    const Bytes plainFile = SceneWmf();
    ASSERT_TRUE(DecodeExact(plainFile, plainFile.size(), plain));
    // The anisotropic mode scales in floating point by thirds of a unit, so
    // its edges may fall a pixel either way.
    const struct {
        const char* what;
        Bytes file;
        bool exact;
    } cases[] = {
        {"a window twice the box", scaled(2, 0, 0, false), true},
        {"a window four times the box from another origin", scaled(4, -300, 200, false), true},
        {"a window twice the box, anisotropic", scaled(2, 0, 0, true), false},
        {"anisotropic, the window's extent left as the box", unscaled(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        ASSERT_TRUE(DecodeExact(c.file, c.file.size(), p));
        if (c.exact) {
            EXPECT_EQ(p.bgra, plain.bgra);
            continue;
        }
        ASSERT_EQ(p.bgra.size(), plain.bgra.size());
        const auto at = [](const Picture& q, uint32_t x, uint32_t y) {
            const uint8_t* b = q.bgra.data() + (static_cast<size_t>(y) * kW + x) * 4;
            return std::array<uint8_t, 4>{b[0], b[1], b[2], b[3]};
        };
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                bool edge = false;
                for (uint32_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, kH - 1); ++ny)
                    for (uint32_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, kW - 1); ++nx)
                        edge = edge || at(plain, nx, ny) != at(plain, x, y);
                if (!edge) {
                    EXPECT_EQ(at(p, x, y), at(plain, x, y)) << "at " << x << ", " << y;
                }
            }
    }
}
