// Sound files that reach past their headers. Random bytes seldom make an Ogg
// page whose checksum holds, so most inputs build their file instead: an Ogg
// Vorbis stream encoded at start (one, two or three channels, many short
// pages) whose identification rate, granule positions (the length it
// declares), cut, damaged bytes and loop numbers come from the input, every
// page's checksum set again; or a RIFF WAVE file, PCM or in one of the
// compressed formats, whose format fields, chunks and data length come from
// the input. The input's raw bytes serve as a file as well. Each file is
// decoded as a static channel, or played as a music stream for a few seconds
// of a virtual clock with the input's commands.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "audio/Sound.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"
#include "support/AudioFixtures.h"
#include "support/OggPages.h"

namespace plat::sound {
// This build has no system output.
std::unique_ptr<Device> OpenSystemDevice() { return nullptr; }
} // namespace plat::sound

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

void LoadImage(GrowBuffer& image, const Bytes& bytes)
{
    image.Free();
    image.Resize(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(image.data, bytes.data(), bytes.size());
    image.size = 0;
}

// Half a second of a tone at 8000 Hz, one audio packet a page.
const std::vector<Bytes>& Streams()
{
    static const std::vector<Bytes> streams = [] {
        std::vector<Bytes> s;
        for (int channels : {1, 2, 3}) {
            Bytes ogg = support::EncodeOggVorbis(support::MakeTone(channels, 8000, 4000, 440.0), channels, 8000,
                                                 0.1f, true);
            if (!ogg.empty()) s.push_back(std::move(ogg));
        }
        return s;
    }();
    return streams;
}

// One byte picks a value: mostly one of the edges given (the first is the
// ordinary one, which an input cut short gets), now and then any.
uint32_t Pick(FuzzedDataProvider& in, std::initializer_list<uint32_t> edges)
{
    const uint8_t b = in.ConsumeIntegral<uint8_t>();
    if (b < 0xF0) return edges.begin()[b % edges.size()];
    return in.ConsumeIntegral<uint32_t>();
}

uint32_t PickRate(FuzzedDataProvider& in)
{
    return Pick(in, {8000, 1, 2, 3, 4, 7999, 22050, 48000, 192000, 192001, 0, 0x7FFFFFFF, 0xFFFFFFFF});
}

// Frames: nothing, a few, about the track's half second, far beyond it.
uint32_t PickFrames(FuzzedDataProvider& in)
{
    return Pick(in, {0, 1, 2, 3, 1000, 3999, 4000, 4096, 100000, 0x7FFFFFFF, 0xFFFFFFFF});
}

uint64_t PickGranule(FuzzedDataProvider& in, uint32_t rate)
{
    const uint64_t perSecond = std::max<uint32_t>(rate, 1);
    switch (in.ConsumeIntegral<uint8_t>() % 8) {
    case 0: return 4000;
    case 1: return 0;
    case 2: return in.ConsumeIntegralInRange<uint64_t>(0, 8000);
    case 3: return 600 * perSecond;          // ten minutes
    case 4: return 15 * 3600 * perSecond;    // fifteen hours
    case 5: return 1ull << 32;
    case 6: return ~0ull;
    default: return in.ConsumeIntegral<uint64_t>();
    }
}

Bytes BuildOgg(FuzzedDataProvider& in)
{
    const std::vector<Bytes>& streams = Streams();
    if (streams.empty()) return {};
    Bytes ogg = streams[in.ConsumeIntegral<uint8_t>() % streams.size()];
    const uint32_t rate = PickRate(in);
    support::SetOggRate(ogg, rate);
    const size_t pages = support::OggPageOffsets(ogg).size();
    // Granule positions: the last page's declares the length, the first
    // audio pages' where the samples begin.
    const int granules = in.ConsumeIntegral<uint8_t>() % 4;
    for (int i = 0; i < granules; ++i) {
        const size_t page = in.ConsumeIntegral<uint8_t>() % pages;
        support::SetOggGranule(ogg, page, PickGranule(in, rate));
    }
    if (in.ConsumeBool()) support::SetOggLastGranule(ogg, PickGranule(in, rate));
    // Damaged bytes, behind checksums that hold.
    const int flips = in.ConsumeIntegral<uint8_t>() % 5;
    for (int i = 0; i < flips; ++i) {
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, ogg.size() - 1);
        ogg[at] ^= in.ConsumeIntegral<uint8_t>();
    }
    for (size_t at : support::OggPageOffsets(ogg)) support::SetOggPageChecksum(ogg, at);
    // Cut anywhere, or keep it whole.
    if (in.ConsumeBool()) ogg.resize(in.ConsumeIntegralInRange<size_t>(0, ogg.size()));
    return ogg;
}

void Put16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes BuildWav(FuzzedDataProvider& in)
{
    // PCM, or one of the compressed formats the conversion reads, or any.
    const uint16_t tag = static_cast<uint16_t>(Pick(in, {1, 2, 0x11, 6, 7, 0x31, 0x55}));
    const uint16_t channels = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint16_t>(1, 3) : in.ConsumeIntegral<uint16_t>();
    uint16_t bits, align;
    if (tag == 1) {
        bits = in.ConsumeBool() ? (in.ConsumeBool() ? 16 : 8) : in.ConsumeIntegral<uint16_t>();
        align = in.ConsumeBool() ? static_cast<uint16_t>(channels * (bits / 8)) : in.ConsumeIntegral<uint16_t>();
    } else {
        bits = static_cast<uint16_t>(Pick(in, {4, 8, 0, 2, 3, 5}));
        align = static_cast<uint16_t>(Pick(in, {256, 65, channels, 512, 1, 0, 0xFFFF}));
    }
    const uint32_t rate = PickRate(in);
    Bytes out = {'R', 'I', 'F', 'F'};
    Put32(out, in.ConsumeIntegral<uint32_t>());
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A compressed format's chunk has its own fields after the 18 bytes all
    // share, with their size at offset 16 of the chunk.
    const uint32_t fmtLength =
        in.ConsumeBool() ? (tag == 1 ? 16 : 18 + 32) : in.ConsumeIntegralInRange<uint32_t>(0, 64);
    Put32(out, fmtLength);
    Put16(out, tag);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * align);
    Put16(out, align);
    Put16(out, bits);
    if (fmtLength >= 18) {
        Put16(out, in.ConsumeBool() ? static_cast<uint16_t>(fmtLength - 18) : in.ConsumeIntegral<uint16_t>());
        Bytes own = in.ConsumeBytes<uint8_t>(fmtLength - 18);
        own.resize(fmtLength - 18, 0);
        out.insert(out.end(), own.begin(), own.end());
    } else {
        out.resize(out.size() + (fmtLength > 16 ? fmtLength - 16 : 0), 0);
    }
    const int chunks = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < chunks; ++i) {
        const std::string body = in.ConsumeRandomLengthString(64);
        out.insert(out.end(), {'l', 'i', 's', 't'});
        Put32(out, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    const Bytes data = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));
    Put32(out, in.ConsumeBool() ? static_cast<uint32_t>(data.size()) : PickFrames(in));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void PlayStatic(Sound& sound, plat::sys::FakeClock& clock, const Bytes& image)
{
    LoadImage(sound.fileImage, image);
    if (!sound.LoadChannel(Sound::kChannelLoopSe)) return;
    if (plat::sound::Buffer* b = sound.channelBuffers[Sound::kChannelLoopSe].get()) {
        // Whole frames; a PCM WAVE file's no more than it holds, a
        // compressed one's no more than its bytes can give.
        Check(b->Bytes() % b->Format().BlockAlign() == 0);
        if (image.size() >= 22 && std::memcmp(image.data(), "RIFF", 4) == 0)
            Check(b->Bytes() <= (image[20] == 1 && image[21] == 0 ? image.size()
                                                                  : std::max<size_t>(1 << 20, 64 * image.size())));
    }
    sound.PlayLoopSe();
    for (int i = 0; i < 5; ++i) {
        clock.Advance(100);
        sound.RestartLoopSeIfEnded();
    }
}

void PlayStream(FuzzedDataProvider& in, Sound& sound, plat::sys::FakeClock& clock, const Bytes& music)
{
    sound.SetStreams(2);
    StreamChannel& ch = *sound.streams[0];
    const Sound::MusicLoader load = [&music](int32_t n, GrowBuffer& image) {
        if (n != 0 || music.empty()) return 0;
        LoadImage(image, music);
        return 1;
    };
    const int32_t fade = in.ConsumeIntegralInRange<int32_t>(-1, 3000);
    if (in.ConsumeBool())
        sound.PlayStreamOnce(0, load);
    else
        sound.PlayStreamLooped(0, fade, false, false, load);
    {
        std::lock_guard<std::mutex> guard(ch.lock);
        if (ch.buffer) {
            // An open stream's buffer is whole frames, and its loop lies
            // inside the track.
            const uint32_t block = 2u * static_cast<uint32_t>(ch.streamChannels);
            Check(block > 0 && ch.bufferBytes % block == 0 && ch.bufferBytes >= 3 * block);
            Check(ch.buffer->Bytes() == ch.bufferBytes);
            if (ch.loopMode) {
                Check(ch.bufferBytes <= (32u << 20) + 3 * block);
                Check(ch.loopStart <= ch.loopEnd);
                Check(ch.loopEnd <= static_cast<uint32_t>(std::max(ch.totalPcmBytes, 0)));
            } else {
                Check(ch.bufferBytes == 3u * block * static_cast<uint32_t>(ch.streamRate));
            }
        }
    }
    const int ticks = in.ConsumeIntegralInRange<int>(1, 60);
    for (int i = 0; i < ticks; ++i) {
        clock.Advance(100);
        sound.FadeStreams();
        ch.Service();
        sound.Update();
        switch (in.ConsumeIntegralInRange<int>(0, 15)) {
        case 0: sound.StopStreamFaded(in.ConsumeIntegralInRange<int32_t>(0, 2500), false, false); break;
        case 1: sound.StopStream(); break;
        case 2: sound.ResumeBgm(load); break;
        case 3: sound.FadeStreamsTo(-in.ConsumeIntegralInRange<int32_t>(0, 5000)); break;
        default: break;
        }
    }
    sound.StopAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    static plat::sys::FakeClock clock;
    plat::sound::InstallDeviceFactory(
        [] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock, nullptr, 8000)); });
    FuzzedDataProvider in(data, size);
    Sound sound;
    sound.CreateDirectSound(nullptr);
    sound.fadeTimerStep = 100;

    // The first choice: a static channel or a stream, and the kind of file.
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const bool stream = mode & 1;
    enum { kScrambledOgg, kPlainOgg, kWave, kRaw };
    const int kind = (mode >> 1) % 4;
    Bytes file = kind == kWave ? BuildWav(in) : kind == kRaw ? in.ConsumeRemainingBytes<uint8_t>() : BuildOgg(in);
    if (kind == kScrambledOgg && file.size() >= 4) file = support::ScrambleOgg(std::move(file));
    if (!stream) {
        PlayStatic(sound, clock, file);
        return 0;
    }
    // Raw bytes are a whole music file; a built one gets loop numbers (or
    // none: whole-track mode).
    if (kind != kRaw && in.ConsumeIntegral<uint8_t>() % 4 != 0) {
        const uint32_t loopStart = PickFrames(in), loopEnd = PickFrames(in), loopBuffer = PickFrames(in);
        file = support::MakeMusicFile(file, loopStart, loopEnd, loopBuffer);
    } else if (kind != kRaw) {
        file = support::MakeMusicFile(file);
    }
    PlayStream(in, sound, clock, file);
    return 0;
}
