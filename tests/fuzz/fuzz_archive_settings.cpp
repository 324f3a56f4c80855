// Parses any bytes as the title's settings record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archive/ArchiveSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The array starts zeroed, so settings the bytes never set stay at 0, inside the checked
    // range.
    int32_t values[kSettingCount] = {};
    // Any value below -1, or above 200 times the byte count, traps.
    ParseArchiveSettings(std::string_view(reinterpret_cast<const char*>(data), size), values);
    for (int32_t v : values)
        if (v < -1 || static_cast<int64_t>(v) > static_cast<int64_t>(size) * 200) __builtin_trap();
    return 0;
}
