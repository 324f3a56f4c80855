// The media layer's reading of movie bytes: whatever the bytes, opening,
// decoding pictures and sound in turn, passing over late pictures and
// rewinding end without a fault, and every picture has the one size that
// the first picture set.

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
    size_t pictureBytes = 0;
    FrameReader::Picture picture;
    FrameReader::Sound sound;
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass is behind its time: pictures before a second go.
        const double dropBefore = pass == 0 ? -1.0 : 1.0;
        for (int i = 0; i < 64; ++i) {
            const bool gotPicture = reader->NextPicture(picture, dropBefore);
            if (gotPicture) {
                const size_t bytes = static_cast<size_t>(reader->Width()) * static_cast<size_t>(reader->Height()) * 4;
                if (bytes == 0 || picture.bgra.size() != bytes || (pictureBytes != 0 && bytes != pictureBytes))
                    __builtin_trap();
                pictureBytes = bytes;
            }
            const bool gotSound = reader->NextSound(sound);
            if (gotSound && sound.samples.size() % 2 != 0) __builtin_trap();
            if (!gotPicture && !gotSound) break;
        }
        if (!reader->Rewind()) break;
    }
    return 0;
}
