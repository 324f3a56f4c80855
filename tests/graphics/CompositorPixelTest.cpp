// The compositor's result on Mesa's software renderer: a layer at its key
// point, the captured screen fading over the new one, and the rule-mask
// wipe.
#include "GraphicsFixtures.h"
#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/ModelObj.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/CompositorGame.h"
#include "support/TempDir.h"
#include "support/CompositorAccess.h"

namespace {

using namespace compositor_access;

using Texel = std::array<uint8_t, 4>;

class CompositorPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface = gfx::HeadlessSurface::Create(1024, 768);
        if (!surface) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
        game.Write(dir.Path());
        lzw.OpenArchives(dir.Path());
        scene = std::make_unique<D3DScene>();
        ASSERT_EQ(scene->InitDirect3D(surface->CreateDirect3D(), surface.get(), 0, 1024, 768), S_OK);
        scene->clearColor = 0xFF285078u;
        SceneOf(c) = scene.get();
        c.cameraDistance = scene->cameraDistance * 0.5f;
        c.Init(lzw);
        c.CreateBackBuffer(1024, 768, 0, 60);
        c.RecreateTransitionTargets(1024, 768);
    }
    void TearDown() override
    {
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
        Transition(c).running = 1;
        Clock(c).now = Clock(c).last = clock.now;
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
    CDraw c;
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

} // namespace
