// Games with movies played by the whole program on Mesa's software renderer:
// what the player sees is read back from the window after each frame.
#include <chrono>
#include <cstring>
#include <thread>

#include "PixelGame.h"
#include "platform/media/fake/SyntheticMovie.h"
#include "support/MovieWriter.h"
#include "support/ScriptWriter.h"

namespace {

using support::Bytes;
using support::N;

Bytes Name(const char* s)
{
    Bytes b(s, s + std::strlen(s));
    b.push_back(0);
    return b;
}

class MovieGame : public PixelGame {};

Bgr BgrOf(uint32_t argb) { return {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb >> 16)}; }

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
        if (!Start(FilePlayingGame(game, Bytes{'x'}))) return;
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
    if (!Start(FilePlayingGame(game, movie))) return;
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
