#pragma once
// The texture record through which every picture reaches the device: the
// texture, its level-0 description, what the source image measured, the
// texture size as floats, who made it (kind) and a saved alpha channel for
// fading.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/TextureFiles.h"

// 0 becomes 2; a power of two stays; anything else becomes the next power of
// two above it.
void NextPowerOfTwo(uint32_t& v);

// The per-texel function of FillSolidColor: the colour passed in data, as
// red, green, blue and alpha in 0..1.
gfx::Vec4 FillSolidColorCallback(float u, float v, float texelWidth, float texelHeight, void* data);

class TextureData {
public:
    enum Kind : uint8_t { kEmpty = 0, kBorrowed = 1, kLoaded = 2, kCreated = 3, kPartOfLarger = 5 };

    TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    // Nothing for a borrowed record; otherwise lets go of the texture, the
    // interface and both buffers, and the kind becomes 0. Sizes stay.
    void Release();

    // Takes a texture made elsewhere with its level-0 description.
    void AttachTexture(std::shared_ptr<gfx::Texture> t, uint8_t newKind, int32_t newFlag);
    // A texture of the picture file's size rounded up to powers of two, the
    // picture unscaled in its top-left corner. E_FAIL (and no texture) when
    // the bytes are no readable picture.
    HRESULT LoadFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count);
    // Blank textures of width x height rounded up to powers of two. E_FAIL
    // when the device cannot make one. The image size is left to the caller.
    HRESULT CreateBlank(gfx::Device* device, uint32_t w, uint32_t h);
    HRESULT CreateBlankDefaultPool(gfx::Device* device, uint32_t w, uint32_t h);
    HRESULT CreateBlankSystemMemory(gfx::Device* device, uint32_t w, uint32_t h);
    HRESULT CreateBlankX8R8G8B8(gfx::Device* device, uint32_t w, uint32_t h);

    // Every texel's four bytes from an 8-bit plane whose rows are padded to
    // 4 bytes; rows beyond the plane's size are left alone.
    void FillFromGray8(const uint8_t* source, uint32_t w, uint32_t h, size_t sourceSize);
    void SaveAlphaMap();
    // Fades the alpha from the saved map: level 0 restores it, 255 makes the
    // texture transparent.
    void ApplyAlphaLevel(uint8_t level);
    HRESULT FillSolidColor(uint32_t argb);
    HRESULT ApplyGrayscale();
    HRESULT ApplyTint();
    HRESULT ApplySepia();
    HRESULT ApplyNegative();
    // table: 256 red, 256 green, 256 blue entries.
    HRESULT ApplyColorLut(const uint8_t* table);
    // The picture from 24-bit rows padded to 4 bytes, alpha from the first
    // byte of an optional 24-bit mask of the same layout. Rows beyond a
    // plane's size are left alone.
    void BlitRgb24(const uint8_t* rgb, size_t rgbSize, const uint8_t* mask, size_t maskSize, uint32_t w, uint32_t h);
    // The colour of rows of 4-byte pixels, pitch bytes apart; alpha 255.
    void BlitBgr24(const uint8_t* source, int32_t pitch, uint32_t w, uint32_t h);

    std::shared_ptr<gfx::Texture> texture;
    gfx::SurfaceDesc desc;
    gfx::ImageInfo imageInfo;
    float width = 0.f;
    float height = 0.f;
    uint8_t kind = kEmpty;
    std::vector<uint8_t> alphaMap;  // empty: none
    std::vector<uint8_t> secondBuffer;
    int32_t flag = 1;
    std::shared_ptr<void> extraInterface;
    uint8_t lastAlphaLevel = 0;

private:
    HRESULT MakeBlank(gfx::Device* device, uint32_t w, uint32_t h, gfx::Format format, gfx::Pool pool);
    // Keeps a texture this record made itself, its sizes from its level 0.
    HRESULT TakeCreated(std::shared_ptr<gfx::Texture> t);
    template <typename F> HRESULT FilterPicture(F&& f);
};
