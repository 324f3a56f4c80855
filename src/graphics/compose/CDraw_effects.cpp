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

// Vertical offsets for the shake's eight steps, scaled by screen.scaleY and indexed by step 0 to
// 7. They sum to zero, so the running positions are -10, 10, -10, 10, -10, 10, -10, 0, and the
// rect ends where it began.
constexpr float kShakeOffsets[8] = {-10.f, 20.f, -20.f, 20.f, -20.f, 20.f, -20.f, 10.f};

} // namespace

void CDraw::StartFlash()
{
    // The flash runs 8 steps. An interval of 0 lets the first tick that measures any elapsed time
    // run step 0.
    screenEffect.type = 1;
    effectClock.duration = 8.f;
    effectClock.step = 0;
    effectClock.interval = 0;
    effectClock.elapsed = 0;
    screenEffect.running = 1;
}

void CDraw::StartShake()
{
    // Takes the flash's clock setup, 8 steps and interval 0, and then changes the type. The saved
    // viewport is what TickScreenEffect and StopScreenEffect put back.
    StartFlash();
    screenEffect.type = 2;
    if (scene) screenEffect.savedViewport = scene->outputSource;
}

int CDraw::StartColorFlash(int32_t count, int32_t totalMs, uint32_t colour)
{
    // A count below 1 would divide by zero and never reach its end.
    if (count < 1) return 0;
    screenEffect.type = 3;
    // Each flash takes two steps. The int64 cast keeps 2 * count from overflowing before the
    // conversion to float.
    effectClock.duration = static_cast<float>(2 * static_cast<int64_t>(count));
    effectClock.step = 0;
    effectClock.elapsed = 0;
    screenEffect.flashColour = colour;
    screenEffect.running = 1;
    // The wait before each step. For example, count 3 and totalMs 600 give 6 steps, each waiting
    // more than 200 ms; integer division makes 100 / 3 give 33.
    effectClock.interval = totalMs / count;
    return 1;
}

int CDraw::StartZoomPulse(int32_t count, int32_t totalMs, int32_t permille)
{
    if (count < 1) return 0;
    screenEffect.type = 4;
    effectClock.duration = static_cast<float>(2 * static_cast<int64_t>(count));
    effectClock.step = 0;
    effectClock.elapsed = 0;
    screenEffect.running = 1;
    // For example, permille 1200 gives 1.2. Permille 0 gives 0, and MoveViewportForStep then
    // leaves the rect alone.
    screenEffect.zoomFactor = permille / 1000.0;
    effectClock.interval = totalMs / count;
    if (scene) screenEffect.savedViewport = scene->outputSource;
    return 1;
}

// Returns 0 while the current interval has not yet passed since the last step. Returns 1 once it
// has run one step of the effect set by the last Start call.
int CDraw::TickScreenEffect(int32_t)
{
    effectClock.now = plat::sys::GetTickCount();
    effectClock.elapsed = static_cast<int32_t>(effectClock.now - effectClock.last);
    if (effectClock.elapsed <= effectClock.interval) return 0;
    plat::Rect* vp = scene ? &scene->outputSource : nullptr;
    switch (screenEffect.type) {
    case 1:
        // Even steps present the cleared screen and set interval 0, so the odd step follows at the
        // next tick. Odd steps draw nothing and make the next even step wait more than 70 ms.
        if (effectClock.step % 2 == 1) {
            effectClock.interval = 70;
        } else {
            effectClock.interval = 0;
            if (scene) scene->ClearAndPresent(0xFFFFFFFFu);
        }
        effectClock.elapsed = 0;
        break;
    case 2:
        // Each of the shake's 8 steps waits more than 50 ms and shifts the viewport by that step's
        // offset.
        effectClock.interval = 50;
        effectClock.elapsed = 0;
        if (vp) MoveViewportForStep(*vp, 2, effectClock.step);
        break;
    case 3:
        // The interval keeps totalMs / count here. Even steps present flashColour; odd steps
        // present nothing.
        if (effectClock.step % 2 == 1) effectClock.elapsed = 0;
        else if (scene) scene->ClearAndPresent(screenEffect.flashColour);
        break;
    case 4:
        if (vp) MoveViewportForStep(*vp, 4, effectClock.step);
        break;
    default: break;
    }
    ++effectClock.step;
    // Step rises by one from 0 and duration holds a whole number, so the float comparison meets it
    // exactly. Shake and zoom get the viewport saved at their start back.
    if (static_cast<float>(effectClock.step) == effectClock.duration) {
        if ((screenEffect.type == 2 || screenEffect.type == 4) && vp) *vp = screenEffect.savedViewport;
        screenEffect.type = 0;
        screenEffect.running = 0;
    }
    effectClock.elapsed = 0;
    // The next wait is measured from this step, not from when the effect began.
    effectClock.last = effectClock.now;
    return 1;
}

void CDraw::MoveViewportForStep(plat::Rect& vp, int32_t type, int32_t step) const
{
    // The shake moves only top and bottom, so the rect keeps its height. Steps outside 0 to 7
    // change nothing.
    if (type == 2 && step >= 0 && step < 8) {
        const float offset = kShakeOffsets[step];
        // For example, offset -10 with scaleY 2 moves both edges by -20. The result is truncated
        // toward zero when converted back to int.
        vp.top = static_cast<int32_t>(offset * static_cast<float>(screen.scaleY) + static_cast<float>(vp.top));
        vp.bottom = static_cast<int32_t>(offset * static_cast<float>(screen.scaleY) + static_cast<float>(vp.bottom));
    } else if (type == 4 && screenEffect.zoomFactor != 0.0) {
        // For example, width 800 and factor 1.25 give 800 / 1.25 = 640 and dx = 80.
        const auto dx = static_cast<int32_t>((screen.width - screen.width / screenEffect.zoomFactor) * 0.5);
        const auto dy = static_cast<int32_t>((screen.height - screen.height / screenEffect.zoomFactor) * 0.5);
        // Even steps narrow each side by dx and dy; odd steps widen them back. Pairs cancel, so
        // the 2 * count steps end on the starting rect.
        const int32_t sx = step % 2 == 1 ? dx : -dx, sy = step % 2 == 1 ? dy : -dy;
        vp.left -= sx, vp.right += sx, vp.top -= sy, vp.bottom += sy;
    }
}

// Only a running shake or zoom is rebased. The steps run on the new source replay the same moves.
// For zoom, an odd step count leaves the rect narrowed.
void CDraw::RebaseScreenEffect(const plat::Rect& source)
{
    if (!scene || !screenEffect.running || (screenEffect.type != 2 && screenEffect.type != 4)) return;
    // The steps run so far, run again on the new mode's part, as if the
    // effect had begun in it.
    screenEffect.savedViewport = source;
    plat::Rect vp = source;
    for (int32_t s = 0; s < effectClock.step; ++s) MoveViewportForStep(vp, screenEffect.type, s);
    scene->outputSource = vp;
}

void CDraw::StopScreenEffect()
{
    // Only shake and zoom move the viewport, so only they have one to put back.
    if (screenEffect.running && (screenEffect.type == 2 || screenEffect.type == 4) && scene)
        scene->outputSource = screenEffect.savedViewport;
    screenEffect.running = 0;
}

void CDraw::ApplyLayerColorFilter(TextureData* texture, const LayerRecord& layer)
{
    if (!texture || !texture->texture) return;
    // The lookup table is used only when the scene's colour table holds at least 768 bytes.
    // Otherwise mode 5 does nothing.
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
    // A layer in mode 0 still gets the table when its toneFlag is 1 and levelSwitches.toneTableId
    // is not -1.
    if (layer.colourMode == 0 && layer.toneFlag == 1 && levelSwitches.toneTableId != -1 && table)
        texture->ApplyColorLut(table);
}

void CDraw::CaptureScreenToBuffer()
{
    // Reads the back buffer, stretches it with linear filtering into a 160 x 120 render target and
    // copies that into system memory. It then packs three bytes per pixel into thumbnail, which is
    // 160 * 120 * 3 = 57600 bytes.
    if (!scene || !scene->Device() || screen.height <= 0) return;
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
    // The back buffer is needed only for the stretch.
    back.reset();
    auto plain = device.CreateOffscreenPlainSurface(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                    gfx::Format::A8R8G8B8, gfx::Pool::SystemMem);
    if (!plain) return;
    device.GetRenderTargetData(targetSurface.get(), plain.get());
    // The plain surface now holds the pixels, so the render target can go.
    targetSurface.reset();
    target.reset();
    thumbnail.Resize(w * h * 3);
    thumbnail.size = thumbnail.capacity;
    gfx::LockedRect lr;
    if (Failed(plain->LockRect(lr, nullptr, 0))) return;
    uint8_t* out = thumbnail.data;
    for (int32_t y = 0; y < h; ++y) {
        // Rows are stepped by pitch, which may exceed 160 * 4 bytes.
        const uint8_t* row = lr.bits + static_cast<ptrdiff_t>(y) * lr.pitch;
        // Keeps bytes 0 to 2 of each four-byte pixel and drops byte 3.
        for (int32_t x = 0; x < w; ++x, out += 3) out[0] = row[x * 4], out[1] = row[x * 4 + 1], out[2] = row[x * 4 + 2];
    }
    plain->UnlockRect();
}

int CDraw::LoadTransitionMask(LZW& archive, int32_t index)
{
    // Index must fall within archive table 'n'. Any failure returns 0 and keeps the previous mask.
    if (index < 0 || index >= archive.TableSize('n')) return 0;
    const ArchiveMap* entry = archive.tables.Entry('n', index);
    if (!entry || archive.ReadArchiveEntry(*entry, kReadMediaFile, true) < 0) return 0;
    auto picture = NewPicture();
    const int32_t decoded = DecodePicture(*picture, archive.EntryBytes(), static_cast<size_t>(archive.EntrySize()));
    // The decode buffers are freed whether or not decoding worked.
    archive.FreeLzssBuffers();
    if (decoded < 0 || picture->width <= 0 || picture->height <= 0) return 0;
    targets.maskPicture = std::move(picture);

    targets.mask = std::make_unique<RenderTargetScene>();
    const auto w = static_cast<uint32_t>(targets.maskPicture->width),
               h = static_cast<uint32_t>(targets.maskPicture->height);
    if (scene) targets.mask->CreateBlank(scene->Device(), w, h);
    targets.mask->FillFromGray8(targets.maskPicture->colourPlane.data, w, h,
                                static_cast<size_t>(std::max(targets.maskPicture->colourPlane.size, 0)));
    targets.mask->imageInfo.width = w;
    targets.mask->imageInfo.height = h;
    if (targets.overlay) {
        // Slot 1 must exist before the mask goes there; slot 0 is left as it was.
        if (targets.overlay->textures.size() < 2) targets.overlay->textures.resize(2, nullptr);
        targets.overlay->textures[1] = targets.mask.get();
        targets.overlay->effectTextureA = 0;
        targets.overlay->effectTextureB = 1;
        targets.overlay->effectParameter = 0.f;
        targets.overlay->effect = kEffectRuleMask;
        if (scene) targets.overlay->maskShader = scene->maskShader;
    }
    // Returns 1 even with no scene or no overlay, in which case the mask is made but not attached.
    return 1;
}
