// The frame of a transition that captures the screen, at 1024 x 768 on
// Mesa's software renderer: the new screen (a full-screen picture) drawn
// into the capture's render target (1024 x 1024), then shown as the overlay
// sliding over the old screen; beside the frame of a plain cross-fade of the
// same two pictures, and beside the same capture with the target first
// filled on the CPU, one callback a texel, and uploaded, as the capture once
// did. Each frame draws only what its kind of frame shows: the quads it does
// not show are placed beyond the screen, where nothing of them is drawn (the
// overlay in particular is never drawn into its own target). The frames
// alternate in one run and each is timed on its own; the medians and their
// ratios are printed, and the mean frame of a whole transition of half a
// second at 60 frames a second (the capture's frame, then the later ones)
// beside the cross-fade's.

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/gfx/TextureFiles.h"
#include "RatioReporter.h"

namespace {

constexpr int kW = 1024, kH = 768;
// Frames of a transition of half a second at 60 frames a second.
constexpr int kTransitionFrames = 30;

std::vector<uint8_t> PictureTexels(int seed)
{
    std::vector<uint8_t> t(static_cast<size_t>(kW) * kW * 4);
    for (int y = 0; y < kW; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = t.data() + (static_cast<size_t>(y) * kW + x) * 4;
            p[0] = static_cast<uint8_t>(x + seed * 31);
            p[1] = static_cast<uint8_t>(y * 2 + seed);
            p[2] = static_cast<uint8_t>((x ^ y) + seed * 7);
            p[3] = 255;
        }
    return t;
}

struct Frames {
    std::unique_ptr<gfx::HeadlessSurface> surface = gfx::HeadlessSurface::Create(kW, kH);
    D3DScene scene;
    std::vector<std::unique_ptr<TextureData>> records;
    std::vector<std::unique_ptr<ModelObj>> quads;
    RenderTargetScene target;
    ModelObj *first = nullptr, *second = nullptr, *crossfade = nullptr, *overlay = nullptr;

    ModelObj* Quad(std::vector<TextureData*> pictures, int32_t layer)
    {
        auto q = std::make_unique<ModelObj>();
        q->CreateWithTexture(scene.Device(), pictures[0]);
        for (size_t i = 1; i < pictures.size(); ++i) q->AddTexture(pictures[i]);
        q->SetMatrixCount(1);
        q->currentInstance = q->instances[0].get();
        q->instances[0]->alpha = 1.f;
        q->FitQuadToTexture(scene.Device(), 0, -1.f, -1.f);
        q->crossfadeShader = scene.crossfadeShader;
        q->vertexAlphaShader = scene.vertexAlphaShader;
        scene.AttachDefaultRenderStates(q.get());
        scene.AddObjectToLayer(q.get(), D3DScene::kKindWorldQuad, layer);
        quads.push_back(std::move(q));
        return quads.back().get();
    }

    bool Init()
    {
        if (!surface || Failed(scene.InitDirect3D(surface->CreateDirect3D(), surface.get(), 0, kW, kH))) return false;
        const auto record = [&](int seed) {
            auto t = std::make_unique<TextureData>();
            t->CreateBlank(scene.Device(), kW, kW);
            t->imageInfo.width = kW;
            t->imageInfo.height = kH;
            const std::vector<uint8_t> texels = PictureTexels(seed);
            t->texture->WriteTexels(plat::Rect{0, 0, kW, kW}, texels.data(), kW * 4);
            records.push_back(std::move(t));
            return records.back().get();
        };
        TextureData* a = record(1);
        TextureData* b = record(2);
        first = Quad({a}, 0);
        second = Quad({b}, 1);
        crossfade = Quad({a, b}, 2);
        target.Create(scene.Device(), kW, kH, 0);
        if (!target.texture) return false;
        overlay = Quad({&target}, 3);
        return true;
    }

    void Place(ModelObj* q, float x) { q->instances[0]->SetPosition(x, 0.f, scene.cameraDistance); }
    // The overlay is drawn by the vertex-alpha effect, as the transitions
    // that capture draw it: the captured screen's colours at the overlay's
    // alpha. The effect lasts one draw.
    void PlaceOverlay(float x)
    {
        overlay->effect = kEffectVertexAlpha;
        Place(overlay, x);
    }
    void Hide(ModelObj* q) { Place(q, 100.f * kW); }

    void Crossfade(float t)
    {
        Hide(first);
        Hide(second);
        Hide(overlay);
        crossfade->effect = kEffectCrossfade;
        crossfade->effectTextureA = 0;
        crossfade->effectTextureB = 1;
        crossfade->effectParameter = t;
        Place(crossfade, 0.f);
        scene.RenderFrameDirect();
        glFinish();
    }

    // A later frame of the same transition: the capture is made once, at
    // its start, and each frame after only slides the overlay.
    void Slide(float t)
    {
        Hide(second);
        Hide(crossfade);
        Place(first, 0.f);
        PlaceOverlay(std::round(t * kW));
        scene.RenderFrameDirect();
        glFinish();
    }

    // The new screen captured, then the overlay slid over the old one.
    void Capture(float t, bool cpuFill)
    {
        if (cpuFill) {
            uint32_t colour = scene.clearColor;
            gfx::FillTexture(*target.texture, FillSolidColorCallback, &colour);
        }
        Hide(first);
        Hide(crossfade);
        Hide(overlay);
        Place(second, 0.f);
        scene.CopyLayerSetsTo(&target);
        target.SetCamera(scene.cameraEye, scene.cameraUp, scene.cameraLookAt);
        scene.RenderToTarget(&target);
        target.DetachLists();
        Hide(second);
        Place(first, 0.f);
        PlaceOverlay(std::round(t * kW));
        scene.RenderFrameDirect();
        glFinish();
    }
};

void BM_CaptureBesideCrossfade(benchmark::State& state)
{
    Frames f;
    if (!f.Init()) {
        state.SkipWithError("no headless OpenGL 3.3");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> crossfadeMs, captureMs, cpuFillMs, slideMs;
    const auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    float t = 0.f;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f.Crossfade(t);
        const auto t1 = Clock::now();
        f.Capture(t, false);
        const auto t2 = Clock::now();
        f.Capture(t, true);
        const auto t3 = Clock::now();
        f.Slide(t + 0.025f);
        const auto t4 = Clock::now();
        crossfadeMs.push_back(ms(t0, t1));
        captureMs.push_back(ms(t1, t2));
        cpuFillMs.push_back(ms(t2, t3));
        slideMs.push_back(ms(t3, t4));
        t = t >= 1.f ? 0.f : t + 0.05f;
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["crossfade_ms"] = median(crossfadeMs);
    state.counters["capture_ms"] = median(captureMs);
    state.counters["cpu_fill_ms"] = median(cpuFillMs);
    state.counters["slide_ms"] = median(slideMs);
}
BENCHMARK(BM_CaptureBesideCrossfade)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double crossfade = reporter.values["crossfade_ms"], capture = reporter.values["capture_ms"],
                 cpuFill = reporter.values["cpu_fill_ms"], slide = reporter.values["slide_ms"];
    if (crossfade > 0 && capture > 0) {
        std::printf("median frame: capture %.2f ms, cross-fade %.2f ms, ratio %.3f (goal <= 1.3); "
                    "with the target filled on the CPU %.2f ms, ratio %.3f; "
                    "a later frame of the transition %.2f ms, ratio %.3f\n",
                    capture, crossfade, capture / crossfade, cpuFill, cpuFill / crossfade, slide, slide / crossfade);
        const double mean = (capture + (kTransitionFrames - 1) * slide) / kTransitionFrames;
        std::printf("mean frame of a %d-frame transition: capturing %.2f ms, cross-fade %.2f ms, ratio %.3f\n",
                    kTransitionFrames, mean, crossfade, mean / crossfade);
    }
    benchmark::Shutdown();
    return 0;
}
