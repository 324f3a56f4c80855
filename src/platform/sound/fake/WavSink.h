#pragma once
// Records what a device would have played: interleaved 16-bit stereo frames.

#include <cstdint>
#include <vector>

namespace plat::sound {

class WavSink {
public:
    explicit WavSink(uint32_t rate = 44100) : rate(rate) {}

    void Write(const int16_t* frames, uint32_t count) { samples.insert(samples.end(), frames, frames + 2 * count); }
    uint64_t Frames() const { return samples.size() / 2; }

    uint32_t rate;
    std::vector<int16_t> samples;
};

} // namespace plat::sound
