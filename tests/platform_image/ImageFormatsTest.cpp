// The picture formats beyond the common ones: icons and cursors, PBM, PGM
// and PPM, bitmaps without their file header, DDS, Radiance HDR and PFM.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/TextureFiles.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/image/Image.h"
#include "support/HeapWatch.h"
#include "support/ImageFileWriter.h"
#include "support/MetafileWriter.h"

using namespace image;
using support::Bytes;

namespace {

using Bgra = std::array<uint8_t, 4>;

// Six colours of 8-bit channels, in bands across a 5 x 3 picture.
Bgra Rich(uint32_t x, uint32_t y)
{
    // Index (x + 2y) % 6, so each row starts two colours later: at (4, 1) it is 6 % 6 = 0. The
    // alphas include 0, 44 and 128 as well as 255.
    static const Bgra c[6] = {{10, 20, 30, 255}, {200, 100, 50, 128}, {0, 255, 0, 255},
                              {255, 0, 255, 0},  {77, 66, 55, 44},    {128, 128, 128, 255}};
    return c[(x + 2 * y) % 6];
}
std::array<uint8_t, 3> RichColour(uint32_t x, uint32_t y)
{
    const Bgra c = Rich(x, y);
    return {c[0], c[1], c[2]};
}
Bgra RichOpaque(uint32_t x, uint32_t y)
{
    Bgra c = Rich(x, y);
    c[3] = 255;
    return c;
}
// Channels of 0 and 255 only, which every depth holds exactly.
Bgra Pure(uint32_t x, uint32_t y)
{
    static const Bgra c[5] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    // Five colours instead of six, so the rows of a 5 x 3 picture start at colours 0, 2 and 4.
    return c[(x + 2 * y) % 5];
}
std::array<uint8_t, 3> PureColour(uint32_t x, uint32_t y)
{
    const Bgra c = Pure(x, y);
    return {c[0], c[1], c[2]};
}
Bgra GreyOf(uint32_t x, uint32_t y)
{
    // The expected grey is Rich's second channel, green in BGRA order, made opaque.
    const uint8_t g = Rich(x, y)[1];
    return {g, g, g, 255};
}
Bgra BlackOrWhite(uint32_t x, uint32_t y)
{
    // Thresholded at 128: greens 100 and 66 turn black, green 128 turns white.
    const uint8_t v = Rich(x, y)[1] < 128 ? 0 : 255;
    return {v, v, v, 255};
}
// An icon's pixels are opaque or clear, and black where clear, as icons are
// drawn.
Bgra IconPixel(uint32_t x, uint32_t y)
{
    const Bgra c = Rich(x, y);
    // Only fully opaque colours survive; {200, 100, 50, 128} becomes {0, 0, 0, 0}.
    return c[3] == 255 ? c : Bgra{0, 0, 0, 0};
}

// DXT fixtures, 5 x 3: two blocks side by side. The first block shows its
// four colours by column, the second its colours by row (only its first
// column is in the picture).
constexpr uint8_t kByColumn = 0xE4, kByRow[4] = {0x00, 0x55, 0xAA, 0xFF};
// A DXT colour block of 8 bytes: both 5:6:5 colours little-endian, then one byte of four 2-bit
// indexes per row, lowest bits leftmost. 0xE4 gives indexes 0, 1, 2, 3 across each row; kByRow
// gives row r the index r throughout.
Bytes ColourBlock(uint16_t c0, uint16_t c1, bool byColumn)
{
    Bytes b = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
               static_cast<uint8_t>(c1 >> 8)};
    for (int row = 0; row < 4; ++row) b.push_back(byColumn ? kByColumn : kByRow[row]);
    return b;
}
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The texel of a 5 x 3 DXT fixture from the two blocks' colour tables.
support::BgraFn FromBlocks(std::array<Bgra, 4> first, std::array<Bgra, 4> second)
{
    // Columns 0 to 3 take the first block's index by column; column 4 is the second block's column
    // 0, whose index equals the row, hence second[y].
    return [=](uint32_t x, uint32_t y) { return x < 4 ? first[x] : second[y]; };
}
// Alpha laid over the colour texels, from the pixel's place in its block.
support::BgraFn WithAlpha(support::BgraFn colour, std::array<uint8_t, 16> alphaByTexel)
{
    return [=](uint32_t x, uint32_t y) {
        Bgra c = colour(x, y);
        // The pixel's place within its 4 x 4 block, row by row: (4, 2) is texel 2 * 4 + 0 = 8.
        c[3] = alphaByTexel[y * 4 + x % 4];
        return c;
    };
}

// BGRA order, so red holds 255 in its third channel and blue in its first.
constexpr Bgra kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kRed{0, 0, 255, 255}, kBlue{255, 0, 0, 255};

// RGBE pixels and what they show: mantissas scaled by 2^(exponent - 136),
// clamped to 0..1.
const std::array<uint8_t, 4> kRgbe[5] = {{128, 64, 0, 129}, {32, 16, 8, 131}, {200, 100, 50, 150}, {0, 0, 0, 0},
                                        {128, 128, 128, 128}};
// Worked through: {128, 64, 0, 129} scales by 2^-7 to red 1.0, green 0.5, blue 0, shown as 255,
// 128, 0; exponent 150 saturates every channel; exponent 0 gives black.
const Bgra kRgbeShown[5] = {{0, 128, 255, 255}, {64, 128, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255},
                            {128, 128, 128, 255}};
std::vector<std::array<uint8_t, 4>> RgbeRows(uint32_t w, uint32_t h)
{
    std::vector<std::array<uint8_t, 4>> v;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) v.push_back(kRgbe[(x / 2 + y) % 5]);
    return v;
}
Bgra RgbeShown(uint32_t x, uint32_t y) { return kRgbeShown[(x / 2 + y) % 5]; }

// PFM values and what they show.
const float kFloats[6] = {0.f, 0.5f, 1.f, 2.f, -1.f, 0.25f};
// Each float times 255, rounded and clamped: 0.5 gives 127.5, shown 128; 0.25 gives 63.75, shown
// 64; 2 and -1 clamp to 255 and 0.
const uint8_t kFloatsShown[6] = {0, 128, 255, 255, 0, 64};

// A fixture file with its expected format, size and pixels; the decoding test and the cut-short
// test both run over every case.
struct FormatCase {
    const char* what;
    Bytes file;
    FileFormat format;
    uint32_t w, h;
    support::BgraFn expected;
};

std::vector<FormatCase> FormatCases()
{
    // Masks in red, green, blue, alpha order. The 32-bit case without alpha swaps the red and blue
    // masks, yet both cases expect Rich's colours, so channels are expected to be placed by mask.
    const std::array<uint32_t, 4> argb = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // First block, white over black: four colours, the thirds being 170 and 85. Second block,
    // 5:6:5 red over blue: thirds {85, 0, 170} and {170, 0, 85} in BGRA.
    const auto dxt1 = ColourBlock(0xFFFF, 0x0000, true) + ColourBlock(0xF800, 0x001F, false);
    // First colour 0 not above second 0xFFFF: black, white, their midpoint 127 and transparent
    // black.
    const auto dxt1Clear = ColourBlock(0x0000, 0xFFFF, true) + ColourBlock(0x0000, 0xFFFF, false);
    const auto fourColours = FromBlocks({kWhite, kBlack, {170, 170, 170, 255}, {85, 85, 85, 255}},
                                        {kRed, kBlue, {85, 0, 170, 255}, {170, 0, 85, 255}});
    // With the first colour not above the second, DXT1 has three colours
    // and transparent black; DXT3 and DXT5 always four.
    const auto threeColours = FromBlocks({kBlack, kWhite, {127, 127, 127, 255}, {0, 0, 0, 0}},
                                         {kBlack, kWhite, {127, 127, 127, 255}, {0, 0, 0, 0}});
    // The same endpoints in DXT3 and DXT5 blocks: indexes 2 and 3 sit one third and two thirds of
    // the way to white, 85 and 170.
    const auto fourNotAbove = FromBlocks({kBlack, kWhite, {85, 85, 85, 255}, {170, 170, 170, 255}},
                                         {kBlack, kWhite, {85, 85, 85, 255}, {170, 170, 170, 255}});
    // DXT3 alpha, 4 bits per texel, low nibble first: texel i gets i, and i * 17 scales 15 to 255.
    const Bytes nibbles = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    std::array<uint8_t, 16> sixteenths{}, modEight{};
    for (int i = 0; i < 16; ++i) sixteenths[i] = static_cast<uint8_t>(i * 17), modEight[i] = static_cast<uint8_t>(i % 8);
    // DXT5 alpha endpoints: 255 above 0 selects eight levels, 0 not above 255 selects six plus
    // fixed 0 and 255; both blocks give texel i the index i % 8.
    const Bytes eightLevels = Bytes{255, 0} + support::AlphaIndexes(modEight);
    const Bytes sixLevels = Bytes{0, 255} + support::AlphaIndexes(modEight);
    std::array<uint8_t, 16> eightShown{}, sixShown{};
    for (int i = 0; i < 16; ++i) {
        // Eight levels: index k from 2 to 7 is (8 - k) * 255 / 7 truncated, e.g. 6 * 255 / 7 =
        // 218.6, shown 218. Six levels: k from 2 to 5 is (k - 1) * 51, then 6 is 0 and 7 is 255.
        eightShown[i] = std::array<uint8_t, 8>{255, 0, 218, 182, 145, 109, 72, 36}[i % 8];
        sixShown[i] = std::array<uint8_t, 8>{0, 255, 51, 102, 153, 204, 0, 255}[i % 8];
    }
    std::vector<float> colourFloats, greyFloats;
    // 45 floats for 5 x 3 pixels of three channels, cycling through kFloats; 15 for the grey file.
    for (uint32_t i = 0; i < 5 * 3 * 3; ++i) colourFloats.push_back(kFloats[i % 6]);
    for (uint32_t i = 0; i < 5 * 3; ++i) greyFloats.push_back(kFloats[i % 6]);
    // Stored from the bottom row up: pixel (x, y) is value (2 - y) * 5 + x.
    const auto colourFloatsShown = [](uint32_t x, uint32_t y) {
        // Each pixel stores red, green, blue, so blue is value i + 2. At (0, 2) the index is 0:
        // red 0, green 128, blue 255.
        const uint32_t i = ((2 - y) * 5 + x) * 3;
        return Bgra{kFloatsShown[(i + 2) % 6], kFloatsShown[(i + 1) % 6], kFloatsShown[i % 6], 255};
    };
    const auto greyFloatsShown = [](uint32_t x, uint32_t y) {
        const uint8_t v = kFloatsShown[((2 - y) * 5 + x) % 6];
        return Bgra{v, v, v, 255};
    };
    std::vector<std::array<uint8_t, 4>> upward;  // stored bottom row first
    // Rows y = 2, 1, 0 of the 9 x 3 pattern, so a decoder that honours +Y restores RgbeShown. The
    // packed cases are 9 wide, inside the 8 to 32767 widths where Radiance scanline packing
    // applies.
    for (uint32_t y = 3; y-- > 0;)
        for (uint32_t x = 0; x < 9; ++x) upward.push_back(RgbeRows(9, 3)[y * 9 + x]);

    return {
        {"icon with alpha", support::IconFile(1, 5, 3, IconPixel), FileFormat::Ico, 5, 3, IconPixel},
        {"cursor", support::IconFile(2, 5, 3, IconPixel), FileFormat::Cur, 5, 3, IconPixel},
        {"PBM as text", support::PnmFile('1', 5, 3, 1, RichColour), FileFormat::Pnm, 5, 3, BlackOrWhite},
        {"PBM", support::PnmFile('4', 5, 3, 1, RichColour), FileFormat::Pnm, 5, 3, BlackOrWhite},
        {"PGM as text", support::PnmFile('2', 5, 3, 255, RichColour), FileFormat::Pnm, 5, 3, GreyOf},
        {"PGM", support::PnmFile('5', 5, 3, 255, RichColour), FileFormat::Pnm, 5, 3, GreyOf},
        {"PGM of 16 bits", support::PnmFile('5', 5, 3, 65535, RichColour), FileFormat::Pnm, 5, 3, GreyOf},
        {"PPM as text", support::PnmFile('3', 5, 3, 255, RichColour), FileFormat::Pnm, 5, 3, RichOpaque},
        {"PPM", support::PnmFile('6', 5, 3, 255, RichColour), FileFormat::Pnm, 5, 3, RichOpaque},
        {"PPM of 16 bits", support::PnmFile('6', 5, 3, 65535, RichColour), FileFormat::Pnm, 5, 3, RichOpaque},
        {"DIB", support::DibFile(5, 3, RichColour), FileFormat::Dib, 5, 3, RichOpaque},
        {"DDS, 32 bits with alpha", support::DdsFile(5, 3, support::kDdsRgb | support::kDdsAlphaPixels, 32, argb, Rich),
         FileFormat::Dds, 5, 3, Rich},
        {"DDS, 32 bits without alpha", support::DdsFile(5, 3, support::kDdsRgb, 32, {0xFF, 0xFF00, 0xFF0000, 0}, Rich),
         FileFormat::Dds, 5, 3, RichOpaque},
        {"DDS, 24 bits", support::DdsFile(5, 3, support::kDdsRgb, 24, {argb[0], argb[1], argb[2], 0}, Rich),
         FileFormat::Dds, 5, 3, RichOpaque},
        {"DDS, 5:6:5", support::DdsFile(5, 3, support::kDdsRgb, 16, {0xF800, 0x07E0, 0x001F, 0}, Pure),
         FileFormat::Dds, 5, 3, Pure},
        {"DDS, grey and alpha",
         support::DdsFile(5, 3, support::kDdsLuminance | support::kDdsAlphaPixels, 16, {0xFF, 0, 0, 0xFF00},
                          [](uint32_t x, uint32_t y) { return Bgra{0, 0, GreyOf(x, y)[0], Rich(x, y)[3]}; }),
         FileFormat::Dds, 5, 3, [](uint32_t x, uint32_t y) { return Bgra{GreyOf(x, y)[0], GreyOf(x, y)[0], GreyOf(x, y)[0], Rich(x, y)[3]}; }},
        {"DDS, alpha alone", support::DdsFile(5, 3, support::kDdsAlphaOnly, 8, {0, 0, 0, 0xFF}, Rich), FileFormat::Dds,
         5, 3, [](uint32_t x, uint32_t y) { return Bgra{0, 0, 0, Rich(x, y)[3]}; }},
        {"DXT1", support::DdsBlocksFile(5, 3, "DXT1", dxt1), FileFormat::Dds, 5, 3, fourColours},
        {"DXT1 with transparent black", support::DdsBlocksFile(5, 3, "DXT1", dxt1Clear), FileFormat::Dds, 5, 3,
         threeColours},
        {"DXT3", support::DdsBlocksFile(5, 3, "DXT3", nibbles + ColourBlock(0x0000, 0xFFFF, true) + nibbles + ColourBlock(0x0000, 0xFFFF, false)),
         FileFormat::Dds, 5, 3, WithAlpha(fourNotAbove, sixteenths)},
        {"DXT5, eight alpha levels",
         support::DdsBlocksFile(5, 3, "DXT5", eightLevels + ColourBlock(0x0000, 0xFFFF, true) + eightLevels + ColourBlock(0x0000, 0xFFFF, false)),
         FileFormat::Dds, 5, 3, WithAlpha(fourNotAbove, eightShown)},
        {"DXT5, six alpha levels with 0 and 255",
         support::DdsBlocksFile(5, 3, "DXT5", sixLevels + ColourBlock(0x0000, 0xFFFF, true) + sixLevels + ColourBlock(0x0000, 0xFFFF, false)),
         FileFormat::Dds, 5, 3, WithAlpha(fourNotAbove, sixShown)},
        {"HDR", support::HdrFile("-Y 3 +X 5", 5, RgbeRows(5, 3), false), FileFormat::Hdr, 5, 3, RgbeShown},
        {"HDR, run-length packed", support::HdrFile("-Y 3 +X 9", 9, RgbeRows(9, 3), true), FileFormat::Hdr, 9, 3,
         RgbeShown},
        {"HDR, bottom row first", support::HdrFile("+Y 3 +X 9", 9, upward, true), FileFormat::Hdr, 9, 3, RgbeShown},
        {"PFM, colour, little-endian", support::PfmFile(5, 3, 3, true, colourFloats), FileFormat::Pfm, 5, 3,
         colourFloatsShown},
        {"PFM, grey, big-endian", support::PfmFile(5, 3, 1, false, greyFloats), FileFormat::Pfm, 5, 3,
         greyFloatsShown},
    };
}

// The file in a buffer of its exact size, so that a read past it is caught.
bool DecodeExact(const Bytes& file, size_t size, Picture& out)
{
    // At least one byte is allocated so a size of 0 still has a buffer, while 0 is the size passed
    // on.
    auto copy = std::make_unique<uint8_t[]>(size ? size : 1);
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size), copy.get());
    ImageInfo info;
    const bool header = ReadImageInfo(copy.get(), size, info);
    const bool decoded = DecodeImage(copy.get(), size, out);
    // A picture that decodes must also have a header ReadImageInfo accepts, keeping the two entry
    // points in agreement.
    EXPECT_TRUE(!decoded || header) << "decoded without a readable header";
    return decoded;
}

TEST(ImageFormats, EveryFormatGivesThePixelsOfItsPicture)
{
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectFormat(c.file.data(), c.file.size()), c.format);
        ImageInfo info;
        ASSERT_TRUE(ReadImageInfo(c.file.data(), c.file.size(), info));
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.format, c.format);
        Picture p;
        ASSERT_TRUE(DecodeExact(c.file, c.file.size(), p));
        ASSERT_EQ(p.width, c.w);
        ASSERT_EQ(p.height, c.h);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                // Rows are expected tightly packed, top row first, 4 bytes a pixel: (2, 1) starts
                // at (1 * 5 + 2) * 4 = 28.
                const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * c.w + x) * 4;
                EXPECT_EQ((Bgra{q[0], q[1], q[2], q[3]}), c.expected(x, y)) << "at " << x << ", " << y;
            }
    }
}

TEST(ImageFormats, AFileCutShortIsRefusedWithinItsBytes)
{
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.what);
        Picture whole;
        ASSERT_TRUE(DecodeExact(c.file, c.file.size(), whole));
        // Numbers as text may end early and still be numbers; a file of
        // bytes is refused wherever it is cut.
        const bool text = c.file[0] == 'P' && c.file[1] >= '1' && c.file[1] <= '3';
        // Every prefix from 0 bytes to one short of the whole is decoded; for text PNM the result
        // is not checked. PFM, whose second byte is F, counts as bytes.
        for (size_t n = 0; n < c.file.size(); ++n) {
            Picture p;
            const bool decoded = DecodeExact(c.file, n, p);
            if (!text) {
                EXPECT_FALSE(decoded) << "cut to " << n << " bytes";
            }
        }
    }
}

// A header of each new reader that promises a picture its bytes cannot
// hold: refused, with no allocation near the promised size.
TEST(ImageFormats, AHeaderPromisingMoreThanItsBytesIsRefusedWithoutAllocating)
{
    // Little-endian 32-bit store; sized writes width and height at the offsets each format keeps
    // them.
    const auto put32 = [](Bytes& f, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    const auto sized = [&](const Bytes& file, size_t wAt, size_t hAt, uint32_t w, uint32_t h) {
        Bytes f = file;
        put32(f, wAt, w);
        put32(f, hAt, h);
        return f;
    };
    const auto text = [](const std::string& header) {
        Bytes f(header.begin(), header.end());
        // The header text is followed by 64 filler bytes, far fewer than a 4000 x 4000 picture
        // needs.
        f.insert(f.end(), 64, 0x41);
        return f;
    };
    // DDS keeps width at 16 and height at 12 after its 4-byte magic; the bare bitmap header has
    // them at 4 and 8, and the icon's picture at 22 + 4 and 22 + 8, its height doubled for the
    // mask.
    const Bytes dds = support::DdsFile(2, 2, support::kDdsRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}, Pure);
    const Bytes dxt = support::DdsBlocksFile(2, 2, "DXT5", Bytes(16, 0));
    const Bytes dib = support::DibFile(2, 2, PureColour);
    const Bytes icon = support::IconFile(1, 2, 2, Rich);
    Bytes rle = dib;
    // At offset 14 the bit count becomes 8 and, with byte 16, the compression field becomes 1,
    // run-length packing of 8 bits; offset 32 sets a colour table of one entry.
    put32(rle, 14, 8);  // 8 bits, run-length packed, a colour table of one
    rle[16] = 1;
    put32(rle, 32, 1);
    Bytes manyColours = dib;
    // A colour-table count of 0xFFFFFFFF, far more entries than the file holds.
    put32(manyColours, 32, 0xFFFFFFFF);
    Bytes pngIcon = icon;
    // Cut after the 6-byte directory and its one 16-byte entry, so the picture at offset 22
    // becomes a PNG signature and IHDR chunk.
    pngIcon.resize(22);
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 0, 0x3E, 0x80, 0, 0, 0x3E, 0x80, 8, 6, 0, 0, 0};
    pngIcon.insert(pngIcon.end(), png.begin(), png.end());
    Bytes iconBeyond = icon;
    // Offset 18 of the directory entry is where the picture starts; 100000 lies past the file's
    // end.
    put32(iconBeyond, 18, 100000);

    // Each the fixture's own header at its own size first, which must be read.
    const struct {
        const char* what;
        Bytes sound, oversized;
    } cases[] = {
        {"DDS", dds, sized(dds, 16, 12, 4000, 4000)},
        {"DDS, wider than any picture", dds, sized(dds, 16, 12, 0xFFFFFFFF, 2)},
        {"DXT5", dxt, sized(dxt, 16, 12, 4000, 4000)},
        {"HDR", support::HdrFile("-Y 1 +X 2", 2, RgbeRows(2, 1), false), text("#?RADIANCE\n\n-Y 4000 +X 4000\n")},
        {"HDR, a size past any number", support::HdrFile("-Y 1 +X 2", 2, RgbeRows(2, 1), false),
         text("#?RADIANCE\n\n-Y 99999999999999999999 +X 2\n")},
        {"PFM", support::PfmFile(1, 1, 3, true, {0.f, 0.f, 0.f}), text("PF\n4000 4000\n-1.0\n")},
        {"PPM", support::PnmFile('6', 2, 2, 255, PureColour), text("P6\n4000 4000\n255\n")},
        {"PBM as text", support::PnmFile('1', 2, 2, 1, PureColour), text("P1\n4000 4000\n")},
        {"PGM of 16 bits", support::PnmFile('5', 2, 2, 65535, PureColour), text("P5 4000 4000 65535\n")},
        {"DIB", dib, sized(dib, 4, 8, 4000, static_cast<uint32_t>(-4000))},
        {"DIB, run-length packed", dib, sized(rle, 4, 8, 4000, 4000)},
        {"DIB, a colour table past the end", dib, manyColours},
        {"icon", icon, sized(icon, 22 + 4, 22 + 8, 4000, 8000)},
        {"icon holding a PNG", icon, pngIcon},
        {"icon whose picture lies past the end", icon, iconBeyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        ASSERT_TRUE(DecodeExact(c.sound, c.sound.size(), p));
        // Measured from here, so allocations made while decoding the sound file do not count.
        support::heap::ResetLargest();
        ImageInfo info;
        EXPECT_FALSE(ReadImageInfo(c.oversized.data(), c.oversized.size(), info));
        EXPECT_FALSE(DecodeExact(c.oversized, c.oversized.size(), p));
        // Under 1 MiB, where a 4000 x 4000 picture of 4 bytes a pixel would need 64,000,000 bytes;
        // the 20-digit HDR height exceeds any 64-bit integer.
        EXPECT_LT(support::heap::Largest(), size_t{1} << 20);
    }
}

// The texture loader reads its own formats, which are not the picture
// loader's: no GIF, no icons and no metafiles, but DDS, DIB, HDR, PFM and
// PPM.
TEST(TextureFiles, TheTextureLoaderReadsItsOwnFormats)
{
    const auto gif = Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0,
                           1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    const struct {
        const char* what;
        Bytes file;
        bool readable;
        uint32_t iff;
    } cases[] = {
        {"DDS", support::DdsBlocksFile(5, 3, "DXT1", ColourBlock(0xFFFF, 0, true) + ColourBlock(0xF800, 0x001F, false)),
         true, gfx::IFF_DDS},
        {"PPM", support::PnmFile('6', 5, 3, 255, RichColour), true, gfx::IFF_PPM},
        {"DIB", support::DibFile(5, 3, RichColour), true, gfx::IFF_DIB},
        {"HDR", support::HdrFile("-Y 3 +X 5", 5, RgbeRows(5, 3), false), true, gfx::IFF_HDR},
        {"PFM", support::PfmFile(5, 3, 1, true, std::vector<float>(15, 0.5f)), true, gfx::IFF_PFM},
        {"icon", support::IconFile(1, 5, 3, Rich), false, 0},
        {"cursor", support::IconFile(2, 5, 3, Rich), false, 0},
        {"GIF", gif, false, 0},
        {"WMF", support::WmfWriter(0, 0, 5, 3).Fill({0, 0, 4, 2, {10, 20, 30}}).File(), false, 0},
        {"EMF", support::EmfWriter(5, 3).Fill({0, 0, 4, 2, {10, 20, 30}}).File(), false, 0},
    };
    gfx::FakeDevice device{gfx::PresentParameters{}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gfx::ImageInfo info;
        std::shared_ptr<gfx::Texture> t;
        // The 8 and 4 ask for a texture larger than the 5 x 3 picture with no filter, and the
        // checks below expect the picture copied unscaled into its top-left.
        const HRESULT hr = gfx::CreateTextureFromFileInMemoryEx(
            device, c.file.data(), c.file.size(), 8, 4, 0, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed,
            gfx::IMAGE_FILTER_NONE, gfx::IMAGE_FILTER_NONE, 0, &info, t);
        if (!c.readable) {
            EXPECT_NE(hr, S_OK);
            // For unreadable files, reading the image info must fail too, not only creating the
            // texture.
            EXPECT_NE(gfx::GetImageInfoFromFileInMemory(c.file.data(), c.file.size(), info), S_OK);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        // info describes the file, not the texture: width 5 although 8 was asked for.
        EXPECT_EQ(info.imageFileFormat, c.iff);
        EXPECT_EQ(info.width, 5u);
        Picture p;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), p));
        gfx::LockedRect lr;
        ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), S_OK);
        // Compared with DecodeImage's top row, 5 pixels of 4 bytes; only row 0 is read, so the
        // pitch plays no part.
        EXPECT_EQ(0, std::memcmp(lr.bits, p.bgra.data(), 5 * 4)) << "the top row unscaled";
        // Byte 23 is the alpha of pixel (5, 0), the first texel right of the picture.
        EXPECT_EQ(lr.bits[5 * 4 + 3], 0) << "beyond the picture: transparent black";
        t->UnlockRect(0);
    }
}

} // namespace
