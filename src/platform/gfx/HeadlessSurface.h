#pragma once
// A game surface without a display, for drawing tests: an OpenGL 3.3 core
// context of Mesa's software renderer made current without any EGL surface,
// and a framebuffer standing for the window: the given logical size times
// the pixel ratio, as on a scaled desktop.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/Window.h"

namespace gfx {

class HeadlessSurface final : public plat::GameSurface {
public:
    // Null when no such context can be made.
    static std::unique_ptr<HeadlessSurface> Create(int32_t width, int32_t height, double pixelRatio = 1.0);
    ~HeadlessSurface() override;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override { ++swaps; }
    bool HasContext() const override { return context_ != nullptr; }
    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    double DevicePixelRatio() const override { return ratio_; }
    int32_t PixelWidth() const override { return pixelWidth_; }
    int32_t PixelHeight() const override { return pixelHeight_; }
    double RefreshRateHz() const override { return 60.0; }
    void ClearBlack() override;
    void* GetProcAddress(const char* name) override;
    uint32_t FramebufferId() const override { return fbo_; }

    // What the window shows, in device pixels: rows top first, 4 bytes a
    // pixel (blue, green, red, alpha).
    std::vector<uint8_t> ReadWindow();
    // Makes MakeCurrent fail (a window that cannot draw) until cleared.
    bool failMakeCurrent = false;
    int swaps = 0;

private:
    HeadlessSurface() = default;
    void* context_ = nullptr;
    uint32_t fbo_ = 0, colour_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t pixelWidth_ = 0, pixelHeight_ = 0;
    double ratio_ = 1.0;
};

} // namespace gfx
