// Stream workers started, switched and stopped while they refill on their
// own; also built alone under ThreadSanitizer (tsan.cmake).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AudioHarness.h"
#include "support/AudioFixtures.h"

using audiotest::Harness;

namespace {

constexpr int kRate = 22050;

std::vector<uint8_t> MusicFile(double seconds, double hz, uint32_t loopStart = 0, uint32_t loopEnd = 0)
{
    const auto tone = support::MakeTone(2, kRate, static_cast<int>(seconds * kRate), hz);
    return support::MakeMusicFile(support::ScrambleOgg(support::EncodeOggVorbis(tone, 2, kRate)), loopStart, loopEnd);
}

} // namespace

TEST(StreamThreads, WorkersStartSwitchAndStopWhileTheyRefill)
{
    Harness h(kRate, 3);
    h.music = {MusicFile(1.0, 300.0), MusicFile(2.0, 400.0), MusicFile(2.0, 500.0, kRate / 4, kRate * 3 / 2)};
    const auto loader = h.Loader();
    // Timer calls on the virtual clock; the workers fill when woken or on
    // their own time-out, never from this thread.
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) {
            h.clock.Advance(100);
            h.sound.FadeStreams();
            h.sound.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    for (int round = 0; round < 3; ++round) {
        h.sound.PlayStreamLooped(0, 300, false, false, loader);
        steps(4);
        h.sound.PlayStreamLooped(1, -1, false, false, loader);
        steps(4);
        EXPECT_FALSE(h.Stream(0).HasWorker());
        h.sound.StopStreamFaded(300, false, false);
        h.sound.PlayStreamLooped(2, 500, false, false, loader);
        steps(6);
        EXPECT_FALSE(h.Stream(1).HasWorker());
        h.sound.PlayStreamOnce(0, loader);
        h.sound.PlayStreamLooped(1, 200, false, false, loader);
        steps(25);
        // The track played once ends when its worker has refilled past its
        // end; on a busy machine a worker can lag the virtual clock by many
        // steps, so keep stepping (boundedly) until it has caught up.
        for (int i = 0; i < 400 && h.sound.switchPending != 0; ++i) steps(1);
        EXPECT_EQ(h.sound.currentStream, 1);
        EXPECT_EQ(h.sound.switchPending, 0);
        h.sound.StopStream();
        steps(2);
        h.sound.ResumeBgm(loader);
        steps(3);
        h.sound.Store();
        h.sound.StopStreamFaded(0, false, false);
    }
    h.sound.PlayStreamLooped(2, 300, false, false, loader);
    steps(3);
    h.sound.StopAll();
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(h.Stream(k).HasWorker()) << k;
}

TEST(StreamThreads, ASoundDestroyedWhileItsStreamsPlayEndsItsWorkers)
{
    auto h = std::make_unique<Harness>(kRate, 2);
    h->music = {MusicFile(1.0, 300.0), MusicFile(1.0, 600.0)};
    h->sound.PlayStreamLooped(0, -1, false, false, h->Loader());
    h->sound.StopStreamFaded(2000, false, false);
    h->sound.PlayStreamLooped(1, 1000, false, false, h->Loader());
    for (int i = 0; i < 5; ++i) {
        h->clock.Advance(100);
        h->sound.FadeStreams();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(h->Stream(0).HasWorker());
    EXPECT_TRUE(h->Stream(1).HasWorker());
    h.reset();
}
