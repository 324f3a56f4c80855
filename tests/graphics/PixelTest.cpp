// Pictures drawn through the scene on Mesa's software renderer, read back
// from the window. Point-sampled, unscaled pictures compare exactly;
// blended ones within 1.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "GraphicsFixtures.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/gfx/TextureFiles.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/Skips.h"

using namespace gfx;

namespace {

using Texel = std::array<uint8_t, 4>;  // blue, green, red, alpha
using TexelFn = std::function<Texel(int32_t x, int32_t y)>;

constexpr uint32_t kClear = 0xFF285078u;  // red 40, green 80, blue 120

struct Rgb {
    float b, g, r;
};

struct Want {
    Rgb low, high;
};

class Pixels : public ::testing::Test {
protected:
    // A skip here ends the test before its body.
    void SetUp() override
    {
        Start();
        if (!surface) return support::SkipWithout("OpenGL 3.3 without a display");
    }
    // The surface and the scene; no surface when there is no OpenGL.
    void Start(int32_t w = 1024, int32_t h = 768, double pixelRatio = 1.0)
    {
        surface = HeadlessSurface::Create(w, h, pixelRatio);
        if (!surface) return;
        scene = std::make_unique<D3DScene>();
        ASSERT_EQ(scene->InitDirect3D(surface->CreateDirect3D(), surface.get(), 0, 1024, 768), S_OK);
        scene->clearColor = kClear;
    }
    void TearDown() override
    {
        objects.clear();
        screenQuads.clear();
        records.clear();
        scene.reset();
        surface.reset();
    }

    TextureData* Picture(int32_t w, int32_t h, const TexelFn& fn)
    {
        auto t = std::make_unique<TextureData>();
        EXPECT_EQ(t->CreateBlank(scene->Device(), static_cast<uint32_t>(w), static_cast<uint32_t>(h)), S_OK);
        t->imageInfo.width = static_cast<uint32_t>(w);
        t->imageInfo.height = static_cast<uint32_t>(h);
        LockedRect lr;
        EXPECT_EQ(t->texture->LockRect(0, lr, nullptr, 0), S_OK);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const Texel c = fn(x, y);
                std::copy(c.begin(), c.end(), lr.bits + y * lr.pitch + x * 4);
            }
        t->texture->UnlockRect(0);
        records.push_back(std::move(t));
        return records.back().get();
    }

    // A world quad fitted to its first picture, placed by screen pixels at
    // the camera distance, with the scene's default states.
    ModelObj* Quad(std::vector<TextureData*> pictures, int32_t layer)
    {
        auto o = std::make_unique<ModelObj>();
        EXPECT_EQ(o->CreateWithTexture(scene->Device(), pictures[0]), S_OK);
        for (size_t i = 1; i < pictures.size(); ++i) o->AddTexture(pictures[i]);
        o->SetMatrixCount(1);
        o->currentInstance = o->instances[0].get();
        o->instances[0]->alpha = 1.f;
        o->FitQuadToTexture(scene->Device(), 0, -1.f, -1.f);
        o->screenPlaced = 1;
        o->crossfadeShader = scene->crossfadeShader;
        o->vertexAlphaShader = scene->vertexAlphaShader;
        o->maskShader = scene->maskShader;
        o->mosaicShader = scene->mosaicShader;
        scene->AttachDefaultRenderStates(o.get());
        scene->AddObjectToLayer(o.get(), D3DScene::kKindWorldQuad, layer);
        objects.push_back(std::move(o));
        return objects.back().get();
    }
    void Place(ModelObj* o, float x, float y, float depthOffset = 0.f)
    {
        o->instances[0]->SetPosition(x, y, scene->cameraDistance + depthOffset);
    }

    // Plays the frames, then plays them again on a new scene drawing every
    // frame whole, every draw whole, through multisampled twins: for each
    // frame, how many pixels of the window differ between the two.
    using Windows = std::vector<std::vector<uint8_t>>;
    std::vector<size_t> DifferFromWholeFrames(const std::function<Windows()>& play)
    {
        const Windows asDrawn = play();
        TearDown();
        DrawWholeFrames(true);
        Start();
        DrawWholeFrames(false);
        EXPECT_TRUE(surface);
        if (!surface) return {};
        const Windows whole = play();
        EXPECT_EQ(asDrawn.size(), whole.size());
        std::vector<size_t> differ(std::min(asDrawn.size(), whole.size()), 0);
        for (size_t i = 0; i < differ.size(); ++i)
            for (size_t at = 0; at + 3 <= whole[i].size() && at + 3 <= asDrawn[i].size(); at += 4)
                differ[i] += !std::equal(whole[i].begin() + at, whole[i].begin() + at + 3, asDrawn[i].begin() + at);
        return differ;
    }

    Texel WindowAt(const std::vector<uint8_t>& w, int32_t x, int32_t y) const
    {
        const uint8_t* p = w.data() + (static_cast<size_t>(y) * surface->PixelWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Each channel within 1 of the blend with the alpha byte rounded down
    // or up (the renderer rounds its own way).
    static void ExpectNear(const Texel& got, const Want& want, const std::string& what, int32_t x, int32_t y)
    {
        const float lo[3] = {want.low.b, want.low.g, want.low.r};
        const float hi[3] = {want.high.b, want.high.g, want.high.r};
        for (int i = 0; i < 3; ++i) {
            const float a = std::min(lo[i], hi[i]) * 255.f - 1.01f, b = std::max(lo[i], hi[i]) * 255.f + 1.01f;
            const float v = got[static_cast<size_t>(i)];
            EXPECT_TRUE(v >= a && v <= b) << what << " at " << x << "," << y << " channel " << i << ": " << v
                                          << " not in " << a << ".." << b;
        }
    }
    static Rgb Clear() { return Rgb{120 / 255.f, 80 / 255.f, 40 / 255.f}; }
    // Blending as an 8-bit target does it: the shaded colour and alpha are
    // stored as bytes first.
    static Want Over(const Rgb& src, float a, const Rgb& dst)
    {
        const auto q = [](float v) { return std::round(std::clamp(v, 0.f, 1.f) * 255.f) / 255.f; };
        const auto blend = [&](float alpha) {
            return Rgb{q(src.b) * alpha + dst.b * (1 - alpha), q(src.g) * alpha + dst.g * (1 - alpha),
                       q(src.r) * alpha + dst.r * (1 - alpha)};
        };
        const float scaled = std::clamp(a, 0.f, 1.f) * 255.f;
        return Want{blend(std::floor(scaled) / 255.f), blend(std::ceil(scaled) / 255.f)};
    }
    static Want Exactly(const Rgb& c) { return Want{c, c}; }

    // A screen quad on the picture with the scene's default states, kept
    // out of the layer sets (the settings screen's kind of widget).
    RHWObj* ScreenQuad(TextureData* picture)
    {
        auto o = std::make_unique<RHWObj>();
        EXPECT_EQ(o->CreateWithTexture(scene->Device(), picture), S_OK);
        o->SetMatrixCount(1);
        o->currentInstance = o->instances[0].get();
        o->instances[0]->alpha = 1.f;
        o->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, scene->cameraDistance * 0.5f);
        scene->AttachDefaultRenderStates(o.get());
        screenQuads.push_back(std::move(o));
        return screenQuads.back().get();
    }

    std::unique_ptr<HeadlessSurface> surface;
    std::unique_ptr<D3DScene> scene;
    std::vector<std::unique_ptr<TextureData>> records;
    std::vector<std::unique_ptr<ModelObj>> objects;
    std::vector<std::unique_ptr<RHWObj>> screenQuads;
};

Texel Pattern(int32_t x, int32_t y)
{
    return {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>((x * 7 + y * 3) & 255), 255};
}

Rgb ToRgb(const Texel& t) { return Rgb{t[0] / 255.f, t[1] / 255.f, t[2] / 255.f}; }

TEST_F(Pixels, PointSampledQuadAtItsDepthShowsItsPictureExactlyFrameAfterFrame)
{
    ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
    for (int frame = 0; frame < 3; ++frame) {
        Place(q, 100.f, 50.f);  // the owner marks it every frame
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        const auto w = surface->ReadWindow();
        for (int32_t y = 48; y < 116; ++y)
            for (int32_t x = 98; x < 166; ++x) {
                const bool inside = x >= 100 && x < 164 && y >= 50 && y < 114;
                const Texel want = inside ? Pattern(x - 100, y - 50) : Texel{120, 80, 40, 255};
                const Texel got = WindowAt(w, x, y);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + 3, got.begin()))
                    << "frame " << frame << " at " << x << "," << y;
            }
    }
    // A frame in which nobody marks it does not show it.
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    EXPECT_EQ(WindowAt(surface->ReadWindow(), 120, 60), (Texel{120, 80, 40, 255}));
}

// Multisampling smooths what covers part of a pixel; upright pictures on
// whole pixels, drawn without it, keep their exact pixels. A turned
// picture's edge passes through pixels that take part of its colour, and
// the frames before and after it show upright pictures exactly.
TEST_F(Pixels, OnlyTurnedPicturesAreSmoothedAtTheirEdges)
{
    ModelObj* q = Quad({Picture(64, 64, [](int32_t, int32_t) { return Texel{255, 255, 255, 255}; })}, 1);
    const auto exact = [&](const char* when) {
        Place(q, 100.f, 50.f);
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        const auto w = surface->ReadWindow();
        for (int32_t y = 46; y < 118; ++y)
            for (int32_t x = 96; x < 168; ++x) {
                const bool inside = x >= 100 && x < 164 && y >= 50 && y < 114;
                const Texel want = inside ? Texel{255, 255, 255, 255} : Texel{120, 80, 40, 255};
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + 3, WindowAt(w, x, y).begin()))
                    << when << " at " << x << "," << y;
            }
    };
    exact("before");
    q->instances[0]->SetRotZ(0.3f);
    Place(q, 100.f, 50.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    const auto w = surface->ReadWindow();
    int partly = 0;
    for (int32_t y = 20; y < 150; ++y)
        for (int32_t x = 70; x < 200; ++x) {
            const Texel t = WindowAt(w, x, y);
            if (t[2] > 40 && t[2] < 255) ++partly;
        }
    EXPECT_GT(partly, 100);
    q->instances[0]->SetRotZ(0.f);
    exact("after");
}

// A frame multisampled only when it draws something that covers part of
// a pixel shows what the same frame multisampled throughout shows, pixel
// for pixel: pictures and screen quads on whole coordinates, on half ones,
// between them, turned, scaled and faded, in frames that go into and out
// of multisampling.
TEST_F(Pixels, FramesMultisampledOnlyWhereNeededShowWhatFramesMultisampledThroughoutShow)
{
    struct Placing {
        const char* what;
        float x, y, turn, scale, alpha;
        bool screen;
    };
    const Placing placings[] = {
        {"a picture on whole coordinates", 100.f, 50.f, 0.f, 1.f, 1.f, false},
        {"a picture on half coordinates", 100.5f, 50.5f, 0.f, 1.f, 1.f, false},
        {"a picture between them", 100.3f, 50.f, 0.f, 1.f, 1.f, false},
        {"a turned picture", 100.f, 50.f, 0.3f, 1.f, 1.f, false},
        {"a picture on whole coordinates again", 100.f, 50.f, 0.f, 1.f, 1.f, false},
        {"an enlarged picture", 100.f, 50.f, 0.f, 1.5f, 1.f, false},
        {"a faded picture", 100.f, 50.f, 0.f, 1.f, 0.5f, false},
        {"a screen quad on whole coordinates", 100.f, 50.f, 0.f, 1.f, 1.f, true},
        {"a screen quad on half coordinates", 100.5f, 50.5f, 0.f, 1.f, 1.f, true},
        {"a screen quad between them", 100.25f, 50.f, 0.f, 1.f, 1.f, true},
        {"a framed screen quad on whole coordinates", 200.f, 50.f, 0.f, 1.f, 1.f, true},
        {"a framed screen quad on half coordinates", 200.5f, 50.5f, 0.f, 1.f, 1.f, true},
        {"a framed screen quad between them", 200.25f, 50.75f, 0.f, 1.f, 1.f, true},
        {"a screen quad on half coordinates once more", 100.5f, 50.5f, 0.f, 1.f, 1.f, true},
    };
    const auto play = [&] {
        std::vector<std::vector<uint8_t>> windows;
        ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
        RHWObj* s = ScreenQuad(Picture(48, 48, Pattern));
        // A picture in a frame of transparent texels: whatever part of a
        // pixel its edge covers shows what lies beneath.
        RHWObj* framed = ScreenQuad(Picture(48, 48, [](int32_t x, int32_t y) {
            Texel t = Pattern(x, y);
            if (x == 0 || y == 0 || x == 47 || y == 47) t[3] = 0;
            return t;
        }));
        scene->AddSystemScreenObject(s);
        scene->AddSystemScreenObject(framed);
        for (const Placing& p : placings) {
            if (p.screen) {
                const bool isFramed = std::string_view(p.what).find("framed") != std::string_view::npos;
                s->instances[0]->SetPosition(isFramed ? -100.f : p.x, p.y, 0.f);
                framed->instances[0]->SetPosition(isFramed ? p.x : -100.f, p.y, 0.f);
                EXPECT_EQ(scene->RenderSystemScreenDirect(), S_OK) << p.what;
            } else {
                q->instances[0]->SetRotZ(p.turn);
                q->instances[0]->SetScale(p.scale, p.scale, 1.f);
                q->instances[0]->alpha = p.alpha;
                Place(q, p.x, p.y);
                EXPECT_EQ(scene->RenderFrameDirect(), S_OK) << p.what;
            }
            windows.push_back(surface->ReadWindow());
        }
        return windows;
    };
    const std::vector<size_t> differ = DifferFromWholeFrames(play);
    for (size_t i = 0; i < differ.size(); ++i) EXPECT_EQ(differ[i], 0u) << placings[i].what;
}

// A picture drawn over by an opaque one is left out where the later one
// covers it whole; the frames show what frames drawn whole, every picture
// whole, show: along edges on whole pixels, through pixel centres and
// between them, multisampled or not, turned, and where the cover takes all
// of the picture or a part inside it.
TEST_F(Pixels, APictureDrawnOverByAnOpaqueOneShowsWhatItWouldDrawnWhole)
{
    enum Cover { kBand, kSmall, kWide };
    struct Placing {
        const char* what;
        Cover cover;
        float x, y, turn;
    };
    // The picture's quad covers (100, 50) to (228, 178); the band's is as
    // tall as the screen.
    const Placing placings[] = {
        {"a band on whole coordinates", kBand, 170.f, 0.f, 0.f},
        {"a band on half coordinates", kBand, 170.5f, 0.5f, 0.f},
        {"a band between them", kBand, 170.8f, -0.25f, 0.f},
        {"a band at the left", kBand, 70.f, 0.f, 0.f},
        {"a band at the left between coordinates", kBand, 72.2f, 0.f, 0.f},
        {"a band in the middle", kBand, 130.f, 0.f, 0.f},
        {"a turned band", kBand, 170.f, 0.f, 0.2f},
        {"inside", kSmall, 130.f, 80.f, 0.f},
        {"all of it", kWide, 99.f, 40.f, 0.f},
        {"all of it on half coordinates", kWide, 99.5f, 40.5f, 0.f},
        {"a band on whole coordinates again", kBand, 170.f, 0.f, 0.f},
    };
    const auto play = [&] {
        std::vector<std::vector<uint8_t>> windows;
        ModelObj* picture = Quad({Picture(128, 128, Pattern)}, 1);
        const auto opaque = [](int32_t x, int32_t y) { return Texel{9, static_cast<uint8_t>(x + y), 200, 255}; };
        ModelObj* covers[] = {Quad({Picture(64, 1024, opaque)}, 2), Quad({Picture(32, 32, opaque)}, 2),
                              Quad({Picture(256, 256, opaque)}, 2)};
        for (const Placing& p : placings) {
            Place(picture, 100.f, 50.f);
            for (ModelObj* c : covers) Place(c, -2000.f, 0.f);
            ModelObj* shown = covers[p.cover];
            shown->instances[0]->SetRotZ(p.turn);
            Place(shown, p.x, p.y);
            EXPECT_EQ(scene->RenderFrameDirect(), S_OK) << p.what;
            windows.push_back(surface->ReadWindow());
        }
        return windows;
    };
    const std::vector<size_t> differ = DifferFromWholeFrames(play);
    for (size_t i = 0; i < differ.size(); ++i) EXPECT_EQ(differ[i], 0u) << placings[i].what;
}

// The message window's text surface (a screen quad the screen's size on
// whole coordinates, so its edges pass through pixel centres), its wait
// icon moving, and a large turned picture coming and going: each frame
// drawn only where it changed shows what the same frame drawn whole
// through multisampled twins of the whole screen shows, pixel for pixel.
TEST_F(Pixels, AMessageWindowDrawnWhereItChangedShowsWhatWholeScreenTwinsShow)
{
    const char* steps[] = {"the text and the wait icon", "the icon moved", "a large turned picture",
                           "the picture upright again"};
    const auto play = [&] {
        std::vector<std::vector<uint8_t>> windows;
        ModelObj* panel = Quad({Picture(1000, 200, Pattern)}, 1);
        Place(panel, 12.f, 560.f);
        ModelObj* big = Quad({Picture(400, 300, Pattern)}, 2);
        Place(big, 300.f, 150.f);
        big->instances[0]->alpha = 0.f;
        // Text where glyphs are, and a solid band along the top and left.
        RHWObj* text = ScreenQuad(Picture(1024, 768, [](int32_t x, int32_t y) {
            const bool ink = x < 8 || y < 8 || ((x / 6 + y / 9) % 4 == 0 && y > 560);
            return Texel{250, 240, 230, static_cast<uint8_t>(ink ? 255 : 0)};
        }));
        RHWObj* icon = ScreenQuad(Picture(24, 24, Pattern));
        for (RHWObj* o : {text, icon}) scene->AddObjectToLayer(o, D3DScene::kKindScreenQuad, 3);
        text->instances[0]->SetPosition(0.f, 0.f, 0.f);
        for (int step = 0; step < 4; ++step) {
            icon->instances[0]->SetPosition(step == 0 ? 538.f : 561.f, 595.f, 0.f);
            big->instances[0]->alpha = step == 2 ? 1.f : 0.f;
            big->instances[0]->SetRotZ(step == 2 ? 0.4f : 0.f);
            Place(big, 300.f, 150.f);
            EXPECT_EQ(scene->RenderFrameDirect(), S_OK) << steps[step];
            windows.push_back(surface->ReadWindow());
        }
        return windows;
    };
    const auto partial = play();
    // The text's left edge takes part of the clear colour: drawn multisampled.
    const Texel edge = WindowAt(partial[0], 0, 300);
    EXPECT_TRUE(edge[0] > 120 && edge[0] < 250) << int{edge[0]};
    TearDown();
    DrawWholeFrames(true);
    Start();
    DrawWholeFrames(false);
    ASSERT_TRUE(surface);
    const auto whole = play();
    for (size_t i = 0; i < whole.size(); ++i) {
        size_t differ = 0;
        for (size_t at = 0; at + 3 <= whole[i].size(); at += 4)
            differ += !std::equal(whole[i].begin() + at, whole[i].begin() + at + 3, partial[i].begin() + at);
        EXPECT_EQ(differ, 0u) << steps[i];
    }
}

// A picture's copy in memory lasts while it is being locked; left unlocked
// for a second it is let go at the next frame, and the next lock reads the
// texels back from the renderer as they were.
TEST_F(Pixels, APicturesMemoryCopyIsLetGoWhenUnusedAndReadBackWhenLocked)
{
    plat::sys::FakeClock clock;
    TextureData* picture = Picture(64, 64, Pattern);
    ModelObj* q = Quad({picture}, 1);
    Place(q, 100.f, 50.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    EXPECT_TRUE(picture->texture->HoldsCopies());
    clock.Advance(1500);
    Place(q, 100.f, 50.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    EXPECT_FALSE(picture->texture->HoldsCopies());

    LockedRect lr;
    ASSERT_EQ(picture->texture->LockRect(0, lr, nullptr, 0), S_OK);
    for (int32_t y = 0; y < 64; y += 5)
        for (int32_t x = 0; x < 64; x += 3) {
            const Texel want = Pattern(x, y);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), lr.bits + y * lr.pitch + x * 4)) << x << "," << y;
        }
    lr.bits[0] = 77;  // one texel changed: it shows
    picture->texture->UnlockRect(0);
    Place(q, 100.f, 50.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    EXPECT_EQ(WindowAt(surface->ReadWindow(), 100, 50)[0], 77);
}

TEST_F(Pixels, VertexAlphaFadesThePicture)
{
    ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
    for (float alpha : {0.25f, 0.5f, 0.8f}) {
        q->instances[0]->alpha = alpha;
        Place(q, 0.f, 0.f);
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        const auto w = surface->ReadWindow();
        const float a = AlphaByte(alpha) / 255.f;
        for (int32_t y = 0; y < 64; y += 7)
            for (int32_t x = 0; x < 64; x += 5)
                ExpectNear(WindowAt(w, x, y), Over(ToRgb(Pattern(x, y)), a, Clear()), "fade", x, y);
    }
}

TEST_F(Pixels, TransparentTexelsWriteNoDepth)
{
    // The nearer quad is drawn first; its right half is transparent.
    ModelObj* front = Quad({Picture(64, 64, [](int32_t x, int32_t) {
                               return Texel{255, 255, 255, static_cast<uint8_t>(x < 32 ? 255 : 0)};
                           })},
                           0);
    ModelObj* back = Quad({Picture(256, 256, [](int32_t, int32_t) { return Texel{0, 0, 255, 255}; })}, 1);
    Place(front, 200.f, 200.f, -10.f);
    Place(back, 100.f, 100.f, 0.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    const auto w = surface->ReadWindow();
    EXPECT_EQ(WindowAt(w, 210, 230), (Texel{255, 255, 255, 255})) << "opaque texels hide what lies behind";
    EXPECT_EQ(WindowAt(w, 250, 230), (Texel{0, 0, 255, 255})) << "transparent ones do not";
}

// A frame whose depth tests all pass is drawn without its depth buffer;
// one in which a nearer picture drawn first hides a farther one needs it,
// whatever the frames before did without it.
TEST_F(Pixels, ANearerPictureDrawnFirstHidesTheFartherOneWhateverFramesCameBefore)
{
    // Layer 0 is drawn before layer 1.
    ModelObj* first = Quad({Picture(32, 32, [](int32_t, int32_t) { return Texel{9, 99, 199, 255}; })}, 0);
    ModelObj* later = Quad({Picture(64, 64, Pattern)}, 1);
    // The first picture's depth against the later one's, and whether it
    // shows where both lie.
    const std::pair<float, bool> frames[] = {{0.f, false}, {-5.f, true}, {-5.f, true}, {0.f, false},
                                             {5.f, false}, {-5.f, true}};
    for (const auto& [offset, firstShows] : frames) {
        Place(first, 320.f, 230.f, offset);
        Place(later, 300.f, 200.f);
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        const auto w = surface->ReadWindow();
        const Texel want = firstShows ? Texel{9, 99, 199, 255} : Pattern(30, 35);
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 3, WindowAt(w, 330, 235).begin())) << "offset " << offset;
        const Texel alone = Pattern(5, 5);
        EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + 3, WindowAt(w, 305, 205).begin())) << "offset " << offset;
    }
}

// A texture written between two draws ends the first part of the frame
// there: the depths that part wrote still decide what the rest shows.
TEST_F(Pixels, ANearerPictureHidesAFartherOneDrawnAfterATextureWriteBetweenThem)
{
    TextureData* nearPicture = Picture(32, 32, [](int32_t, int32_t) { return Texel{9, 99, 199, 255}; });
    ModelObj* nearer = Quad({nearPicture}, 0);
    ModelObj* farther = Quad({Picture(64, 64, Pattern)}, 1);
    Device* d = scene->Device();
    for (int frame = 0; frame < 2; ++frame) {
        Place(nearer, 320.f, 230.f, -5.f);
        Place(farther, 300.f, 200.f);
        ASSERT_EQ(d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.f, 0), S_OK);
        scene->SetupCameraTransforms();
        ASSERT_EQ(d->BeginScene(), S_OK);
        d->SetFVF(D3DScene::kFvfKind3);
        scene->DrawObject(nearer);
        const uint8_t green = frame == 0 ? 99 : 50;
        std::vector<uint8_t> rows(32 * 32 * 4);
        for (size_t i = 0; i < rows.size(); i += 4) rows[i] = 9, rows[i + 1] = green, rows[i + 2] = 199, rows[i + 3] = 255;
        ASSERT_EQ(nearPicture->texture->WriteTexels(Rect{0, 0, 32, 32}, rows.data(), 32 * 4), S_OK);
        scene->DrawObject(farther);
        d->EndScene();
        ASSERT_EQ(d->Present(nullptr, nullptr), S_OK);
        const auto w = surface->ReadWindow();
        const Texel both = WindowAt(w, 330, 235), alone = WindowAt(w, 305, 205);
        EXPECT_EQ((std::array<uint8_t, 3>{both[0], both[1], both[2]}), (std::array<uint8_t, 3>{9, 99, 199}))
            << "frame " << frame << ": the nearer picture as it was drawn";
        const Texel pattern = Pattern(5, 5);
        EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 3, alone.begin())) << "frame " << frame;
    }
}

// The four effects against their formulas.
struct EffectCase {
    int32_t effect;
    float t;
};

TEST_F(Pixels, EffectsMatchTheirFormulas)
{
    const auto pictureA = [](int32_t x, int32_t y) {
        return Texel{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 200, static_cast<uint8_t>(x < 32 ? 255 : 0)};
    };
    const auto pictureB = [](int32_t x, int32_t y) {
        return Texel{50, static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), static_cast<uint8_t>(y < 48 ? 255 : 0)};
    };
    const auto mask = [](int32_t x, int32_t) {
        const auto m = static_cast<uint8_t>(x * 4);
        return Texel{m, m, m, m};
    };
    TextureData* a = Picture(64, 64, pictureA);
    TextureData* b = Picture(64, 64, pictureB);
    TextureData* m = Picture(64, 64, mask);
    ModelObj* q = Quad({a, b, m}, 1);

    const EffectCase cases[] = {{kEffectVertexAlpha, 0.f}, {kEffectCrossfade, 0.f},  {kEffectCrossfade, 0.3f},
                                {kEffectCrossfade, 0.7f},  {kEffectCrossfade, 1.f},  {kEffectRuleMask, 0.f},
                                {kEffectRuleMask, 0.5f},   {kEffectRuleMask, 1.f},   {kEffectRuleMask, 1.5f},
                                {kEffectMosaic, 0.f},      {kEffectMosaic, 0.5f},    {kEffectMosaic, 1.f}};
    for (const EffectCase& c : cases) {
        q->effect = c.effect;
        q->effectParameter = c.t;
        q->mosaicParameter = 4.f;
        q->effectTextureA = 0;
        q->effectTextureB = c.effect == kEffectRuleMask ? 2 : 1;
        q->instances[0]->alpha = c.effect == kEffectVertexAlpha ? 0.25f : 1.f;
        Place(q, 0.f, 0.f);
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        EXPECT_EQ(q->effect, kEffectNone) << "an effect lasts one draw";
        const auto w = surface->ReadWindow();
        for (int32_t y = 1; y < 64; y += 6)
            for (int32_t x = 2; x < 64; x += 5) {
                const Texel ta = pictureA(x, y), tb = pictureB(x, y);
                Want want{};
                if (c.effect == kEffectVertexAlpha) {
                    want = Over(ToRgb(ta), AlphaByte(0.25f) / 255.f, Clear());
                } else if (c.effect == kEffectCrossfade) {
                    float t = c.t, wgt = 1.f - t;
                    if (wgt == 1.f) wgt = 0.999f, t = 0.001f;
                    const float aa = ta[3] / 255.f * wgt, ba = tb[3] / 255.f * t;
                    const Rgb ca = ToRgb(ta), cb = ToRgb(tb);
                    Rgb rgb{};
                    float alpha = 0.f;
                    if (aa > 0 && ba > 0) {
                        rgb = Rgb{ca.b * wgt + cb.b * t, ca.g * wgt + cb.g * t, ca.r * wgt + cb.r * t};
                        alpha = aa + ba;
                    } else if (aa > 0) {
                        rgb = ca, alpha = aa;
                    } else if (ba > 0) {
                        rgb = cb, alpha = ba;
                    }
                    want = Over(rgb, alpha, Clear());
                } else if (c.effect == kEffectRuleMask) {
                    want = Over(ToRgb(ta), std::min(mask(x, y)[2] / 255.f + 1.f - c.t, 1.f), Clear());
                } else {
                    const auto cell = [](int32_t i) {
                        return std::floor(4.f * ((static_cast<float>(i) + 0.5f) / 64.f) + 0.5f) / 4.f;
                    };
                    const float u = cell(x), v = cell(y);
                    const Rgb s = u >= 1.f || v >= 1.f
                                      ? Rgb{0, 0, 0}
                                      : ToRgb(pictureA(static_cast<int32_t>(u * 64), static_cast<int32_t>(v * 64)));
                    want = Exactly(Rgb{s.b + (1 - s.b) * c.t, s.g + (1 - s.g) * c.t, s.r + (1 - s.r) * c.t});
                }
                ExpectNear(WindowAt(w, x, y), want, "effect " + std::to_string(c.effect) + " t " + std::to_string(c.t), x, y);
            }
        if (c.effect == kEffectCrossfade && c.t == 1.f) {
            // The last step shows the new picture alone.
            EXPECT_EQ(WindowAt(w, 10, 10), (Texel{50, 40, 40, 255}));
            EXPECT_EQ(WindowAt(w, 10, 60), (Texel{120, 80, 40, 255}));
        }
    }
}

TEST_F(Pixels, CaptureIntoARenderTargetEqualsTheFrame)
{
    scene->clearColor = 0xFF000000u;  // what the capture clears to
    ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
    ModelObj* r = Quad({Picture(32, 32, [](int32_t x, int32_t y) { return Texel{9, 99, 199, static_cast<uint8_t>(x + y < 32 ? 255 : 0)}; })}, 0);
    const auto mark = [&] {
        Place(q, 300.f, 200.f);
        Place(r, 320.f, 230.f, -5.f);
    };
    mark();
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(scene->Device()->GetBackBuffer(back), S_OK);
    std::vector<uint8_t> frame, captured;
    uint32_t fw = 0, fh = 0, cw = 0, ch = 0;
    ASSERT_EQ(ReadSurfacePixels(*scene->Device(), *back, nullptr, frame, fw, fh), S_OK);

    RenderTargetScene target;
    target.Create(scene->Device(), 1024, 768, 0);
    scene->CopyLayerSetsTo(&target);
    target.SetCamera(scene->cameraEye, scene->cameraUp, scene->cameraLookAt);
    mark();
    ASSERT_EQ(scene->RenderToTarget(&target), 1);
    target.DetachLists();
    const Rect corner{0, 0, 1024, 768};
    ASSERT_EQ(ReadSurfacePixels(*scene->Device(), *target.surface, &corner, captured, cw, ch), S_OK);
    ASSERT_EQ(fw, cw);
    ASSERT_EQ(fh, ch);
    size_t differing = 0;
    for (size_t i = 0; i < frame.size(); i += 4)
        if (!std::equal(frame.begin() + static_cast<ptrdiff_t>(i), frame.begin() + static_cast<ptrdiff_t>(i) + 3,
                        captured.begin() + static_cast<ptrdiff_t>(i)))
            ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(captured[(230 * 1024 + 321) * 4 + 2], 199);

    // The same capture again draws nothing: no texel of the target changes.
    const uint64_t drawn = target.texture->Generation();
    scene->CopyLayerSetsTo(&target);
    mark();
    ASSERT_EQ(scene->RenderToTarget(&target), 1);
    target.DetachLists();
    ASSERT_EQ(ReadSurfacePixels(*scene->Device(), *target.surface, &corner, captured, cw, ch), S_OK);
    EXPECT_EQ(target.texture->Generation(), drawn);

    // Beyond the scene's corner the target holds the scene's clear colour,
    // alpha too, at every capture, and the corner is black where nothing is
    // drawn: whether the corner is the larger part of the target or the
    // smaller (a scene of 800 x 600 in the same target).
    const auto count = [&](const Rect& area, const Texel& want) -> size_t {
        if (area.IsEmpty()) return 0;
        uint32_t aw = 0, ah = 0;
        EXPECT_EQ(ReadSurfacePixels(*scene->Device(), *target.surface, &area, captured, aw, ah), S_OK);
        size_t other = 0;
        for (size_t i = 0; i < captured.size(); i += 4)
            other += !std::equal(want.begin(), want.end(), captured.begin() + static_cast<ptrdiff_t>(i));
        return other;
    };
    for (const auto& [sceneW, sceneH] : {std::pair{1024, 768}, std::pair{800, 600}}) {
        scene->sceneWidth = sceneW;
        scene->sceneHeight = sceneH;
        for (const uint32_t clear : {0x80102030u, 0xFF405060u, 0xFF000000u}) {
            scene->clearColor = clear;
            scene->CopyLayerSetsTo(&target);
            mark();
            ASSERT_EQ(scene->RenderToTarget(&target), 1);
            target.DetachLists();
            const Texel want{static_cast<uint8_t>(clear), static_cast<uint8_t>(clear >> 8),
                             static_cast<uint8_t>(clear >> 16), static_cast<uint8_t>(clear >> 24)};
            const std::string at = std::to_string(sceneW) + " x " + std::to_string(sceneH);
            EXPECT_EQ(count(Rect{0, sceneH, 1024, 1024}, want), 0u) << std::hex << clear << " below, " << at;
            EXPECT_EQ(count(Rect{sceneW, 0, 1024, 1024}, want), 0u) << std::hex << clear << " right, " << at;
            EXPECT_EQ(count(Rect{0, 0, 200, sceneH}, Texel{0, 0, 0, 255}), 0u) << std::hex << clear << " corner, " << at;
        }
    }
}

TEST_F(Pixels, ScreenTargetPathScalesTheFrameToTheView)
{
    for (int32_t factor : {1, 2}) {
        TearDown();
        Start(1024 * factor, 768 * factor);
        if (!surface) return support::SkipWithout("OpenGL 3.3 at " + std::to_string(factor) + " times the size");
        ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
        scene->CreateScreenTarget(0, 1024 * factor, 768 * factor);
        scene->outputSource = scene->outputDest = plat::Rect{0, 0, 1024 * factor, 768 * factor};
        Place(q, 100.f, 50.f);
        scene->RenderFrameViaScreenTarget();
        const auto w = surface->ReadWindow();
        for (int32_t y = 48 * factor; y < 116 * factor; y += 3)
            for (int32_t x = 98 * factor; x < 166 * factor; x += 3) {
                const int32_t sx = x / factor, sy = y / factor;
                const bool inside = sx >= 100 && sx < 164 && sy >= 50 && sy < 114;
                const Texel want = inside ? Pattern(sx - 100, sy - 50) : Texel{120, 80, 40, 255};
                const Texel got = WindowAt(w, x, y);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + 3, got.begin()))
                    << "factor " << factor << " at " << x << "," << y;
            }
        TearDown();
    }
}

TEST_F(Pixels, PresentPlacesTheSourceRectangleInTheDestination)
{
    ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
    Place(q, 0.f, 0.f);
    scene->outputSource = plat::Rect{0, 0, 512, 384};
    scene->outputDest = plat::Rect{100, 100, 612, 484};
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    const auto w = surface->ReadWindow();
    EXPECT_EQ(WindowAt(w, 50, 50), (Texel{0, 0, 0, 255})) << "outside the destination";
    EXPECT_EQ(WindowAt(w, 100 + 5, 100 + 7), Pattern(5, 7));

    // A source reaching past the back buffer, as a shake moves it: what lies
    // inside keeps its scale and place, the rest is black, not what the
    // window showed before.
    scene->outputSource = scene->outputDest = plat::Rect{0, 0, 1024, 768};
    Place(q, 0.f, 0.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    ASSERT_EQ(WindowAt(surface->ReadWindow(), 5, 5), Pattern(5, 5));
    scene->outputSource = plat::Rect{-10, -20, 1014, 748};
    scene->outputDest = plat::Rect{0, 0, 1024, 768};
    Place(q, 0.f, 0.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    const auto moved = surface->ReadWindow();
    EXPECT_EQ(WindowAt(moved, 5, 5), (Texel{0, 0, 0, 255})) << "above and left of the back buffer";
    EXPECT_EQ(WindowAt(moved, 10 + 5, 20 + 7), Pattern(5, 7));
    EXPECT_EQ(WindowAt(moved, 10 + 63, 20 + 63), Pattern(63, 63));

    surface->failMakeCurrent = true;
    EXPECT_EQ(scene->RenderFrameDirect(), D3DERR_DEVICELOST);
    EXPECT_EQ(scene->TestCooperativeLevel(), D3DERR_DEVICELOST);
    surface->failMakeCurrent = false;
    EXPECT_EQ(scene->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(scene->Reset(), S_OK);
    scene->status = S_OK;
    Place(q, 0.f, 0.f);
    EXPECT_EQ(scene->RenderFrameDirect(), S_OK);
}

TEST_F(Pixels, AResetBackBufferStartsBlackThoughItsMemoryServesAgain)
{
    // A picture drawn, then a reset of the same size, whose back buffer is
    // the old one again: nothing of the picture may be left in it.
    const Texel green{0, 255, 0, 255};
    Place(Quad({Picture(64, 64, [&](int32_t, int32_t) { return green; })}, 1), 100.f, 50.f);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    ASSERT_EQ(WindowAt(surface->ReadWindow(), 132, 82), green);

    ASSERT_EQ(scene->Reset(), S_OK);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(scene->Device()->GetBackBuffer(back), S_OK);
    std::vector<uint8_t> pixels;
    uint32_t pw = 0, ph = 0;
    ASSERT_EQ(ReadSurfacePixels(*scene->Device(), *back, nullptr, pixels, pw, ph), S_OK);
    const size_t at = (static_cast<size_t>(82) * pw + 132) * 4;
    ASSERT_LT(at + 3, pixels.size());
    EXPECT_EQ((Texel{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]}), (Texel{0, 0, 0, 255}));
}

TEST_F(Pixels, PresentEnlargesTheGameScreenByTheDesktopsScale)
{
    // A red block on the clear colour, presented to windows whose desktop
    // scales by 2 and by 1.5: the whole multiple keeps every pixel sharp, the
    // other one is filtered.
    const Texel red{0, 0, 255, 255};
    struct Case {
        double ratio;
        bool sharp;
    } cases[] = {{2.0, true}, {1.5, false}};
    for (const Case& c : cases) {
        TearDown();
        Start(1024, 768, c.ratio);
        if (!surface) return support::SkipWithout("OpenGL 3.3 at a desktop scale of " + std::to_string(c.ratio));
        ModelObj* q = Quad({Picture(64, 64, [&](int32_t, int32_t) { return red; })}, 1);
        Place(q, 100.f, 50.f);
        ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
        ASSERT_EQ(surface->PixelWidth(), static_cast<int32_t>(1024 * c.ratio));
        const auto w = surface->ReadWindow();
        const auto px = [&](double v) { return static_cast<int32_t>(v * c.ratio); };
        EXPECT_EQ(WindowAt(w, px(132), px(82)), red) << c.ratio << ": the block's middle";
        EXPECT_EQ(WindowAt(w, px(20), px(20)), (Texel{120, 80, 40, 255})) << c.ratio << ": the clear colour";
        EXPECT_EQ(WindowAt(w, px(1023.5), px(767.5)), (Texel{120, 80, 40, 255})) << c.ratio << ": the far corner";
        // The block's left edge: the last clear pixel and the first red one.
        int32_t blended = 0;
        for (int32_t x = px(100) - 2; x <= px(100) + 2; ++x) {
            const Texel t = WindowAt(w, x, px(82));
            if (t != red && t != Texel{120, 80, 40, 255}) ++blended;
        }
        if (c.sharp) {
            EXPECT_EQ(blended, 0) << "scale 2 keeps the edge sharp";
            EXPECT_EQ(WindowAt(w, 200, 164), red) << "the block starts at 2 x 100";
            EXPECT_EQ(WindowAt(w, 199, 164), (Texel{120, 80, 40, 255}));
        } else {
            EXPECT_GT(blended, 0) << "scale 1.5 is filtered";
        }
        TearDown();
    }
}

TEST_F(Pixels, SceneThatOutlivesItsContextLetsGoWithoutTouchingIt)
{
    ModelObj* q = Quad({Picture(64, 64, Pattern)}, 1);
    Place(q, 0.f, 0.f);
    scene->CreateScreenTarget(1, 1024, 768);
    ASSERT_EQ(scene->RenderFrameDirect(), S_OK);
    surface.reset();  // the window and its context go first, as at exit
    EXPECT_FALSE(GlContextCurrent());
    objects.clear();
    records.clear();
    scene.reset();
}

// A texture written between two draws of one frame: the draw before the
// write shows the old texels, the one after it the new ones, as though
// every draw were carried out when it is made.
TEST_F(Pixels, ATextureWrittenBetweenTwoDrawsShowsEachItsOwnTexels)
{
    TextureData* picture = Picture(32, 32, [](int32_t, int32_t) { return Texel{0, 0, 255, 255}; });
    RHWObj* before = ScreenQuad(picture);
    RHWObj* after = ScreenQuad(picture);
    Device* d = scene->Device();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(d->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.f, 0), S_OK);
        ASSERT_EQ(d->BeginScene(), S_OK);
        d->SetFVF(RHWObj::kFvf);
        before->instances[0]->SetPosition(100.f, 100.f, 0.f);
        before->Draw(d, 0);
        const uint8_t blue = frame == 0 ? 255 : 128;
        const std::vector<uint8_t> texels(32 * 32 * 4, 0);
        std::vector<uint8_t> rows(texels);
        for (size_t i = 0; i < rows.size(); i += 4) rows[i] = blue, rows[i + 3] = 255;
        ASSERT_EQ(picture->texture->WriteTexels(Rect{0, 0, 32, 32}, rows.data(), 32 * 4), S_OK);
        after->instances[0]->SetPosition(300.f, 100.f, 0.f);
        after->Draw(d, 0);
        d->EndScene();
        ASSERT_EQ(d->Present(nullptr, nullptr), S_OK);
        const auto w = surface->ReadWindow();
        const Texel first = WindowAt(w, 116, 116), second = WindowAt(w, 316, 116);
        const uint8_t was = frame == 0 ? 0 : 255;
        EXPECT_EQ((std::array<uint8_t, 3>{first[0], first[1], first[2]}), (std::array<uint8_t, 3>{was, 0, static_cast<uint8_t>(frame == 0 ? 255 : 0)}))
            << "frame " << frame << ": the draw before the write";
        EXPECT_EQ((std::array<uint8_t, 3>{second[0], second[1], second[2]}), (std::array<uint8_t, 3>{blue, 0, 0}))
            << "frame " << frame << ": the draw after it";
    }
}

// The special screens' frames, windowed and through the screen target:
// their own objects over their own clear colour.
TEST_F(Pixels, SpecialScreensShowTheirObjectsOverTheirClearColours)
{
    const Texel kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kSceneClear{120, 80, 40, 255};
    // The direct frames clear with alpha 0; the window's alpha is not shown.
    const auto Rgb3 = [](const Texel& t) { return std::array<uint8_t, 3>{t[0], t[1], t[2]}; };
    const auto solid = [](uint8_t b, uint8_t g, uint8_t r) {
        return [=](int32_t, int32_t) { return Texel{b, g, r, 255}; };
    };
    for (bool viaTarget : {false, true}) {
        TearDown();
        Start();
        if (!surface) return support::SkipWithout("OpenGL 3.3 without a display");
        if (viaTarget) scene->CreateScreenTarget(0, 1024, 768);
        const std::string how = viaTarget ? "through the target" : "direct";

        // Settings screen: two screen quads in list order; the second lies
        // over the first where they meet. Solid pictures, read away from
        // their edges: a screen quad at whole pixels samples its texels on
        // their borders.
        RHWObj* back = ScreenQuad(Picture(64, 64, solid(200, 100, 50)));
        RHWObj* front = ScreenQuad(Picture(32, 32, solid(10, 20, 30)));
        scene->AddSystemScreenObject(back);
        scene->AddSystemScreenObject(front);
        back->instances[0]->SetPosition(100.f, 50.f, 0.f);
        front->instances[0]->SetPosition(150.f, 100.f, 0.f);
        ASSERT_EQ(viaTarget ? scene->RenderSystemScreenViaTarget() : scene->RenderSystemScreenDirect(), S_OK);
        auto w = surface->ReadWindow();
        const auto near = [](int32_t v, int32_t edge) { return v >= edge - 1 && v <= edge + 1; };
        for (int32_t y = 46; y < 140; ++y)
            for (int32_t x = 96; x < 190; ++x) {
                if (near(x, 100) || near(x, 164) || near(y, 50) || near(y, 114) || near(x, 150) || near(x, 182) ||
                    near(y, 100) || near(y, 132))
                    continue;
                Texel want = kSceneClear;
                if (x >= 150 && x < 182 && y >= 100 && y < 132) want = Texel{10, 20, 30, 255};
                else if (x >= 100 && x < 164 && y >= 50 && y < 114) want = Texel{200, 100, 50, 255};
                const Texel got = WindowAt(w, x, y);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + 3, got.begin()))
                    << "settings screen " << how << " at " << x << "," << y;
            }

        // History panel: the frozen backdrop, then two rows of one object.
        ModelObj* backdrop = Quad({Picture(512, 512, solid(0, 0, 200))}, 1);
        ModelObj* rows = Quad({Picture(128, 32, solid(0, 150, 0))}, 1);
        scene->RemoveObject(backdrop, D3DScene::kKindWorldQuad);
        scene->RemoveObject(rows, D3DScene::kKindWorldQuad);
        rows->SetMatrixCount(2);
        rows->instances[1]->alpha = 1.f;
        scene->SetPanelObject(4, backdrop);
        scene->SetPanelObject(1, rows);
        Place(backdrop, 0.f, 0.f, 1.f);
        rows->instances[0]->SetPosition(300.f, 300.f, scene->cameraDistance);
        rows->instances[1]->SetPosition(300.f, 340.f, scene->cameraDistance);
        ASSERT_EQ(viaTarget ? scene->RenderPanelScreenViaTarget() : scene->RenderPanelScreenDirect(), S_OK);
        w = surface->ReadWindow();
        EXPECT_EQ(WindowAt(w, 10, 10), (Texel{0, 0, 200, 255})) << "backdrop " << how;
        EXPECT_EQ(WindowAt(w, 305, 305), (Texel{0, 150, 0, 255})) << "row 0 " << how;
        EXPECT_EQ(WindowAt(w, 305, 345), (Texel{0, 150, 0, 255})) << "row 1 " << how;
        EXPECT_EQ(WindowAt(w, 305, 335), (Texel{0, 0, 200, 255})) << "between the rows " << how;
        EXPECT_EQ(Rgb3(WindowAt(w, 600, 600)), Rgb3(viaTarget ? kSceneClear : kBlack)) << "beyond the backdrop " << how;

        // Slot screen: white where nothing is drawn when windowed.
        ModelObj* entry = Quad({Picture(64, 64, Pattern)}, 1);
        scene->RemoveObject(entry, D3DScene::kKindWorldQuad);
        scene->SetSlotScreenObject(6, entry);
        Place(entry, 400.f, 100.f);
        ASSERT_EQ(viaTarget ? scene->RenderSlotScreenViaTarget() : scene->RenderSlotScreenDirect(), S_OK);
        w = surface->ReadWindow();
        EXPECT_EQ(WindowAt(w, 410, 120), Pattern(10, 20)) << "slot entry " << how;
        EXPECT_EQ(Rgb3(WindowAt(w, 10, 10)), Rgb3(viaTarget ? kSceneClear : kWhite)) << "slot screen " << how;
        TearDown();
    }
}

} // namespace
