// Picture files from archive entries: the readers of our own (TGA, DDS,
// Radiance HDR, PFM) must stay within the bytes and agree with their own
// header reading; the header readers in front of the toolkit's decoders
// (ICO and CUR, PBM/PGM/PPM, DIB) must stay within the bytes too.
#include <cstddef>
#include <cstdint>

#include "platform/image/Image.h"

namespace {

using InfoFn = bool (*)(const uint8_t*, size_t, image::ImageInfo&);
using DecodeFn = bool (*)(const uint8_t*, size_t, image::Picture&);

void Read(InfoFn info, DecodeFn decode, const uint8_t* data, size_t size)
{
    image::ImageInfo header;
    image::Picture picture;
    const bool known = info(data, size, header);
    if (decode(data, size, picture)) {
        if (!known || picture.width != header.width || picture.height != header.height ||
            picture.bgra.size() != static_cast<size_t>(picture.width) * picture.height * 4)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(image::ReadTgaInfo, image::DecodeTga, data, size);
    Read(image::ReadDdsInfo, image::DecodeDds, data, size);
    Read(image::ReadHdrInfo, image::DecodeHdr, data, size);
    Read(image::ReadPfmInfo, image::DecodePfm, data, size);

    image::ImageInfo info;
    image::ReadIcoInfo(data, size, info);
    image::ReadPnmInfo(data, size, info);
    const bool dib = image::ReadDibInfo(data, size, info);
    if (image::DibAsBmpFile(data, size).size() != (dib ? size + 14 : 0)) __builtin_trap();
    image::DetectFormat(data, size);
    return 0;
}
