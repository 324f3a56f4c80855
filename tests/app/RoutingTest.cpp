/*
 * Tests how the program routes window messages on a started game. Each test calls
 * DispatchWindowMessage directly, or posts to the window and runs main-loop passes. It then checks
 * the window's posted queue, the frame procedure, the engine mode, the compositor's drag layer,
 * the mapped mouse position, the reader modes, or the dialogs and message boxes the harness
 * recorded. SetUp drains the queue after start-up, so each test sees only what its own messages
 * cause.
 */
#include "AppHarness.h"

#include "app/CPelwyneDlg.h"
#include "common/GraphEvents.h"
#include "platform/sys/Files.h"
#include "support/CompositorAccess.h"
#include "support/ExecutiveAccess.h"

using executive_access::PlayerSettingsOf;

using namespace plat;

namespace {

using namespace compositor_access;

// Gives the compositor n layers, the last one draggable within +-100.
LayerRecord& DragLayerOf(CDraw& c, size_t n)
{
    while (Layers(c).size() < n) Layers(c).push_back(std::make_unique<LayerRecord>());
    // n must be at least 1, because n - 1 indexes the layer. Layers already present are kept, and
    // only missing ones are added as default records.
    LayerRecord& layer = *Layers(c)[n - 1];
    layer.dragX = layer.dragY = 0;
    layer.dragMinX = layer.dragMinY = -100;
    layer.dragMaxX = layer.dragMaxY = 100;
    // The compositor finds the draggable layer by this index, so it has to point at the layer just
    // given its bounds.
    Moving(c).dragLayer = static_cast<int32_t>(n - 1);
    return layer;
}

class Routing : public AppHarness {
protected:
    void SetUp() override
    {
        AppHarness::SetUp();
        StartGame();
        // Start-up may post messages of its own. Taking them here keeps the queue checks below
        // about the dispatched message alone.
        Win().TakeQueue();
    }
};
} // namespace

TEST_F(Routing, CommonMessagesByTheirWindowsNumbers)
{
    struct Case {
        uint32_t message;
        uint64_t wParam;
        uint32_t posted;  // 0: nothing posted
    } cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, WM_CLOSE},
        {WM_COMMAND, 0x8003, WM_CLOSE},
        {WM_DESTROY, 0, WM_QUIT},
        {WM_KEYUP, VK_ESCAPE, 0},  // Esc acts on the key press only
        {WM_COMMAND, 0x9999, 0},
        {WM_TIMER, 1, 0},
    };
    for (const Case& c : cases) {
        // When the fake window has no surface, null is passed as the window. The expected posts
        // are read from Win()'s queue either way.
        app->DispatchWindowMessage(Win().Surface() ? &Win() : nullptr, c.message, c.wParam, 0);
        // TakeQueue empties the queue, so each case starts with nothing posted.
        const auto queue = Win().TakeQueue();
        if (c.posted == 0) {
            EXPECT_TRUE(queue.empty()) << std::hex << c.message;
        } else {
            ASSERT_EQ(queue.size(), 1u) << std::hex << c.message;
            EXPECT_EQ(queue[0].message, c.posted);
        }
    }
}

TEST_F(Routing, ScreenModesSwitchTheFrameProcedureOnTheNextMessage)
{
    struct Case {
        int32_t mode;
        CPelwyneApp::FrameProcedure frame;
    } cases[] = {
        {kModeSlotList, &CPelwyneApp::DrawSlotListFrame},
        {kModeSystemScreen, &CPelwyneApp::DrawSystemScreenFrame},
        {kModeHistoryPanel, &CPelwyneApp::DrawScrollPanelFrame},
    };
    for (const Case& c : cases) {
        // Each case starts from the play frame, so a switch can only come from this case's mode.
        app->frameProcedure = &CPelwyneApp::DrawPlayFrame;
        app->executive.engineMode = c.mode;
        // Passes of the main loop without a message keep the play frame.
        EXPECT_FALSE(RunPasses(3));
        EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame) << "not before a message";
        // The frame procedure follows the engine mode only once a message arrives, as the three
        // passes before this show.
        Win().PostMessage(WM_TIMER, 1, 0);
        EXPECT_FALSE(RunPasses(1));
        EXPECT_EQ(app->frameProcedure, c.frame) << c.mode;
    }
}

TEST_F(Routing, RightClickInTheSlotListReturnsToThePreviousMode)
{
    MainExecutive& ex = app->executive;
    ex.previousMode = kModeChoice;
    ex.engineMode = kModeSlotList;
    app->DispatchWindowMessage(&Win(), WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    // The play frame draws choice mode, so returning to the previous mode also restores the play
    // frame procedure.
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame);
}

TEST_F(Routing, PressMoveReleaseWithADragLayerMovesTheLayerAndSwallowsTheClick)
{
    CDraw& c = app->executive.compositor;
    LayerRecord& layer = DragLayerOf(c, 2);
    // Moving from (10, 10) to (40, 30) drags the layer by the pointer's travel, giving (30, 20).
    // Moving on to x 500 would give 490, which is clamped to dragMaxX, 100.
    app->DispatchWindowMessage(&Win(), WM_LBUTTONDOWN, 1, MakeLParam(10, 10));
    app->DispatchWindowMessage(&Win(), WM_MOUSEMOVE, 1, MakeLParam(40, 30));
    EXPECT_EQ(app->leftButtonState, 2);
    EXPECT_EQ(layer.dragX, 30);
    EXPECT_EQ(layer.dragY, 20);
    app->DispatchWindowMessage(&Win(), WM_MOUSEMOVE, 1, MakeLParam(500, 30));
    EXPECT_EQ(layer.dragX, 100) << "clamped to the maximum";
    // The loop message is preset to the release. It is still the release after dispatch, which
    // shows the release ended the drag without being taken as a click.
    app->loopMessage.message = WM_LBUTTONUP;
    app->DispatchWindowMessage(&Win(), WM_LBUTTONUP, 0, MakeLParam(500, 30));
    EXPECT_EQ(app->leftButtonState, 0);
    EXPECT_EQ(app->loopMessage.message, static_cast<uint32_t>(WM_LBUTTONUP)) << "no click was taken";
}

TEST_F(Routing, WheelInChoiceModeDragsBySignedSteps)
{
    CDraw& c = app->executive.compositor;
    LayerRecord& layer = DragLayerOf(c, 1);
    app->executive.engineMode = kModeChoice;
    // The wheel delta is the signed high 16 bits of wParam. One notch of -120 moves the layer -15,
    // and +120 brings it back to 0.
    app->DispatchWindowMessage(&Win(), WM_MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(-120)) << 16, 0);
    EXPECT_EQ(layer.dragY, -15);
    app->DispatchWindowMessage(&Win(), WM_MOUSEWHEEL, uint64_t{120} << 16, 0);
    EXPECT_EQ(layer.dragY, 0);
}

TEST_F(Routing, FullScreenMouseMapping)
{
    MainExecutive& ex = app->executive;
    CDraw& c = ex.compositor;
    ex.screenModes.fullscreen = 1;
    ScreenOf(c).viewLeft = 128;
    ScreenOf(c).viewTop = 0;
    ScreenOf(c).viewWidth = 1440;
    ScreenOf(c).viewHeight = 1080;
    // 1440 / 1024 and 1080 / 768 both give 1.40625, so the view is the 1024 x 768 game scaled by
    // that factor and shifted 128 to the right.
    ScreenOf(c).scaleX = ScreenOf(c).scaleY = 1.40625;
    struct Case {
        int32_t x, y, gx, gy;
    } cases[] = {
        {100, 50, 1023, 35},      // left of the view: the last column
        {128, 0, 0, 0},           // the view's corner
        {128 + 1439, 1079, 1023, 767},
    };
    // Positions are taken relative to the view, divided by the scale and truncated. For example,
    // 1439 / 1.40625 = 1023.3 gives 1023, and 50 / 1.40625 = 35.6 gives 35.
    for (const Case& k : cases) {
        app->mouseX = k.x;
        app->mouseY = k.y;
        app->MapMouseToGame();
        EXPECT_EQ(app->mouseX, k.gx) << k.x;
        EXPECT_EQ(app->mouseY, k.gy) << k.y;
    }
    // With mouseReset set, the mapping gives -1 whatever the position, and the flag is cleared, so
    // it acts on one mapping only.
    ex.mouseReset = 1;
    app->mouseX = app->mouseY = 300;
    app->MapMouseToGame();
    EXPECT_EQ(app->mouseX, -1);
    EXPECT_EQ(ex.mouseReset, 0);
}

TEST_F(Routing, HeldCtrlSkipsUnreadWhileHeldAndRestoresTheSetting)
{
    MainExecutive& ex = app->executive;
    PlayerSettingsOf(ex).ctrlKeyAction = 1;
    // Skip-unread starts off, so the test shows that holding Ctrl skips through the held-key state
    // without turning the setting on, and that releasing Ctrl leaves it off.
    ex.modes.SetSkipUnreadAllowed(false);
    app->DispatchWindowMessage(&Win(), WM_KEYDOWN, VK_CONTROL, 0);
    EXPECT_TRUE(ReaderModes::TestAccess::SkipKeyHeld(ex.modes));
    EXPECT_FALSE(ex.modes.SkipUnreadAllowed());
    app->DispatchWindowMessage(&Win(), WM_KEYUP, VK_CONTROL, 0);
    EXPECT_FALSE(ReaderModes::TestAccess::SkipKeyHeld(ex.modes));
    EXPECT_FALSE(ex.modes.SkipUnreadAllowed());
}

TEST_F(Routing, AboutCommandShowsTheSaveFolderAndTheLinkEndsTheDialog)
{
    // The recorded user clicks control 1 as soon as the dialog runs, which ends it.
    dialogs.user = [](DialogModel& m) { m.Click(1); };
    app->DispatchWindowMessage(&Win(), WM_COMMAND, 0x8022, 0);
    ASSERT_EQ(dialogs.runs.size(), 1u);
    EXPECT_EQ(dialogs.runs[0].id, 102);
    EXPECT_EQ(dialogs.lastTexts.at(1039), app->executive.saveFolder);
    ASSERT_NE(dialogs.runs[0].Find(1029), nullptr);
    EXPECT_NE(dialogs.runs[0].Find(1), nullptr);
    // The engine is named as the settings dialog names it, the build's
    // version after it; the button opens the README beside the program.
    std::string notice;
    for (const DialogControl& c : dialogs.runs[0].controls)
        if (c.kind == ControlKind::Static && c.text.rfind("Ostrevane", 0) == 0) notice = c.text;
    EXPECT_EQ(notice.rfind("Ostrevane System 1.22 (build ", 0), 0u) << notice;
    // The build number must be filled in; the placeholder must not reach the player.
    EXPECT_EQ(notice.find("{build}"), std::string::npos) << notice;
    EXPECT_EQ(dialogs.runs[0].Find(1029)->text, "README.md");
    EXPECT_EQ(AboutLinkTarget(), sys::JoinPath(sys::ExecutableFolder(), "README.md"));
}

TEST(AboutLink, TheBuildPutsTheReadmeBesideTheProgram)
{
    EXPECT_TRUE(plat::sys::FileExists(std::string(OSTREVANE_PROGRAM_DIR) + "/README.md")) << OSTREVANE_PROGRAM_DIR;
}

// A movie's notification names the movie by its id; an id that no live
// movie has (a movie stopped before its message came, or a stray value)
// reaches nothing.
TEST_F(Routing, GraphNotificationsForMoviesThatAreGoneAreIgnored)
{
    // The id travels in lParam. These values include zero, a negative id and one beyond 32 bits.
    for (int64_t id : {int64_t{0}, int64_t{7}, int64_t{-1}, int64_t{1} << 40})
        app->DispatchWindowMessage(&Win(), kGraphNotifyMessage, 0, id);
    // boxes records the message boxes the window showed. None may appear for any of these ids.
    EXPECT_TRUE(Win().boxes.empty());
}
