// Games with movies played by the whole program on Mesa's software renderer:
// what the player sees is read back from the window after each frame.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app/CPelwyneApp.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/HeadlessSurface.h"
#include "platform/media/fake/SyntheticMovie.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "platform/window/fake/FakeWindow.h"
#include "support/ArchiveWriter.h"
#include "support/MovieWriter.h"
#include "support/ScriptWriter.h"
#include "support/TempDir.h"

namespace {

using support::Bytes;
using support::N;

Bytes Name(const char* s)
{
    Bytes b(s, s + std::strlen(s));
    b.push_back(0);
    return b;
}

// Blue, green, red of a window pixel.
using Bgr = std::array<uint8_t, 3>;

Bgr BgrOf(uint32_t argb) { return {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb >> 16)}; }

class MovieGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock)); });
    }
    void TearDown() override
    {
        if (surface) surface->MakeCurrent();
        app.reset();
        gfx::DrawWholeFrames(false);
        plat::sound::InstallDeviceFactory(nullptr);
        plat::media::InstallMovieFactory({});
    }

    // Starts the program on the game; false when this machine has no
    // OpenGL 3.3 without a display.
    bool Start(const support::ArchiveFolder& folder)
    {
        folder.Write(game.Path());
        surface = gfx::HeadlessSurface::Create(1024, 768);
        if (!surface) return false;
        plat::InstallWindowFactory([this] {
            auto w = std::make_unique<plat::FakeWindow>();
            w->drawOn = surface.get();
            window = w.get();
            return std::unique_ptr<plat::Window>(std::move(w));
        });
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(game.Path());
        surface->MakeCurrent();
        EXPECT_TRUE(app->StartUp());
        return app->executive.startupComplete == 1;
    }

    void Frame()
    {
        clock.Advance(20);
        ASSERT_TRUE(app->RunOnePass());
    }
    // The window as the last frame left it.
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

// A game of 1024 x 768 whose start script plays media file 0 ("op.mpg",
// holding the bytes given) and then shows a line.
support::ArchiveFolder FilePlayingGame(const support::TempDir& dir, const Bytes& file)
{
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}});
    folder.Add('i', Name("op.mpg"));
    support::ScriptWriter script;
    script.Command(Opcode::PlayMovie, {N(0), N(0)});
    script.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    folder.AddScript(0, script.Bytes());
    dir.Write("op.mpg", file);
    return folder;
}

// The played file's picture covers the game area, frame after frame, and
// goes with the file; drawn whole or only where it changed.
TEST_F(MovieGame, APlayedFilesPictureCoversTheGameArea)
{
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole frames" : "partial frames");
        plat::media::InstallSyntheticMovies({});  // ten pictures of 40 ms, 64 x 48
        gfx::DrawWholeFrames(whole);
        if (!Start(FilePlayingGame(game, Bytes{'x'}))) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
        MainExecutive& ex = app->executive;
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_TRUE(ex.filePlayer.OpenFile());
        const plat::media::Movie& file = *ex.filePlayer.OpenFile();
        for (int i = 0; i < 15; ++i) {
            ASSERT_NO_FATAL_FAILURE(Frame());
            const auto shown = static_cast<int32_t>(file.PositionMs() / 40);
            if (shown >= 9) break;
            const Bgr colour = BgrOf(plat::media::SyntheticMovie::ColourOf(shown));
            const std::vector<uint8_t> shot = Window();
            for (const auto& [x, y] : {std::pair{512, 384}, std::pair{3, 3}, std::pair{1020, 764}})
                ASSERT_EQ(PixelOf(shot, x, y), colour) << "frame " << i << " at " << x << ", " << y;
        }
        for (int i = 0; i < 20 && ex.filePlayer.OpenFile(); ++i) ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_FALSE(ex.filePlayer.OpenFile());
        ASSERT_NO_FATAL_FAILURE(Frame());
        EXPECT_NE(Pixel(512, 384), BgrOf(plat::media::SyntheticMovie::ColourOf(9))) << "the picture went with the file";
        TearDown();
    }
}

// A real MPEG-1 file: its test pattern (red and green over blue and white)
// reaches the window the right way up.
TEST_F(MovieGame, AnMpegFilesPictureReachesTheWindow)
{
    support::MovieSpec spec;
    spec.frames = 50;
    const Bytes movie = support::EncodeMovie(spec);
    ASSERT_FALSE(movie.empty());
    if (!Start(FilePlayingGame(game, movie))) GTEST_SKIP() << "no OpenGL 3.3 without a display here";
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(app->executive.filePlayer.OpenFile());
    // The decoder thread's first picture, in real time.
    const auto red = [](const Bgr& p) { return p[2] > 200 && p[1] < 60 && p[0] < 60; };
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app->RunOnePass();
        seen = red(Pixel(100, 100));
    }
    ASSERT_TRUE(seen) << "the top left of the pattern is red";
    const std::vector<uint8_t> shot = Window();
    const Bgr green = PixelOf(shot, 900, 100), blue = PixelOf(shot, 100, 384);
    EXPECT_TRUE(green[1] > 200 && green[2] < 60) << int(green[0]) << " " << int(green[1]) << " " << int(green[2]);
    EXPECT_TRUE(blue[0] > 200 && blue[2] < 60) << int(blue[0]) << " " << int(blue[1]) << " " << int(blue[2]);
}

} // namespace
