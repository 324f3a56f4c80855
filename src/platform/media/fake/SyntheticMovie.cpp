/*
 * Works the whole movie out from a tick clock. While running, the position is the ticks since
 * clockBase_; while paused, it is pausedAt_. Ended, TakeEvent and NewFrame each call CheckEnd
 * first, so the end is found by whichever query comes first after the timeline passes frames ×
 * frameMs. NewFrame raises a serial only when the picture index changes, and it fills its
 * one-colour buffer only for a caller whose serial differs.
 */
#include "platform/media/fake/SyntheticMovie.h"

#include <algorithm>

#include "platform/sys/Clock.h"

namespace plat::media {

SyntheticMovie::SyntheticMovie(const SyntheticMovieSpec& spec, const MovieOptions& options)
    : Movie(options.id), spec_(spec), options_(options), looping_(options.loop), volume_(options.volume)
{
    // A count or duration of zero would divide by zero in NewFrame, both in PositionMs() / frameMs
    // and in shown % frames.
    spec_.frames = std::max(spec_.frames, 1);
    spec_.frameMs = std::max(spec_.frameMs, 1);
    if (!options.video) spec_.width = spec_.height = 0;
}

uint32_t SyntheticMovie::ColourOf(int32_t n)
{
    const auto c = static_cast<uint32_t>(n);
    // Each channel wraps at 256. For n = 1 this gives red 60, green 150 and blue 230, which is
    // 0xFF3C96E6.
    return 0xFF000000u | ((c * 40u + 20u) & 0xFFu) << 16 | ((c * 90u + 60u) & 0xFFu) << 8 | ((255u - c * 25u) & 0xFFu);
}

void SyntheticMovie::Run()
{
    if (running_) return;
    running_ = true;
    // Backdating the base by the paused position lets PositionMs carry on from where Pause froze
    // it.
    clockBase_ = sys::GetTickCount() - static_cast<uint32_t>(pausedAt_);
}

void SyntheticMovie::Pause()
{
    if (!running_) return;
    pausedAt_ = PositionMs();
    running_ = false;
}

void SyntheticMovie::Stop()
{
    Pause();
    Rewind();
}

void SyntheticMovie::Rewind()
{
    if (running_) clockBase_ = sys::GetTickCount();
    else pausedAt_ = 0;
    ended_ = false;
    shownIndex_ = -1;
}

void SyntheticMovie::SetVolume(int32_t volume)
{
    if (volume >= -10000 && volume <= 0) volume_ = volume;
}

int64_t SyntheticMovie::PositionMs() const
{
    if (!running_) return pausedAt_;
    // The unsigned subtraction still gives the elapsed time after the tick counter wraps, as long
    // as less than 2^32 ms have passed.
    return static_cast<int64_t>(static_cast<uint32_t>(sys::GetTickCount() - clockBase_));
}

void SyntheticMovie::CheckEnd() const
{
    // A looping movie never ends. Because ended_ stays set, the event is queued once until Rewind
    // clears it.
    if (ended_ || looping_ || PositionMs() < LengthMs()) return;
    ended_ = true;
    events_.push_back(Event{Id(), kEventComplete});
    if (options_.notify) options_.notify(Id());
}

bool SyntheticMovie::Ended()
{
    CheckEnd();
    return ended_;
}

bool SyntheticMovie::TakeEvent(Event& out)
{
    CheckEnd();
    if (events_.empty()) return false;
    out = events_.front();
    events_.erase(events_.begin());
    return true;
}

bool SyntheticMovie::NewFrame(uint64_t& lastSerial, FrameView& out)
{
    CheckEnd();
    if (spec_.width <= 0 || spec_.height <= 0) return false;
    // For example, with frameMs 40, position 130 shows picture 3. After the end, the last picture
    // is held. While looping, the index keeps growing, and the % at the colour picks its place in
    // the pass.
    int64_t shown = PositionMs() / spec_.frameMs;
    if (ended_) shown = spec_.frames - 1;
    if (shown != shownIndex_) {
        shownIndex_ = shown;
        ++serial_;
    }
    // The caller passes the serial it last saw. If nothing changed, the buffer is not rebuilt.
    if (serial_ == lastSerial) return false;
    const uint32_t colour = ColourOf(static_cast<int32_t>(shown % spec_.frames));
    // The bytes are blue, green, red, alpha, with a stride of width × 4. The view points into
    // pixels_.
    pixels_.resize(static_cast<size_t>(spec_.width) * static_cast<size_t>(spec_.height) * 4);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = static_cast<uint8_t>(colour);
        pixels_[i + 1] = static_cast<uint8_t>(colour >> 8);
        pixels_[i + 2] = static_cast<uint8_t>(colour >> 16);
        pixels_[i + 3] = 0xFF;
    }
    out = FrameView{pixels_.data(), spec_.width, spec_.height, spec_.width * 4, serial_};
    lastSerial = serial_;
    return true;
}

void InstallSyntheticMovies(const SyntheticMovieSpec& spec)
{
    InstallMovieFactory([spec](const MediaSource&, const MovieOptions& options,
                               OpenFailure& failure) -> std::unique_ptr<Movie> {
        // Only libraryFails sets the failure; with openFails, the caller's value is left as it
        // was.
        if (spec.libraryFails) failure = OpenFailure::kLibrary;
        if (spec.openFails || spec.libraryFails) return nullptr;
        return std::make_unique<SyntheticMovie>(spec, options);
    });
}

} // namespace plat::media
