// The libraries' movie player: two FrameReaders on the same bytes, one for
// the pictures and one for the sound, each on a decoder thread of its own, so
// that a picture slow to decode never starves the sound.
//
// The picture thread decodes a few pictures ahead (fewer when they are
// large) and passes over the ones whose time is gone without converting
// them; the sound thread keeps about a third of a second of sound written
// ahead into the sound ring, topping it up by a tenth in one go whenever it
// falls below. A picture is shown once the timeline reaches
// its time: it goes into `ready_` under the lock, and the UI thread swaps it
// into `front_` when it asks for a new frame, so neither copies while the
// other waits. Every thread looks at the clock when it takes the lock, so
// the UI sees the picture due and the end of the movie when their time
// comes, not when a decoder thread next wakes. A thread with nothing to
// decode sleeps until its next picture is due, its sound runs low or the
// movie's end comes; the UI thread's operations, and a picture shown, wake it
// sooner. The timeline runs by the installed clock while the movie runs and
// stands still while it pauses.
//
// The UI thread's operations change the shared state under the lock and wake
// the threads. A rewind clears everything decoded and counts up
// `generation_`; each thread then rewinds its reader, and whatever it was
// decoding meanwhile is dropped. Looping starts the next pass as soon as both
// readers have ended: `pass_` counts up and each thread rewinds its reader,
// so the next pass is decoded ahead like the rest.

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "platform/media/FrameReader.h"
#include "platform/media/Media.h"
#include "platform/media/SoundRing.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Clock.h"

namespace plat::media {
namespace {

constexpr size_t kMaxQueuedFrames = 3;
// Pictures decoded ahead take at most this much, but for one.
constexpr size_t kMaxQueuedFrameBytes = 16u << 20;
// Buffers of shown pictures kept for the next ones.
constexpr size_t kMaxSpareFrames = 2;
constexpr int64_t kSoundLeadMs = 300;
// Once the sound runs low, this much more is decoded in one go, so that the
// thread sleeps a tenth of a second between its turns rather than waking for
// every small piece.
constexpr int64_t kSoundTopUpMs = 100;
// Decoded sound waiting for room in the ring is not decoded further ahead.
constexpr int64_t kMaxQueuedSoundMs = 4000;
// The longest a thread sleeps before it looks at the clock again; it wakes
// sooner when its next picture is due or its sound runs low, and whenever
// the UI thread changes the movie or shows a picture. Far below the silence
// the ring keeps ahead of the sound written.
constexpr int64_t kMaxWaitMs = 100;
constexpr uint32_t kDefaultRate = 44100;

class DecodedMovie final : public Movie {
public:
    DecodedMovie(std::unique_ptr<FrameReader> pictures, std::unique_ptr<FrameReader> sound,
                 const MovieOptions& options, uint32_t rate);
    ~DecodedMovie() override;

    int32_t Width() const override { return width_.load(); }
    int32_t Height() const override { return height_.load(); }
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
        int32_t width = 0, height = 0;
        int64_t timeMs = 0;
    };
    struct SoundPiece {
        std::vector<int16_t> samples;
        int64_t at = 0;      // ring frame of the first sample
        int64_t taken = 0;   // frames already written or dropped
        int64_t Remaining() const { return static_cast<int64_t>(samples.size() / 2) - taken; }
    };
    using Lock = std::unique_lock<std::mutex>;

    enum class Kind { Picture, Sound };

    void ThreadMain(Kind kind);
    // Whether the pipeline needs the next piece of this kind decoded.
    bool WantsLocked(Kind kind, int64_t now);
    // How long a thread with nothing to decode sleeps.
    int64_t IdleWaitLocked(Kind kind, int64_t now);
    // Milliseconds of sound decoded ahead of the timeline.
    int64_t SoundAheadMsLocked(int64_t now);
    void WakeThreads();
    // One piece from the kind's reader, with the lock released meanwhile;
    // dropped when a rewind came in between. At the end of both streams a
    // looping movie starts its next pass.
    void DecodeStep(Lock& lock, Kind kind);
    void StartNextPassLocked();
    size_t QueuedFrameBytesLocked() const;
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

    // The size of the pictures decoded; 0 x 0 until the first.
    std::atomic<int32_t> width_{0};
    std::atomic<int32_t> height_{0};
    const bool hasVideo_;
    const bool hasAudio_;
    const int64_t frameMs_;
    const std::function<void(int32_t)> notify_;

    // Each the one thread's of its kind alone.
    std::unique_ptr<FrameReader> pictureReader_;
    std::unique_ptr<FrameReader> soundReader_;
    FrameReader::Picture picture_;
    FrameReader::Sound sound_;

    // Guarded by mutex_, up to front_.
    mutable std::mutex mutex_;
    // Each thread sleeps on its own, so that a picture shown wakes only the
    // thread that decodes the next one.
    std::condition_variable pictureWake_;
    std::condition_variable soundWake_;
    // Set by the UI thread.
    bool quit_ = false;
    bool running_ = false;
    bool looping_;
    int32_t volume_;
    uint64_t generation_ = 0;
    // Counts the passes of a looping movie.
    uint64_t pass_ = 0;
    uint32_t clockBase_ = 0;  // tick count at timeline 0, while running
    int64_t pausedAt_ = 0;    // timeline time, while paused
    // The decoder's pipeline.
    bool ended_ = false;
    bool picturesDone_;
    bool soundDone_;
    bool soundTopUp_ = false;  // decoding up to the lead and a top-up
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

    std::thread pictureThread_;
    std::thread soundThread_;
};

DecodedMovie::DecodedMovie(std::unique_ptr<FrameReader> pictures, std::unique_ptr<FrameReader> sound,
                           const MovieOptions& options, uint32_t rate)
    : Movie(options.id), hasVideo_(pictures != nullptr), hasAudio_(sound != nullptr),
      frameMs_(std::max<int64_t>(1, std::llround((pictures ? pictures->FrameDuration() : 0.04) * 1000.0))),
      notify_(options.notify), pictureReader_(std::move(pictures)), soundReader_(std::move(sound)),
      looping_(options.loop), volume_(std::clamp(options.volume, sound::kVolumeMin, sound::kVolumeMax)),
      picturesDone_(!hasVideo_), soundDone_(!hasAudio_)
{
    ring_.Create(hasAudio_ ? options.sound : nullptr, rate, volume_);
    if (hasVideo_) pictureThread_ = std::thread([this] { ThreadMain(Kind::Picture); });
    if (hasAudio_) soundThread_ = std::thread([this] { ThreadMain(Kind::Sound); });
}

DecodedMovie::~DecodedMovie()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
    }
    WakeThreads();
    for (std::thread* t : {&pictureThread_, &soundThread_})
        if (t->joinable()) t->join();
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
    WakeThreads();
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
    WakeThreads();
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
    WakeThreads();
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
    out = FrameView{front_.bgra.data(), front_.width, front_.height, front_.width * 4, frontSerial_, true};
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
    if (!frame.bgra.empty() && spare_.size() < kMaxSpareFrames) spare_.push_back(std::move(frame));
    frame = Frame{};
}

void DecodedMovie::ThreadMain(Kind kind)
{
    // Named, so that a profile or a look at the process tells them apart.
    pthread_setname_np(pthread_self(), kind == Kind::Picture ? "movie pictures" : "movie sound");
    FrameReader& reader = kind == Kind::Picture ? *pictureReader_ : *soundReader_;
    bool& done = kind == Kind::Picture ? picturesDone_ : soundDone_;
    Lock lock(mutex_);
    uint64_t seenGeneration = generation_, seenPass = pass_;
    while (!quit_) {
        if (seenGeneration != generation_ || seenPass != pass_) {
            seenGeneration = generation_;
            seenPass = pass_;
            lock.unlock();
            const bool reopened = reader.Rewind();
            lock.lock();
            // A source that no longer opens ends the stream where it is.
            if (!reopened && seenGeneration == generation_ && seenPass == pass_) done = true;
            continue;
        }
        if (CatchUpLocked(lock)) continue;
        const int64_t now = NowLocked();
        if (kind == Kind::Sound) FeedSoundLocked(now);
        if (WantsLocked(kind, now)) {
            DecodeStep(lock, kind);
            continue;
        }
        (kind == Kind::Picture ? pictureWake_ : soundWake_)
            .wait_for(lock, std::chrono::milliseconds(IdleWaitLocked(kind, now)));
    }
}

void DecodedMovie::DecodeStep(Lock& lock, Kind kind)
{
    const uint64_t generation = generation_;
    bool got = false;
    if (kind == Kind::Picture) {
        if (!spare_.empty() && picture_.bgra.empty()) {
            picture_.bgra = std::move(spare_.back().bgra);
            spare_.pop_back();
        }
        // A picture whose time has gone by a whole frame is passed over; the
        // first one of a pass is always shown.
        const double dropBefore = running_ && shownSinceRewind_
                                      ? static_cast<double>(NowLocked() - passStartMs_ - frameMs_) / 1000.0
                                      : -1.0;
        lock.unlock();
        got = pictureReader_->NextPicture(picture_, dropBefore);
    } else {
        lock.unlock();
        got = soundReader_->NextSound(sound_);
    }
    lock.lock();
    if (generation != generation_) return;
    if (got) {
        if (kind == Kind::Picture) AcceptPicture();
        else AcceptSound();
        return;
    }
    (kind == Kind::Picture ? picturesDone_ : soundDone_) = true;
    StartNextPassLocked();
}

void DecodedMovie::StartNextPassLocked()
{
    // Both streams must have ended: the pass's end is known only then. The
    // streams are undone again before the lock is let go, so that nobody
    // takes the gap for the end; each thread rewinds its reader.
    if (!picturesDone_ || !soundDone_ || !looping_ || !passHasOutput_) return;
    ++pass_;
    passStartMs_ = passEndMs_;
    picturesDone_ = !hasVideo_;
    soundDone_ = !hasAudio_;
    ResetPassLocked();
    WakeThreads();
}

size_t DecodedMovie::QueuedFrameBytesLocked() const
{
    size_t bytes = 0;
    for (const Frame& f : frames_) bytes += f.bgra.size();
    return bytes;
}

void DecodedMovie::AcceptPicture()
{
    Frame f;
    f.width = pictureReader_->Width();
    f.height = pictureReader_->Height();
    width_ = f.width;
    height_ = f.height;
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
    // Room in the queue: the next picture can be decoded.
    pictureWake_.notify_one();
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

void DecodedMovie::WakeThreads()
{
    pictureWake_.notify_all();
    soundWake_.notify_all();
}

int64_t DecodedMovie::SoundAheadMsLocked(int64_t now)
{
    // Without a ring the sound only measures the movie: it is decoded as
    // its time comes.
    return ring_.Active() ? ring_.FramesAhead(now) * 1000 / ring_.Rate() + QueuedSoundMsLocked() : soundEndMs_ - now;
}

int64_t DecodedMovie::IdleWaitLocked(Kind kind, int64_t now)
{
    // Paused, nothing changes until the UI thread says so.
    if (!running_) return kMaxWaitMs;
    int64_t wait = kMaxWaitMs;
    if (kind == Kind::Picture && !frames_.empty()) wait = frames_.front().timeMs - now;
    if (kind == Kind::Sound && !soundDone_) wait = SoundAheadMsLocked(now) - kSoundLeadMs + 1;
    // Everything decoded: the end comes when its time does.
    if (picturesDone_ && soundDone_) wait = std::min(wait, passEndMs_ - now);
    return std::clamp<int64_t>(wait, 1, kMaxWaitMs);
}

bool DecodedMovie::WantsLocked(Kind kind, int64_t now)
{
    if (kind == Kind::Sound) {
        if (soundDone_) return false;
        const int64_t aheadMs = SoundAheadMsLocked(now);
        if (aheadMs < kSoundLeadMs) soundTopUp_ = true;
        else if (aheadMs >= kSoundLeadMs + kSoundTopUpMs) soundTopUp_ = false;
        return soundTopUp_;
    }
    if (picturesDone_) return false;
    // Large pictures are decoded fewer ahead: what a movie holds follows
    // what it decodes.
    if (frames_.empty()) return true;
    return frames_.size() < kMaxQueuedFrames &&
           QueuedFrameBytesLocked() + frames_.back().bgra.size() <= kMaxQueuedFrameBytes;
}

} // namespace

std::unique_ptr<Movie> OpenDecodedMovie(const MediaSource& source, const MovieOptions& options, OpenFailure* failure)
{
    const uint32_t rate = options.sound ? options.sound->OutputFormat().rate : kDefaultRate;
    FrameReader::Config config;
    config.audioRate = rate == 0 ? kDefaultRate : rate;
    // The pictures and the sound each from a reader of their own.
    OpenFailure pictureFailure = OpenFailure::kUnplayable, soundFailure = OpenFailure::kUnplayable;
    std::unique_ptr<FrameReader> pictures;
    if (options.video) {
        config.video = true;
        config.audio = false;
        pictures = FrameReader::Open(source, config, &pictureFailure);
    }
    config.video = false;
    config.audio = true;
    std::unique_ptr<FrameReader> sound = FrameReader::Open(source, config, &soundFailure);
    if (!pictures && !sound) {
        if (failure)
            *failure = pictureFailure == OpenFailure::kLibrary || soundFailure == OpenFailure::kLibrary
                           ? OpenFailure::kLibrary
                           : OpenFailure::kUnplayable;
        return nullptr;
    }
    if (failure) *failure = OpenFailure::kNone;
    return std::make_unique<DecodedMovie>(std::move(pictures), std::move(sound), options, config.audioRate);
}

} // namespace plat::media
