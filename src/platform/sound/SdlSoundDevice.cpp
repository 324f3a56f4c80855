// The system's audio output through SDL2: the mixer runs in SDL's audio
// callback. With no sound server SDL may initialise and then fail to open a
// device; that is "no device", and the program goes on silent.

#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "platform/sound/Mixer.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Log.h"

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

// ALSA's library writes each step of a failed probe to the terminal (eight
// lines for a machine without a sound card) before SDL says that no device
// opened. The program says so itself, once: the library, which SDL loads
// when it probes, is loaded first here and told to keep its errors.
void KeepAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaErrors()
{
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // kept loaded: SDL uses the same library
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(&KeepAlsaError);
}

} // namespace

const char* SystemOutputName() { return "SDL2のオーディオ出力"; }

std::unique_ptr<Device> OpenSystemDevice()
{
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue,
    // which the program never reads: the signals would no longer stop it.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietAlsaErrors();
    const auto noDevice = [] {
        sys::LogWarning(std::string("no sound output (") + SDL_GetError() + "); the game plays without sound");
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noDevice();
        return nullptr;
    }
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
        noDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto device = std::make_unique<SdlSoundDevice>(std::move(mixer), id);
    SDL_PauseAudioDevice(id, 0);
    return device;
}

} // namespace plat::sound
