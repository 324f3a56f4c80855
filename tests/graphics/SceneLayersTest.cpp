/*
 * Tests how D3DScene sorts objects into layer sets and draws them. It covers keys derived from the
 * requested layer, on-demand layers, counts per set, draw order and per-frame instance marks, and
 * screen-placed unprojection. It also covers the render-state presets and default steps, rendering
 * copied sets into a RenderTargetScene, and the tone curve. Quad builds textured world quads with
 * the scene's default steps, Entries finds an object in every set, and FrameDraws renders one
 * direct frame and lists the vertex buffers drawn, in order.
 */
#include "GraphicsFixtures.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/RenderTargetScene.h"

using namespace gfx;

namespace {

class SceneLayers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitFakeScene(scene), S_OK); }

    // A world quad with a texture and n instances, the scene's default steps.
    ModelObj* Quad(int instances = 1)
    {
        auto o = std::make_unique<ModelObj>();
        auto t = std::make_unique<TextureData>();
        // A 256 x 256 texture, so screen placement centres on (127.5, 127.5).
        t->CreateBlank(scene.Device(), 256, 256);
        t->imageInfo.width = t->imageInfo.height = 256;
        o->CreateWithTexture(scene.Device(), t.get());
        o->SetMatrixCount(instances);
        // Instance 0 is made current because BindMatrixTexture and the later tests read
        // currentInstance.
        o->currentInstance = o->instances[0].get();
        scene.AttachDefaultRenderStates(o.get());
        // The fixture keeps records and objects alive, since the layers hold plain pointers to the
        // objects.
        records.push_back(std::move(t));
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    // Where each object is, as (set index, layer key) pairs.
    std::vector<std::pair<int, int32_t>> Entries(const PolyObj* o) const
    {
        std::vector<std::pair<int, int32_t>> out;
        // Scans every layer of every set, so an object listed twice shows up twice.
        for (int s = 0; s < kLayerSetCount; ++s)
            for (const DrawLayer* l : scene.layerSets[static_cast<size_t>(s)])
                for (const PolyObj* p : l->objects)
                    if (p == o) out.emplace_back(s, l->key);
        return out;
    }
    // Draws of the last frame, as the vertex buffers drawn.
    std::vector<const VertexBuffer*> FrameDraws()
    {
        // Clearing the log first limits the result to this frame's draws.
        Fake(scene).ClearLog();
        scene.RenderFrameDirect();
        std::vector<const VertexBuffer*> out;
        for (const FakeDraw& d : Fake(scene).draws) out.push_back(d.stream);
        return out;
    }

    D3DScene scene;
    std::vector<std::unique_ptr<TextureData>> records;
    std::vector<std::unique_ptr<ModelObj>> objects;
};

TEST_F(SceneLayers, RegisteringKeysLayersAndMovesObjects)
{
    ModelObj* a = Quad();
    // Worked: the key is 60 minus the layer, so layer 59 gives key 1, 0 gives 60 and -5 gives 65;
    // layer 70 in kind 1 gives -10.
    scene.AddObjectToLayer(a, 3, 59);
    EXPECT_EQ(Entries(a), (std::vector<std::pair<int, int32_t>>{{kWorldQuadSet, 1}}));
    EXPECT_EQ(a->layerEntryId, 1);
    scene.AddObjectToLayer(a, 3, 0);  // moves; key 60 is made on demand
    EXPECT_EQ(Entries(a), (std::vector<std::pair<int, int32_t>>{{kWorldQuadSet, 60}}));
    EXPECT_EQ(scene.objectCounts[kWorldQuadSet], 1);
    // The set starts with 60 layers. Key 60 appends one (61) and key 65 another (62), and both
    // remain after ClearLayerSets.
    EXPECT_EQ(scene.layerSets[kWorldQuadSet].size(), 61u);
    // A second kind adds an entry in the screen quad set rather than moving the first.
    scene.AddObjectToLayer(a, 4, 5);
    EXPECT_EQ(Entries(a).size(), 2u) << "kinds 3 and 4 keep one entry each";
    scene.AddObjectToLayer(a, 1, 70);  // negative key: counted, never drawn
    EXPECT_EQ(scene.objectCounts[kUnusedKinds125Set], 1);
    // An unknown kind changes nothing.
    scene.AddObjectToLayer(a, 9, 1);  // no such kind
    EXPECT_EQ(Entries(a).size(), 3u);

    ModelObj* b = Quad();
    scene.AddObjectToLayer(b, 3, -5);  // key 65 raises the maximum
    EXPECT_EQ(scene.maxLayerKey, 65);
    scene.RemoveObject(b, 4);  // not there: nothing
    EXPECT_EQ(scene.objectCounts[kScreenQuadSet], 1);
    // Removing b leaves a's count of 1 in the world set untouched.
    scene.RemoveObject(b, 3);
    EXPECT_TRUE(Entries(b).empty());
    EXPECT_EQ(scene.objectCounts[kWorldQuadSet], 1);

    scene.ClearLayerSets();
    EXPECT_TRUE(Entries(a).empty());
    EXPECT_EQ(scene.objectCounts, (LayerCounts{}));
    EXPECT_EQ(scene.layerSets[kWorldQuadSet].size(), 62u) << "on-demand layers stay";
}

TEST_F(SceneLayers, SetsDrawLowLayersFirstInTheirOrderAndOnlyMarkedInstances)
{
    ModelObj* top = Quad();
    ModelObj* bottom = Quad();
    ModelObj* first = Quad();
    ModelObj* second = Quad();
    ModelObj* triple = Quad(3);
    // Layers 60 and 0 become keys 0 and 60. So bottom (key 60) is drawn first, top (key 0) last,
    // and the objects sharing layer 10 draw in the order they were added.
    scene.AddObjectToLayer(top, 3, 60);
    scene.AddObjectToLayer(bottom, 3, 0);
    scene.AddObjectToLayer(first, 3, 10);
    scene.AddObjectToLayer(second, 3, 10);
    scene.AddObjectToLayer(triple, 3, 10);
    // SetPosition marks an instance for the next frame. Instance 1 of triple is never marked, so
    // triple draws twice and leaves instance 2 current, with x = 2 in its world matrix.
    for (ModelObj* o : {top, bottom, first, second}) o->instances[0]->SetPosition(0.f, 0.f, 100.f);
    triple->instances[0]->SetPosition(1.f, 0.f, 100.f);
    triple->instances[2]->SetPosition(2.f, 0.f, 100.f);

    const auto draws = FrameDraws();
    const std::vector<const VertexBuffer*> expected = {bottom->vertexBuffer.get(), first->vertexBuffer.get(),
                                                       second->vertexBuffer.get(), triple->vertexBuffer.get(),
                                                       triple->vertexBuffer.get(), top->vertexBuffer.get()};
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(triple->currentInstance, triple->instances[2].get());
    EXPECT_EQ(Fake(scene).draws[4].world.m[3][0], 2.f);
    EXPECT_EQ(Fake(scene).draws[0].fvf, D3DScene::kFvfKind3);

    // Nobody marked them again: the next frame draws nothing.
    EXPECT_TRUE(FrameDraws().empty());
}

TEST_F(SceneLayers, ScreenPlacedObjectsAreUnprojectedFromTheirTextureCentre)
{
    Vec3 out{9.f, 9.f, 9.f};
    const Vec3 origin{512.f, 384.f, 0.f};
    // The point (512, 384) maps to world x = y = 0.
    scene.ScreenToWorld(&out, &origin);
    EXPECT_EQ(out.x, 0.f);
    EXPECT_EQ(out.y, 0.f);

    const float d = scene.cameraDistance;
    ModelObj* o = Quad();
    o->screenPlaced = 1;
    scene.AddObjectToLayer(o, 3, 1);
    // Worked: the quad at screen (0, 0) with texture centre (127.5, 127.5) lands at x = 127.5 -
    // 512 = -384.5 and y = 384 - 127.5 = 256.5, with z kept at the camera distance.
    o->instances[0]->SetPosition(0.f, 0.f, d);
    ASSERT_EQ(FrameDraws().size(), 1u);
    // (127.5, 127.5) at the camera distance: one world unit a pixel (within
    // what the single-precision projection leaves of the far plane).
    const Matrix& w = Fake(scene).draws[0].world;
    EXPECT_NEAR(w.m[3][0], 127.5f - 512.f, 0.1f);
    EXPECT_NEAR(w.m[3][1], 384.f - 127.5f, 0.1f);
    EXPECT_EQ(w.m[3][2], d);

    o->instances[0]->textureIndex = 4;  // outside the list: not drawn
    o->instances[0]->SetPosition(0.f, 0.f, d);
    EXPECT_TRUE(FrameDraws().empty());
}

TEST_F(SceneLayers, DefaultStepsAndThePresetsSetTheStatesTheyName)
{
    ModelObj* o = Quad();
    // Step ids grow along the list, and the instance's viewLength starts at the camera distance.
    ASSERT_EQ(o->steps.size(), 5u);
    const StateFunction expected[] = {SetAlphaBlendState, SetTextureColorModulateAlpha, SetAddressBorder,
                                      SetPointFilter, BindMatrixTexture};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(o->steps[i]->function, expected[i]);
    EXPECT_GT(o->steps[4]->id, o->steps[0]->id);
    EXPECT_FLOAT_EQ(o->instances[0]->viewLength, scene.cameraDistance);

    struct Case {
        int preset;
        std::vector<FakeCall> calls;
    } cases[] = {
        {2, {{"SetRenderState", RS_ZWRITEENABLE, 1}, {"SetRenderState", RS_ALPHABLENDENABLE, 1},
             {"SetRenderState", RS_SRCBLEND, BLEND_SRCALPHA}, {"SetRenderState", RS_DESTBLEND, BLEND_INVSRCALPHA}}},
        {4, {{"SetTextureStageState", 0, TSS_TEXCOORDINDEX, 0}, {"SetTextureStageState", 0, TSS_TEXTURETRANSFORMFLAGS, 0}}},
        {5, {{"SetRenderState", RS_ALPHATESTENABLE, 1}, {"SetRenderState", RS_ALPHAREF, 1},
             {"SetRenderState", RS_ALPHAFUNC, CMP_GREATER}}},
        {6, {{"SetSamplerState", 0, SAMP_ADDRESSU, ADDRESS_WRAP}, {"SetSamplerState", 0, SAMP_ADDRESSV, ADDRESS_WRAP}}},
        {7, {{"SetSamplerState", 0, SAMP_ADDRESSU, ADDRESS_BORDER}, {"SetSamplerState", 0, SAMP_ADDRESSV, ADDRESS_BORDER}}},
        {8, {{"SetRenderState", RS_ALPHATESTENABLE, 0}}},
        {9, {{"SetTexture", 0, 1}}},
        {11, {{"SetTextureStageState", 0, TSS_COLOROP, TOP_SELECTARG1}, {"SetTextureStageState", 0, TSS_COLORARG1, TA_TEXTURE}}},
        {12, {{"SetTextureStageState", 0, TSS_COLOROP, TOP_MODULATE}, {"SetTextureStageState", 0, TSS_COLORARG1, TA_CURRENT},
              {"SetTextureStageState", 0, TSS_COLORARG2, TA_TEXTURE}}},
        {13, {{"SetRenderState", RS_ZWRITEENABLE, 0}, {"SetRenderState", RS_ALPHABLENDENABLE, 0}}},
        {14, {{"SetSamplerState", 0, SAMP_MINFILTER, FILTER_POINT}, {"SetSamplerState", 0, SAMP_MAGFILTER, FILTER_POINT}}},
        {15, {{"SetSamplerState", 0, SAMP_MINFILTER, FILTER_LINEAR}, {"SetSamplerState", 0, SAMP_MAGFILTER, FILTER_LINEAR}}},
        {16, {{"SetTextureStageState", 0, TSS_COLORARG1, TA_TEXTURE}, {"SetTextureStageState", 0, TSS_COLOROP, TOP_SELECTARG1},
              {"SetTextureStageState", 0, TSS_COLORARG2, TA_DIFFUSE}, {"SetTextureStageState", 0, TSS_ALPHAARG1, TA_TEXTURE},
              {"SetTextureStageState", 0, TSS_ALPHAOP, TOP_MODULATE}, {"SetTextureStageState", 0, TSS_ALPHAARG2, TA_DIFFUSE}}},
        {17, {{"SetSamplerState", 0, SAMP_MINFILTER, FILTER_GAUSSIANQUAD}, {"SetSamplerState", 0, SAMP_MAGFILTER, FILTER_GAUSSIANQUAD}}},
        {18, {{"SetSamplerState", 0, SAMP_MINFILTER, FILTER_ANISOTROPIC}, {"SetSamplerState", 0, SAMP_MAGFILTER, FILTER_ANISOTROPIC}}},
    };
    FakeDevice& d = Fake(scene);
    for (const Case& c : cases) {
        // Each preset runs on a step of its own against a cleared log and must make exactly the
        // listed device calls, in order; numbers without an entry, such as 0 and 19, give no
        // function.
        RenderStateStep step{0, RenderStatePreset(c.preset), 0};
        d.ClearLog();
        step.function(&d, o, &step);
        ASSERT_EQ(d.calls.size(), c.calls.size()) << c.preset;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(d.calls[i].name, c.calls[i].name) << c.preset;
            EXPECT_EQ(d.calls[i].a, c.calls[i].a) << c.preset;
            EXPECT_EQ(d.calls[i].b, c.calls[i].b) << c.preset;
            EXPECT_EQ(d.calls[i].c, c.calls[i].c) << c.preset;
        }
    }
    EXPECT_EQ(RenderStatePreset(0), nullptr);
    EXPECT_EQ(RenderStatePreset(19), nullptr);
}

TEST_F(SceneLayers, PresetEdgesOnQuadsAndMeshes)
{
    ModelObj* o = Quad();
    FakeDevice& d = Fake(scene);
    RenderStateStep step{0, SetTextureStagesModulate, 0};
    d.ClearLog();
    // With materialCount 0 the modulate preset makes no calls; with 3 materials the select preset
    // sets the coordinate index to 2.
    SetTextureStagesModulate(&d, o, &step);
    EXPECT_TRUE(d.calls.empty()) << "a quad has no materials";
    o->materialCount = 3;
    SetTextureStagesSelect(&d, o, &step);
    EXPECT_EQ(d.GetTextureStageState(0, TSS_TEXCOORDINDEX), 2u);

    // With blending off, only the blend state is switched off; depth writing stays as it was set
    // before.
    o->blendEnabled = 0;
    d.SetRenderState(RS_ZWRITEENABLE, 0);
    SetAlphaBlendState(&d, o, &step);
    EXPECT_EQ(d.GetRenderState(RS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(d.GetRenderState(RS_ZWRITEENABLE), 0u) << "depth writing left as it was";

    // Index -1 and index 1 both lie outside the one-texture list. In both cases the texture is
    // unbound, noTexture is set and culling is turned off.
    for (int32_t index : {-1, 1}) {
        o->currentInstance->textureIndex = index;
        BindMatrixTexture(&d, o, &step);
        EXPECT_EQ(o->noTexture, 1);
        EXPECT_EQ(d.GetTexture(0), nullptr);
        EXPECT_EQ(o->cullMode, CULL_NONE);
    }
    // A world quad without its texture runs its steps but draws nothing.
    o->currentInstance->SetPosition(0.f, 0.f, 10.f);
    d.ClearLog();
    o->Draw(&d, 0);
    EXPECT_TRUE(d.draws.empty());
    EXPECT_FALSE(d.CallsNamed("SetTexture").empty());
}

TEST_F(SceneLayers, RenderTargetPassDrawsTheCopiedSetsAndLeavesTheLayersToTheScene)
{
    ModelObj* text = Quad();
    ModelObj* picture = Quad();
    scene.AddObjectToLayer(picture, 3, 1);
    scene.AddObjectToLayer(text, 4, 1);
    RenderTargetScene target;
    // Worked: a 1024 x 768 request gives a square 1024 target whose layers belong to the scene.
    target.Create(scene.Device(), 1024, 768, 0);
    EXPECT_EQ(target.desc.width, 1024u);
    EXPECT_EQ(target.desc.height, 1024u);
    EXPECT_EQ(target.imageInfo.width, 1024u);
    EXPECT_EQ(target.width, 1024.f);
    EXPECT_EQ(target.kind, 0);
    EXPECT_EQ(target.layerOwnership, RenderTargetScene::kSceneLayers);

    // The target takes copies of the scene's set lists and camera; zeroing its screen quad count
    // leaves those out of this pass.
    scene.CopyLayerSetsTo(&target);
    target.SetCamera(scene.cameraEye, scene.cameraUp, scene.cameraLookAt);
    target.counts[kScreenQuadSet] = 0;  // leave the screen quads out
    for (ModelObj* o : {text, picture}) o->instances[0]->SetPosition(0.f, 0.f, 100.f);
    Fake(scene).ClearLog();
    // The pass returns 1 once it could switch to the target. Only the world quad is drawn, into
    // the 1024 surface with a 768-high viewport, and the back buffer is bound again afterwards.
    EXPECT_EQ(scene.RenderToTarget(&target), 1);
    ASSERT_EQ(Fake(scene).draws.size(), 1u);
    EXPECT_EQ(Fake(scene).draws[0].stream, picture->vertexBuffer.get());
    EXPECT_EQ(Fake(scene).draws[0].target->GetDesc().width, 1024u);
    const auto viewports = Fake(scene).CallsNamed("SetViewport");
    ASSERT_FALSE(viewports.empty());
    EXPECT_EQ(viewports.back().b, 768u);
    std::shared_ptr<Surface> now, back;
    Fake(scene).GetRenderTarget(0, now);
    Fake(scene).GetBackBuffer(back);
    EXPECT_EQ(now, back) << "the back buffer is the target again";
    // Detaching leaves the scene's own 60 world layers in place.
    target.DetachLists();
    EXPECT_EQ(scene.layerSets[kWorldQuadSet].size(), 60u);

    RenderTargetScene tiny, own;
    // A 0 x 0 request is raised to 2 x 2, and ownership 1 gives the target its own 60-layer lists.
    tiny.Create(scene.Device(), 0, 0, 0);
    EXPECT_EQ(tiny.desc.width, 2u);
    own.Create(scene.Device(), 16, 16, 1);
    EXPECT_EQ(own.layerLists[kScreenQuadSet].size(), 60u);

    RenderTargetScene none;  // never made: the pass cannot switch to it
    EXPECT_EQ(scene.RenderToTarget(&none), 0);
}

TEST_F(SceneLayers, ToneCurveTakesTheChannelOfEachBlock)
{
    // Worked: 2304 bytes are three blocks of 768, with byte i holding (i / 3) % 256. Whichever
    // byte of a pixel triple a block contributes, entry 256 * block + p reads p.
    std::vector<uint8_t> ramp(2304);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>((i / 3) % 256);
    scene.SetToneCurve(ramp.data(), ramp.size());
    for (size_t i : {size_t{0}, size_t{77}, size_t{255}}) {
        EXPECT_EQ(scene.colourTable[i], i);
        EXPECT_EQ(scene.colourTable[256 + i], i);
        EXPECT_EQ(scene.colourTable[512 + i], i);
    }
    std::vector<uint8_t> shortPicture(768, 200);
    // A 768-byte picture fills only the first block, so the entries from 256 on keep the ramp.
    scene.SetToneCurve(shortPicture.data(), shortPicture.size());
    EXPECT_EQ(scene.colourTable[0], 200);
    EXPECT_EQ(scene.colourTable[256 + 5], 5) << "entries beyond the picture stay";
}

} // namespace
