// Decoding of whole sound files: scrambled Ogg Vorbis and RIFF WAVE.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/MemoryFile.h"
#include "audio/Sound.h"

namespace {

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t U32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The largest decoded sound: the length field is 32-bit.
constexpr int64_t kMaxPcmBytes = 0x7FFF0000;
// Decoding grows the PCM buffer with the data actually decoded, up to the
// length the stream announces.
constexpr int32_t kFirstPcmCapacity = 1 << 20;

} // namespace

void Sound::ApplyScrambleKey(uint8_t* ogg, int32_t length, std::string_view key)
{
    if (!ogg || key.empty()) return;
    // The key is used with its terminating zero: indexes 0, 1, ..., L, 1, ..., L, 1, ...
    const std::string k(key);
    const int32_t last = static_cast<int32_t>(k.size());
    const int32_t end = std::min(length, kScrambledEnd);
    int32_t s = 0;
    for (int32_t i = 4; i < end; ++i) {
        ogg[i] ^= static_cast<uint8_t>(k.c_str()[s]);
        s = (s == last ? 0 : s) + 1;
    }
}

void Sound::Descramble(uint8_t* ogg, int32_t length) const
{
    if (!ogg || length < 4) return;
    ApplyScrambleKey(ogg, length, std::string_view(scrambleKey.data(), static_cast<size_t>(keyLength)));
    std::memcpy(ogg, "OggS", 4);
}

int Sound::DecodeOgg(WaveFormat& output)
{
    plat::sound::OggVorbisFile vf;
    fileImage.size = 0;
    if (vf.Open(&fileImage, OggMemoryCallbacks()) < 0) return 0;
    int channels = 0;
    long rate = 0;
    if (!vf.Info(channels, rate) || channels < 1 || rate < 1) return 0;
    const uint32_t blockAlign = 2u * static_cast<uint32_t>(channels);
    const double seconds = vf.TimeTotal();
    const double announced = std::ceil(seconds * channels * static_cast<double>(rate) * 2.0);
    const int64_t n = announced > 0 ? static_cast<int64_t>(std::min<double>(announced, kMaxPcmBytes)) : 0;
    pcm.Resize(static_cast<int32_t>(std::min<int64_t>(n, kFirstPcmCapacity)));
    int64_t done = 0;
    int section = 0;
    while (n - done >= 2) {
        if (pcm.capacity - done < 4096 && pcm.capacity < n)
            pcm.Resize(static_cast<int32_t>(std::min<int64_t>(n, 2 * static_cast<int64_t>(pcm.capacity))));
        const int64_t room = std::min<int64_t>(n, pcm.capacity) - done;
        const long got = vf.Read(pcm.data + done, static_cast<int>(std::min<int64_t>(room, 1 << 20)), &section);
        if (got == 0) break;
        if (got < 0) return 0;
        done += got;
    }
    // The length is what was decoded, in whole frames.
    pcmLength = static_cast<uint32_t>(done - done % blockAlign);
    output = WaveFormat{};
    output.formatTag = kWaveFormatPcm;
    output.channels = static_cast<uint16_t>(channels);
    output.samplesPerSec = static_cast<uint32_t>(rate);
    output.blockAlign = static_cast<uint16_t>(blockAlign);
    output.avgBytesPerSec = static_cast<uint32_t>(rate) * blockAlign;
    output.bitsPerSample = 16;
    output.extraSize = 18;
    vf.Clear();
    return 1;
}

void Sound::ParseWavHeader(WaveFormat& header)
{
    const uint8_t* p = fileImage.data;
    if (!p || fileImage.capacity < 36) return;
    if (std::memcmp(p + 8, "WAVE", 4) != 0 || std::memcmp(p + 12, "fmt ", 4) != 0) return;
    header.formatTag = U16At(p + 20);
    header.channels = U16At(p + 22);
    header.samplesPerSec = U32At(p + 24);
    header.avgBytesPerSec = U32At(p + 28);
    header.blockAlign = U16At(p + 32);
    header.bitsPerSample = U16At(p + 34);
    header.extraSize = static_cast<uint16_t>(U32At(p + 16) & 0xFFFF);
}

int32_t Sound::FindWavData(const WaveFormat& header, uint32_t& length)
{
    const uint8_t* p = fileImage.data;
    if (!p) return -1;
    const int64_t size = fileImage.capacity;
    // The tag is looked for at 4-byte steps after the fmt chunk only.
    for (int64_t at = 20 + static_cast<int64_t>(header.extraSize); at + 8 <= size; at += 4) {
        if (std::memcmp(p + at, "data", 4) != 0) continue;
        const int64_t start = at + 8;
        length = static_cast<uint32_t>(std::min<int64_t>(U32At(p + at + 4), size - start));
        return static_cast<int32_t>(start);
    }
    return -1;
}

int Sound::DecodeWav(WaveFormat& output, WaveFormat& header)
{
    ParseWavHeader(header);
    // PCM of 8 or 16 bits is taken as it is; other encodings are refused.
    if (header.formatTag != kWaveFormatPcm) return 0;
    if (header.bitsPerSample != 8 && header.bitsPerSample != 16) return 0;
    if (header.channels < 1 || header.samplesPerSec < 1) return 0;
    if (header.blockAlign != header.channels * (header.bitsPerSample / 8)) return 0;
    uint32_t length = 0;
    const int32_t start = FindWavData(header, length);
    if (start < 0) return 0;
    length -= length % header.blockAlign;
    pcm.Resize(static_cast<int32_t>(length));
    if (length) std::memcpy(pcm.data, fileImage.data + start, length);
    pcmLength = length;
    output = header;
    output.formatTag = kWaveFormatPcm;
    output.avgBytesPerSec = header.samplesPerSec * header.blockAlign;
    output.extraSize = 0;
    return 1;
}
