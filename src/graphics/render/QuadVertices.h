#pragma once
// Writing fields of locked vertices.

#include <cstdint>
#include <cstring>

inline void PutFloat(uint8_t* vertex, uint32_t offset, float v) { std::memcpy(vertex + offset, &v, 4); }
inline void PutU32(uint8_t* vertex, uint32_t offset, uint32_t v) { std::memcpy(vertex + offset, &v, 4); }
inline float GetFloat(const uint8_t* vertex, uint32_t offset)
{
    float v;
    std::memcpy(&v, vertex + offset, 4);
    return v;
}
inline uint32_t GetU32(const uint8_t* vertex, uint32_t offset)
{
    uint32_t v;
    std::memcpy(&v, vertex + offset, 4);
    return v;
}

// The corner texture coordinates in vertex order: top-left, top-right,
// bottom-left, bottom-right.
inline constexpr float kCornerU[4] = {0.f, 1.f, 0.f, 1.f};
inline constexpr float kCornerV[4] = {0.f, 0.f, 1.f, 1.f};
