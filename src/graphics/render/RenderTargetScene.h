#pragma once
// A texture that can be drawn into: a render-target texture with its own
// depth buffer, camera and room for copies of the scene's layer sets.

#include <memory>

#include "graphics/render/LayerSet.h"
#include "graphics/render/PolyObj.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/GfxMath.h"

class RenderTargetScene : public TextureData {
public:
    enum Ownership : int32_t { kNoLayers = 0, kOwnLayers = 1, kSceneLayers = 2 };

    RenderTargetScene() = default;
    ~RenderTargetScene();

    // Makes the texture (sizes rounded up to powers of two), its depth
    // buffer and, with ownLayers, 60 empty layers in each list. Reports
    // nothing: a target that could not be made has no texture. Without
    // storage only the sizes are set; MakeStorage makes the texture later.
    void Create(gfx::Device* device, int32_t width, int32_t height, int32_t ownLayers, bool storage = true);
    // The texture and its depth buffer at the sizes Create set, unless they
    // exist; true when they do.
    bool MakeStorage(gfx::Device* device);
    // Lets go of the texture and its depth buffer; the sizes stay, so quads
    // fitted to the target keep their shape.
    void ReleaseStorage();
    bool HasStorage() const { return texture != nullptr; }
    void SetCamera(const gfx::Vec3& eye, const gfx::Vec3& up, const gfx::Vec3& lookAt);
    // Frees the own layers, the instance and the surfaces.
    void DeleteLists();
    // Forgets the copied lists without deleting their layers.
    void DetachLists();

    LayerSets layerLists;
    int32_t layerOwnership = kNoLayers;
    LayerCounts counts{};
    std::unique_ptr<PolyMATRIX> instance;
    gfx::Vec3 cameraEye, viewDirection, cameraLookAt, cameraUp;
    gfx::Matrix viewMatrix;
    std::shared_ptr<gfx::Surface> surface;
    std::shared_ptr<gfx::Surface> depthSurface;
};
