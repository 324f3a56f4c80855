/*
 * Tests picture decoding and the archive's picture cache. Packed pictures, image files decoded or
 * kept whole, and packed header numbers are built with the support writers and decoded by
 * DecodePicture or ReadPackedValue, then checked plane by plane. The picture tools are checked on
 * decoded pictures: Assign, the rectangle copies and number pictures cut from a digit strip. The
 * cache tests use a fixture whose game holds ten packed pictures under table 'b'. Each cache test
 * adds any entries it needs, then calls Open() before loading, releasing or replacing pictures by
 * id.
 */
#include <cstring>
#include <filesystem>

#include "ArchiveFixture.h"
#include "archive/CPicture.h"
#include "graphics/compose/CDraw.h"
#include "platform/sys/Log.h"
#include "platform/window/fake/FakeWindow.h"
#include "records/GGClickableMap.h"
#include "support/ImageFileWriter.h"
#include "support/MetafileWriter.h"
#include "support/PictureWriter.h"

using support::Bytes;

namespace {

// Each pixel's bytes come from its own position, so a copied pixel shows where it was read from:
// (2, 1) gives {12, 101, 33}.
std::array<uint8_t, 3> Colour(uint32_t x, uint32_t y)
{
    return {static_cast<uint8_t>(10 + x), static_cast<uint8_t>(100 + y), static_cast<uint8_t>(x * 16 + y)};
}

// Copies the plane's whole capacity, padding included; a plane with null data gives an empty
// vector, which is how tests check that nothing was allocated.
Bytes PlaneBytes(const GrowBuffer& plane)
{
    return plane.data ? Bytes(plane.data, plane.data + plane.capacity) : Bytes{};
}

// An 'a' picture of w x h with an alpha block, flags 6.
Bytes PictureBlob(uint32_t w, uint32_t h, uint8_t flags = 6)
{
    // The final 3 is the side length, as the row padding test reads it back; alpha rises by 40 a
    // column, so column 2 holds 80.
    return support::PackedPicture(w, h, support::Plane(w, h, Colour),
                                  support::AlphaPlane(w, h, [](uint32_t x, uint32_t) { return uint8_t(x * 40); }),
                                  flags, 3);
}

} // namespace

TEST(PictureNumbers, ReadsThePackedHeaderValues)
{
    struct Case {
        Bytes bytes;
        bool ok;
        uint32_t value;
        size_t end;
    };
    // Each case gives the bytes, whether a 239 terminator is found, the value read and the index
    // just past the terminator. In the first case 5 is kept, the two 233s and the 7 make 2 * 233 +
    // 7 = 473, and the value is 473 * 233 + 5 = 110214. The cases with 251 show that byte reading
    // as zero, even as the first byte.
    const std::vector<Case> cases = {
        {{5, 233, 233, 7, 239}, true, (233 * 2 + 7) * 233 + 5, 5},
        {{251, 239}, true, 0, 2},
        {{10, 239}, true, 10, 2},
        {{1, 3, 4, 239}, true, 4 * 233 + 1, 4},          // a later digit replaces an earlier one
        {{1, 7, 251, 239}, true, 1, 4},                  // the zero marker as the second digit
        {{239, 239}, true, 239, 2},                      // the first byte is a digit whatever it is
        {{233, 239}, true, 233, 2},
        {{5, 233}, false, 0, 0},                         // no terminator
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        size_t at = 0;
        uint32_t v = 0;
        // A default-constructed CPicture supplies the marker bytes the reader compares against.
        const CPicture markers;
        EXPECT_EQ(ReadPackedValue(c.bytes.data(), c.bytes.size(), at, markers, v), c.ok);
        // The value and the position are checked only on success; what a failed read leaves in
        // them is not part of the contract tested.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(at, c.end);
        }
    }
    // The written values straddle 233 and 233 * 233 = 54289, the points where the writer needs one
    // more digit.
    for (uint32_t v : {0u, 1u, 232u, 233u, 54288u, 54289u, 6'000'000u, 0x7FFFFFFFu}) {
        Bytes b;
        support::AppendPackedValue(b, v);
        size_t at = 0;
        uint32_t got = 0;
        EXPECT_TRUE(ReadPackedValue(b.data(), b.size(), at, CPicture(), got));
        EXPECT_EQ(got, v);
    }
}

TEST(PictureDecode, PackedPlanesForEveryRowPadding)
{
    // Widths 1 to 5 give every padding of a row of 3w + w % 4 bytes: 4, 8, 12, 12 and 16.
    for (uint32_t w = 1; w <= 5; ++w) {
        SCOPED_TRACE(w);
        const uint32_t h = 3;
        const Bytes colour = support::Plane(w, h, Colour);
        const Bytes alpha = support::AlphaPlane(w, h, [](uint32_t x, uint32_t y) { return uint8_t(x + 50 * y); });
        ASSERT_EQ(colour.size(), (3 * w + w % 4) * h);
        for (uint8_t flags : {0, 4, 6}) {
            SCOPED_TRACE(int(flags));
            // The alpha block is written only when flags has bit 4; flags 0 has none.
            const Bytes blob = support::PackedPicture(w, h, colour, flags & 4 ? alpha : Bytes{}, flags, 7);
            auto p = NewPicture();
            // A decoded packed picture reports more than 2; image files report 5 and unknown kinds
            // 0.
            EXPECT_GT(DecodePicture(*p, blob.data(), blob.size()), 2);
            EXPECT_EQ(p->width, int32_t(w));
            EXPECT_EQ(p->height, int32_t(h));
            EXPECT_EQ(p->flags, flags);
            EXPECT_EQ(p->sideLength, 7);
            EXPECT_EQ(PlaneBytes(p->colourPlane), colour);
            // Only flags 6 load the alpha block; flags 4 skip over it.
            EXPECT_EQ(PlaneBytes(p->alphaPlane), flags == 6 ? alpha : Bytes{});
            EXPECT_EQ(p->holdsImageFile, 0);
        }
    }
}

TEST(PictureDecode, DamagedPackedBlobsFailInsideTheirBytes)
{
    const Bytes good = PictureBlob(3, 2);
    // Every cut of a sound blob fails: the colour block ends it.
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        auto p = NewPicture();
        EXPECT_LE(DecodePicture(*p, cut.data(), cut.size()), 0) << n;
        EXPECT_EQ(p->colourPlane.data, nullptr);
    }

    const Bytes colour = support::Plane(3, 2, Colour), alpha(colour.size(), 9);
    // Builds the 20-value header with only the fields these cases need: width at 0, colour length
    // at 1, alpha length at 6, flags at 10, height at 13 and side length at 17.
    auto header = [&](uint32_t w, uint32_t colourLength, uint32_t alphaLength, uint32_t flags, uint32_t h,
                      uint32_t side) {
        std::array<uint32_t, 20> v{};
        v[0] = w, v[1] = colourLength, v[6] = alphaLength, v[10] = flags, v[13] = h, v[17] = side;
        return v;
    };
    // Blocks are laid out alpha first, then colour.
    Bytes blocks = alpha;
    blocks.insert(blocks.end(), colour.begin(), colour.end());
    // Each case is wrong in one way. A 3 x 2 colour plane needs (9 + 3) * 2 = 24 bytes. 0xFFFFFFFD
    // and 0x80000000 are negative as signed 32-bit values. The last case's width and height
    // overflow any size product.
    const struct {
        const char* what;
        std::array<uint32_t, 20> header;
        Bytes blocks;
    } cases[] = {
        {"colour shorter than its rows", header(3, 20, 0, 4, 2, 0), Bytes(20, 1)},
        {"key plane shorter than its rows", header(3, 5, 0, 0, 2, 0), Bytes(5, 1)},
        {"alpha shorter than its rows", header(3, 24, 20, 6, 2, 0), Bytes(44, 1)},
        {"colour length past the end", header(3, 24, 0, 0, 2, 0), Bytes(23, 1)},
        {"alpha length past the end", header(3, 24, 0xFFFFFF, 6, 2, 0), blocks},
        {"side blocks past the end", header(3, 24, 24, 6, 2, 0x7FFFFFFF), blocks},
        {"negative width", header(0xFFFFFFFD, 24, 24, 6, 2, 0), blocks},
        {"negative colour length", header(3, 0x80000000, 24, 6, 2, 0), blocks},
        {"huge width and height", header(0x7FFFFFFF, 24, 24, 6, 0x7FFFFFFF, 0), blocks},
    };
    for (const auto& c : cases) {
        const Bytes blob = support::PackedPictureBlob(c.header, c.blocks);
        auto p = NewPicture();
        // Every broken header returns -1 and frees or never allocates both planes.
        EXPECT_EQ(DecodePicture(*p, blob.data(), blob.size()), -1) << c.what;
        EXPECT_EQ(p->colourPlane.data, nullptr) << c.what;
        EXPECT_EQ(p->alphaPlane.data, nullptr) << c.what;
    }

    // A key picture (one byte a pixel, no alpha) is sound.
    const Bytes keys = support::PackedPictureBlob(header(3, 6, 0, 0, 2, 0), Bytes{1, 1, 2, 2, 3, 3});
    // With flags 0 and no alpha the plane is one byte a pixel, so 6 bytes fill 3 x 2; the case
    // above with 5 bytes fails.
    auto p = NewPicture();
    EXPECT_GT(DecodePicture(*p, keys.data(), keys.size()), 0);
    EXPECT_EQ(PlaneBytes(p->colourPlane), (Bytes{1, 1, 2, 2, 3, 3}));
}

TEST(PictureDecode, ImageFilesDecodedTopRowFirstOrKeptWhole)
{
    // Four bands of solid colour, so that lossy files come back close.
    const auto bands = [](uint32_t x, uint32_t y) -> std::array<uint8_t, 3> {
        // Quadrants of 16 x 16 pixels: index (y / 16) * 2 + x / 16, so (20, 5) is green.
        static const std::array<uint8_t, 3> c[4] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
        return c[(y / 16) * 2 + x / 16];
    };
    // Same colours in the same order as the bands, so a GIF index equals its band index.
    const std::vector<std::array<uint8_t, 3>> palette = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
    const auto opaqueBands = [&](uint32_t x, uint32_t y) {
        const auto c = bands(x, y);
        return std::array<uint8_t, 4>{c[0], c[1], c[2], 255};
    };
    const auto metafileOf = [&](auto writer) {
        // Quadrant b sits at column b % 2 and row b / 2, and each is filled with the colour its
        // top-left pixel has in the bands.
        for (int16_t b = 0; b < 4; ++b) {
            const auto c = bands(b % 2 * 16, b / 2 * 16);
            writer.Fill({int16_t(b % 2 * 16), int16_t(b / 2 * 16), int16_t(b % 2 * 16 + 15), int16_t(b / 2 * 16 + 15), c});
        }
        return writer.File();
    };
    // Pictures of the picture loader's formats are decoded; a PNG only kept.
    const struct {
        const char* what;
        Bytes file;
        int tolerance;
        bool picture = true;
    } files[] = {
        {"BMP", support::BmpFile(32, 32, bands), 0},
        {"PNG", support::PngFile(32, 32, bands), 0, false},
        {"GIF", support::GifFile(32, 32, palette, [](uint32_t x, uint32_t y) { return uint8_t((y / 16) * 2 + x / 16); }),
         0},
        {"JPEG", support::JpegFile(32, 32, bands), 12},
        {"ICO", support::IconFile(1, 32, 32, opaqueBands), 0},
        {"CUR", support::IconFile(2, 32, 32, opaqueBands), 0},
        // Metafiles are drawn by libraries that place the bands' edges in
        // their own way: compared away from them.
        {"WMF", metafileOf(support::WmfWriter(0, 0, 32, 32)), 1},
        {"EMF", metafileOf(support::EmfWriter(32, 32)), 1},
    };
    const Bytes expected = support::Plane(32, 32, bands);
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        if (f.picture) {
            auto b = NewPicture();
            // Kind 'b' asks for the file to be decoded into a colour plane with flags 0.
            const Bytes blob = support::ImageFileBlob('b', f.file);
            EXPECT_EQ(DecodePicture(*b, blob.data(), blob.size()), 5);
            EXPECT_EQ(b->width, 32);
            EXPECT_EQ(b->height, 32);
            EXPECT_EQ(b->flags, 0);
            const Bytes got = PlaneBytes(b->colourPlane);
            ASSERT_EQ(got.size(), expected.size());
            // A lossy file is compared away from the band edges, where its
            // colours bleed.
            int worst = 0;
            // 32 pixels of 3 bytes make 96, already a multiple of 4, so rows carry no padding
            // here.
            const size_t row = 3 * 32;
            for (size_t i = 0; i < got.size(); ++i) {
                const size_t x = i % row / 3, y = i / row;
                // True within 3 pixels of a multiple of 16, borders included: x from 13 to 18 is
                // near, 19 is not, and 0 to 2 are near.
                const bool nearEdge = (x + 3) % 16 < 6 || (y + 3) % 16 < 6;
                // With tolerance 0 every byte is compared, edges included.
                if (f.tolerance == 0 || !nearEdge) worst = std::max(worst, std::abs(got[i] - expected[i]));
            }
            EXPECT_LE(worst, f.tolerance);
        }

        auto c = NewPicture();
        // Kind 'c' keeps the file bytes as they are, yet still reports the file's width and
        // height.
        const Bytes kept = support::ImageFileBlob('c', f.file);
        EXPECT_EQ(DecodePicture(*c, kept.data(), kept.size()), 5);
        EXPECT_EQ(PlaneBytes(c->colourPlane), f.file);
        EXPECT_EQ(c->holdsImageFile, 1);
        EXPECT_EQ(c->width, 32);
        EXPECT_EQ(c->height, 32);
    }

    // A TGA kept for the texture loader has its size as well; a length
    // beyond the blob keeps only the bytes there are.
    const Bytes tga = support::TgaFile(5, 3, bands);
    Bytes blob = support::ImageFileBlob('c', tga);
    // Byte 1 of the blob is raised so that its length claims more bytes than follow.
    blob[1] = 0x7F;
    auto c = NewPicture();
    DecodePicture(*c, blob.data(), blob.size());
    EXPECT_EQ(PlaneBytes(c->colourPlane), tga);
    EXPECT_EQ(c->width, 5);
    EXPECT_EQ(c->height, 3);

    // Any other first byte decodes nothing.
    const Bytes other = {'z', 1, 2, 3};
    auto z = NewPicture();
    EXPECT_EQ(DecodePicture(*z, other.data(), other.size()), 0);
    EXPECT_EQ(z->colourPlane.data, nullptr);
}

TEST(PictureDecode, UnreadableImageFileThrowsItsMessage)
{
    const struct {
        Bytes blob;
        const char* message;
    } cases[] = {
        {{'b', 0, 0}, "COM, Picture load errer.[1]"},
        {support::ImageFileBlob('b', Bytes(40, 0x33)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', Bytes{'B', 'M', 1, 2}), "COM, Picture load errer.[2]"},
        // Files the texture loader reads and the picture loader does not.
        {support::ImageFileBlob('b', support::PngFile(2, 2, Colour)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::TgaFile(2, 2, Colour)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::DibFile(2, 2, Colour)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::PnmFile('6', 2, 2, 255, Colour)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::DdsBlocksFile(4, 4, "DXT1", Bytes(8, 0))),
         "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::PfmFile(1, 1, 1, true, {0.5f})), "COM, Picture load errer.[2]"},
        // A WMF without its placeable header, and metafiles of no extent.
        {support::ImageFileBlob('b', support::WmfWriter(0, 0, 2, 2).File(false)), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::WmfWriter(0, 0, 0, 2).File()), "COM, Picture load errer.[2]"},
        {support::ImageFileBlob('b', support::EmfWriter(0, 2).File()), "COM, Picture load errer.[2]"},
    };
    for (const auto& c : cases) {
        auto p = NewPicture();
        // A decode that returns at all fails the case; only ScriptException is caught, so any
        // other exception fails the test.
        try {
            DecodePicture(*p, c.blob.data(), c.blob.size());
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ScriptException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(PictureDecode, WhatAPictureFileDrawsAsClearIsBlackAndABitmapKeepsItsColours)
{
    // White, opaque, half clear and clear, as into a fresh black bitmap: an
    // icon's mask leaves the black showing; a bitmap's colours land as they
    // are stored, whatever its alpha bytes say.
    const auto pixels = [](uint32_t x, uint32_t) {
        // Three pixels: white and opaque, white and half clear, and black and clear.
        return std::array<std::array<uint8_t, 4>, 3>{{{255, 255, 255, 255}, {255, 255, 255, 128}, {0, 0, 0, 0}}}[x];
    };
    const auto coloured = [](uint32_t x, uint32_t) {
        return std::array<std::array<uint8_t, 4>, 3>{{{10, 200, 30, 255}, {40, 50, 250, 128}, {90, 80, 70, 0}}}[x];
    };
    const struct {
        const char* what;
        Bytes file;
        Bytes plane;
    } cases[] = {
        {"icon", support::IconFile(1, 3, 1, pixels), {255, 255, 255, 128, 128, 128, 0, 0, 0, 0, 0, 0}},
        {"32-bit bitmap with alpha", support::Bmp32File(3, 1, coloured), {10, 200, 30, 40, 50, 250, 90, 80, 70, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Bytes blob = support::ImageFileBlob('b', c.file);
        auto p = NewPicture();
        ASSERT_EQ(DecodePicture(*p, blob.data(), blob.size()), 5) << c.what;
        EXPECT_EQ(PlaneBytes(p->colourPlane), c.plane) << c.what;
    }
}

TEST(PictureTools, CopiesAreDeepAndTakeAReference)
{
    const Bytes blob = PictureBlob(3, 2);
    CPicture a;
    DecodePicture(a, blob.data(), blob.size());
    a.id = 12, a.x = 4, a.y = 5, a.referenceCount = 2, a.restoreMarks[0] = 1;
    CPicture b;
    b.referenceCount = 7;
    b.radixMarker = 1;
    // The copy takes one more reference on b's own count, 7 to 8, not on a's; b keeps its
    // radixMarker while id, position and restore marks come from a.
    b.Assign(a);
    EXPECT_EQ(b.referenceCount, 8);
    EXPECT_EQ(b.radixMarker, 1);
    EXPECT_EQ(b.id, 12);
    EXPECT_EQ(b.x, 4);
    EXPECT_EQ(b.restoreMarks[0], 1);
    // A deep copy: new plane memory holding the same bytes.
    EXPECT_NE(b.colourPlane.data, a.colourPlane.data);
    EXPECT_EQ(PlaneBytes(b.colourPlane), PlaneBytes(a.colourPlane));
    EXPECT_EQ(PlaneBytes(b.alphaPlane), PlaneBytes(a.alphaPlane));
}

TEST(PictureTools, RectCopiesStepEachPlaneByItsOwnRows)
{
    // Source 5 x 4 with alpha; a 3 x 2 cut from (1, 1) into a picture of
    // width 3, then pasted back into a 6 x 3 picture at (2, 1).
    const Bytes blob = PictureBlob(5, 4);
    CPicture source;
    DecodePicture(source, blob.data(), blob.size());
    CPicture cut;
    // Origin (0, 0), width 3 and height 2: rows of 9 + 3 bytes, and rect.right is the origin plus
    // the width.
    cut.AllocateBuffers(0, 0, 3, 2);
    EXPECT_EQ(cut.colourLength, (9 + 3) * 2);
    EXPECT_EQ(cut.rect.right, 3);
    source.CopyPictureRect(cut, {1, 1, 4, 3});
    CPicture target;
    // Rows of 6 * 3 + 6 % 4 = 20 bytes, the stride used below for both planes.
    target.AllocateBuffers(7, 8, 6, 3);
    target.CopyPictureRectAlpha(cut, {2, 1, 5, 3});
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Target (4, 2) holds cut (2, 1), which is source (3, 2), hence Colour(x - 1, y); the
            // fresh planes stay zero outside the pasted rectangle.
            const bool inside = x >= 2 && x < 5 && y >= 1;
            const uint8_t* c = target.colourPlane.data + y * (18 + 2) + 3 * x;
            const uint8_t* a = target.alphaPlane.data + y * (18 + 2) + 3 * x;
            const auto want = inside ? Colour(uint32_t(x - 1), uint32_t(y)) : std::array<uint8_t, 3>{};
            EXPECT_EQ((std::array<uint8_t, 3>{c[0], c[1], c[2]}), want) << x << "," << y;
            // The alpha checked here reached the target through both copies, so the first call
            // carries alpha into the cut as well.
            EXPECT_EQ(a[0], inside ? uint8_t((x - 1) * 40) : 0) << x << "," << y;
        }

    // Rectangles reaching outside either picture copy only what is inside.
    CPicture small;
    small.AllocateBuffers(0, 0, 2, 2);
    // Of the 5 x 4 source only pixel (4, 3) lies inside the rectangle, and it lands at the small
    // picture's (0, 0).
    source.CopyPictureRect(small, {4, 3, 9, 9});
    EXPECT_EQ(small.colourPlane.data[0], Colour(4, 3)[0]);
    // A rectangle starting at (-3, -2) puts source (3, 2) at target (0, 0); Colour(3, 2)[0] is 13.
    target.CopyPictureRectAlpha(source, {-3, -2, 2, 2});
    EXPECT_EQ(target.colourPlane.data[0], Colour(3, 2)[0]);
}

TEST(PictureTools, NumberPicturesFromADigitStrip)
{
    // A strip of 10 digits, 3 pixels each, and 2 spare columns; digit k's
    // pixels carry k in their blue byte. Without alpha the digits are opaque.
    const auto strip = [](bool alpha) {
        auto s = NewPicture();
        const Bytes colour =
            support::Plane(32, 2, [](uint32_t x, uint32_t y) { return std::array<uint8_t, 3>{uint8_t(x / 3), uint8_t(y), 0}; });
        const Bytes a = support::AlphaPlane(32, 2, [](uint32_t x, uint32_t) { return uint8_t(100 + x); });
        const Bytes blob = support::PackedPicture(32, 2, colour, alpha ? a : Bytes{}, alpha ? 6 : 0);
        DecodePicture(*s, blob.data(), blob.size());
        return s;
    };
    const struct {
        int32_t value;
        std::vector<uint8_t> digits;
    } cases[] = {{1205, {1, 2, 0, 5}}, {0, {0}}, {-3, {0}}, {7, {7}}, {2147483647, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}}};
    for (bool alpha : {true, false}) {
        const auto s = strip(alpha);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            const auto n = CDraw::BuildNumberPicture(*s, c.value);
            const int32_t w = 3 * static_cast<int32_t>(c.digits.size());
            ASSERT_EQ(n->width, w);
            EXPECT_EQ(n->height, 2);
            // Number pictures come back with flags 7 and id -1, whatever the strip's flags.
            EXPECT_EQ(n->flags, 7);
            EXPECT_EQ(n->id, -1);
            const int32_t row = 3 * w + w % 4;
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t digit = c.digits[static_cast<size_t>(x / 3)];
                    EXPECT_EQ(n->colourPlane.data[y * row + 3 * x], digit);
                    EXPECT_EQ(n->colourPlane.data[y * row + 3 * x + 1], y);
                    // Column x % 3 of digit d is read from strip column 3d + x % 3, so its alpha
                    // is 100 + 3d + x % 3. For 1205, x = 3 is digit 2, giving 106; without alpha
                    // every byte is 255.
                    EXPECT_EQ(n->alphaPlane.data[y * row + 3 * x], alpha ? 100 + 3 * digit + x % 3 : 255);
                }
        }
    }
}

class PictureCacheTest : public ArchiveTest {
protected:
    void SetUp() override
    {
        // Ids 0 to 9, widths cycling 2, 3, 4, all 2 rows high.
        for (uint32_t i = 0; i < 10; ++i) game.Add('b', PictureBlob(2 + i % 3, 2));
    }
    int32_t Count(int32_t id)
    {
        const CPicture* p = lzw.GetPicture(id);
        // -1 stands for no picture cached under that id.
        return p ? p->referenceCount : -1;
    }
};

TEST_F(PictureCacheTest, LoadsOnceAndCountsReferences)
{
    Open();
    ASSERT_EQ(lzw.GetPicture(3), nullptr);
    // A first load returns 1 and makes the cache slot.
    EXPECT_EQ(lzw.LoadPicture(3, 1, 2), 1);
    const CPicture* first = lzw.GetPicture(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rect.right, 0);  // a fresh picture's rectangle waits for its next load
    lzw.LoadPicture(3, 5, 6);
    lzw.LoadPicture(3, 10, 20);
    EXPECT_EQ(lzw.GetPicture(3), first);
    // Each load adds a reference and moves the picture to the last position given; 20 plus a
    // height of 2 makes the bottom 22.
    EXPECT_EQ(first->referenceCount, 3);
    EXPECT_EQ(first->id, 3);
    EXPECT_EQ(first->x, 10);
    EXPECT_EQ(first->y, 20);
    EXPECT_EQ(first->rect.left, 10);
    EXPECT_EQ(first->rect.right, 10 + first->width);
    EXPECT_EQ(first->rect.bottom, 22);

    lzw.LoadPicture(4, 0, 0);
    for (int k = 0; k < 4; ++k) lzw.LoadPicture(4, 0, 0);
    // Five references and a single release leave nothing cached, so this release does not step the
    // count down by one.
    lzw.ReleasePicture(4);
    EXPECT_EQ(lzw.GetPicture(4), nullptr);

    // Ids outside the table change nothing and create no slot.
    const int32_t slots = lzw.PictureCacheCount();
    EXPECT_EQ(lzw.LoadPicture(-1, 0, 0), 0);
    // 10 is one past the fixture's ten entries.
    EXPECT_EQ(lzw.LoadPicture(10, 0, 0), 0);
    EXPECT_EQ(lzw.PictureCacheCount(), slots);
}

TEST_F(PictureCacheTest, SeenFlagsOverridesAndDamagedEntries)
{
    game.Add('b', Bytes{'q', 1, 2});                              // 10: an unknown kind, cached empty
    game.Add('b', PictureBlob(3, 2), {.indexFile = 2});           // 11, from the second index file
    game.Add('b', Bytes{'a', 0, 5}, {.indexFile = 2});            // 12: damaged
    game.AddOverride('b', 7, PictureBlob(9, 1));
    game.AddOverride('b', 7, PictureBlob(8, 1));
    Open();
    // With two ids tracked, 0 and 2 are marked seen and 3 gets no entry at all.
    lzw.trackedPictureCount = 2;
    for (int32_t id : {0, 2, 3, 7, 10, 11}) lzw.LoadPicture(id, 0, 0);
    EXPECT_EQ(lzw.seenPictures[0], 1);
    EXPECT_EQ(lzw.seenPictures[2], 1);
    EXPECT_EQ(lzw.seenPictures.count(3), 0u);
    EXPECT_EQ(lzw.GetPicture(7)->width, 8);  // the last override wins
    EXPECT_EQ(lzw.GetPicture(11)->width, 3);
    ASSERT_NE(lzw.GetPicture(10), nullptr);
    EXPECT_EQ(lzw.GetPicture(10)->colourPlane.data, nullptr);
    // A damaged entry returns 0 and, unlike an unknown kind, leaves no slot behind.
    EXPECT_EQ(lzw.LoadPicture(12, 0, 0), 0);
    EXPECT_EQ(lzw.GetPicture(12), nullptr);
}

TEST_F(PictureCacheTest, APictureThatCannotBeShownIsNamedOnceWithWhy)
{
    Bytes noise(3 * 16 * 16);
    uint32_t seed = 7;
    // Pseudo-random bytes pack mostly as literals, so cutting the stored bytes to 100 leaves the
    // packed stream short.
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const Bytes packed = support::PackedPicture(16, 16, noise, Bytes{}, 0);
    // The fewest packed bytes that may unpack to more than can be read.
    constexpr uint32_t kHugeStored = (uint32_t{INT32_MAX} + 8u) / 9;
    game.Add('b', Bytes{'q', 1, 2});                      // 10
    game.Add('b', PictureBlob(3, 2), {.storedSize = 0});  // 11
    game.Add('b', packed, {.storedSize = 100});           // 12: its packed stream cut short
    game.Add('b', Bytes{'a', 0, 5});                      // 13
    game.Add('b', PictureBlob(3, 2), {.selector = 7});    // 14
    // The claimed unpacked size is above INT32_MAX, 2147483647.
    game.Add('b', packed, {.storedSize = kHugeStored, .unpackedSize = 3000000000u});  // 15, last in Arc05.dat
    Write();
    // Its data file holds every byte the last entry claims (as a hole).
    const std::string pictures = dir.File("Arc05.dat");
    std::filesystem::resize_file(pictures, std::filesystem::file_size(pictures) + kHugeStored);
    lzw.OpenArchives(dir.Path());
    std::vector<std::string> told;
    plat::sys::SetLogSink([&](const std::string& line) { told.push_back(line); });
    // Two rounds of loading and releasing each entry: six lines are expected, so each failure is
    // logged only on its first attempt.
    for (int k = 0; k < 2; ++k)
        for (int32_t id : {10, 11, 12, 13, 14, 15}) {
            lzw.LoadPicture(id, 0, 0);
            lzw.ReleasePicture(id);
        }
    plat::sys::SetLogSink(nullptr);
    const std::string from = " (" + pictures + "): ";
    const std::string lines[] = {
        "picture 10 of table 'b'" + from + "its bytes are of no picture kind (the first is 113)",
        "picture 11 of table 'b'" + from + "its entry holds no bytes",
        "picture 12 of table 'b'" + from + "its packed picture does not fit in its bytes, its packed data ending after",
        "picture 13 of table 'b'" + from + "its packed picture does not fit in its bytes",
        // No data file to name.
        "picture 14 of table 'b': its data file selector 7 names no data file; it is not shown",
        "picture 15 of table 'b'" + from +
            "its unpacked size of 3000000000 bytes is too large to read (2147483647 bytes or more); it is not shown",
    };
    ASSERT_EQ(told.size(), std::size(lines));
    // Each line must begin with the expected text; more may follow.
    for (size_t i = 0; i < std::size(lines); ++i) EXPECT_EQ(told[i].find(lines[i]), 0u) << told[i];
}

TEST_F(PictureCacheTest, LayersGiveBackTheirReferences)
{
    Open();
    LayerLayout first, second;
    first.pictureIds = {-1, 1, 2, 3};
    // Maps each picture id to its placements on the layer.
    first.placementCounts = {{1, 2}, {2, 1}, {3, 0}};
    second.pictureIds = {-1, 1};
    second.placementCounts = {{1, 1}};
    for (int k = 0; k < 3; ++k) lzw.LoadPicture(1, 0, 0);
    lzw.LoadPicture(2, 0, 0);
    lzw.LoadPicture(3, 0, 0);
    lzw.LoadPicture(3, 0, 0);
    LayerClipPlayer clip;

    // A last argument of 1 releases nothing; 0 gives back one reference per placement and sets
    // every count to zero.
    lzw.ReleaseLayerPictures(first, clip, 1);  // shown: nothing
    EXPECT_EQ(Count(1), 3);
    lzw.ReleaseLayerPictures(first, clip, 0);
    // Id 1 had 3 references and 2 placements, so 1 is left.
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(Count(2), -1);  // its only reference: freed
    EXPECT_EQ(Count(3), 2);   // never placed on the layer
    EXPECT_EQ(first.placementCounts, (std::map<int32_t, int32_t>{{1, 0}, {2, 0}, {3, 0}}));
    lzw.ReleaseLayerPictures(second, clip, 0);
    EXPECT_EQ(Count(1), -1);

    // The clip's pictures go whatever their counts.
    for (int32_t id : {4, 5, 6, 8}) lzw.LoadPicture(id, 0, 0), lzw.LoadPicture(id, 0, 0);
    clip.firstVariantPicture = 4, clip.secondVariantPicture = 5, clip.fixedPicture = 6;
    clip.distinctPictures = {8};
    LayerLayout none;
    lzw.ReleaseLayerPictures(none, clip, 0);
    for (int32_t id : {4, 5, 6, 8}) EXPECT_EQ(Count(id), -1) << id;
}

TEST_F(PictureCacheTest, ReleasingAllButTheCurrentPicture)
{
    Open();
    LayerLayout layer;
    layer.pictureIds = {-1, 1, 2};
    layer.placementCounts = {{1, 1}, {2, 1}};
    for (int32_t id : {1, 2, 4, 5, 6}) lzw.LoadPicture(id, 0, 0);
    LayerClipPlayer clip;
    clip.firstVariantPicture = 4, clip.secondVariantPicture = 5, clip.fixedPicture = 6;

    // Id 2 is the one kept; id 1 goes; with 1 as the last argument the clip's variant pictures
    // stay.
    lzw.ReleaseLayerPicturesExceptCurrent(layer, clip, 2, 1);
    EXPECT_EQ(Count(1), -1);
    EXPECT_EQ(Count(2), 1);
    EXPECT_EQ(Count(4), 1);  // shown: the variants stay
    // With 0 both variants go, while the current picture 2 and the fixed picture 6 stay.
    lzw.ReleaseLayerPicturesExceptCurrent(layer, clip, 2, 0);
    EXPECT_EQ(Count(2), 1);
    EXPECT_EQ(Count(4), -1);
    EXPECT_EQ(Count(5), -1);
    EXPECT_EQ(Count(6), 1);  // the fixed picture is left alone
}

TEST_F(PictureCacheTest, SetPictureHandsBackTheOldOne)
{
    Open();
    lzw.LoadPicture(2, 0, 0);
    auto mine = NewPicture();
    CPicture* raw = mine.get();
    // Hands back the picture it replaced, which still has id 2; the cache now holds the given one.
    const auto old = lzw.SetPicture(2, std::move(mine));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->id, 2);
    EXPECT_EQ(lzw.GetPicture(2), raw);
    // An id outside the table has nothing to hand back.
    EXPECT_EQ(lzw.SetPicture(40, nullptr), nullptr);
}

TEST_F(PictureCacheTest, UndecodableFileIsShownThrownAndNotCached)
{
    // Id 10: a 'b' image file of bytes that no picture loader reads.
    game.Add('b', support::ImageFileBlob('b', Bytes(30, 7)));
    Open();
    plat::FakeWindow window;
    lzw.window = &window;
    // テスト in CP932, and the marker that ends the title record, which
    // the window's title and this box's caption leave out.
    lzw.windowTitleText = "\x83\x65\x83\x58\x83\x67\xFE";
    EXPECT_THROW(lzw.LoadPicture(10, 0, 0), ScriptException);
    // The window shows the thrown message once in a box before the exception leaves LoadPicture.
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "COM, Picture load errer.[2]");
    EXPECT_EQ(window.boxes[0].caption, "テスト");
    // A picture that failed to decode leaves no slot in the cache.
    EXPECT_EQ(lzw.GetPicture(10), nullptr);
}

TEST_F(PictureCacheTest, ClickableMapKeyPictures)
{
    const Bytes keys = support::PackedPictureBlob([] {
        std::array<uint32_t, 20> v{};
        // Width 2, colour length 4, height 2 and flags 0: a key picture of one byte a pixel.
        v[0] = 2, v[1] = 4, v[13] = 2;
        return v;
    }(), Bytes{0, 1, 2, 3});
    game.Add('o', keys);
    Open();
    GGClickableMap map;
    // Table 'o' holds only entry 0, so entry 1 loads nothing.
    map.hitPictureEntry = 1;
    lzw.LoadPictureEntry(map);
    EXPECT_EQ(map.hitPicture, nullptr);
    map.hitPictureEntry = 0;
    lzw.LoadPictureEntry(map);
    ASSERT_NE(map.hitPicture, nullptr);
    EXPECT_EQ(PlaneBytes(map.hitPicture->keys), (Bytes{0, 1, 2, 3}));
    // Ten is the fixture's count of 'b' slots after Open().
    EXPECT_EQ(lzw.PictureCacheCount(), 10) << "the key picture is the map's own, never filed in the cache";
}
