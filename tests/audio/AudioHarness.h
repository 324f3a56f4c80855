#pragma once
// A Sound on the null device with a virtual clock and a sink that records
// what was heard; file images loaded as the archive loads them.

#include <cstring>
#include <memory>
#include <vector>

#include "audio/Sound.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sound/fake/WavSink.h"
#include "platform/sys/fake/FakeClock.h"

namespace audiotest {

// What the archive's loaders do with a record: old data freed, resized to
// the entry's length, filled, read position 0.
inline int LoadImage(GrowBuffer& image, const std::vector<uint8_t>& bytes)
{
    image.Free();
    image.Resize(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(image.data, bytes.data(), bytes.size());
    image.size = 0;
    return 1;
}

// A file image decoded as a static channel is, with no device: the samples
// stay in the PCM buffer.
struct Decoded {
    int result = 0;
    std::vector<uint8_t> pcm;
    WaveFormat format;
};

inline Decoded DecodeImage(const std::vector<uint8_t>& bytes, const char* key = nullptr)
{
    plat::sound::InstallDeviceFactory([] { return std::unique_ptr<plat::sound::Device>(); });
    Sound sound;
    sound.CreateDirectSound(nullptr);
    plat::sound::InstallDeviceFactory(nullptr);
    if (key) {
        sound.scrambleKey = key;
        sound.keyLength = static_cast<int32_t>(std::strlen(key));
    }
    LoadImage(sound.fileImage, bytes);
    Decoded d;
    d.result = sound.LoadChannel(Sound::kChannelSe);
    if (d.result && sound.pcm.data) d.pcm.assign(sound.pcm.data, sound.pcm.data + sound.pcmLength);
    d.format = sound.pcmFormat;
    return d;
}

// 16-bit little-endian bytes as samples.
inline std::vector<int16_t> Samples(const std::vector<uint8_t>& pcm)
{
    std::vector<int16_t> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    return out;
}

struct Harness {
    explicit Harness(uint32_t rate = 22050, int32_t streamCount = 0) : sink(rate)
    {
        plat::sound::InstallDeviceFactory([this, rate] {
            auto d = std::make_unique<plat::sound::NullSoundDevice>(clock, &sink, rate);
            device = d.get();
            return std::unique_ptr<plat::sound::Device>(std::move(d));
        });
        sound.CreateDirectSound(nullptr);
        plat::sound::InstallDeviceFactory(nullptr);
        sound.SetStreams(streamCount);
        sound.fadeTimerStep = 100;
    }

    // Loads a file image and makes it playable in the channel.
    int Load(int32_t channel, const std::vector<uint8_t>& bytes)
    {
        LoadImage(sound.fileImage, bytes);
        return sound.LoadChannel(channel);
    }

    // A loader over music files held by the test.
    Sound::MusicLoader Loader()
    {
        return [this](int32_t n, GrowBuffer& image) {
            if (n < 0 || static_cast<size_t>(n) >= music.size() || music[static_cast<size_t>(n)].empty()) return 0;
            return LoadImage(image, music[static_cast<size_t>(n)]);
        };
    }

    // Moves the clock on in 100 ms timer steps: each step mixes, runs the
    // timer's fades and one wake-up of every stream, and the frame service.
    void Run(uint32_t ms)
    {
        for (uint32_t t = 0; t < ms; t += 100) {
            clock.Advance(100);
            sound.FadeStreams();
            for (const auto& s : sound.streams) s->Service();
            sound.Update();
        }
        device->CatchUp();
    }

    StreamChannel& Stream(int32_t k) { return *sound.streams[static_cast<size_t>(k)]; }

    plat::sys::FakeClock clock{1000};
    plat::sound::WavSink sink;
    plat::sound::NullSoundDevice* device = nullptr;
    std::vector<std::vector<uint8_t>> music;
    Sound sound;
};

} // namespace audiotest
