#pragma once
// A sound device without sound hardware, driven by a clock (a virtual one in
// tests): before any buffer is read or changed it mixes everything that
// would have played up to the clock's present, into a WavSink when given.

#include <cstdint>
#include <memory>

#include "platform/sound/SoundDevice.h"
#include "platform/sys/Clock.h"

namespace plat::sound {

class WavSink;

class NullSoundDevice final : public Device {
public:
    explicit NullSoundDevice(sys::Clock& clock, WavSink* sink = nullptr, uint32_t outputRate = 44100);

    // Mixes up to the clock's present now.
    void CatchUp();
    // Marks every buffer lost, as when the output is taken away: lost buffers
    // stop, refuse Lock and Play, and report kStatusBufferLost until Restore.
    void LoseBuffers();
    // Output frames mixed so far.
    uint64_t FramesMixed() const;
};

} // namespace plat::sound
