/*
 * Turns movie frames into a texture that a quad can draw, using two textures in turn.
 * RenderNewFrame passes lastSerial_ so that only a frame not yet shown comes back. When no
 * textures exist or the frame size changed, it builds the pair through SetMediaType and
 * CreateVideoTextures, then hands the frame to DoRenderSample. DoRenderSample writes into the
 * texture that toggle_ selects, points record_ at it and flips toggle_, so the next write goes to
 * the other texture. device must be set before the first frame arrives.
 */
#include "graphics/render/CTextureRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CTextureRenderer::CTextureRenderer() { record_.flag = 1; }

HRESULT CTextureRenderer::SetMediaType(int32_t width, int32_t height)
{
    // INT32_MIN is refused because std::abs of it overflows; a height of -480 is stored as 480.
    if (width <= 0 || height == 0 || height == INT32_MIN) return E_INVALIDARG;
    frameWidth_ = width;
    frameHeight_ = std::abs(height);
    // Four bytes per pixel: a width of 640 gives a pitch of 2560.
    sourcePitch_ = width * 4;
    return S_OK;
}

HRESULT CTextureRenderer::CreateVideoTextures(gfx::Device* newDevice, uint32_t width, uint32_t height)
{
    if (!newDevice) return E_POINTER;
    NextPowerOfTwo(width);
    NextPowerOfTwo(height);
    auto make = [&](std::shared_ptr<gfx::Texture>& out) {
        out = newDevice->CreateTexture(width, height, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
        if (out) out->SetAutoGenFilterType(gfx::FILTER_NONE);
        return out != nullptr;
    };
    // If either texture fails, both are dropped so that no half pair remains.
    if (!make(textureA_) || !make(textureB_)) {
        textureA_.reset();
        textureB_.reset();
        return E_FAIL;
    }
    record_.Release();
    record_.AttachTexture(textureB_, TextureData::kCreated, record_.flag);
    device = newDevice;
    // With toggle_ at 0, the first frame goes into A while the blank B is shown.
    toggle_ = 0;
    return S_OK;
}

HRESULT CTextureRenderer::DoRenderSample(const plat::media::FrameView* frame)
{
    gfx::Texture* target = (toggle_ == 1 ? textureB_ : textureA_).get();
    if (!frame || !frame->bgra) return E_POINTER;
    if (!target) return E_UNEXPECTED;
    const gfx::SurfaceDesc& desc = target->Desc();
    // A frame larger than the texture is cropped to the texture's size.
    const int32_t w = std::clamp<int32_t>(frame->width, 0, static_cast<int32_t>(desc.width));
    const int32_t h = std::clamp<int32_t>(frame->height, 0, static_cast<int32_t>(desc.height));
    if (w > 0 && h > 0) {
        // Only the frame's corner is written and uploaded; the rest stays blank.
        const gfx::Rect area{0, 0, w, h};
        if (frame->opaque) {
            // Straight from the movie's buffer: no copy through the
            // texture's memory on the way.
            if (Failed(target->WriteTexels(area, frame->bgra, frame->pitch, true))) return E_FAIL;
        } else {
            gfx::LockedRect locked;
            if (Failed(target->LockRect(0, locked, &area, gfx::kLockDiscard))) return E_FAIL;
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* source = frame->bgra + static_cast<ptrdiff_t>(y) * frame->pitch;
                uint8_t* row = locked.bits + static_cast<ptrdiff_t>(y) * locked.pitch;
                std::memcpy(row, source, static_cast<size_t>(w) * 4);
                // Frames not marked opaque get alpha 255 in every written pixel.
                for (int32_t x = 0; x < w; ++x) row[x * 4 + 3] = 0xFF;
            }
            if (Failed(target->UnlockRect(0))) return E_FAIL;
        }
    }
    // Only a completed write reaches here, so a failed one leaves the record on the previous
    // frame.
    record_.texture = toggle_ == 1 ? textureB_ : textureA_;
    toggle_ ^= 1;
    return S_OK;
}

bool CTextureRenderer::RenderNewFrame(plat::media::Movie& movie, bool* resized)
{
    plat::media::FrameView frame;
    if (!movie.NewFrame(lastSerial_, frame)) return false;
    // Nothing is set aside for a size a header claims: the textures wait
    // for a frame.
    if (!textureA_ || frame.width != frameWidth_ || frame.height != frameHeight_) {
        if (!device || Failed(SetMediaType(frame.width, frame.height)) ||
            Failed(CreateVideoTextures(device, static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height))))
            return false;
        videoWidth = frame.width;
        videoHeight = frame.height;
        if (resized) *resized = true;
    }
    return Succeeded(DoRenderSample(&frame));
}
