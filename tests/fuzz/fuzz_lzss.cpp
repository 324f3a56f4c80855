// Decodes any bytes as an LZSS stream, and as a whole packed file: the
// input's own, or one whose header the harness writes (random digits seldom
// give sizes that fit the bytes that follow), so that the stream behind a
// header is decoded as often as a bare one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/Lzss.h"

namespace {

// Eight digit bytes of a value below 10^8, each XOR-ed with the mask.
void AppendDigits(std::vector<uint8_t>& out, uint32_t value, uint8_t mask)
{
    for (uint32_t weight = 10000000; weight > 0; weight /= 10)
        out.push_back(static_cast<uint8_t>((value / weight % 10) ^ mask));
}

void CheckPacked(const uint8_t* file, size_t size, uint8_t mask)
{
    std::vector<uint8_t> unpacked;
    size_t end = 0;
    if (!UnpackPackedFile(file, size, mask, unpacked, &end)) return;
    if (unpacked.size() > LzssMaxUnpacked(size) || end > size) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    // The first two bytes choose the unpacked size, up to 64 KiB.
    const size_t outSize = static_cast<size_t>(data[0]) << 8 | data[1];
    std::vector<uint8_t> out(outSize);
    if (LzssDecode(data + 4, size - 4, out.data(), outSize) > outSize) __builtin_trap();

    const uint8_t mask = data[2];
    CheckPacked(data + 3, size - 3, mask);
    // The header claims the unpacked size chosen above and, by the fourth
    // byte, all of the stream, less of it, or more than there is.
    const size_t stream = size - 4;
    const size_t claimed = data[3] < 128 ? stream : data[3] < 192 ? stream / 2 : stream + data[3];
    std::vector<uint8_t> file;
    AppendDigits(file, static_cast<uint32_t>(outSize), mask);
    AppendDigits(file, static_cast<uint32_t>(claimed), mask);
    file.insert(file.end(), data + 4, data + size);
    CheckPacked(file.data(), file.size(), mask);
    return 0;
}
