/*
 * Drives the life of a render target. Create resets the layer lists, may premake owned layers and
 * rounds the size up to powers of two. It then either makes the texture at once or only records
 * the description the texture will have. MakeStorage and ReleaseStorage make and drop the texture,
 * depth buffer and surface, and the sizes stay. layerOwnership decides whether DeleteLists deletes
 * the layers or only forgets them.
 */
#include "graphics/render/RenderTargetScene.h"

RenderTargetScene::~RenderTargetScene()
{
    // Layers and surfaces go first, then Release drops the texture through the base record.
    DeleteLists();
    Release();
}

void RenderTargetScene::Create(gfx::Device* device, int32_t targetWidth, int32_t targetHeight, int32_t ownLayers,
                               bool storage)
{
    DeleteLists();
    if (ownLayers) {
        layerOwnership = kOwnLayers;
        // Key-major order: every list gets its key-0 layer, then its key-1 layer, so each list
        // holds its keys in ascending order.
        for (int32_t key = 0; key < kPremadeLayers; ++key)
            for (LayerSet& list : layerLists) {
                auto* layer = new DrawLayer();
                layer->key = key;
                list.push_back(layer);
            }
    } else {
        layerOwnership = kSceneLayers;
    }
    instance = std::make_unique<PolyMATRIX>();
    counts.fill(0);
    // A zero or negative size becomes 0, which NextPowerOfTwo turns into 2; a width of 300 becomes
    // 512.
    uint32_t w = targetWidth > 0 ? static_cast<uint32_t>(targetWidth) : 0u;
    uint32_t h = targetHeight > 0 ? static_cast<uint32_t>(targetHeight) : 0u;
    NextPowerOfTwo(w);
    NextPowerOfTwo(h);
    imageInfo.width = w;
    imageInfo.height = h;
    if (!device) return;
    if (storage) {
        MakeStorage(device);
        return;
    }
    // The description the texture will have, for what is fitted to it now.
    desc = gfx::SurfaceDesc{};
    desc.format = gfx::Format::A8R8G8B8;
    desc.usage = gfx::kUsageRenderTarget;
    desc.pool = gfx::Pool::Default;
    desc.width = w;
    desc.height = h;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
}

bool RenderTargetScene::MakeStorage(gfx::Device* device)
{
    if (texture) return true;
    if (!device || imageInfo.width == 0 || imageInfo.height == 0) return false;
    const uint32_t w = imageInfo.width, h = imageInfo.height;
    texture = device->CreateTexture(w, h, 1, gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8, gfx::Pool::Default);
    depthSurface = device->CreateDepthStencilSurface(w, h, gfx::Format::D16, 0, 0, true);
    if (!texture) return false;
    texture->GetLevelDesc(0, desc);
    width = static_cast<float>(desc.width);
    height = static_cast<float>(desc.height);
    surface = texture->GetSurfaceLevel(0);
    return true;
}

void RenderTargetScene::ReleaseStorage()
{
    surface.reset();
    depthSurface.reset();
    texture.reset();
}

void RenderTargetScene::SetCamera(const gfx::Vec3& eye, const gfx::Vec3& up, const gfx::Vec3& lookAt)
{
    cameraEye = eye;
    cameraUp = up;
    cameraLookAt = lookAt;
    // Not normalised: an eye at (0,0,-5) looking at the origin gives (0,0,5).
    viewDirection = gfx::Vec3{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
}

void RenderTargetScene::DeleteLists()
{
    for (LayerSet& list : layerLists) {
        // Layers owned by the scene are only forgotten here.
        if (layerOwnership == kOwnLayers)
            for (DrawLayer* layer : list) delete layer;
        list.clear();
    }
    instance.reset();
    surface.reset();
    depthSurface.reset();
}

void RenderTargetScene::DetachLists()
{
    for (LayerSet& list : layerLists) list.clear();
    counts.fill(0);
}
