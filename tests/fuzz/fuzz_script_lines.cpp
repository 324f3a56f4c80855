// Splits any bytes as a compiled script and walks every line.
#include <cstdint>
#include <cstddef>

#include "common/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptFile file;
    file.SplitLines(data, static_cast<int32_t>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
    file.ResetAfterLoad();
    ScriptLine line;
    for (int32_t i = 0; i <= file.LineCount() + 1; ++i) {
        file.CurrentLine(line);
        if (line.length < 0 || line.length > ScriptLine::kCapacity) __builtin_trap();
        file.NextLine(line);
    }
    return 0;
}
