#pragma once
// The sound of a playing movie: one looping buffer of the mixer, one second
// long, written ahead of its play cursor by the decoder thread. Sound is
// placed by the movie's timeline: ring frame 0 plays at the timeline time
// given to Reset, so a piece that comes late is cut and a gap stays silent.
// Stretches not yet written are kept silent, so that a decoder that falls
// behind is heard as a pause, never as old sound going round again.
//
// Not thread-safe: the movie calls it under its own lock.

#include <cstdint>
#include <memory>

#include "platform/sound/SoundDevice.h"

namespace plat::media {

class SoundRing {
public:
    // Without a device, or when the mixer refuses the buffer, the ring stays
    // inactive and every operation does nothing.
    void Create(sound::Device* device, uint32_t rate, int32_t volume);
    bool Active() const { return buffer_ != nullptr; }
    uint32_t Rate() const { return rate_; }

    void Play();
    void Stop();
    void SetVolume(int32_t volume);
    // Silence everywhere and the cursor at the start; ring frame 0 belongs to
    // timeline time originMs.
    void Reset(int64_t originMs);

    // The ring frame of a timeline time, and back.
    int64_t FrameAt(double ms) const;
    int64_t MsAt(int64_t frame) const;
    // The timeline time up to which sound is written.
    int64_t WrittenUntilMs() const { return MsAt(written_); }
    // Frames written and not yet played at timeline time nowMs.
    int64_t FramesAhead(int64_t nowMs);
    // Writes interleaved stereo frames that belong at ring frame `at`, as far
    // as there is room; frames whose time has passed are dropped. Returns the
    // frames taken from the front (written or dropped).
    int64_t Write(const int16_t* samples, int64_t frames, int64_t at, int64_t nowMs);
    // Keeps the stretch beyond the written sound silent (Write does it too).
    void SilenceAhead(int64_t nowMs);

private:
    // Frames played so far: the cursor, unwrapped by the timeline's estimate.
    int64_t Played(int64_t nowMs);
    // Played(), with the written mark moved up to it after an underrun.
    int64_t CatchUp(int64_t nowMs);
    void WriteAt(int64_t frame, const int16_t* samples, int64_t count);
    void SilenceFrom(int64_t played);

    std::unique_ptr<sound::Buffer> buffer_;
    uint32_t rate_ = 44100;
    int64_t frames_ = 0;      // ring length
    int64_t originMs_ = 0;
    int64_t written_ = 0;     // ring frames written (unwrapped)
    int64_t silentUpTo_ = 0;  // ring frames beyond written_ already silenced
    bool playing_ = false;
};

} // namespace plat::media
