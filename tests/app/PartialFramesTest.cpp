// Frames drawn only where they changed, against frames drawn whole: the
// sample game played on Mesa's software renderer by two programs side by
// side, one drawing each way, given the same clicks, keys and mouse moves
// at the same times. After every frame both windows must show the same
// pixels: through the opening fade, the typing, the wait icon's pictures,
// the choices' hover and the closing rule-mask wipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/CPelwyneApp.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/Skips.h"
#include "support/StartFailure.h"
#include "support/TempDir.h"

namespace {

struct Player {
    std::unique_ptr<gfx::HeadlessSurface> surface;
    plat::FakeWindow* window = nullptr;
    std::unique_ptr<CPelwyneApp> app;
};

class PartialFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        // A copy of the sample game, so that nothing a player left in its
        // folder (a global save) and nothing written here counts.
        std::filesystem::copy(OSTREVANE_DEMO_GAME_DIR, game.Path(), std::filesystem::copy_options::recursive);
        // Sound plays on the test's clock: a voice ends at the same frame in
        // both programs.
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock)); });
        if (!Start(whole, true)) return;
        Start(partial, false);
    }
    void TearDown() override
    {
        for (Player* p : {&partial, &whole}) {
            if (p->surface) p->surface->MakeCurrent();
            p->app.reset();
        }
        gfx::DrawWholeFrames(false);
        plat::sound::InstallDeviceFactory(nullptr);
    }

    // Starts the program of one player; false when it did not start (the
    // test has then failed with the start's messages, or been skipped where
    // this machine has no OpenGL 3.3 without a display).
    bool Start(Player& p, bool wholeFrames)
    {
        p.surface = gfx::HeadlessSurface::Create(1024, 768);
        if (!p.surface) {
            support::SkipWithout("OpenGL 3.3 without a display");
            return false;
        }
        plat::InstallWindowFactory([&p] {
            auto w = std::make_unique<plat::FakeWindow>();
            w->drawOn = p.surface.get();
            p.window = w.get();
            return std::unique_ptr<plat::Window>(std::move(w));
        });
        gfx::DrawWholeFrames(wholeFrames);
        p.app = std::make_unique<CPelwyneApp>();
        // The figure blinks at random: both the same.
        p.app->executive.compositor.Random().Seed(7);
        p.app->SetGameFolder(game.Path());
        p.surface->MakeCurrent();
        const bool started = p.app->StartUp() && p.app->executive.startupComplete == 1;
        gfx::DrawWholeFrames(false);
        if (!started) support::FailStart(p.window);
        return started;
    }

    MainExecutive& Ex() { return partial.app->executive; }

    void Post(uint32_t message, uint64_t wParam, int64_t lParam)
    {
        for (Player* p : {&whole, &partial}) p->window->PostMessage(message, wParam, lParam);
    }
    void Click() { Post(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(500, 300)), Post(plat::WM_LBUTTONUP, 0, plat::MakeLParam(500, 300)); }

    // One frame of each program, then their windows compared.
    void Frame(const char* phase)
    {
        clock.Advance(20);
        for (Player* p : {&whole, &partial}) {
            p->surface->MakeCurrent();
            ASSERT_TRUE(p->app->RunOnePass()) << phase;
        }
        ++frames;
        const std::vector<uint8_t> a = whole.surface->ReadWindow(), b = partial.surface->ReadWindow();
        if (a == b) return;
        // Where and how much they differ, for the message.
        int32_t count = 0, left = 1024, top = 768, right = -1, bottom = -1;
        for (int32_t y = 0; y < 768; ++y)
            for (int32_t x = 0; x < 1024; ++x) {
                const size_t at = (static_cast<size_t>(y) * 1024 + x) * 4;
                if (std::equal(a.begin() + at, a.begin() + at + 4, b.begin() + at)) continue;
                ++count;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
            }
        FAIL() << phase << ", frame " << frames << ": " << count << " pixels differ within (" << left << ", " << top
               << ")-(" << right << ", " << bottom << ")";
    }

    // Frames until the condition holds after one; false when it does not
    // within the limit.
    bool FramesUntil(const std::function<bool()>& done, int limit, const char* phase)
    {
        for (int i = 0; i < limit; ++i) {
            Frame(phase);
            if (HasFatalFailure()) return false;
            if (done()) return true;
        }
        return false;
    }
    bool WaitsForClick() { return Ex().textWindow.state.clickWait == 1; }
    // A click, and the frames until the page that follows waits again (or
    // the condition holds).
    bool NextPage(const std::function<bool()>& orElse, const char* phase)
    {
        Click();
        return FramesUntil([&] { return !WaitsForClick() || orElse(); }, 20, phase) &&
               FramesUntil([&] { return WaitsForClick() || orElse(); }, 600, phase);
    }

    plat::sys::FakeClock clock{5000};
    support::TempDir game, dataHome;
    Player whole, partial;
    int frames = 0;
};

TEST_F(PartialFrames, EveryFrameOfTheSampleGameShowsWhatTheWholeFrameShows)
{
    ASSERT_TRUE(FramesUntil([&] { return WaitsForClick(); }, 600, "the fade-in and the first line"));
    // A second and a half of waiting: the wait icon changes its picture
    // every 400 ms.
    for (int i = 0; i < 75; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the wait icon"));

    // The pages up to the choice, each typed and then turned by a click.
    const auto choosing = [&] { return Ex().engineMode == kModeChoice; };
    for (int page = 0; page < 6 && !choosing(); ++page) {
        ASSERT_TRUE(NextPage(choosing, "typing"));
        for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame("a typed page"));
    }
    ASSERT_TRUE(choosing());
    for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the choices"));

    // The mouse runs down over the three choices and back up.
    for (int y = 560; y <= 760; y += 8) {
        Post(plat::WM_MOUSEMOVE, 0, plat::MakeLParam(300, y));
        ASSERT_NO_FATAL_FAILURE(Frame("hover"));
    }
    for (int y = 760; y >= 560; y -= 12) {
        Post(plat::WM_MOUSEMOVE, 0, plat::MakeLParam(700, y));
        ASSERT_NO_FATAL_FAILURE(Frame("hover"));
    }

    // The first place by its number key, then the pages to the end.
    Post(plat::WM_KEYDOWN, plat::VK_0 + 1, 1);
    Post(plat::WM_KEYUP, plat::VK_0 + 1, 1);
    ASSERT_TRUE(FramesUntil([&] { return !choosing(); }, 200, "the chosen place"));
    ASSERT_TRUE(FramesUntil([&] { return WaitsForClick(); }, 600, "the chosen place"));
    const auto wiping = [&] { return Ex().compositor.TransitionRunning(); };
    for (int page = 0; page < 6 && !wiping(); ++page) ASSERT_TRUE(NextPage(wiping, "typing"));
    ASSERT_TRUE(wiping()) << "the game ends with its wipe";
    ASSERT_TRUE(FramesUntil([&] { return !wiping(); }, 600, "the rule-mask wipe"));
    for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(Frame("after the wipe"));

    // Drawing only the changes showed fewer frames: the waits showed nearly
    // none.
    EXPECT_LT(partial.surface->swaps * 2, whole.surface->swaps);
}

// The screens' targets of the transitions are made for a transition and let
// go after it. One program goes into full screen and back before the game's
// opening fade, so that its graphics are made again; the fade that captures
// the screen shows the same in both, and both let the targets go after it.
TEST_F(PartialFrames, ATransitionAfterFullScreenOnAndOffShowsWhatItShowsWithout)
{
    EXPECT_FALSE(Ex().compositor.TransitionTargetsHeld()) << "none at start-up";
    partial.window->currentMode = plat::DisplayMode{1024, 768, 32, 60};
    partial.surface->MakeCurrent();
    partial.app->ToggleFullscreen();
    partial.app->ToggleFullscreen();
    ASSERT_EQ(Ex().screenModes.fullscreen, 0);

    ASSERT_TRUE(FramesUntil([&] { return Ex().compositor.TransitionRunning(); }, 100, "the start"));
    EXPECT_TRUE(Ex().compositor.TransitionTargetsHeld()) << "the opening fade's capture";
    ASSERT_TRUE(FramesUntil([&] { return WaitsForClick(); }, 600, "the fade-in and the first line"));
    ASSERT_NO_FATAL_FAILURE(Frame("the first page"));
    EXPECT_FALSE(Ex().compositor.TransitionTargetsHeld()) << "let go after the fade";
    ASSERT_TRUE(NextPage([] { return false; }, "the second page"));
}

TEST_F(PartialFrames, InFullScreenTheFramesThroughTheScreenTargetShowTheSame)
{
    // Full screen over a display of the game's size: the scene goes through
    // the square screen target, which is drawn again only where it changed.
    for (Player* p : {&whole, &partial}) {
        p->window->currentMode = plat::DisplayMode{1024, 768, 32, 60};
        p->surface->MakeCurrent();
        p->app->ToggleFullscreen();
        ASSERT_EQ(p->app->executive.screenModes.fullscreen, 1);
    }
    ASSERT_TRUE(FramesUntil([&] { return WaitsForClick(); }, 600, "the fade-in and the first line"));
    for (int i = 0; i < 45; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the wait icon"));
    for (int page = 0; page < 2; ++page) ASSERT_TRUE(NextPage([] { return false; }, "typing"));
    for (int i = 0; i < 25; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the wait icon"));
    EXPECT_LT(partial.surface->swaps * 2, whole.surface->swaps);
}

TEST_F(PartialFrames, TheLoadScreenScrolledAndTurnedShowsTheSame)
{
    // The entries in view are composed as they come in, into the textures
    // of those that left: the partial frames must see each of them change.
    ASSERT_TRUE(FramesUntil([&] { return WaitsForClick(); }, 600, "the fade-in and the first line"));
    const auto slotScreen = [&] { return Ex().engineMode == kModeSlotList; };
    const auto press = [&](int32_t x, int32_t y) {
        Post(plat::WM_MOUSEMOVE, 0, plat::MakeLParam(x, y));
        Post(plat::WM_LBUTTONDOWN, 1, plat::MakeLParam(x, y));
        Post(plat::WM_LBUTTONUP, 0, plat::MakeLParam(x, y));
    };
    press(542, 745);  // the message window's load button
    ASSERT_TRUE(FramesUntil(slotScreen, 100, "the load screen opens"));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the load screen"));
    for (int notch = 0; notch < 5; ++notch) {
        Post(plat::WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16, plat::MakeLParam(500, 400));
        ASSERT_NO_FATAL_FAILURE(Frame("scrolled down a row"));
    }
    press(1016, 700);  // the scroll bar below its thumb: down a page
    ASSERT_NO_FATAL_FAILURE(Frame("down a page"));
    press(880, 26);  // the tab: the quick slots
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the quick slots"));
    EXPECT_EQ(Ex().screens.slotList.ShownPage(), 1);
    Post(plat::WM_MOUSEWHEEL, uint64_t{120 * 100} << 16, plat::MakeLParam(500, 400));
    ASSERT_NO_FATAL_FAILURE(Frame("back to the top"));
    Post(plat::WM_RBUTTONUP, 0, plat::MakeLParam(500, 400));
    ASSERT_TRUE(FramesUntil([&] { return !slotScreen(); }, 20, "the load screen is left"));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame("the page again"));
}

} // namespace
