// The decoder module's entry: the libraries' FrameReader and sound
// conversion behind the calls the program's make
// (platform/media/DecoderModule.h).

#include "platform/media/DecoderModule.h"

namespace plat::media {
namespace {

// Turns an opaque handle back into its FrameReader. The handle must come from the open entry and
// must not yet have been freed by the delete entry.
FrameReader& Reader(void* reader) { return *static_cast<FrameReader*>(reader); }
const FrameReader& Reader(const void* reader) { return *static_cast<const FrameReader*>(reader); }

// The table is filled in declaration order, so each lambda must stand where its field stands in
// DecoderCalls, after the version and the table's size.
const DecoderCalls kCalls = {
    kDecoderCallsVersion,
    sizeof(DecoderCalls),
    [](const MediaSource& source, const FrameReader::Config& config, OpenFailure* failure) -> void* {
        // The caller now owns the reader as a raw handle, and an empty result becomes null.
        return FrameReader::Open(source, config, failure).release();
    },
    [](void* reader) { delete static_cast<FrameReader*>(reader); },
    [](const void* reader) { return Reader(reader).Width(); },
    [](const void* reader) { return Reader(reader).Height(); },
    [](const void* reader) { return Reader(reader).HasVideo(); },
    [](const void* reader) { return Reader(reader).HasAudio(); },
    [](const void* reader) { return Reader(reader).FrameDuration(); },
    [](void* reader, FrameReader::Picture& picture, double dropBefore) {
        return Reader(reader).NextPicture(picture, dropBefore);
    },
    [](void* reader, FrameReader::Sound& sound) { return Reader(reader).NextSound(sound); },
    [](void* reader) { return Reader(reader).Rewind(); },
    [](const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport* report) {
        return ConvertToPcm(sound, pcm, report);
    },
};

} // namespace
} // namespace plat::media

// C linkage and default visibility let this name be found in the built module. The table it
// returns is static.
extern "C" __attribute__((visibility("default"))) const plat::media::DecoderCalls* ostrevane_decoder_calls()
{
    return &plat::media::kCalls;
}
