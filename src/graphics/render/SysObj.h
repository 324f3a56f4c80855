/*
 * A world-space quad lit by its own material, each vertex holding position, normal, diffuse,
 * specular and one texture coordinate pair.
 */
#pragma once
// A material-lit quad in world space.

#include "graphics/render/QuadObj.h"

class SysObj : public QuadObj {
public:
    static constexpr uint32_t kFvf =
        gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | gfx::FVF_SPECULAR | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    static constexpr uint32_t kStride = 40;

    SysObj();

    void Draw(gfx::Device* device, uint32_t frameTime) override;
    void FillQuad(const TextureData* record) override;

    gfx::Material material;
    // Set to 1 by FillQuad once the vertices are written.
    int32_t filled = 0;
};
