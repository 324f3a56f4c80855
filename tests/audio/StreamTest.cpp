/*
 * Checks the streamed music channels. Ogg Vorbis tracks are encoded in the test and wrapped by
 * MakeMusicFile, optionally with a loop start, loop end and loop-buffer length, then played
 * through Sound's stream calls. The sink is compared sample for sample with a full decode of the
 * same data. Each StreamChannel owns a buffer refilled half at a time by its worker, so fields the
 * worker may touch are read under ch.lock. Byte counts are stereo 16-bit, 4 bytes a frame, so a
 * 3-second buffer at 22050 Hz is 3*4*kRate bytes.
 */
#include <gtest/gtest.h>

#include "AudioHarness.h"
#include "support/AudioFixtures.h"
#include "support/HeapWatch.h"
#include "support/OggPages.h"

using audiotest::DecodeImage;
using audiotest::Harness;
using audiotest::Samples;

namespace {

constexpr int kRate = 22050;

// The encoded track and the samples a full decode gives, which is what the sink must hold.
struct Track {
    std::vector<uint8_t> ogg;
    std::vector<int16_t> pcm; // what the decoder gives, stereo
    size_t Frames() const { return pcm.size() / 2; }
};

// The reference comes from decoding the scrambled image. Tests play both plain and scrambled files
// against it, so the two must decode alike.
Track MakeTrack(double seconds, double hz)
{
    Track t;
    t.ogg = support::EncodeOggVorbis(
        support::MakeTone(2, kRate, static_cast<int>(seconds * kRate), hz), 2, kRate);
    const auto d = DecodeImage(support::ScrambleOgg(t.ogg));
    EXPECT_EQ(d.result, 1);
    t.pcm = Samples(d.pcm);
    return t;
}

// The first stereo frame from `at` where the sink differs from `expected`
// (frames), or -1.
int64_t FirstDifference(const Harness& h, size_t at, const std::vector<int16_t>& expected)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t s = 2 * at + i;
        if (s >= h.sink.samples.size()) return static_cast<int64_t>(i / 2);
        if (h.sink.samples[s] != expected[i]) return static_cast<int64_t>(i / 2);
    }
    return -1;
}

std::vector<int16_t> Frames(const std::vector<int16_t>& pcm, size_t from, size_t to)
{
    return std::vector<int16_t>(pcm.begin() + 2 * from, pcm.begin() + 2 * to);
}

// Frames beyond what was mixed count as silent.
bool Silent(const Harness& h, size_t from, size_t to)
{
    for (size_t s = 2 * from; s < 2 * to && s < h.sink.samples.size(); ++s)
        if (h.sink.samples[s] != 0) return false;
    return true;
}

// Answers 1, a volume the mixer refuses, when there is no buffer; read under the lock since the
// worker may replace the buffer.
int32_t BufferVolume(StreamChannel& ch)
{
    int32_t v = 1;
    std::lock_guard<std::mutex> guard(ch.lock);
    if (ch.buffer) ch.buffer->GetVolume(v);
    return v;
}

} // namespace

TEST(Stream, AWholeTrackRepeatsSeamlesslyFromItsStart)
{
    const Track a = MakeTrack(2.0, 300.0);
    Harness h(kRate, 1);
    // At volume 0 samples pass unchanged, so the sink can equal the decode exactly.
    h.sound.bgmVolume = 0;
    // Stored as it is, without scrambling.
    h.music = {support::MakeMusicFile(a.ogg)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    ASSERT_EQ(h.sound.currentStream, 0);
    // A 2-second track gets a 3-second buffer, at 4 bytes a stereo frame.
    EXPECT_EQ(h.Stream(0).bufferBytes, 3u * 4 * kRate);
    EXPECT_EQ(h.sound.streamBufferBytes, 3u * 4 * kRate);
    h.Run(7000);
    std::vector<int16_t> expected;
    while (expected.size() < 2u * 7 * kRate) expected.insert(expected.end(), a.pcm.begin(), a.pcm.end());
    expected.resize(2u * 7 * kRate);
    EXPECT_EQ(FirstDifference(h, 0, expected), -1);
}

TEST(Stream, ATrackOfAFewSamplesRepeatsSeamlessly)
{
    // Thirty milliseconds: the buffer holds a hundred of them, copies of one
    // decoded pass.
    const Track a = MakeTrack(0.03, 500.0);
    Harness h(kRate, 1);
    h.sound.bgmVolume = 0;
    h.music = {support::MakeMusicFile(a.ogg)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    ASSERT_EQ(h.Stream(0).run, 1);
    // Five seconds is about 166 passes, each joined to the next without a gap.
    h.Run(5000);
    std::vector<int16_t> expected;
    while (expected.size() < 2u * 5 * kRate) expected.insert(expected.end(), a.pcm.begin(), a.pcm.end());
    expected.resize(2u * 5 * kRate);
    EXPECT_EQ(FirstDifference(h, 0, expected), -1);
}

TEST(Stream, TheHalfThatHoldsThePlayCursorIsNeverRefilled)
{
    const Track a = MakeTrack(8.0, 300.0);
    Harness h(kRate, 1);
    h.music = {support::MakeMusicFile(support::ScrambleOgg(a.ogg))};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    StreamChannel& ch = h.Stream(0);
    const uint32_t half = ch.HalfBytes();
    // Half of a 3-second buffer: 1.5 s, 132300 bytes.
    ASSERT_EQ(half, 3u * 4 * kRate / 2);
    // The cursor is set by hand; the worker may look at it too.
    ch.buffer->Stop();
    struct Step {
        uint32_t cursor;
        int32_t halfIndex;
        uint32_t lockOffset;
    } steps[] = {{half - 4, 0, half}, {half, 1, 0}, {half, 1, 0}, {2 * half - 4, 1, 0}, {half - 4, 0, half},
                 {0, 0, half}, {half, 1, 0}};
    for (const Step& s : steps) {
        ch.buffer->SetCurrentPosition(s.cursor);
        ch.Service();
        std::lock_guard<std::mutex> guard(ch.lock);
        EXPECT_EQ(ch.halfIndex, s.halfIndex) << s.cursor;
        EXPECT_EQ(ch.lockOffset, s.lockOffset) << s.cursor;
    }
    // Three halves were written after the first buffer: the buffer now holds
    // the track from 4.5 s to 7.5 s, its later half in the first half.
    plat::sound::LockedRegion r;
    std::lock_guard<std::mutex> guard(ch.lock);
    ASSERT_EQ(ch.buffer->Lock(0, 0, r, true), plat::sound::kOk);
    const std::vector<uint8_t> held(r.first, r.first + r.firstBytes);
    ch.buffer->Unlock(r);
    const size_t halfFrames = half / 4;
    std::vector<int16_t> expected = Frames(a.pcm, 4 * halfFrames, 5 * halfFrames);
    const std::vector<int16_t> second = Frames(a.pcm, 3 * halfFrames, 4 * halfFrames);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(Samples(held), expected);
}

TEST(Stream, LoopPointsPlayTheIntroThenLoopWithoutASeam)
{
    const Track a = MakeTrack(3.0, 250.0);
    Harness h(kRate, 1);
    h.sound.bgmVolume = 0;
    // The loop runs from 0.5 s to 2.5 s, counted in frames.
    const uint32_t loopStart = kRate / 2, loopEnd = kRate * 5 / 2;
    // A loop buffer of half a second is raised to one second.
    h.music = {support::MakeMusicFile(support::ScrambleOgg(a.ogg), loopStart, loopEnd, kRate / 2)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    StreamChannel& ch = h.Stream(0);
    EXPECT_EQ(ch.loopMode, 1);
    EXPECT_EQ(ch.bufferBytes, 4u * kRate);
    // Loop points are kept in bytes, four a frame.
    EXPECT_EQ(ch.loopStart, 4u * loopStart);
    EXPECT_EQ(ch.loopEnd, 4u * loopEnd);
    h.Run(8000);
    // The intro plays up to the loop end, then 0.5 to 2.5 s repeats.
    std::vector<int16_t> expected = Frames(a.pcm, 0, loopEnd);
    const std::vector<int16_t> loop = Frames(a.pcm, loopStart, loopEnd);
    while (expected.size() < 2u * 8 * kRate) expected.insert(expected.end(), loop.begin(), loop.end());
    expected.resize(2u * 8 * kRate);
    EXPECT_EQ(FirstDifference(h, 0, expected), -1);
}

TEST(Stream, APlayOnceTrackHandsOverToTheQueuedOneAfterItHasBeenHeard)
{
    const Track b = MakeTrack(1.5, 400.0);
    for (double seconds : {2.0, 4.2}) {
        SCOPED_TRACE(seconds);
        const Track a = MakeTrack(seconds, 300.0);
        Harness h(kRate, 2);
        h.sound.bgmVolume = 0;
        h.music = {support::MakeMusicFile(support::ScrambleOgg(a.ogg)), support::MakeMusicFile(b.ogg)};
        h.sound.PlayStreamOnce(0, h.Loader());
        ASSERT_EQ(h.sound.switchPending, 1);
        // While track 0 plays once, track 1 is queued: its worker exists, but it does not run yet.
        h.sound.PlayStreamLooped(1, 1000, false, false, h.Loader());
        EXPECT_EQ(h.sound.nextStream, 1);
        EXPECT_TRUE(h.Stream(1).HasWorker());
        EXPECT_EQ(h.Stream(1).run, 0);

        // A save taken meanwhile holds the following track.
        h.sound.Store();
        const int32_t* fields = reinterpret_cast<const int32_t*>(h.sound.buffer.data);
        // With two streams the record holds 11 fields: stream 0's pair is clear, stream 1's is set
        // and the current index is 1.
        EXPECT_EQ(fields[6] + fields[7], 0);
        EXPECT_EQ(fields[8] + fields[9], 2);
        EXPECT_EQ(fields[10], 1);

        uint32_t switchedAt = 0;
        // Polled every 100 ms, so the switch may be seen up to a tenth of a second after the last
        // frame of a.
        for (uint32_t t = 100; t <= 8000 && !switchedAt; t += 100) {
            h.Run(100);
            if (h.sound.currentStream == 1) switchedAt = t;
        }
        ASSERT_NE(switchedAt, 0u);
        const size_t aFrames = a.Frames();
        EXPECT_GE(switchedAt * kRate / 1000, aFrames);
        EXPECT_LE(switchedAt * kRate / 1000, aFrames + kRate / 10);
        EXPECT_FALSE(h.Stream(0).HasWorker());
        EXPECT_EQ(h.sound.switchPending, 0);
        h.Run(1000);
        const size_t switchFrame = switchedAt * kRate / 1000;
        EXPECT_EQ(FirstDifference(h, 0, a.pcm), -1);
        // Between a's end and the switch nothing is heard, and b then starts at its first frame.
        EXPECT_TRUE(Silent(h, aFrames, switchFrame));
        EXPECT_EQ(FirstDifference(h, switchFrame, Frames(b.pcm, 0, kRate)), -1);
    }
}

TEST(Stream, FadeInsReachTheMusicVolumeExactly)
{
    const Track a = MakeTrack(2.0, 300.0);
    struct Case {
        int32_t bgm, fadeMs;
        bool skipping;
        // For a 2000 ms fade from -10000 to -1000, each 100 ms step adds 450, so one second in is
        // -5500 and the twentieth step ends on -1000. A fade of 0 starts silent and lands in one
        // step, while a negative fade or a skip starts at the volume with no steps.
        int32_t startVolume, afterOneSecond, stepsToEnd;
    } cases[] = {
        {-1000, 2000, false, -10000, -5500, 20},
        {0, 2000, false, -10000, -5000, 20},
        {-1000, 0, false, -10000, -1000, 1},
        {-1000, -1, false, -1000, -1000, 0},
        {-1000, -300, false, -1000, -1000, 0},
        {-1000, 2000, true, -1000, -1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeMs);
        Harness h(kRate, 1);
        h.sound.bgmVolume = c.bgm;
        h.music = {support::MakeMusicFile(a.ogg)};
        h.sound.PlayStreamLooped(0, c.fadeMs, false, c.skipping, h.Loader());
        StreamChannel& ch = h.Stream(0);
        EXPECT_EQ(BufferVolume(ch), c.startVolume);
        int steps = 0;
        // Capped at 100 steps, so a fade that never ends fails instead of hanging.
        while (ch.fadeStep != 0.0 && steps < 100) {
            h.Run(100);
            ++steps;
            if (steps == 10) {
                EXPECT_EQ(BufferVolume(ch), c.afterOneSecond);
            }
        }
        EXPECT_EQ(steps, c.stepsToEnd);
        EXPECT_EQ(ch.volume, c.bgm);
        EXPECT_EQ(BufferVolume(ch), c.bgm);
    }
}

TEST(Stream, FadeOutsStopTheStreamAtSilence)
{
    const Track a = MakeTrack(2.0, 300.0);
    struct Case {
        // Fades run in 100 ms steps: 2500 ms is still running at 2400 and stopped at 2500, and
        // 1999 lasts as long as 2000. A fade of 0, or skipping, stops at once.
        int32_t fadeMs;
        bool skipping;
        uint32_t runningAfter, stoppedAfter;
    } cases[] = {{2500, false, 2400, 2500}, {1999, false, 1900, 2000}, {500, false, 0, 100},
                 {0, false, 0, 0},         {2500, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fadeMs);
        Harness h(kRate, 1);
        h.music = {support::MakeMusicFile(a.ogg)};
        h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
        StreamChannel& ch = h.Stream(0);
        h.sound.StopStreamFaded(c.fadeMs, false, c.skipping);
        // The stop is recorded at once, while the sound may still be fading.
        EXPECT_EQ(h.sound.currentStream, -1);
        EXPECT_EQ(ch.keep, 0);
        EXPECT_EQ(ch.priority, StreamChannel::kPriorityLowest);
        if (c.runningAfter) {
            h.Run(c.runningAfter);
            EXPECT_EQ(ch.run, 1);
            EXPECT_TRUE(ch.HasWorker());
        }
        h.Run(c.stoppedAfter - c.runningAfter);
        EXPECT_EQ(ch.run, 0);
        EXPECT_FALSE(ch.HasWorker());
        EXPECT_EQ(ch.buffer, nullptr);
    }
}

TEST(Stream, TracksCrossFadeAndAFadingTrackIsTakenBack)
{
    const Track a = MakeTrack(2.0, 300.0);
    const Track b = MakeTrack(2.0, 450.0);
    Harness h(kRate, 2);
    h.music = {support::MakeMusicFile(a.ogg), support::MakeMusicFile(b.ogg, 100, 30000, 0)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    h.Run(500);
    // Stream 0 fades out over 2 s while stream 1 fades in over 2 s, so a second in both stand
    // halfway between -1000 and -10000.
    h.sound.StopStreamFaded(2000, false, false);
    h.sound.PlayStreamLooped(1, 2000, false, false, h.Loader());
    h.Run(1000);
    EXPECT_EQ(BufferVolume(h.Stream(0)), -5500);
    EXPECT_EQ(BufferVolume(h.Stream(1)), -5500);
    EXPECT_EQ(h.sound.currentStream, 1);

    // Asked for again while fading out, the first goes on where it is at the
    // music volume; the current one stops at once.
    const uint32_t mixedBefore = static_cast<uint32_t>(h.device->FramesMixed());
    h.sound.PlayStreamLooped(0, 2000, false, false, h.Loader());
    EXPECT_EQ(h.sound.currentStream, 0);
    EXPECT_EQ(h.Stream(0).keep, 1);
    EXPECT_EQ(h.Stream(0).fadeStep, 0.0);
    EXPECT_EQ(BufferVolume(h.Stream(0)), -1000);
    EXPECT_FALSE(h.Stream(1).HasWorker());
    uint32_t cursor = 0;
    h.Stream(0).buffer->GetCurrentPosition(cursor);
    // Stream 0 began with the mix and its 3-second buffer wraps with it, so its cursor in frames
    // is the frames mixed modulo the buffer: play went on where it was.
    EXPECT_EQ(cursor / 4, mixedBefore % (3 * kRate));
    h.Run(3000);
    EXPECT_EQ(h.Stream(0).run, 1);
    EXPECT_EQ(BufferVolume(h.Stream(0)), -1000);
}

TEST(Stream, AfterAVoiceTheMusicRisesBackInOneSecondAndEndsOnItsVolume)
{
    const Track a = MakeTrack(2.0, 300.0);
    for (int32_t bgm : {-1000, 0}) {
        SCOPED_TRACE(bgm);
        Harness h(kRate, 1);
        h.sound.bgmVolume = bgm;
        h.sound.UpdateDuckedBgmVolume();
        h.sound.duckSwitch = 1;
        h.music = {support::MakeMusicFile(a.ogg)};
        h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
        ASSERT_EQ(h.Load(Sound::kChannelVoice,
                         support::MakeWav(1, kRate, 16, support::PcmBytes(std::vector<int16_t>(kRate / 4, 100)))),
                  1);
        h.sound.PlayVoice();
        EXPECT_EQ(BufferVolume(h.Stream(0)), h.sound.duckedBgmVolume);
        // The 0.25 s voice has ended by 300 ms, which starts the rise.
        h.Run(300);
        EXPECT_EQ(h.sound.voicePlaying, 0);
        StreamChannel& ch = h.Stream(0);
        int steps = 0;
        while (ch.fadeStep != 0.0 && steps < 100) {
            h.Run(100);
            ++steps;
        }
        // Ten steps toward the volume (0 is aimed at as -1), then exactly on it.
        EXPECT_EQ(steps, 10);
        EXPECT_EQ(ch.volume, bgm);
        EXPECT_EQ(BufferVolume(ch), bgm);
    }
}

TEST(Stream, MusicOffAndOnRestartsTheTrackFromItsStart)
{
    const Track a = MakeTrack(2.0, 300.0);
    Harness h(kRate, 1);
    h.sound.bgmVolume = 0;
    h.music = {support::MakeMusicFile(a.ogg)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    h.Run(700);
    // StopStream turns the music switch off: the track stays current for ResumeBgm, but its worker
    // is gone.
    h.sound.StopStream();
    EXPECT_EQ(h.sound.musicSwitch, 0);
    EXPECT_EQ(h.sound.currentStream, 0);
    EXPECT_FALSE(h.Stream(0).HasWorker());
    h.Run(300);
    EXPECT_TRUE(Silent(h, 7 * kRate / 10, kRate));
    h.sound.ResumeBgm(h.Loader());
    EXPECT_EQ(h.Stream(0).run, 1);
    h.Run(1000);
    // Resumed at 1 s, the output from there is the track's first second.
    EXPECT_EQ(FirstDifference(h, kRate, Frames(a.pcm, 0, kRate)), -1);
}

TEST(Stream, ZeroTimerStepAndBrokenFilesAreHandled)
{
    const Track a = MakeTrack(2.0, 300.0);
    Harness h(kRate, 3);
    h.sound.fadeTimerStep = 0;
    std::vector<uint8_t> broken = support::MakeMusicFile(support::ScrambleOgg(a.ogg));
    broken.resize(broken.size() / 3);
    // The first file's loop points and loop-buffer length lie far past the track, the second is
    // cut to a third, and the third holds six bytes that are not a track.
    h.music = {support::MakeMusicFile(a.ogg, 0xFFFFFFF0u, 0xFFFFFFFFu, 0xFFFFFFFFu), broken,
               support::MakeMusicFile({'Q', 'u', 'e', 'n', 0, 0})};
    // Without a timer a fade-in starts at the music volume.
    h.sound.PlayStreamLooped(0, 2000, false, false, h.Loader());
    EXPECT_EQ(BufferVolume(h.Stream(0)), h.sound.bgmVolume);
    // Loop numbers beyond the track are kept inside it.
    EXPECT_LE(h.Stream(0).loopEnd, static_cast<uint32_t>(h.Stream(0).totalPcmBytes));
    EXPECT_LT(h.Stream(0).loopStart, h.Stream(0).loopEnd);
    h.Run(3000);
    // Without a timer FadeStreamsTo lands on its volume at once, and a faded stop ends the worker
    // at once.
    h.sound.FadeStreamsTo(-3000);
    EXPECT_EQ(BufferVolume(h.Stream(0)), -3000);
    h.sound.StopStreamFaded(2500, false, false);
    EXPECT_FALSE(h.Stream(0).HasWorker());

    h.sound.fadeTimerStep = 100;
    h.sound.PlayStreamLooped(1, -1, false, false, h.Loader());
    h.Run(4000);
    h.sound.PlayStreamLooped(2, -1, false, false, h.Loader());
    EXPECT_FALSE(h.Stream(2).HasWorker());
    EXPECT_EQ(h.Stream(2).run, 0);
}

TEST(Stream, AOneFrameLoopBufferAtOneFrameASecondTakesThreeFrames)
{
    // A mono track that declares one frame a second: its loop buffer of a
    // second cannot be cut into thirds, so it holds three frames.
    std::vector<uint8_t> ogg = support::EncodeOggVorbis(support::MakeTone(1, 8000, 8000, 300.0), 1, 8000);
    // One frame a second, mono: a second is one frame, 2 bytes.
    ASSERT_TRUE(support::SetOggRate(ogg, 1));
    for (uint32_t loopBuffer : {0u, 1u}) {
        Harness h(kRate, 1);
        h.music = {support::MakeMusicFile(ogg, 0, 4, loopBuffer)};
        h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
        StreamChannel& ch = h.Stream(0);
        ASSERT_EQ(ch.run, 1) << loopBuffer;
        // Three mono 16-bit frames make 6 bytes, for a loop buffer of 0 as for 1.
        EXPECT_EQ(ch.bufferBytes, 6u) << loopBuffer;
        h.Run(1000);
        h.sound.StopStreamFaded(0, false, false);
        EXPECT_FALSE(ch.HasWorker());
    }
}

TEST(Stream, TheLoopBufferComesFromTheDecodedTrackNotFromTheLengthTheFileDeclares)
{
    // Half a second in many short pages, the last claiming ten minutes, with
    // loop numbers that ask for all of it.
    std::vector<uint8_t> ogg =
        support::EncodeOggVorbis(support::MakeTone(2, kRate, kRate / 2, 300.0), 2, kRate, 0.3f, true);
    // The last page claims 600 s, 52,920,000 bytes of stereo frames.
    ASSERT_TRUE(support::SetOggLastGranule(ogg, 600ull * kRate));
    // The whole decode takes what the stream holds (its last packet is not
    // trimmed to the length declared).
    const auto whole = DecodeImage(support::ScrambleOgg(ogg));
    ASSERT_EQ(whole.result, 1);
    // Less than a second of decoded bytes, far from the length declared.
    ASSERT_LT(whole.pcm.size(), 4u * kRate);
    Harness h(kRate, 1);
    h.sound.bgmVolume = 0;
    h.music = {support::MakeMusicFile(ogg, 0, 0xFFFFFFFFu, 0xFFFFFFFFu)};
    const int64_t before = support::heap::LiveBytes();
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    StreamChannel& ch = h.Stream(0);
    ASSERT_EQ(ch.run, 1);
    // Shorter than a second, the track gets a buffer of one second.
    EXPECT_EQ(ch.bufferBytes, 4u * kRate);
    EXPECT_EQ(ch.loopEnd, whole.pcm.size());
    // Under 2 MiB of new heap, so nothing was sized from the declared ten minutes.
    EXPECT_LT(support::heap::LiveBytes() - before, 2 << 20);
    h.Run(1000);
    EXPECT_EQ(FirstDifference(h, 0, Samples(whole.pcm)), -1);
}

TEST(Stream, ALoopBufferHoldsAMinuteAtMost)
{
    // Three seconds of samples declared at 16 frames a second last 25
    // minutes; a loop buffer that asks for all of them gets one minute.
    std::vector<uint8_t> ogg = support::EncodeOggVorbis(support::MakeTone(1, 8000, 3 * 8000, 300.0), 1, 8000);
    ASSERT_TRUE(support::SetOggRate(ogg, 16));
    Harness h(kRate, 1);
    h.music = {support::MakeMusicFile(ogg, 0, 0xFFFFFFFFu, 0xFFFFFFFFu)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    StreamChannel& ch = h.Stream(0);
    ASSERT_EQ(ch.run, 1);
    // A minute at 16 frames a second, 2 bytes a mono frame: 1920 bytes.
    EXPECT_EQ(ch.bufferBytes, 60u * 16 * 2);
    // The loop end is every decoded sample: 24000 frames, 48000 bytes.
    EXPECT_EQ(ch.loopEnd, 3u * 8000 * 2);
}

TEST(Stream, AWholeTrackThatCannotBeDecodedIsNotSoughtBackInto)
{
    // Found by fuzzing: one bit of the codebooks flipped behind a checksum
    // that holds. The first read fails; seeking back to the start after it
    // left the library's decoder dividing by zero at its next read, so the
    // track is opened afresh instead.
    std::vector<uint8_t> ogg = support::EncodeOggVorbis(support::MakeTone(2, 8000, 4000, 440.0), 2, 8000, 0.1f, true);
    const std::vector<size_t> pages = support::OggPageOffsets(ogg);
    ASSERT_GT(pages.size(), 2u);
    // Byte 301 must lie within the second page, so a change in the encoder's layout fails here
    // rather than corrupting another page.
    ASSERT_TRUE(pages[1] < 301 && 301 < pages[2]);
    ogg[301] ^= 0x02;
    // The page's checksum is recomputed so the page is accepted and the flipped bit reaches the
    // decoder.
    support::SetOggPageChecksum(ogg, pages[1]);
    Harness h(kRate, 1);
    h.music = {support::MakeMusicFile(ogg)};
    h.sound.PlayStreamLooped(0, -1, false, false, h.Loader());
    h.Run(1000);
    h.sound.StopStreamFaded(0, false, false);
    // Passing means a second of play and a stop end the worker without a crash.
    EXPECT_FALSE(h.Stream(0).HasWorker());
}
