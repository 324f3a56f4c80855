#pragma once
// The whole program on a window without a window that draws on Mesa's
// software renderer, a virtual clock and the null sound device: what the
// player sees is read back from the window after a frame.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/CPelwyneApp.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/media/Media.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/Skips.h"
#include "support/StartFailure.h"
#include "support/TempDir.h"

// Blue, green, red of a window pixel.
using Bgr = std::array<uint8_t, 3>;

class PixelGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock)); });
    }
    void TearDown() override
    {
        End();
        gfx::DrawWholeFrames(false);
        plat::sound::InstallDeviceFactory(nullptr);
        plat::media::InstallMovieFactory({});
    }

    // Writes the game and starts the program on it, a window of 1024 x 768.
    // False when it did not start: the test has then failed with the
    // start's messages, or been skipped where this machine has no OpenGL
    // 3.3 without a display.
    bool Start(const support::ArchiveFolder& folder)
    {
        End();
        folder.Write(game.Path());
        surface = gfx::HeadlessSurface::Create(1024, 768);
        if (!surface) {
            support::SkipWithout("OpenGL 3.3 without a display");
            return false;
        }
        plat::InstallWindowFactory([this] {
            auto w = std::make_unique<plat::FakeWindow>();
            w->drawOn = surface.get();
            window = w.get();
            return std::unique_ptr<plat::Window>(std::move(w));
        });
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        surface->MakeCurrent();
        if (app->StartUp() && app->executive.startupComplete == 1) return true;
        support::FailStart(window);
        return false;
    }
    // Ends the program, as the test's end does.
    void End()
    {
        if (surface) surface->MakeCurrent();
        app.reset();
    }

    // One main-loop pass, 20 ms after the last.
    void Frame()
    {
        clock.Advance(20);
        ASSERT_TRUE(app->RunOnePass());
    }
    // Passes until the condition holds after one; false when it does not
    // within the limit.
    template <typename Condition> bool FramesUntil(Condition done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (::testing::Test::HasFatalFailure()) return false;
            if (done()) return true;
        }
        return false;
    }

    // The window as the last frame left it, and one pixel of it.
    std::vector<uint8_t> Window() { return surface->ReadWindow(); }
    static Bgr PixelOf(const std::vector<uint8_t>& window, int32_t x, int32_t y)
    {
        const size_t at = (static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4;
        return {window[at], window[at + 1], window[at + 2]};
    }
    Bgr Pixel(int32_t x, int32_t y) { return PixelOf(Window(), x, y); }

    plat::sys::FakeClock clock{5000};
    support::TempDir game, dataHome;
    std::unique_ptr<gfx::HeadlessSurface> surface;
    plat::FakeWindow* window = nullptr;
    std::unique_ptr<CPelwyneApp> app;
};
