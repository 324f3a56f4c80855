/*
 * Drives the message window's glyph path piece by piece. CompositeGlyph blends a coverage bitmap
 * onto a BGRA surface, clips at the surface edges and can shade from white at the cell top.
 * GlyphFontClass picks a font by character code, and GlyphCache evicts its least recently used
 * entry. DrawChar, on the fixture window, draws the outline and background box and fills both
 * caches. The helpers build tiny surfaces and coverage records by hand so every expected byte can
 * be traced; the drawing tests read the fixture's texture back pixel by pixel.
 */
#include <array>
#include <vector>

#include "TextFixture.h"

namespace {

// A 4 x 1 surface of BGRA pixels.
struct Strip {
    // Four pixels of four bytes each, all zero, so every pixel starts empty.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0);
    // The surface is given as bytes, row pitch 16, width 4 and height 1; the gradient test below
    // uses pitch 4, width 1 and height 4 in the same order.
    TextSurface surface{bytes.data(), 16, 4, 1};
    uint8_t* at(int x) { return bytes.data() + x * 4; }
    void Set(int x, std::array<uint8_t, 4> bgra) { std::copy(bgra.begin(), bgra.end(), at(x)); }
};

// The row count is derived from the byte count, so a bitmap must be a whole number of
// GlyphRowBytes(width) rows. originY sets how far the glyph's top sits below the cell's top, which
// is measured with fontSize.
GlyphRecord Coverage(std::vector<uint8_t> rows, uint32_t width, int32_t originY)
{
    GlyphRecord r;
    r.bitmap = std::move(rows);
    r.metrics.blackBoxX = width;
    r.metrics.blackBoxY = static_cast<uint32_t>(r.bitmap.size() / plat::fonts::GlyphRowBytes(width));
    r.metrics.originY = originY;
    return r;
}

TEST(GlyphBlending, CoverageMeetsTheSurfaceByItsFourRules)
{
    CTextWin w;
    w.fontSize = 0;  // the glyph's top row is the cell's top row
    Strip s;
    // Pixel 0: empty under no coverage; 1: empty under coverage; 2: opaque
    // under no coverage; 3: opaque under coverage.
    s.Set(0, {9, 9, 9, 0});
    s.Set(2, {200, 200, 200, 255});
    s.Set(3, {200, 200, 200, 255});
    const GlyphRecord g = Coverage({0, 128, 0, 255}, 4, 0);
    // The colour is passed as red, green, blue, so 10, 20, 30 land in BGRA order as 30, 20, 10.
    w.CompositeGlyph(s.surface, 10, 20, 30, g, 0);
    EXPECT_EQ(std::vector<uint8_t>(s.at(0), s.at(0) + 4), (std::vector<uint8_t>{9, 9, 9, 0}));
    EXPECT_EQ(std::vector<uint8_t>(s.at(1), s.at(1) + 4), (std::vector<uint8_t>{30, 20, 10, 128}))
        << "the glyph's colour and its coverage as alpha";
    // Zero coverage leaves a pixel alone whether it is empty (pixel 0, even with colour bytes set)
    // or opaque (pixel 2).
    EXPECT_EQ(std::vector<uint8_t>(s.at(2), s.at(2) + 4), (std::vector<uint8_t>{200, 200, 200, 255}));
    // 30 + 200 and the like: sums past 255 are kept at 255.
    EXPECT_EQ(std::vector<uint8_t>(s.at(3), s.at(3) + 4), (std::vector<uint8_t>{230, 220, 210, 255}));
    // 250 + 30, 250 + 20 and 250 + 10 all pass 255, so every channel is held at 255.
    s.Set(3, {250, 250, 250, 255});
    w.CompositeGlyph(s.surface, 10, 20, 30, g, 0);
    EXPECT_EQ(std::vector<uint8_t>(s.at(3), s.at(3) + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(GlyphBlending, GradientRunsFromWhiteAtTheCellTopToTheColour)
{
    CTextWin w;
    // fontSize 4 makes the cell four rows high, so with originY 4 the one-column glyph fills it
    // from top to bottom.
    w.fontSize = 4;
    std::vector<uint8_t> bytes(4 * 4, 0);
    const TextSurface surface{bytes.data(), 4, 1, 4};
    // One column of four rows, the glyph filling the cell from its top.
    const GlyphRecord g = Coverage({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, 1, 4);
    // Pure blue with the gradient on: red and green fall row by row from 255 while blue stays 255.
    w.CompositeGlyph(surface, 0, 0, 255, g, 1);
    // Step 255 / (4 x 0.999) = 63.8 a row for red and green; blue stays.
    EXPECT_EQ(std::vector<uint8_t>({bytes[0], bytes[1], bytes[2]}), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>({bytes[4], bytes[5], bytes[6]}), (std::vector<uint8_t>{255, 191, 191}));
    // Row 3: 255 − 3 × 63.8 = 63.6, stored as 63; row 1 gives 255 − 63.8 = 191.2, stored as 191.
    EXPECT_EQ(std::vector<uint8_t>({bytes[12], bytes[13], bytes[14]}), (std::vector<uint8_t>{255, 63, 63}));
    std::fill(bytes.begin(), bytes.end(), 0);
    w.CompositeGlyph(surface, 255, 255, 255, g, 1);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bytes[static_cast<size_t>(y) * 4 + 2], 255) << "white stays white";
}

TEST(GlyphBlending, GlyphsPartlyOffTheSurfaceDrawOnlyTheirInsidePart)
{
    CTextWin w;
    w.fontSize = 0;
    Strip s;
    const GlyphRecord g = Coverage({255, 255, 255, 255, 255, 255, 255, 255}, 8, 0);
    // An 8-wide glyph at x = -6 inks pixels 0 and 1, at x = 2 inks pixels 2 and 3, and at x = 1000
    // lies wholly outside.
    for (int32_t x : {-6, 2, 1000}) {
        w.glyphX = x;
        w.glyphY = 0;
        w.CompositeGlyph(s.surface, 1, 2, 3, g, 0);
    }
    // One row at y = -5 is entirely above the strip, so this draw must add nothing; together the
    // draws ink exactly the four pixels.
    w.glyphY = -5;
    w.CompositeGlyph(s.surface, 1, 2, 3, g, 0);
    int inked = 0;
    for (int x = 0; x < 4; ++x) inked += s.at(x)[3] != 0;
    EXPECT_EQ(inked, 4);
}

TEST(GlyphFonts, CharacterRangesChooseTheFont)
{
    const struct {
        uint32_t code;
        int font;
    } cases[] = {{0x829F, 0}, {0x82F1, 0}, {0x82F2, 2}, {0x829A, 1}, {0x8141, 1},
                 {0x8340, 1}, {0x878F, 1}, {0x8790, 2}, {0x88EA, 2}, {0x8140, 2}};
    for (const auto& c : cases) EXPECT_EQ(GlyphFontClass(c.code), c.font) << std::hex << c.code;
}

TEST(GlyphCaches, LeastRecentlyUsedGoesFirstAndLookUpsRenewAnEntry)
{
    GlyphCache cache;
    // code(i) gives 500 distinct pairs: the low byte cycles from 0x40 through 0xBC values and the
    // high byte starts at 0x88. For example, i = 200 gives (0x40 + 12, 0x89).
    auto code = [](int i) { return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(0x40 + i % 0xBC), 0x88 + i / 0xBC); };
    for (int i = 0; i < 500; ++i) cache.Insert(code(i).first, code(i).second);
    EXPECT_EQ(cache.Size(), 500u);
    EXPECT_EQ(cache.Find(0x41, 0x41), nullptr) << "a miss changes nothing";
    // Looking up code(0) makes it the most recently used, so the next insert past 500 entries
    // evicts code(1) instead.
    ASSERT_NE(cache.Find(code(0).first, code(0).second), nullptr);
    cache.Insert(code(500).first, code(500).second);
    EXPECT_EQ(cache.Size(), 500u);
    EXPECT_NE(cache.Find(code(0).first, code(0).second), nullptr) << "the looked-up entry stays";
    EXPECT_EQ(cache.Find(code(1).first, code(1).second), nullptr) << "the least recently used goes";
    const GlyphRecord* r = cache.Find(code(2).first, code(2).second);
    ASSERT_NE(r, nullptr);
    // The key folds the pair into one number: for code(2) = (0x42, 0x88), 0x8842 − 0x8141 = 0x701.
    EXPECT_EQ(r->key, code(2).second * 256 + code(2).first - 0x8141);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
}

class GlyphDrawing : public TextWindowTest {};

TEST_F(GlyphDrawing, TheOutlineSurroundsTheGlyphAndTheCacheServesItAgain)
{
    w.state.penX = 200;
    w.state.penY = 200;
    const TextSurface surface = w.LockTextSurface();
    w.DrawChar(surface, 0x88, 0xEA);  // "一", one bar
    w.UnlockTextSurface(surface);
    EXPECT_EQ(w.mainGlyphCache.Size(), 1u);
    EXPECT_EQ(w.outlineGlyphCache.Size(), 1u);
    // Down the middle column: the black outline above and below the white
    // bar.
    std::vector<std::pair<int, bool>> column;  // alpha > 0, whiteish
    // x = 212 falls inside the 23-pixel cell that starts at pen x 200.
    for (int32_t y = 200; y < 230; ++y) {
        const uint8_t* p = Pixel(212, y);
        if (p[3] != 0) column.emplace_back(y, p[2] > 128);
    }
    ASSERT_GE(column.size(), 3u);
    EXPECT_FALSE(column.front().second) << "outline above";
    EXPECT_FALSE(column.back().second) << "outline below";
    bool bar = false;
    for (const auto& [y, white] : column) bar = bar || white;
    EXPECT_TRUE(bar);

    // With the outline off and both caches emptied, the two draws fetch the main glyph once and
    // never fill the outline cache.
    w.outlineFlag = 0;
    w.FreeGlyphCaches();
    w.state.penX = 300;
    const TextSurface again = w.LockTextSurface();
    w.DrawChar(again, 0x88, 0xEA);
    w.DrawChar(again, 0x88, 0xEA);
    w.UnlockTextSurface(again);
    EXPECT_EQ(w.outlineGlyphCache.Size(), 0u);
    EXPECT_EQ(w.mainGlyphCache.Size(), 1u) << "fetched once, blended twice";
    EXPECT_LT(Inked(295, 195, 340, 235), Inked(195, 195, 240, 235)) << "no outline";
}

TEST_F(GlyphDrawing, ABackgroundBoxHalfCoversTheCell)
{
    // The background flag gives the cell a half-transparent box (alpha 128) even for a character
    // with no pixels, exactly one cell in size: 23 columns from x 400 and 32 rows from y 400.
    w.backgroundFlag = 1;
    w.outlineFlag = 0;
    w.state.penX = 400;
    w.state.penY = 400;
    const TextSurface surface = w.LockTextSurface();
    w.DrawChar(surface, 0x81, 0x40);  // the ideographic space: no pixels
    w.UnlockTextSurface(surface);
    EXPECT_EQ(Pixel(400, 400)[3], 128);
    EXPECT_EQ(Pixel(422, 431)[3], 128) << "23 columns, 32 rows";
    EXPECT_EQ(Pixel(423, 400)[3], 0);
    EXPECT_EQ(Pixel(400, 432)[3], 0);
}

} // namespace
