// Reads any bytes as a clip table ('p' entry), builds a layer's program from
// it and runs the interpreter on it, the random draws and the elapsed times
// taken from the bytes as well.
#include <cstddef>
#include <cstdint>

#include "archive/AnimationData.h"

namespace {

struct BytesRandom {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t Next(uint32_t n)
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | (size ? data[at++ % size] : 0);
        return v <= n ? v : v % n;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimationData table;
    ParseAnimationData(table, data, size);
    BytesRandom random{data, size};
    LayerClipPlayer player;
    BuildAnimationFrames(player, table, static_cast<int32_t>(random.Next(0xFFFFFFFFu)), 7, random);
    if (player.commands.size() > kMaxBuiltClipCommands) __builtin_trap();
    for (int call = 0; call < 64; ++call) {
        const int32_t dt = static_cast<int32_t>(random.Next(0xFFFFFFFFu)) % 2000;
        AdvanceAnimation(player, dt, random);
        const int64_t count = static_cast<int64_t>(player.commands.size());
        if (count > 0 && (player.index < 0 || player.index >= count)) __builtin_trap();
    }
    return 0;
}
