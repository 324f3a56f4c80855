// Reads any bytes as the compositor's stored record of a save image, on a
// compositor of three layers, and stores what it read again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/compose/CDraw.h"
#include "platform/image/Image.h"
#include "../support/CompositorAccess.h"

using namespace compositor_access;

// The picture files of the texture code, which the record never reaches;
// the fuzz tree has no image library.
namespace image {
bool ReadImageInfo(const uint8_t*, size_t, ImageInfo&) { return false; }
bool DecodeImage(const uint8_t*, size_t, Picture&) { return false; }
bool EncodeJpeg(const uint8_t*, uint32_t, uint32_t, int32_t, int, std::vector<uint8_t>&) { return false; }
bool WriteFileBytes(const std::string&, const std::vector<uint8_t>&) { return false; }
} // namespace image

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    CDraw c;
    AddFuzzLayers(c);
    c.LoadRecord(data, static_cast<int32_t>(size));
    c.Restore();
    // Every entry read took bytes of the record.
    if (Sprites(c).size() * 4 > size || (StashedA(c).size() + StashedB(c).size()) * 20 > size) __builtin_trap();
    c.Store();
    return 0;
}
