// The movie player on its decoder thread, timed by a test clock: pictures
// show when their time comes, sound reaches the mixer, and looping, playing
// once, pausing, rewinding, the end event and damaged movies behave.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/media/Media.h"
#include "platform/media/fake/SyntheticMovie.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sound/fake/WavSink.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/MovieWriter.h"

using namespace plat::media;

namespace {

// The decoder runs on its own thread: a test waits for what it expects, up
// to a bound far beyond what the work needs.
template <typename Predicate> bool Eventually(Predicate done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One user of a movie: takes new frames and remembers the pattern number of
// the one it shows.
struct Viewer {
    Movie& movie;
    uint64_t serial = 0;
    int shown = -1;
    int32_t width = 0, height = 0;

    int Look()
    {
        FrameView v;
        if (movie.NewFrame(serial, v)) {
            shown = support::PatternFrame(v.bgra, v.pitch, v.width, v.height);
            width = v.width;
            height = v.height;
        }
        return shown;
    }
    bool Shows(int frame)
    {
        return Eventually([&] { return Look() == frame; });
    }
};

std::shared_ptr<const std::vector<uint8_t>> MpegMovie()
{
    static const auto bytes = std::make_shared<const std::vector<uint8_t>>(support::EncodeMovie({}));
    return bytes;
}

// Root mean square of the left channel over [fromMs, toMs) of the sink.
double Loudness(const plat::sound::WavSink& sink, int fromMs, int toMs)
{
    const size_t from = static_cast<size_t>(fromMs) * sink.rate / 1000, to = static_cast<size_t>(toMs) * sink.rate / 1000;
    double sum = 0;
    size_t n = 0;
    for (size_t f = from; f < to && 2 * f < sink.samples.size(); ++f, ++n) sum += std::pow(sink.samples[2 * f], 2);
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

class MovieTest : public ::testing::Test {
protected:
    // Frame n of the test movie shows from about 40 n ms (its sound leads by
    // a few milliseconds); the middle of its period is safe to look at.
    static uint32_t Middle(int frame) { return static_cast<uint32_t>(40 * frame + 25); }
    // Moves the clock to `ms` after the start in steps, letting the decoder
    // keep its sound ahead and show each picture, as in real time.
    void PlayTo(Viewer& viewer, uint32_t ms)
    {
        while (clock.now - start < ms) {
            Movie& m = viewer.movie;
            ASSERT_TRUE(Eventually([&] { return m.SoundReadyUntilMs() >= m.PositionMs() + 60; }));
            clock.Advance(std::min<uint32_t>(20, ms - (clock.now - start)));
            const int frame = std::min<int>(static_cast<int>((clock.now - start) / 40), 24);
            if ((clock.now - start) % 40 > 15) {
                ASSERT_TRUE(viewer.Shows(frame)) << "at " << clock.now - start;
            }
        }
    }

    plat::sys::FakeClock clock{1000};
    const uint32_t start = 1000;
};

} // namespace

TEST_F(MovieTest, PicturesFollowTheClockFromThePausedStart)
{
    auto movie = OpenMovie(MpegMovie(), {});
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->HasAudio());
    EXPECT_FALSE(movie->Running());
    Viewer viewer{*movie};
    // Opened paused: the first frame comes and the clock moves nothing. Its
    // size is the movie's.
    ASSERT_TRUE(viewer.Shows(0));
    EXPECT_EQ(viewer.width, 160);
    EXPECT_EQ(movie->Width(), 160);
    EXPECT_EQ(movie->Height(), 120);
    clock.Advance(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(viewer.Look(), 0);
    EXPECT_EQ(movie->PositionMs(), 0);

    clock.Set(start);
    movie->Run();
    clock.Advance(Middle(10));
    EXPECT_TRUE(viewer.Shows(10));
    clock.Advance(200);
    EXPECT_TRUE(viewer.Shows(15));
    EXPECT_EQ(movie->PositionMs(), Middle(15));
}

TEST_F(MovieTest, PlayOnceEndsWithOneEventAndKeepsTheLastFrame)
{
    std::atomic<int> notified{0};
    std::atomic<int32_t> notifiedId{0};
    auto movie = OpenMovie(MpegMovie(), {.id = 7, .loop = false, .notify = [&](int32_t id) {
                                             notifiedId = id;
                                             ++notified;
                                         }});
    ASSERT_TRUE(movie);
    Viewer viewer{*movie};
    movie->Run();
    clock.Advance(Middle(20));
    ASSERT_TRUE(viewer.Shows(20));
    Event event;
    EXPECT_FALSE(movie->TakeEvent(event));
    EXPECT_FALSE(movie->Ended());

    clock.Advance(2000);
    ASSERT_TRUE(Eventually([&] { return movie->Ended(); }));
    ASSERT_TRUE(movie->TakeEvent(event));
    EXPECT_EQ(event.movieId, 7);
    EXPECT_EQ(event.code, kEventComplete);
    EXPECT_FALSE(movie->TakeEvent(event));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(notifiedId, 7);
    EXPECT_EQ(viewer.Look(), 24);

    // Rewound and run, it plays again and ends again.
    movie->Rewind();
    EXPECT_FALSE(movie->Ended());
    EXPECT_TRUE(viewer.Shows(0));
    clock.Advance(Middle(3));
    EXPECT_TRUE(viewer.Shows(3));
    clock.Advance(2000);
    EXPECT_TRUE(Eventually([&] { return movie->TakeEvent(event); }));
    EXPECT_EQ(notified, 2);
}

TEST_F(MovieTest, LoopingStartsAgainWithoutAnEvent)
{
    auto movie = OpenMovie(MpegMovie(), {.id = 3});
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->Looping());
    Viewer viewer{*movie};
    movie->Run();
    clock.Advance(Middle(24));
    ASSERT_TRUE(viewer.Shows(24));
    // A pass lasts a second and a few milliseconds (the sound leads the
    // pictures): a second and five frames on, the next pass shows its fifth.
    clock.Set(start + 1000 + Middle(5));
    EXPECT_TRUE(Eventually([&] { return viewer.Look() >= 4 && viewer.Look() <= 6; }));
    Event event;
    EXPECT_FALSE(movie->TakeEvent(event));
    EXPECT_FALSE(movie->Ended());

    // Looping turned off, the pass under way is the last.
    movie->SetLooping(false);
    clock.Advance(3000);
    EXPECT_TRUE(Eventually([&] { return movie->Ended(); }));
}

TEST_F(MovieTest, PauseHoldsThePictureAndSilencesTheSound)
{
    plat::sound::WavSink sink;
    {
        plat::sound::NullSoundDevice device(clock, &sink);
        auto movie = OpenMovie(MpegMovie(), {.sound = &device});
        ASSERT_TRUE(movie);
        Viewer viewer{*movie};
        ASSERT_TRUE(viewer.Shows(0));
        movie->Run();
        PlayTo(viewer, 300);
        movie->Pause();
        EXPECT_FALSE(movie->Running());
        const int held = viewer.Look();
        for (int i = 0; i < 25; ++i) {
            clock.Advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(viewer.Look(), held);
        EXPECT_EQ(movie->PositionMs(), 300);
        movie->Run();
        clock.Advance(Middle(12) - 300);
        EXPECT_TRUE(viewer.Shows(12));
        device.CatchUp();
    }
    // Sound while playing, silence while paused (300 to 800 ms), sound again.
    EXPECT_GT(Loudness(sink, 50, 280), 5000.0);
    EXPECT_EQ(Loudness(sink, 305, 795), 0.0);
    EXPECT_GT(Loudness(sink, 820, 1000), 5000.0);
}

TEST_F(MovieTest, VolumeReachesTheMixer)
{
    plat::sound::WavSink sink;
    {
        plat::sound::NullSoundDevice device(clock, &sink);
        auto movie = OpenMovie(MpegMovie(), {.sound = &device, .volume = -10000});
        ASSERT_TRUE(movie);
        Viewer viewer{*movie};
        ASSERT_TRUE(viewer.Shows(0));
        movie->Run();
        PlayTo(viewer, 200);
        movie->SetVolume(0);
        movie->SetVolume(5);  // refused
        EXPECT_EQ(movie->Volume(), 0);
        PlayTo(viewer, 400);
        device.CatchUp();
    }
    EXPECT_EQ(Loudness(sink, 0, 200), 0.0);
    EXPECT_GT(Loudness(sink, 220, 400), 5000.0);
}

TEST_F(MovieTest, TwoUsersOfOneMovieBothGetEachFrame)
{
    auto movie = OpenMovie(MpegMovie(), {});
    ASSERT_TRUE(movie);
    Viewer first{*movie}, second{*movie};
    movie->Run();
    for (int frame : {2, 6, 11}) {
        clock.Set(start + Middle(frame));
        ASSERT_TRUE(first.Shows(frame));
        EXPECT_EQ(second.Look(), frame);
        EXPECT_EQ(second.serial, first.serial);
    }
}

TEST_F(MovieTest, StopGoesBackToTheStartAndWaits)
{
    auto movie = OpenMovie(MpegMovie(), {});
    ASSERT_TRUE(movie);
    Viewer viewer{*movie};
    movie->Run();
    clock.Advance(Middle(8));
    ASSERT_TRUE(viewer.Shows(8));
    movie->Stop();
    EXPECT_FALSE(movie->Running());
    EXPECT_TRUE(viewer.Shows(0));
    clock.Advance(400);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(viewer.Look(), 0);
}

// A damaged movie ends itself; it never stops the caller.
TEST_F(MovieTest, DamagedMoviesEndOnTheirOwn)
{
    const auto& movie = *MpegMovie();
    std::vector<uint8_t> noise(8000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    EXPECT_FALSE(OpenMovie(std::make_shared<const std::vector<uint8_t>>(noise), {}));
    EXPECT_FALSE(OpenMovie(std::make_shared<const std::vector<uint8_t>>(), {}));

    std::vector<uint8_t> garbled = movie;
    for (size_t i = 1024; i < garbled.size(); i += 61) garbled[i] ^= 0x5A;
    const std::vector<uint8_t> cases[] = {{movie.begin(), movie.begin() + static_cast<long>(movie.size() / 4)},
                                          garbled};
    for (const auto& bytes : cases) {
        auto damaged = OpenMovie(std::make_shared<const std::vector<uint8_t>>(bytes), {.loop = false});
        if (!damaged) continue;
        damaged->Run();
        clock.Advance(3000);
        EXPECT_TRUE(Eventually([&] { return damaged->Ended(); }));
        Event event;
        EXPECT_TRUE(damaged->TakeEvent(event));
    }
}

// The double gives the code above the media layer frames and an end without
// any decoding.
TEST_F(MovieTest, SyntheticMoviesFollowTheClockToo)
{
    InstallSyntheticMovies({.width = 8, .height = 4, .frames = 5, .frameMs = 100});
    int notified = 0;
    auto movie = OpenMovie(MpegMovie(), {.id = 9, .loop = false, .notify = [&](int32_t) { ++notified; }});
    InstallMovieFactory({});
    ASSERT_TRUE(movie);
    uint64_t serial = 0;
    FrameView view;
    ASSERT_TRUE(movie->NewFrame(serial, view));
    EXPECT_EQ(view.width, 8);
    const auto colour = [&] { return view.bgra[0] | view.bgra[1] << 8 | view.bgra[2] << 16 | view.bgra[3] << 24; };
    EXPECT_EQ(static_cast<uint32_t>(colour()), SyntheticMovie::ColourOf(0));
    movie->Run();
    clock.Advance(250);
    ASSERT_TRUE(movie->NewFrame(serial, view));
    EXPECT_EQ(static_cast<uint32_t>(colour()), SyntheticMovie::ColourOf(2));
    EXPECT_FALSE(movie->NewFrame(serial, view));
    clock.Advance(300);
    EXPECT_TRUE(movie->Ended());
    EXPECT_EQ(notified, 1);
    Event event;
    EXPECT_TRUE(movie->TakeEvent(event));
    EXPECT_EQ(event.movieId, 9);
}
