// Evaluates any text as the condition of an if command.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "executive/Conditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Any value a variable may hold, in 32 bits as the variables keep them.
    EvaluateConditionText(text, [](int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) * 3u); });
    ConditionTokens tokens;
    TokenizeLine(text, tokens);
    size_t taken = 0;
    while (NextToken(tokens) != kCondEnd) {
        CurrentTokenValue(tokens);
        if (++taken > tokens.tokens.size()) __builtin_trap();
    }
    return 0;
}
