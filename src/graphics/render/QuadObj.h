#pragma once
// What the three textured quads (screen-pixel, world-space, material-lit)
// have in common: one four-vertex buffer in the quad's own vertex layout,
// pictures loaded with the quad's own filters, and the quad filled from the
// first picture when it is made.

#include "graphics/render/PolyObj.h"

// What tells one kind of quad from another when it is made and drawn.
struct QuadLayout {
    // The vertex layout; each vertex is as large as the layout says.
    uint32_t fvf = 0;
    uint32_t diffuseOffset = 0;
    // Filters of the pictures the quad loads itself.
    uint32_t filter = gfx::IMAGE_FILTER_NONE;
    uint32_t mipFilter = gfx::IMAGE_FILTER_NONE;
    // A second create from a picture keeps the first picture and succeeds.
    bool loadsOnce = false;
};

class QuadObj : public PolyObj {
public:
    HRESULT CreateWithTexture(gfx::Device* device, TextureData* record) override;
    HRESULT CreateFromImageInMemory(gfx::Device* device, const uint8_t* bytes, size_t count) override;
    HRESULT CreateFromFile(gfx::Device* device, const std::string& fileName) override;
    // The picture goes into the entry; the quad's coordinates stay as they
    // are.
    void AddTextureFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count, int32_t index) override;
    void AddTextureFromFile(gfx::Device* device, const std::string& fileName, int32_t index) override;

    // Writes the corners the quad takes from a new picture.
    virtual void FillQuad(const TextureData* record) = 0;
    void UpdateQuadAlpha() { WriteQuadAlpha(gfx::VertexSize(layout_.fvf), layout_.diffuseOffset); }

protected:
    explicit QuadObj(const QuadLayout& layout) : layout_(layout) {}

    // Makes the vertex buffer when there is none; fails without a device.
    virtual HRESULT MakeBuffer(gfx::Device* device);
    // Draws the four vertices with the instance's world matrix.
    void DrawStrip(gfx::Device* device);

private:
    // Fills the quad from a record just appended; fails without one.
    HRESULT FillFromAppended(TextureData* record);

    const QuadLayout layout_;
};
