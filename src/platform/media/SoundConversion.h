#pragma once
// The audio conversion service: the samples of a WAVE sound coded in one of
// the standard compressed formats (Microsoft ADPCM, IMA ADPCM, A-law, µ-law,
// GSM 6.10, MPEG Layer-3) converted to interleaved 16-bit PCM at the sound's
// own rate and channel count. The decoding libraries do it; they live in the
// decoder module (DecoderModule.h), opened at the first conversion as at the
// first movie.
//
// The fields and the data are outside input: the data is read only within
// the bytes given, the format's fields are checked before the libraries see
// them, and the converted samples are held to what so many coded bytes can
// plausibly give.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::media {

// The format tags the service converts.
inline constexpr uint16_t kWaveMsAdpcm = 0x0002;
inline constexpr uint16_t kWaveALaw = 0x0006;
inline constexpr uint16_t kWaveMuLaw = 0x0007;
inline constexpr uint16_t kWaveImaAdpcm = 0x0011;
inline constexpr uint16_t kWaveGsm610 = 0x0031;
inline constexpr uint16_t kWaveMpegLayer3 = 0x0055;

// A coded sound as its fmt chunk describes it, with its data.
struct CodedSound {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The format's own fields after the 18 bytes every fmt chunk shares.
    const uint8_t* extra = nullptr;
    size_t extraBytes = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
};

enum class ConversionFailure {
    kNone,
    kUnsupported,  // a format tag, or fields of one, that nothing converts
    kDamaged,      // the data does not decode
    kNoDecoder,    // the decoder module or its libraries cannot start
};

// The converted samples in place of what `pcm` held; empty for empty data.
// False when the sound cannot be converted; why, into *failure when given.
bool ConvertToPcm(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionFailure* failure = nullptr);

} // namespace plat::media
