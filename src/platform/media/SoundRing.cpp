#include "platform/media/SoundRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat::media {
namespace {

constexpr uint32_t kBlock = 4;  // 16-bit stereo
// Room kept free behind the play cursor: a mixer that takes its sound in
// blocks may be reading there.
constexpr int64_t kGuardMs = 50;
// How far beyond the written sound the ring is kept silent.
constexpr int64_t kSilenceAheadMs = 400;

} // namespace

void SoundRing::Create(sound::Device* device, uint32_t rate, int32_t volume)
{
    buffer_.reset();
    rate_ = rate;
    frames_ = rate;
    if (!device || rate == 0) return;
    const sound::PcmFormat format{2, rate, 16};
    buffer_ = device->CreateBuffer(static_cast<uint32_t>(frames_) * kBlock, format);
    if (!buffer_) return;
    buffer_->SetVolume(volume);
    Reset(0);
}

void SoundRing::Play()
{
    playing_ = true;
    if (!buffer_) return;
    if (buffer_->Play(true) == sound::kErrBufferLost && buffer_->Restore() == sound::kOk) buffer_->Play(true);
}

void SoundRing::Stop()
{
    playing_ = false;
    if (buffer_) buffer_->Stop();
}

void SoundRing::SetVolume(int32_t volume)
{
    if (buffer_) buffer_->SetVolume(volume);
}

void SoundRing::Reset(int64_t originMs)
{
    originMs_ = originMs;
    written_ = 0;
    silentUpTo_ = 0;
    if (!buffer_) return;
    buffer_->Stop();
    sound::LockedRegion region;
    if (buffer_->Lock(0, 0, region, true) == sound::kOk) {
        std::memset(region.first, 0, region.firstBytes);
        buffer_->Unlock(region);
    }
    buffer_->SetCurrentPosition(0);
}

int64_t SoundRing::FrameAt(double ms) const
{
    return static_cast<int64_t>(std::llround((ms - static_cast<double>(originMs_)) * rate_ / 1000.0));
}

int64_t SoundRing::MsAt(int64_t frame) const { return originMs_ + frame * 1000 / rate_; }

int64_t SoundRing::Played(int64_t nowMs)
{
    // The cursor says where in the ring the mixer is; the timeline says which
    // lap. The nearest lap to the estimate is taken, so that a long wait
    // between two looks is not mistaken for no progress.
    const int64_t estimate = (nowMs - originMs_) * static_cast<int64_t>(rate_) / 1000;
    uint32_t cursor = 0;
    if (buffer_->GetCurrentPosition(cursor) != sound::kOk) return std::max<int64_t>(estimate, 0);
    const int64_t c = cursor / kBlock;
    const int64_t laps = static_cast<int64_t>(std::floor(static_cast<double>(estimate - c) / frames_ + 0.5));
    return std::max<int64_t>(c + laps * frames_, 0);
}

int64_t SoundRing::FramesAhead(int64_t nowMs)
{
    if (!buffer_) return 0;
    return std::max<int64_t>(written_ - Played(nowMs), 0);
}

int64_t SoundRing::Write(const int16_t* samples, int64_t frames, int64_t at, int64_t nowMs)
{
    if (!buffer_) return frames;
    const int64_t played = CatchUp(nowMs);
    int64_t taken = 0;
    if (at < written_) {
        taken = std::min(frames, written_ - at);
        at = written_;
    }
    const int64_t guard = kGuardMs * static_cast<int64_t>(rate_) / 1000;
    const int64_t limit = played + frames_ - guard;
    if (at > written_) {
        // A gap in the sound: silence up to the piece.
        const int64_t gapEnd = std::min(at, limit);
        if (gapEnd > written_) {
            const std::vector<int16_t> zeros(static_cast<size_t>(gapEnd - written_) * 2, 0);
            WriteAt(written_, zeros.data(), gapEnd - written_);
            written_ = gapEnd;
        }
        if (written_ < at) {
            SilenceFrom(played);
            return taken;
        }
    }
    const int64_t count = std::clamp<int64_t>(limit - written_, 0, frames - taken);
    if (count > 0) {
        WriteAt(written_, samples + taken * 2, count);
        written_ += count;
        taken += count;
    }
    SilenceFrom(played);
    return taken;
}

void SoundRing::WriteAt(int64_t frame, const int16_t* samples, int64_t count)
{
    sound::LockedRegion region;
    const uint32_t offset = static_cast<uint32_t>(frame % frames_) * kBlock;
    const int32_t r = buffer_->Lock(offset, static_cast<uint32_t>(count) * kBlock, region);
    if (r == sound::kErrBufferLost) {
        // The output was taken away and the buffer stopped: take it back and
        // go on (this piece is lost).
        if (buffer_->Restore() == sound::kOk && playing_) buffer_->Play(true);
        return;
    }
    if (r != sound::kOk) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    std::memcpy(region.first, bytes, region.firstBytes);
    if (region.second) std::memcpy(region.second, bytes + region.firstBytes, region.secondBytes);
    buffer_->Unlock(region);
}

void SoundRing::SilenceAhead(int64_t nowMs)
{
    if (buffer_) SilenceFrom(CatchUp(nowMs));
}

int64_t SoundRing::CatchUp(int64_t nowMs)
{
    const int64_t played = Played(nowMs);
    // Sound that fell behind the cursor is gone; the next starts at the cursor.
    if (written_ < played) {
        written_ = played;
        silentUpTo_ = std::max(silentUpTo_, played);
    }
    return played;
}

void SoundRing::SilenceFrom(int64_t played)
{
    const int64_t guard = kGuardMs * static_cast<int64_t>(rate_) / 1000;
    const int64_t target = std::min(written_ + kSilenceAheadMs * static_cast<int64_t>(rate_) / 1000,
                                    played + frames_ - guard);
    const int64_t from = std::max(written_, silentUpTo_);
    if (target <= from) return;
    const std::vector<int16_t> zeros(static_cast<size_t>(target - from) * 2, 0);
    WriteAt(from, zeros.data(), target - from);
    silentUpTo_ = target;
}

} // namespace plat::media
