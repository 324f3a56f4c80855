// The program's FrameReader: it forwards to the one of the decoder module,
// opened at the first movie (see DecoderModule.h).

#include "platform/media/FrameReader.h"

#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "platform/media/DecoderModule.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"

namespace plat::media {
namespace {

// Beside the program (a program folder moved as a whole), else where the
// build put it (the test programs, in folders of their own).
std::vector<std::string> ModulePaths()
{
    std::vector<std::string> paths{sys::JoinPath(sys::ExecutableFolder(), kDecoderModuleFile)};
#ifdef OSTREVANE_DECODER_MODULE
    if (paths.front() != OSTREVANE_DECODER_MODULE) paths.push_back(OSTREVANE_DECODER_MODULE);
#endif
    return paths;
}

// The module's calls, loaded once; null when it cannot be: every movie then
// fails as one whose libraries cannot start a player.
const DecoderCalls* Decoder()
{
    static std::once_flag once;
    static const DecoderCalls* calls = nullptr;
    std::call_once(once, [] {
        std::string why;
        calls = LoadDecoderModule(ModulePaths(), &why);
        if (!calls) sys::LogWarning("movies cannot be played: " + why);
    });
    return calls;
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

struct FrameReader::State {
    const DecoderCalls* calls = nullptr;
    void* reader = nullptr;
    ~State()
    {
        if (reader) calls->close(reader);
    }
};

FrameReader::FrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameReader::~FrameReader() = default;

std::unique_ptr<FrameReader> FrameReader::Open(const MediaSource& source, const Config& config, OpenFailure* failure)
{
    const DecoderCalls* calls = Decoder();
    if (!calls) {
        if (failure) *failure = OpenFailure::kLibrary;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->calls = calls;
    state->reader = calls->open(source, config, failure);
    if (!state->reader) return nullptr;
    return std::unique_ptr<FrameReader>(new FrameReader(std::move(state)));
}

int32_t FrameReader::Width() const { return state_->calls->width(state_->reader); }
int32_t FrameReader::Height() const { return state_->calls->height(state_->reader); }
bool FrameReader::HasVideo() const { return state_->calls->hasVideo(state_->reader); }
bool FrameReader::HasAudio() const { return state_->calls->hasAudio(state_->reader); }
double FrameReader::FrameDuration() const { return state_->calls->frameDuration(state_->reader); }
bool FrameReader::NextPicture(Picture& picture, double dropBefore)
{
    return state_->calls->nextPicture(state_->reader, picture, dropBefore);
}
bool FrameReader::NextSound(Sound& sound) { return state_->calls->nextSound(state_->reader, sound); }
bool FrameReader::Rewind() { return state_->calls->rewind(state_->reader); }

} // namespace plat::media
