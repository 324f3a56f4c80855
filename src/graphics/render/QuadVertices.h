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

// Corner positions of a world quad centred on its origin, half width hw and
// half height hh, y up.
inline void PutQuadPositions(uint8_t* vertices, uint32_t stride, float hw, float hh)
{
    const float x[4] = {-hw, hw, -hw, hw};
    const float y[4] = {hh, hh, -hh, -hh};
    for (uint32_t i = 0; i < 4; ++i) {
        PutFloat(vertices + i * stride, 0, x[i]);
        PutFloat(vertices + i * stride, 4, y[i]);
        PutFloat(vertices + i * stride, 8, 0.f);
    }
}

// The corner texture coordinates in vertex order: top-left, top-right,
// bottom-left, bottom-right.
inline constexpr float kCornerU[4] = {0.f, 1.f, 0.f, 1.f};
inline constexpr float kCornerV[4] = {0.f, 0.f, 1.f, 1.f};

// The corner texture coordinates, scaled by su and sv, into the first `sets`
// coordinate sets of each vertex, which start at byte offset, 8 bytes a set.
inline void PutCornerTexCoords(uint8_t* vertices, uint32_t stride, uint32_t offset, uint32_t sets, float su = 1.f,
                               float sv = 1.f)
{
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t set = 0; set < sets; ++set) {
            PutFloat(vertices + i * stride, offset + set * 8, kCornerU[i] * su);
            PutFloat(vertices + i * stride, offset + set * 8 + 4, kCornerV[i] * sv);
        }
}

// Width over height of a picture; 0 for a picture without height.
inline float ImageAspect(uint32_t width, uint32_t height)
{
    return height ? static_cast<float>(width) / static_cast<float>(height) : 0.f;
}
