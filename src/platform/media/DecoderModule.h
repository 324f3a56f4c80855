#pragma once
// The movie decoding libraries are many and large, and most games open a
// movie late or never: they live in a module of their own
// (ostrevane-decoder.so, built beside the program) that the program opens
// at the first movie, media file or compressed sound, so that its start-up
// does not load them. The module holds the libraries' FrameReader
// (decoder/FrameReader.cpp) and sound conversion
// (decoder/SoundConversion.cpp); the program's (FrameReader.cpp,
// SoundConversion.cpp) forward to them through these calls. Programs that
// link the libraries themselves (the fuzz targets, the ThreadSanitizer
// tests) build the libraries' versions in and none of this.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/FrameReader.h"
#include "platform/media/SoundConversion.h"

namespace plat::media {

// A reader of the module is a handle the program only passes back.
struct DecoderCalls {
    uint32_t version;
    uint32_t size;  // sizeof(DecoderCalls) in the module
    void* (*open)(const MediaSource& source, const FrameReader::Config& config, OpenFailure* failure);
    void (*close)(void* reader);
    int32_t (*width)(const void* reader);
    int32_t (*height)(const void* reader);
    bool (*hasVideo)(const void* reader);
    bool (*hasAudio)(const void* reader);
    double (*frameDuration)(const void* reader);
    bool (*nextPicture)(void* reader, FrameReader::Picture& picture, double dropBefore);
    bool (*nextSound)(void* reader, FrameReader::Sound& sound);
    bool (*rewind)(void* reader);
    bool (*convertToPcm)(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport* report);
};

// Raised whenever the calls or what they pass change, so that a module of
// another build is refused rather than called wrongly.
inline constexpr uint32_t kDecoderCallsVersion = 3;
// The module's one exported function, of type DecoderEntry.
inline constexpr const char* kDecoderEntryName = "ostrevane_decoder_calls";
using DecoderEntry = const DecoderCalls* (*)();
inline constexpr const char* kDecoderModuleFile = "ostrevane-decoder.so";

// Opens the first of the paths that is a module of this build and returns
// its calls; null when none is, with why (the last path's reason) in *why.
// A module once opened stays loaded.
const DecoderCalls* LoadDecoderModule(const std::vector<std::string>& paths, std::string* why = nullptr);

// The program's module, opened at the first call (beside the program, else
// where the build put it); null when it cannot be, after one line on the
// terminal that says why.
const DecoderCalls* DecoderModuleCalls();
// From now on the module is looked for in the paths given (empty: the
// program's own places again) and opened afresh at the next call: a test
// plays without it. Readers opened before keep the module they have.
void UseDecoderModulePaths(std::vector<std::string> paths);

} // namespace plat::media
