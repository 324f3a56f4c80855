// Hostile sound files: the first byte picks a static channel (WAV, or a
// scrambled Ogg Vorbis image) or a music stream (loop numbers and a
// scrambled or plain Ogg stream) played for a few seconds; the rest is the
// file image.

#include <cstdint>
#include <cstring>
#include <memory>

#include "audio/Sound.h"
#include "platform/sound/fake/NullSoundDevice.h"
#include "platform/sys/fake/FakeClock.h"

namespace plat::sound {
// This build has no system output.
std::unique_ptr<Device> OpenSystemDevice() { return nullptr; }
} // namespace plat::sound

namespace {

void LoadImage(GrowBuffer& image, const uint8_t* data, size_t size)
{
    image.Free();
    image.Resize(static_cast<int32_t>(size));
    if (size) std::memcpy(image.data, data, size);
    image.size = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    static plat::sys::FakeClock clock;
    plat::sound::InstallDeviceFactory(
        [] { return std::unique_ptr<plat::sound::Device>(new plat::sound::NullSoundDevice(clock, nullptr, 8000)); });
    const bool stream = data[0] & 1;
    Sound sound;
    sound.CreateDirectSound(nullptr);
    sound.fadeTimerStep = 100;
    if (!stream) {
        LoadImage(sound.fileImage, data + 1, size - 1);
        if (sound.LoadChannel(Sound::kChannelLoopSe)) {
            sound.PlayLoopSe();
            for (int i = 0; i < 5; ++i) {
                clock.Advance(100);
                sound.RestartLoopSeIfEnded();
            }
        }
        return 0;
    }
    sound.SetStreams({new StreamChannel(0)});
    StreamChannel& ch = *sound.streams[0];
    LoadImage(ch.fileImage, data + 1, size - 1);
    if (sound.OpenStream(0) && ch.Start(0)) {
        for (int i = 0; i < 40; ++i) {
            clock.Advance(100);
            ch.Service();
        }
    }
    sound.StopAll();
    return 0;
}
