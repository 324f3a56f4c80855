/*
 * Keeps one device texture per record and moves pixels into and out of it. A texture is loaded
 * from picture bytes or made blank at power-of-two sizes. It can then be filled from gray, 24-bit
 * or solid-colour sources, recoloured in place, or faded through a saved copy of its alpha. Texels
 * are four bytes in the memory order blue, green, red, alpha. desc, width and height follow the
 * texture's level 0, and imageInfo holds the picture's size.
 */
#include "graphics/render/TextureData.h"

#include <algorithm>
#include <cstring>

void NextPowerOfTwo(uint32_t& v)
{
    // Example: 100 rises to 128, 64 stays 64, and 0 becomes 2.
    if (v == 0) {
        v = 2;
        return;
    }
    if ((v & (v - 1)) == 0) return;
    // Doubling stops at 2^31, so the shift never overflows.
    uint32_t p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    v = p;
}

gfx::Vec4 FillSolidColorCallback(float, float, float, float, void* data)
{
    // The colour is packed as ARGB: 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.5.
    const uint32_t c = *static_cast<const uint32_t*>(data);
    return gfx::Vec4{static_cast<float>((c >> 16) & 0xFF) / 255.f, static_cast<float>((c >> 8) & 0xFF) / 255.f,
                     static_cast<float>(c & 0xFF) / 255.f, static_cast<float>(c >> 24) / 255.f};
}

void TextureData::Release()
{
    // A borrowed record keeps its texture, buffers and kind.
    if (kind == kBorrowed) return;
    extraInterface.reset();
    texture.reset();
    alphaMap.clear();
    alphaMap.shrink_to_fit();
    secondBuffer.clear();
    secondBuffer.shrink_to_fit();
    kind = kEmpty;
}

void TextureData::AttachTexture(std::shared_ptr<gfx::Texture> t, uint8_t newKind, int32_t newFlag)
{
    // With a null texture, desc keeps its old values, so width and height stay those of the
    // previous texture.
    if (t) t->GetLevelDesc(0, desc);
    texture = std::move(t);
    kind = newKind;
    width = static_cast<float>(desc.width);
    height = static_cast<float>(desc.height);
    flag = newFlag;
}

HRESULT TextureData::LoadFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count)
{
    // Unless the record is borrowed, the old texture is dropped before the device is checked, so a
    // null device leaves the record empty.
    if (texture) Release();
    if (!device) return E_FAIL;
    gfx::ImageInfo info;
    if (Failed(gfx::GetImageInfoFromFileInMemory(bytes, count, info))) return E_FAIL;
    // A 100 x 60 picture gets a 128 x 64 texture with no filtering, and imageInfo receives 100 x
    // 60.
    uint32_t w = info.width, h = info.height;
    NextPowerOfTwo(w);
    NextPowerOfTwo(h);
    std::shared_ptr<gfx::Texture> t;
    if (Failed(gfx::CreateTextureFromFileInMemoryEx(*device, bytes, count, w, h, 0, 0, gfx::Format::A8R8G8B8,
                                                    gfx::Pool::Managed, gfx::IMAGE_FILTER_NONE,
                                                    gfx::IMAGE_FILTER_NONE, 0, &imageInfo, t)))
        return E_FAIL;
    return TakeCreated(std::move(t));
}

HRESULT TextureData::TakeCreated(std::shared_ptr<gfx::Texture> t)
{
    texture = std::move(t);
    // The sizes come from the texture's actual level 0. The kind becomes created even if reading
    // the description fails, and that result is returned.
    const HRESULT hr = texture->GetLevelDesc(0, desc);
    kind = kCreated;
    width = static_cast<float>(desc.width);
    height = static_cast<float>(desc.height);
    return hr;
}

HRESULT TextureData::MakeBlank(gfx::Device* device, uint32_t w, uint32_t h, gfx::Format format, gfx::Pool pool)
{
    if (!device) return E_FAIL;
    // Example: 640 x 480 gives a 1024 x 512 texture with one level and no usage flags.
    NextPowerOfTwo(w);
    NextPowerOfTwo(h);
    auto t = device->CreateTexture(w, h, 1, 0, format, pool);
    if (!t) return E_FAIL;
    t->SetAutoGenFilterType(gfx::FILTER_NONE);
    return TakeCreated(std::move(t));
}

HRESULT TextureData::CreateBlank(gfx::Device* device, uint32_t w, uint32_t h)
{
    return MakeBlank(device, w, h, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
}

HRESULT TextureData::CreateBlankDefaultPool(gfx::Device* device, uint32_t w, uint32_t h)
{
    return MakeBlank(device, w, h, gfx::Format::A8R8G8B8, gfx::Pool::Default);
}

HRESULT TextureData::CreateBlankSystemMemory(gfx::Device* device, uint32_t w, uint32_t h)
{
    return MakeBlank(device, w, h, gfx::Format::A8R8G8B8, gfx::Pool::SystemMem);
}

HRESULT TextureData::CreateBlankX8R8G8B8(gfx::Device* device, uint32_t w, uint32_t h)
{
    return MakeBlank(device, w, h, gfx::Format::X8R8G8B8, gfx::Pool::Managed);
}

void TextureData::FillFromGray8(const uint8_t* source, uint32_t w, uint32_t h, size_t sourceSize)
{
    if (!texture || !source) return;
    gfx::LockedRect lr;
    const plat::Rect r{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (Failed(texture->LockRect(0, lr, &r, gfx::kLockDiscard))) return;
    // Source rows are padded to 4 bytes, so w = 5 reads 8 bytes per row.
    const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t{3};
    for (uint32_t y = 0; y < h; ++y) {
        const size_t at = y * stride;
        // Stops at the first row the source does not hold in full, leaving it and all later rows
        // as they were.
        if (at > sourceSize || sourceSize - at < w) break;
        uint8_t* row = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
        // The gray byte goes into all four bytes, alpha included.
        for (uint32_t x = 0; x < w; ++x) std::memset(row + x * 4, source[at + x], 4);
    }
    texture->UnlockRect(0);
}

void TextureData::SaveAlphaMap()
{
    alphaMap.clear();
    if (!texture) return;
    alphaMap.assign(static_cast<size_t>(desc.width) * desc.height, 0);
    gfx::LockedRect lr;
    if (Failed(texture->LockRect(0, lr, nullptr, gfx::kLockDiscard))) return;
    // The fourth byte of each texel is its alpha.
    for (size_t i = 0; i < alphaMap.size(); ++i) alphaMap[i] = lr.bits[i * 4 + 3];
    texture->UnlockRect(0);
}

void TextureData::ApplyAlphaLevel(uint8_t level)
{
    // f scales the saved alpha. Level 51 gives 204/255 = 0.8, so a saved 200 becomes 160, and
    // level 0 gives 1.
    const float f = static_cast<float>((255.0 - level) / 255.0);
    // The last applied level is not written again; lastAlphaLevel starts at 0, so level 0 before
    // any fade writes nothing.
    if (alphaMap.empty() || level == lastAlphaLevel || !texture) return;
    gfx::LockedRect lr;
    if (Succeeded(texture->LockRect(0, lr, nullptr, gfx::kLockDiscard))) {
        // Limited to the smaller of the map and the current texture size.
        const size_t n = std::min(alphaMap.size(), static_cast<size_t>(desc.width) * desc.height);
        for (size_t i = 0; i < n; ++i) lr.bits[i * 4 + 3] = static_cast<uint8_t>(static_cast<float>(alphaMap[i]) * f);
        texture->UnlockRect(0);
    }
    lastAlphaLevel = level;
}

HRESULT TextureData::FillSolidColor(uint32_t argb)
{
    if (!texture) return E_FAIL;
    // The texels FillTexture makes of FillSolidColorCallback, made at once:
    // a whole screen's texels one callback each take a noticeable part of
    // the start-up.
    const gfx::SurfaceDesc& d = texture->Desc();
    // The bytes are blue, green, red, alpha: 0x80FF0000 gives 00 00 FF 80. X8R8G8B8 textures get
    // 255 in the unused byte.
    const uint8_t texel[4] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb >> 16),
                              d.format == gfx::Format::X8R8G8B8 ? uint8_t{255} : static_cast<uint8_t>(argb >> 24)};
    const size_t rowBytes = static_cast<size_t>(d.width) * 4;
    std::vector<uint8_t> texels(rowBytes * d.height);
    if (texels.empty()) return S_OK;
    // Builds the first row texel by texel, then copies that row into every other row.
    for (size_t at = 0; at < rowBytes; at += 4) std::memcpy(texels.data() + at, texel, 4);
    for (size_t at = rowBytes; at < texels.size(); at += rowBytes) std::memcpy(texels.data() + at, texels.data(), rowBytes);
    return texture->WriteTexels(plat::Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)},
                                texels.data(), static_cast<int32_t>(rowBytes));
}

template <typename F> HRESULT TextureData::FilterPicture(F&& f)
{
    if (!texture) return E_FAIL;
    gfx::LockedRect lr;
    // Only the picture's part of the texture, at imageInfo's size.
    const plat::Rect r{0, 0, static_cast<int32_t>(imageInfo.width), static_cast<int32_t>(imageInfo.height)};
    if (Succeeded(texture->LockRect(0, lr, &r, gfx::kLockDiscard)) && lr.bits) {
        for (uint32_t y = 0; y < imageInfo.height; ++y) {
            uint8_t* p = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
            for (uint32_t x = 0; x < imageInfo.width; ++x, p += 4) f(p);
        }
    }
    return texture->UnlockRect(0);
}

HRESULT TextureData::ApplyGrayscale()
{
    return FilterPicture([](uint8_t* p) {
        // The integer mean of blue, green and red; alpha is kept.
        const uint8_t g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
        p[0] = p[1] = p[2] = g;
    });
}

HRESULT TextureData::ApplyTint()
{
    return FilterPicture([](uint8_t* p) {
        // Blue is scaled most and red least, so white becomes blue 140, green 190, red 240.
        p[0] = static_cast<uint8_t>(p[0] * 140 / 255);
        p[1] = static_cast<uint8_t>(p[1] * 190 / 255);
        p[2] = static_cast<uint8_t>(p[2] * 240 / 255);
    });
}

HRESULT TextureData::ApplySepia()
{
    return FilterPicture([](uint8_t* p) {
        // The same scaling applied to the gray value, so a gray of 255 gives blue 140, green 190,
        // red 240.
        const int g = (p[0] + p[1] + p[2]) / 3;
        p[0] = static_cast<uint8_t>(g * 140 / 255);
        p[1] = static_cast<uint8_t>(g * 190 / 255);
        p[2] = static_cast<uint8_t>(g * 240 / 255);
    });
}

HRESULT TextureData::ApplyNegative()
{
    return FilterPicture([](uint8_t* p) {
        p[0] = static_cast<uint8_t>(255 - p[0]);
        p[1] = static_cast<uint8_t>(255 - p[1]);
        p[2] = static_cast<uint8_t>(255 - p[2]);
    });
}

HRESULT TextureData::ApplyColorLut(const uint8_t* table)
{
    if (!table) return E_FAIL;
    return FilterPicture([table](uint8_t* p) {
        // Byte 0 is blue, so it reads the third block of 256 entries and red reads the first,
        // which matches the table's red, green, blue order.
        p[0] = table[512 + p[0]];
        p[1] = table[256 + p[1]];
        p[2] = table[p[2]];
    });
}

void TextureData::BlitRgb24(const uint8_t* rgb, size_t rgbSize, const uint8_t* mask, size_t maskSize, uint32_t w,
                            uint32_t h)
{
    if (!texture || !rgb) return;
    gfx::LockedRect lr;
    const plat::Rect r{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (Failed(texture->LockRect(0, lr, &r, gfx::kLockDiscard))) return;
    // Rows are padded to 4 bytes: w = 5 gives 15 + 1 = 16 bytes, and w = 2 gives 6 + 2 = 8.
    const size_t stride = static_cast<size_t>(w) * 3 + w % 4;
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    uint32_t coloured = 0;
    for (uint32_t y = 0; y < h; ++y) {
        const size_t at = y * stride;
        // Stops at the first row the picture does not hold in full.
        if (at > rgbSize || rgbSize - at < rowBytes) break;
        // A row the mask does not hold leaves that row's texels untouched.
        const bool maskRow = mask && at <= maskSize && maskSize - at >= rowBytes;
        uint8_t* t = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
        const uint8_t* s = rgb + at;
        const uint8_t* m = maskRow ? mask + at : nullptr;
        for (uint32_t x = 0; x < w; ++x, t += 4, s += 3) {
            if (!mask) {
                t[0] = s[0], t[1] = s[1], t[2] = s[2], t[3] = 255;
                continue;
            }
            if (!m) continue;
            const uint8_t* mp = m + x * 3;
            // A first mask byte of 0 makes the texel transparent and keeps its colour; any other
            // value copies the colour and becomes the alpha.
            if (mp[0] != 0) t[0] = s[0], t[1] = s[1], t[2] = s[2], t[3] = mp[0];
            else t[3] = 0;
            // A mask texel whose three bytes differ counts as coloured.
            if (mp[0] != mp[1] || mp[1] != mp[2]) ++coloured;
        }
    }
    texture->UnlockRect(0);
    // The alpha is saved for fading only when the mask held a coloured texel.
    if (coloured != 0) SaveAlphaMap();
}

void TextureData::BlitBgr24(const uint8_t* source, int32_t pitch, uint32_t w, uint32_t h)
{
    if (!texture || !source) return;
    gfx::LockedRect lr;
    const plat::Rect r{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (Failed(texture->LockRect(0, lr, &r, gfx::kLockDiscard))) return;
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* t = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
        // Each source row starts pitch bytes after the previous one, and only the first three
        // bytes of each 4-byte pixel are copied.
        const uint8_t* s = source + static_cast<ptrdiff_t>(y) * pitch;
        for (uint32_t x = 0; x < w; ++x) t[x * 4] = s[x * 4], t[x * 4 + 1] = s[x * 4 + 1], t[x * 4 + 2] = s[x * 4 + 2],
                                         t[x * 4 + 3] = 255;
    }
    texture->UnlockRect(0);
}
