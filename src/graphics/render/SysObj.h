#pragma once
// A material-lit quad in world space.

#include "graphics/render/PolyObj.h"

class SysObj : public PolyObj {
public:
    static constexpr uint32_t kFvf =
        gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_DIFFUSE | gfx::FVF_SPECULAR | (1u << gfx::FVF_TEXCOUNT_SHIFT);
    static constexpr uint32_t kStride = 40;

    SysObj();

    HRESULT CreateWithTexture(gfx::Device* device, TextureData* record) override;
    HRESULT CreateFromImageInMemory(gfx::Device* device, const uint8_t* bytes, size_t count) override;
    HRESULT CreateFromFile(gfx::Device* device, const std::string& fileName) override;
    void Draw(gfx::Device* device, uint32_t frameTime) override;
    // The picture goes into the entry; the quad's coordinates stay as they
    // are.
    void AddTextureFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count, int32_t index) override;
    void AddTextureFromFile(gfx::Device* device, const std::string& fileName, int32_t index) override;

    void FillQuad(const TextureData* record);

    gfx::Material material;
    int32_t filled = 0;
};
