// The media layer's reading of movie bytes: whatever the bytes, opening,
// decoding pictures and sound in turn and rewinding end without a fault,
// and every picture has the size the reader announced.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/FrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using plat::media::FrameReader;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    auto reader = FrameReader::Open(plat::media::MediaSource{bytes, {}}, FrameReader::Config{});
    if (!reader) return 0;
    const size_t pictureBytes = static_cast<size_t>(reader->Width()) * static_cast<size_t>(reader->Height()) * 4;
    FrameReader::Picture picture;
    FrameReader::Sound sound;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 64; ++i) {
            const bool gotPicture = reader->NextPicture(picture);
            if (gotPicture && picture.bgra.size() != pictureBytes) __builtin_trap();
            const bool gotSound = reader->NextSound(sound);
            if (gotSound && sound.samples.size() % 2 != 0) __builtin_trap();
            if (!gotPicture && !gotSound) break;
        }
        if (!reader->Rewind()) break;
    }
    return 0;
}
