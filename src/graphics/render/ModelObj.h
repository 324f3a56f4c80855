#pragma once
// A textured quad in world space, drawn through the scene's camera.

#include "graphics/render/QuadObj.h"

class ModelObj : public QuadObj {
public:
    static constexpr uint32_t kFvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | (3u << gfx::FVF_TEXCOUNT_SHIFT);
    static constexpr uint32_t kStride = 52;
    static constexpr uint32_t kDiffuseOffset = 24;

    ModelObj();

    void Draw(gfx::Device* device, uint32_t frameTime) override;

    // A quad of the picture's aspect, 2 units high.
    void FillQuad(const TextureData* record) override;
    // The quad as large as texture entry index, its size divided by a / b
    // unless either is -1.
    void FitQuadToTexture(gfx::Device* device, int32_t index, float a, float b);
};
