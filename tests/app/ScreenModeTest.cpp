/*
 * Checks how the app fits the game into a full screen through a fake window. Each case sets the
 * game size on the compositor's screen and the display's current mode, then reads back the fitted
 * view, its scale and the integral flag. The other tests cover a display mode that cannot be read,
 * a toggle made while a transition runs, the window rectangle given back on leaving full screen,
 * and the refresh rates gathered for the game size.
 */
#include "AppHarness.h"
#include "support/CompositorAccess.h"

using namespace plat;

namespace {

using namespace compositor_access;
class ScreenModes : public AppHarness {
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        StartGame();
    }
};
} // namespace

// The view keeps the game's shape at the larger scale that fits. For 1920 x 1080, 1080 / 768 =
// 1.40625 gives 1440 x 1080 and a left of (1920 - 1440) / 2 = 240. For 1280 x 1024, 1280 / 1024 =
// 1.25 gives 960 rows and a top of 32. Only the exact 2.0 case is integral.
TEST_F(ScreenModes, ViewIsCentredByTheDisplaysAspect)
{
    struct Case {
        int32_t sw, sh, gameW, gameH;
        int32_t vw, vh, left, top;
        double scale;
        int32_t integral;
    } cases[] = {
        {1920, 1080, 1024, 768, 1440, 1080, 240, 0, 1.40625, 0},
        {1280, 1024, 1024, 768, 1280, 960, 0, 32, 1.25, 0},
        {1920, 1080, 1280, 720, 1920, 1080, 0, 0, 1.5, 0},
        {2048, 1536, 1024, 768, 2048, 1536, 0, 0, 2.0, 1},
        // Displays whose shape would push the fitted view past an edge.
        {1280, 1000, 1024, 768, 1280, 960, 0, 20, 1.25, 0},
        {1280, 700, 1280, 720, 1244, 700, 18, 0, 1244.0 / 1280, 0},
    };
    for (const Case& c : cases) {
        CDraw& d = app->executive.compositor;
        ScreenOf(d).width = c.gameW;
        ScreenOf(d).height = c.gameH;
        Win().currentMode = DisplayMode{c.sw, c.sh, 32, 60};
        ASSERT_EQ(app->EnterFullscreenMode(32), 1);
        EXPECT_EQ(d.Screen().viewWidth, c.vw) << c.sw;
        EXPECT_EQ(d.Screen().viewHeight, c.vh) << c.sw;
        EXPECT_EQ(d.Screen().viewLeft, c.left) << c.sw;
        EXPECT_EQ(d.Screen().viewTop, c.top) << c.sw;
        // In the last case 1280 x 700 / 720 is 1244.4, kept as 1244 with a left of 18, and the
        // expected scale is 1244 / 1280: the whole width over the game width, not 700 / 720.
        EXPECT_DOUBLE_EQ(d.Screen().scaleX, c.scale);
        EXPECT_EQ(app->integralScale, c.integral);
    }
}

TEST_F(ScreenModes, UnreadableDisplayModeFailsWithItsMessage)
{
    Win().hasDisplayMode = false;
    EXPECT_EQ(app->EnterFullscreen(), 0);
    ASSERT_FALSE(Win().boxes.empty());
    EXPECT_EQ(Win().boxes.back().style, MB_ICONINFORMATION);
    app->executive.screenModes.fullscreen = 0;
    app->ToggleFullscreen();
    EXPECT_EQ(app->executive.screenModes.fullscreen, 0);
}

TEST_F(ScreenModes, ToggleDuringATransitionIsDeferredAndTwoRequestsCancel)
{
    CDraw& d = app->executive.compositor;
    Transition(d).running = 1;
    app->ToggleFullscreen();
    EXPECT_EQ(d.Screen().toggleDeferred, 1);
    EXPECT_EQ(app->executive.screenModes.fullscreen, 0);
    app->ToggleFullscreen();
    EXPECT_EQ(d.Screen().toggleDeferred, 0);
}

TEST_F(ScreenModes, LeavingFullScreenRestoresTheFirstWindowRectangle)
{
    const Rect before = Win().GetWindowRect();
    app->ToggleFullscreen();
    ASSERT_EQ(app->executive.screenModes.fullscreen, 1);
    EXPECT_TRUE(Win().fullScreen);
    app->ToggleFullscreen();
    EXPECT_EQ(app->executive.screenModes.fullscreen, 0);
    EXPECT_EQ(Win().GetWindowRect(), before);
    EXPECT_FALSE(Win().fullScreen);
}

TEST_F(ScreenModes, RefreshRatesOfTheGameSizeWithoutRepeats)
{
    Win().modes = {{1024, 768, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 75},
                   {800, 600, 32, 85}, {1024, 768, 8, 70}, {1024, 768, 32, 0}};
    app->executive.screenModes.refreshRates.clear();
    app->EnumerateDisplayModes();
    // Only the game size 1024 x 768 counts: 85 belongs to another size, 70 has a third value of 8
    // and the rate 0 is dropped. 60 is listed once though two modes carry it.
    EXPECT_EQ(app->executive.screenModes.refreshRates, (std::vector<int32_t>{60, 75}));
}
