// Loads, full screen, auto mode and the screens met on the way through the
// story, each compared with the plain path to the same point: the window's
// buttons answer after a load as before it, reading on after a load marks
// the same lines read, full screen on and off keeps the page and the choice
// on screen, and auto mode's end gives the buttons their look back.
#include "PathPlayer.h"

#include <filesystem>

#include "platform/window/Messages.h"
#include "support/ExecutiveAccess.h"

using namespace plat;
using namespace path_game;

namespace {

// The rows of the screen from top to bottom (exclusive).
std::vector<uint8_t> Rows(const std::vector<uint8_t>& screen, int32_t top, int32_t bottom)
{
    return std::vector<uint8_t>(screen.begin() + top * 1024 * 4, screen.begin() + bottom * 1024 * 4);
}

class LoadAndScreenPaths : public PathTest {
protected:
    // Clicks a window button and lets its menu script run and return.
    void Press(Button b)
    {
        ClickButton(b);
        Frames(20);
    }
    // The history button opens the panel, and a right click closes it.
    bool HistoryButtonAnswers()
    {
        ClickButton(kHistory);
        const bool opened = FramesUntil([&] { return Ex().engineMode == kModeHistoryPanel; }, 60);
        if (opened) {
            Post(WM_RBUTTONUP, 0, MakeLParam(500, 300));
            FramesUntil([&] { return Ex().engineMode != kModeHistoryPanel; }, 60);
            Frames(10);
        }
        return opened;
    }
};

TEST_F(LoadAndScreenPaths, AfterAQuickLoadTheButtonsAnswerAndReadingMarksLinesRead)
{
    // The plain path: the lines read by the time the choice waits.
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    PlayTo(kTextChoice);
    const int plainRead = ReadLines();
    Quit();

    // A quick save on page 1, read on to page 3, the quick load back to
    // page 1, then on to the choice again.
    std::filesystem::remove(game.File("gsave00.dat"));
    ASSERT_TRUE(Start());
    PlayTo(kPage1);
    Press(kQuickSave);
    PlayTo(kPage3);
    Press(kQuickLoad);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kPage1; }, 120)) << "the quick load goes back to page 1";
    EXPECT_TRUE(HistoryButtonAnswers()) << "a window button after the quick load";
    EXPECT_EQ(StopNow(), kPage1);
    PlayTo(kTextChoice);
    EXPECT_EQ(ReadLines(), plainRead) << "lines read after a load are marked read, and none is taken back";
}

TEST_F(LoadAndScreenPaths, AQuickLoadNeverTakesReadMarksBack)
{
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    PlayTo(kPage1);
    Press(kQuickSave);
    PlayTo(kPage4);
    const int read = ReadLines();
    Press(kQuickLoad);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kPage1; }, 120));
    EXPECT_GE(ReadLines(), read);
    Quit();
    ASSERT_TRUE(Start());
    EXPECT_GE(ReadLines(), read) << "the global save keeps them";
}

// Full screen on and off, at a text page and at each kind of choice that is
// drawn in the window: the screen afterwards is the screen before.
TEST_F(LoadAndScreenPaths, FullScreenOnAndOffKeepsThePageAndTheChoice)
{
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    for (Stop stop : {kPage2, kTextChoice, kPopupChoice, kStripChoice, kSelectionPage}) {
        PlayTo(stop);
        Frames(5);
        const std::vector<uint8_t> before = Screen();
        AltEnter();
        Frames(5);
        AltEnter();
        Frames(5);
        EXPECT_EQ(Difference(before, Screen()), "") << "stop " << stop;
        EXPECT_EQ(StopNow(), stop);
    }
}

// The screen in full screen is the same whether full screen came before the
// stop or at it.
TEST_F(LoadAndScreenPaths, FullScreenAtAStopShowsWhatFullScreenBeforeItShows)
{
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    std::vector<std::vector<uint8_t>> reached;
    for (Stop stop : {kPage2, kTextChoice}) {
        PlayTo(stop);
        Frames(5);
        AltEnter();
        Frames(5);
        reached.push_back(Screen());
        AltEnter();
        Frames(5);
    }
    Quit();
    ASSERT_TRUE(Start());
    AltEnter();
    Frames(5);
    size_t i = 0;
    for (Stop stop : {kPage2, kTextChoice}) {
        PlayTo(stop);
        Frames(5);
        EXPECT_EQ(Difference(reached[i++], Screen()), "") << "stop " << stop;
    }
}

// Auto mode switched on and off with the End key leaves the window's buttons
// looking as they did, on a page and at a choice.
TEST_F(LoadAndScreenPaths, EndingAutoModeGivesTheButtonsTheirLookBack)
{
    if (!Start()) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    for (Stop stop : {kPage2, kTextChoice}) {
        PlayTo(stop);
        MoveTo(500, 100);
        Frames(5);
        const std::vector<uint8_t> buttons = Rows(Screen(), 725, 765);
        Key(VK_END);
        Frames(2);
        Key(VK_END);
        Frames(5);
        EXPECT_EQ(Difference(buttons, Rows(Screen(), 725, 765)), "") << "stop " << stop;
    }
}

} // namespace
