// Screen effects (flash, shake, colour flash, zoom pulse), the colour filter
// of a layer's texture, the save thumbnail and the rule mask of the mask
// transitions.

#include <cmath>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "platform/sys/Clock.h"

namespace {

constexpr float kShakeOffsets[8] = {-10.f, 20.f, -20.f, 20.f, -20.f, 20.f, -20.f, 10.f};

} // namespace

void CDraw::StartFlash()
{
    effectType = 1;
    duration = 8.f;
    step = 0;
    interval = 0;
    elapsed = 0;
    screenEffectRunning = 1;
}

void CDraw::StartShake()
{
    StartFlash();
    effectType = 2;
    if (scene) savedViewport = scene->outputDest;
}

int CDraw::StartColorFlash(int32_t count, int32_t totalMs, uint32_t colour)
{
    // A count below 1 would divide by zero and never reach its end.
    if (count < 1) return 0;
    effectType = 3;
    duration = static_cast<float>(2 * static_cast<int64_t>(count));
    step = 0;
    elapsed = 0;
    flashColour = colour;
    screenEffectRunning = 1;
    interval = totalMs / count;
    return 1;
}

int CDraw::StartZoomPulse(int32_t count, int32_t totalMs, int32_t permille)
{
    if (count < 1) return 0;
    effectType = 4;
    duration = static_cast<float>(2 * static_cast<int64_t>(count));
    step = 0;
    elapsed = 0;
    screenEffectRunning = 1;
    zoomFactor = permille / 1000.0;
    interval = totalMs / count;
    if (scene) savedViewport = scene->outputDest;
    return 1;
}

int CDraw::TickScreenEffect(int32_t)
{
    now = plat::sys::GetTickCount();
    elapsed = static_cast<int32_t>(now - last);
    if (elapsed <= interval) return 0;
    plat::Rect* vp = scene ? &scene->outputDest : nullptr;
    switch (effectType) {
    case 1:
        if (step % 2 == 1) {
            interval = 70;
        } else {
            interval = 0;
            if (scene) scene->ClearAndPresent(0xFFFFFFFFu);
        }
        elapsed = 0;
        break;
    case 2:
        interval = 50;
        elapsed = 0;
        if (vp && step >= 0 && step < 8) {
            const float offset = kShakeOffsets[step];
            vp->top = static_cast<int32_t>(offset * static_cast<float>(scaleY) + static_cast<float>(vp->top));
            vp->bottom = static_cast<int32_t>(offset * static_cast<float>(scaleY) + static_cast<float>(vp->bottom));
        }
        break;
    case 3:
        if (step % 2 == 1) elapsed = 0;
        else if (scene) scene->ClearAndPresent(flashColour);
        break;
    case 4:
        if (vp && zoomFactor != 0.0) {
            const auto dx = static_cast<int32_t>((screenWidth - screenWidth / zoomFactor) * 0.5);
            const auto dy = static_cast<int32_t>((screenHeight - screenHeight / zoomFactor) * 0.5);
            const int32_t sx = step % 2 == 1 ? dx : -dx, sy = step % 2 == 1 ? dy : -dy;
            vp->left -= sx, vp->right += sx, vp->top -= sy, vp->bottom += sy;
        }
        break;
    default: break;
    }
    ++step;
    if (static_cast<float>(step) == duration) {
        if ((effectType == 2 || effectType == 4) && vp) *vp = savedViewport;
        effectType = 0;
        screenEffectRunning = 0;
    }
    elapsed = 0;
    last = now;
    return 1;
}

void CDraw::ApplyLayerColorFilter(TextureData* texture, const LayerRecord& layer)
{
    if (!texture || !texture->texture) return;
    const uint8_t* table = scene && scene->colourTable.size() >= 768 ? scene->colourTable.data() : nullptr;
    switch (layer.colourMode) {
    case 1: texture->ApplyGrayscale(); break;
    case 2: texture->ApplyTint(); break;
    case 3: texture->ApplySepia(); break;
    case 4: texture->ApplyNegative(); break;
    case 5:
        if (table) texture->ApplyColorLut(table);
        break;
    default: break;
    }
    if (layer.colourMode == 0 && layer.toneFlag == 1 && toneTableId != -1 && table) texture->ApplyColorLut(table);
}

void CDraw::CaptureScreenToBuffer()
{
    if (!scene || !scene->Device() || screenHeight <= 0) return;
    gfx::Device& device = *scene->Device();
    std::shared_ptr<gfx::Surface> back;
    if (Failed(device.GetBackBuffer(back)) || !back) return;
    // The slot screen shows 160 x 120 pixels, whatever the shape of the view
    // (full screen on a wide display included).
    constexpr int32_t w = 160, h = 120;
    auto target = device.CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, gfx::kUsageRenderTarget,
                                       gfx::Format::A8R8G8B8, gfx::Pool::Default);
    if (!target) return;
    std::shared_ptr<gfx::Surface> targetSurface = target->GetSurfaceLevel(0);
    device.StretchRect(back.get(), nullptr, targetSurface.get(), nullptr, gfx::FILTER_LINEAR);
    back.reset();
    auto plain = device.CreateOffscreenPlainSurface(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                    gfx::Format::A8R8G8B8, gfx::Pool::SystemMem);
    if (!plain) return;
    device.GetRenderTargetData(targetSurface.get(), plain.get());
    targetSurface.reset();
    target.reset();
    thumbnail.Resize(w * h * 3);
    thumbnail.size = thumbnail.capacity;
    gfx::LockedRect lr;
    if (Failed(plain->LockRect(lr, nullptr, 0))) return;
    uint8_t* out = thumbnail.data;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
        for (int32_t x = 0; x < w; ++x, out += 3) out[0] = row[x * 4], out[1] = row[x * 4 + 1], out[2] = row[x * 4 + 2];
    }
    plain->UnlockRect();
}

int CDraw::LoadTransitionMask(LZW& archive, int32_t index)
{
    if (index < 0 || index >= archive.TableSize('n')) return 0;
    const ArchiveMap* entry = archive.tables.Entry('n', index);
    if (!entry || archive.ReadArchiveEntry(*entry, kReadMediaFile, true) < 0) return 0;
    auto picture = NewPicture();
    const int32_t decoded = DecodePicture(*picture, archive.EntryBytes(), static_cast<size_t>(archive.EntrySize()));
    archive.FreeLzssBuffers();
    if (decoded < 0 || picture->width <= 0 || picture->height <= 0) return 0;
    maskPicture = std::move(picture);

    mask = std::make_unique<RenderTargetScene>();
    const auto w = static_cast<uint32_t>(maskPicture->width), h = static_cast<uint32_t>(maskPicture->height);
    if (scene) mask->CreateBlank(scene->Device(), w, h);
    mask->FillFromGray8(maskPicture->colourPlane.data, w, h,
                        static_cast<size_t>(std::max(maskPicture->colourPlane.size, 0)));
    mask->imageInfo.width = w;
    mask->imageInfo.height = h;
    if (overlay) {
        if (overlay->textures.size() < 2) overlay->textures.resize(2, nullptr);
        overlay->textures[1] = mask.get();
        overlay->effectTextureA = 0;
        overlay->effectTextureB = 1;
        overlay->effectParameter = 0.f;
        overlay->effect = kEffectRuleMask;
        if (scene) overlay->maskShader = scene->maskShader;
    }
    return 1;
}
