#pragma once
// WAVE files in the compressed formats (Microsoft and IMA ADPCM, A-law,
// µ-law, GSM 6.10, MPEG Layer-3), made by the libraries' encoders: the fmt
// chunk with the fields and extra bytes of its format, a fact chunk, then
// the data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

// The interleaved samples coded in the format of the tag; empty when the
// libraries cannot write it. The last block is filled up with silence. The
// bit rate of MPEG Layer-3 is 64000 a channel unless one is given.
std::vector<uint8_t> EncodeWave(uint16_t formatTag, const std::vector<int16_t>& samples, int channels, int rate,
                                int64_t bitRate = 0);

// Where the data chunk of such a file begins, and its length.
struct WaveData {
    size_t offset = 0;
    size_t bytes = 0;
};
WaveData FindWaveData(const std::vector<uint8_t>& wave);

} // namespace support
