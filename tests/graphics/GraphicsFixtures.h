#pragma once
// Shared by the graphics suites: a scene on the recording device, texel
// access, and small picture files made in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/fake/FakeDevice.h"

// A scene set up on a FakeDirect3D; configure() runs on the adapter first.
template <typename Configure>
HRESULT InitFakeScene(D3DScene& scene, Configure configure, int32_t width = 1024, int32_t height = 768)
{
    auto d3d = std::make_unique<gfx::FakeDirect3D>();
    configure(*d3d);
    return scene.InitDirect3D(std::move(d3d), nullptr, 0, width, height);
}

inline HRESULT InitFakeScene(D3DScene& scene)
{
    return InitFakeScene(scene, [](gfx::FakeDirect3D&) {});
}

// The compositor on the scene as the executive sets it up for a 1024 x 768
// game: the layers of the archive's layouts, the surface, the transition
// targets.
inline void PrepareCompositor(CDraw& c, D3DScene& scene, LZW& archive)
{
    c.AttachScene(&scene);
    c.Init(archive);
    c.CreateBackBuffer(1024, 768, 0, 60);
    c.RecreateTransitionTargets(1024, 768);
}

inline gfx::FakeDevice& Fake(D3DScene& scene) { return *static_cast<gfx::FakeDevice*>(scene.Device()); }

// The texel (blue, green, red, alpha) at (x, y) of a lockable texture.
inline std::array<uint8_t, 4> TexelAt(gfx::Texture& t, int32_t x, int32_t y)
{
    gfx::LockedRect lr;
    std::array<uint8_t, 4> out{};
    if (Failed(t.LockRect(0, lr, nullptr, 0))) return out;
    const uint8_t* p = lr.bits + y * lr.pitch + x * 4;
    out = {p[0], p[1], p[2], p[3]};
    t.UnlockRect(0);
    return out;
}

inline void SetTexel(gfx::Texture& t, int32_t x, int32_t y, std::array<uint8_t, 4> bgra)
{
    gfx::LockedRect lr;
    ASSERT_TRUE(Succeeded(t.LockRect(0, lr, nullptr, 0)));
    uint8_t* p = lr.bits + y * lr.pitch + x * 4;
    for (int i = 0; i < 4; ++i) p[i] = bgra[static_cast<size_t>(i)];
    t.UnlockRect(0);
}

// A 24-bit BMP file of w x h; pixel(x, y) gives (blue, green, red), y from
// the top.
template <typename Pixel> std::vector<uint8_t> MakeBmp(uint32_t w, uint32_t h, Pixel pixel)
{
    const uint32_t row = (w * 3 + 3) & ~3u;
    const uint32_t size = 54 + row * h;
    std::vector<uint8_t> f(size, 0);
    const auto u32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    u32(2, size);
    u32(10, 54);
    u32(14, 40);
    u32(18, w);
    u32(22, h);
    f[26] = 1;
    f[28] = 24;
    u32(34, row * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const std::array<uint8_t, 3> c = pixel(x, y);
            uint8_t* p = f.data() + 54 + (h - 1 - y) * row + x * 3;
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    return f;
}
