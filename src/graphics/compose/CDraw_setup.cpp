// The compositor's set-up from the archive's layouts and the scene: the
// layers, the memory surface's size, the transition targets and overlay, new
// quads and textures of pictures, and the small operations the rest builds
// on.

#include <algorithm>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"

std::unique_ptr<ModelObj> NewScreenQuad(D3DScene* scene, TextureData* texture, int32_t instances, float depth)
{
    // Gives null without a scene; otherwise a quad with the texture in slot 0, its first instance
    // current, fitted at the given depth.
    if (!scene) return nullptr;
    auto q = std::make_unique<ModelObj>();
    q->CreateWithTexture(scene->Device(), texture);
    if (q->textures.empty()) q->AddTexture(texture);
    q->SetMatrixCount(instances);
    q->currentInstance = q->instances.empty() ? nullptr : q->instances[0].get();
    q->screenPlaced = 1;
    q->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, depth);
    scene->AttachDefaultRenderStates(q.get());
    q->vertexAlphaShader = scene->vertexAlphaShader;
    return q;
}

// --- CDraw -------------------------------------------------------------------------

void CDraw::Init(LZW& archive)
{
    // Kept for reporting unreadable textures in UploadPictureToTexture.
    pictureArchive = &archive;
    BuildAnimationDataList(archive, animationData);
    animationDataCount = static_cast<int32_t>(animationData.size());
    layerCount = archive.TableSize('f');
    layers.clear();
    for (int32_t i = 0; i < layerCount; ++i) {
        auto layer = std::make_unique<LayerRecord>();
        archive.LoadLayout(*layer, i);
        layer->id = i;
        // A clip index outside the clip tables is not taken.
        std::vector<int32_t> kept;
        for (int32_t c : layer->clipIndexes) {
            // With 5 clip tables, indexes {2, -1, 7, 4} keep {2, 4}; clips point into
            // animationData, so that vector must not be resized afterwards.
            if (c < 0 || c >= animationDataCount) continue;
            kept.push_back(c);
            layer->clips.push_back(&animationData[static_cast<size_t>(c)]);
        }
        layer->clipIndexes = std::move(kept);
        layers.push_back(std::move(layer));
    }
    // A base layer with id 9999 goes at index layerCount, past the loops that run to layerCount.
    auto base = std::make_unique<LayerRecord>();
    base->id = 9999;
    base->keyPoints[0] = {0, 0};
    layers.push_back(std::move(base));
}

void CDraw::CreateBackBuffer(int32_t width, int32_t height, int32_t, int32_t levels)
{
    screen.width = width;
    screen.height = height;
    // A 24-bit surface is made and then filled with the background colour.
    CreateDib(width, height, 24);
    levelCount = levels;
    ClearToBackground();
}

void CDraw::SetFullscreenView(int32_t displayWidth, int32_t displayHeight, const plat::Rect& view)
{
    screen.displayWidth = displayWidth;
    screen.displayHeight = displayHeight;
    screen.viewLeft = view.left;
    screen.viewTop = view.top;
    screen.viewWidth = view.Width();
    screen.viewHeight = view.Height();
    // A view 1920 wide over a screen 800 wide gives a scale of 2.4.
    screen.scaleX = static_cast<double>(screen.viewWidth) / screen.width;
    screen.scaleY = static_cast<double>(screen.viewHeight) / screen.height;
}

bool CDraw::TakeDeferredScreenSwitch()
{
    // Reports a deferred switch once and clears it.
    if (!screen.toggleDeferred) return false;
    screen.toggleDeferred = 0;
    return true;
}

void CDraw::ClearToBackground() { FillSolidRect(0, 0, screen.width, screen.height, backgroundColour); }

void CDraw::RecreateTransitionTargets(int32_t width, int32_t height)
{
    if (!scene) return;
    // The old overlay and targets are freed before new ones are made.
    ReleaseTransitionTargets();
    gfx::Device* device = scene->Device();
    // The two screens' textures are made when a transition first needs
    // them and let go when it is over (TransitionTargetFor,
    // ReleaseIdleTransitionTargets): the overlay is fitted to their sizes now.
    targets.source = std::make_unique<RenderTargetScene>();
    targets.source->Create(device, width, height, 0, false);
    targets.dest = std::make_unique<RenderTargetScene>();
    targets.dest->Create(device, width, height, 0, false);

    targets.overlay = std::make_unique<ModelObj>();
    targets.overlay->CreateWithTexture(device, targets.source.get());
    if (targets.overlay->textures.empty()) targets.overlay->AddTexture(targets.source.get());
    targets.overlay->AddTexture(nullptr);
    // The overlay's texture slots are source, empty, dest; both instances start opaque on slot 0.
    targets.overlay->AddTexture(targets.dest.get());
    targets.overlay->SetMatrixCount(2);
    for (auto& m : targets.overlay->instances) {
        m->alpha = 1.f;
        m->textureIndex = 0;
    }
    targets.overlay->currentInstance = targets.overlay->instances[0].get();
    targets.overlay->screenPlaced = 1;
    // The overlay is fitted at depth 2 and filed on level 60.
    targets.overlay->FitQuadToTexture(device, 0, scene->cameraDistance, 2.f);
    targets.overlay->vertexAlphaShader = scene->vertexAlphaShader;
    targets.overlay->mosaicShader = scene->mosaicShader;
    // Timed fades draw the overlay through the wipe, with or without a mask.
    targets.overlay->maskShader = scene->maskShader;
    scene->AttachDefaultRenderStates(targets.overlay.get());
    scene->AddObjectToLayer(targets.overlay.get(), D3DScene::kKindWorldQuad, 60);
    transitionState.captured = 0;
}

RenderTargetScene* CDraw::TransitionTargetFor(RenderTargetScene* target, bool rendered)
{
    // A null target, one that already has storage, or no scene returns the target as it is.
    if (!target || target->HasStorage() || !scene) return target;
    // A target shown before anything was drawn into it shows white, as a
    // target made at start-up or after the graphics were made again did.
    if (target->MakeStorage(scene->Device()) && !rendered) target->FillSolidColor(0xFFFFFFFFu);
    return target;
}

void CDraw::ReleaseIdleTransitionTargets()
{
    // Storage is kept while a transition is running, captured or armed.
    if (transitionState.running != 0 || transitionState.captured != 0 || transitionState.armed != 0) return;
    for (RenderTargetScene* t : {targets.source.get(), targets.dest.get()})
        if (t) t->ReleaseStorage();
}

bool CDraw::TransitionTargetsHeld() const
{
    return (targets.source && targets.source->HasStorage()) || (targets.dest && targets.dest->HasStorage());
}

void CDraw::ReleaseTransitionTargets()
{
    // The overlay leaves the scene before the targets its textures point to are freed.
    DropQuad(targets.overlay);
    targets.source.reset();
    targets.dest.reset();
    targets.mask.reset();
}

void CDraw::SelectRebuildAction(const LayerRecord& layer)
{
    // A value of 9999 is used once: it becomes -1 and the layer is not looked at.
    if (transitionState.nextRebuildAction == 9999) {
        transitionState.nextRebuildAction = -1;
        return;
    }
    // Image and key both changed give 3, image only 1, key only 2, neither 0.
    transitionState.nextRebuildAction = layer.imageChanged ? (layer.keyChanged ? 3 : 1) : (layer.keyChanged ? 2 : 0);
}

void CDraw::ClearSelectionIfLayer(LayerRecord& layer)
{
    if (movingObjects.dragLayer != layer.id) return;
    movingObjects.dragLayer = -1;
    // A dragX and dragY of 9999 mean PrepareLayerDraw applies no drag offset.
    layer.dragX = layer.dragY = 9999;
}

void CDraw::UploadPictureToTexture(TextureData& t, const CPicture& picture)
{
    if (!scene) return;
    gfx::Device* device = scene->Device();
    if (picture.holdsImageFile) {
        const size_t n = static_cast<size_t>(std::max(picture.colourPlane.size, 0));
        // A failed load is reported, with the id and byte size, only when an archive is known and
        // the id is not negative.
        if (Failed(t.LoadFromMemory(device, picture.colourPlane.data, n)) && pictureArchive && picture.id >= 0)
            pictureArchive->TellUnreadableTexture(picture.id, n);
        return;
    }
    // A raw picture with a zero or negative side leaves the texture blank.
    if (picture.width <= 0 || picture.height <= 0) return;
    const auto w = static_cast<uint32_t>(picture.width), h = static_cast<uint32_t>(picture.height);
    if (Failed(t.CreateBlank(device, w, h))) return;
    // The alpha plane is used only when it has data and a positive size.
    const bool alpha = picture.alphaPlane.data && picture.alphaPlane.size > 0;
    t.BlitRgb24(picture.colourPlane.data, static_cast<size_t>(std::max(picture.colourPlane.size, 0)),
                alpha ? picture.alphaPlane.data : nullptr,
                alpha ? static_cast<size_t>(picture.alphaPlane.size) : 0, w, h);
    t.imageInfo.width = w;
    t.imageInfo.height = h;
}

TextureData* CDraw::NewTextureOf(const CPicture& picture)
{
    auto* t = new TextureData();
    // The new texture is returned even when nothing was uploaded, as happens without a scene.
    UploadPictureToTexture(*t, picture);
    return t;
}

LayerRecord* CDraw::GetActiveScene() const
{
    // -1 or any index above layerCount gives null; layerCount itself gives the base layer.
    if (transitionState.activeScene == -1 || transitionState.activeScene > layerCount) return nullptr;
    return Layer(transitionState.activeScene);
}

// Gives 0 without a scene.
float CDraw::SceneDistance() const { return scene ? scene->cameraDistance : 0.f; }
