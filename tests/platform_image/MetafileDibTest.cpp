// The reader of the bitmaps that metafile records carry: every depth and
// coding comes out as the same top-row-first pixels, whether the bitmap is
// packed or given as header and bits apart; run-length bitmaps leave what
// they skip transparent; PNG and JPEG bitmaps are read as that format and no
// other; and whatever is unsound is refused, silently, within the bytes
// given.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/image/metafile/Dib.h"
#include "support/PictureWriter.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using image::metafile::ColourUse;
using image::metafile::Dib;
using image::metafile::kMaxBitmapPixels;
using image::metafile::ReadBitmap16;
using image::metafile::ReadDib;
using image::metafile::ReadPackedDib;
using support::Bytes;

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000,
                   kWhite = 0xFFFFFFFF, kSkipped = 0;
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5, kAlphaBitFields = 6;

void Put(Bytes& b, uint32_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A bitmap's fields; masks go inside a header of more than 40 bytes, behind
// an info header otherwise.
struct DibSpec {
    uint32_t headerSize = 40;
    int32_t width = 0, height = 0;
    uint32_t planes = 1, bitCount = 0, compression = kRgb, used = 0;
    std::vector<uint32_t> masks = {};
    Bytes table = {};
    Bytes bits = {};
};

// Header, masks and colour table.
Bytes Info(const DibSpec& s)
{
    Bytes b;
    Put(b, s.headerSize, 4);
    if (s.headerSize == 12) {
        Put(b, static_cast<uint32_t>(s.width), 2);
        Put(b, static_cast<uint32_t>(s.height), 2);
        Put(b, s.planes, 2);
        Put(b, s.bitCount, 2);
    } else {
        Put(b, static_cast<uint32_t>(s.width), 4);
        Put(b, static_cast<uint32_t>(s.height), 4);
        Put(b, s.planes, 2);
        Put(b, s.bitCount, 2);
        Put(b, s.compression, 4);
        Put(b, static_cast<uint32_t>(s.bits.size()), 4);
        Put(b, 2835, 4);
        Put(b, 2835, 4);
        Put(b, s.used, 4);
        Put(b, 0, 4);
        if (s.headerSize > 40) {
            for (uint32_t m : s.masks) Put(b, m, 4);
            b.resize(s.headerSize, 0);
        } else {
            for (uint32_t m : s.masks) Put(b, m, 4);
        }
    }
    b.insert(b.end(), s.table.begin(), s.table.end());
    return b;
}

Bytes Packed(const DibSpec& s)
{
    Bytes b = Info(s);
    b.insert(b.end(), s.bits.begin(), s.bits.end());
    return b;
}

// A colour table of 0xRRGGBB values: 4 bytes an entry, or 3 for a core header.
Bytes Table(const std::vector<uint32_t>& colours, bool core = false)
{
    Bytes b;
    for (uint32_t c : colours) {
        b.insert(b.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
        if (!core) b.push_back(0);
    }
    return b;
}

// Rows as stored, each padded to a multiple of 4 bytes.
Bytes Rows(const std::vector<Bytes>& rows)
{
    Bytes b;
    for (const Bytes& r : rows) {
        b.insert(b.end(), r.begin(), r.end());
        b.resize((b.size() + 3) / 4 * 4, 0);
    }
    return b;
}

Bytes Words(const std::vector<uint32_t>& values)
{
    Bytes b;
    for (uint32_t v : values) Put(b, v, 2);
    return b;
}

Bytes Longs(const std::vector<uint32_t>& values)
{
    Bytes b;
    for (uint32_t v : values) Put(b, v, 4);
    return b;
}

// The palette of the drawing, 0x00BBGGRR: red, green, blue.
const std::vector<uint32_t> kPalette = {0x000000FF, 0x0000FF00, 0x00FF0000};

std::vector<uint32_t> PixelsOf(const QImage& image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) out.push_back(image.pixel(x, y));
    return out;
}

std::string Hex(const std::vector<uint32_t>& pixels)
{
    std::string s;
    char buf[16];
    for (uint32_t p : pixels) {
        std::snprintf(buf, sizeof buf, "%08X ", p);
        s += buf;
    }
    return s;
}

Bytes Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 95)) return {};
    return Bytes(bytes.begin(), bytes.end());
}

// A copy in memory of exactly its size, so that a read past it is caught.
struct Exact {
    explicit Exact(const Bytes& b) : size(b.size()), data(new uint8_t[b.size() ? b.size() : 1])
    {
        if (size) std::memcpy(data.get(), b.data(), size);
    }
    Exact(const Bytes& b, size_t length) : Exact(Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(length))) {}
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

struct Case {
    const char* name = "";
    DibSpec dib = {};
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = {};  // top row first
    bool alphaIsData = false;
    std::vector<uint8_t> mono = {};  // a one-bit bitmap's bits, top row first
    ColourUse use = ColourUse::Rgb;
    int tolerance = 0;  // of each channel, for JPEG
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const auto add = [&](const char* name, DibSpec dib, int w, int h, std::vector<uint32_t> pixels) -> Case& {
        cases.push_back({name, std::move(dib), w, h, std::move(pixels)});
        return cases.back();
    };

    // Nine pixels a row cross a byte; index 1 is the table's second colour.
    add("OneBitPixelsTakeTheTableAndKeepTheirBits",
        {.width = 9, .height = 2, .bitCount = 1, .table = Table({0xFF0000, 0x0000FF}),
         .bits = Rows({{0x00, 0x80}, {0xAA, 0x80}})},
        9, 2, {kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue, kRed, kBlue, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kBlue})
        .mono = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Index 5 is past a table of three.
    add("FourBitIndexesPastTheTableAreBlack",
        {.width = 3, .height = 2, .bitCount = 4, .used = 3, .table = Table({0xFF0000, 0x00FF00, 0x0000FF}),
         .bits = Rows({{0x25, 0x00}, {0x01, 0x20}})},
        3, 2, {kRed, kGreen, kBlue, kBlue, kBlack, kRed});
    {
        // More colours claimed than 8 bits can name: the table holds 256.
        std::vector<uint32_t> colours;
        for (uint32_t i = 0; i < 256; ++i) colours.push_back((i << 16) | ((255 - i) << 8) | 7);
        add("EightBitTableClaimingMoreThan256HoldsOnly256",
            {.width = 2, .height = 2, .bitCount = 8, .used = 300, .table = Table(colours),
             .bits = Rows({{254, 255}, {0, 1}})},
            2, 2, {0xFF00FF07, 0xFF01FE07, 0xFFFE0107, 0xFFFF0007});
    }
    // 0xF800 and 0x07E0 are full red and green in 5-6-5; in 5-5-5 they are
    // red 30 of 31, and full green with red 1. 0x4210 is 16 of 31 in each.
    add("SixteenBitsUncompressedAre555",
        {.width = 3, .height = 1, .bitCount = 16, .bits = Rows({Words({0xF800, 0x07E0, 0x4210})})}, 3, 1,
        {0xFFF70000, 0xFF08FF00, 0xFF848484});
    add("SixteenBitFieldsOf565",
        {.width = 3, .height = 1, .bitCount = 16, .compression = kBitFields, .masks = {0xF800, 0x07E0, 0x001F},
         .bits = Rows({Words({0xF800, 0x07E0, 0x4210})})},
        3, 1, {kRed, kGreen, 0xFF424184});
    add("SixteenBitsIgnoreALaterHeadersMasksWithoutBitFields",
        {.headerSize = 108, .width = 2, .height = 1, .bitCount = 16, .masks = {0xF800, 0x07E0, 0x001F},
         .bits = Rows({Words({0x7C00, 0x001F})})},
        2, 1, {kRed, kBlue});
    // Red, green / blue, white.
    const Bytes bottom = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, top = {0, 0, 0xFF, 0, 0xFF, 0};
    add("TwentyFourBitsBottomUp", {.width = 2, .height = 2, .bitCount = 24, .bits = Rows({bottom, top})}, 2, 2,
        {kRed, kGreen, kBlue, kWhite});
    add("TwentyFourBitsTopDown", {.width = 2, .height = -2, .bitCount = 24, .bits = Rows({top, bottom})}, 2, 2,
        {kRed, kGreen, kBlue, kWhite});
    add("TwentyFourBitsSkipTheirSuggestedColours",
        {.width = 2, .height = 1, .bitCount = 24, .used = 2, .table = Table({0x123456, 0x654321}),
         .bits = Rows({top})},
        2, 1, {kRed, kGreen});
    add("ThirtyTwoBitsKeepTheirFourthByteAsAlpha",
        {.width = 2, .height = 1, .bitCount = 32, .bits = Rows({{1, 2, 3, 0x80, 0x10, 0x20, 0x30, 0}})}, 2, 1,
        {0x80030201, 0x00302010})
        .alphaIsData = true;
    add("ThirtyTwoBitFieldsWithAnAlphaMaskInALaterHeader",
        {.headerSize = 124, .width = 1, .height = 1, .bitCount = 32, .compression = kBitFields,
         .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, .bits = {1, 2, 3, 0x40}},
        1, 1, {0x40010203})
        .alphaIsData = true;
    add("ThirtyTwoBitFieldsWithoutAlphaAreOpaque",
        {.width = 1, .height = 1, .bitCount = 32, .compression = kBitFields,
         .masks = {0x00FF0000, 0x0000FF00, 0x000000FF}, .bits = {1, 2, 3, 0x12}},
        1, 1, {0xFF030201});
    // Red 1023, green 512, blue 0 of 10 bits.
    add("ThirtyTwoBitFieldsOf101010",
        {.width = 1, .height = 1, .bitCount = 32, .compression = kBitFields,
         .masks = {0x3FF00000, 0x000FFC00, 0x000003FF}, .bits = Longs({(1023u << 20) | (512u << 10)})},
        1, 1, {0xFFFF8000});
    add("AlphaBitFieldsAfterAnInfoHeader",
        {.width = 2, .height = 1, .bitCount = 16, .compression = kAlphaBitFields,
         .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}, .bits = Rows({Words({0xFC00, 0x001F})})},
        2, 1, {kRed, 0x000000FF})
        .alphaIsData = true;
    {
        std::vector<uint32_t> colours(16, 0x808080);
        colours[1] = 0xFF0000;
        colours[15] = 0x00FF00;
        add("CoreHeaderTakesThreeByteColours",
            {.headerSize = 12, .width = 2, .height = 1, .bitCount = 4, .table = Table(colours, true),
             .bits = Rows({{0x1F}})},
            2, 1, {kRed, kGreen});
    }
    add("CoreHeaderTwentyFourBits", {.headerSize = 12, .width = 2, .height = 2, .bitCount = 24, .bits = Rows({bottom, top})},
        2, 2, {kRed, kGreen, kBlue, kWhite});
    // Entries 2 and 0 of the palette, then one past it, then one past the table.
    add("PaletteIndexesInTheTable",
        {.width = 4, .height = 1, .bitCount = 8, .used = 3, .table = Words({2, 0, 7}), .bits = Rows({{0, 1, 2, 3}})},
        4, 1, {kBlue, kRed, kBlack, kBlack})
        .use = ColourUse::Palette;

    // Colours 1 red, 2 green, 3 blue. Bottom row: a run of two, then an
    // absolute run of three (padded), its last past the row's end; middle: a
    // delta right by one, one pixel, the end of the line; top: a run of six,
    // two of them past the end; the end of the bitmap.
    const Bytes rleTable = Table({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
    add("RunLength8",
        {.width = 4, .height = 3, .bitCount = 8, .compression = kRle8, .used = 4, .table = rleTable,
         .bits = {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 0, 6, 3, 0, 1, 9, 9}},
        4, 3, {kBlue, kBlue, kBlue, kBlue, kSkipped, kGreen, kSkipped, kSkipped, kRed, kRed, kGreen, kBlue});
    add("RunLength8DeltaUpLeavesRowsSkipped",
        {.width = 3, .height = 3, .bitCount = 8, .compression = kRle8, .used = 4, .table = rleTable,
         .bits = {1, 1, 0, 2, 1, 1, 1, 2, 0, 1}},
        3, 3, {kSkipped, kSkipped, kSkipped, kSkipped, kSkipped, kGreen, kRed, kSkipped, kSkipped});
    add("RunLength8EndingEarlyLeavesTheRestSkipped",
        {.width = 2, .height = 2, .bitCount = 8, .compression = kRle8, .used = 4, .table = rleTable, .bits = {2, 1, 0}},
        2, 2, {kSkipped, kSkipped, kRed, kRed});
    // Bottom: a run of five alternating 1 and 2. Top: an absolute run of
    // three nibbles (two bytes), then one of five (three bytes and a pad)
    // whose last three are past the end.
    add("RunLength4",
        {.width = 5, .height = 2, .bitCount = 4, .compression = kRle4, .used = 4, .table = rleTable,
         .bits = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 5, 0x12, 0x31, 0x20, 0, 0, 1}},
        5, 2, {kBlue, kRed, kGreen, kRed, kGreen, kRed, kGreen, kRed, kGreen, kRed});

    // Whole files: a PNG with alpha keeps it straight, one without is
    // opaque; a JPEG is opaque.
    QImage withAlpha(3, 2, QImage::Format_ARGB32);
    const std::vector<uint32_t> alphaPixels = {0x80FF0000, kGreen, kBlue, 0x00000000, kWhite, 0x40102030};
    for (int i = 0; i < 6; ++i) withAlpha.setPixel(i % 3, i / 3, alphaPixels[static_cast<size_t>(i)]);
    add("PngWithAlpha", {.width = 3, .height = 2, .compression = kPng, .bits = Encoded(withAlpha, "PNG")}, 3, 2,
        alphaPixels)
        .alphaIsData = true;
    QImage opaque(2, 2, QImage::Format_RGB32);
    for (int i = 0; i < 4; ++i) opaque.setPixel(i % 2, i / 2, std::vector<uint32_t>{kRed, kGreen, kBlue, kWhite}[static_cast<size_t>(i)]);
    add("PngOpaqueOfANegativeHeight",
        {.width = 2, .height = -2, .bitCount = 24, .compression = kPng, .bits = Encoded(opaque, "PNG")}, 2, 2,
        {kRed, kGreen, kBlue, kWhite});
    QImage flat(8, 8, QImage::Format_RGB32);
    flat.fill(0xFF3060C0);
    add("Jpeg", {.width = 8, .height = 8, .compression = kJpeg, .bits = Encoded(flat, "JPEG")}, 8, 8,
        std::vector<uint32_t>(64, 0xFF3060C0))
        .tolerance = 4;
    return cases;
}

::testing::AssertionResult Matches(const Case& c, const Dib& d)
{
    if (d.pixels.format() != QImage::Format_ARGB32 || d.Width() != c.width || d.Height() != c.height)
        return ::testing::AssertionFailure() << "format " << d.pixels.format() << ", " << d.Width() << " x " << d.Height();
    if (d.alphaIsData != c.alphaIsData) return ::testing::AssertionFailure() << "alphaIsData " << d.alphaIsData;
    if (d.monochrome != !c.mono.empty() || d.bits != c.mono)
        return ::testing::AssertionFailure() << "monochrome " << d.monochrome << ", " << d.bits.size() << " bits";
    const std::vector<uint32_t> got = PixelsOf(d.pixels);
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((got[i] >> shift) & 0xFF), b = static_cast<int>((c.pixels[i] >> shift) & 0xFF);
            if (std::abs(a - b) > c.tolerance)
                return ::testing::AssertionFailure() << "pixels " << Hex(got) << "\nwanted " << Hex(c.pixels);
        }
    return ::testing::AssertionSuccess();
}

// Sound: the size the header gives, whole pixels of the one format, bits
// only for a monochrome bitmap.
::testing::AssertionResult Sound(const Case& c, const Dib& d)
{
    if (d.pixels.format() != QImage::Format_ARGB32 || d.Width() != c.width || d.Height() != c.height ||
        d.bits.size() != (d.monochrome ? static_cast<size_t>(c.width) * c.height : 0))
        return ::testing::AssertionFailure() << d.Width() << " x " << d.Height() << ", " << d.bits.size() << " bits";
    return ::testing::AssertionSuccess();
}

TEST(MetafileDibs, EveryDepthAndCodingGivesItsPixelsPackedOrApart)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Exact packed(Packed(c.dib)), info(Info(c.dib)), bits(c.dib.bits);
        Dib fromPacked, fromParts;
        ASSERT_TRUE(ReadPackedDib(packed.data.get(), packed.size, c.use, kPalette, fromPacked));
        EXPECT_TRUE(Matches(c, fromPacked));
        ASSERT_TRUE(ReadDib(info.data.get(), info.size, bits.data.get(), bits.size, c.use, kPalette, fromParts));
        EXPECT_TRUE(Matches(c, fromParts));
    }
}

TEST(MetafileDibs, ABitmapCutAnywhereIsRefusedOrReadWithinItsBytes)
{
    // The toolkit's decoders report a damaged PNG or JPEG on the terminal
    // of their own accord; that is not this reader's.
    support::StderrCapture quiet;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Bytes whole = Packed(c.dib), info = Info(c.dib);
        for (size_t length = 0; length < whole.size(); ++length) {
            const Exact cut(whole, length);
            Dib d;
            if (ReadPackedDib(cut.data.get(), cut.size, c.use, kPalette, d)) {
                EXPECT_TRUE(Sound(c, d)) << length;
            }
        }
        const Exact fullInfo(info);
        for (size_t length = 0; length < c.dib.bits.size(); ++length) {
            const Exact cut(c.dib.bits, length);
            Dib d;
            const bool read = ReadDib(fullInfo.data.get(), fullInfo.size, cut.data.get(), cut.size, c.use, kPalette, d);
            // Uncompressed rows must all be there; run-length bits may end early.
            if (c.dib.compression == kRle8 || c.dib.compression == kRle4) {
                EXPECT_TRUE(read && Sound(c, d)) << length;
            } else if (c.dib.compression != kPng && c.dib.compression != kJpeg) {
                EXPECT_FALSE(read) << length;
            } else if (read) {
                EXPECT_TRUE(Sound(c, d)) << length;
            }
        }
        for (size_t length = 0; length < info.size(); ++length) {
            const Exact cut(info, length), bits(c.dib.bits);
            Dib d;
            EXPECT_FALSE(ReadDib(cut.data.get(), cut.size, bits.data.get(), bits.size, c.use, kPalette, d)) << length;
        }
    }
}

struct Refusal {
    const char* name;
    Bytes packed;
    ColourUse use = ColourUse::Rgb;
};

std::vector<Refusal> Refusals()
{
    const DibSpec plain = {.width = 2, .height = 2, .bitCount = 24, .bits = Bytes(16, 0x40)};
    const auto with = [&](auto change) {
        DibSpec s = plain;
        change(s);
        return Packed(s);
    };
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(0xFF808080);
    const Bytes png = Encoded(picture, "PNG"), jpeg = Encoded(picture, "JPEG");
    const std::string svgText = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>"
                                "<rect width='4' height='4' fill='red'/></svg>";
    const Bytes svg(svgText.begin(), svgText.end());
    const Bytes gif = support::GifFile(4, 4, {{0, 0, 255}}, [](uint32_t, uint32_t) { return uint8_t{0}; });
    const auto file = [&](uint32_t compression, const Bytes& bits, int32_t w = 4, int32_t h = 4) {
        return Packed({.width = w, .height = h, .compression = compression, .bits = bits});
    };
    Bytes cutHeader = Packed(plain);
    cutHeader.resize(30);
    return {
        {"HeaderPastTheBytes", cutHeader},
        {"UnknownHeaderSize", with([](DibSpec& s) { s.headerSize = 64; })},
        {"ZeroWidth", with([](DibSpec& s) { s.width = 0; })},
        {"NegativeWidth", with([](DibSpec& s) { s.width = -2; })},
        {"ZeroHeight", with([](DibSpec& s) { s.height = 0; })},
        {"TwoPlanes", with([](DibSpec& s) { s.planes = 2; })},
        {"NoBitsAPixel", with([](DibSpec& s) { s.bitCount = 0; })},
        {"TwoBitsAPixel", with([](DibSpec& s) { s.bitCount = 2; })},
        {"UnknownCompression", with([](DibSpec& s) { s.compression = 7; })},
        {"MorePixelsThanAllowed", with([](DibSpec& s) { s.width = 8192, s.height = 8192; })},
        {"TheLargestBitmapInFewBytes", with([](DibSpec& s) { s.width = 8192, s.height = 4096; })},
        {"OneRowPastTheLimit", with([](DibSpec& s) { s.width = static_cast<int32_t>(kMaxBitmapPixels + 1), s.height = 1; })},
        {"ALastRowMissingAByte", with([](DibSpec& s) { s.bits.resize(15); })},
        {"TableOfClaimedEntriesMissing",
         with([](DibSpec& s) { s.bitCount = 8, s.used = 200, s.table = Table({0, 0, 0}), s.bits = Bytes(8, 0); })},
        {"SuggestedColoursPastTheBytes", with([](DibSpec& s) { s.used = 1000; })},
        {"BitFieldsWithoutTheirMasks",
         with([](DibSpec& s) { s.bitCount = 32, s.compression = kBitFields, s.bits.clear(); })},
        {"BitFieldsOf24Bits", with([](DibSpec& s) { s.compression = kBitFields, s.masks = {0xFF0000, 0xFF00, 0xFF}; })},
        {"AMaskWithAGap",
         with([](DibSpec& s) { s.bitCount = 16, s.compression = kBitFields, s.masks = {0xF0F0, 0x0F00, 0x000F}; })},
        {"RunLength8OfFourBits", with([](DibSpec& s) { s.bitCount = 4, s.compression = kRle8, s.bits = {0, 1}; })},
        {"RunLength4OfEightBits", with([](DibSpec& s) { s.bitCount = 8, s.compression = kRle4, s.bits = {0, 1}; })},
        {"RunLengthTopDown",
         with([](DibSpec& s) { s.height = -2, s.bitCount = 8, s.compression = kRle8, s.bits = {2, 0, 0, 1}; })},
        {"RunLengthOfTooManyPixels",
         with([](DibSpec& s) { s.width = 8192, s.height = 8192, s.bitCount = 8, s.compression = kRle8, s.bits = {0, 1}; })},
        {"AColourUseOfNeither", Packed(plain), static_cast<ColourUse>(2)},
        {"PngOfAnotherSize", file(kPng, png, 4, 5)},
        {"PngNamedJpeg", file(kJpeg, png)},
        {"JpegNamedPng", file(kPng, jpeg)},
        {"SvgNamedPng", file(kPng, svg)},
        {"SvgNamedJpeg", file(kJpeg, svg)},
        {"GifNamedPng", file(kPng, gif)},
        {"GifNamedJpeg", file(kJpeg, gif)},
        {"NothingNamedPng", file(kPng, {})},
    };
}

TEST(MetafileDibs, UnsoundBitmapsAreRefusedSilently)
{
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        const Exact packed(r.packed);
        support::StderrCapture err;
        Dib d;
        EXPECT_FALSE(ReadPackedDib(packed.data.get(), packed.size, r.use, kPalette, d));
        EXPECT_TRUE(d.pixels.isNull());
        EXPECT_EQ(err.Text(), "");
    }
}

// An SVG reader that took these bytes would open the FIFO its picture names
// and wait there for a writer.
TEST(MetafileDibs, AnSvgGivenAsAFileIsNeverReadAsSvg)
{
    support::TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << "cannot make a FIFO in " << dir.Path();
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                             "width='4' height='4'><image width='4' height='4' xlink:href='" +
                             fifo + "'/></svg>";
    for (uint32_t compression : {kPng, kJpeg}) {
        const Bytes packed = Packed({.width = 4, .height = 4, .compression = compression, .bits = Bytes(text.begin(), text.end())});
        auto read = std::async(std::launch::async, [&] {
            Dib d;
            return ReadPackedDib(packed.data(), packed.size(), ColourUse::Rgb, {}, d);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the reader go, so that the test ends.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "the bitmap's bytes were read as SVG";
        }
        EXPECT_FALSE(read.get()) << compression;
    }
}

void PutBigEndian32(Bytes& b, uint32_t v)
{
    for (int k = 3; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

void PngChunk(Bytes& file, const char* type, const QByteArray& data)
{
    PutBigEndian32(file, static_cast<uint32_t>(data.size()));
    const size_t from = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = from; i < file.size(); ++i) {
        crc ^= file[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    PutBigEndian32(file, ~crc);
}

// A PNG of 16-bit red, green, blue and alpha, every byte 0x5A: the first
// row as it stands, each other row the same as the row above.
Bytes FlatPng16(uint32_t w, uint32_t h)
{
    const size_t row = 1 + size_t{w} * 8;
    QByteArray raw(static_cast<qsizetype>(row * h), '\0');
    std::memset(raw.data() + 1, 0x5A, row - 1);
    for (uint32_t y = 1; y < h; ++y) raw[static_cast<qsizetype>(y * row)] = 2;  // "up"
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBigEndian32(header, w);
    PutBigEndian32(header, h);
    header.insert(header.end(), {16, 6, 0, 0, 0});
    PngChunk(file, "IHDR", QByteArray(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size())));
    // qCompress puts the length in front of the zlib stream.
    PngChunk(file, "IDAT", qCompress(raw, 1).mid(4));
    PngChunk(file, "IEND", {});
    return file;
}

// A PNG of 16 bits a channel decodes at 8 bytes a pixel: past the
// toolkit's own default limit on a picture (128 MiB) well before the most
// pixels a bitmap may have, and still read.
TEST(MetafileDibs, APngPastTheToolkitsDefaultLimitIsRead)
{
    const int w = 4096, h = 4128;
    static_assert(uint64_t{w} * h <= kMaxBitmapPixels && uint64_t{w} * h * 8 >= (uint64_t{129} << 20));
    const Bytes packed = Packed({.width = w, .height = h, .compression = kPng, .bits = FlatPng16(w, h)});
    Dib d;
    ASSERT_TRUE(ReadPackedDib(packed.data(), packed.size(), ColourUse::Rgb, {}, d));
    EXPECT_EQ(d.Width(), w);
    EXPECT_EQ(d.Height(), h);
    EXPECT_EQ(d.pixels.pixel(w - 1, h - 1), 0x5A5A5A5Au);
    EXPECT_TRUE(d.alphaIsData);
}

// A device-dependent bitmap: type, width, height, bytes a row, planes, bits
// a pixel, four bytes of no use, the rows top first.
Bytes Bitmap16(int16_t w, int16_t h, int16_t widthBytes, uint8_t planes, uint8_t bits, const Bytes& rows)
{
    Bytes b;
    Put(b, 0, 2);
    Put(b, static_cast<uint16_t>(w), 2);
    Put(b, static_cast<uint16_t>(h), 2);
    Put(b, static_cast<uint16_t>(widthBytes), 2);
    b.insert(b.end(), {planes, bits, 0, 0, 0, 0});
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

TEST(MetafileDibs, DeviceDependentBitmapsOfOneAnd24Bits)
{
    struct Bitmap {
        const char* name;
        Bytes data;
        Case want;
    };
    const std::vector<Bitmap> bitmaps = {
        {"OneBitIsWhiteWhereSet", Bitmap16(10, 2, 2, 1, 1, {0xC0, 0x40, 0x00, 0xFF}),
         {.name = "", .width = 10, .height = 2,
          .pixels = {kWhite, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite,
                     kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite, kWhite},
          .mono = {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}}},
        // Rows of seven bytes: one past the pixels.
        {"TwentyFourBitsTopRowFirst",
         Bitmap16(2, 2, 7, 1, 24, {0, 0, 0xFF, 0, 0xFF, 0, 9, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 9}),
         {.name = "", .width = 2, .height = 2, .pixels = {kRed, kGreen, kBlue, kWhite}}},
        {"ThirtyTwoBitsAreOpaque", Bitmap16(1, 1, 4, 1, 32, {0, 0xFF, 0, 0x12}),
         {.name = "", .width = 1, .height = 1, .pixels = {kGreen}}},
    };
    for (const Bitmap& b : bitmaps) {
        SCOPED_TRACE(b.name);
        const Exact exact(b.data);
        Dib d;
        ASSERT_TRUE(ReadBitmap16(exact.data.get(), exact.size, d));
        EXPECT_TRUE(Matches(b.want, d));
        for (size_t length = 0; length < b.data.size(); ++length) {
            const Exact cut(b.data, length);
            EXPECT_FALSE(ReadBitmap16(cut.data.get(), cut.size, d)) << length;
        }
    }

    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"RowsNarrowerThanThePixels", Bitmap16(10, 1, 1, 1, 1, Bytes(4, 0))},
        {"TwoPlanes", Bitmap16(1, 1, 4, 2, 24, Bytes(4, 0))},
        {"EightBits", Bitmap16(1, 1, 2, 1, 8, Bytes(2, 0))},
        {"ZeroWidth", Bitmap16(0, 1, 2, 1, 1, Bytes(2, 0))},
        {"NegativeHeight", Bitmap16(1, -1, 2, 1, 1, Bytes(2, 0))},
        {"TooManyPixels", Bitmap16(32767, 32767, 4096, 1, 1, Bytes(64, 0))},
    };
    for (const auto& [name, data] : refused) {
        const Exact exact(data);
        Dib d;
        EXPECT_FALSE(ReadBitmap16(exact.data.get(), exact.size, d)) << name;
    }
}

} // namespace
