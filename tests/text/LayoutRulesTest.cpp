#include "TextFixture.h"

namespace {

TEST(LineBreakRules, SettingsStringsBecomeListsOfCharacters)
{
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"pairs after the key", "AH:\x81\x41\x81\x42", "\x81\x41\x81\x42"},
        {"an odd last byte stands alone", std::string("AH:\x81\x41\x81"), "\x81\x41\x81"},
        {"a pair ending in FE is left out", "AH:\x81\xFE\x81\x42", "\x81\x42"},
        {"a zero first byte gives nothing", std::string("AH:\x00\x41\x81\x42", 7), "\x81\x42"},
        {"without the key from byte 2", "xx\x81\x41", "\x81\x41"},
    };
    // Only the first string is given, so each case reads back lineStartList1 alone.
    for (const auto& c : cases) {
        CTextWin w;
        w.ParseLineBreakRules(c.text, "", "");
        EXPECT_EQ(w.lineStartList1, c.expected) << c.name;
    }
}

TEST(LineBreakRules, BothListsKeepACharacterFromBeginningALine)
{
    CTextWin w;
    w.ParseLineBreakRules("AH:\x81\x41\x81\x42", "AL:\x81\x42\x81\x75", "");
    // Class 1 means list A only and class 2 means list B, whether or not the character is also in
    // A; a character in neither list is class 0.
    EXPECT_EQ(w.CharBreakClass(0x81, 0x41), 1);
    EXPECT_EQ(w.CharBreakClass(0x81, 0x42), 2) << "in both lists";
    EXPECT_EQ(w.CharBreakClass(0x81, 0x75), 2);
    EXPECT_EQ(w.CharBreakClass(0x82, 0xA0), 0);
    // In list A (81 41 81 42) the bytes 41 81 sit at offset 1; since pairs are matched from even
    // offsets only, they give class 0.
    EXPECT_EQ(w.CharBreakClass(0x41, 0x81), 0) << "pairs are matched at even offsets only";
}

TEST(LineBreakRules, WaitCharactersAreFoundAnywhereInTheList)
{
    CTextWin w;
    w.characterDelay = 20;
    // "\x81\x41" spans the end of one entry and the start of the next.
    w.ParseLineBreakRules("", "", "WC:\x82\x81\x41\x83");
    w.CheckWaitCharacter(0x81, 0x41);
    // With characterDelay 20, a matched character sets the accumulator to -200; an unmatched one
    // leaves it alone.
    EXPECT_EQ(w.accumulator, -200);
    w.accumulator = 7;
    w.CheckWaitCharacter(0x82, 0xA0);
    EXPECT_EQ(w.accumulator, 7);
}

class PageLayout : public TextWindowTest {};

TEST_F(PageLayout, NewPagesKeepTheUsedHeightOfTheLastPageWithText)
{
    // penY 164 is 64 below the top at 100, so the new page records a used height of 64 and sends
    // the pen back to y 100.
    w.state.penY = 164;
    w.NewTextPage();
    EXPECT_EQ(w.state.usedHeight, 64);
    EXPECT_EQ(w.state.penY, 100);
    EXPECT_EQ(w.state.pageEnd, 1);
    w.NewTextPage();
    EXPECT_EQ(w.state.usedHeight, 64) << "an empty page leaves it";
}

TEST_F(PageLayout, TheWaitIconFollowsTheTextOrStandsWhereTheLayoutFixesIt)
{
    CAnimation icon(0);
    w.waitIcon = &icon;
    w.state.penY = 132;
    const struct {
        int32_t penX;
        int32_t x, y;
    } cases[] = {{100, 123, 132}, {284, 307, 132}, {286, 100, 164}};
    for (const auto& c : cases) {
        w.state.penX = c.penX;
        w.PlaceWaitIcon(23, 24);
        EXPECT_EQ(icon.x, c.x) << c.penX;
        EXPECT_EQ(icon.y, c.y) << c.penX;
        EXPECT_EQ(w.state.waitIconPlaced, 1);
    }
    // A set fixed-icon entry overrides the position taken from the pen.
    w.fixedWaitIcon[0] = CTextWin::FixedIcon{1, 900, 700};
    w.PlaceWaitIcon(23, 24);
    EXPECT_EQ(icon.x, 900);
    EXPECT_EQ(icon.y, 700);
}

TEST_F(PageLayout, TheFitTestStopsAtControlsSingleBytesAndTheLastLine)
{
    const struct {
        const char* name;
        int32_t penY, pageLines;
        std::string text;
        int fits;
    } cases[] = {
        {"a short message", 100, 0, Repeat("あ", 5), 0},
        {"on the last possible line", 268, 0, Repeat("あ", 3), 1},
        {"a single byte first", 268, 0, "ab" + Repeat("あ", 3), 0},
        {"a control pair ends the trial", 164, 2, Repeat("あ", 3) + "\xFE\x01" + Repeat("あ", 20), 0},
        {"a single byte later ends it too", 164, 2, Repeat("あ", 3) + "xy" + Repeat("あ", 20), 0},
        {"past the last line", 164, 2, Repeat("あ", 20), 1},
    };
    for (const auto& c : cases) {
        w.state.penX = 100;
        w.state.penY = c.penY;
        w.state.pageLines = c.pageLines;
        // A return of 1 clears fitTestArmed and a return of 0 leaves it set, which is checked for
        // every case.
        w.state.fitTestArmed = 1;
        const ScriptLine line = TextLine(c.text);
        EXPECT_EQ(w.FitsOnPage(compositor, line), c.fits) << c.name;
        EXPECT_EQ(w.state.fitTestArmed, c.fits ? 0 : 1) << c.name;
    }
}

TEST_F(PageLayout, LayoutsSwitchTheirAreaAndEndThePage)
{
    // A non-empty working text makes the switch push the page into history, giving exactly one
    // page text.
    w.state.workingText = Triplets(Sjis("あ"));
    w.state.penY = 132;
    w.UseSecondLayout();
    EXPECT_EQ(w.state.layout, 1);
    EXPECT_EQ(w.lineLimit, 9);
    EXPECT_EQ(w.state.penX, 50) << "the pen stands at layout 1's corner";
    EXPECT_EQ(w.state.penY, 40);
    EXPECT_EQ(w.state.pageEnd, 0);
    EXPECT_EQ(w.history.pageTexts.size(), 1u);
    // Switching back restores area 0's left edge of 100 and its button map but leaves the pen
    // where layout 1 put it.
    w.UseFirstLayout();
    EXPECT_EQ(w.state.layout, 0);
    EXPECT_EQ(w.state.penX, 50) << "the pen is left at the corner of the layout switched from";
    EXPECT_EQ(w.state.penY, 40);
    EXPECT_EQ(w.state.left, 100);
    EXPECT_EQ(w.currentButtonMap, &w.buttonMaps[0]);
}

TEST_F(PageLayout, ASecondSetUpInTheSameRunChangesNothing)
{
    w.state.penX = 250;
    // Changing the text size setting and initializing again alters neither the size, the pen nor
    // the break list, so Initialize acts only once per window.
    archive.settings[kSetF] = 40;
    w.Initialize(compositor, nullptr, archive, nullptr);
    EXPECT_EQ(w.state.penX, 250);
    EXPECT_EQ(w.textSize, 24);
    EXPECT_EQ(w.lineStartList1, Sjis("、。"));
}

} // namespace
