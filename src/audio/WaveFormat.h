#pragma once
// A PCM wave format record: the parsed "fmt " chunk of a WAVE file, and the
// format of decoded samples handed to a sound buffer.

#include <cstdint>

struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The fmt chunk's length for a parsed header; 18 for decoded Ogg.
    uint16_t extraSize = 0;
};

constexpr uint16_t kWaveFormatPcm = 1;
