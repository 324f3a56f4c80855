// One play frame at 1024 x 768 on Mesa's software renderer: eight
// full-screen alpha-blended picture quads and a rule-mask transition quad
// drawn through the scene (clear, layer sets, present), beside a minimal
// OpenGL program that draws the same nine quads with one shader into the
// same kind of target (multisampled colour with depth, resolved and shown
// in the window) in the same context, with the same depth test and the same
// alpha test (transparent texels write no depth), so that both make the same
// picture.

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
#include "graphics/render/TextureData.h"
#include "platform/gfx/HeadlessSurface.h"
#include "RatioReporter.h"

namespace {

constexpr int kW = 1024, kH = 768, kPictures = 8;

// The bytes go out in B, G, R, A order, as MinimalFrame::Texture uploads them with GL_BGRA; each
// cast wraps modulo 256 (x = 300, seed 1 gives 331, stored as 75). Alpha is 96 + 64·sin(...), so
// it stays between 32 and 160 and never reaches the shader's discard threshold; the seed shifts
// the sine's phase so the eight pictures differ.
std::vector<uint8_t> PictureTexels(int seed)
{
    std::vector<uint8_t> t(static_cast<size_t>(kW) * kW * 4);
    for (int y = 0; y < kW; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = t.data() + (static_cast<size_t>(y) * kW + x) * 4;
            p[0] = static_cast<uint8_t>(x + seed * 31);
            p[1] = static_cast<uint8_t>(y * 2 + seed);
            p[2] = static_cast<uint8_t>((x ^ y) + seed * 7);
            p[3] = static_cast<uint8_t>(96 + 64 * std::sin((x + y + seed * 50) / 90.0));
        }
    return t;
}

// All four channels hold m = (x/4 + y/8) & 255; for example, x = 100 and y = 40 give 25 + 5 = 30.
// The minimal shader reads only the red channel.
std::vector<uint8_t> MaskTexels()
{
    std::vector<uint8_t> t(static_cast<size_t>(kW) * kW * 4);
    for (int y = 0; y < kW; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto m = static_cast<uint8_t>((x / 4 + y / 8) & 255);
            uint8_t* p = t.data() + (static_cast<size_t>(y) * kW + x) * 4;
            p[0] = p[1] = p[2] = p[3] = m;
        }
    return t;
}

// Holds what both frames share: the surface they draw on, the texels they upload, and the sample
// count. SceneFrame::Init sets the sample count and MinimalFrame::Init reads it, so the scene must
// be initialised first.
struct Shared {
    std::unique_ptr<gfx::HeadlessSurface> surface = gfx::HeadlessSurface::Create(kW, kH);
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint8_t> mask = MaskTexels();
    uint32_t samples = 0;
    Shared()
    {
        for (int i = 0; i < kPictures; ++i) pictures.push_back(PictureTexels(i));
    }
};

Shared& Data()
{
    // Built on the first call, so the benchmark and main's printf see the same instance.
    static Shared s;
    return s;
}

// --- Through the scene -------------------------------------------------------

struct SceneFrame {
    D3DScene scene;
    std::vector<std::unique_ptr<TextureData>> records;
    std::vector<std::unique_ptr<ModelObj>> quads;
    ModelObj* transition = nullptr;

    bool Init(Shared& d)
    {
        if (!d.surface || Failed(scene.InitDirect3D(d.surface->CreateDirect3D(), d.surface.get(), 0, kW, kH)))
            return false;
        // Kept so that the minimal program's target has the same number of samples as the scene's.
        d.samples = scene.presentParams.multiSampleType;
        const auto record = [&](const std::vector<uint8_t>& texels) {
            auto t = std::make_unique<TextureData>();
            t->CreateBlank(scene.Device(), kW, kH);
            t->imageInfo.width = kW;
            t->imageInfo.height = kH;
            t->texture->WriteTexels(plat::Rect{0, 0, kW, kW}, texels.data(), kW * 4);
            records.push_back(std::move(t));
            return records.back().get();
        };
        // Makes nine quads, each on its own layer i. The last one reuses picture 0 (i % kPictures
        // is 0) and takes the mask as its second texture.
        for (int i = 0; i <= kPictures; ++i) {
            auto q = std::make_unique<ModelObj>();
            q->CreateWithTexture(scene.Device(), record(d.pictures[static_cast<size_t>(i % kPictures)]));
            if (i == kPictures) q->AddTexture(record(d.mask));
            q->SetMatrixCount(1);
            q->currentInstance = q->instances[0].get();
            q->instances[0]->alpha = 1.f;
            q->FitQuadToTexture(scene.Device(), 0, -1.f, -1.f);
            q->maskShader = scene.maskShader;
            scene.AttachDefaultRenderStates(q.get());
            scene.AddObjectToLayer(q.get(), D3DScene::kKindWorldQuad, i);
            quads.push_back(std::move(q));
        }
        transition = quads.back().get();
        return true;
    }

    void Frame(float t)
    {
        // Every frame gives all nine quads the same position.
        for (auto& q : quads) q->instances[0]->SetPosition(0.f, -128.f, scene.cameraDistance);
        transition->effect = kEffectRuleMask;
        // Texture A is the picture and texture B is the mask; t drives the rule-mask effect.
        transition->effectTextureA = 0;
        transition->effectTextureB = 1;
        transition->effectParameter = t;
        scene.RenderFrameDirect();
        // Waits for the renderer to finish, so the timed span covers the drawing itself and not
        // just queuing it.
        glFinish();
    }
};

// --- The minimal program -------------------------------------------------------

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
out vec2 vTex;
void main() { vTex = aTex; gl_Position = vec4(aPos, 0.5, 1.0); }
)";

// For the transition quad, alpha is the mask's red plus uMaskLift, capped at 1. With t = 0.9 the
// lift is 0.1, so a mask value of 0.2 gives a = 0.3. The discard drops any alpha that rounds to
// 1/255 or less.
const char* kFragment = R"(#version 330 core
in vec2 vTex;
uniform sampler2D uPicture;
uniform sampler2D uMask;
uniform float uMaskLift;  // below 0: a plain picture
out vec4 oColor;
void main()
{
    vec4 c = texture(uPicture, vTex);
    float a = uMaskLift < 0.0 ? c.a : min(texture(uMask, vTex).r + uMaskLift, 1.0);
    if (floor(a * 255.0 + 0.5) <= 1.0) discard;  // the scene's alpha test
    oColor = vec4(c.rgb, a);
}
)";

struct MinimalFrame {
    GLuint program = 0, vao = 0, vbo = 0, fbo = 0, colour = 0, depth = 0, resolveFbo = 0, resolveColour = 0;
    // Stays -1 until Init looks the uniform up.
    GLint lift = -1;
    std::vector<GLuint> textures;

    // Makes a kW x kW texture with nearest filtering. MAX_LEVEL 0 makes the texture complete
    // without mipmaps.
    static GLuint Texture(const std::vector<uint8_t>& texels)
    {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kW, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return t;
    }

    // Needs d.samples, which SceneFrame::Init sets, and makes the shared surface current before
    // creating any GL objects.
    void Init(Shared& d)
    {
        d.surface->MakeCurrent();
        const auto stage = [](GLenum type, const char* src) {
            const GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            return s;
        };
        program = glCreateProgram();
        glAttachShader(program, stage(GL_VERTEX_SHADER, kVertex));
        glAttachShader(program, stage(GL_FRAGMENT_SHADER, kFragment));
        glLinkProgram(program);
        glUseProgram(program);
        // The picture reads texture unit 0 and the mask reads unit 1, matching the binds in Frame.
        glUniform1i(glGetUniformLocation(program, "uPicture"), 0);
        glUniform1i(glGetUniformLocation(program, "uMask"), 1);
        lift = glGetUniformLocation(program, "uMaskLift");
        // A quad 1024 x 1024 pixels from the top-left corner, rows top first.
        const float y1 = 1.f - 2.f * kW / kH;
        // Interleaved x, y, u, v in strip order: top-left, top-right, bottom-left, bottom-right.
        // y1 = 1 − 2·1024/768 ≈ −1.667, so the quad runs past the bottom of the screen and maps
        // the square texture one texel per pixel.
        const float quad[] = {-1.f, 1.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f, -1.f, y1, 0.f, 1.f, 1.f, y1, 1.f, 1.f};
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // The stride of 16 bytes covers four floats; the texture coordinates start at byte 8.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        for (const auto& p : d.pictures) textures.push_back(Texture(p));
        textures.push_back(Texture(d.mask));

        // A count above 1 gives multisampled storage; 0 or 1 gives plain storage.
        const auto storage = [](GLenum format, GLsizei samples) {
            GLuint rb = 0;
            glGenRenderbuffers(1, &rb);
            glBindRenderbuffer(GL_RENDERBUFFER, rb);
            if (samples > 1) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, kW, kH);
            else glRenderbufferStorage(GL_RENDERBUFFER, format, kW, kH);
            return rb;
        };
        const auto samples = static_cast<GLsizei>(d.samples);
        colour = storage(GL_RGBA8, samples);
        depth = storage(GL_DEPTH_COMPONENT32F, samples);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        // The single-sample buffer that the multisampled target resolves into.
        resolveColour = storage(GL_RGBA8, 0);
        glGenFramebuffers(1, &resolveFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour);
    }

    void Frame(Shared& d, float t)
    {
        // Sets all the state it relies on each frame, because the scene draws in the same context.
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kW, kH);
        glDisable(GL_SCISSOR_TEST);
        // Depth writes must be on, or the clear would leave the depth buffer untouched.
        glDepthMask(GL_TRUE);
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(vao);
        glEnable(GL_DEPTH_TEST);
        // All quads sit at depth 0.5, so with LEQUAL each later quad passes the test and blends
        // over the earlier ones.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // A bound sampler object would override the textures' own parameters; unbinding units 0
        // and 1 makes the nearest filters set in Texture apply.
        glBindSampler(0, 0);
        glBindSampler(1, 0);
        for (int i = 0; i <= kPictures; ++i) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, textures[static_cast<size_t>(i % kPictures)]);
            if (i == kPictures) {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, textures.back());
            }
            // Only the transition quad gets a lift, 1 − t; with t = 0.25 the lift is 0.75, so a
            // mask value of 0 still gives alpha 0.75. The value −1 selects a plain picture.
            glUniform1f(lift, i == kPictures ? 1.f - t : -1.f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // First resolves the samples into resolveFbo, then copies the result to the window.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo);
        glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d.surface->FramebufferId());
        // Clears the window before the copy.
        glClear(GL_COLOR_BUFFER_BIT);
        // The destination runs from kH to 0, which flips the rows vertically on the way to the
        // window.
        glBlitFramebuffer(0, 0, kW, kH, 0, kH, kW, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
};

// The two frames alternate, so that whatever else the machine does weighs
// on both alike; each is timed on its own.
void BM_SceneBesideMinimalFrame(benchmark::State& state)
{
    Shared& d = Data();
    SceneFrame scene;
    if (!scene.Init(d)) {
        state.SkipWithError("no headless OpenGL 3.3");
        return;
    }
    MinimalFrame minimal;
    minimal.Init(d);
    using Clock = std::chrono::steady_clock;
    std::vector<double> sceneMs, minimalMs;
    float t = 0.f;
    // Each frame of the two is timed on its own, scene first, with the same t.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        scene.Frame(t);
        const auto t1 = Clock::now();
        minimal.Frame(d, t);
        const auto t2 = Clock::now();
        sceneMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        minimalMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        // t steps by 0.05 and goes back to 0 once it reaches 1.
        t = t >= 1.f ? 0.f : t + 0.05f;
    }
    // Medians: a frame caught by other work on the machine moves them little.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // For an even count this takes the upper of the two middle values; an empty run gives 0.
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["scene_ms"] = median(sceneMs);
    state.counters["minimal_ms"] = median(minimalMs);
    // The ratio is 0 when the minimal median is 0, which avoids dividing by zero.
    state.counters["ratio"] = median(minimalMs) > 0 ? median(sceneMs) / median(minimalMs) : 0.0;
}
// Runs for at least 3 seconds and reports real time in milliseconds.
BENCHMARK(BM_SceneBesideMinimalFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);


} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter stores counters only for runs without an error. When the benchmark is skipped,
    // operator[] yields 0 and nothing is printed.
    const double scene = reporter.values["scene_ms"], minimal = reporter.values["minimal_ms"];
    if (scene > 0 && minimal > 0)
        std::printf("median frame: scene %.2f ms, minimal GL %.2f ms (%u samples), ratio %.3f (goal <= 1.15)\n",
                    scene, minimal, Data().samples, scene / minimal);
    benchmark::Shutdown();
    return 0;
}
