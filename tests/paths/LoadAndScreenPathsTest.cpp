// Loads, full screen, auto mode and the screens met on the way through the
// story, each compared with the plain path to the same point: the window's
// buttons answer after a load as before it, reading on after a load marks
// the same lines read, full screen on and off keeps the page and the choice
// on screen, and auto mode's end gives the buttons their look back.
#include "PathPlayer.h"

#include <filesystem>
#include <functional>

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
    // A double click on an entry of the open slot screen.
    void DoubleClickSlot(int32_t n)
    {
        // The frame turns to the slot screen's at the window's next timer;
        // the frame after it places the entries.
        Post(WM_TIMER, 1, 0);
        Frames(2);
        const SlotList& slots = Ex().screens.slotList;
        const int32_t first = slots.IsLoadScreen() && slots.ShownPage() == 1 ? 50 : 0;
        const plat::Rect r = slots.EntryRect(first + n);
        const int64_t at = MakeLParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Post(WM_MOUSEMOVE, 0, at);
        Post(WM_LBUTTONDOWN, 1, at);
        Post(WM_LBUTTONUP, 0, at);
        Post(WM_LBUTTONDBLCLK, 0, at);
        Post(WM_LBUTTONUP, 0, at);
        Frame();
        Ex().WaitForSaveWrites();
        Frames(3);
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
    if (!Start()) return;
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
    if (!Start()) return;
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

// After a quick load and after a load through the slot screen, every window
// button answers as it does on the plain path, and reading on turns pages.
TEST_F(LoadAndScreenPaths, AfterEitherLoadEveryWindowButtonAnswers)
{
    if (!Start()) return;
    PlayTo(kPage1);
    Press(kQuickSave);
    // A slot save: the button's slot screen, a double click on the first slot.
    ClickButton(kSave);
    ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeSlotList; }, 60));
    DoubleClickSlot(0);
    ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModePlay; }, 60))
        << "the save closes the slot screen";
    Frames(10);

    struct Load {
        const char* name;
        std::function<void()> load;
    };
    const Load loads[] = {
        {"the quick load", [&] { Press(kQuickLoad); }},
        {"the slot load", [&] {
             ClickButton(kLoad);
             ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeSlotList; }, 60));
             DoubleClickSlot(0);
         }},
    };
    struct Screen {
        Button button;
        int32_t mode;
    };
    for (const Load& l : loads) {
        PlayTo(kPage3);
        l.load();
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kPage1; }, 120)) << l.name << " goes back to page 1";
        for (const Screen& screen : {Screen{kHistory, kModeHistoryPanel}, Screen{kSettings, kModeSystemScreen},
                                     Screen{kSave, kModeSlotList}}) {
            ClickButton(screen.button);
            EXPECT_TRUE(FramesUntil([&] { return Ex().engineMode == screen.mode; }, 60))
                << l.name << ": button " << screen.button;
            Post(WM_RBUTTONUP, 0, MakeLParam(500, 300));
            ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModePlay; }, 60)) << l.name;
            Frames(20);
            ASSERT_EQ(StopNow(), kPage1) << l.name << ": the page waits after button " << screen.button;
        }
        PlayTo(kPage2);
        EXPECT_FALSE(HasFailure()) << l.name << ": reading on";
    }
}

// A zoom pulse shows part of the page enlarged; the slot screen opened while
// the page is so shows whole, as it does without the zoom, and the page
// after it is whole again.
TEST_F(LoadAndScreenPaths, TheSlotScreenShowsWholeWhileAZoomEnlargesThePage)
{
    if (!Start()) return;
    PlayTo(kPage1);
    const auto slotScreen = [&] {
        ClickButton(kSave);
        EXPECT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeSlotList; }, 60));
        Post(WM_TIMER, 1, 0);
        Frames(3);
        const auto shown = Screen();
        Post(WM_RBUTTONUP, 0, MakeLParam(500, 300));
        EXPECT_TRUE(FramesUntil([&] { return Ex().engineMode == kModePlay; }, 60));
        Frames(10);
        return shown;
    };
    const auto plain = slotScreen();
    const auto page = Screen();

    // The page as a zoom pulse at twice the size shows it between two
    // steps: its middle enlarged. A pulse holds the script while it runs,
    // so the view is set here as the pulse's first step leaves it.
    Ex().scene->outputSource = plat::Rect{256, 192, 768, 576};
    Frames(2);
    ASSERT_NE(Difference(page, Screen()), "");
    EXPECT_EQ(Difference(plain, slotScreen()), "");
    EXPECT_EQ(Difference(page, Screen()), "");
}

// A save made at the popup that places itself loads back to the popup as it
// was first shown, and its items answer where they were shown.
TEST_F(LoadAndScreenPaths, APopupSavedAtComesBackAsFirstShownAndItsItemsAnswer)
{
    if (!Start()) return;
    PlayTo(kPopupChoice);
    MoveTo(500, 100);
    Frames(5);
    const std::vector<uint8_t> shown = Screen();
    const auto& items = Ex().textWindow.choiceHitRegion.rectangles;
    ASSERT_EQ(items.size(), 2u);
    const int32_t x = (items[1].left + items[1].right) / 2, y = (items[1].top + items[1].bottom) / 2;
    Press(kQuickSave);
    ASSERT_EQ(StopNow(), kPopupChoice);
    Press(kQuickLoad);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kPopupChoice; }, 120));
    MoveTo(500, 100);
    Frames(5);
    EXPECT_EQ(Difference(shown, Screen()), "");
    MoveTo(x, y);
    Click(x, y);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kPage5; }, 200));
    EXPECT_EQ(Variable(kPopupAnswer), 2);
}

// Full screen on and off, at a text page and at each kind of choice that is
// drawn in the window: the screen afterwards is the screen before.
TEST_F(LoadAndScreenPaths, FullScreenOnAndOffKeepsThePageAndTheChoice)
{
    if (!Start()) return;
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

// Full screen switched on during a zoom pulse and off during a shake: once
// each effect has ended the page is exactly as the same switch leaves it
// with no effect running, and a click on a choice item answers that item.
TEST_F(LoadAndScreenPaths, AScreenSwitchDuringAZoomOrAShakeLeavesThePageAsASwitchWithoutOne)
{
    if (!Start()) return;
    // A display of another shape than the game's, whose view lies inside the
    // window read back.
    Win().currentMode = plat::DisplayMode{800, 600, 32, 60};
    PlayTo(kTextChoice);
    Frames(5);
    AltEnter();
    Frames(5);
    const std::vector<uint8_t> fullScreen = Screen();
    AltEnter();
    Frames(5);
    const std::vector<uint8_t> windowed = Screen();

    CDraw& c = Ex().compositor;
    const auto switchDuring = [&](const char* what, auto start) {
        start();
        // Two steps in: the shown part is moved.
        ASSERT_TRUE(FramesUntil([&] { return Ex().scene->outputSource != plat::Rect{0, 0, 1024, 768}; }, 60)) << what;
        Frames(3);
        ASSERT_TRUE(c.ScreenEffectRunning()) << what;
        AltEnter();
        ASSERT_TRUE(FramesUntil([&] { return !c.ScreenEffectRunning(); }, 400)) << what;
        Frames(5);
    };
    switchDuring("zoom", [&] { c.StartZoomPulse(4, 1000, 1600); });
    EXPECT_EQ(Difference(fullScreen, Screen()), "") << "into full screen during a zoom pulse";
    // Out of full screen and in again with nothing running, so that the
    // shake starts from full screen as a switch without effects leaves it.
    AltEnter();
    Frames(5);
    AltEnter();
    Frames(5);
    switchDuring("shake", [&] { c.StartShake(); });
    EXPECT_EQ(Difference(windowed, Screen()), "") << "back to the window during a shake";

    const auto& items = Ex().textWindow.choiceHitRegion.rectangles;
    ASSERT_EQ(items.size(), 2u);
    const int32_t x = (items[1].left + items[1].right) / 2, y = (items[1].top + items[1].bottom) / 2;
    MoveTo(x, y);
    Click(x, y);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kAfterText; }, 200));
    EXPECT_EQ(Variable(kFirstAnswer), 2);
}

// The screen in full screen is the same whether full screen came before the
// stop or at it.
TEST_F(LoadAndScreenPaths, FullScreenAtAStopShowsWhatFullScreenBeforeItShows)
{
    if (!Start()) return;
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
    if (!Start()) return;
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
