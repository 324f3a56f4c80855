// The system's audio output through SDL2: the mixer runs in SDL's audio
// callback. With no sound server SDL may initialise and then fail to open a
// device; that is "no device", and the program goes on silent.

#include <SDL.h>

#include "platform/sound/Mixer.h"
#include "platform/sound/SoundDevice.h"

namespace plat::sound {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kCallbackFrames = 1024;

class SdlSoundDevice final : public Device {
public:
    SdlSoundDevice(std::shared_ptr<Mixer> mixer, SDL_AudioDeviceID id) : Device(std::move(mixer)), id_(id) {}
    ~SdlSoundDevice() override
    {
        SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static void Callback(void* user, Uint8* stream, int len)
    {
        auto* mixer = static_cast<Mixer*>(user);
        const uint32_t frames = static_cast<uint32_t>(len) / 4;
        mixer->Mix(reinterpret_cast<int16_t*>(stream), frames);
    }

private:
    SDL_AudioDeviceID id_;
};

} // namespace

const char* SystemOutputName() { return "SDL2のオーディオ出力"; }

std::unique_ptr<Device> OpenSystemDevice()
{
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue,
    // which the program never reads: the signals would no longer stop it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto mixer = std::make_shared<Mixer>(kOutputRate);
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &SdlSoundDevice::Callback;
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto device = std::make_unique<SdlSoundDevice>(std::move(mixer), id);
    SDL_PauseAudioDevice(id, 0);
    return device;
}

} // namespace plat::sound
