// Fonts of the system through fontconfig and FreeType, on the IPA Gothic face.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/fonts/Fonts.h"

namespace {

using namespace plat::fonts;

// Fixture tests read glyphs from this one file, so the metrics they expect are those of this face,
// and the file has to be installed for them to pass.
constexpr char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr uint32_t kHiraganaA = 0x82A0;  // "あ"

class Fonts : public ::testing::Test {
protected:
    // TearDown calls UseFontFile again after every test, so a path set inside a test, as the
    // unreadable-file test sets one, is replaced before the next test.
    void SetUp() override { UseFontFile(kIpaGothic); }
    void TearDown() override { UseFontFile(""); }

    // Asks twice: with no buffer and size 0 the call returns the byte count, then the filling call
    // must return that same count. A count of 0 gives an empty vector and skips the second call.
    std::vector<uint8_t> Glyph(Font& font, uint32_t code, GlyphFormat format, GlyphMetrics& m)
    {
        const uint32_t size = font.GlyphOutline(code, format, m, nullptr, 0);
        std::vector<uint8_t> bytes(size);
        if (size) {
            EXPECT_EQ(font.GlyphOutline(code, format, m, bytes.data(), size), size);
        }
        return bytes;
    }
};

TEST_F(Fonts, APositiveHeightIsTheCellOfAscentAndDescent)
{
    FontSpec spec;
    spec.height = 24;
    auto font = CreateFont(spec);
    ASSERT_TRUE(font);
    GlyphMetrics m;
    const std::vector<uint8_t> bitmap = Glyph(*font, kHiraganaA, kGray8, m);
    // The face's ascent and descent are 1802 + 401 of 2048 units: a 24-pixel
    // cell is an em of 22.3 pixels, and a full-width character advances 22.
    EXPECT_EQ(m.cellIncX, 22);
    // From the numbers above, the ascent is 1802/2048 of a 22.3-pixel em, about 19.6 pixels, hence
    // the bound of 20.
    EXPECT_LE(m.originY, 20) << "above the base line no more than the ascent";
    EXPECT_GT(m.blackBoxY, 15u);
    EXPECT_EQ(bitmap.size(), GlyphRowBytes(m.blackBoxX) * m.blackBoxY) << "rows padded to 4 bytes";

    // The same magnitude made negative is taken as the em itself, so the full-width advance
    // becomes 24 instead of the 22 above.
    spec.height = -24;
    auto em = CreateFont(spec);
    GlyphMetrics emMetrics;
    Glyph(*em, kHiraganaA, kGray8, emMetrics);
    EXPECT_EQ(emMetrics.cellIncX, 24) << "a negative height is the em";
}

TEST_F(Fonts, CoverageComesIn65Or5Levels)
{
    FontSpec spec;
    spec.height = 32;
    auto font = CreateFont(spec);
    ASSERT_TRUE(font);
    // kGray8 coverage runs 0..64 and kGray2 0..4; the glyph's solid interior must reach the top
    // value and its edges at least one value between.
    for (const auto& [format, top] : {std::pair{kGray8, 64}, std::pair{kGray2, 4}}) {
        GlyphMetrics m;
        const std::vector<uint8_t> bitmap = Glyph(*font, 0x8969, format, m);
        ASSERT_FALSE(bitmap.empty());
        EXPECT_EQ(*std::max_element(bitmap.begin(), bitmap.end()), top);
        const bool between = std::any_of(bitmap.begin(), bitmap.end(), [&](uint8_t v) { return v > 0 && v < top; });
        EXPECT_TRUE(between) << "anti-aliased edges";
    }
}

TEST_F(Fonts, GlyphsWithoutPixelsAndCodesWithoutCharactersGiveNoBitmap)
{
    FontSpec spec;
    spec.height = 24;
    auto font = CreateFont(spec);
    ASSERT_TRUE(font);
    for (uint32_t code : {0x8140u, 0x7F41u, 0x81FFu, 0x10000u, 0u}) {
        GlyphMetrics m;
        EXPECT_EQ(font->GlyphOutline(code, kGray8, m, nullptr, 0), 0u) << std::hex << code;
    }
    GlyphMetrics m;
    uint8_t small[4];
    // With a 4-byte buffer the call still returns the full size it needs, which is larger, and not
    // a shorter count.
    const uint32_t size = font->GlyphOutline(kHiraganaA, kGray8, m, small, sizeof small);
    EXPECT_GT(size, sizeof small) << "a buffer too small is not written";
}

TEST_F(Fonts, BoldIsOnePixelWiderWhereTheFaceHasNoBoldOfItsOwn)
{
    FontSpec spec;
    spec.height = 24;
    auto regular = CreateFont(spec);
    spec.weight = 900;
    auto bold = CreateFont(spec);
    ASSERT_TRUE(regular && bold);
    GlyphMetrics r, b;
    Glyph(*regular, 0x88EA, kGray8, r);
    Glyph(*bold, 0x88EA, kGray8, b);
    EXPECT_EQ(b.blackBoxX, r.blackBoxX + 1);
    EXPECT_EQ(b.cellIncX, r.cellIncX + 1);
}

TEST_F(Fonts, AFontFileThatCannotBeReadMakesNoFont)
{
    UseFontFile("/nonexistent/font.ttf");
    FontSpec spec;
    spec.height = 24;
    EXPECT_EQ(CreateFont(spec), nullptr);
}

// No fixture, so no file is set: the face name goes to fontconfig matching, and only a kana glyph
// in the matched face is required.
TEST(SystemFonts, FontconfigFindsAJapaneseFaceForAnyName)
{
    FontSpec spec;
    spec.height = 24;
    spec.face = "ＭＳ ゴシック";
    auto font = CreateFont(spec);
    ASSERT_TRUE(font);
    GlyphMetrics m;
    EXPECT_GT(font->GlyphOutline(kHiraganaA, kGray8, m, nullptr, 0), 0u) << "a face with kana";
}

} // namespace
