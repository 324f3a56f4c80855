#pragma once
// One compiled script line: up to 1024 bytes of tagged fields, the decode
// position, the used length and a text line's key byte.

#include <cstdint>
#include <cstring>

struct ScriptLine {
    static constexpr int32_t kCapacity = 1024;

    uint8_t data[kCapacity];
    int32_t pos;
    int32_t length;
    int32_t key;

    ScriptLine() noexcept { Zero(); }

    void Zero() noexcept
    {
        std::memset(data, 0, sizeof data);
        pos = 0;
        length = 0;
        key = 0;
    }

    // Zeroes the line, then holds the bytes of a zero-terminated string.
    void SetText(const char* text) noexcept
    {
        Zero();
        size_t n = std::strlen(text);
        if (n > kCapacity) n = kCapacity;
        std::memcpy(data, text, n);
        length = static_cast<int32_t>(n);
    }

    // Byte-wise comparison of the zero-terminated data with a text.
    bool Equals(const char* text) const noexcept
    {
        const size_t n = std::strlen(text);
        if (n >= kCapacity) return false;
        return std::memcmp(data, text, n) == 0 && data[n] == 0;
    }

    bool IsText() const noexcept { return length > 0 && data[0] == 'S'; }
};
