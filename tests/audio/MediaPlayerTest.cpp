// Files played from the game's folder: the file player's media files with
// their loop modes, volume and end, and the music tracks of the sound object
// with their silent start, repeat and fade-out; heard through the null
// device on a virtual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "AudioHarness.h"
#include "audio/MediaPlayer.h"
#include "support/AudioFixtures.h"
#include "support/MovieWriter.h"
#include "support/TempDir.h"

namespace {

constexpr int kRate = 22050;
// The tone's loudness at the default volume of -1000 (-10 dB).
constexpr double kHeard = 2000.0;

std::vector<uint8_t> ToneWav(double seconds)
{
    return support::EncodeMovie({.container = "wav",
                                 .videoCodec = "",
                                 .audioCodec = "pcm_s16le",
                                 .audioRate = kRate,
                                 .audioSeconds = seconds});
}

// Root mean square of the left channel over [fromMs, toMs) of what was heard.
double Loudness(const plat::sound::WavSink& sink, int fromMs, int toMs)
{
    double sum = 0;
    size_t n = 0;
    for (size_t f = static_cast<size_t>(fromMs) * sink.rate / 1000;
         f < static_cast<size_t>(toMs) * sink.rate / 1000 && 2 * f < sink.samples.size(); ++f, ++n)
        sum += std::pow(sink.samples[2 * f], 2);
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// A game folder with two tones, a sound object on the null device and a file
// player on the same output.
struct Rig {
    Rig()
    {
        dir.Write("tone.wav", ToneWav(0.5));
        dir.Write("Long.WAV", ToneWav(2.0));
        player.SetOutput(h.device);
    }

    // The game's loop, 10 ms a frame: before each, the decoder thread gets
    // the (real) time it would have to keep its sound ahead; then the clock
    // moves and `frame` runs with the time played so far.
    void PlayFrames(int ms, const std::function<plat::media::Movie*()>& movie, const std::function<void(int)>& frame)
    {
        for (int t = 10; t <= ms; t += 10) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (plat::media::Movie* m = movie()) {
                if (m->SoundReadyUntilMs() >= m->PositionMs() + 60 || std::chrono::steady_clock::now() > until) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            h.clock.Advance(10);
            frame(t);
        }
        h.device->CatchUp();
    }
    void PlayFiles(int ms, const std::function<void(int)>& frame)
    {
        PlayFrames(ms, [this] { return player.OpenFile(); }, frame);
    }
    void PlayMusic(int ms, const std::function<void(int)>& frame)
    {
        PlayFrames(ms, [this] { return h.sound.bgm.get(); }, frame);
    }

    support::TempDir dir;
    audiotest::Harness h{kRate};
    MediaPlayer player;
};

} // namespace

TEST(FilePlayer, OpenAndPlayAnswersZeroForWhatCannotPlay)
{
    Rig rig;
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
    rig.dir.Write("noise.bin", noise);
    // The archive leaves a refused name empty.
    rig.player.SetFileList({"tone.wav", "", "missing.wav", "noise.bin"}, rig.dir.Path());
    for (int32_t n : {-1, 4, 1, 2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rig.player.OpenAndPlay(n, 0, 0, 1024, 768), 0);
        EXPECT_EQ(rig.player.playing, 0);
        EXPECT_EQ(rig.player.OpenFile(), nullptr);
    }
    EXPECT_EQ(rig.player.OpenAndPlay(0, 0, 0, 1024, 768), 1);
    EXPECT_EQ(rig.player.playing, 1);
}

// A file ends by itself in every loop mode but 2, which repeats it until the
// executive closes it. (A mode outside 0 to 2 ends like 0: it would
// otherwise hold the script for good.)
TEST(FilePlayer, AFileEndsAndClosesItselfUnlessItRepeats)
{
    for (int32_t mode : {0, 1, 2, 7}) {
        SCOPED_TRACE(mode);
        Rig rig;
        rig.player.SetFileList({"tone.wav"}, rig.dir.Path());
        ASSERT_EQ(rig.player.OpenAndPlay(0, 0, 0, 1024, 768), 1);
        rig.player.SetLoopMode(mode);
        int endedAt = 0;
        rig.PlayFiles(800, [&](int t) {
            if (rig.player.PollEnd() == 1 && endedAt == 0) endedAt = t;
        });
        EXPECT_GT(Loudness(rig.h.sink, 20, 480), kHeard);
        if (mode == 2) {
            EXPECT_EQ(endedAt, 0);
            EXPECT_EQ(rig.player.playing, 1);
            EXPECT_GT(Loudness(rig.h.sink, 600, 780), kHeard);  // the second time round
            rig.player.Close();
        } else {
            EXPECT_GE(endedAt, 500);
            EXPECT_LE(endedAt, 560);
            EXPECT_EQ(rig.player.playing, 0);
            EXPECT_EQ(rig.player.loopMode, 0);
            EXPECT_EQ(rig.player.OpenFile(), nullptr);
            EXPECT_EQ(Loudness(rig.h.sink, 520, 800), 0.0);
        }
    }
}

TEST(FilePlayer, VolumeChangesWhilePlayingAndNamesIgnoreCase)
{
    Rig rig;
    rig.player.SetFileList({"long.wav"}, rig.dir.Path());  // "Long.WAV" on disk
    ASSERT_EQ(rig.player.OpenAndPlay(0, 0, 0, 1024, 768), 1);
    rig.PlayFiles(400, [&](int t) {
        if (t == 200) rig.player.SetVolume(-10000);
    });
    EXPECT_EQ(rig.player.volume, -10000);
    EXPECT_GT(Loudness(rig.h.sink, 20, 190), kHeard);
    EXPECT_EQ(Loudness(rig.h.sink, 215, 400), 0.0);
    // The volume is the player's: the next file starts at it.
    rig.player.Close();
    ASSERT_EQ(rig.player.OpenAndPlay(0, 0, 0, 1024, 768), 1);
    EXPECT_EQ(rig.player.OpenFile()->Volume(), -10000);
}

TEST(FilePlayer, AFileWithAPictureOffersItsFramesAndPlacement)
{
    Rig rig;
    rig.dir.Write("clip.mpg", support::EncodeMovie({}));
    rig.player.SetFileList({"clip.mpg"}, rig.dir.Path());
    ASSERT_EQ(rig.player.OpenAndPlay(0, 10, 20, 320, 240), 1);
    plat::media::Movie* file = rig.player.OpenFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(rig.player.VideoPlacement().left, 10);
    EXPECT_EQ(rig.player.VideoPlacement().height, 240);
    uint64_t serial = 0;
    plat::media::FrameView frame;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!file->NewFrame(serial, frame) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(frame.width, 160);
    // The size is known from the first picture on.
    EXPECT_EQ(file->Width(), 160);
}

// A music track starts silent and takes the music volume once it has begun
// to play; at its end it starts again, silent once more.
TEST(MusicFiles, ATrackStartsSilentThenPlaysAtTheMusicVolumeAndRepeats)
{
    Rig rig;
    Sound& sound = rig.h.sound;
    sound.SetBgmFileList({"tone.wav"}, rig.dir.Path());
    sound.StartBgm(0);
    ASSERT_TRUE(sound.bgm);
    EXPECT_EQ(sound.bgmPlaying, 1);
    EXPECT_EQ(sound.bgmNumber, 0);
    EXPECT_EQ(sound.bgm->Volume(), -10000);
    EXPECT_EQ(sound.bgmVolumeApplied, 0);
    int restartedAt = 0;
    rig.PlayMusic(900, [&](int t) {
        sound.Update();
        if (t > 10 && sound.bgmVolumeApplied == 0 && restartedAt == 0) restartedAt = t;
        if (t == 10) {
            EXPECT_EQ(sound.bgm->Volume(), -1000);
        }
    });
    EXPECT_GE(restartedAt, 500);
    EXPECT_LE(restartedAt, 560);
    EXPECT_EQ(sound.bgmPlaying, 1);
    EXPECT_GT(Loudness(rig.h.sink, 20, 480), kHeard);
    EXPECT_GT(Loudness(rig.h.sink, 600, 880), kHeard);
}

TEST(MusicFiles, NothingPlaysForANumberThatCannotPlay)
{
    Rig rig;
    Sound& sound = rig.h.sound;
    sound.SetBgmFileList({"tone.wav", "missing.wav"}, rig.dir.Path());
    sound.StartBgm(-1);
    EXPECT_EQ(sound.bgmNumber, -1);
    EXPECT_EQ(sound.OpenBgmFile(2), -1);
    sound.StartBgm(0);
    ASSERT_EQ(sound.bgmPlaying, 1);
    // A track that does not open stops the one before and is not taken for
    // playing (nor saved as playing).
    sound.StartBgm(1);
    EXPECT_EQ(sound.bgmNumber, 1);
    EXPECT_EQ(sound.bgmPlaying, 0);
    EXPECT_FALSE(sound.bgm);
    // The stop command's release.
    sound.StartBgm(0);
    sound.StopBgm();
    sound.ReleaseDirectShow();
    EXPECT_FALSE(sound.bgm);
}

// The fade-out loses 1 dB every 25 ms: from -1000 it reaches -5900 after 49
// steps and then stops; from near silence it stops at once.
TEST(MusicFiles, FadeOutLosesOneDecibelEvery25MillisecondsThenStops)
{
    for (int32_t from : {-1000, -9950}) {
        SCOPED_TRACE(from);
        Rig rig;
        Sound& sound = rig.h.sound;
        sound.SetBgmFileList({"long.wav"}, rig.dir.Path());
        sound.SetBgmVolume(from);
        sound.StartBgm(0);
        rig.PlayMusic(50, [&](int) {
            sound.Update();
        });
        ASSERT_EQ(sound.bgm->Volume(), from);
        // What the fade-out command does.
        sound.bgmFadeMs = 0;
        sound.bgmFadeVolume = sound.bgmVolume;
        sound.bgmNumber = -1;
        sound.FadeOutBgmStep(0);
        int steps = 0;
        int32_t lastVolume = 0;
        while (sound.bgmFading == 1 && steps < 100) {
            rig.h.clock.Advance(25);
            sound.FadeOutBgmStep(25);
            ++steps;
            if (sound.bgmFading == 1) lastVolume = sound.bgm->Volume();
        }
        if (from == -1000) {
            EXPECT_EQ(steps, 50);
            EXPECT_EQ(lastVolume, -5900);
        } else {
            EXPECT_LE(steps, 2);
        }
        EXPECT_FALSE(sound.bgm->Running());
        EXPECT_EQ(sound.bgmFadeSteps, 0);
    }
}

// With ducking on, a voice lowers the music track to the ducked volume at
// once, and its end (or a stop) gives the track its volume back.
TEST(MusicFiles, AVoiceLowersTheTrackAndItsEndGivesItsVolumeBack)
{
    Rig rig;
    Sound& sound = rig.h.sound;
    sound.duckSwitch = 1;
    sound.SetBgmFileList({"Long.WAV"}, rig.dir.Path());
    sound.StartBgm(0);
    rig.PlayMusic(50, [&](int) { sound.Update(); });
    ASSERT_EQ(sound.bgm->Volume(), -1000);

    const std::vector<uint8_t> voice =
        support::MakeWav(1, kRate, 16, support::PcmBytes(support::MakeTone(1, kRate, kRate / 5, 440.0)));
    ASSERT_EQ(rig.h.Load(Sound::kChannelVoice, voice), 1);
    sound.PlayVoice();
    EXPECT_EQ(sound.bgm->Volume(), -1900) << "lowered while the voice plays";
    rig.PlayMusic(400, [&](int) { sound.Update(); });
    EXPECT_EQ(sound.voicePlaying, 0);
    EXPECT_EQ(sound.bgm->Volume(), -1000) << "back at the voice's end";

    // A voice that starts while the track is still silent: the track comes
    // in at the ducked volume.
    sound.StartBgm(0);
    ASSERT_EQ(rig.h.Load(Sound::kChannelVoice, voice), 1);
    sound.PlayVoice();
    rig.PlayMusic(50, [&](int) { sound.Update(); });
    EXPECT_EQ(sound.bgm->Volume(), -1900);
}
