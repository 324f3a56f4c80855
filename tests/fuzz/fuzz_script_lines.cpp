// Splits a compiled script and walks every line. The input is taken as it
// stands and, framed by the harness, as lines of the lengths its bytes
// choose: a random length field seldom fits the bytes that follow, so the
// bare input rarely reaches beyond its first line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ScriptFile.h"

namespace {

void Walk(const uint8_t* data, size_t size)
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
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Walk(data, size);
    // Each line: a length byte (times 8 when its top bit is set, past the
    // line's capacity now and then), then that many bytes; the last line
    // may claim more than remains.
    std::vector<uint8_t> framed;
    for (size_t at = 0; at < size;) {
        const uint8_t b = data[at++];
        const size_t length = b & 0x80 ? static_cast<size_t>(b & 0x7F) * 8 + 1000 : b;
        const size_t taken = std::min(length, size - at);
        PutU32(framed, static_cast<uint32_t>(length));
        framed.insert(framed.end(), data + at, data + at + taken);
        at += taken;
    }
    Walk(framed.data(), framed.size());
    return 0;
}
