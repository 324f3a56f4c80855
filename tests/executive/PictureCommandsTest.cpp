// The layer command, the picture, transition and effect commands through the
// real tick and dispatcher, on the compositor's test game and a scene on the
// recording device.
#include "CompositorScript.h"

#include <filesystem>

#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "support/CompositorAccess.h"
#include "support/ExecutiveAccess.h"

using executive_access::Modes;

using executive_access::PictureStoresOf;

using executive_access::MotionsOf;

using executive_access::JumpsOf;

using executive_access::PlayerSettingsOf;

using executive_access::WaitsOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

using namespace compositor_access;

using PictureCommands = CompositorScript;

TEST_F(PictureCommands, AShowWithoutTransitionIsCapturedAndWaitsForTheNextOne)
{
    ScriptWriter w;
    // Transition 9999 places the layer at alpha 0 and captures the screen instead of fading, so
    // nothing runs until another transition is asked for.
    Show(w, 0, 1, 0, 9999);
    w.Command(Opcode::BaseLayerTransition, {N(0)});
    Start(w);
    Run(1);
    CDraw& c = ex.compositor;
    ASSERT_NE(L(0).quad, nullptr);
    EXPECT_EQ(Alpha(0), 0.f);
    EXPECT_EQ(Transition(c).captured, 1);
    EXPECT_EQ(Transition(c).running, 0);
    // The base layer transition of type 0 starts the captured change on the next frame, and one
    // frame later the layer is fully shown.
    Frames(1);
    EXPECT_EQ(Transition(c).running, 1);
    Frames(1);
    EXPECT_EQ(Alpha(0), 1.f);
    EXPECT_EQ(Transition(c).running, 0);
    EXPECT_EQ(Transition(c).captured, 0);
    EXPECT_EQ(c.FindSpriteByLayer(0).x, 100);
}

TEST_F(PictureCommands, LowTransitionsChangeOneLayerAndHigherOnesTheWholeScreen)
{
    ScriptWriter w;
    // Type 2 fades only layer 0, over 500 ms by the duration table below. Type 3 captures the
    // whole screen and runs for 1000 ms on the base layer's scene.
    Show(w, 0, 1, 0, 2);
    Show(w, 1, 1, 0, 3);
    // Marks the point past both shows, so the test can see when the script moves on.
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    Start(w);
    Run(1);
    CDraw& c = ex.compositor;
    EXPECT_EQ(Transition(c).captured, 0) << "a per-layer fade";
    EXPECT_EQ(Transition(c).activeScene, 0);
    // Sixteen 16 ms frames are 256 ms, so alpha is about 256 / 500 ≈ 0.51. Sixteen more make 512
    // ms, which is past the end.
    Frames(16);  // 256 ms of 500
    EXPECT_GT(Alpha(0), 0.4f);
    EXPECT_LT(Alpha(0), 0.6f);
    Frames(16);
    EXPECT_EQ(Alpha(0), 1.f);
    Frames(1);
    EXPECT_EQ(Transition(c).captured, 1) << "the whole screen is captured";
    EXPECT_EQ(Transition(c).activeScene, c.BaseLayerIndex());
    Frames(1);
    EXPECT_EQ(Alpha(1), 1.f) << "applied in the first frame, under the captured screen";
    // With the two frames above, 64 frames × 16 ms = 1024 ms, which covers the 1000 ms of type 3.
    Frames(62);
    EXPECT_EQ(Transition(c).captured, 0);
    Frames(1);
    EXPECT_EQ(Var(1), 1) << "the script goes on once the transition ended";
}

TEST_F(PictureCommands, UnchangedLayersAndHiddenOnesOnlyShowWhatIsQueued)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    Show(w, 0, 1, 0, 9999);  // nothing
    Show(w, 0, 1, 0, 9);     // the base layer shows what is queued: nothing
    Show(w, 1, 1, 0, 9999);  // captured, waiting
    Hide(w, 2, 4);           // layer 2 is not shown: the capture runs with type 4
    Start(w);
    Run(1);
    Frames(1);
    CDraw& c = ex.compositor;
    EXPECT_EQ(L(0).shown, 1);
    Run(1);
    EXPECT_TRUE(Transition(c).pending.empty());
    EXPECT_EQ(Transition(c).running, 0);
    Run(1);
    EXPECT_EQ(Transition(c).running, 1);
    EXPECT_EQ(c.BaseLayer().transitionType, 9);
    Frames(1);
    EXPECT_EQ(Transition(c).running, 0) << "a timed fade with the time left by type 0";
    Run(1);
    EXPECT_EQ(Transition(c).captured, 1);
    EXPECT_EQ(Alpha(1), 0.f);
    Run(1);
    EXPECT_EQ(Transition(c).running, 1);
    EXPECT_EQ(c.BaseLayer().transitionType, 4);
    // 130 frames of 16 ms (2080 ms) are allowed for the type-4 capture to finish and bring layer 1
    // to full alpha.
    Frames(130);
    EXPECT_EQ(Alpha(1), 1.f);
    EXPECT_EQ(Transition(c).captured, 0);
}

TEST_F(PictureCommands, LayerIndexesOutsideTheLayoutsReadNothingMore)
{
    ScriptWriter w;
    // These two lines carry only an index and a kind. They are passed over without an error, so
    // the script keeps running.
    w.Layer({N(4), N(1)});   // the base layer is no target
    w.Layer({N(-1), N(1)});
    w.Layer({N(0), N(1)});  // a real layer wants its operands
    Start(w);
    // The two lines with unusable indexes are passed with the script still running; the third
    // wants operands it lacks.
    Run(2);
    EXPECT_EQ(ex.running, 1);
    Run(1);
    EXPECT_EQ(ex.running, 0) << "a missing operand stops the script";
    EXPECT_EQ(window.boxes.size(), 1u);
}

TEST_F(PictureCommands, PlainMoveBlocksTheScriptAndTheHomeKeyEndsItAtOnce)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    // Kind 3 moves layer 0 from key 0 to key 1 (x 100 to 300) and holds the script meanwhile. The
    // line after it runs only once the move is over.
    w.Layer({N(0), N(3), N(1), N(0), N(1), N(100)});
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    // The way back, from key 1 to key 0 with 1000 as its last operand, is still under way when
    // PositionAnimatedObject puts the layer at its end position at once.
    w.Layer({N(0), N(3), N(1), N(1), N(0), N(1000)});
    w.Command(Opcode::LetVariable, {A(2), N(1)});
    Start(w);
    Run(1);
    Frames(2);
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 1);
    Frames(6);
    EXPECT_EQ(Var(1), 0) << "held while the layer moves";
    Frames(2);
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 0);
    EXPECT_EQ(ex.compositor.FindSpriteByLayer(0).x, 300);
    EXPECT_EQ(L(0).key, 1);
    Frames(2);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 1);
    ex.PositionAnimatedObject();
    EXPECT_EQ(ex.compositor.FindSpriteByLayer(0).x, 100);
    Frames(1);
    EXPECT_EQ(Var(2), 1);
}

TEST_F(PictureCommands, BackgroundMovesRunBesideTheScriptUntilAskedToWait)
{
    ScriptWriter w;
    // Kind 4 runs beside the script. Layer 1, with the larger last operand (300 against 100),
    // arrives later, and WaitForMotions holds the script until it does.
    w.Layer({N(0), N(4), N(1), N(0), N(1), N(100)});
    w.Layer({N(1), N(4), N(1), N(0), N(0), N(300)});
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    w.Command(Opcode::WaitForMotions);
    w.Command(Opcode::LetVariable, {A(2), N(1)});
    Start(w);
    Run(3);
    CDraw& c = ex.compositor;
    EXPECT_EQ(Var(1), 1) << "the script went on";
    EXPECT_EQ(Moving(c).active, 1);
    EXPECT_EQ(L(0).shown, 1);
    EXPECT_EQ(Alpha(0), 1.f);
    Frames(2);
    EXPECT_EQ(Moving(c).blocking, 1);
    EXPECT_GT(Until(2), 15) << "held until the slower layer arrived";
    EXPECT_EQ(Moving(c).active, 0);
    EXPECT_EQ(c.FindSpriteByLayer(0).x, 300);
}

TEST_F(PictureCommands, FadeOutTakesTheLayerAwayAndZoomGrowsIt)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    // Kind 2 toggles by the layer's state: layer 0 is shown, so this fades it out. At the end its
    // quad, shown flag and sprite level are all cleared.
    w.Layer({N(0), N(2), N(1), N(0), N(0), N(160)});
    Show(w, 1, 1, 0, 0);
    // Kind 6 grows layer 1 to a scale of 1500 / 1000 = 1.5, and the script waits until the zoom
    // ends.
    w.Layer({N(1), N(6), N(1), N(0), N(0), N(1500)});
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    Start(w);
    Run(1);
    Frames(2);
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 1);
    Frames(5);
    EXPECT_GT(Alpha(0), 0.4f);
    EXPECT_LT(Alpha(0), 0.6f);
    Frames(6);
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 0);
    EXPECT_EQ(L(0).quad, nullptr);
    EXPECT_EQ(L(0).shown, 0);
    EXPECT_EQ(ex.compositor.FindSpriteByLayer(0).layer, kNoLayer);
    EXPECT_GT(Until(1), 60) << "the zoom holds the script for a second";
    EXPECT_EQ(WaitsOf(ex).waitStateActive, 0);
    EXPECT_FLOAT_EQ(L(1).motion.scale, 1.5f);
}

// A fade without time (0 or less) ends in its first step at its final
// alpha: a fade-in leaves the layer shown and opaque, a fade-out takes it
// away, so that a later show of the same picture is seen.
TEST_F(PictureCommands, AFadeWithoutTimeEndsAtOnceInItsDirection)
{
    for (const int32_t duration : {0, -5}) {
        SCOPED_TRACE(duration);
        ScriptWriter w;
        // The layer is hidden at first, so this kind 2 line fades in; the identical line after it
        // fades out.
        w.Layer({N(0), N(2), N(1), N(0), N(0), N(duration)});
        w.Command(Opcode::LetVariable, {A(1), N(1)});
        w.Layer({N(0), N(2), N(1), N(0), N(0), N(duration)});
        w.Command(Opcode::LetVariable, {A(2), N(1)});
        Show(w, 0, 1, 0, 0);
        w.Command(Opcode::LetVariable, {A(3), N(1)});
        Start(w);
        ASSERT_GT(Until(1, 5), 0);
        EXPECT_EQ(L(0).shown, 1);
        EXPECT_FLOAT_EQ(Alpha(0), 1.f) << "faded in";
        ASSERT_GT(Until(2, 5), 0);
        EXPECT_EQ(L(0).quad, nullptr) << "faded out";
        EXPECT_EQ(L(0).shown, 0);
        EXPECT_EQ(ex.compositor.FindSpriteByLayer(0).layer, kNoLayer);
        ASSERT_GT(Until(3, 20), 0);
        Frames(10);
        EXPECT_EQ(L(0).shown, 1);
        EXPECT_FLOAT_EQ(Alpha(0), 1.f) << "shown again";
        // Clears the marks and hides layer 0, so the next duration starts from the same hidden
        // layer.
        for (int32_t v : {1, 2, 3}) ex.SetVariable(v, 0);
        ScriptWriter hide;
        Hide(hide, 0, 0);
        Start(hide);
        Frames(10);
    }
}

TEST_F(PictureCommands, WobbleDragAndTheirSwitches)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    // Mode 115 leaves the layer at wobble mode -1 and nothing wobbling.
    w.Layer({N(0), N(5), N(115)});
    // Mode 1 with amount 3 and interval 50 starts wobbling, and wobbleActive becomes 1.
    w.Layer({N(0), N(5), N(1), N(3), N(50)});
    // Kind 7 with these operands makes layer 0 the dragged layer, starting at offset 0,0 with
    // limits 300 and 60. Kind 7 with the single operand 1 later releases it (dragLayer -1).
    w.Layer({N(0), N(7), N(0), N(0), N(1)});
    // Pausing sets wobbleActive to 2, and resuming brings it back to 1.
    w.Command(Opcode::PauseWobble);
    w.Layer({N(0), N(7), N(1)});
    w.Command(Opcode::ResumeWobble);
    Start(w);
    Run(1);
    Frames(1);
    Run(1);
    EXPECT_EQ(L(0).wobbleMode, -1);
    EXPECT_EQ(MotionsOf(ex).wobbleActive, 0);
    Run(1);
    EXPECT_EQ(std::make_tuple(L(0).wobbleMode, L(0).wobbleAmount, L(0).wobbleInterval), std::make_tuple(1, 3, 50));
    EXPECT_EQ(MotionsOf(ex).wobbleActive, 1);
    Run(1);
    EXPECT_EQ(Moving(ex.compositor).dragLayer, 0);
    EXPECT_EQ(std::make_pair(L(0).dragX, L(0).dragY), std::make_pair(0, 0));
    EXPECT_EQ(std::make_pair(L(0).dragMaxX, L(0).dragMaxY), std::make_pair(300, 60));
    Run(1);
    EXPECT_EQ(MotionsOf(ex).wobbleActive, 2);
    Run(1);
    EXPECT_EQ(Moving(ex.compositor).dragLayer, -1);
    Run(1);
    EXPECT_EQ(MotionsOf(ex).wobbleActive, 1);
}

TEST_F(PictureCommands, TransitionStartsByType)
{
    CDraw& c = ex.compositor;
    // activeScene is set to 0 so that the transitions here start on layer 0.
    Transition(c).activeScene = 0;
    struct Case {
        int32_t type;
        float duration;
        int32_t running;
    } cases[] = {{0, 0.f, 1},    {1, 0.f, 1},       {3, 1000.f, 1},    {1, 1000.f, 1}, {5, 1500.f, 1},
                 {2000, 60.f, 1}, {3001, 1000.f, 1}, {150, 1000.f, 1}, {2, 500.f, 1},  {150, 500.f, 1},
                 {101, 1000.f, 1}, {9999, 1000.f, 0}};
    for (const Case& k : cases) {
        Transition(c).running = 0;
        // A nonzero step beforehand makes the reset to 0 visible for type 5 and for types from
        // 3000 up.
        Clock(c).step = 7;
        // Each type sets duration and remaining to the same value. Type 9999 alone does not start,
        // and types 0 and 1 can give duration 0.
        ex.StartTransition(k.type);
        EXPECT_EQ(Clock(c).duration, k.duration) << k.type;
        EXPECT_EQ(Clock(c).remaining, k.duration) << k.type;
        EXPECT_EQ(Transition(c).running, k.running) << k.type;
        if (k.type == 5 || k.type >= 3000) {
            EXPECT_EQ(Clock(c).step, 0) << k.type;
        }
    }
    EXPECT_EQ(Clock(c).interval, 10);
    PlayerSettingsOf(ex).noEffects = 1;
    L(0).transitionType = 5;
    // With noEffects set, type 5 gets a duration of 1, and the layer's own transition type becomes
    // 0.
    ex.StartTransition(5);
    EXPECT_EQ(Clock(c).duration, 1.f);
    EXPECT_EQ(L(0).transitionType, 0) << "suppressed effects make every transition a plain one";
}

TEST_F(PictureCommands, ScreenResetHidesEveryLayerAndStopsTheMovingParts)
{
    ScriptWriter w;
    w.Command(Opcode::ResetScreen, {N(3)});
    Show(w, 0, 1, 0, 0);
    w.Command(Opcode::ResetScreen, {N(3)});
    Start(w);
    // Set after Start so that the first reset has running parts to stop: clips and wobble go to 0,
    // and the timeline id goes to 9999.
    MotionsOf(ex).layerClipsRunning = MotionsOf(ex).wobbleActive = 1;
    MotionsOf(ex).timelineId = 1;
    Run(1);
    CDraw& c = ex.compositor;
    EXPECT_EQ(Transition(c).running, 0) << "nothing placed: nothing to show";
    EXPECT_EQ(std::make_tuple(MotionsOf(ex).layerClipsRunning, MotionsOf(ex).wobbleActive, MotionsOf(ex).timelineId), std::make_tuple(0, 0, 9999));
    Run(1);
    Frames(2);
    EXPECT_EQ(L(0).shown, 1);
    Run(1);
    // The second reset has layer 0 to take away, so it captures the screen and runs a transition.
    // Only the overlay stays in the scene meanwhile.
    EXPECT_EQ(Transition(c).captured, 1);
    EXPECT_EQ(Transition(c).running, 1);
    EXPECT_EQ(ex.scene->objectCounts[kWorldQuadSet], 1) << "only the overlay stays in the scene";
    // After 70 frames (1120 ms) the layer is gone along with every sprite.
    Frames(70);
    EXPECT_EQ(L(0).shown, 0);
    EXPECT_EQ(L(0).quad, nullptr);
    EXPECT_TRUE(Sprites(c).empty());
}

TEST_F(PictureCommands, SmallPictureCommands)
{
    ScriptWriter w;
    w.Command(Opcode::SetBackgroundColor, {N(-1)});
    w.Command(Opcode::SetBackgroundColor, {N(0x123456)});
    w.Command(Opcode::FillScreen, {N(2)});
    Show(w, 0, 3, 0, 0);
    w.Command(Opcode::QueryLayer, {N(0), N(5)});
    w.Command(Opcode::QueryLayer, {N(1), N(6)});
    w.Command(Opcode::StopAnimation, {N(4)});
    w.Command(Opcode::HideLevels, {N(9999)});
    w.Command(Opcode::ShowLevelsAtOnce);
    w.Command(Opcode::SetClickJumpLine, {N(12)});
    w.Command(Opcode::FreezeDrawing);
    w.Command(Opcode::SetSpareDrawFlag);
    w.Command(Opcode::NoEffect165, {A(1), N(2)});
    Start(w);
    CDraw& c = ex.compositor;
    Run(1);
    // A colour of -1 becomes white. A real colour sets both the compositor's background and the
    // scene's clear colour.
    EXPECT_EQ(Background(c), 0xFFFFFFu);
    Run(1);
    EXPECT_EQ(Background(c), 0x123456u);
    EXPECT_EQ(ex.scene->clearColor, 0x123456u);
    Run(1);
    EXPECT_EQ(c.PixelAt(500, 700), 0x0000FFu) << "index 2 is red";
    Run(1);
    Frames(1);
    Run(2);
    // QueryLayer writes the layer's picture into the variable: 3 for layer 0, and 9999 for layer
    // 1, which shows nothing.
    EXPECT_EQ(Var(5), 3);
    EXPECT_EQ(Var(6), 9999);
    Run(2);
    EXPECT_EQ(Levels(c).hidingOn, 1);
    Run(1);
    EXPECT_EQ(Levels(c).hidingOn, 0);
    // These four commands leave their marks: the click jump line, frozen drawing, and the script
    // still running after NoEffect165 has read its two operands.
    Run(4);
    EXPECT_EQ(JumpsOf(ex).clickJumpLine, 12);
    EXPECT_EQ(ex.renderFrozen, 1);
    EXPECT_EQ(ex.running, 1);
}

TEST_F(PictureCommands, StashedSpritesComeBackInStashOrderAndTheMessageWindowIsRedrawn)
{
    InitTextWindow();
    CDraw& c = ex.compositor;
    ASSERT_TRUE(ex.archive.LoadPicture(3, 0, 0));
    ASSERT_TRUE(ex.archive.LoadPicture(4, 0, 0));
    SpritePlacement p;
    c.PlaceSprite(p, &ex.archive, 3, 1, 1, 20, kNoLayer, 1, -1, 0);
    c.PlaceSprite(p, &ex.archive, 4, 2, 2, 20, kNoLayer, 1, -1, 0);
    c.PlaceSprite(p, &ex.archive, 5, 2, 2, 20, kNoLayer, 1, -1, 0);
    // Binds each placed sprite to its loaded picture. Picture 5 was never loaded, so that sprite
    // has no picture object to stash.
    for (auto& [level, q] : Sprites(c)) q.picture = ex.archive.GetPicture(q.pictureId);
    ScriptWriter w;
    w.Command(Opcode::StashSprite, {N(4)});
    w.Command(Opcode::StashSprite, {N(3)});
    w.Command(Opcode::StashSprite, {N(5)});  // no picture object: stays
    w.Command(Opcode::RestoreStashedSprites);
    Start(w);
    // The reader's faces, as the global save gives them: the window takes
    // them when it is redrawn.
    PlayerSettingsOf(ex).pageSettingA = PlayerSettingsOf(ex).pageSettingB = PlayerSettingsOf(ex).pageSettingC = 1;
    // Stashing redraws the message window, which takes the faces from the player settings of that
    // moment.
    Run(1);
    EXPECT_EQ(ex.textWindow.faceIndex, (std::array<int32_t, 3>{1, 1, 1}));
    Run(2);
    EXPECT_EQ(PictureStoresOf(ex).stashedSprites.size(), 2u);
    EXPECT_EQ(Sprites(c).size(), 1u);
    PlayerSettingsOf(ex).pageSettingA = PlayerSettingsOf(ex).pageSettingB = PlayerSettingsOf(ex).pageSettingC = 2;
    // The restore redraws the window again, picking up the changed faces, and empties the stash.
    Run(1);
    EXPECT_EQ(ex.textWindow.faceIndex, (std::array<int32_t, 3>{2, 2, 2}));
    EXPECT_TRUE(PictureStoresOf(ex).stashedSprites.empty());
    std::vector<int32_t> order;
    for (const auto& [level, q] : Sprites(c)) order.push_back(q.pictureId);
    // The sprite that never left comes first, and the restored ones follow in the order they were
    // stashed: 4, then 3.
    EXPECT_EQ(order, (std::vector<int32_t>{5, 4, 3}));
}

TEST_F(PictureCommands, EffectCommandsAndTheirSwitches)
{
    ScriptWriter w;
    w.Command(Opcode::Flash);
    w.Command(Opcode::ColorFlash, {N(2), N(200), N(0xFF00FF)});
    w.Command(Opcode::ZoomPulse, {N(1), N(100), N(1200)});
    w.Command(Opcode::SetToneCurve, {N(5)});
    w.Command(Opcode::PreparePngRowBuffer, {N(0)});
    w.Command(Opcode::PreparePngRowBuffer, {N(0)});
    w.Command(Opcode::PreparePngRowBuffer, {N(2)});
    w.Command(Opcode::PreparePngRowBuffer, {N(1)});
    Start(w);
    PlayerSettingsOf(ex).noEffects = 1;
    // With effects off, the three effect commands read their operands and start nothing.
    Run(3);
    CDraw& c = ex.compositor;
    EXPECT_EQ(Effect(c).running, 0) << "effects off: operands read, nothing shown";
    EXPECT_EQ(ex.running, 1);
    Run(1);
    // The tone curve is applied even with effects off.
    EXPECT_EQ(Levels(c).toneTableId, 5);
    EXPECT_EQ(ex.scene->colourTable[0], 255);
    Run(1);
    // Mode 0 makes one block of 1024 × 3 bytes per row for 768 rows. The row pointers run from the
    // bottom up, so the last row starts the block.
    ASSERT_EQ(PictureStoresOf(ex).pngRows.size(), 768u);
    const uint8_t* first = PictureStoresOf(ex).pngRowBlock.data();
    EXPECT_EQ(PictureStoresOf(ex).pngRows[767], first) << "the rows run bottom-up";
    EXPECT_EQ(PictureStoresOf(ex).pngRowBlock.size(), 1024u * 3 * 768);
    // A second mode 0 and then mode 2 keep the same block; mode 1 frees the rows.
    Run(2);
    EXPECT_EQ(PictureStoresOf(ex).pngRowBlock.data(), first) << "made once";
    Run(1);
    EXPECT_TRUE(PictureStoresOf(ex).pngRows.empty());

    PlayerSettingsOf(ex).noEffects = 0;
    Modes::SetSkipping(ex.modes, true);
    PlayerSettingsOf(ex).skipEffectsOnAdvance = 0;
    ScriptWriter again;
    again.Command(Opcode::Shake);
    Start(again);
    Run(1);
    // With skipEffectsOnAdvance at 0, skipping alone still lets the shake start as effect type 2.
    EXPECT_EQ(Effect(c).type, 2) << "fast skip alone does not stop effects";
}

TEST_F(PictureCommands, TimelineStartsAndStopsTheParticles)
{
    MotionsOf(ex).timeline.pairs = {{0, 3}, {2, 1}};
    // Variable 1 holds 42, which shows up in kind2Values when the timeline starts.
    ex.SetVariable(1, 42);
    ScriptWriter w;
    w.Command(Opcode::StartTimeline, {N(1)});
    w.Command(Opcode::StartTimeline, {N(9999)});
    Start(w);
    Run(1);
    ASSERT_NE(MotionsOf(ex).timeline.particles, nullptr);
    EXPECT_EQ(MotionsOf(ex).timeline.kind2Values, std::vector<int32_t>{42});
    Frames(3);
    // StartTimeline 9999 removes the particles and leaves 9999 as the timeline id.
    Run(1);
    EXPECT_EQ(MotionsOf(ex).timeline.particles, nullptr);
    EXPECT_EQ(MotionsOf(ex).timelineId, 9999);
}

TEST_F(PictureCommands, ScreenshotIsWrittenUnderItsDateAndTime)
{
    // The name is the fixed prefix, then the year in four digits and the month, day, hour, minute
    // and second in two digits each, with leading zeros, then ".jpg".
    EXPECT_EQ(MainExecutive::ScreenshotName(2016, 11, 17, 9, 5, 3), "Sorrowick_orsk_20161117090503.jpg");
    ex.saveFolder = dir.Path();
    Start(ScriptWriter().Command(Opcode::TakeScreenshot));
    Run(1);
    int found = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = e.path().filename().string();
        // Only a non-empty JPEG with the prefix counts, and exactly one must appear in the save
        // folder.
        if (name.rfind("Sorrowick_orsk_", 0) == 0 && e.path().extension() == ".jpg" && e.file_size() > 0) ++found;
    }
    EXPECT_EQ(found, 1);
}

TEST_F(PictureCommands, ArchiveAnimationPlaysInItsModeAndLeavesItsEndState)
{
    Start(ScriptWriter().Command(Opcode::PlayAnimation, {N(0), N(0)}));
    Run(1);
    // The command switches the engine into animation mode and marks the script as waiting on the
    // animation.
    EXPECT_EQ(ex.engineMode, kModeAnimation);
    EXPECT_EQ(WaitsOf(ex).animationPlaying, 1);
    int passes = 0;
    // Steps the animation directly with 16 ms frames until it reports that it is over. The cap of
    // 100 passes keeps the loop finite if it never ends.
    while (ex.StepAnimationPlayback(0) && passes < 100) {
        clock.Advance(16);
        ex.frameClock.frameDelta = 16;
        ++passes;
    }
    EXPECT_LT(passes, 10);
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(WaitsOf(ex).animationPlaying, 0);
    // The end state stays: layer 0 is shown at key 1, and layer 1 is cleared.
    EXPECT_EQ(L(0).shown, 1);
    EXPECT_EQ(L(0).key, 1);
    EXPECT_EQ(L(1).quad, nullptr) << "cleared by its end item";
    EXPECT_EQ(L(1).shown, 0);
}

TEST_F(PictureCommands, SkippingToTheNextChoiceRecordsOnlyTheFinalState)
{
    // Filtering keeps only each layer's final state in place of showing every line.
    Modes::SetFiltering(ex.modes, true);
    ScriptWriter w;
    Show(w, 0, 1, 0, 3);
    Hide(w, 0, 3);
    w.Layer({N(1), N(2), N(1), N(0), N(0), N(100)});
    w.Layer({N(1), N(2), N(1), N(0), N(0), N(100)});
    Show(w, 2, 1, 0, 0);
    w.Layer({N(2), N(3), N(1), N(0), N(0), N(100)});
    w.Layer({N(2), N(5), N(1), N(2), N(3)});
    Start(w);
    // Layer 0 is shown and then hidden, and layer 1 fades in and then out, so neither leaves
    // anything. Layer 2 is shown, moved and set wobbling, which leaves one put-aside entry for it
    // at key 0.
    Run(7);
    ASSERT_EQ(Modes::PutAside(ex.modes).size(), 1u);
    EXPECT_EQ(Modes::PutAside(ex.modes)[0].layer, 2);
    EXPECT_EQ(Modes::PutAside(ex.modes)[0].key, 0);
    // Nothing reaches the screen while filtering, and the script keeps running.
    EXPECT_EQ(L(2).quad, nullptr) << "nothing is shown";
    EXPECT_EQ(ex.running, 1);
}

} // namespace
