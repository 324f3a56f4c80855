/*
 * Tests the image layer and the texture helpers built on it. The TGA tests build files in memory
 * with TgaHeader and operator+, decode them, and read pixels back through PixelOf. The
 * toolkit-format test does the same for the embedded PNG and GIF and for a JPEG round trip. The
 * last test makes textures from the PNG on a fake device, locks them to read texel bytes, and
 * saves a surface as a JPEG file before reading its info back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/TextureFiles.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/image/Image.h"
#include "support/TempDir.h"

using namespace image;

namespace {

using Bytes = std::vector<uint8_t>;

// A 2 x 1 PNG: opaque red, then blue at half alpha.
const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
                    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F,
                    0x8A, 0x00, 0x00, 0x00, 0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00,
                    0x42, 0x0D, 0x00, 0x0F, 0x7A, 0x03, 0x7E, 0x77, 0xE9, 0x7F, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49,
                    0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// A 1 x 1 GIF of a red pixel.
const Bytes kGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0,
                    1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};

// Builds an 18-byte header with its 16-bit fields little-endian: colour-map length at 5–6, width
// at 12–13, height at 14–15. Every byte not set stays zero, so no image ID follows. For example, w
// = 300 gives b[12] = 0x2C and b[13] = 0x01.
Bytes TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t bits, uint8_t descriptor, uint8_t mapType = 0,
                uint16_t mapLength = 0, uint8_t mapBits = 0)
{
    Bytes b(18, 0);
    b[1] = mapType;
    b[2] = type;
    b[5] = static_cast<uint8_t>(mapLength);
    b[6] = static_cast<uint8_t>(mapLength >> 8);
    b[7] = mapBits;
    b[12] = static_cast<uint8_t>(w);
    b[13] = static_cast<uint8_t>(w >> 8);
    b[14] = static_cast<uint8_t>(h);
    b[15] = static_cast<uint8_t>(h >> 8);
    b[16] = bits;
    b[17] = descriptor;
    return b;
}

// Takes the left side by value and appends to that copy, so chains like header + palette + indices
// build a whole file without changing any operand.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::array<uint8_t, 4> PixelOf(const Picture& p, uint32_t x, uint32_t y)
{
    // Rows are width * 4 bytes with no padding. The size_t cast comes before the multiply so large
    // y * width products do not wrap in 32 bits.
    const uint8_t* q = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}

// Trace of the first case: with descriptor 0 the first stored row {1,2,3},{4,5,6} is the bottom.
// The top-left pixel is therefore the second row's first pixel {7,8,9}, and the bottom-right is
// {4,5,6}. In the run-length case, 0x81 repeats {1,2,3} for two pixels and 0x00 is a raw packet of
// one. In the colour-mapped case, index 1 selects the second map entry {40,50,60}.
TEST(Tga, ReadsEveryKindIntoTopFirstRows)
{
    struct Case {
        const char* what;
        Bytes file;
        std::array<uint8_t, 4> topLeft, bottomRight;
    } cases[] = {
        {"24-bit, bottom rows first", TgaHeader(2, 2, 2, 24, 0) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {7, 8, 9, 255}, {4, 5, 6, 255}},
        {"32-bit with alpha, top first", TgaHeader(2, 2, 2, 32, 0x28) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4}, {13, 14, 15, 16}},
        {"grey", TgaHeader(3, 2, 1, 8, 0x20) + Bytes{9, 200}, {9, 9, 9, 255}, {200, 200, 200, 255}},
        {"16-bit", TgaHeader(2, 1, 1, 16, 0x21) + Bytes{0x1F, 0x80}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {"run-length", TgaHeader(10, 3, 1, 24, 0x20) + Bytes{0x81, 1, 2, 3, 0x00, 4, 5, 6}, {1, 2, 3, 255}, {4, 5, 6, 255}},
        {"colour-mapped", TgaHeader(1, 2, 1, 8, 0x20, 1, 2, 24) + Bytes{10, 20, 30, 40, 50, 60} + Bytes{1, 0},
         {40, 50, 60, 255}, {10, 20, 30, 255}},
        {"right to left", TgaHeader(2, 2, 1, 24, 0x30) + Bytes{1, 2, 3, 4, 5, 6}, {4, 5, 6, 255}, {1, 2, 3, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectFormat(c.file.data(), c.file.size()), FileFormat::Tga) << c.what;
        Picture p;
        ASSERT_TRUE(DecodeImage(c.file.data(), c.file.size(), p)) << c.what;
        EXPECT_EQ(PixelOf(p, 0, 0), c.topLeft) << c.what;
        EXPECT_EQ(PixelOf(p, p.width - 1, p.height - 1), c.bottomRight) << c.what;
    }
}

TEST(Tga, RefusesShortAndUnsoundFiles)
{
    // Each file fails one check. A 2 x 2 24-bit image needs 12 pixel bytes, so 11 are short. A
    // 0x7F raw packet asks for 128 pixels that are not there. Bytes(10, 0) is shorter than the
    // header itself.
    const Bytes cases[] = {
        TgaHeader(2, 2, 2, 24, 0) + Bytes(11, 0),                 // one byte short
        TgaHeader(10, 4, 4, 24, 0) + Bytes{0xFF, 1, 2},           // run cut off
        TgaHeader(10, 300, 300, 32, 0) + Bytes{0x7F},             // raw packet past the end
        TgaHeader(2, 0, 2, 24, 0),                                // no width
        TgaHeader(2, 20000, 2, 24, 0) + Bytes(20000 * 6, 0),      // too wide
        TgaHeader(2, 2, 2, 12, 0) + Bytes(12, 0),                 // no such depth
        TgaHeader(1, 2, 1, 8, 0, 1, 0, 24) + Bytes{0, 0},         // empty colour map
        TgaHeader(5, 2, 1, 8, 0) + Bytes{0, 0},                   // no such type
        Bytes(10, 0),
    };
    for (const Bytes& f : cases) {
        Picture p;
        EXPECT_FALSE(DecodeImage(f.data(), f.size(), p)) << f.size();
    }
    // A colour index outside the map is transparent black.
    const Bytes outside = TgaHeader(1, 1, 1, 8, 0x20, 1, 1, 24) + Bytes{1, 2, 3} + Bytes{7};
    Picture p;
    // Decodes through DecodeTga directly. Index 7 into a one-entry map must still succeed, giving
    // an all-zero pixel rather than a failure.
    ASSERT_TRUE(DecodeTga(outside.data(), outside.size(), p));
    EXPECT_EQ(PixelOf(p, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(Images, ToolkitFormatsDecodeFromMemoryToBgra)
{
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(kPng.data(), kPng.size(), info));
    EXPECT_EQ(info.format, FileFormat::Png);
    EXPECT_EQ(info.width, 2u);
    Picture png;
    ASSERT_TRUE(DecodeImage(kPng.data(), kPng.size(), png));
    // Opaque red reads back as B=0, G=0, R=255; the half-alpha blue keeps alpha 128.
    EXPECT_EQ(PixelOf(png, 0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(PixelOf(png, 1, 0), (std::array<uint8_t, 4>{255, 0, 0, 128}));

    Picture gif;
    ASSERT_TRUE(DecodeImage(kGif.data(), kGif.size(), gif));
    EXPECT_EQ(PixelOf(gif, 0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // JPEG written and read back.
    std::vector<uint8_t> grey(16 * 8 * 4, 0);
    // Sets only B, G and R to 128 in each 4-byte pixel; alpha stays 0.
    for (size_t i = 0; i < grey.size(); i += 4) grey[i] = grey[i + 1] = grey[i + 2] = 128;
    Bytes jpeg;
    // The pitch is 16 * 4 = 64 bytes, exactly one row; 90 is the quality argument.
    ASSERT_TRUE(EncodeJpeg(grey.data(), 16, 8, 16 * 4, 90, jpeg));
    EXPECT_EQ(DetectFormat(jpeg.data(), jpeg.size()), FileFormat::Jpeg);
    Picture back;
    ASSERT_TRUE(DecodeImage(jpeg.data(), jpeg.size(), back));
    EXPECT_EQ(back.width, 16u);
    // JPEG is lossy, so the green channel only needs to land within 2 of 128.
    EXPECT_NEAR(PixelOf(back, 5, 5)[1], 128, 2);

    // Forty bytes of a 69-byte PNG end the file partway through its data, so decoding must fail.
    const Bytes truncated(kPng.begin(), kPng.begin() + 40);
    Picture none;
    EXPECT_FALSE(DecodeImage(truncated.data(), truncated.size(), none));
    EXPECT_FALSE(EncodeJpeg(grey.data(), 16, 8, 8, 90, jpeg)) << "pitch shorter than a row";
}

TEST(TextureFiles, TexturesFromFilesAndASurfaceWrittenAsJpeg)
{
    gfx::FakeDevice device{gfx::PresentParameters{}};
    gfx::ImageInfo info;
    std::shared_ptr<gfx::Texture> t;
    // Asks for a 4 x 2 texture from the 2 x 1 PNG with no filter. The picture keeps its size in
    // the top-left corner, and the rest of the texture stays zero.
    ASSERT_EQ(gfx::CreateTextureFromFileInMemoryEx(device, kPng.data(), kPng.size(), 4, 2, 0, 0, gfx::Format::A8R8G8B8,
                                                   gfx::Pool::Managed, gfx::IMAGE_FILTER_NONE, gfx::IMAGE_FILTER_NONE,
                                                   0, &info, t),
              S_OK);
    EXPECT_EQ(info.imageFileFormat, gfx::IFF_PNG);
    EXPECT_EQ(t->Desc().width, 4u);
    gfx::LockedRect lr;
    ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), S_OK);
    EXPECT_EQ(lr.bits[4 * 1 + 3], 128);
    EXPECT_EQ(lr.bits[4 * 3 + 3], 0) << "beyond the picture: transparent black";
    t->UnlockRect(0);

    // With point filtering the 2 x 1 picture is stretched to 4 x 2. Texel 1 repeats the red of
    // texel 0, and X8R8G8B8 reports alpha 255 even where the PNG held 128.
    ASSERT_EQ(gfx::CreateTextureFromFileInMemoryEx(device, kPng.data(), kPng.size(), 4, 2, 0, 0, gfx::Format::X8R8G8B8,
                                                   gfx::Pool::Managed, gfx::IMAGE_FILTER_POINT, gfx::IMAGE_FILTER_NONE,
                                                   0, nullptr, t),
              S_OK);
    ASSERT_EQ(t->LockRect(0, lr, nullptr, 0), S_OK);
    EXPECT_EQ(lr.bits[2], 255);
    EXPECT_EQ(lr.bits[4 + 2], 255) << "scaled: the red texel doubled";
    EXPECT_EQ(lr.bits[4 * 2 + 3], 255) << "no alpha in this format";
    t->UnlockRect(0);

    // Only the info call is tried. It must not return S_OK for GIF data.
    EXPECT_NE(gfx::GetImageInfoFromFileInMemory(kGif.data(), kGif.size(), info), S_OK) << "no GIF textures";

    support::TempDir dir;
    const std::string path = dir.Path() + "/shot.jpg";
    // Saves level 0 of the X8R8G8B8 texture. Its width of 4 should come back in the JPEG's header.
    ASSERT_EQ(gfx::SaveSurfaceToJpegFile(path, device, *t->GetSurfaceLevel(0), nullptr), S_OK);
    Bytes written;
    ASSERT_TRUE(gfx::ReadWholeFile(path, written));
    ImageInfo shot;
    ASSERT_TRUE(ReadImageInfo(written.data(), written.size(), shot));
    EXPECT_EQ(shot.format, FileFormat::Jpeg);
    EXPECT_EQ(shot.width, 4u);
}

} // namespace
