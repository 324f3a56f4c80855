// Files any bytes as an unpacked index file into the entry tables.
#include <cstddef>
#include <cstdint>

#include "archive/ArchiveIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveTables tables;
    const auto counts = tables.Parse(data, size);
    size_t entries = 0;
    for (size_t t = 0; t < ArchiveTables::kTableCount; ++t) entries += tables.Size(ArchiveTables::kLetters[t]);
    if (entries > size / 27) __builtin_trap();
    if (static_cast<size_t>(counts.pictures + counts.animations + counts.movies) > entries) __builtin_trap();
    for (int32_t n = -1; n <= tables.Size('w'); ++n) tables.Entry('w', n);
    return 0;
}
