// TGA pictures from archive entries: the reader must stay within the bytes
// and agree with its own header reading.
#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    image::ImageInfo info;
    image::Picture picture;
    const bool header = image::ReadTgaInfo(data, size, info);
    if (image::DecodeTga(data, size, picture)) {
        if (!header || picture.width != info.width || picture.height != info.height ||
            picture.bgra.size() != static_cast<size_t>(picture.width) * picture.height * 4)
            __builtin_trap();
    }
    return 0;
}
