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
// them, and the converted samples are held to the most that the data's
// blocks or frames can hold. A block or frame that does not decode is left
// out and the rest converted.

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    kDamaged,      // nothing of the data decodes
    kNoDecoder,    // the decoder module or its libraries cannot start
};

// Where the frames of MPEG audio data lie. A whole file as encoders write
// it may be the data: an ID3v2 tag before the frames (a 10-byte header
// "ID3", version, flags and a 28-bit size of seven bits a byte, then that
// many bytes, then a footer of 10 more when the flags say so) and an ID3v1
// tag after them (the last 128 bytes, from "TAG") hold no sound. A size
// that runs past the data is no tag's: those bytes are taken for frames.
struct MpegFrames {
    size_t offset = 0;
    size_t bytes = 0;
};
inline MpegFrames FindMpegFrames(const uint8_t* data, size_t bytes)
{
    constexpr size_t kId3v2HeaderBytes = 10;
    constexpr size_t kId3v2FooterBytes = 10;
    constexpr uint8_t kId3v2HasFooter = 0x10;
    constexpr size_t kId3v1Bytes = 128;
    MpegFrames frames{0, bytes};
    if (!data) return frames;
    const uint8_t* h = data;  // the ID3v2 header, if there is one
    if (bytes >= kId3v2HeaderBytes && std::memcmp(h, "ID3", 3) == 0 && h[3] != 0xFF && h[4] != 0xFF &&
        (h[6] | h[7] | h[8] | h[9]) < 0x80) {
        const size_t size = static_cast<size_t>(h[6]) << 21 | static_cast<size_t>(h[7]) << 14 |
                            static_cast<size_t>(h[8]) << 7 | h[9];
        const size_t tag = kId3v2HeaderBytes + size + (h[5] & kId3v2HasFooter ? kId3v2FooterBytes : 0);
        if (tag <= bytes) frames = {tag, bytes - tag};
    }
    if (frames.bytes >= kId3v1Bytes &&
        std::memcmp(data + frames.offset + frames.bytes - kId3v1Bytes, "TAG", 3) == 0)
        frames.bytes -= kId3v1Bytes;
    return frames;
}

// The ceiling of a conversion: the most sample frames (one sample a channel)
// that the sound's data can hold at the rate it is converted to; 0 for a tag
// the service does not convert. A conversion that reaches it is cut there.
// A frame of MPEG audio lasts its bytes times 8 over its bit rate, and no
// bit rate of its table is below 8000 bits a second (the decoder refuses
// frames of a free bit rate): a byte of the frames holds at most a
// millisecond of sound at whatever rate they have (a little more where a
// frame's length was rounded down, which a margin of 1/64 covers), and the
// tags around them hold none. Every other format's samples are counted from
// its whole blocks or frames.
inline uint64_t MostConvertedFrames(const CodedSound& sound)
{
    constexpr uint64_t kMpegMostMsPerByte = 1;
    constexpr uint64_t kMpegMarginDivisor = 64;
    // GSM 6.10 in the Microsoft layout: two frames of 160 samples a block.
    constexpr uint64_t kGsmSamplesPerBlock = 320;
    const uint64_t data = sound.dataBytes, block = sound.blockAlign, channels = sound.channels;
    if (channels == 0) return 0;
    uint64_t perBlock = 0;
    switch (sound.formatTag) {
    case kWaveMsAdpcm:
        // Two samples a channel in the block's header, two a byte after it.
        if (block >= 7 * channels) perBlock = 2 + (block - 7 * channels) * 2 / channels;
        break;
    case kWaveImaAdpcm: {
        // One sample a channel in the header; 2 to 5 bits a sample after it.
        const uint64_t bits = sound.bitsPerSample < 2 ? 2 : sound.bitsPerSample > 5 ? 5 : sound.bitsPerSample;
        if (block >= 4 * channels) perBlock = 1 + (block - 4 * channels) * 8 / (bits * channels);
        break;
    }
    case kWaveGsm610: perBlock = kGsmSamplesPerBlock; break;
    case kWaveALaw:
    case kWaveMuLaw: return data / channels;
    case kWaveMpegLayer3: {
        const uint64_t ms = FindMpegFrames(sound.data, sound.dataBytes).bytes * kMpegMostMsPerByte;
        return (ms + ms / kMpegMarginDivisor) * sound.samplesPerSec / 1000;
    }
    default: break;
    }
    return block ? data / block * perBlock : 0;
}

// How a conversion went.
struct ConversionReport {
    ConversionFailure failure = ConversionFailure::kNone;
    // The pieces the data was handed to the decoder in (blocks, runs of
    // frames, the frames its parser found) and those of them left out
    // because they did not decode.
    size_t pieces = 0;
    size_t skippedPieces = 0;
    // The samples reached the most that the data can hold and were cut
    // there.
    bool cut = false;
};

// The converted samples in place of what `pcm` held; empty for empty data.
// False when the sound cannot be converted; how it went, into *report when
// given.
bool ConvertToPcm(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport* report = nullptr);

} // namespace plat::media
