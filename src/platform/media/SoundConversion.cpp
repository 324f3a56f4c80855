// The program's sound conversion: it forwards to the one of the decoder
// module, opened at the first conversion (see DecoderModule.h).

#include "platform/media/SoundConversion.h"

#include "platform/media/DecoderModule.h"

namespace plat::media {

bool ConvertToPcm(const CodedSound& sound, std::vector<uint8_t>& pcm, ConversionReport* report)
{
    pcm.clear();
    const DecoderCalls* calls = DecoderModuleCalls();
    if (!calls) {
        if (report) *report = ConversionReport{ConversionFailure::kNoDecoder};
        return false;
    }
    return calls->convertToPcm(sound, pcm, report);
}

} // namespace plat::media
