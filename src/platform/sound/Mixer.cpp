/*
 * Mixes PCM voices of 8 or 16 bits and any channel count into interleaved stereo 16-bit output.
 * Each voice keeps a 32.32 fixed-point cursor, which moves by rate / outputRate source frames per
 * output frame. Each output frame is linearly interpolated between neighbouring source frames and
 * scaled by the voice's gain. Frames are summed as floats, then clamped and rounded. Mix takes the
 * mutex, and the Locked methods expect the caller to hold it.
 */
#include "platform/sound/Mixer.h"

#include <algorithm>
#include <cmath>

namespace plat::sound {
namespace {

// This is 2^-32, which turns a cursor's low 32 bits into a fraction from 0 to 1.
constexpr float kFracScale = 1.0f / 4294967296.0f;

template <int Bits>
inline float SampleAt(const uint8_t* p)
{
    // 16-bit data is signed little-endian. 8-bit data is unsigned around 128 and is scaled to the
    // same range, so byte 0 becomes -32768.
    if constexpr (Bits == 16)
        return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
    else
        return static_cast<float>((static_cast<int>(p[0]) - 128) * 256);
}

// One frame as a left and right value. Channels 0 stands for "more than two":
// even channels go left, odd ones right.
template <int Bits, int Channels>
inline void FrameAt(const MixVoice& v, uint32_t index, float& left, float& right)
{
    const uint8_t* p = v.data.data() + static_cast<size_t>(index) * v.blockAlign;
    constexpr int kBytes = Bits / 8;
    if constexpr (Channels == 1) {
        left = right = SampleAt<Bits>(p);
    } else if constexpr (Channels == 2) {
        left = SampleAt<Bits>(p);
        right = SampleAt<Bits>(p + kBytes);
    } else {
        const int n = v.format.channels;
        float l = 0, r = 0;
        for (int c = 0; c < n; ++c) (c % 2 ? r : l) += SampleAt<Bits>(p + c * kBytes);
        // Used for three channels or more. For five channels, channels 0, 2 and 4 are averaged
        // into left and channels 1 and 3 into right.
        left = l / static_cast<float>((n + 1) / 2);
        right = r / static_cast<float>(n / 2);
    }
}

template <int Bits, int Channels>
void MixVoiceInto(MixVoice& v, float* acc, uint32_t frames)
{
    // The end of the data, in the cursor's units.
    const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
    const float gain = v.gain;
    for (uint32_t i = 0; i < frames; ++i) {
        if (v.position >= end) {
            if (!v.looping) break;
            // A looping voice wraps its cursor. A one-shot voice leaves the rest of the block
            // silent.
            v.position %= end;
        }
        const uint32_t index = static_cast<uint32_t>(v.position >> 32);
        const uint32_t frac = static_cast<uint32_t>(v.position);
        float left, right;
        FrameAt<Bits, Channels>(v, index, left, right);
        if (frac != 0) {
            // The interpolation partner is normally the next frame. Past the last frame it is
            // frame 0 when looping, or the last frame repeated otherwise.
            const uint32_t next = index + 1 < v.frames ? index + 1 : (v.looping ? 0 : index);
            float left2, right2;
            FrameAt<Bits, Channels>(v, next, left2, right2);
            // For example, a fraction of 0x80000000 gives f = 0.5, which lands midway between the
            // two frames.
            const float f = static_cast<float>(frac) * kFracScale;
            left += (left2 - left) * f;
            right += (right2 - right) * f;
        }
        acc[2 * i] += left * gain;
        acc[2 * i + 1] += right * gain;
        // For example, 22050 Hz played at 44100 Hz gives a step of 0x80000000, which is half a
        // source frame per output frame.
        v.position += v.step;
    }
    // Checking again here stops or wraps a voice that reached the end exactly on this block's last
    // frame.
    if (v.position >= end) {
        if (v.looping) {
            v.position %= end;
        } else {
            // A one-shot buffer stops with its cursor at the end.
            v.playing = false;
            v.position = end;
        }
    }
}

template <int Bits>
void MixByChannels(MixVoice& v, float* acc, uint32_t frames)
{
    switch (v.format.channels) {
    case 1: MixVoiceInto<Bits, 1>(v, acc, frames); break;
    case 2: MixVoiceInto<Bits, 2>(v, acc, frames); break;
    default: MixVoiceInto<Bits, 0>(v, acc, frames); break;
    }
}

} // namespace

Mixer::Mixer(uint32_t outputRate)
{
    output_.channels = 2;
    output_.bits = 16;
    // An output rate of zero becomes 44100. This also keeps the step division in AddVoiceLocked
    // off zero.
    output_.rate = outputRate > 0 ? outputRate : 44100;
}

Mixer::~Mixer() = default;

float Mixer::GainOf(int32_t hundredthsDb)
{
    if (hundredthsDb <= kVolumeMin) return 0.0f;
    if (hundredthsDb >= kVolumeMax) return 1.0f;
    // Hundredths of a decibel become 10^(dB / 20). For example, -600 gives about 0.5.
    return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

void Mixer::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> guard(mutex_);
    MixLocked(out, frames);
}

void Mixer::MixLocked(int16_t* out, uint32_t frames)
{
    // The accumulator is zeroed here and holds frames × 2 floats, so out must have room for as
    // many samples.
    accumulator_.assign(static_cast<size_t>(frames) * 2, 0.0f);
    float* acc = accumulator_.data();
    for (MixVoice& v : voices_) {
        if (!v.playing || v.lost || v.frames == 0) continue;
        if (v.format.bits == 16)
            MixByChannels<16>(v, acc, frames);
        else
            MixByChannels<8>(v, acc, frames);
    }
    for (size_t i = 0; i < accumulator_.size(); ++i) {
        // Clamping first keeps loud sums within int16 before they are rounded to the nearest
        // value.
        const float s = std::clamp(acc[i], -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrint(s));
    }
}

MixVoice* Mixer::AddVoiceLocked(uint32_t bytes, const PcmFormat& format)
{
    MixVoice& v = voices_.emplace_back();
    v.format = format;
    v.blockAlign = format.BlockAlign();
    v.data.assign(bytes, 0);
    // A trailing partial frame is never played.
    v.frames = bytes / v.blockAlign;
    // For example, 22050 Hz at 44100 Hz gives a step of 2^31.
    v.step = (static_cast<uint64_t>(format.rate) << 32) / output_.rate;
    return &v;
}

void Mixer::RemoveVoiceLocked(MixVoice* voice)
{
    // The voice is matched by its address, which is the pointer AddVoiceLocked returned.
    voices_.remove_if([voice](const MixVoice& v) { return &v == voice; });
}

void Mixer::ForEachVoiceLocked(void (*fn)(MixVoice&))
{
    for (MixVoice& v : voices_) fn(v);
}

} // namespace plat::sound
