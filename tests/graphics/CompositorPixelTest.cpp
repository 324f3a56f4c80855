// The compositor's result on Mesa's software renderer: a layer at its key
// point, the captured screen fading over the new one, the timed fade with
// and without a rule mask, the thumbnail, and one picture of each family of
// transitions: the flip, spin, slide and mosaic of the captured screen and
// the flights of a picture.
#include <algorithm>
#include <functional>
#include <tuple>

#include "GraphicsFixtures.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/ModelObj.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/CompositorGame.h"
#include "support/PictureWriter.h"
#include "support/TempDir.h"
#include "support/CompositorAccess.h"
#include "support/Skips.h"

namespace {

using namespace compositor_access;

using Texel = std::array<uint8_t, 4>;

class CompositorPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface = gfx::HeadlessSurface::Create(1024, 768);
        if (!surface) return support::SkipWithout("OpenGL 3.3 without a display");
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        scene = std::make_unique<D3DScene>();
        ASSERT_EQ(scene->InitDirect3D(surface->CreateDirect3D(), surface.get(), 0, 1024, 768), S_OK);
        scene->clearColor = 0xFF285078u;
        c.AttachScene(scene.get());
        c.Init(lzw);
        c.CreateBackBuffer(1024, 768, 0, 60);
        c.RecreateTransitionTargets(1024, 768);
    }
    void TearDown() override
    {
        if (!compositor) return;
        c.ReleaseTransitionTargets();
        Layers(c).clear();
    }
    void Show(int32_t index, int32_t image, int32_t key, int32_t mode)
    {
        LayerRecord& l = *c.Layer(index);
        GetAnimationFrameImage(l, image);
        l.SelectKeyPoint(key);
        c.SelectRebuildAction(l);
        c.RebuildLayer(lzw, l, mode);
    }
    void Start(int32_t type, float duration)
    {
        Transition(c).activeScene = c.BaseLayerIndex();
        c.BaseLayer().transitionType = type;
        Clock(c).duration = Clock(c).remaining = duration;
        Clock(c).step = 0;
        Transition(c).running = 1;
        Clock(c).now = Clock(c).last = clock.now;
    }
    // Layer 0's red picture shown under a captured (black) screen, and a
    // captured transition of the type started with its first frame drawn.
    void StartCaptured(int32_t type, float duration)
    {
        Show(0, 1, 0, 0);
        c.CaptureTransitionSource(lzw, nullptr, 0);
        Start(type, duration);
        Step(true);
    }
    // One transition frame 16 ms after the last, and when asked drawn as
    // the play frame draws it; the step it showed.
    int32_t Step(bool draw)
    {
        const int32_t shown = Clock(c).step;
        clock.Advance(16);
        c.Render(lzw, 0);
        if (draw) {
            c.PrepareLayerDraw();
            EXPECT_EQ(scene->RenderFrameDirect(), S_OK);
        }
        return shown;
    }
    // Frames until the step counter reaches n, the last one drawn and read
    // back into shot; the step it showed.
    int32_t StepTo(int32_t n)
    {
        for (int i = 0; i < 400 && Clock(c).step < n - 1 && Transition(c).running; ++i) Step(false);
        const int32_t shown = Step(true);
        shot = surface->ReadWindow();
        return shown;
    }
    // Frames up to the end of the transition; false when it did not end.
    bool Finish()
    {
        for (int i = 0; i < 400 && Transition(c).running; ++i) Step(false);
        return Transition(c).running == 0;
    }
    // The bounding box of the pure red pixels of a frame, and their count.
    struct Box {
        int32_t left = 1024, top = 768, right = -1, bottom = -1, count = 0;
        int32_t Width() const { return right - left + 1; }
        int32_t Height() const { return bottom - top + 1; }
    };
    static Box RedBox(const std::vector<uint8_t>& w)
    {
        Box b;
        for (int32_t y = 0; y < 768; ++y)
            for (int32_t x = 0; x < 1024; ++x) {
                const Texel t = At(w, x, y);
                if (t[2] < 200 || t[1] > 50 || t[0] > 50) continue;
                ++b.count;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        return b;
    }
    // One frame as the play frame procedure draws it.
    std::vector<uint8_t> Frame()
    {
        c.PrepareLayerDraw();
        EXPECT_EQ(scene->RenderFrameDirect(), S_OK);
        return surface->ReadWindow();
    }
    static Texel At(const std::vector<uint8_t>& w, int32_t x, int32_t y)
    {
        const uint8_t* p = w.data() + (static_cast<size_t>(y) * 1024 + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    static void ExpectNear(const Texel& got, const std::array<float, 3>& want, const char* what)
    {
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2.0) << what << " channel " << i;
    }

    plat::sys::FakeClock clock{1000};
    std::unique_ptr<gfx::HeadlessSurface> surface;
    support::ArchiveFolder game = support::CompositorGame();
    support::TempDir dir;
    LZW lzw;
    std::unique_ptr<D3DScene> scene;
    // A test that ends as the program does destroys the compositor itself.
    std::unique_ptr<CDraw> compositor = std::make_unique<CDraw>();
    CDraw& c = *compositor;
    std::vector<uint8_t> shot;
};

TEST_F(CompositorPixels, ALayerShowsItsPictureAtItsKeyPoint)
{
    Show(0, 1, 0, -1);
    c.Layer(0)->transitionType = 0;
    Transition(c).activeScene = 0;
    Transition(c).running = 1;
    c.Render(lzw, 0);
    const auto w = Frame();
    const Texel red{0, 0, 255, 255}, clear{120, 80, 40, 255};
    for (const auto& [x, y, want] : {std::tuple{100, 50, red}, std::tuple{163, 81, red}, std::tuple{164, 50, clear},
                                     std::tuple{99, 81, clear}, std::tuple{100, 82, clear}})
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 3, At(w, x, y).begin())) << x << "," << y;
}

TEST_F(CompositorPixels, TheCapturedScreenFadesOverTheNewOne)
{
    Show(0, 1, 0, 0);
    c.CaptureTransitionSource(lzw, nullptr, 0);
    Start(3, 1000.f);
    clock.Advance(500);
    c.Render(lzw, 0);
    const auto w = Frame();
    // The capture has the clear colour of the target pass, black, where the
    // new red picture now is.
    ExpectNear(At(w, 120, 60), {0.f, 0.f, 127.5f}, "half of black over red");
    ExpectNear(At(w, 500, 500), {60.f, 40.f, 20.f}, "half of black over the clear colour");
    clock.Advance(500);
    c.Render(lzw, 0);
    EXPECT_EQ(Transition(c).running, 0);
    ExpectNear(At(Frame(), 120, 60), {0.f, 0.f, 255.f}, "the new screen alone");
}

TEST_F(CompositorPixels, ATimedFadeWithoutAMaskFadesTheWholeOldScreen)
{
    Show(0, 1, 0, 0);
    c.CaptureTransitionSource(lzw, nullptr, 0);
    Start(1, 1000.f);
    clock.Advance(250);
    c.Render(lzw, 0);
    // A quarter of the time: a missing mask reads 0, so every pixel of the
    // old (black) screen is half gone.
    ExpectNear(At(Frame(), 120, 60), {0.f, 0.f, 127.5f}, "half of black over red");
    clock.Advance(250);
    c.Render(lzw, 0);
    ExpectNear(At(Frame(), 120, 60), {0.f, 0.f, 255.f}, "gone at half time");
}

TEST_F(CompositorPixels, TheThumbnailIsTheScreenReducedRowByRowFromTheTop)
{
    Show(0, 1, 0, -1);
    c.Layer(0)->transitionType = 0;
    Transition(c).activeScene = 0;
    Transition(c).running = 1;
    c.Render(lzw, 0);
    Frame();
    c.CaptureScreenToBuffer();
    ASSERT_EQ(Thumbnail(c).size, 160 * 120 * 3);
    // The red picture at (100, 50) to (164, 82) lands at (15.6, 7.8) to
    // (25.6, 12.8) of the thumbnail, a 6.4th of the screen.
    const auto pixel = [this](int32_t x, int32_t y) {
        const uint8_t* p = Thumbnail(c).data + (static_cast<size_t>(y) * 160 + static_cast<size_t>(x)) * 3;
        return Texel{p[0], p[1], p[2], 255};
    };
    ExpectNear(pixel(20, 10), {0.f, 0.f, 255.f}, "inside the picture");
    ExpectNear(pixel(20, 100), {120.f, 80.f, 40.f}, "below it");
    ExpectNear(pixel(100, 10), {120.f, 80.f, 40.f}, "beside it");
}

TEST_F(CompositorPixels, TheRuleMaskWipesWhereItsValuesAreLow)
{
    Transition(c).armed = 1;
    c.CaptureTransitionSource(lzw, nullptr, 0);
    ASSERT_EQ(c.LoadTransitionMask(lzw, 0), 1);
    Start(101, 1000.f);
    clock.Advance(500);
    c.Render(lzw, 0);
    const auto w = Frame();
    // Half time: alpha = the mask value; the mask rises from 0 on the left to
    // 252 on the right, the captured screen is black.
    ExpectNear(At(w, 8, 300), {120.f, 80.f, 40.f}, "left: the old screen has gone");
    ExpectNear(At(w, 1016, 300), {120.f * 3 / 255, 80.f * 3 / 255, 40.f * 3 / 255}, "right: the old screen stays");
}

// The old screen is black, the new one the clear colour with the red
// picture at (100, 50) to (164, 82). Until a three-dimensional transition
// ends its layers are hidden: what the overlay leaves uncovered shows the
// clear colour.
constexpr std::array<float, 3> kBlack{0.f, 0.f, 0.f}, kClear{120.f, 80.f, 40.f}, kRed{0.f, 0.f, 255.f};

// The compositor's game with a layer 4 that shows picture 1 (green 64 x 32),
// clip 1 or clip 2, at key 0 (100, 100) or key 1 (400, 100); the clips'
// fixed picture is 0 (red 64 x 32). Clip 1 steps through picture 6 (yellow
// 64 x 32) and 3 at (200, 200) from the key point, clip 2 through 3 alone.
class ClipLayerPixels : public CompositorPixels {
protected:
    void SetUp() override
    {
        game.Add('b', support::SolidPicture(64, 32, {0, 255, 255}));
        game.Add('f',
                 support::LayoutEntry({.pictures = {1}, .clips = {1, 2}, .keys = {{100, 100, 10, 0}, {400, 100, 10, 0}}}));
        support::ClipTableSpec clip;
        clip.fixedPicture = 0;
        clip.commands = {{.type = 1, .pictureOrJump = 6, .a = 200, .b = 200, .duration = 100},
                         {.type = 1, .pictureOrJump = 3, .a = 200, .b = 200, .duration = 100}};
        game.Add('p', support::ClipTableEntry(clip));
        clip.commands.erase(clip.commands.begin());
        game.Add('p', support::ClipTableEntry(clip));
        CompositorPixels::SetUp();
    }

    LayerRecord& L() { return *c.Layer(4); }
    // Image 1 the picture, 2 and 3 the clips, at a key; with setKey the
    // clip's set key names the yellow picture, as a loaded game carries it.
    void Change(int32_t image, int32_t key, bool setKey)
    {
        LayerRecord& l = L();
        GetAnimationFrameImage(l, image);
        int32_t started = 0;
        c.PrepareLayerTextures(l, lzw, &started);
        if (setKey) l.clip.clipKey = 6;
        l.SelectKeyPoint(key);
        c.SelectRebuildAction(l);
        if (l.clipMode) c.RebuildClipLayer(lzw, l);
        else c.RebuildLayer(lzw, l, 0);
    }
    // A captured fade of the change, a quarter of the way in.
    std::vector<uint8_t> Quarter()
    {
        Transition(c).armed = 1;  // a clip's change never arms the capture itself
        c.CaptureTransitionSource(lzw, nullptr, 0);
        Start(3, 1000.f);
        clock.Advance(250);
        c.Render(lzw, 0);
        return Frame();
    }
    void Settle()
    {
        c.ApplyPendingItems(lzw);
        Transition(c).running = 0;
    }
};

// A clip layer's change under a captured fade, a quarter of the way in: the
// captured screen (three quarters) over the new one. The clip's set key, as
// a loaded game carries it, names its yellow picture.
TEST_F(ClipLayerPixels, AClipLayersMoveAndCrossFadeShowTheOldPictureWhereItWas)
{
    constexpr std::array<float, 3> kYellow{0.f, 255.f, 255.f}, kGreen{0.f, 255.f, 0.f};
    const auto mix = [](const std::array<float, 3>& old, const std::array<float, 3>& now) {
        return std::array<float, 3>{old[0] * 0.75f + now[0] * 0.25f, old[1] * 0.75f + now[1] * 0.25f,
                                    old[2] * 0.75f + now[2] * 0.25f};
    };
    LayerRecord& l = L();

    // The move: the copy fading out at key 0 shows the red the layer had;
    // the one at key 1 the set key's yellow.
    Change(2, 0, false);
    Settle();
    Change(2, 1, true);
    ASSERT_EQ(l.pendingAction, 2);
    auto w = Quarter();
    ExpectNear(At(w, 120, 110), mix(kRed, kClear), "the old point");
    ExpectNear(At(w, 420, 110), mix(kBlack, kYellow), "the new point");
    ASSERT_TRUE(Finish());

    // The cross-fade of a same-size picture starts from the set key's
    // texture, not from the picture the layer showed.
    l.clip.clipKey = -1;
    Change(1, 0, false);
    Settle();
    ExpectNear(At(Frame(), 120, 110), kGreen, "the plain picture");
    Change(2, 0, true);
    ASSERT_EQ(l.pendingAction, 1);
    w = Quarter();
    ExpectNear(At(w, 120, 110), kYellow, "the set key's picture throughout");
}

// The set key's picture shown in the layer's own quads stays the layer's
// when the clip lets its textures go: the layer moved with a set key, as a
// loaded game carries it, then cross-faded to a clip without the picture
// (whose preparation lets the picture's texture go) and to a plain picture
// (which lets every texture of the clip go), frames drawn between; then
// back to the clip and moved with the set key again, and the compositor
// goes while its quad shows the picture, its layers uncleared, as it does
// when the program closes. The sanitizers watch every draw and release.
TEST_F(ClipLayerPixels, TheSetKeysPictureOutlivesTheClipsTextures)
{
    constexpr std::array<float, 3> kYellow{0.f, 255.f, 255.f}, kGreen{0.f, 255.f, 0.f};
    LayerRecord& l = L();
    Change(2, 0, false);
    Settle();
    Frame();
    Change(2, 1, true);
    ASSERT_EQ(l.pendingAction, 2);
    Quarter();
    ASSERT_TRUE(Finish());
    ExpectNear(At(Frame(), 420, 110), kYellow, "the set key at the new point");
    Change(3, 1, false);
    ASSERT_EQ(l.pendingAction, 1);
    ExpectNear(At(Quarter(), 420, 110), {0.f, 191.25f, 255.f}, "a quarter from the yellow shown to the red");
    ASSERT_TRUE(Finish());
    Frame();
    Change(1, 1, false);
    Quarter();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(l.clip.textures.size(), 0u);
    ExpectNear(At(Frame(), 420, 110), kGreen, "the plain picture");
    Change(2, 1, false);
    Settle();
    Change(2, 0, true);
    ASSERT_EQ(l.pendingAction, 2);
    Quarter();
    ASSERT_TRUE(Finish());
    ExpectNear(At(Frame(), 120, 110), kYellow, "the set key back at the first point");
    compositor.reset();
}

TEST_F(CompositorPixels, TheFlipTurnsTheOldScreenAwayAboutItsVerticalAxis)
{
    StartCaptured(5, 1500.f);
    ASSERT_LT(StepTo(23), 50);
    ExpectNear(At(shot, 512, 384), kBlack, "the middle of the old screen");
    ExpectNear(At(shot, 5, 384), kClear, "its edge has turned away");
    ASSERT_TRUE(Finish());
    const auto end = Frame();
    ExpectNear(At(end, 120, 60), kRed, "the new screen");
    ExpectNear(At(end, 5, 384), kClear, "the new screen");
}

TEST_F(CompositorPixels, TheSpinFadesTheOldScreenOutAsItTurnsAndTheNewOneIn)
{
    StartCaptured(6, 1500.f);
    // The old screen alone up to step 50, then the new one; both black at
    // the middle of the screen.
    for (int32_t target : {20, 44, 60, 80}) {
        const int32_t s = StepTo(target);
        const float left = static_cast<float>(1.0 - (s <= 50 ? std::max(0.0, 1.0 - s / 40.0) : s / 50.0 - 1.0));
        ExpectNear(At(shot, 512, 384), {120.f * left, 80.f * left, 40.f * left}, "the middle");
        if (target == 20) ExpectNear(At(shot, 5, 5), kClear, "the corner has turned away");
    }
    EXPECT_TRUE(Finish());
}

TEST_F(CompositorPixels, TheSlideMovesTheOldScreenDownOffTheNewOne)
{
    StartCaptured(7, 1500.f);
    const int32_t s = StepTo(11);
    ASSERT_LE(s, 25);
    const auto top = static_cast<int32_t>(s * 30.72);
    ExpectNear(At(shot, 512, top + 20), kBlack, "the old screen, moved down");
    ExpectNear(At(shot, 512, std::max(0, top - 300)), kClear, "above it nothing");
    // The new screen waits behind, smaller at its depth, its picture nearer
    // the middle than its key point.
    const Box behind = RedBox(shot);
    EXPECT_GT(behind.count, 0);
    EXPECT_LT(behind.Width(), 64);
    EXPECT_GT(behind.left, 100);
    ASSERT_TRUE(Finish());
    const Box end = RedBox(Frame());
    EXPECT_EQ(std::make_tuple(end.left, end.top, end.right, end.bottom), std::make_tuple(100, 50, 163, 81));
}

TEST_F(CompositorPixels, TheMosaicWhitensTheOldScreenAndSharpensTheNewOneOutOfWhite)
{
    StartCaptured(8, 2000.f);
    for (int32_t target : {30, 50, 91}) {
        const int32_t s = StepTo(target);
        // One tenth more white every ninth step.
        const float grey = std::min(255.f, 25.5f * static_cast<float>(s / 9));
        ExpectNear(At(shot, 700, 500), {grey, grey, grey}, "the old screen whitened");
    }
    StepTo(200);
    const Box late = RedBox(shot);
    EXPECT_GT(late.count, 1000) << "the new screen back out of the white";
    EXPECT_NEAR(late.left, 100, 8);
    EXPECT_NEAR(late.top, 50, 8);
    ASSERT_TRUE(Finish());
    ExpectNear(At(Frame(), 120, 60), kRed, "the new screen");
}

// The mask-transition command's picture (the red 64 x 32) flies over the
// captured screen for 150 frames, then goes.
TEST_F(CompositorPixels, ThePictureFlightsZoomSpinAndOrbit)
{
    const auto centre = [](const Box& b) { return std::make_pair((b.left + b.right) / 2, (b.top + b.bottom) / 2); };
    // Step 12 of an orbit: 72 pixels from the middle, 1.28 rad round.
    const auto orbiting = [&](const Box& b) {
        EXPECT_NEAR(centre(b).first, 512 + 21, 15);
        EXPECT_NEAR(centre(b).second, 384 + 69, 15);
    };
    struct Case {
        int32_t type;
        int32_t step;
        const char* what;
        std::function<void(const Box&)> check;
    };
    const std::vector<Case> cases = {
        {3001, 13, "zoom",
         [&](const Box& b) {
             EXPECT_GT(b.Width(), 2 * 64);
             EXPECT_GT(b.Width(), b.Height());
             EXPECT_NEAR(centre(b).first, 512, 3);
         }},
        {3002, 13, "zoom and a quarter turn",
         [](const Box& b) {
             EXPECT_GT(b.Height(), 2 * 64);
             EXPECT_GT(b.Height(), b.Width());
         }},
        {3003, 12, "orbit",
         [&](const Box& b) {
             orbiting(b);
             EXPECT_GT(b.Width(), b.Height());
         }},
        {3004, 12, "orbit with a quarter turn",
         [&](const Box& b) {
             orbiting(b);
             EXPECT_GT(b.Height(), b.Width());
         }},
        {3005, 100, "standing still",
         [](const Box& b) {
             EXPECT_EQ(std::make_tuple(b.left, b.top, b.right, b.bottom), std::make_tuple(480, 368, 543, 399));
         }},
    };
    ASSERT_TRUE(lzw.LoadPicture(0, 0, 0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.ShowMaskPicture(lzw.GetPicture(0));
        Transition(c).armed = 1;
        c.CaptureTransitionSource(lzw, nullptr, 0);
        Start(k.type, 1000.f);
        StepTo(k.step);
        ExpectNear(At(shot, 5, 5), kBlack, "the captured screen stays under the flight");
        k.check(RedBox(shot));
        ASSERT_TRUE(Finish());
        EXPECT_EQ(c.BaseLayer().quad, nullptr);
        const auto end = Frame();
        EXPECT_EQ(RedBox(end).count, 0);
        ExpectNear(At(end, 5, 5), kClear, "the overlay has gone");
    }
}

} // namespace
