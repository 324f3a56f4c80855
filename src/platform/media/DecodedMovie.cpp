// The libraries' movie player: a FrameReader on a decoder thread of its own.
//
// The thread decodes a few pictures ahead and keeps about a third of a second
// of sound written ahead into the sound ring. A picture is shown once the
// timeline reaches its time: it goes into `ready_` under the lock, and the UI
// thread swaps it into `front_` when it asks for a new frame, so neither
// copies while the other waits. Both threads look at the clock when they
// take the lock, so the UI sees the picture due and the end of the movie
// when their time comes, not when the decoder thread next wakes. The
// timeline runs by the installed clock while the movie runs and stands still
// while it pauses.
//
// The UI thread's operations change the shared state under the lock and wake
// the thread. A rewind clears everything decoded and counts up `generation_`;
// the thread then rewinds its reader, and whatever it was decoding meanwhile
// is dropped. Looping starts the next pass as soon as the reader ends, so
// the next pass is decoded ahead like the rest.

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/media/FrameReader.h"
#include "platform/media/Media.h"
#include "platform/media/SoundRing.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Clock.h"

namespace plat::media {
namespace {

constexpr size_t kMaxQueuedFrames = 3;
constexpr int64_t kSoundLeadMs = 300;
// Decoded sound waiting for room in the ring is not decoded further ahead.
constexpr int64_t kMaxQueuedSoundMs = 4000;
// The longest the thread sleeps before it looks at the clock again.
constexpr int64_t kMaxWaitMs = 10;
constexpr uint32_t kDefaultRate = 44100;

class DecodedMovie final : public Movie {
public:
    DecodedMovie(std::unique_ptr<FrameReader> reader, const MovieOptions& options, uint32_t rate);
    ~DecodedMovie() override;

    int32_t Width() const override { return width_; }
    int32_t Height() const override { return height_; }
    bool HasAudio() const override { return hasAudio_; }
    void Run() override;
    void Pause() override;
    void Stop() override;
    void Rewind() override;
    bool Running() const override;
    void SetLooping(bool loop) override;
    bool Looping() const override;
    void SetVolume(int32_t volume) override;
    int32_t Volume() const override;
    int64_t PositionMs() const override;
    bool Ended() override;
    int64_t SoundReadyUntilMs() const override;
    bool TakeEvent(Event& out) override;
    bool NewFrame(uint64_t& lastSerial, FrameView& out) override;

private:
    struct Frame {
        std::vector<uint8_t> bgra;
        int64_t timeMs = 0;
    };
    struct SoundPiece {
        std::vector<int16_t> samples;
        int64_t at = 0;      // ring frame of the first sample
        int64_t taken = 0;   // frames already written or dropped
        int64_t Remaining() const { return static_cast<int64_t>(samples.size() / 2) - taken; }
    };
    using Lock = std::unique_lock<std::mutex>;

    enum class Want { Nothing, Picture, Sound };

    void ThreadMain();
    // What the pipeline needs decoded next.
    Want WantLocked(int64_t now);
    // One piece from the reader, with the lock released meanwhile; dropped
    // when a rewind came in between. At the end of both streams a looping
    // movie starts its next pass.
    void DecodeStep(Lock& lock, Want want);
    void AcceptPicture();
    void AcceptSound();
    // Shows the picture due at the clock and sees the end when its time has
    // come: whichever thread asks first, the decoder or the UI. True when
    // the movie has just ended (the notifier has been called, the lock
    // released meanwhile).
    bool CatchUpLocked(Lock& lock);
    void ShowDueFrameLocked(int64_t now);
    void FeedSoundLocked(int64_t now);
    int64_t QueuedSoundMsLocked() const;
    int64_t NowLocked() const;
    void ResetPassLocked();
    void RecycleLocked(Frame& frame);

    const int32_t width_;
    const int32_t height_;
    const bool hasVideo_;
    const bool hasAudio_;
    const int64_t frameMs_;
    const std::function<void(int32_t)> notify_;

    // The decoder thread's alone.
    std::unique_ptr<FrameReader> reader_;
    FrameReader::Picture picture_;
    FrameReader::Sound sound_;

    // Guarded by mutex_, up to front_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Set by the UI thread.
    bool quit_ = false;
    bool running_ = false;
    bool looping_;
    int32_t volume_;
    uint64_t generation_ = 0;
    uint32_t clockBase_ = 0;  // tick count at timeline 0, while running
    int64_t pausedAt_ = 0;    // timeline time, while paused
    // The decoder's pipeline.
    bool ended_ = false;
    bool picturesDone_;
    bool soundDone_;
    bool shownSinceRewind_ = false;
    bool passHasOutput_ = false;
    bool passHasSound_ = false;
    int64_t passStartMs_ = 0;
    int64_t passEndMs_ = 0;
    int64_t nextSoundFrame_ = 0;
    int64_t soundEndMs_ = 0;
    std::deque<Frame> frames_;
    std::vector<Frame> spare_;
    std::deque<SoundPiece> sounds_;
    SoundRing ring_;
    std::deque<Event> events_;
    Frame ready_;
    uint64_t readySerial_ = 0;
    // The UI thread's alone (swapped with ready_ under the lock).
    Frame front_;
    uint64_t frontSerial_ = 0;

    std::thread thread_;
};

DecodedMovie::DecodedMovie(std::unique_ptr<FrameReader> reader, const MovieOptions& options, uint32_t rate)
    : Movie(options.id), width_(reader->HasVideo() ? reader->Width() : 0),
      height_(reader->HasVideo() ? reader->Height() : 0), hasVideo_(reader->HasVideo()),
      hasAudio_(reader->HasAudio()),
      frameMs_(std::max<int64_t>(1, std::llround(reader->FrameDuration() * 1000.0))), notify_(options.notify),
      reader_(std::move(reader)), looping_(options.loop),
      volume_(std::clamp(options.volume, sound::kVolumeMin, sound::kVolumeMax)), picturesDone_(!hasVideo_),
      soundDone_(!hasAudio_)
{
    ring_.Create(hasAudio_ ? options.sound : nullptr, rate, volume_);
    thread_ = std::thread([this] { ThreadMain(); });
}

DecodedMovie::~DecodedMovie()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    ring_.Stop();
}

int64_t DecodedMovie::NowLocked() const
{
    if (!running_) return pausedAt_;
    return static_cast<int64_t>(static_cast<uint32_t>(sys::GetTickCount() - clockBase_));
}

void DecodedMovie::Run()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (running_) return;
        running_ = true;
        clockBase_ = sys::GetTickCount() - static_cast<uint32_t>(pausedAt_);
        if (!ended_) ring_.Play();
    }
    wake_.notify_all();
}

void DecodedMovie::Pause()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!running_) return;
        pausedAt_ = NowLocked();
        running_ = false;
        ring_.Stop();
    }
    wake_.notify_all();
}

void DecodedMovie::Stop()
{
    Pause();
    Rewind();
}

void DecodedMovie::Rewind()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++generation_;
        if (running_) clockBase_ = sys::GetTickCount();
        else pausedAt_ = 0;
        ended_ = false;
        shownSinceRewind_ = false;
        ResetPassLocked();
        passStartMs_ = passEndMs_ = nextSoundFrame_ = soundEndMs_ = 0;
        picturesDone_ = !hasVideo_;
        soundDone_ = !hasAudio_;
        for (Frame& f : frames_) RecycleLocked(f);
        frames_.clear();
        sounds_.clear();
        ring_.Reset(0);
        if (running_) ring_.Play();
    }
    wake_.notify_all();
}

void DecodedMovie::ResetPassLocked()
{
    passHasOutput_ = false;
    passHasSound_ = false;
}

bool DecodedMovie::Running() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return running_;
}

void DecodedMovie::SetLooping(bool loop)
{
    std::lock_guard<std::mutex> guard(mutex_);
    looping_ = loop;
}

bool DecodedMovie::Looping() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return looping_;
}

void DecodedMovie::SetVolume(int32_t volume)
{
    if (volume < sound::kVolumeMin || volume > sound::kVolumeMax) return;
    std::lock_guard<std::mutex> guard(mutex_);
    volume_ = volume;
    ring_.SetVolume(volume);
}

int32_t DecodedMovie::Volume() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return volume_;
}

int64_t DecodedMovie::PositionMs() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return NowLocked();
}

bool DecodedMovie::Ended()
{
    Lock lock(mutex_);
    CatchUpLocked(lock);
    return ended_;
}

int64_t DecodedMovie::SoundReadyUntilMs() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (soundDone_ && sounds_.empty()) return INT64_MAX;
    return ring_.Active() ? ring_.WrittenUntilMs() : soundEndMs_;
}

bool DecodedMovie::TakeEvent(Event& out)
{
    Lock lock(mutex_);
    CatchUpLocked(lock);
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
}

bool DecodedMovie::NewFrame(uint64_t& lastSerial, FrameView& out)
{
    {
        Lock lock(mutex_);
        CatchUpLocked(lock);
        if (readySerial_ != frontSerial_) {
            std::swap(ready_, front_);
            frontSerial_ = readySerial_;
        }
    }
    if (frontSerial_ == 0 || frontSerial_ == lastSerial) return false;
    out = FrameView{front_.bgra.data(), width_, height_, width_ * 4, frontSerial_};
    lastSerial = frontSerial_;
    return true;
}

bool DecodedMovie::CatchUpLocked(Lock& lock)
{
    const int64_t now = NowLocked();
    ShowDueFrameLocked(now);
    if (ended_ || !picturesDone_ || !soundDone_ || !frames_.empty() || now < passEndMs_) return false;
    ended_ = true;
    ring_.Stop();
    events_.push_back(Event{Id(), passHasOutput_ ? kEventComplete : kEventErrorAbort});
    if (notify_) {
        lock.unlock();
        notify_(Id());
        lock.lock();
    }
    return true;
}

void DecodedMovie::RecycleLocked(Frame& frame)
{
    if (!frame.bgra.empty()) spare_.push_back(std::move(frame));
}

void DecodedMovie::ThreadMain()
{
    Lock lock(mutex_);
    uint64_t seen = generation_;
    while (!quit_) {
        if (seen != generation_) {
            seen = generation_;
            lock.unlock();
            const bool reopened = reader_->Rewind();
            lock.lock();
            // A source that no longer opens ends the movie where it is.
            if (!reopened && seen == generation_) picturesDone_ = soundDone_ = true;
            continue;
        }
        if (CatchUpLocked(lock)) continue;
        const int64_t now = NowLocked();
        FeedSoundLocked(now);
        if (const Want want = WantLocked(now); want != Want::Nothing) {
            DecodeStep(lock, want);
            continue;
        }
        int64_t wait = kMaxWaitMs;
        if (running_ && !frames_.empty()) wait = std::clamp<int64_t>(frames_.front().timeMs - now, 1, kMaxWaitMs);
        wake_.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

void DecodedMovie::DecodeStep(Lock& lock, Want want)
{
    const uint64_t generation = generation_;
    if (!spare_.empty() && picture_.bgra.empty()) {
        picture_.bgra = std::move(spare_.back().bgra);
        spare_.pop_back();
    }
    lock.unlock();
    const bool got = want == Want::Picture ? reader_->NextPicture(picture_) : reader_->NextSound(sound_);
    lock.lock();
    if (generation != generation_) return;
    if (got) {
        if (want == Want::Picture) AcceptPicture();
        else AcceptSound();
        return;
    }
    bool& done = want == Want::Picture ? picturesDone_ : soundDone_;
    const bool otherDone = want == Want::Picture ? soundDone_ : picturesDone_;
    // The stream stays undone while the next pass opens, so that nobody takes
    // the gap for the end.
    if (!otherDone || !looping_ || !passHasOutput_) {
        done = true;
        return;
    }
    lock.unlock();
    const bool reopened = reader_->Rewind();
    lock.lock();
    if (generation != generation_) return;
    if (!reopened) {
        done = true;
        return;
    }
    // The next pass follows the end of this one.
    passStartMs_ = passEndMs_;
    picturesDone_ = !hasVideo_;
    soundDone_ = !hasAudio_;
    ResetPassLocked();
}

void DecodedMovie::AcceptPicture()
{
    Frame f;
    f.bgra = std::move(picture_.bgra);
    f.timeMs = passStartMs_ + std::llround(picture_.time * 1000.0);
    passEndMs_ = std::max(passEndMs_, f.timeMs + frameMs_);
    passHasOutput_ = true;
    frames_.push_back(std::move(f));
}

void DecodedMovie::AcceptSound()
{
    const int64_t count = static_cast<int64_t>(sound_.samples.size() / 2);
    if (count == 0) return;
    // A pass's sound starts at its first piece's time and then runs on
    // without gaps: a damaged time stamp cannot tear it apart.
    if (!passHasSound_) {
        nextSoundFrame_ = std::max(nextSoundFrame_, ring_.FrameAt(passStartMs_ + sound_.time * 1000.0));
        passHasSound_ = true;
    }
    SoundPiece piece;
    piece.at = nextSoundFrame_;
    nextSoundFrame_ += count;
    soundEndMs_ = ring_.MsAt(nextSoundFrame_);
    passEndMs_ = std::max(passEndMs_, soundEndMs_);
    passHasOutput_ = true;
    if (!ring_.Active()) return;
    piece.samples = std::move(sound_.samples);
    sounds_.push_back(std::move(piece));
}

void DecodedMovie::ShowDueFrameLocked(int64_t now)
{
    // The newest picture whose time has come is shown; older ones that were
    // never shown are passed over. The first picture after opening or a
    // rewind shows at once, so that a paused movie shows its beginning.
    size_t due = 0;
    while (due < frames_.size() && frames_[due].timeMs <= now) ++due;
    if (due == 0 && !frames_.empty() && !shownSinceRewind_) due = 1;
    if (due == 0) return;
    shownSinceRewind_ = true;
    for (size_t i = 0; i + 1 < due; ++i) RecycleLocked(frames_[i]);
    std::swap(ready_, frames_[due - 1]);
    RecycleLocked(frames_[due - 1]);
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(due));
    ++readySerial_;
}

void DecodedMovie::FeedSoundLocked(int64_t now)
{
    if (!ring_.Active() || ended_) return;
    while (!sounds_.empty()) {
        SoundPiece& p = sounds_.front();
        p.taken += ring_.Write(p.samples.data() + p.taken * 2, p.Remaining(), p.at + p.taken, now);
        if (p.Remaining() > 0) break;
        sounds_.pop_front();
    }
    if (sounds_.empty()) ring_.SilenceAhead(now);
}

int64_t DecodedMovie::QueuedSoundMsLocked() const
{
    int64_t frames = 0;
    for (const SoundPiece& p : sounds_) frames += p.Remaining();
    return frames * 1000 / ring_.Rate();
}

DecodedMovie::Want DecodedMovie::WantLocked(int64_t now)
{
    // Sound first: a gap in it is heard, a late picture hardly seen.
    if (!soundDone_) {
        const int64_t queuedMs = QueuedSoundMsLocked();
        // Without a ring the sound only measures the movie: it is decoded as
        // its time comes.
        const int64_t aheadMs = ring_.Active() ? ring_.FramesAhead(now) * 1000 / ring_.Rate() + queuedMs
                                               : soundEndMs_ - now;
        if (aheadMs < kSoundLeadMs) return Want::Sound;
    }
    if (!picturesDone_ && frames_.size() < kMaxQueuedFrames) return Want::Picture;
    return Want::Nothing;
}

} // namespace

std::unique_ptr<Movie> OpenDecodedMovie(const MediaSource& source, const MovieOptions& options, OpenFailure* failure)
{
    const uint32_t rate = options.sound ? options.sound->OutputFormat().rate : kDefaultRate;
    FrameReader::Config config;
    config.video = options.video;
    config.audioRate = rate == 0 ? kDefaultRate : rate;
    auto reader = FrameReader::Open(source, config, failure);
    if (!reader) return nullptr;
    if (failure) *failure = OpenFailure::kNone;
    return std::make_unique<DecodedMovie>(std::move(reader), options, config.audioRate);
}

} // namespace plat::media
