// The frames of the settings screen, the slot screen and the history panel
// on the recording device: what each clears to, which objects it draws in
// which order, and how the full-screen path wraps them.
#include "GraphicsFixtures.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderTargetScene.h"

using namespace gfx;

namespace {

// Every case starts from an initialised fake scene whose clear colour, 0x00123456, is distinctive
// enough to trace each Clear call back to it.
class ScreenFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitFakeScene(scene), S_OK);
        scene.clearColor = 0x00123456u;
    }

    // A quad with n instances, the first `marked` of them marked for the
    // coming frame.
    template <typename Obj> Obj* Quad(int instances, int marked)
    {
        // The texture record and the object both stay owned by the fixture's vectors, so the
        // returned raw pointer lives as long as the test.
        auto o = std::make_unique<Obj>();
        auto t = std::make_unique<TextureData>();
        t->CreateBlank(scene.Device(), 64, 64);
        // The picture size is set by hand because CreateBlank leaves imageInfo at zero.
        t->imageInfo.width = t->imageInfo.height = 64;
        o->CreateWithTexture(scene.Device(), t.get());
        o->SetMatrixCount(instances);
        o->currentInstance = o->instances[0].get();
        // SetPosition marks an instance; only the first `marked` instances are marked, so marked
        // may be less than instances.
        for (int i = 0; i < marked; ++i) o->instances[static_cast<size_t>(i)]->SetPosition(0.f, 0.f, 1.f);
        Obj* raw = o.get();
        records.push_back(std::move(t));
        objects.push_back(std::move(o));
        return raw;
    }
    // The objects drawn by the last frame, one entry per drawn instance.
    std::vector<const PolyObj*> Drawn() const
    {
        std::vector<const PolyObj*> out;
        // Draws are matched to objects by vertex stream; a draw from any other buffer, such as the
        // screen quad, adds no entry. The const_cast is only there because Fake takes a non-const
        // scene.
        for (const FakeDraw& d : Fake(const_cast<D3DScene&>(scene)).draws)
            for (const auto& o : objects)
                if (o->vertexBuffer.get() == d.stream) out.push_back(o.get());
        return out;
    }

    D3DScene scene;
    std::vector<std::unique_ptr<TextureData>> records;
    std::vector<std::unique_ptr<PolyObj>> objects;
};

TEST_F(ScreenFrames, SettingsScreenDrawsItsListInOrderWithEveryMarkedInstance)
{
    RHWObj* a = Quad<RHWObj>(2, 2);
    RHWObj* b = Quad<RHWObj>(1, 0);  // not placed this frame
    RHWObj* c = Quad<RHWObj>(3, 1);
    for (RHWObj* o : {a, b, c}) scene.AddSystemScreenObject(o);
    scene.AddSystemScreenObject(nullptr);  // ignored
    EXPECT_EQ(scene.SystemScreenObjects().size(), 3u);

    FakeDevice& d = Fake(scene);
    d.ClearLog();
    EXPECT_EQ(scene.RenderSystemScreenDirect(), S_OK);
    // a has two marked instances and so two entries, b has none and none, c has one of its three
    // marked and one entry.
    EXPECT_EQ(Drawn(), (std::vector<const PolyObj*>{a, a, c}));
    ASSERT_EQ(d.CallsNamed("Clear").size(), 1u);
    EXPECT_EQ(d.CallsNamed("Clear")[0].b, 0x00123456u) << "the scene's clear colour as stored";
    for (const FakeDraw& draw : d.draws) EXPECT_EQ(draw.fvf, RHWObj::kFvf);
    // The settings screen sets the kind-4 vertex format before drawing, while each draw carries
    // RHWObj's own format.
    EXPECT_EQ(d.CallsNamed("SetFVF")[0].a, D3DScene::kFvfKind4);
    EXPECT_EQ(d.presents.size(), 1u);

    // Drawing unmarks: a frame without placement shows only the clear colour.
    d.ClearLog();
    // The first frame cleared every mark, so this frame clears and presents but draws nothing.
    scene.RenderSystemScreenDirect();
    EXPECT_TRUE(d.draws.empty());
    EXPECT_EQ(d.presents.size(), 1u);

    scene.ClearSystemScreenObjects();
    EXPECT_TRUE(scene.SystemScreenObjects().empty());
}

TEST_F(ScreenFrames, SlotScreenAndPanelDrawTheirSlotsInTheirOrder)
{
    // Slot screen: 6, 1 with every instance, 7, 4, 2, 3, 8 and 5 when present.
    std::array<ModelObj*, 9> slot{};
    for (int i = 1; i <= 8; ++i) {
        // Object 1 has three instances and the rest two, all with their first two marked.
        slot[static_cast<size_t>(i)] = Quad<ModelObj>(i == 1 ? 3 : 2, 2);
        scene.SetSlotScreenObject(i, slot[static_cast<size_t>(i)]);
    }
    scene.SetSlotScreenObject(0, slot[1]);  // outside the slots: ignored
    scene.SetSlotScreenObject(9, slot[1]);
    EXPECT_EQ(scene.SlotScreenObject(0), nullptr);
    EXPECT_EQ(scene.SlotScreenObject(9), nullptr);
    FakeDevice& d = Fake(scene);
    d.ClearLog();
    scene.RenderSlotScreenDirect();
    // Object 1 gives two entries, one per marked instance of its three; the others give one entry
    // each although two of their instances are marked.
    EXPECT_EQ(Drawn(), (std::vector<const PolyObj*>{slot[6], slot[1], slot[1], slot[7], slot[4], slot[2], slot[3],
                                                    slot[8], slot[5]}))
        << "of the single objects only the first instance";
    // The slot screen clears to opaque-free white whatever the scene's colour.
    EXPECT_EQ(d.CallsNamed("Clear")[0].b, 0x00FFFFFFu);
    EXPECT_EQ(d.CallsNamed("SetFVF")[0].a, D3DScene::kFvfKind3);

    // Without objects 5 and 8 the other six are drawn; without object 1's
    // instances marked only the single objects.
    scene.SetSlotScreenObject(5, nullptr);
    scene.SetSlotScreenObject(8, nullptr);
    // Drawing cleared the marks, so only the first instances of 2, 3, 4, 6 and 7 are marked again;
    // object 1 stays unmarked and is skipped.
    for (int i : {2, 3, 4, 6, 7}) slot[static_cast<size_t>(i)]->instances[0]->SetPosition(0.f, 0.f, 1.f);
    d.ClearLog();
    scene.RenderSlotScreenDirect();
    EXPECT_EQ(Drawn(), (std::vector<const PolyObj*>{slot[6], slot[7], slot[4], slot[2], slot[3]}));

    // History panel: 4 when present, 5, 1 with every instance, 2, 3.
    std::array<ModelObj*, 6> panel{};
    for (int i = 1; i <= 5; ++i) {
        // Panel object 1 has four instances with three marked, so it gives three entries; the
        // others have one instance, marked.
        panel[static_cast<size_t>(i)] = Quad<ModelObj>(i == 1 ? 4 : 1, i == 1 ? 3 : 1);
        scene.SetPanelObject(i, panel[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(scene.PanelObject(3), panel[3]);
    d.ClearLog();
    scene.RenderPanelScreenDirect();
    EXPECT_EQ(Drawn(), (std::vector<const PolyObj*>{panel[4], panel[5], panel[1], panel[1], panel[1], panel[2],
                                                    panel[3]}));
    // The panel clears to 0x00000000, not to the scene colour.
    EXPECT_EQ(d.CallsNamed("Clear")[0].b, 0x00000000u);

    scene.SetPanelObject(4, nullptr);
    for (int i : {2, 3, 5}) panel[static_cast<size_t>(i)]->instances[0]->SetPosition(0.f, 0.f, 1.f);
    d.ClearLog();
    scene.RenderPanelScreenDirect();
    EXPECT_EQ(Drawn(), (std::vector<const PolyObj*>{panel[5], panel[2], panel[3]}));
}

TEST_F(ScreenFrames, FullScreenClearsTheTargetToTheSceneColourThenDrawsTheQuad)
{
    scene.CreateScreenTarget(0, 1024, 768);
    ModelObj* rows = Quad<ModelObj>(2, 2);
    scene.SetPanelObject(1, rows);
    FakeDevice& d = Fake(scene);
    struct Case {
        const char* screen;
        // A member-function pointer lets one loop run the target path of each screen.
        HRESULT (D3DScene::*frame)();
    } cases[] = {{"settings", &D3DScene::RenderSystemScreenViaTarget},
                 {"slots", &D3DScene::RenderSlotScreenViaTarget},
                 {"panel", &D3DScene::RenderPanelScreenViaTarget}};
    for (const Case& c : cases) {
        d.ClearLog();
        // The marks are set again on every pass because the previous frame cleared them.
        for (auto& m : rows->instances) m->SetPosition(0.f, 0.f, 1.f);
        (scene.*c.frame)();
        const auto clears = d.CallsNamed("Clear");
        // Two clears are expected: first the screen target, then the view it is copied to.
        ASSERT_EQ(clears.size(), 2u) << c.screen;
        EXPECT_EQ(clears[0].b, 0x00123456u) << c.screen << ": the target takes the scene's colour as stored";
        EXPECT_EQ(clears[1].b, 0xFF000000u) << c.screen << ": the view around it is black";
        ASSERT_FALSE(d.draws.empty());
        // The full-screen quad is drawn last; every earlier draw has to land on the screen target.
        EXPECT_EQ(d.draws.back().stream, scene.screenQuad->vertexBuffer.get()) << c.screen;
        for (size_t i = 0; i + 1 < d.draws.size(); ++i)
            EXPECT_EQ(d.draws[i].target, scene.screenTarget->surface.get()) << c.screen;
        EXPECT_EQ(d.presents.size(), 1u) << c.screen;
    }
    // Only the panel draws the rows object.
    d.ClearLog();
    for (auto& m : rows->instances) m->SetPosition(0.f, 0.f, 1.f);
    scene.RenderPanelScreenViaTarget();
    // The panel gives the two marked rows and then the quad: 3 draws.
    EXPECT_EQ(d.draws.size(), 3u);

    // Without a screen target nothing is drawn or presented.
    scene.DestroyScreenTarget();
    d.ClearLog();
    scene.RenderPanelScreenViaTarget();
    // Without a screen target not even a clear or a present reaches the device.
    EXPECT_TRUE(d.calls.empty());
}

TEST_F(ScreenFrames, ALostDeviceSkipsEveryScreenFrameAndAFailedPresentLosesIt)
{
    scene.CreateScreenTarget(0, 1024, 768);
    FakeDevice& d = Fake(scene);

    // A failed begin skips the drawing but still presents.
    d.failBeginScene = true;
    RHWObj* a = Quad<RHWObj>(1, 1);
    scene.AddSystemScreenObject(a);
    d.ClearLog();
    scene.RenderSystemScreenDirect();
    EXPECT_TRUE(d.draws.empty());
    EXPECT_EQ(d.presents.size(), 1u);
    d.failBeginScene = false;

    d.failPresent = true;
    // A failed Present returns D3DERR_DEVICELOST and the scene keeps it in status.
    EXPECT_EQ(scene.RenderPanelScreenDirect(), D3DERR_DEVICELOST);
    EXPECT_EQ(scene.status, D3DERR_DEVICELOST);
    d.ClearLog();
    for (auto frame : {&D3DScene::RenderSystemScreenDirect, &D3DScene::RenderSystemScreenViaTarget,
                       &D3DScene::RenderSlotScreenDirect, &D3DScene::RenderSlotScreenViaTarget,
                       &D3DScene::RenderPanelScreenDirect, &D3DScene::RenderPanelScreenViaTarget})
        (scene.*frame)();
    // With status lost, each of the six frame functions returns before making any device call.
    EXPECT_TRUE(d.calls.empty());
}

} // namespace
