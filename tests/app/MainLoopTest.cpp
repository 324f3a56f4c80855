// The main loop's pace on the virtual clock: frames one display refresh
// apart with the loop asleep between them, and input handled the moment it
// arrives, so that the next frame shows what it did.
#include "AppHarness.h"

#include <cmath>

#include "platform/sys/Cp932.h"
#include "support/ExecutiveAccess.h"
#include "support/ArchiveWriter.h"
#include "support/ScriptWriter.h"

using executive_access::PositionOf;

using namespace plat;

namespace {

class MainLoop : public AppHarness {
protected:
    // Two pages of text, each ending in a click wait.
    void StartTwoPages()
    {
        support::ArchiveFolder g;
        g.main.records[0] = "Ostrevane\xFE";
        g.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}});
        support::ScriptWriter script;
        script.Command(Opcode::ShowTextWindow)
            .Text(Utf8ToCp932("ああ"))
            .Command(Opcode::WaitClick)
            .Text(Utf8ToCp932("いい"))
            .Command(Opcode::WaitClick);
        g.AddScript(0, script.Bytes());
        g.Write(game.Path());
        ASSERT_TRUE(app->StartUp());
        ASSERT_EQ(app->executive.startupComplete, 1);
    }
    // One turn of the program's loop: the frame, then the wait for the next.
    void Turn()
    {
        ASSERT_TRUE(app->RunOnePass());
        ASSERT_TRUE(app->WaitForNextFrame());
    }
};

TEST_F(MainLoop, FramesFollowTheDisplaysRefreshAndTheLoopSleepsBetweenThem)
{
    // (refresh the display reports, frames in one second); an unknown
    // refresh counts as 60 Hz.
    for (const auto& [hz, frames] : {std::pair{60.0, 60}, {75.0, 75}, {144.0, 144}, {0.0, 60}}) {
        SCOPED_TRACE(hz);
        StartGame();
        Win().surface.refreshHz = hz;
        Turn();
        const uint32_t start = clock.now;
        const int waitsBefore = Win().waits;
        for (int i = 0; i < frames; ++i) Turn();
        EXPECT_NEAR(static_cast<double>(clock.now - start), 1000.0, 1.0);
        EXPECT_GE(Win().waits - waitsBefore, frames) << "the loop waits for each frame instead of spinning";
        app.reset();
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
    }
}

TEST_F(MainLoop, AFrameThatRanLongIsFollowedAtOnceWithoutMakingUpTheTime)
{
    StartGame();
    Turn();
    ASSERT_TRUE(app->RunOnePass());
    clock.Advance(50);  // three periods spent on one frame
    const uint32_t late = clock.now;
    ASSERT_TRUE(app->WaitForNextFrame());
    EXPECT_EQ(clock.now, late) << "no wait after a long frame";
    Turn();
    EXPECT_NEAR(static_cast<double>(clock.now - late), 1000.0 / 60, 1.0) << "then one period again, not a burst";
}

TEST_F(MainLoop, AClickIsTakenWhenItArrivesAndTheNextFrameIsAtMostAPeriodAway)
{
    ASSERT_NO_FATAL_FAILURE(StartTwoPages());
    MainExecutive& ex = app->executive;
    for (int i = 0; i < 200 && ex.textWindow.state.clickWait != 1; ++i) ASSERT_NO_FATAL_FAILURE(Turn());
    ASSERT_EQ(ex.textWindow.state.clickWait, 1) << "the first page waits for a click";
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Turn());
    const int32_t waitingLine = PositionOf(ex).currentLineNumber;

    // The click comes between two frames, while the loop sleeps.
    ASSERT_TRUE(app->RunOnePass());
    const uint32_t arrival = clock.now + 7;
    Win().PostAt(arrival, WM_LBUTTONDOWN, 1, MakeLParam(500, 300));
    Win().PostAt(arrival, WM_LBUTTONUP, 0, MakeLParam(500, 300));
    ASSERT_TRUE(app->WaitForNextFrame());
    const uint32_t frameAt = clock.now;
    ASSERT_GE(static_cast<int32_t>(frameAt - arrival), 0);
    EXPECT_LE(frameAt - arrival, static_cast<uint32_t>(std::ceil(1000.0 / 60))) << "the next frame is at most a period away";
    // Taken when it came: the wait is over and the page cleared before the
    // frame is drawn.
    EXPECT_EQ(ex.textWindow.state.clickWait, 0);
    EXPECT_TRUE(ex.textWindow.state.workingText.empty());
    ASSERT_TRUE(app->RunOnePass());
    for (int i = 0; i < 3 && PositionOf(ex).currentLineNumber == waitingLine; ++i) ASSERT_NO_FATAL_FAILURE(Turn());
    EXPECT_GT(PositionOf(ex).currentLineNumber, waitingLine) << "the script goes on";
}

} // namespace
