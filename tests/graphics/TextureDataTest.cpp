/*
 * Checks TextureData on a FakeDevice directly. Covered here are blank textures rounded up to
 * powers of two in their pool and format, what Release frees for owned and borrowed records,
 * colour filters and a lookup table limited to the imageInfo rectangle, alpha fading from a saved
 * map, and copies from RGB24, Gray8 and BGR24 planes with their row padding and length limits.
 * Solid fills and loading a BMP from memory are checked as well. Texels are handled as four-byte
 * arrays in blue, green, red, alpha order, as the fill of 0x80102030 reading back as {0x30, 0x20,
 * 0x10, 0x80} shows.
 */
#include "GraphicsFixtures.h"

using namespace gfx;

namespace {

class TextureDataTest : public ::testing::Test {
protected:
    TextureDataTest() : device(PresentParameters{}) {}
    // A 4 x 4 managed record whose 2 x 1 picture holds the texel.
    void Picture(TextureData& t, std::array<uint8_t, 4> texel)
    {
        // The texel at (0, 1) lies outside the 2 x 1 picture, so any filter that touches it has
        // gone past imageInfo.
        ASSERT_EQ(t.CreateBlank(&device, 4, 4), S_OK);
        t.imageInfo.width = 2;
        t.imageInfo.height = 1;
        SetTexel(*t.texture, 0, 0, texel);
        SetTexel(*t.texture, 1, 0, texel);
        SetTexel(*t.texture, 0, 1, texel);  // outside the picture
    }
    FakeDevice device;
};

TEST(NextPowerOfTwo, RoundsUpAndTakesZeroAsTwo)
{
    // Zero becomes 2, not 1; 1 is already a power of two; 640 rounds up to 1024.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 4}, {640, 1024}, {1024, 1024}, {1025, 2048}};
    for (auto [in, out] : cases) {
        uint32_t v = in;
        NextPowerOfTwo(v);
        EXPECT_EQ(v, out) << in;
    }
}

TEST_F(TextureDataTest, BlankTexturesArePowersOfTwoInTheirPoolAndFormat)
{
    struct Case {
        HRESULT (TextureData::*make)(Device*, uint32_t, uint32_t);
        Pool pool;
        Format format;
    } cases[] = {{&TextureData::CreateBlank, Pool::Managed, Format::A8R8G8B8},
                 {&TextureData::CreateBlankDefaultPool, Pool::Default, Format::A8R8G8B8},
                 {&TextureData::CreateBlankSystemMemory, Pool::SystemMem, Format::A8R8G8B8},
                 {&TextureData::CreateBlankX8R8G8B8, Pool::Managed, Format::X8R8G8B8}};
    for (const Case& c : cases) {
        TextureData t;
        // 800 and 600 both round up to 1024, and the float sizes follow the rounded descriptor,
        // not the request.
        ASSERT_EQ((t.*c.make)(&device, 800, 600), S_OK);
        EXPECT_EQ(t.desc.width, 1024u);
        EXPECT_EQ(t.desc.height, 1024u);
        EXPECT_EQ(t.width, 1024.f);
        EXPECT_EQ(t.height, 1024.f);
        EXPECT_EQ(t.kind, TextureData::kCreated);
        EXPECT_EQ(t.desc.pool, c.pool);
        EXPECT_EQ(t.desc.format, c.format);
        EXPECT_EQ(t.imageInfo.width, 0u) << "the picture size is the caller's";
    }
    TextureData none;
    // A null device or a 40000-texel width fails and leaves no texture behind.
    EXPECT_EQ(none.CreateBlank(nullptr, 4, 4), E_FAIL);
    EXPECT_EQ(none.CreateBlank(&device, 40000, 4), E_FAIL);
    EXPECT_FALSE(none.texture);
}

TEST_F(TextureDataTest, ReleaseKeepsBorrowedRecordsAndTheSizes)
{
    TextureData fresh;
    // Release on a record that never held a texture leaves kind at 0.
    fresh.Release();
    EXPECT_EQ(fresh.kind, 0);

    TextureData owner;
    ASSERT_EQ(owner.CreateBlank(&device, 8, 4), S_OK);
    owner.alphaMap.assign(32, 1);
    TextureData borrowed;
    // A borrowed record does not own its texture: Release keeps both the texture and the copied
    // alpha map.
    borrowed.AttachTexture(owner.texture, TextureData::kBorrowed, 1);
    borrowed.alphaMap = owner.alphaMap;
    borrowed.Release();
    EXPECT_TRUE(borrowed.texture);
    EXPECT_FALSE(borrowed.alphaMap.empty());

    // A second Release is harmless; the sizes survive even after the texture and the map are gone.
    owner.Release();
    owner.Release();
    EXPECT_FALSE(owner.texture);
    EXPECT_TRUE(owner.alphaMap.empty());
    EXPECT_EQ(owner.kind, 0);
    EXPECT_EQ(owner.width, 8.f);
    EXPECT_EQ(owner.height, 4.f);
}

TEST_F(TextureDataTest, ColourFiltersWorkOnThePictureRectangleOnly)
{
    struct Case {
        HRESULT (TextureData::*filter)();
        std::array<uint8_t, 4> expected;
    } cases[] = {{&TextureData::ApplyGrayscale, {185, 185, 185, 77}},
                 {&TextureData::ApplyTint, {54, 149, 240, 77}},
                 {&TextureData::ApplySepia, {101, 137, 174, 77}},
                 {&TextureData::ApplyNegative, {155, 55, 0, 77}}};
    for (const Case& c : cases) {
        TextureData t;
        Picture(t, {100, 200, 255, 77});
        EXPECT_EQ((t.*c.filter)(), S_OK);
        EXPECT_EQ(TexelAt(*t.texture, 0, 0), c.expected);
        EXPECT_EQ(TexelAt(*t.texture, 1, 0), c.expected);
        EXPECT_EQ(TexelAt(*t.texture, 0, 1), (std::array<uint8_t, 4>{100, 200, 255, 77}));
    }
}

TEST_F(TextureDataTest, ColourTableMapsEachChannelThroughItsPart)
{
    // The table is read as red, green and blue parts of 256 bytes each, at offsets 0, 256 and 512.
    std::vector<uint8_t> table(768);
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);     // red
        table[256 + static_cast<size_t>(i)] = static_cast<uint8_t>(i / 2); // green
        table[512 + static_cast<size_t>(i)] = 7;                           // blue
    }
    TextureData t;
    Picture(t, {100, 200, 255, 77});
    EXPECT_EQ(t.ApplyColorLut(table.data()), S_OK);
    // Traced per channel: blue 100 maps through the blue part to 7, green 200 to 200 / 2 = 100,
    // red 255 to 255 - 255 = 0.
    EXPECT_EQ(TexelAt(*t.texture, 0, 0), (std::array<uint8_t, 4>{7, 100, 0, 77}));
}

TEST_F(TextureDataTest, AlphaLevelFadesFromTheSavedMap)
{
    TextureData fresh;
    ASSERT_EQ(fresh.CreateBlank(&device, 2, 2), S_OK);
    SetTexel(*fresh.texture, 0, 0, {1, 2, 3, 255});
    // One alpha byte is saved per texel of the whole 2 x 2 texture.
    fresh.SaveAlphaMap();
    ASSERT_EQ(fresh.alphaMap.size(), 4u);
    EXPECT_EQ(fresh.alphaMap[0], 255);

    // lastAlphaLevel starts at 0, so a request for level 0 is taken as already applied and nothing
    // is written.
    fresh.ApplyAlphaLevel(0);  // level 0 counts as already applied
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0)[3], 255);
    SetTexel(*fresh.texture, 0, 0, {1, 2, 3, 9});
    fresh.ApplyAlphaLevel(0);
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0)[3], 9) << "nothing rewritten";

    // Alpha is scaled from the saved map: 255 at level 128 becomes 255 - 128 = 127.
    fresh.ApplyAlphaLevel(128);
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0), (std::array<uint8_t, 4>{1, 2, 3, 127}));
    SetTexel(*fresh.texture, 0, 0, {1, 2, 3, 50});
    // A level equal to lastAlphaLevel is skipped, which leaves the hand-written 50 in place.
    fresh.ApplyAlphaLevel(128);
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0)[3], 50) << "the same level again changes nothing";
    fresh.ApplyAlphaLevel(255);
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0)[3], 0);
    // Going back to 0 restores the saved 255 from the map.
    fresh.ApplyAlphaLevel(0);
    EXPECT_EQ(TexelAt(*fresh.texture, 0, 0)[3], 255);

    TextureData noMap;
    ASSERT_EQ(noMap.CreateBlank(&device, 2, 2), S_OK);
    SetTexel(*noMap.texture, 0, 0, {0, 0, 0, 200});
    // Without a saved map nothing is written and lastAlphaLevel does not move.
    noMap.ApplyAlphaLevel(128);
    EXPECT_EQ(TexelAt(*noMap.texture, 0, 0)[3], 200);
    EXPECT_EQ(noMap.lastAlphaLevel, 0);
}

TEST_F(TextureDataTest, Rgb24RowsArePaddedToFourBytesAndAColouredMaskKeepsAnAlphaMap)
{
    // Width 3: rows of 9 bytes and 3 of padding.
    const uint32_t w = 3, h = 2, stride = 12;
    std::vector<uint8_t> rgb(stride * h, 0xEE), grey(stride * h, 0), coloured(stride * h, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = rgb.data() + y * stride + x * 3;
            // The first byte encodes the position, so texel (2, 1) reads 10 * 1 + 2 = 12.
            p[0] = static_cast<uint8_t>(10 * y + x), p[1] = 100, p[2] = 200;
            uint8_t* g = grey.data() + y * stride + x * 3;
            g[0] = g[1] = g[2] = static_cast<uint8_t>(x == 1 ? 0 : 90);
            uint8_t* c = coloured.data() + y * stride + x * 3;
            c[0] = static_cast<uint8_t>(x == 1 ? 0 : 90), c[1] = 1, c[2] = 2;
        }

    TextureData plain;
    ASSERT_EQ(plain.CreateBlank(&device, w, h), S_OK);
    plain.BlitRgb24(rgb.data(), rgb.size(), nullptr, 0, w, h);
    EXPECT_EQ(TexelAt(*plain.texture, 2, 1), (std::array<uint8_t, 4>{12, 100, 200, 255}));

    TextureData greyMasked;
    ASSERT_EQ(greyMasked.CreateBlank(&device, w, h), S_OK);
    SetTexel(*greyMasked.texture, 1, 0, {5, 6, 7, 8});
    greyMasked.BlitRgb24(rgb.data(), rgb.size(), grey.data(), grey.size(), w, h);
    // The mask byte becomes alpha: 90 at x = 0; at x = 1 the mask is 0, so alpha is 0 and the old
    // colour 5, 6, 7 is left.
    EXPECT_EQ(TexelAt(*greyMasked.texture, 0, 0), (std::array<uint8_t, 4>{0, 100, 200, 90}));
    EXPECT_EQ(TexelAt(*greyMasked.texture, 1, 0), (std::array<uint8_t, 4>{5, 6, 7, 0})) << "colour left";
    // A grey mask, with three equal channels, keeps no alpha map.
    EXPECT_TRUE(greyMasked.alphaMap.empty());

    TextureData colourMasked;
    ASSERT_EQ(colourMasked.CreateBlank(&device, w, h), S_OK);
    colourMasked.BlitRgb24(rgb.data(), rgb.size(), coloured.data(), coloured.size(), w, h);
    // A coloured mask keeps one byte per texel of the 4 x 2 texture (3 rounds up to 4), so 8
    // bytes, not 6.
    ASSERT_EQ(colourMasked.alphaMap.size(), 4u * 2u);
    EXPECT_EQ(colourMasked.alphaMap[0], 90);
    EXPECT_EQ(colourMasked.alphaMap[1], 0);

    // A plane shorter than the picture fills only its whole rows.
    TextureData shortPlane;
    ASSERT_EQ(shortPlane.CreateBlank(&device, w, h), S_OK);
    // stride + 9 bytes holds row 1's nine pixel bytes without its padding, which is enough to
    // write that row.
    shortPlane.BlitRgb24(rgb.data(), stride + 9, nullptr, 0, w, h);
    EXPECT_EQ(TexelAt(*shortPlane.texture, 0, 1)[3], 255);
    TextureData shorter;
    ASSERT_EQ(shorter.CreateBlank(&device, w, h), S_OK);
    // One byte fewer leaves row 1 incomplete, so it is skipped and keeps the blank texture's zero
    // alpha.
    shorter.BlitRgb24(rgb.data(), stride + 8, nullptr, 0, w, h);
    EXPECT_EQ(TexelAt(*shorter.texture, 0, 1)[3], 0);
}

TEST_F(TextureDataTest, Gray8RowsUseTheirPaddedLengthWithinThePlane)
{
    // Width 5: rows of 8 bytes.
    const uint32_t w = 5, h = 3;
    std::vector<uint8_t> plane(8 * h);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i);
    TextureData t;
    ASSERT_EQ(t.CreateBlank(&device, w, h), S_OK);
    // 24 - 4 = 20 bytes: row 2 would need 16 + 5 = 21, so it is skipped.
    t.FillFromGray8(plane.data(), w, h, plane.size() - 4);  // the last row is cut short
    // Each grey byte goes into all four channels, alpha included.
    EXPECT_EQ(TexelAt(*t.texture, 4, 0), (std::array<uint8_t, 4>{4, 4, 4, 4}));
    EXPECT_EQ(TexelAt(*t.texture, 0, 1), (std::array<uint8_t, 4>{8, 8, 8, 8}));
    EXPECT_EQ(TexelAt(*t.texture, 0, 2), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(TextureDataTest, Bgr24CopiesColourAndMakesItOpaque)
{
    // Pixels sit four bytes apart in 12-byte rows; the 99 bytes lie past the two pixels of each
    // row and must never appear in the texture.
    std::vector<uint8_t> src = {1, 2, 3, 0, 4, 5, 6, 0, 99, 99, 99, 99, 7, 8, 9, 0, 10, 11, 12, 0, 99, 99, 99, 99};
    TextureData t;
    ASSERT_EQ(t.CreateBlank(&device, 2, 2), S_OK);
    t.BlitBgr24(src.data(), 12, 2, 2);
    // Pixel (1, 1) starts at 12 + 4 = 16; its fourth byte is replaced by 255.
    EXPECT_EQ(TexelAt(*t.texture, 1, 1), (std::array<uint8_t, 4>{10, 11, 12, 255}));
}

TEST_F(TextureDataTest, SolidFillCoversTheWholeTexture)
{
    TextureData t;
    ASSERT_EQ(t.CreateBlank(&device, 4, 2), S_OK);
    EXPECT_EQ(t.FillSolidColor(0x80102030u), S_OK);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(TexelAt(*t.texture, x, y), (std::array<uint8_t, 4>{0x30, 0x20, 0x10, 0x80}));
    // A texture without alpha is filled opaque.
    TextureData opaque;
    ASSERT_EQ(opaque.CreateBlankX8R8G8B8(&device, 4, 2), S_OK);
    // The same colour in an X8R8G8B8 texture reads back with alpha 0xFF.
    EXPECT_EQ(opaque.FillSolidColor(0x80102030u), S_OK);
    EXPECT_EQ(TexelAt(*opaque.texture, 3, 1), (std::array<uint8_t, 4>{0x30, 0x20, 0x10, 0xFF}));
}

TEST_F(TextureDataTest, LoadFromMemoryPutsThePictureUnscaledInAPowerOfTwoTexture)
{
    const auto bmp = MakeBmp(3, 2, [](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 9};
    });
    TextureData t;
    ASSERT_EQ(t.LoadFromMemory(&device, bmp.data(), bmp.size()), S_OK);
    EXPECT_EQ(t.kind, TextureData::kCreated);
    // The 3 x 2 picture lands in a 4 x 2 texture, with no scaling.
    EXPECT_EQ(t.desc.width, 4u);
    EXPECT_EQ(t.desc.height, 2u);
    EXPECT_EQ(t.imageInfo.width, 3u);
    EXPECT_EQ(t.imageInfo.height, 2u);
    EXPECT_EQ(TexelAt(*t.texture, 2, 1), (std::array<uint8_t, 4>{2, 1, 9, 255}));
    // Column 3 is padding outside the picture and stays all zero.
    EXPECT_EQ(TexelAt(*t.texture, 3, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    const uint8_t junk[] = {1, 2, 3, 4};
    EXPECT_EQ(t.LoadFromMemory(&device, junk, sizeof junk), E_FAIL);
    // Even on failure the previous texture is released.
    EXPECT_FALSE(t.texture) << "the old texture is let go, no new one made";
}

} // namespace
