// Reads any bytes as an archive animation ('m' entry) and plays it through
// in steps whose lengths come from the bytes as well.
#include <cstddef>
#include <cstdint>

#include "records/ArchiveAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveAnimation a;
    a.entryBytes.Append(data, static_cast<int32_t>(size));
    a.Parse();
    // Every record and end item lies inside the entry.
    if (a.records.size() * 8 > size || a.playbackItems.size() * 20 > size) __builtin_trap();
    for (const auto& r : a.records)
        if (r->partLayers.size() * 32 > size) __builtin_trap();
    for (size_t call = 0; call < 256 && a.state != ArchiveAnimation::kFinished; ++call) {
        const int32_t dt = size ? data[call % size] : 10;
        const ArchiveAnimationRecord* r = a.StepFrame(dt);
        if (r && (a.currentFrame < 0 || static_cast<size_t>(a.currentFrame) >= a.records.size())) __builtin_trap();
    }
    return 0;
}
