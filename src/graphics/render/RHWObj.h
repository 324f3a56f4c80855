#pragma once
// A quad whose corners are screen pixels: as large as its first texture
// times the instance scale, its top-left corner at the instance position.

#include "graphics/render/PolyObj.h"

class RHWObj : public PolyObj {
public:
    static constexpr uint32_t kFvf = gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    static constexpr uint32_t kStride = 28;
    static constexpr uint32_t kDiffuseOffset = 16;

    RHWObj() { fitDivisor = 1.f; }

    HRESULT CreateWithTexture(gfx::Device* device, TextureData* record) override;
    HRESULT CreateFromImageInMemory(gfx::Device* device, const uint8_t* bytes, size_t count) override;
    HRESULT CreateFromFile(gfx::Device* device, const std::string& fileName) override;
    void Draw(gfx::Device* device, uint32_t frameTime) override;
    void AddTextureFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count, int32_t index) override;
    void AddTextureFromFile(gfx::Device* device, const std::string& fileName, int32_t index) override;
    // Builds the instance's world matrix and writes the corners; false (and
    // nothing written) without a first texture.
    virtual bool PlaceQuad();

    void FillQuad(const TextureData* record);
    void FitQuadToTexture(gfx::Device* device, int32_t index, float a, float b);
    void UpdateQuadAlpha() { WriteQuadAlpha(kStride, kDiffuseOffset); }
    // Draws with the instance's world matrix as it stands, the corners as
    // they are (the screen target's quad).
    void DrawAsPlaced(gfx::Device* device);

private:
    HRESULT MakeBuffer(gfx::Device* device);
};
