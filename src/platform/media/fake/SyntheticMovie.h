#pragma once
// A movie without a decoder or a thread, for tests of the code above the
// media layer: pictures of one colour each at a fixed rate, timed by the
// installed clock and worked out whenever the movie is asked something. Its
// end event is queued (and the notifier called, on the asking thread) the
// first time it is asked after its end.

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/media/Media.h"

namespace plat::media {

struct SyntheticMovieSpec {
    int32_t width = 64;
    int32_t height = 48;
    int32_t frames = 10;  // pictures in one pass
    int32_t frameMs = 40;
    bool hasAudio = false;
    bool openFails = false;     // every open answers null: nothing to play
    bool libraryFails = false;  // every open answers null: no player can start
};

class SyntheticMovie final : public Movie {
public:
    SyntheticMovie(const SyntheticMovieSpec& spec, const MovieOptions& options);

    // The colour of picture n of a pass as 0xAARRGGBB, alpha 255.
    static uint32_t ColourOf(int32_t n);

    int32_t Width() const override { return spec_.width; }
    int32_t Height() const override { return spec_.height; }
    bool HasAudio() const override { return spec_.hasAudio; }
    void Run() override;
    void Pause() override;
    void Stop() override;
    void Rewind() override;
    bool Running() const override { return running_; }
    void SetLooping(bool loop) override { looping_ = loop; }
    bool Looping() const override { return looping_; }
    void SetVolume(int32_t volume) override;
    int32_t Volume() const override { return volume_; }
    int64_t PositionMs() const override;
    bool Ended() override;
    int64_t SoundReadyUntilMs() const override { return INT64_MAX; }
    bool TakeEvent(Event& out) override;
    bool NewFrame(uint64_t& lastSerial, FrameView& out) override;

private:
    // Queues the end event once the timeline has passed the end.
    void CheckEnd() const;
    int64_t LengthMs() const { return static_cast<int64_t>(spec_.frames) * spec_.frameMs; }

    SyntheticMovieSpec spec_;
    MovieOptions options_;
    bool running_ = false;
    bool looping_;
    int32_t volume_;
    uint32_t clockBase_ = 0;
    int64_t pausedAt_ = 0;
    mutable bool ended_ = false;
    mutable std::vector<Event> events_;
    int64_t shownIndex_ = -1;
    uint64_t serial_ = 0;
    std::vector<uint8_t> pixels_;
};

// Every movie and media file opened from now on is synthetic; the
// libraries' factory comes back with InstallMovieFactory({}).
void InstallSyntheticMovies(const SyntheticMovieSpec& spec);

} // namespace plat::media
