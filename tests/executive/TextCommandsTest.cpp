// Message-window, skip, auto and wait commands through the real tick.

#include "../text/TextFixture.h"
#include "ScriptHarness.h"
#include "support/ClickMapWriter.h"
#include "support/ExecutiveAccess.h"

using executive_access::MachineOf;
using executive_access::PageTextOf;

using executive_access::SaveStateOf;

using executive_access::WaitsOf;

namespace {

using support::A;
using support::N;
using support::S;
using support::ScriptWriter;

// Each test gets the test font, the archive's text settings and a text window bound to the harness
// compositor and window.
class TextCommands : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        plat::fonts::UseFontFile(kTestFont);
        SetTextSettings(ex.archive);
        ex.textWindow.Initialize(ex.compositor, &window, ex.archive, nullptr);
    }
    void TearDown() override { plat::fonts::UseFontFile(""); }

    // `t` is a shorthand for the executive's text window, used by every test.
    CTextWin& t = ex.textWindow;
};

TEST_F(TextCommands, APageWaitsForAClickThatTurnsItIntoTheHistory)
{
    Start(ScriptWriter()
              .Command(Opcode::ShowTextWindow)
              .Text(Sjis("ああ"))
              .Command(Opcode::WaitClick)
              .Text(Sjis("いい"))
              .Command(Opcode::LetVariable, {A(1), N(1)}));
    // Six runs show the window, type the first page and stop at its click wait. The working text
    // is the page's triplets plus a line break.
    Run(6);
    EXPECT_EQ(t.windowShown, 1);
    EXPECT_EQ(t.state.workingText, Triplets(Sjis("ああ")) + kLineBreak);
    EXPECT_EQ(t.state.clickWait, 1);
    EXPECT_EQ(t.state.pageEnd, 1);
    // A click at the wait returns 2, ends the wait and moves the page into the history.
    EXPECT_EQ(ex.OnLeftClick(10, 10), 2);
    EXPECT_EQ(t.state.clickWait, 0);
    ASSERT_EQ(t.history.pageTexts.size(), 1u);
    EXPECT_EQ(t.history.pageTexts[0], Triplets(Sjis("ああ")) + kLineBreak);
    Run(3);
    EXPECT_EQ(t.state.workingText, Triplets(Sjis("いい")) + kLineBreak) << "the next page";
    EXPECT_EQ(Var(1), 1);
}

TEST_F(TextCommands, AClickWhileAMessageIsTypedShowsTheRestAtOnce)
{
    // With a 50 ms delay and 50 ms frames, one character appears per frame, so two runs show only
    // "あ".
    t.characterDelay = t.configuredCharacterDelay = 50;
    ex.frameClock.frameDelta = 50;
    Start(ScriptWriter().Command(Opcode::ShowTextWindow).Text(Sjis("あいうえお")).Command(Opcode::WaitClick));
    Run(2);
    EXPECT_EQ(t.state.workingText, Triplets(Sjis("あ")));
    ex.OnLeftClick(10, 10);
    // The click drops the delay to 0 so the rest appears at once. The next click wait restores the
    // configured 50.
    EXPECT_EQ(t.characterDelay, 0);
    Run(2);
    EXPECT_EQ(t.state.workingText, Triplets(Sjis("あいうえお")) + kLineBreak);
    EXPECT_EQ(t.state.clickWait, 1);
    EXPECT_EQ(t.characterDelay, 50) << "the click wait brings the delay back";
}

TEST_F(TextCommands, AClickJumpDuringAMessageRunsItsLineOnce)
{
    t.characterDelay = t.configuredCharacterDelay = 50;
    ex.frameClock.frameDelta = 50;
    Start(ScriptWriter()
              .Command(Opcode::ShowTextWindow)
              .Command(Opcode::SetClickJumpLine, {N(4)})
              .Text(Sjis("あいうえお"))
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::AddVariables, {A(1), A(1), N(1)})
              .Command(Opcode::Wait, {N(100000)}));
    Run(3);
    ASSERT_EQ(MachineOf(ex).args.lineDone, 0) << "the message is being typed";
    ex.OnLeftClick(10, 10);
    Run(6);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(WaitsOf(ex).countdownActive, 1);
}

TEST_F(TextCommands, TitleLinesAddUpAndAnEmptyOneClearsThem)
{
    // Title lines append, so "AB" then "cd" gives "ABcd", and an ignored string does not change
    // it.
    Start(ScriptWriter()
              .Command(Opcode::SetTitleLine, {S("AB")})
              .Command(Opcode::SetTitleLine, {S("cd")})
              .Command(Opcode::IgnoreString, {S("x")}));
    Run(3);
    EXPECT_EQ(SaveStateOf(ex).saveTitle, "ABcd");
    Start(ScriptWriter().Command(Opcode::SetTitleLine, {S("")}));
    Run(1);
    EXPECT_EQ(SaveStateOf(ex).saveTitle, "");
}

TEST_F(TextCommands, TextModesRememberTheLayoutAndGoBack)
{
    // With no layout remembered, a restore keeps layout 0.
    Start(ScriptWriter().Command(Opcode::TextModeRestore));
    Run(1);
    EXPECT_EQ(t.state.layout, 0) << "nothing remembered: nothing changes";
    // Text mode remembers layout 0 and switches to 1. After the variable line, the restore goes
    // back to 0 and resets the remembered layout to -1.
    Start(ScriptWriter()
              .Command(Opcode::TextModeOn)
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::TextModeRestore));
    Run(1);
    EXPECT_EQ(t.state.layout, 1);
    EXPECT_EQ(PageTextOf(ex).textMode, 1);
    EXPECT_EQ(t.state.rememberedLayout, 0);
    Run(2);
    EXPECT_EQ(t.state.layout, 0);
    EXPECT_EQ(PageTextOf(ex).textMode, 0);
    EXPECT_EQ(t.state.rememberedLayout, -1);
    EXPECT_EQ(t.state.left, 100);
}

TEST_F(TextCommands, AMenuScriptKeepsTheTextStateAndGivesItBack)
{
    t.state.workingText = Triplets(Sjis("あ"));
    t.state.penX = 123;
    // Suspending saves the page text and pen. The changes made between the runs are undone by the
    // resume, which also ends history browsing.
    Start(ScriptWriter()
              .Command(Opcode::SuspendFontSize)
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::ResumeFontSize));
    Run(1);
    EXPECT_EQ(t.savedPageText, Triplets(Sjis("あ")));
    t.state.workingText.clear();
    t.state.penX = 300;
    t.historyBrowsing = 1;
    t.history.browseIndex = 2;
    Run(2);
    EXPECT_EQ(t.state.workingText, Triplets(Sjis("あ")));
    EXPECT_EQ(t.state.penX, 123);
    EXPECT_EQ(t.historyBrowsing, 0);
    EXPECT_EQ(t.history.browseIndex, -1);
}

TEST_F(TextCommands, AutoModeWaitsThreeHalvesOfADelayPerNewCharacter)
{
    ex.modes.LoadAutoMode(true);
    t.autoModeDelay = 60;
    // The limit is characters × delay × 3/2, that is 20 × 60 × 3/2 = 1800. Eighteen ticks of 100
    // ms reach 1800 exactly, which is not past the limit.
    t.state.workingText = Repeat("あ", 30);  // 20 characters in 60 bytes
    t.state.clickWait = 1;
    t.state.pageEnd = 1;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(ex.TickAutoMode(100), 0) << i;
    EXPECT_EQ(ex.modes.AutoClock(), 1800) << "1800 is not past 30 x 60";
    ex.sound.voicePlaying = 1;
    // A playing voice holds auto mode, so the clock does not advance.
    EXPECT_EQ(ex.TickAutoMode(100), 0) << "not while a voice plays";
    ex.sound.voicePlaying = 0;
    // With no voice, one more tick passes 1800, advances the page and resets the clock to 0.
    EXPECT_EQ(ex.TickAutoMode(100), 1);
    EXPECT_EQ(ex.modes.AutoClock(), 0);
}

TEST_F(TextCommands, TimedWaitsEndOnTheirFrame)
{
    // The first run starts the wait. With 16 ms frames, the 16th frame after it reaches 256 ms,
    // which is at least 250, so the 17th run ends the wait.
    Start(ScriptWriter().Command(Opcode::Wait, {N(250)}).Command(Opcode::LetVariable, {A(1), N(1)}));
    Run(16);
    EXPECT_EQ(WaitsOf(ex).countdownActive, 1);
    Run(1);
    EXPECT_EQ(WaitsOf(ex).countdownActive, 0) << "the 16th frame of 16 ms ends 250 ms";

    ex.modes.SetSkipUnreadAllowed(true);
    ex.modes.StartFastSkip(false);
    Start(ScriptWriter()
              .Command(Opcode::WaitForClickOrTimeout, {N(0), N(2), N(5000)})
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::LetVariable, {A(3), N(1)}));
    Run(1);
    EXPECT_EQ(WaitsOf(ex).inputEventWait, 1);
    Run(3);
    EXPECT_EQ(WaitsOf(ex).inputEventWait, 0) << "a skip times the wait out at once";
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(Var(3), 1) << "the time-out line";
}

TEST_F(TextCommands, SkipQuestionsAndTheirNotice)
{
    // When there are no more choices, the skip question becomes a notice box, and skip mode stays
    // off.
    Start(ScriptWriter().Command(Opcode::SetNoMoreChoices).Command(Opcode::AskSkipToNextChoice));
    Run(2);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "以降に選択肢がありません。");
    EXPECT_EQ(ex.modes.SkipToChoice(), 0);
}

// The window's snapshot button runs the skip to unread text: it skips only
// from a page whose next line was read before.
TEST_F(TextCommands, TheSkipToUnreadTextStartsFromAPageReadBefore)
{
    // One snapshot button at (0,0)-(100,50) runs script 7, which asks about skipping to unread
    // text, restores auto mode and returns.
    support::ClickMapSpec spec;
    support::ButtonSpec button;
    button.rect = {0, 0, 100, 50};
    button.scriptId = 7;
    button.snapshot = 1;
    spec.buttons.push_back(button);
    const support::Bytes bytes = support::ClickMapEntry(spec);
    GrowBuffer b(256);
    b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    t.buttonMaps[0].Load(b);
    t.currentButtonMap = &t.buttonMaps[0];
    t.windowPictureMode = 2;
    Add(7, ScriptWriter()
               .Command(Opcode::AskSkipToUnread)
               .Command(Opcode::RestoreAutoMode)
               .Command(Opcode::ReturnFromMenuScript));
    const ScriptWriter pages = ScriptWriter()
                                   .Command(Opcode::ShowTextWindow, {N(9999)})
                                   .Text(Sjis("ああ"))
                                   .Command(Opcode::WaitClick)
                                   .Text(Sjis("いい"))
                                   .Command(Opcode::WaitClick)
                                   .Command(Opcode::JumpToLine, {N(0)});
    // Reads on, a click at every wait, up to the given pass over the first
    // page's wait.
    const auto readUpToFirstPage = [this](int passes) {
        // Clicks at (500,500) fall outside the button and only advance the text. The loop gives up
        // after 400 frames.
        for (int i = 0; i < 400; ++i) {
            Run(1);
            if (!t.state.clickWait) continue;
            // `rfind` with position 0 tests whether the working text starts with the first page's
            // text.
            if (t.state.workingText.rfind(Triplets(Sjis("ああ")), 0) == 0 && --passes == 0) return;
            ex.OnLeftClick(500, 500);
        }
        FAIL() << "no wait at the first page";
    };
    Start(pages);
    readUpToFirstPage(1);
    // A click inside the button returns 1 and runs script 7.
    ASSERT_EQ(ex.OnLeftClick(10, 10), 1);
    Run(1);
    EXPECT_EQ(window.boxes.back().text, "次の未読ページ及び選択肢まで進みますか？");
    // On the first pass the second page was never read, so the skip is refused.
    EXPECT_EQ(ex.modes.SkipToUnread(), 0) << "the next page was never read";
    Run(3);
    ASSERT_EQ(PositionOf(ex).scriptNumber, 0);

    // Both pages read, then the first one again.
    Start(pages);
    // On the second pass over the first page both pages have been read, so the skip starts.
    readUpToFirstPage(2);
    ASSERT_EQ(ex.OnLeftClick(10, 10), 1);
    Run(1);
    EXPECT_EQ(ex.modes.SkipToUnread(), 1);
    EXPECT_TRUE(ex.modes.ScriptSkipAllowed());
}

} // namespace
