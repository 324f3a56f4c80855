// The video texture renderer: frames of a movie reach the record's texture
// through two alternating textures, the right way up and opaque, and a
// movie stored scrambled in the archive plays into it.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "archive/LZW.h"
#include "graphics/render/CTextureRenderer.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/ArchiveWriter.h"
#include "support/MovieWriter.h"
#include "support/Skips.h"
#include "support/TempDir.h"

#include "GraphicsFixtures.h"

namespace {

struct Frame {
    std::vector<uint8_t> bgra;
    plat::media::FrameView view;
};

// A w x h frame whose pixel (x, y) is (x, y, x + y) with alpha 0, or an
// opaque one (alpha 255, and saying so).
Frame MakeFrame(int32_t w, int32_t h, bool opaque = false)
{
    Frame f;
    f.bgra.resize(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &f.bgra[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
            p[3] = opaque ? 255 : 0;
        }
    f.view = {f.bgra.data(), w, h, w * 4, 1, opaque};
    return f;
}

} // namespace

TEST(VideoTextureRenderer, FrameSizeGivesPowerOfTwoTexturesOfWhichBIsShownFirst)
{
    gfx::FakeDevice device(gfx::PresentParameters{});
    CTextureRenderer renderer;
    EXPECT_EQ(renderer.SetMediaType(640, -480), S_OK);
    EXPECT_EQ(renderer.FrameWidth(), 640);
    EXPECT_EQ(renderer.FrameHeight(), 480);
    EXPECT_EQ(renderer.SourcePitch(), 2560);
    EXPECT_EQ(renderer.SetMediaType(0, 480), E_INVALIDARG);

    ASSERT_EQ(renderer.CreateVideoTextures(&device, 640, 480), S_OK);
    TextureData& record = *renderer.Record();
    ASSERT_TRUE(record.texture);
    EXPECT_EQ(record.texture->Desc().width, 1024u);
    EXPECT_EQ(record.texture->Desc().height, 512u);
    EXPECT_EQ(record.width, 1024.f);
    EXPECT_EQ(record.height, 512.f);
    EXPECT_EQ(record.kind, TextureData::kCreated);
    EXPECT_EQ(renderer.device, &device);
    EXPECT_EQ(TexelAt(*record.texture, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

// Frames that say they are opaque are uploaded as they stand; the others
// are made opaque on the way.
TEST(VideoTextureRenderer, FramesGoIntoTheTextureNotShownTopRowFirstAndOpaque)
{
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque frame" : "frame with alpha 0");
        gfx::FakeDevice device(gfx::PresentParameters{});
        CTextureRenderer renderer;
        ASSERT_EQ(renderer.CreateVideoTextures(&device, 5, 3), S_OK);
        const gfx::Texture* blank = renderer.Record()->texture.get();
        const Frame frame = MakeFrame(5, 3, opaque);

        ASSERT_EQ(renderer.DoRenderSample(&frame.view), S_OK);
        gfx::Texture* first = renderer.Record()->texture.get();
        EXPECT_NE(first, blank);  // A, written, replaces the blank B
        EXPECT_EQ(TexelAt(*first, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
        EXPECT_EQ(TexelAt(*first, 4, 2), (std::array<uint8_t, 4>{4, 2, 6, 255}));
        EXPECT_EQ(TexelAt(*first, 5, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // beyond the frame

        ASSERT_EQ(renderer.DoRenderSample(&frame.view), S_OK);
        EXPECT_EQ(renderer.Record()->texture.get(), blank);
        ASSERT_EQ(renderer.DoRenderSample(&frame.view), S_OK);
        EXPECT_EQ(renderer.Record()->texture.get(), first);
    }
}

TEST(VideoTextureRenderer, RefusedFramesLeaveTheShownTexture)
{
    CTextureRenderer unready;
    const Frame frame = MakeFrame(4, 4);
    EXPECT_EQ(unready.DoRenderSample(&frame.view), E_UNEXPECTED);
    const Frame opaque = MakeFrame(4, 4, true);

    gfx::FakeDevice device(gfx::PresentParameters{});
    CTextureRenderer renderer;
    ASSERT_EQ(renderer.CreateVideoTextures(&device, 2, 2), S_OK);
    const gfx::Texture* shown = renderer.Record()->texture.get();
    EXPECT_EQ(renderer.DoRenderSample(nullptr), E_POINTER);
    plat::media::FrameView empty{};
    EXPECT_EQ(renderer.DoRenderSample(&empty), E_POINTER);
    EXPECT_EQ(renderer.Record()->texture.get(), shown);
    // A frame larger than the textures fills what fits, opaque or not.
    for (const Frame* f : {&frame, &opaque}) {
        ASSERT_EQ(renderer.DoRenderSample(&f->view), S_OK);
        EXPECT_EQ(TexelAt(*renderer.Record()->texture, 1, 1), (std::array<uint8_t, 4>{1, 1, 2, 255}));
        EXPECT_EQ(TexelAt(*renderer.Record()->texture, 1, 0), (std::array<uint8_t, 4>{1, 0, 1, 255}));
    }
}

// A movie as the archive holds it, scrambled, played through the media layer
// into two renderers (two layers on one movie): both show each frame with
// its colours.
TEST(VideoTextureRenderer, ArchiveMoviePlaysIntoEveryRendererOnIt)
{
    plat::sys::FakeClock clock;
    support::TempDir dir;
    support::ArchiveFolder game = support::MinimalGame();
    const auto movie = support::EncodeMovie({});
    ASSERT_FALSE(movie.empty());
    game.AddMovie(movie);
    game.Write(dir.Path());
    LZW lzw;
    lzw.OpenArchives(dir.Path());
    ASSERT_EQ(lzw.LoadMovie(0), 1);
    auto player = plat::media::OpenMovie(lzw.GetMovie(0)->Bytes(), {});
    ASSERT_TRUE(player);

    gfx::FakeDevice device(gfx::PresentParameters{});
    // The renderers make their textures for the first frame they get.
    CTextureRenderer renderers[2];
    for (CTextureRenderer& r : renderers) r.device = &device;
    player->Run();
    clock.Advance(40 * 10 + 25);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto frameOf = [](CTextureRenderer& r) {
        gfx::LockedRect lr;
        if (!r.Record()->texture) return -1;
        gfx::Texture& t = *r.Record()->texture;
        if (Failed(t.LockRect(0, lr, nullptr, 0))) return -1;
        const int n = support::PatternFrame(lr.bits, lr.pitch, 160, 120);
        t.UnlockRect(0);
        return n;
    };
    while (frameOf(renderers[0]) != 10 && std::chrono::steady_clock::now() < until) {
        renderers[0].RenderNewFrame(*player);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(frameOf(renderers[0]), 10);
    EXPECT_EQ(renderers[0].videoWidth, 160);
    EXPECT_EQ(renderers[0].videoHeight, 120);
    EXPECT_TRUE(renderers[1].RenderNewFrame(*player));
    EXPECT_FALSE(renderers[1].RenderNewFrame(*player));
    for (CTextureRenderer& r : renderers) {
        EXPECT_EQ(frameOf(r), 10);
        gfx::Texture& t = *r.Record()->texture;
        auto near = [](std::array<uint8_t, 4> texel, std::array<int, 3> bgr) {
            for (int i = 0; i < 3; ++i)
                if (std::abs(texel[static_cast<size_t>(i)] - bgr[static_cast<size_t>(i)]) > 12) return false;
            return texel[3] == 255;
        };
        EXPECT_TRUE(near(TexelAt(t, 40, 20), {0, 0, 255}));     // red, top left
        EXPECT_TRUE(near(TexelAt(t, 120, 20), {0, 255, 0}));    // green, top right
        EXPECT_TRUE(near(TexelAt(t, 40, 60), {255, 0, 0}));     // blue
        EXPECT_TRUE(near(TexelAt(t, 120, 60), {255, 255, 255}));
    }
}

// On Mesa's renderer: a quad that holds the renderer's record shows each new
// frame as it is rendered, exactly (point-sampled, unscaled), without being
// told that the record's texture changed. An opaque frame goes to the driver
// straight from its buffer: the texture keeps no copy of it in memory.
TEST(VideoTextureRenderer, AQuadOnTheRecordShowsEveryNewFrame)
{
    auto surface = gfx::HeadlessSurface::Create(1024, 768);
    if (!surface) return support::SkipWithout("OpenGL 3.3 without a display");
    D3DScene scene;
    ASSERT_EQ(scene.InitDirect3D(surface->CreateDirect3D(), surface.get(), 0, 1024, 768), S_OK);
    CTextureRenderer renderer;
    ASSERT_EQ(renderer.SetMediaType(40, 30), S_OK);
    ASSERT_EQ(renderer.CreateVideoTextures(scene.Device(), 40, 30), S_OK);
    ModelObj quad;
    ASSERT_EQ(quad.CreateWithTexture(scene.Device(), renderer.Record()), S_OK);
    quad.SetMatrixCount(1);
    quad.currentInstance = quad.instances[0].get();
    quad.instances[0]->alpha = 1.f;
    quad.FitQuadToTexture(scene.Device(), 0, -1.f, -1.f);
    quad.screenPlaced = 1;
    scene.AttachDefaultRenderStates(&quad);
    scene.AddObjectToLayer(&quad, D3DScene::kKindWorldQuad, 1);

    for (const auto& [shade, opaque] : {std::pair<uint8_t, bool>{30, false}, {200, true}}) {
        Frame frame = MakeFrame(40, 30, opaque);
        for (size_t i = 0; i < frame.bgra.size(); i += 4) frame.bgra[i + 1] = shade;
        ASSERT_EQ(renderer.DoRenderSample(&frame.view), S_OK);
        EXPECT_EQ(renderer.Record()->texture->HoldsCopies(), !opaque);
        quad.instances[0]->SetPosition(200.f, 100.f, scene.cameraDistance);
        ASSERT_EQ(scene.RenderFrameDirect(), S_OK);
        const auto window = surface->ReadWindow();
        for (int32_t y = 0; y < 30; y += 7)
            for (int32_t x = 0; x < 40; x += 9) {
                const uint8_t* p = window.data() + (static_cast<size_t>(100 + y) * 1024 + 200 + x) * 4;
                EXPECT_EQ(p[0], x);
                EXPECT_EQ(p[1], shade);
                EXPECT_EQ(p[2], x + y);
            }
    }
    scene.RemoveObject(&quad, D3DScene::kKindWorldQuad);
}
