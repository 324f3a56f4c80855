// The program's FrameReader: it forwards to the one of the decoder module,
// opened at the first movie (see DecoderModule.h).

#include "platform/media/FrameReader.h"

#include <utility>

#include "platform/media/DecoderModule.h"

namespace plat::media {

// Pairs the module's reader handle with the calls table that opened it. The destructor closes the
// handle through that same table, so the reader keeps the module it was opened with even after
// UseDecoderModulePaths resets the program's module.
struct FrameReader::State {
    const DecoderCalls* calls = nullptr;
    void* reader = nullptr;
    ~State()
    {
        // The handle is null when the module's open failed; Open then drops this State, and the
        // check keeps close from being called on nothing.
        if (reader) calls->close(reader);
    }
};

FrameReader::FrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}

FrameReader::~FrameReader() = default;

std::unique_ptr<FrameReader> FrameReader::Open(const MediaSource& source, const Config& config, OpenFailure* failure)
{
    // With no module, the open reports kLibrary without touching the source or config.
    const DecoderCalls* calls = DecoderModuleCalls();
    if (!calls) {
        if (failure) *failure = OpenFailure::kLibrary;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->calls = calls;
    // The failure pointer goes straight to the module, which sets it when the open gives a null
    // handle.
    state->reader = calls->open(source, config, failure);
    if (!state->reader) return nullptr;
    return std::unique_ptr<FrameReader>(new FrameReader(std::move(state)));
}

// Each accessor forwards to the module. state_ and its handle are never null here, because only
// Open builds a FrameReader, and only after the open succeeded.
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
