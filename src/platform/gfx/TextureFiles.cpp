/*
 * Turns picture files into device textures and reads surfaces back out. Bytes are probed for size
 * and format, decoded to BGRA, placed or scaled into a texel buffer, colour-keyed, and written
 * into a one-level texture. The variants that take a path read the whole file and hand the bytes
 * to the in-memory variants. FillTexture evaluates a callback at each texel centre.
 * ReadSurfacePixels copies a clipped rectangle, going through a system-memory copy when the
 * surface cannot be locked, and SaveSurfaceToJpegFile encodes that result at quality 90.
 */
#include "platform/gfx/TextureFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/image/Image.h"

namespace gfx {
namespace {

// Returns false for any decodable format with no texture-file code. GetImageInfoFromFileInMemory
// then reports the data as an invalid call.
bool Readable(image::FileFormat f, uint32_t& iff)
{
    switch (f) {
    case image::FileFormat::Bmp: iff = IFF_BMP; return true;
    case image::FileFormat::Jpeg: iff = IFF_JPG; return true;
    case image::FileFormat::Png: iff = IFF_PNG; return true;
    case image::FileFormat::Tga: iff = IFF_TGA; return true;
    case image::FileFormat::Dds: iff = IFF_DDS; return true;
    case image::FileFormat::Pnm: iff = IFF_PPM; return true;
    case image::FileFormat::Dib: iff = IFF_DIB; return true;
    case image::FileFormat::Hdr: iff = IFF_HDR; return true;
    case image::FileFormat::Pfm: iff = IFF_PFM; return true;
    default: return false;  // the texture loader reads no GIF and no icon
    }
}

// Samples the picture at the texel centre (x, y) of a w x h texture.
void Scaled(const image::Picture& pic, uint32_t w, uint32_t h, uint32_t filter, std::vector<uint8_t>& out)
{
    out.assign(static_cast<size_t>(w) * h * 4, 0);
    const auto at = [&](int32_t x, int32_t y) {
        // Coordinates outside the picture are clamped, so samples near an edge repeat the edge
        // texels.
        x = std::clamp<int32_t>(x, 0, static_cast<int32_t>(pic.width) - 1);
        y = std::clamp<int32_t>(y, 0, static_cast<int32_t>(pic.height) - 1);
        return pic.bgra.data() + (static_cast<size_t>(y) * pic.width + x) * 4;
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Maps texel centres into picture space. With a picture 4 wide and w = 2, x = 0 gives
            // sx = 1.0. Point sampling then takes picture column 1. Linear sampling gets fx = 0.5,
            // x0 = 0 and ax = 0.5, which averages columns 0 and 1.
            const float sx = (static_cast<float>(x) + 0.5f) * static_cast<float>(pic.width) / static_cast<float>(w);
            const float sy = (static_cast<float>(y) + 0.5f) * static_cast<float>(pic.height) / static_cast<float>(h);
            uint8_t* d = out.data() + (static_cast<size_t>(y) * w + x) * 4;
            if (filter == IMAGE_FILTER_POINT) {
                // sx and sy are never negative, so the cast truncates them like floor.
                std::memcpy(d, at(static_cast<int32_t>(sx), static_cast<int32_t>(sy)), 4);
                continue;
            }
            const float fx = sx - 0.5f, fy = sy - 0.5f;
            const int32_t x0 = static_cast<int32_t>(std::floor(fx)), y0 = static_cast<int32_t>(std::floor(fy));
            const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
            for (int c = 0; c < 4; ++c) {
                const float top = at(x0, y0)[c] * (1.f - ax) + at(x0 + 1, y0)[c] * ax;
                const float bottom = at(x0, y0 + 1)[c] * (1.f - ax) + at(x0 + 1, y0 + 1)[c] * ax;
                // The blend runs per byte over blue, green, red and alpha. lround rounds halves
                // away from zero.
                d[c] = static_cast<uint8_t>(std::lround(top * (1.f - ay) + bottom * ay));
            }
        }
}

} // namespace

HRESULT GetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo& out)
{
    image::ImageInfo ii;
    uint32_t iff = 0;
    if (!image::ReadImageInfo(static_cast<const uint8_t*>(data), size, ii) || !Readable(ii.format, iff))
        return D3DERR_INVALIDCALL;
    // Reset first, so depth, mipLevels, format and resource type always carry the struct's
    // defaults.
    out = ImageInfo{};
    out.width = ii.width;
    out.height = ii.height;
    out.imageFileFormat = iff;
    return S_OK;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t limit)
{
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return false;
    const std::streamoff n = f.tellg();
    // The stream opened at its end, so tellg is the file size. A negative value means the size
    // could not be read. The limit defaults to 256 MiB.
    if (n < 0 || static_cast<uint64_t>(n) > limit) return false;
    out.resize(static_cast<size_t>(n));
    f.seekg(0);
    return static_cast<bool>(f.read(reinterpret_cast<char*>(out.data()), n));
}

HRESULT GetImageInfoFromFile(const std::string& path, ImageInfo& out)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return D3DERR_INVALIDCALL;
    return GetImageInfoFromFileInMemory(bytes.data(), bytes.size(), out);
}

HRESULT CreateTextureFromFileInMemoryEx(Device& device, const void* data, size_t size, uint32_t width,
                                        uint32_t height, uint32_t, uint32_t usage, Format format, Pool pool,
                                        uint32_t filter, uint32_t, uint32_t colorKey, ImageInfo* info,
                                        std::shared_ptr<Texture>& out)
{
    out.reset();
    ImageInfo ii;
    if (Failed(GetImageInfoFromFileInMemory(data, size, ii))) return D3DERR_INVALIDCALL;
    image::Picture pic;
    if (!image::DecodeImage(static_cast<const uint8_t*>(data), size, pic)) return D3DERR_INVALIDCALL;
    // Both 0 and 0xFFFFFFFF mean the picture's own size.
    if (width == 0 || width == 0xFFFFFFFFu) width = pic.width;
    if (height == 0 || height == 0xFFFFFFFFu) height = pic.height;
    auto texture = device.CreateTexture(width, height, 1, usage, format, pool);
    if (!texture) return E_OUTOFMEMORY;

    std::vector<uint8_t> texels;
    // Without scaling, the picture's top-left part is copied row by row, and any texels outside it
    // stay zero. For example, a 3x2 picture in a 4x4 texture fills three texels of rows 0 and 1
    // only.
    if (filter == IMAGE_FILTER_NONE || (pic.width == width && pic.height == height)) {
        texels.assign(static_cast<size_t>(width) * height * 4, 0);
        const uint32_t w = std::min(width, pic.width), h = std::min(height, pic.height);
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(texels.data() + static_cast<size_t>(y) * width * 4,
                        pic.bgra.data() + static_cast<size_t>(y) * pic.width * 4, static_cast<size_t>(w) * 4);
    } else {
        Scaled(pic, width, height, filter, texels);
    }
    // Each texel's four bytes are read into a native uint32 and compared with colorKey. A match
    // becomes transparent black. For X8R8G8B8, every other texel gets alpha 255.
    for (size_t i = 0; i < texels.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, texels.data() + i, 4);
        if (colorKey && v == colorKey) std::memset(texels.data() + i, 0, 4);
        else if (format == Format::X8R8G8B8) texels[i + 3] = 255;
    }
    texture->WriteTexels(Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}, texels.data(),
                         static_cast<int32_t>(width * 4));
    // info describes the file, not the texture, so its width and height can differ from the size
    // asked for.
    if (info) *info = ii;
    out = std::move(texture);
    return S_OK;
}

HRESULT CreateTextureFromFileEx(Device& device, const std::string& path, uint32_t width, uint32_t height,
                                uint32_t levels, uint32_t usage, Format format, Pool pool, uint32_t filter,
                                uint32_t mipFilter, uint32_t colorKey, ImageInfo* info,
                                std::shared_ptr<Texture>& out)
{
    // out is emptied up front, so it is null on every failure path.
    out.reset();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return D3DERR_INVALIDCALL;
    return CreateTextureFromFileInMemoryEx(device, bytes.data(), bytes.size(), width, height, levels, usage, format,
                                           pool, filter, mipFilter, colorKey, info, out);
}

HRESULT FillTexture(Texture& texture, FillFunction function, void* data)
{
    if (!function) return D3DERR_INVALIDCALL;
    const SurfaceDesc& d = texture.Desc();
    std::vector<uint8_t> texels(static_cast<size_t>(d.width) * d.height * 4);
    // Each texel is sampled at its centre, with tw and th as the size of one texel. In a 4x2
    // texture, texel (1, 0) gets u = 0.375 and v = 0.25, with tw = 0.25 and th = 0.5.
    const float tw = 1.f / static_cast<float>(d.width), th = 1.f / static_cast<float>(d.height);
    const auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x) {
            const Vec4 c = function((static_cast<float>(x) + 0.5f) * tw, (static_cast<float>(y) + 0.5f) * th, tw, th,
                                    data);
            uint8_t* t = texels.data() + (static_cast<size_t>(y) * d.width + x) * 4;
            // The callback returns red, green and blue in x, y and z. They are stored in blue,
            // green, red, alpha byte order.
            t[0] = byte(c.z);
            t[1] = byte(c.y);
            t[2] = byte(c.x);
            t[3] = d.format == Format::X8R8G8B8 ? 255 : byte(c.w);
        }
    return texture.WriteTexels(Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)},
                               texels.data(), static_cast<int32_t>(d.width * 4));
}

HRESULT ReadSurfacePixels(Device& device, Surface& surface, const Rect* rect, std::vector<uint8_t>& bgra,
                          uint32_t& width, uint32_t& height)
{
    const SurfaceDesc d = surface.GetDesc();
    // The rectangle is clipped to the surface. For example, (-5, 0, 100, 50) on a 64x64 surface
    // becomes (0, 0, 64, 50), which reads 64x50 texels. A rectangle that is empty after clipping
    // is rejected.
    Rect r = rect ? *rect : Device::FullRect(surface);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, static_cast<int32_t>(d.width));
    r.bottom = std::min(r.bottom, static_cast<int32_t>(d.height));
    if (r.right <= r.left || r.bottom <= r.top) return D3DERR_INVALIDCALL;

    std::shared_ptr<Surface> copy;
    Surface* source = &surface;
    LockedRect lr;
    // When the surface cannot be locked, its contents are copied into a system-memory A8R8G8B8
    // surface of the same size, and that copy is locked instead.
    if (Failed(surface.LockRect(lr, nullptr, 0))) {
        copy = device.CreateOffscreenPlainSurface(d.width, d.height, Format::A8R8G8B8, Pool::SystemMem);
        if (!copy || Failed(device.GetRenderTargetData(&surface, copy.get())) || Failed(copy->LockRect(lr, nullptr, 0)))
            return D3DERR_INVALIDCALL;
        source = copy.get();
    }
    width = static_cast<uint32_t>(r.right - r.left);
    height = static_cast<uint32_t>(r.bottom - r.top);
    bgra.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(bgra.data() + static_cast<size_t>(y) * width * 4,
                    lr.bits + static_cast<ptrdiff_t>(r.top + static_cast<int32_t>(y)) * lr.pitch + r.left * 4,
                    static_cast<size_t>(width) * 4);
    // Unlocks whichever surface was locked. The copy, if one was made, is released when the
    // function returns.
    source->UnlockRect();
    return S_OK;
}

HRESULT SaveSurfaceToJpegFile(const std::string& path, Device& device, Surface& surface, const Rect* rect)
{
    std::vector<uint8_t> bgra, jpeg;
    uint32_t w = 0, h = 0;
    if (Failed(ReadSurfacePixels(device, surface, rect, bgra, w, h))) return D3DERR_INVALIDCALL;
    // Quality 90. The source pitch is w * 4, matching the tightly packed buffer from
    // ReadSurfacePixels.
    if (!image::EncodeJpeg(bgra.data(), w, h, static_cast<int32_t>(w * 4), 90, jpeg)) return E_FAIL;
    return image::WriteFileBytes(path, jpeg) ? S_OK : E_FAIL;
}

} // namespace gfx
