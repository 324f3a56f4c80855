// Decodes any bytes as an LZSS stream and as a whole packed file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/Lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first two bytes choose the unpacked size, up to 64 KiB.
    const size_t outSize = static_cast<size_t>(data[0]) << 8 | data[1];
    std::vector<uint8_t> out(outSize);
    if (LzssDecode(data + 2, size - 2, out.data(), outSize) > outSize) __builtin_trap();

    std::vector<uint8_t> unpacked;
    if (UnpackPackedFile(data, size, data[0], unpacked) && unpacked.size() > LzssMaxUnpacked(size)) __builtin_trap();
    return 0;
}
