/*
 * Tests whole frames of D3DScene against a fake device. Direct frames clear, draw and present the
 * stored rectangles. Frames via the screen target render the scene into a square texture and draw
 * it as a screen quad. A failed present puts the scene into the lost state until a reset, and the
 * flash path clears and presents one colour. Each test reads the fake's call log after ClearLog,
 * so only the calls of the frame under test are counted.
 */
#include "GraphicsFixtures.h"
#include "graphics/render/QuadVertices.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/RenderTargetScene.h"

using namespace gfx;

namespace {

class SceneFrames : public ::testing::Test {
protected:
    // Each test starts from a freshly initialised fake scene; a failed init stops the test.
    void SetUp() override { ASSERT_EQ(InitFakeScene(scene), S_OK); }
    D3DScene scene;
};

TEST_F(SceneFrames, DirectFrameClearsDrawsAndPresentsTheRectangles)
{
    // Alpha 0 in the clear colour shows that the direct frame passes the value unchanged, unlike
    // the target pass further down.
    scene.clearColor = 0x00123456u;
    scene.outputSource = Rect{10, 20, 310, 220};
    scene.outputDest = Rect{1, 2, 3, 4};
    FakeDevice& d = Fake(scene);
    d.ClearLog();
    EXPECT_EQ(scene.RenderFrameDirect(), S_OK);
    const auto clears = d.CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].b, 0x00123456u) << "alpha as stored";
    ASSERT_EQ(d.presents.size(), 1u);
    EXPECT_EQ(d.presents[0].first, (Rect{10, 20, 310, 220}));
    EXPECT_EQ(d.presents[0].second, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(d.CallsNamed("SetTexture").size(), kMaxStages);
}

TEST_F(SceneFrames, AFailedPresentLosesTheDeviceUntilTheResetRecovers)
{
    FakeDevice& d = Fake(scene);
    d.failPresent = true;
    // The failed present is both returned and stored in status, and the later frames below make no
    // device calls while it holds.
    EXPECT_EQ(scene.RenderFrameDirect(), D3DERR_DEVICELOST);
    EXPECT_EQ(scene.status, D3DERR_DEVICELOST);
    d.ClearLog();
    scene.RenderFrameDirect();
    scene.RenderFrameViaScreenTarget();
    scene.ClearAndPresent(0xFFFFFFFFu);
    EXPECT_TRUE(d.calls.empty()) << "nothing drawn or presented while lost";
    // While the fake still fails presents the level stays lost; once presents succeed it reports
    // not-reset, which Reset then handles.
    EXPECT_EQ(scene.TestCooperativeLevel(), D3DERR_DEVICELOST);

    d.failPresent = false;
    EXPECT_EQ(scene.TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // The state is switched off so the test can see Reset reapply the scene's render states.
    d.SetRenderState(RS_ALPHATESTENABLE, 0);
    EXPECT_EQ(scene.Reset(), S_OK);
    EXPECT_EQ(d.GetRenderState(RS_ALPHATESTENABLE), 1u) << "the scene's states come back after a reset";
    // Status is set back by hand before drawing again.
    scene.status = S_OK;
    EXPECT_EQ(scene.RenderFrameDirect(), S_OK);
}

TEST_F(SceneFrames, ScreenTargetIsSquareAndItsQuadCoversTheView)
{
    struct Case {
        int32_t viewW, viewH;
        uint32_t side;
        float edge;
    } cases[] = {{1024, 768, 1024, 1023.5f}, {1440, 1080, 2048, 2879.5f}};
    for (const Case& c : cases) {
        scene.CreateScreenTarget(1, c.viewW, c.viewH);
        ASSERT_NE(scene.screenTarget, nullptr);
        ASSERT_NE(scene.screenQuad, nullptr);
        EXPECT_EQ(scene.screenTarget->desc.width, c.side);
        EXPECT_EQ(scene.screenTarget->desc.height, c.side);
        EXPECT_EQ(scene.screenTarget->imageInfo.width, c.side);
        EXPECT_EQ(TexelAt(*scene.screenTarget->texture, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}))
            << "a render target keeps no copy to look at";
        const uint8_t* v = scene.screenQuad->vertexBuffer->Bytes();
        EXPECT_EQ(GetFloat(v, 0), -0.5f);
        EXPECT_EQ(GetFloat(v + 3 * RHWObj::kStride, 0), c.edge);
        EXPECT_EQ(GetFloat(v + 3 * RHWObj::kStride, 4), c.edge);
        EXPECT_EQ(GetFloat(v + 3 * RHWObj::kStride, 20), 1.f);
        EXPECT_EQ(scene.screenQuad->currentInstance->alpha, 1.f);
        EXPECT_EQ(scene.screenQuad->vertexAlphaShader, scene.vertexAlphaShader);
    }

    // The target pass renders into the scene-size corner, the quad into the view.
    scene.outputSource = Rect{0, 0, 1440, 1080};
    // The destination is shifted 240 pixels right, while the source keeps the full view size.
    scene.outputDest = Rect{240, 0, 1680, 1080};
    FakeDevice& d = Fake(scene);
    d.ClearLog();
    scene.RenderFrameViaScreenTarget();
    const auto viewports = d.CallsNamed("SetViewport");
    ASSERT_GE(viewports.size(), 2u);
    // Worked: the first viewport is the 1024 x 768 scene size inside the target and the last is
    // the 1440 x 1080 view. The target clear forces alpha to 0xFF and carries 2048, the target
    // side, as its third value.
    EXPECT_EQ(viewports[0].a, 1024u);
    EXPECT_EQ(viewports[0].b, 768u);
    EXPECT_EQ(viewports.back().a, 1440u);
    EXPECT_EQ(viewports.back().b, 1080u);
    const auto clears = d.CallsNamed("Clear");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].b, scene.clearColor | 0xFF000000u);
    EXPECT_EQ(clears[0].c, 2048u);
    ASSERT_FALSE(d.draws.empty());
    // The screen quad is drawn with the vertex-alpha effect, yet its own effect field reads none
    // after the frame.
    EXPECT_EQ(d.draws.back().effect, static_cast<int32_t>(PixelEffect::VertexAlpha));
    EXPECT_EQ(d.draws.back().fvf, D3DScene::kFvfKind4);
    EXPECT_EQ(scene.screenQuad->effect, kEffectNone);
    EXPECT_EQ(d.presents.size(), 1u);

    // After DestroyScreenTarget, the target path neither draws nor presents.
    scene.DestroyScreenTarget();
    EXPECT_EQ(scene.screenTarget, nullptr);
    d.ClearLog();
    scene.RenderFrameViaScreenTarget();
    EXPECT_TRUE(d.presents.empty()) << "no target: nothing drawn or presented";
}

TEST_F(SceneFrames, ScreenFilterPicksItsPresetBetweenBorderAndTexture)
{
    // Filters 0 to 3 pick their own presets; -1 and 7, outside that range, fall back to point
    // filtering.
    const std::pair<int32_t, StateFunction> cases[] = {{0, SetPointFilter},        {1, SetLinearFilter},
                                                       {2, SetAnisotropicFilter},  {3, SetGaussianQuadFilter},
                                                       {-1, SetPointFilter},       {7, SetPointFilter}};
    for (auto [filter, preset] : cases) {
        scene.CreateScreenTarget(filter, 1024, 768);
        // The chosen filter step always sits between the border addressing step and the texture
        // binding.
        ASSERT_EQ(scene.screenQuad->steps.size(), 3u);
        EXPECT_EQ(scene.screenQuad->steps[0]->function, SetAddressBorder);
        EXPECT_EQ(scene.screenQuad->steps[1]->function, preset) << filter;
        EXPECT_EQ(scene.screenQuad->steps[2]->function, BindMatrixTexture);
    }
}

TEST_F(SceneFrames, ResetsKeepOrDropTheScreenTarget)
{
    scene.CreateScreenTarget(1, 1440, 1080);
    scene.DestroyScreenTarget();  // the release of the window graphics
    // Reset remakes the target at its last size, 2048 for the 1440 view, after it was destroyed in
    // full screen.
    ASSERT_EQ(scene.Reset(), S_OK);
    ASSERT_NE(scene.screenTarget, nullptr) << "made again after a reset in full screen";
    EXPECT_EQ(scene.screenTarget->desc.width, 2048u);

    scene.DestroyScreenTarget();
    // After resizing to 1024 x 768, the following Reset leaves the target destroyed.
    EXPECT_EQ(scene.ResetDevice(1024, 768), S_OK);  // back to the window
    EXPECT_EQ(Fake(scene).params.backBufferWidth, 1024u);
    ASSERT_EQ(scene.Reset(), S_OK);
    EXPECT_EQ(scene.screenTarget, nullptr);
}

TEST_F(SceneFrames, FlashClearsAndPresentsOneColour)
{
    FakeDevice& d = Fake(scene);
    d.ClearLog();
    // The flash path draws nothing: it only clears with the given colour and presents.
    scene.ClearAndPresent(0xFFFFFFFFu);
    ASSERT_EQ(d.CallsNamed("Clear").size(), 1u);
    EXPECT_EQ(d.CallsNamed("Clear")[0].b, 0xFFFFFFFFu);
    EXPECT_EQ(d.presents.size(), 1u);
    EXPECT_TRUE(d.draws.empty());
}

} // namespace
