// The file player's commands through the real tick and dispatcher: a played
// file holds the script until it ends (or a click cuts it short), its picture
// lies over the scene, the music fades out over the ticks and in the
// archive-animation mode, a history page's voice plays again; and the layer
// movies' host posts their events by id and reports what cannot play.
// Synthetic movies on the test clock stand in for the files.
#include "ScriptHarness.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "common/GraphEvents.h"
#include "platform/media/fake/SyntheticMovie.h"
#include "platform/sys/Log.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "support/ArchiveWriter.h"
#include "support/AudioFixtures.h"
#include "support/CompositorGame.h"
#include "support/MovieWriter.h"
#include "support/PictureWriter.h"
#include "support/CompositorAccess.h"
#include "support/ExecutiveAccess.h"
#include "support/TempDir.h"

using executive_access::Modes;

using compositor_access::ArchiveAnimationOf;
using executive_access::WaitsOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

support::Bytes Name(const char* s)
{
    support::Bytes b(s, s + std::strlen(s));
    b.push_back(0);
    return b;
}

// A game folder with one media file ("movie\op.mpg", a synthetic movie of
// ten 40 ms frames), one music file and one voice; a scene on the recording
// device; the sound on the null device.
class MovieCommands : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        plat::media::InstallSyntheticMovies({});
        support::ArchiveFolder folder = support::MinimalGame();
        folder.Add('i', Name("movie\\op.mpg"));
        folder.Add('h', Name("music\\theme.ogg"));
        folder.Add('j', support::DemoVoice());
        folder.AddMovie(support::Bytes{'m'});
        folder.Write(dir.Path());
        std::filesystem::create_directories(dir.File("movie"));
        std::filesystem::create_directories(dir.File("music"));
        dir.Write("movie/op.mpg", support::Bytes{'x'});
        dir.Write("music/theme.ogg", support::Bytes{'x'});
        ex.archive.OpenArchivesAndStartScript(dir.Path());
        ex.archive.ReadBgmFileNames();
        ex.archive.ReadMediaFileNames();
        ex.sound.SetBgmFileList(ex.archive.musicFileNames, dir.Path());
        ex.filePlayer.SetFileList(ex.archive.mediaFileNames, dir.Path());
        plat::sound::InstallDeviceFactory(
            [this] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock, nullptr)); });
        ex.sound.CreateDirectSound(nullptr);
        plat::sound::InstallDeviceFactory(nullptr);
        ex.filePlayer.SetOutput(ex.sound.device.get());
        UseFakeScene();
    }
    void TearDown() override
    {
        ex.ReleaseMovies();
        ex.sound.StopAll();
        plat::media::InstallMovieFactory({});
    }

    // Frames of 20 ms: the clock moves, the tick runs, the frames are taken.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(20);
            ex.Tick(&window, nullptr);
            ex.UpdateMovieFrames();
        }
    }
    // The frames until the variable holds 1; -1 when it does not within
    // the limit.
    int Until(int32_t variable, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (Var(variable) == 1) return i;
        }
        return -1;
    }

    support::TempDir dir;
};

constexpr int32_t kDone = 1;

// Plays media file 0 with the loop mode, then marks the variable.
ScriptWriter PlayThenMark(int32_t file, int32_t loopMode)
{
    ScriptWriter w;
    w.Command(Opcode::PlayMovie, {N(file), N(loopMode)});
    w.Command(Opcode::LetVariable, {A(kDone), N(1)});
    return w;
}

} // namespace

// The script waits while the file plays; a file that repeats (mode 2)
// waits for good. Its picture covers the game screen meanwhile.
TEST_F(MovieCommands, APlayedFileHoldsTheScriptUntilItEnds)
{
    Start(PlayThenMark(0, 0));
    Frames(1);
    EXPECT_EQ(WaitsOf(ex).filePlayerWaiting, 1);
    EXPECT_TRUE(ex.compositor.FilePictureShown());
    const int frames = Until(kDone, 100);
    EXPECT_GE(frames, 19) << "the file lasts 400 ms";
    EXPECT_LE(frames, 22);
    EXPECT_EQ(WaitsOf(ex).filePlayerWaiting, 0);
    EXPECT_FALSE(ex.filePlayer.OpenFile());
    EXPECT_FALSE(ex.compositor.FilePictureShown());

    Start(PlayThenMark(0, 2));
    ex.SetVariable(kDone, 0);
    EXPECT_EQ(Until(kDone, 100), -1) << "two seconds and it still repeats";
    EXPECT_TRUE(ex.filePlayer.OpenFile());
}

// Nothing plays for file -1, for a file beyond the list, or while skipping
// to unread text: the script goes on at once.
TEST_F(MovieCommands, NoFileNoWait)
{
    struct Case {
        int32_t file;
        int32_t skipToUnread;
    } cases[] = {{-1, 0}, {5, 0}, {0, 1}};
    for (const Case& k : cases) {
        ex.SetVariable(kDone, 0);
        Modes::SetSkipToUnread(ex.modes, k.skipToUnread);
        Start(PlayThenMark(k.file, 0));
        Frames(2);
        EXPECT_EQ(WaitsOf(ex).filePlayerWaiting, 0) << k.file;
        EXPECT_EQ(Var(kDone), 1) << k.file;
    }
}

// A click closes a file of loop mode 1 or 2 and lets the script go on; a
// file of mode 0 plays to its end whatever the reader does.
TEST_F(MovieCommands, AClickCutsShortOnlyFilesThatAllowIt)
{
    struct Case {
        int32_t loopMode;
        bool closed;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.loopMode);
        ex.SetVariable(kDone, 0);
        Start(PlayThenMark(0, k.loopMode));
        Frames(3);
        ex.OnLeftClick(500, 400);
        EXPECT_EQ(WaitsOf(ex).filePlayerWaiting, k.closed ? 0 : 1);
        EXPECT_EQ(ex.filePlayer.OpenFile() == nullptr, k.closed);
        Frames(2);
        EXPECT_EQ(Var(kDone), k.closed ? 1 : 0);
        ex.filePlayer.Close();
        WaitsOf(ex).filePlayerWaiting = 0;
    }
}

// Opcode 73 lowers the file player's music by 1 dB every 25 ms; the script
// waits until the music has stopped after 49 steps. While skipping the
// music stops at once.
TEST_F(MovieCommands, TheMusicFadesOutBeforeTheScriptGoesOn)
{
    // Eight seconds of music: it does not come round during the fade.
    plat::media::InstallSyntheticMovies({.frames = 200});
    ex.sound.bgmVolume = -1000;
    ScriptWriter w;
    w.Command(Opcode::PlayBgm, {N(0)});
    w.Command(Opcode::FadeOutBgm);
    w.Command(Opcode::LetVariable, {A(kDone), N(1)});
    Start(w);
    Frames(2);
    ASSERT_TRUE(ex.sound.bgm);
    EXPECT_EQ(ex.sound.bgm->Volume(), -1000) << "the music plays at its volume";
    EXPECT_EQ(ex.sound.bgmNumber, -1);
    EXPECT_EQ(ex.sound.bgmFading, 1);
    Frames(20);
    // 16 ms a frame for the fade: a step every other frame.
    EXPECT_EQ(ex.sound.bgm->Volume(), -2000);
    EXPECT_EQ(Var(kDone), 0);
    // The 50th step, 100 fade frames after the start, stops the music; the
    // next frame runs the script.
    const int frames = Until(kDone, 200);
    EXPECT_GE(frames, 78);
    EXPECT_LE(frames, 84);
    EXPECT_FALSE(ex.sound.bgm->Running());

    ScriptWriter s;
    s.Command(Opcode::PlayBgm, {N(0)});
    s.Command(Opcode::FadeOutBgm);
    Start(s);
    Frames(1);
    Modes::SetSkipToUnread(ex.modes, 1);
    Frames(1);
    Modes::SetSkipToUnread(ex.modes, 0);
    EXPECT_EQ(ex.sound.bgmPlaying, 0);
    EXPECT_FALSE(ex.sound.bgm) << "stopped and released at once";
}

// While an archive animation plays the tick does not run: its own step
// carries the music's fade-out on and starts a track that ended again.
TEST_F(MovieCommands, AnimationPlaybackKeepsTheMusicGoing)
{
    ex.sound.bgmVolume = -1000;
    ex.sound.StartBgm(0);
    ASSERT_TRUE(ex.sound.bgm);
    ex.archive.LoadArchiveAnimation(0, ArchiveAnimationOf(ex.compositor));
    ArchiveAnimationOf(ex.compositor).state = ArchiveAnimation::kPlaying;
    clock.Advance(500);
    EXPECT_TRUE(ex.sound.bgm->Ended()) << "400 ms, played once";
    ex.StepAnimationPlayback(0);
    EXPECT_FALSE(ex.sound.bgm->Ended());
    EXPECT_EQ(ex.sound.bgm->PositionMs(), 0) << "started again";

    ex.sound.bgm->SetVolume(-1000);
    ex.sound.bgmFadeMs = 0;
    ex.sound.FadeOutBgmStep(0);
    ex.frameClock.frameDelta = 30;
    ex.StepAnimationPlayback(0);
    EXPECT_EQ(ex.sound.bgm->Volume(), -1100);
}

// Opcode 99 plays the voice of the history page being browsed, with its
// speaker; not browsing, or with voices off, nothing plays.
TEST_F(MovieCommands, TheBrowsedPagesVoicePlaysAgain)
{
    CTextWin& t = ex.textWindow;
    t.history.AddPage("page", 20);
    t.history.AddVoice(0, 3);
    struct Case {
        int32_t browse;
        int32_t voiceSwitch;
        int32_t playing;
        int32_t skipped;
    } cases[] = {{-1, 1, 0, 0}, {0, 0, 0, 1}, {0, 1, 1, 0}};
    for (const Case& k : cases) {
        t.history.browseIndex = k.browse;
        ex.sound.voiceSwitch = k.voiceSwitch;
        ex.sound.voicePlaying = 0;
        ex.sound.voiceDeferred = 0;
        ScriptWriter w;
        w.Command(Opcode::PlayLineVoice);
        Start(w);
        Frames(1);
        EXPECT_EQ(ex.sound.voicePlaying, k.playing) << k.browse << " " << k.voiceSwitch;
        EXPECT_EQ(ex.sound.voiceDeferred, k.skipped);
    }
    EXPECT_EQ(ex.sound.lastVoiceSpeaker, 3);
}

// The history panel pauses the cached movies; leaving it, or the slot
// screen, runs them again.
TEST_F(MovieCommands, ScreenModesPauseTheCachedMoviesUntilTheyAreLeft)
{
    ASSERT_EQ(ex.archive.LoadMovie(0), 1);
    const auto movie = ex.archive.GetMovie(0);
    movie->SetPlayer(plat::media::OpenMovie(movie->Bytes(), {}));
    movie->Player()->Run();
    ex.OpOpenPanelScreen();
    EXPECT_FALSE(movie->Player()->Running());
    ex.LeavePanelAndReshowPopup();
    EXPECT_TRUE(movie->Player()->Running());

    SetCachedMoviesRunning(ex.archive, 0);
    ex.LeaveScreenMode();
    EXPECT_TRUE(movie->Player()->Running());
}

// The layer movies' host: events are posted to the window by movie id until
// the window is detached, and a player that cannot start is reported in a
// box captioned with the title.
TEST_F(MovieCommands, TheMovieHostPostsEventsByIdAndReportsFailures)
{
    ex.windowTitle = "Title";
    ex.movieHost.AttachWindow(&window);
    plat::media::OpenFailure failure{};
    auto movie = ex.movieHost.OpenMovie(std::make_shared<const std::vector<uint8_t>>(1, 0), 7, false, failure);
    ASSERT_TRUE(movie);
    movie->Run();
    clock.Advance(500);
    EXPECT_TRUE(movie->Ended());
    const auto posted = window.TakeQueue();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, kGraphNotifyMessage);
    EXPECT_EQ(posted[0].lParam, 7);

    ex.movieHost.ReportMovieFailure();
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "FFmpegの初期化に失敗しました");
    EXPECT_EQ(window.boxes[0].caption, "Title");
    EXPECT_EQ(window.boxes[0].style, plat::MB_OK);

    ex.movieHost.AttachWindow(nullptr);
    auto second = ex.movieHost.OpenMovie(std::make_shared<const std::vector<uint8_t>>(1, 0), 8, false, failure);
    second->Run();
    clock.Advance(500);
    EXPECT_TRUE(second->Ended());
    EXPECT_TRUE(window.TakeQueue().empty());
    ex.movieHost.ReportMovieFailure();
    EXPECT_EQ(window.boxes.size(), 1u);
}

namespace {

// The compositor's test game with three more layers, each showing a movie
// entry whose data plays nothing: random bytes, nothing at all, and an
// MPEG-1 stream whose packets after its start are noise (it opens and
// decodes nothing). The libraries' player plays them.
class DamagedMovieLayers : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        support::ArchiveFolder folder = support::CompositorGame();
        std::mt19937 random(7);
        support::Bytes noise(8192);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        const support::Bytes movie = support::EncodeMovie({});
        ASSERT_GT(movie.size(), 2048u);
        support::Bytes silent(movie.begin(), movie.begin() + 2048);
        silent.resize(movie.size(), 0x47);
        int32_t id = 0;
        for (const support::Bytes& entry : {noise, support::Bytes{}, silent}) {
            folder.Add('f', support::LayoutEntry({.movies = {id++}, .keys = {{0, 0, 5, 0}}}));
            folder.AddMovie(entry);
        }
        folder.Write(dir.Path());
        ex.archive.OpenArchives(dir.Path());
        UseFakeScene();
        ex.compositor.SetMovieHost(&ex.movieHost);
        ex.movieHost.AttachWindow(&window);
        plat::sys::SetLogSink([this](const std::string& text) {
            std::lock_guard<std::mutex> guard(logMutex);
            log.push_back(text);
        });
    }
    void TearDown() override
    {
        ex.ReleaseMovies();
        plat::sys::SetLogSink(nullptr);
    }
    size_t Logged()
    {
        std::lock_guard<std::mutex> guard(logMutex);
        return log.size();
    }

    support::TempDir dir;
    std::mutex logMutex;
    std::vector<std::string> log;
};

} // namespace

// A movie whose data is bad shows nothing and holds nothing up: no box, the
// script goes on, and each entry is noted once.
TEST_F(DamagedMovieLayers, ABadMovieIsSkippedAndNotedOnce)
{
    ScriptWriter w;
    for (int32_t layer : {4, 5, 6}) w.Layer({N(layer), N(1), N(0), N(1), N(0), N(0), N(0)});
    w.Command(Opcode::LetVariable, {A(kDone), N(1)});
    Start(w);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((Var(kDone) != 1 || Logged() < 3) && std::chrono::steady_clock::now() < until) {
        clock.Advance(16);
        ex.Tick(&window, nullptr);
        ex.UpdateMovieFrames();
        for (const auto& m : window.TakeQueue())
            if (m.message == kGraphNotifyMessage) ex.HandleMovieEvents(static_cast<int32_t>(m.lParam));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Var(kDone), 1);
    EXPECT_TRUE(window.boxes.empty()) << window.boxes[0].text;
    EXPECT_EQ(ex.running, 1);
    std::lock_guard<std::mutex> guard(logMutex);
    ASSERT_EQ(log.size(), 3u);
    for (int32_t entry : {0, 1, 2})
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) {
                                    return l.find("movie entry " + std::to_string(entry) + " ") != std::string::npos;
                                }),
                  1)
            << entry;
}
