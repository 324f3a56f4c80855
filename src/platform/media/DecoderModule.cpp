// Opening the decoder module (see DecoderModule.h).

#include "platform/media/DecoderModule.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "platform/sys/Files.h"
#include "platform/sys/Log.h"

namespace plat::media {
namespace {

// Beside the program (a program folder moved as a whole), else where the
// build put it (the test programs, in folders of their own).
std::vector<std::string> ProgramModulePaths()
{
    std::vector<std::string> paths{sys::JoinPath(sys::ExecutableFolder(), kDecoderModuleFile)};
#ifdef OSTREVANE_DECODER_MODULE
    if (paths.front() != OSTREVANE_DECODER_MODULE) paths.push_back(OSTREVANE_DECODER_MODULE);
#endif
    return paths;
}

struct ModuleState {
    std::mutex mutex;
    bool tried = false;
    const DecoderCalls* calls = nullptr;
    std::vector<std::string> paths;  // empty: the program's own
};

ModuleState& State()
{
    static ModuleState state;
    return state;
}

} // namespace

const DecoderCalls* LoadDecoderModule(const std::vector<std::string>& paths, std::string* why)
{
    std::string reason = "no place to look for the decoder module";
    for (const std::string& path : paths) {
        // Local: the module's libraries stay out of the program's symbol
        // look-ups.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* error = ::dlerror();
            reason = error ? error : path + ": cannot be opened";
            continue;
        }
        const auto entry = reinterpret_cast<DecoderEntry>(::dlsym(module, kDecoderEntryName));
        const DecoderCalls* calls = entry ? entry() : nullptr;
        if (calls && calls->version == kDecoderCallsVersion && calls->size == sizeof(DecoderCalls)) return calls;
        reason = path + ": not a decoder module of this build";
        ::dlclose(module);
    }
    if (why) *why = reason;
    return nullptr;
}

// Loaded once; null when it cannot be: every movie then fails as one whose
// libraries cannot start a player, and no compressed sound is converted.
const DecoderCalls* DecoderModuleCalls()
{
    ModuleState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.tried) return state.calls;
    state.tried = true;
    std::string why;
    state.calls = LoadDecoderModule(state.paths.empty() ? ProgramModulePaths() : state.paths, &why);
    if (!state.calls) sys::LogWarning("movies, music and media files and compressed sounds cannot be played: " + why);
    return state.calls;
}

void UseDecoderModulePaths(std::vector<std::string> paths)
{
    ModuleState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.paths = std::move(paths);
    state.tried = false;
    state.calls = nullptr;
}

} // namespace plat::media
