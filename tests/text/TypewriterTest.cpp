/*
 * Tests the message window's typewriter on the shared text-window fixture. Step feeds a script
 * line for a number of milliseconds and returns 1 while part of the line remains and 0 once it is
 * done. The tests then read the window's state: the working text as three-byte triplets, the pen,
 * the page lines, the wait flags and the drawn pixels. They cover per-character delays and wait
 * characters, wrapping and line-start rules, page ends, fast skip, ruby, reading bounds, redraw
 * and layout without drawing. Where a reader's click is needed, the tests call NewTextPage,
 * PushPageToBacklog and ClearTextSurface, then clear clickWait and pageEnd, in that order.
 */
#include <vector>

#include "TextFixture.h"

namespace {

// Fixture adding delay control and a character count to the text-window fixture.
class Typewriter : public TextWindowTest {
protected:
    // Sets both the live and the configured per-character delay, and turns instant text off so
    // characters appear one delay apart.
    void SetDelay(int32_t ms)
    {
        w.characterDelay = w.configuredCharacterDelay = ms;
        w.instantText = 0;
    }
    // Counts three bytes per character, the width of each triplet in the working text; an appended
    // line break counts as one more.
    int32_t Characters() const { return static_cast<int32_t>(w.state.workingText.size() / 3); }
};

TEST_F(Typewriter, OneCharacterPerDelayAndElevenAfterAWaitCharacter)
{
    // With a 30 ms delay, 10 + 10 leaves the accumulator at 20, still short; adding 25 reaches 45,
    // shows "あ" and resets it to 0.
    SetDelay(30);
    ScriptLine line = TextLine(Sjis("あ、いう"));
    EXPECT_EQ(Step(line, 10), 1);
    EXPECT_EQ(Step(line, 10), 1);
    EXPECT_EQ(Characters(), 0) << "nothing before the delay is reached";
    EXPECT_EQ(Step(line, 25), 1);
    EXPECT_EQ(Characters(), 1);
    EXPECT_EQ(w.accumulator, 0) << "time beyond the delay is dropped";
    // This 30 ms shows "、", a wait character, which charges the following character ten extra
    // delays.
    EXPECT_EQ(Step(line, 30), 1);
    EXPECT_EQ(Characters(), 2) << "the wait character itself comes at once";
    // The next character waits 11 delays: the accumulator starts at -300.
    EXPECT_EQ(Step(line, 300), 1);
    // 300 brings the accumulator from -300 to 0; 29 more stays one short of the delay, and the
    // final 1 releases "い".
    EXPECT_EQ(Step(line, 29), 1);
    EXPECT_EQ(Characters(), 2);
    EXPECT_EQ(Step(line, 1), 1);
    EXPECT_EQ(Characters(), 3);
    EXPECT_EQ(Step(line, 30), 0) << "the last character finishes the line";
    // The finished line ends with a line break, position returns to 0, and the pen moves down one
    // 32-pixel line to 132.
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("あ、いう")) + kLineBreak);
    EXPECT_EQ(w.state.position, 0);
    EXPECT_EQ(w.state.pageLines, 1);
    EXPECT_EQ(w.state.penY, 132);
    EXPECT_GT(Inked(100, 95, 200, 130), 100) << "the glyphs are drawn";
}

TEST_F(Typewriter, LinesWrapByWidthWithoutALineBreakInTheText)
{
    // Ten cells a line: the eleventh character starts the second line.
    w.instantText = 1;
    ScriptLine line = TextLine(Repeat("あ", 12));
    // Instant text lays out at most one line per step: ten cells with no break, then the last two
    // characters and the break.
    EXPECT_EQ(Step(line), 1) << "a wrapped line ends the step";
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 10)));
    EXPECT_EQ(Step(line), 0);
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 12)) + kLineBreak);
}

TEST_F(Typewriter, ACharacterThatMayNotBeginALineTakesItsPredecessorDown)
{
    // "。" may not begin a line: "い" in the last cell goes down with it,
    // and the break enters the working text.
    w.instantText = 1;
    ScriptLine line = TextLine(Repeat("あ", 9) + Sjis("い。"));
    // One step finishes, with the break written before "い": nine characters on the first line, two
    // on the second.
    EXPECT_EQ(Step(line), 0);
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 9)) + kLineBreak + Triplets(Sjis("い。")) + kLineBreak);
}

TEST_F(Typewriter, ALineStartCharacterAtTheEndOfAFullPageWaitsForTheReader)
{
    w.instantText = 1;
    // Two finished lines with the pen at 164 put writing on the third and last line, and
    // fitTestArmed 0 skips the check that refuses a message too long for the page.
    w.state.pageLines = 2;
    w.state.penY = 164;
    w.state.fitTestArmed = 0;
    ScriptLine line = TextLine(Repeat("あ", 9) + Sjis("い。"));
    // The nine "あ" fit, but "い" must go down with "。" and no line is left, so the step stops and
    // waits.
    EXPECT_EQ(Step(line), 1);
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 9)));
    EXPECT_EQ(w.state.clickWait, 1) << "the page is not replaced before it is read";
    EXPECT_EQ(w.state.pageEnd, 1);
    EXPECT_TRUE(w.history.pageTexts.empty());
    // The reader's click starts the next page; "い" begins it.
    w.NewTextPage();
    w.PushPageToBacklog();
    w.ClearTextSurface();
    w.state.clickWait = 0;
    w.state.pageEnd = 0;
    EXPECT_EQ(Step(line), 0);
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("い。")) + kLineBreak);
}

// A message whose last character fills the last cell of a full page ends
// with the page: after the reader's click the next message begins the new
// page on its first line.
TEST_F(Typewriter, AMessageEndingInTheLastCellOfAFullPageEndsWithThePage)
{
    w.instantText = 1;
    w.state.pageLines = 2;
    w.state.penY = 164;
    w.state.fitTestArmed = 0;
    // Ten characters exactly fill the last line, so the message is done in this step.
    ScriptLine line = TextLine(Repeat("あ", 10));
    EXPECT_EQ(Step(line), 0) << "nothing of the message is left";
    EXPECT_EQ(w.state.position, 0);
    EXPECT_EQ(w.state.clickWait, 1);
    EXPECT_EQ(w.state.pageEnd, 1);
    w.NewTextPage();
    w.PushPageToBacklog();
    w.ClearTextSurface();
    w.state.clickWait = 0;
    w.state.pageEnd = 0;
    // The pen's line on the fresh page, where the next message must be drawn.
    const int32_t firstLine = w.state.penY;
    ScriptLine next = TextLine(Sjis("い"));
    EXPECT_EQ(Step(next), 0);
    EXPECT_EQ(w.state.workingText, Triplets(Sjis("い")) + kLineBreak);
    EXPECT_EQ(w.state.pageLines, 1);
    EXPECT_GT(Inked(100, firstLine - 5, 140, firstLine + 30), 50) << "drawn on the first line";
}

TEST_F(Typewriter, FastSkipGoesThroughWrappedLinesInOneStep)
{
    // Fast skip passes the one-line-per-step limit: lines of 10, 10 and 5 in a single step.
    w.fastSkip = 1;
    ScriptLine line = TextLine(Repeat("あ", 25));
    EXPECT_EQ(Step(line), 0);
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 25)) + kLineBreak);
    EXPECT_EQ(w.state.pageLines, 3);
    EXPECT_EQ(w.state.clickWait, 1) << "three lines fill the page";
    EXPECT_EQ(w.state.pageEnd, 1);
}

TEST_F(Typewriter, AMessageThatDoesNotFitWaitsForTheNextPage)
{
    // Message length, Step result, fitTestArmed afterwards and characters shown. Nine fit the ten
    // cells left and finish; eleven would need a fourth line, so the step refuses, disarms the
    // test and shows none.
    struct Case {
        int characters;
        int result;
        int32_t fitTestArmed;
        size_t shown;
    } cases[] = {{9, 0, 1, 9}, {11, 1, 0, 0}};
    for (const Case& c : cases) {
        // The window is shared across cases, so each pass resets the state it depends on.
        w.state.pageLines = 2;  // the last line of the page
        w.state.clickWait = 0;
        w.state.penX = 100;
        w.state.penY = 164;
        w.state.fitTestArmed = 1;
        w.state.workingText.clear();
        w.instantText = 1;
        ScriptLine line = TextLine(Repeat("あ", c.characters));
        EXPECT_EQ(Step(line, 16), c.result) << c.characters;
        EXPECT_EQ(w.state.fitTestArmed, c.fitTestArmed) << c.characters;
        EXPECT_EQ(w.state.workingText.substr(0, 3 * c.shown), Triplets(Repeat("あ", static_cast<int>(c.shown))));
        // A finished message adds one triplet-sized line break to the count.
        EXPECT_EQ(w.state.workingText.size() / 3, c.shown + (c.result == 0 ? 1 : 0)) << c.characters;
        if (c.result == 1) {
            // The refused step's 16 ms is taken back, leaving -16.
            EXPECT_EQ(w.accumulator, -16) << "the next character comes a delay after the refusing step";
        }
    }
}

TEST_F(Typewriter, RubyGroupsAreDrawnAboveTheirBaseAndKeptWhole)
{
    w.instantText = 1;
    ScriptLine line = TextLine(RubyGroup("ゆう", "夕") + Sjis("あ"));
    EXPECT_EQ(Step(line), 0);
    // A three-byte marker, the reading's count 2 and two triplets, then the base's count 1 and one
    // triplet: 14 bytes.
    const std::string group = std::string("\xFF" "0" "\xFF") + '\x02' + Triplets(Sjis("ゆう")) + '\x01' + Triplets(Sjis("夕"));
    EXPECT_EQ(group.size(), 3u + 1 + 6 + 1 + 3);
    EXPECT_EQ(w.state.workingText, group + Triplets(Sjis("あ")) + kLineBreak);
    int white = 0;
    // Counts opaque white pixels in rows 88 to 99, just above the line at y 100.
    for (int32_t y = 88; y < 100; ++y)
        for (int32_t x = 100; x < 130; ++x) {
            const uint8_t* p = Pixel(x, y);
            white += p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        }
    EXPECT_GT(white, 3) << "hard-edged white ruby above the line";
    // The next character starts at 123, one 23-pixel advance after the base at 100.
    EXPECT_GT(Inked(123, 100, 146, 132), 50) << "the next character follows the base";
}

TEST_F(Typewriter, LineBytesPastTheMessageAreNeverRead)
{
    // An odd last byte, and ruby counts far beyond the message.
    w.instantText = 1;
    std::string text = Sjis("あ") + "\xFF\xFF\x7F" + Sjis("い") + "\x60";
    ScriptLine line = TextLine(text);
    line.data[line.length] = 0x41;  // bytes behind the message must not show
    EXPECT_EQ(Step(line), 0);
    const std::string& wt = w.state.workingText;
    ASSERT_GE(wt.size(), 6u);
    EXPECT_EQ(wt.substr(0, 3), Triplets(Sjis("あ")));
    // Index 6 follows the three-byte "あ" and three marker bytes, so it holds the count.
    EXPECT_EQ(static_cast<uint8_t>(wt[6]), 1) << "the ruby count keeps to the characters the message holds";
}

TEST_F(Typewriter, OutputSuppressedAndNonMessageLinesFinishAtOnce)
{
    ScriptLine command;
    command.SetText("M#");
    // A non-message line resets a leftover position to 0 and finishes in one step.
    w.state.position = 8;
    EXPECT_EQ(Step(command), 0);
    EXPECT_EQ(w.state.position, 0);
    w.outputSuppressed = 1;
    ScriptLine line = TextLine(Sjis("あいう"));
    // With output suppressed, a message line finishes and adds nothing to the working text.
    EXPECT_EQ(Step(line), 0);
    EXPECT_TRUE(w.state.workingText.empty());
}

TEST_F(Typewriter, RedrawGivesThePixelsTheTypewriterDrew)
{
    w.instantText = 1;
    ScriptLine line = TextLine(Repeat("あ", 3) + Sjis("、漢字カナ"));
    while (Step(line) != 0) {
    }
    // The full 1024 by 768 RGBA surface, four bytes a pixel.
    std::vector<uint8_t> typed(Pixel(0, 0), Pixel(0, 0) + 1024 * 768 * 4);
    const plat::Rect dirty = w.dirtyRect;
    w.ClearTextSurface();
    EXPECT_EQ(Inked(90, 80, 350, 200), 0) << "the clear empties the dirty rectangle";
    // Restores the dirty rectangle saved before the clear, for DrawMessage to redraw.
    w.dirtyRect = dirty;
    EXPECT_EQ(w.DrawMessage(compositor, nullptr), 1);
    const std::vector<uint8_t> redrawn(Pixel(0, 0), Pixel(0, 0) + 1024 * 768 * 4);
    EXPECT_TRUE(typed == redrawn);
}

TEST_F(Typewriter, RedrawTakesTwoLineBreaksAsOneAndEndsOneAdvanceOn)
{
    // The two breaks count as one: pageLines ends at 1 and the pen at 132, the second line.
    w.state.workingText = Triplets(Sjis("あ")) + kLineBreak + kLineBreak + Triplets(Sjis("い"));
    w.DrawMessage(compositor, nullptr);
    EXPECT_EQ(w.state.pageLines, 1);
    EXPECT_EQ(w.state.penY, 132);
    // Two 23-pixel advances from the left edge at 100.
    EXPECT_EQ(w.state.penX, 100 + 2 * 23);
}

TEST_F(Typewriter, LayoutAtOnceAdvancesALineACallAndKeepsTheTypewritersText)
{
    ScriptLine line = TextLine(Repeat("あ", 25));
    std::vector<int> results;
    // At most five calls, stopping at the first 0; lines of 10, 10 and 5 give 1, 1, 0.
    for (int i = 0; i < 5 && (results.empty() || results.back() != 0); ++i)
        results.push_back(w.LayoutMessageAtOnce(compositor, nullptr, line, 16, 0));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(w.state.workingText, Triplets(Repeat("あ", 25)) + kLineBreak);
    EXPECT_EQ(Inked(0, 0, 1024, 768), 0) << "nothing is drawn";
    EXPECT_EQ(w.state.clickWait, 0) << "nor waited for";
}

} // namespace

TEST_F(Typewriter, APositionFromADamagedRecordStartsTheMessageOver)
{
    SetDelay(0);
    ScriptLine line = TextLine(Sjis("あい"));
    // From either negative position, the message must finish within ten steps with position back
    // at 0.
    for (int32_t bad : {-1266304320, -1}) {
        w.state.position = bad;
        int steps = 0;
        // The ten-step cap ends the loop if a bad position keeps Step from finishing.
        while (Step(line, 16) != 0 && ++steps < 10) {
        }
        EXPECT_LT(steps, 10) << bad;
        EXPECT_EQ(w.state.position, 0);
    }
}
