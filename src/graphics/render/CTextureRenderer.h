#pragma once
// The video texture renderer: a movie's frames become the texture of a quad.
// Two textures alternate: each new frame is copied into the one not being
// shown, which then becomes the record's texture, so the quad that draws the
// record never shows a frame half written.
//
// Frames are decoded on the movie's own thread and handed over by the media
// layer; this renderer takes them and uploads them on the UI thread, the one
// that draws, so the copy and the swap never race a draw.

#include <cstdint>
#include <memory>

#include "platform/gfx/Results.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/Device.h"
#include "platform/media/Media.h"

class CTextureRenderer {
public:
    CTextureRenderer();
    CTextureRenderer(const CTextureRenderer&) = delete;
    CTextureRenderer& operator=(const CTextureRenderer&) = delete;

    // The movie's frame size (a negative height counts as its size); the
    // frames are texture-ready rows of 4 bytes a pixel. E_INVALIDARG for an
    // empty size.
    HRESULT SetMediaType(int32_t width, int32_t height);
    // The two frame textures of width x height rounded up to powers of two;
    // texture B, still blank, becomes the record's texture. The frame fills
    // their top-left corner.
    HRESULT CreateVideoTextures(gfx::Device* device, uint32_t width, uint32_t height);
    // Copies a frame into the texture not being shown (alpha 255; an opaque
    // frame is uploaded as it stands) and makes it the record's texture. E_POINTER without a frame, E_UNEXPECTED
    // without textures, E_FAIL when the texture cannot be written (the
    // previous frame stays).
    HRESULT DoRenderSample(const plat::media::FrameView* frame);
    // Takes the movie's newest frame, when there is one this renderer has
    // not shown, and renders it; true when the texture changed. The textures
    // are made on `device` for the first frame's size (and again should the
    // size change): *resized then tells the caller to fit its quad anew.
    bool RenderNewFrame(plat::media::Movie& movie, bool* resized = nullptr);

    // The record that quads draw: its texture is always the frame to show.
    TextureData* Record() { return &record_; }
    int32_t FrameWidth() const { return frameWidth_; }
    int32_t FrameHeight() const { return frameHeight_; }
    int32_t SourcePitch() const { return sourcePitch_; }

    // What the movie's builder sets: the device the textures are made on; and
    // the video size, once the first frame gave it.
    gfx::Device* device = nullptr;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;

private:
    TextureData record_;
    int32_t toggle_ = 0;  // 0: the next frame goes into texture A; 1: into B
    std::shared_ptr<gfx::Texture> textureA_;
    std::shared_ptr<gfx::Texture> textureB_;
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    int32_t sourcePitch_ = 0;
    uint64_t lastSerial_ = 0;
};
