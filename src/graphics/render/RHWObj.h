#pragma once
// A quad whose corners are screen pixels: as large as its first texture
// times the instance scale, its top-left corner at the instance position.

#include "graphics/render/QuadObj.h"

class RHWObj : public QuadObj {
public:
    static constexpr uint32_t kFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    static constexpr uint32_t kStride = 28;
    static constexpr uint32_t kDiffuseOffset = 16;

    RHWObj();

    void Draw(gfx::Device* device, uint32_t frameTime) override;
    // Builds the instance's world matrix and writes the corners; false (and
    // nothing written) without a first texture.
    virtual bool PlaceQuad();

    void FillQuad(const TextureData* record) override;
    void FitQuadToTexture(gfx::Device* device, int32_t index, float a, float b);
    // Draws with the instance's world matrix as it stands, the corners as
    // they are (the screen target's quad).
    void DrawAsPlaced(gfx::Device* device);

protected:
    HRESULT MakeBuffer(gfx::Device* device) override;
};
