/*
 * Checks the Sound object's static channels, voice ducking, volumes and save record through
 * audiotest::Harness, which joins a Sound to the null device, a fake clock and a WavSink. h.Load
 * puts a WAV image in a channel and answers 1 on success or 0 on failure, while h.Run moves the
 * clock and mixes. The helpers read back what the sink heard and each channel buffer's status and
 * volume. The save-record tests read Store's buffer as int32 fields. In order these are the
 * music's playing flag and number, the loop effect's number and switch, the background voice's
 * number and switch, a run and keep pair for each stream, and last the current stream index.
 */
#include <gtest/gtest.h>

#include "AudioHarness.h"
#include "support/AudioFixtures.h"

using audiotest::Harness;

namespace {

constexpr int kRate = 22050;

// A mono 16-bit WAV of kRate*ms/1000 frames, all equal to value.
std::vector<uint8_t> ConstantWav(int16_t value, int ms)
{
    return support::MakeWav(1, kRate, 16, support::PcmBytes(std::vector<int16_t>(kRate * ms / 1000, value)));
}

// Reads the left sample at ms; past what was mixed it answers 0, as silence would.
int16_t HeardAt(const Harness& h, uint32_t ms)
{
    const size_t frame = static_cast<size_t>(ms) * kRate / 1000;
    return frame < h.sink.Frames() ? h.sink.samples[2 * frame] : 0;
}

// An empty channel answers 0, as a stopped buffer does.
uint32_t StatusOf(Sound& s, int32_t channel)
{
    uint32_t status = 0;
    if (s.channelBuffers[channel]) s.channelBuffers[channel]->GetStatus(status);
    return status;
}

// Starts at 1, a volume the mixer refuses, so an empty channel never reads as a real volume.
int32_t VolumeOf(Sound& s, int32_t channel)
{
    int32_t v = 1;
    if (s.channelBuffers[channel]) s.channelBuffers[channel]->GetVolume(v);
    return v;
}

} // namespace

TEST(StaticChannels, AnEffectIsHeardAndANewOneCutsItButAFailedLoadDoesNot)
{
    Harness h;
    // At volume 0 the heard samples equal the file's, so the checks can be exact.
    h.sound.seVolume = 0;
    ASSERT_EQ(h.Load(Sound::kChannelSe, ConstantWav(1000, 1000)), 1);
    h.sound.PlaySe();
    EXPECT_EQ(h.sound.sePlaying, 1);
    h.Run(200);
    EXPECT_EQ(HeardAt(h, 150), 1000);

    // Four bytes that are not a whole WAV fail to load and leave the playing effect alone.
    EXPECT_EQ(h.Load(Sound::kChannelSe, {'R', 'I', 'F', 'F'}), 0);
    h.Run(200);
    EXPECT_EQ(HeardAt(h, 350), 1000);

    // A good load stops the effect before it, and the new one waits for PlaySe, so 550 ms is
    // silent.
    ASSERT_EQ(h.Load(Sound::kChannelSe, ConstantWav(2000, 1000)), 1);
    h.Run(200);
    EXPECT_EQ(HeardAt(h, 550), 0);
    h.sound.PlaySe();
    h.Run(200);
    EXPECT_EQ(HeardAt(h, 750), 2000);
    // The file image and the samples are given up once in the channel.
    EXPECT_EQ(h.sound.fileImage.data, nullptr);
    EXPECT_EQ(h.sound.pcm.data, nullptr);
}

TEST(StaticChannels, LoopingChannelsRestartWhenEndedButNotWhenLost)
{
    struct Case {
        int32_t channel;
        // The same checks run for both looping channels through member-function pointers.
        void (Sound::*play)();
        void (Sound::*restart)();
    } cases[] = {{Sound::kChannelLoopSe, &Sound::PlayLoopSe, &Sound::RestartLoopSeIfEnded},
                 {Sound::kChannelBgVoice, &Sound::PlayBgVoice, &Sound::RestartBgVoiceIfEnded}};
    for (const Case& c : cases) {
        Harness h;
        ASSERT_EQ(h.Load(c.channel, ConstantWav(500, 100)), 1);
        (h.sound.*c.play)();
        // At 50 ms the 100 ms sound is still playing, so the restart leaves it as it is.
        h.clock.Advance(50);
        (h.sound.*c.restart)();
        EXPECT_EQ(StatusOf(h.sound, c.channel), plat::sound::kStatusPlaying);
        h.clock.Advance(100);
        EXPECT_EQ(StatusOf(h.sound, c.channel), 0u);
        (h.sound.*c.restart)();
        EXPECT_EQ(StatusOf(h.sound, c.channel), plat::sound::kStatusPlaying);
        // A lost buffer is not restarted, and its status stays lost.
        h.device->LoseBuffers();
        (h.sound.*c.restart)();
        EXPECT_EQ(StatusOf(h.sound, c.channel), plat::sound::kStatusBufferLost);
    }
}

TEST(Voice, LowersTheLoopsWhilePlayingAndGivesThemBackAtItsEnd)
{
    Harness h;
    h.sound.loopSeVolume = -2000;
    h.sound.bgVoiceVolume = -1500;
    ASSERT_EQ(h.Load(Sound::kChannelLoopSe, ConstantWav(100, 500)), 1);
    h.sound.PlayLoopSe();
    h.sound.loopSeOn = 1;
    ASSERT_EQ(h.Load(Sound::kChannelBgVoice, ConstantWav(100, 500)), 1);
    h.sound.PlayBgVoice();
    h.sound.bgVoiceOn = 1;

    ASSERT_EQ(h.Load(Sound::kChannelVoice, ConstantWav(3000, 300)), 1);
    h.sound.PlayVoice();
    EXPECT_EQ(h.sound.voicePlaying, 1);
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelLoopSe), -3000);
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelBgVoice), -9000);
    // Playing it again before it ended lowers nothing again.
    h.sound.PlayVoice();
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelLoopSe), -3000);
    // The volume kept for giving back stays -2000, not the lowered -3000.
    EXPECT_EQ(h.sound.savedLoopSeVolume, -2000);
    EXPECT_EQ(h.sound.IsVoicePlaying(), 1);

    // The 300 ms voice is still playing at 200 ms and over by 400 ms, its buffer released.
    h.Run(200);
    EXPECT_EQ(h.sound.voicePlaying, 1);
    h.Run(200);
    EXPECT_EQ(h.sound.voicePlaying, 0);
    EXPECT_EQ(h.sound.channelBuffers[Sound::kChannelVoice], nullptr);
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelLoopSe), -2000);
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelBgVoice), -1500);
    EXPECT_EQ(h.sound.loopSeLowered, 0);
    EXPECT_EQ(h.sound.bgVoiceLowered, 0);

    // Stopping a voice gives them back as well.
    ASSERT_EQ(h.Load(Sound::kChannelVoice, ConstantWav(3000, 300)), 1);
    h.sound.voiceBlocksScript = 1;
    h.sound.PlayVoice();
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelBgVoice), -9000);
    h.sound.StopVoice();
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelLoopSe), -2000);
    EXPECT_EQ(VolumeOf(h.sound, Sound::kChannelBgVoice), -1500);
    // The stop also clears the flag that holds the script.
    EXPECT_EQ(h.sound.voiceBlocksScript, 0);
}

TEST(Voice, UpdateReportsAVoiceThatHasNoSound)
{
    Harness h;
    // With no voice flagged Update answers 0; flagged with no voice buffer behind it, it answers
    // 1.
    EXPECT_EQ(h.sound.Update(), 0);
    h.sound.voicePlaying = 1;
    EXPECT_EQ(h.sound.Update(), 1);
}

TEST(Sound, WithoutADeviceSoundsDecodeButNothingPlays)
{
    // The factory makes no device, so creation fails. It is cleared at once so it is not left for
    // other tests.
    plat::sound::InstallDeviceFactory([] { return std::unique_ptr<plat::sound::Device>(); });
    Sound sound;
    EXPECT_NE(sound.CreateDirectSound(nullptr), 0);
    plat::sound::InstallDeviceFactory(nullptr);
    EXPECT_FALSE(sound.HasDevice());
    audiotest::LoadImage(sound.fileImage, ConstantWav(1000, 100));
    EXPECT_EQ(sound.LoadChannel(Sound::kChannelVoice), 1);
    // 100 ms of mono 16-bit at 22050 Hz is 2205 frames, 4410 bytes; without a device the file
    // image is kept as well.
    EXPECT_EQ(sound.pcmLength, 2u * kRate / 10);
    EXPECT_NE(sound.fileImage.data, nullptr);
    sound.PlayVoice();
    EXPECT_EQ(sound.IsVoicePlaying(), 0);
    EXPECT_EQ(sound.Update(), 1);
    sound.SetStreams(1);
    EXPECT_EQ(sound.OpenStream(0), 0);
}

TEST(Volumes, MusicWhileAVoicePlaysIsTenPercentCloserToSilence)
{
    // The ducked volume moves a tenth of the way to -10000, truncated toward zero: -333 is 9667
    // from silence, less 966.7 gives -1299.7, kept as -1299.
    struct Case {
        int32_t bgm, ducked;
    } cases[] = {{-1000, -1900}, {0, -1000}, {-10000, -10000}, {-5000, -5500}, {-333, -1299}};
    Sound sound;
    EXPECT_EQ(sound.duckedBgmVolume, -1900);
    for (const Case& c : cases) {
        sound.bgmVolume = c.bgm;
        sound.UpdateDuckedBgmVolume();
        EXPECT_EQ(sound.duckedBgmVolume, c.ducked) << c.bgm;
    }
}

TEST(SaveRecord, StoresThePendingSwitchAsDone)
{
    // Three streams give a record of 13 fields: six for the tracks, a run and keep pair for each
    // stream, and the current index.
    Harness h(kRate, 3);
    h.sound.bgmPlaying = 1;
    h.sound.bgmNumber = 4;
    h.sound.loopSeNumber = 7;
    h.sound.loopSeOn = 1;
    h.sound.bgVoiceNumber = 8;
    h.sound.bgVoiceOn = 0;
    h.Stream(0).run = h.Stream(0).keep = 1;
    h.Stream(1).run = 1;
    h.sound.currentStream = 0;

    auto record = [&] {
        h.sound.Store();
        std::vector<int32_t> v(static_cast<size_t>(h.sound.buffer.size) / 4);
        std::memcpy(v.data(), h.sound.buffer.data, v.size() * 4);
        return v;
    };
    EXPECT_EQ(record(), (std::vector<int32_t>{1, 4, 7, 1, 8, 0, 1, 1, 1, 0, 0, 0, 0}));

    // Stream 0 plays to its end and stream 2 follows.
    h.Stream(0).endState = StreamChannel::kEndPlayOnce;
    // With stream 0 ending and stream 2 queued, the record saves 2 as running and current, so a
    // load resumes the queued track.
    h.sound.switchPending = 1;
    h.sound.nextStream = 2;
    EXPECT_EQ(record(), (std::vector<int32_t>{1, 4, 7, 1, 8, 0, 0, 0, 1, 0, 1, 1, 2}));
}

TEST(SaveRecord, RestoresWithThisProgramsStreamCountAndClearsFlagsOfIdleStreams)
{
    Harness h(kRate, 3);
    // Ten fields: the six track fields and the pairs of streams 0 and 1, with the third pair and
    // the current index missing.
    const std::vector<int32_t> fields{1, 5, 9, 1, 3, 1, 1, 1, 0, 1};
    h.sound.LoadRecord(reinterpret_cast<const uint8_t*>(fields.data()), static_cast<int32_t>(fields.size() * 4));
    h.sound.currentStream = 2;
    h.sound.Restore();
    // Track 5 is started again, but there is no such file: nothing plays.
    EXPECT_EQ(h.sound.bgmPlaying, 0);
    EXPECT_EQ(h.sound.bgmNumber, 5);
    EXPECT_EQ(h.sound.loopSeNumber, 9);
    EXPECT_EQ(h.sound.loopSeOn, 1);
    EXPECT_EQ(h.sound.bgVoiceNumber, 3);
    EXPECT_EQ(h.sound.bgVoiceOn, 1);
    // No stream holds a buffer: their flags stay clear. The record ends
    // inside the streams, so the current index keeps its value.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(h.Stream(k).run + h.Stream(k).keep, 0) << k;
    EXPECT_EQ(h.sound.currentStream, 2);

    // With the music switch off only the number is taken.
    h.sound.musicSwitch = 0;
    h.sound.bgmPlaying = 0;
    // Six fields, ending before the streams.
    const std::vector<int32_t> other{1, 6, -1, 0, -1, 0};
    h.sound.LoadRecord(reinterpret_cast<const uint8_t*>(other.data()), static_cast<int32_t>(other.size() * 4));
    h.sound.Restore();
    EXPECT_EQ(h.sound.bgmNumber, 6);
    EXPECT_EQ(h.sound.bgmPlaying, 1);
}

TEST(SaveRecord, WithTheMusicOffTheTrackTheGameRunsIsRecordedAsRunning)
{
    Harness h(kRate, 3);
    h.music = {support::DemoMusicLoop(), support::DemoMusicLoop(), support::DemoMusicLoop()};
    // The first stream the record marks as running (run and keep), and the
    // current index it records.
    auto recorded = [&] {
        h.sound.Store();
        std::vector<int32_t> v(static_cast<size_t>(h.sound.buffer.size) / 4);
        std::memcpy(v.data(), h.sound.buffer.data, v.size() * 4);
        int32_t running = -1;
        for (int32_t k = 0; k < 3 && running == -1; ++k)
            if (v[6 + 2 * k] == 1 && v[7 + 2 * k] == 1) running = k;
        return std::pair{running, v.back()};
    };
    // Read under the stream's lock, as the worker may change its run flag and buffer.
    auto playing = [&](int32_t k) {
        std::lock_guard<std::mutex> guard(h.Stream(k).lock);
        return h.Stream(k).run == 1 && h.Stream(k).buffer != nullptr;
    };

    // A record loaded with the music off: its track is the current one and
    // is saved as running, while its stream stays idle for the fades.
    h.sound.musicSwitch = 0;
    // Stream 1 is marked running and is the current index.
    const std::vector<int32_t> fields{0, -1, -1, 0, -1, 0, 0, 0, 1, 1, 0, 0, 1};
    h.sound.LoadRecord(reinterpret_cast<const uint8_t*>(fields.data()), static_cast<int32_t>(fields.size() * 4));
    h.sound.Restore();
    EXPECT_EQ(recorded(), (std::pair{1, 1}));
    EXPECT_EQ(h.Stream(1).run + h.Stream(1).keep, 0);
    // The track the script asks for in its place, with the music off.
    h.sound.PlayStreamLooped(2, -1, false, false, h.Loader());
    EXPECT_EQ(recorded(), (std::pair{2, 2}));
    EXPECT_FALSE(playing(2));
    // The music on: it plays; off again: it is still the game's track.
    h.sound.ResumeBgm(h.Loader());
    EXPECT_TRUE(playing(2));
    EXPECT_EQ(recorded(), (std::pair{2, 2}));
    h.sound.StopStream();
    EXPECT_FALSE(playing(2));
    EXPECT_EQ(recorded(), (std::pair{2, 2}));
    // Stopped by the script: no track runs.
    h.sound.StopStreamFaded(0, false, false);
    EXPECT_EQ(recorded(), (std::pair{-1, -1}));
}

TEST(SampleGameSounds, EffectsAndTheVoiceLoadAndTheMusicLoops)
{
    Harness h(kRate, 1);
    EXPECT_EQ(h.Load(Sound::kChannelSe, support::DemoChime()), 1);
    EXPECT_EQ(h.Load(Sound::kChannelSe2, support::DemoClick()), 1);
    EXPECT_EQ(h.Load(Sound::kChannelVoice, support::DemoVoice()), 1);
    h.music = {support::DemoMusicLoop()};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    // The demo music comes with loop points: mode 1, with its loop end eight seconds in, counted
    // at 4 bytes a stereo frame.
    EXPECT_EQ(h.Stream(0).loopMode, 1);
    EXPECT_EQ(h.Stream(0).loopEnd, 4u * 8 * kRate);
    h.Run(1000);
    EXPECT_EQ(h.Stream(0).run, 1);
}
