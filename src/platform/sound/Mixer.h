#pragma once
// The software mixer behind every device: the voices (one per buffer), their
// cursors and volumes, and the mix into 16-bit stereo output. One mutex
// guards everything; the output side (an audio callback, or a virtual clock)
// and the buffer operations take it.

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "platform/sound/SoundDevice.h"

namespace plat::sound {

struct MixVoice {
    std::vector<uint8_t> data;
    PcmFormat format;
    uint32_t blockAlign = 0;
    uint32_t frames = 0;
    // Play cursor in frames, 32.32 fixed point, and its advance per output frame.
    uint64_t position = 0;
    uint64_t step = 0;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    int32_t volume = 0;
    float gain = 1.0f;
    // The range handed out by Lock, committed by Unlock.
    std::vector<uint8_t> staging;
    uint32_t lockOffset = 0;
    uint32_t lockFirst = 0;
    uint32_t lockSecond = 0;
    bool locked = false;
};

class Mixer {
public:
    // The output is interleaved 16-bit stereo at the given rate.
    explicit Mixer(uint32_t outputRate);
    virtual ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    const PcmFormat& Output() const { return output_; }
    std::mutex& Mutex() { return mutex_; }

    // Mixes `frames` output frames and advances every playing voice.
    void Mix(int16_t* out, uint32_t frames);
    void MixLocked(int16_t* out, uint32_t frames);
    // Called with the mutex held before any voice is read or changed: a
    // mixer driven by a clock mixes up to the present here.
    virtual void CatchUpLocked() {}
    // Takes the mutex and catches up: what every operation on a voice does
    // first.
    std::unique_lock<std::mutex> LockCaughtUp()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        CatchUpLocked();
        return lock;
    }

    // With the mutex held.
    MixVoice* AddVoiceLocked(uint32_t bytes, const PcmFormat& format);
    void RemoveVoiceLocked(MixVoice* voice);
    void ForEachVoiceLocked(void (*fn)(MixVoice&));

    // 10^(volume / 2000); exactly 1 at 0 and exactly 0 at -10000.
    static float GainOf(int32_t hundredthsDb);

private:
    PcmFormat output_;
    std::mutex mutex_;
    std::list<MixVoice> voices_;
    std::vector<float> accumulator_;
};

} // namespace plat::sound
