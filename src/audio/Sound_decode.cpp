// Decoding of whole sound files: scrambled Ogg Vorbis and RIFF WAVE, the
// compressed WAVE formats through the platform's audio conversion.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/MemoryFile.h"
#include "audio/Sound.h"
#include "platform/media/SoundConversion.h"
#include "platform/sys/Log.h"

namespace {

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t U32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The largest decoded sound: the length field is 32-bit.
constexpr int64_t kMaxPcmBytes = 0x7FFF0000;
// The PCM buffer is sized once for the length the stream announces, as far
// as a stream of its size plausibly holds: up to 64 bytes of PCM a byte of
// stream (ordinary streams hold 5 to 50), and never less than 1 MiB. A
// stream that holds more (long silences) grows the buffer as it decodes, so
// a damaged length cannot claim more than that.
constexpr int64_t kFirstPcmCapacity = 1 << 20;
constexpr int64_t kPcmBytesPerStreamByte = 64;

// A decoded sample as 16-bit PCM: scaled by 32768, rounded to the nearest
// integer in the processor's rounding mode (ties to even) and clipped, as the
// decoder's own 16-bit output is; out of range and not-a-number give the
// integer the conversion answers for them, which clips to -32768.
inline int16_t SampleTo16(float x)
{
    const float scaled = x * 32768.f;
#if defined(__SSE2__)
    const int v = _mm_cvtss_si32(_mm_set_ss(scaled));
#else
    const double r = std::floor(static_cast<double>(scaled) + .5);
    const int v = !(r >= -32768.0) ? -32768 : r > 32767.0 ? 32767 : static_cast<int>(r);
#endif
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

inline void Store16(uint8_t* out, int16_t v)
{
    out[0] = static_cast<uint8_t>(v & 0xFF);
    out[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

#if defined(__SSE2__)
// Eight samples as 16-bit: the packed conversion rounds in the same mode and
// answers the same integer out of range, and the saturating pack clips.
inline __m128i EightTo16(const float* p)
{
    const __m128 scale = _mm_set1_ps(32768.f);
    const __m128i lo = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p), scale));
    const __m128i hi = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(p + 4), scale));
    return _mm_packs_epi32(lo, hi);
}
#endif

// Writes frames of planar samples as interleaved 16-bit little-endian PCM,
// eight frames at a time for mono and stereo.
void Interleave16(float* const* planes, int channels, long frames, uint8_t* out)
{
    long k = 0;
#if defined(__SSE2__)
    if (channels == 1) {
        for (; k + 8 <= frames; k += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k), EightTo16(planes[0] + k));
    } else if (channels == 2) {
        for (; k + 8 <= frames; k += 8) {
            const __m128i left = EightTo16(planes[0] + k);
            const __m128i right = EightTo16(planes[1] + k);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k), _mm_unpacklo_epi16(left, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k + 16), _mm_unpackhi_epi16(left, right));
        }
    }
#endif
    const size_t frameBytes = 2 * static_cast<size_t>(channels);
    for (int c = 0; c < channels; ++c) {
        const float* plane = planes[c];
        uint8_t* to = out + 2 * static_cast<size_t>(c);
        for (long j = k; j < frames; ++j) Store16(to + static_cast<size_t>(j) * frameBytes, SampleTo16(plane[j]));
    }
}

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
    const int64_t plausible = std::max<int64_t>(kFirstPcmCapacity, fileImage.capacity * kPcmBytesPerStreamByte);
    pcm.Resize(static_cast<int32_t>(std::min<int64_t>(n, plausible)));
    int64_t done = 0;
    int section = 0;
    while (n - done >= 2) {
        if (pcm.capacity - done < 4096 && pcm.capacity < n)
            pcm.Resize(static_cast<int32_t>(std::min<int64_t>(n, 2 * static_cast<int64_t>(pcm.capacity))));
        const int64_t room = std::min<int64_t>(n, pcm.capacity) - done;
        // The samples come as floats and are converted here, straight into
        // the buffer, faster than the decoder's own 16-bit output.
        float** planes = nullptr;
        int linkChannels = 0;
        const long frames =
            vf.ReadFloat(planes, linkChannels, static_cast<int>(std::min<int64_t>(room, 1 << 20) / 2), &section);
        if (frames == 0) break;
        if (frames < 0) return 0;
        Interleave16(planes, linkChannels, frames, pcm.data + done);
        done += static_cast<int64_t>(frames) * 2 * linkChannels;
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

bool Sound::ParseWavHeader(WaveFormat& header)
{
    const uint8_t* p = fileImage.data;
    if (!p || fileImage.capacity < 36) return false;
    if (std::memcmp(p + 8, "WAVE", 4) != 0 || std::memcmp(p + 12, "fmt ", 4) != 0) return false;
    header.formatTag = U16At(p + 20);
    header.channels = U16At(p + 22);
    header.samplesPerSec = U32At(p + 24);
    header.avgBytesPerSec = U32At(p + 28);
    header.blockAlign = U16At(p + 32);
    header.bitsPerSample = U16At(p + 34);
    header.extraSize = static_cast<uint16_t>(U32At(p + 16) & 0xFFFF);
    return true;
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
    waveNote_ = WaveNote{};
    if (!ParseWavHeader(header)) {
        // The header is read at fixed offsets, as every WAVE file of the
        // game has it.
        const uint8_t* p = fileImage.data;
        if (!p || fileImage.capacity < 36) return RefuseHeader("too short to hold its fmt chunk");
        if (std::memcmp(p + 8, "WAVE", 4) != 0) return RefuseHeader("no WAVE mark at offset 8");
        return RefuseHeader("no fmt chunk at offset 12");
    }
    if (header.formatTag != kWaveFormatPcm) return ConvertWav(output, header);
    // PCM of 8 or 16 bits is taken as it is.
    if ((header.bitsPerSample != 8 && header.bitsPerSample != 16) || header.channels < 1 ||
        header.samplesPerSec < 1 || header.blockAlign != header.channels * (header.bitsPerSample / 8))
        return RefuseWave(header.formatTag, "PCM of another sample size, or fields that do not fit together");
    uint32_t length = 0;
    const int32_t start = FindWavData(header, length);
    if (start < 0) return RefuseWave(header.formatTag, "no data chunk");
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

int Sound::ConvertWav(WaveFormat& output, const WaveFormat& header)
{
    uint32_t length = 0;
    const int32_t start = FindWavData(header, length);
    if (start < 0) return RefuseWave(header.formatTag, "no data chunk");
    plat::media::CodedSound coded;
    coded.formatTag = header.formatTag;
    coded.channels = header.channels;
    coded.samplesPerSec = header.samplesPerSec;
    coded.avgBytesPerSec = header.avgBytesPerSec;
    coded.blockAlign = header.blockAlign;
    coded.bitsPerSample = header.bitsPerSample;
    // The format's own fields follow the 18 bytes every fmt chunk shares:
    // as many as their size field (offset 36) says, within the chunk and the
    // image.
    const uint8_t* p = fileImage.data;
    const int64_t fmtLength = header.extraSize;
    if (fmtLength > 18 && fileImage.capacity > 38) {
        const int64_t n = std::min<int64_t>({U16At(p + 36), fmtLength - 18, fileImage.capacity - 38});
        coded.extra = p + 38;
        coded.extraBytes = static_cast<size_t>(n);
    }
    coded.data = p + start;
    coded.dataBytes = length;
    std::vector<uint8_t> converted;
    plat::media::ConversionReport report;
    if (!plat::media::ConvertToPcm(coded, converted, &report)) {
        switch (report.failure) {
        case plat::media::ConversionFailure::kNoDecoder: return RefuseWave(header.formatTag, "no decoder");
        case plat::media::ConversionFailure::kDamaged: return RefuseWave(header.formatTag, "damaged data");
        default: return RefuseWave(header.formatTag, "a format nothing here converts");
        }
    }
    // Converted in part: the player hears the rest, and the terminal is told
    // what was left out.
    if (report.skippedPieces > 0 || report.cut) {
        std::string why;
        if (report.skippedPieces > 0)
            why = std::to_string(report.skippedPieces) + " of its " + std::to_string(report.pieces) +
                  (header.formatTag == plat::media::kWaveMpegLayer3 ? " frames" : " blocks") +
                  " damaged and left out";
        if (report.cut) why += std::string(why.empty() ? "" : ", ") + "more samples than its data can hold, cut there";
        waveNote_ = WaveNote{true, false, true, header.formatTag, why};
    }
    pcm.Resize(static_cast<int32_t>(converted.size()));
    if (!converted.empty()) std::memcpy(pcm.data, converted.data(), converted.size());
    pcmLength = static_cast<uint32_t>(converted.size());
    output = WaveFormat{};
    output.formatTag = kWaveFormatPcm;
    output.channels = header.channels;
    output.samplesPerSec = header.samplesPerSec;
    output.bitsPerSample = 16;
    output.blockAlign = static_cast<uint16_t>(2 * header.channels);
    output.avgBytesPerSec = header.samplesPerSec * output.blockAlign;
    return 1;
}

int Sound::RefuseWave(uint16_t formatTag, const char* why)
{
    waveNote_ = WaveNote{true, true, true, formatTag, why};
    return 0;
}

int Sound::RefuseHeader(const char* why)
{
    waveNote_ = WaveNote{true, true, false, 0, why};
    return 0;
}

void Sound::TellWaveNote(SoundName name)
{
    if (!waveNote_.noted || name.table == 0) return;
    if (!toldSounds_.insert({name.table, name.number}).second) return;
    char tag[32] = "";
    if (waveNote_.tagKnown) std::snprintf(tag, sizeof tag, " of format tag 0x%04X", waveNote_.formatTag);
    const std::string what = "sound " + std::to_string(name.number) + " of table '" + std::string(1, name.table) +
                             "': a WAVE file" + tag;
    if (waveNote_.refused)
        plat::sys::LogWarning(what + " that cannot be converted to PCM (" + waveNote_.why + "); it plays nothing");
    else
        plat::sys::LogWarning(what + " converted in part (" + waveNote_.why + "); it plays the rest");
}
