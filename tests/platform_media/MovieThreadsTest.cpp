// Decoder threads in real time: started, paused, resumed, rewound, looping
// and stopped while the UI thread takes their frames and their sound plays.
// Built a second time under ThreadSanitizer (tsan.cmake).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/media/Media.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/Clock.h"
#include "support/MovieWriter.h"

using namespace plat::media;
using Ms = std::chrono::milliseconds;

namespace {

std::shared_ptr<const std::vector<uint8_t>> ShortMovie()
{
    static const auto bytes =
        std::make_shared<const std::vector<uint8_t>>(support::EncodeMovie({.width = 64, .height = 48, .frames = 5}));
    return bytes;
}

volatile uint8_t lastByte = 0;

// The UI thread's part for a while: takes every movie's new frames.
int TakeFrames(std::vector<Movie*> movies, Ms duration)
{
    int taken = 0;
    std::vector<uint64_t> serials(movies.size(), 0);
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        for (size_t i = 0; i < movies.size(); ++i) {
            FrameView frame;
            if (movies[i]->NewFrame(serials[i], frame)) {
                // Read the frame's memory as the upload would.
                lastByte = frame.bgra[frame.pitch * (frame.height - 1)];
                ++taken;
            }
        }
        std::this_thread::sleep_for(Ms(2));
    }
    return taken;
}

} // namespace

TEST(MovieThreads, StartPauseResumeRewindAndStopWhileFramesAreTaken)
{
    plat::sound::NullSoundDevice device(plat::sys::SystemClock());
    std::atomic<int> ends{0};
    MovieOptions looping;
    looping.id = 1;
    looping.sound = &device;
    MovieOptions once = looping;
    once.id = 2;
    once.loop = false;
    once.notify = [&](int32_t) { ++ends; };
    auto a = OpenMovie(ShortMovie(), looping);
    auto b = OpenMovie(ShortMovie(), once);
    ASSERT_TRUE(a && b);
    a->Run();
    b->Run();
    EXPECT_GT(TakeFrames({a.get(), b.get()}, Ms(350)), 3);
    a->Pause();
    b->Rewind();
    TakeFrames({a.get(), b.get()}, Ms(50));
    a->SetVolume(-2000);
    a->Run();
    TakeFrames({a.get(), b.get()}, Ms(350));
    EXPECT_TRUE(a->Running());
    EXPECT_FALSE(a->Ended());
    EXPECT_GE(ends.load(), 1);
    a->Stop();
    b.reset();
    a.reset();
}

TEST(MovieThreads, ReleasingAtOnceNeverWaitsLong)
{
    for (int i = 0; i < 5; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        auto movie = OpenMovie(ShortMovie(), {});
        ASSERT_TRUE(movie);
        if (i % 2) movie->Run();
        movie.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    }
}
