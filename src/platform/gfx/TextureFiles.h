#pragma once
// Textures from picture files and back: image information, textures made
// from files in memory or on disk (BMP, DDS, DIB, HDR, JPEG, PFM, PNG, PBM,
// PGM and PPM, TGA), a fill through a per-texel function, and a surface
// written as a JPEG file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace gfx {

enum ImageFileFormat : uint32_t {
    IFF_BMP = 0, IFF_JPG = 1, IFF_TGA = 2, IFF_PNG = 3, IFF_DDS = 4, IFF_PPM = 5, IFF_DIB = 6, IFF_HDR = 7, IFF_PFM = 8
};

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    Format format = Format::A8R8G8B8;
    ResourceType resourceType = ResourceType::Texture;
    uint32_t imageFileFormat = IFF_BMP;
};

// Image filters: none puts the picture unscaled in the top-left corner (the
// rest transparent black); point and linear scale it to the texture.
inline constexpr uint32_t IMAGE_FILTER_NONE = 1;
inline constexpr uint32_t IMAGE_FILTER_POINT = 2;
inline constexpr uint32_t IMAGE_FILTER_LINEAR = 3;

HRESULT GetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo& out);
HRESULT GetImageInfoFromFile(const std::string& path, ImageInfo& out);

// width or height 0: the picture's own. levels and mipFilter are accepted
// for their callers' sake; textures have one level. colorKey 0: none.
HRESULT CreateTextureFromFileInMemoryEx(Device& device, const void* data, size_t size, uint32_t width,
                                        uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                        uint32_t filter, uint32_t mipFilter, uint32_t colorKey, ImageInfo* info,
                                        std::shared_ptr<Texture>& out);
HRESULT CreateTextureFromFileEx(Device& device, const std::string& path, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, Format format, Pool pool, uint32_t filter,
                                uint32_t mipFilter, uint32_t colorKey, ImageInfo* info,
                                std::shared_ptr<Texture>& out);

// Reads a whole file of at most limit bytes; false when it cannot.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit = size_t{256} << 20);

// The colour (red, green, blue, alpha in 0..1) of the texel at the texture
// coordinate (u, v) of its centre.
using FillFunction = Vec4 (*)(float u, float v, float texelWidth, float texelHeight, void* data);
HRESULT FillTexture(Texture& texture, FillFunction function, void* data);

// The texels of the rectangle of a colour target or a lockable surface:
// rows top first, 4 bytes a pixel. For the screenshot worker: read here on
// the drawing thread, encode and write elsewhere.
HRESULT ReadSurfacePixels(Device& device, Surface& surface, const Rect* rect, std::vector<uint8_t>& bgra,
                          uint32_t& width, uint32_t& height);
HRESULT SaveSurfaceToJpegFile(const std::string& path, Device& device, Surface& surface, const Rect* rect);

} // namespace gfx
