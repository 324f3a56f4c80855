/*
 * Drives a Mixer from a sys::Clock in place of an audio callback. ClockedMixer's catch-up runs
 * under the mutex before every buffer operation, mixes every frame due by the clock's present and
 * hands them to a WavSink when there is one.
 */
#include "platform/sound/fake/NullSoundDevice.h"

#include <algorithm>
#include <vector>

#include "platform/sound/Mixer.h"
#include "platform/sound/fake/WavSink.h"

namespace plat::sound {
namespace {

class ClockedMixer final : public Mixer {
public:
    ClockedMixer(sys::Clock& clock, WavSink* sink, uint32_t rate)
        : Mixer(rate), clock_(clock), sink_(sink), lastTick_(clock.TickCount())
    {
    }

    void CatchUpLocked() override
    {
        const uint32_t now = clock_.TickCount();
        // The difference is taken as signed, so a wrapped tick count still counts forward: a last
        // tick of 0xFFFFFFFB and a present of 5 give 10. A zero or backward difference leaves
        // lastTick_ unchanged.
        const int32_t delta = static_cast<int32_t>(now - lastTick_);
        if (delta <= 0) return;
        lastTick_ = now;
        elapsedMs_ += static_cast<uint64_t>(delta);
        // The frames due come from the total milliseconds, so no rounding is lost: 3 ms at 44100
        // Hz are 132 frames and 4 ms are 176.
        const uint64_t target = elapsedMs_ * Output().rate / 1000;
        while (framesMixed_ < target) {
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(target - framesMixed_, 4096));
            chunk_.resize(static_cast<size_t>(n) * 2);
            MixLocked(chunk_.data(), n);
            if (sink_) sink_->Write(chunk_.data(), n);
            framesMixed_ += n;
        }
    }

    uint64_t framesMixed_ = 0;

private:
    sys::Clock& clock_;
    WavSink* sink_;
    uint32_t lastTick_;
    uint64_t elapsedMs_ = 0;
    std::vector<int16_t> chunk_;
};

} // namespace

NullSoundDevice::NullSoundDevice(sys::Clock& clock, WavSink* sink, uint32_t outputRate)
    : Device(std::make_shared<ClockedMixer>(clock, sink, outputRate))
{
    // The sink records at the mixer's output rate.
    if (sink) sink->rate = mixer_->Output().rate;
}

void NullSoundDevice::CatchUp()
{
    std::lock_guard<std::mutex> guard(mixer_->Mutex());
    mixer_->CatchUpLocked();
}

void NullSoundDevice::LoseBuffers()
{
    std::lock_guard<std::mutex> guard(mixer_->Mutex());
    // Catching up first mixes what played before the loss while the voices are still playing.
    mixer_->CatchUpLocked();
    mixer_->ForEachVoiceLocked([](MixVoice& v) {
        v.lost = true;
        v.playing = false;
    });
}

uint64_t NullSoundDevice::FramesMixed() const
{
    std::lock_guard<std::mutex> guard(mixer_->Mutex());
    // The constructor always makes a ClockedMixer, so this cast holds.
    return static_cast<const ClockedMixer&>(*mixer_).framesMixed_;
}

} // namespace plat::sound
