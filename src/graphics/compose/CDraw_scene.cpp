// What the executive asks of the compositor about quads in the scene: the
// layer quads its motions drive, the scene as a whole (reset, overlay,
// background, tone curve, screen capture) and the quads of the choice
// popups, so that it never reaches into the scene or the render objects.

#include <algorithm>

#include "archive/CPicture.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "platform/gfx/TextureFiles.h"

namespace {

// The popups stand in front of every layer.
constexpr float kPopupDepthOffset = 70.f;
constexpr int32_t kPopupLevel = 51;
// The overlay of the transitions stands on the top level.
constexpr int32_t kOverlayLevel = 60;

PolyMATRIX* FirstInstance(PolyObj* quad)
{
    // Gives null for a null quad or one with no instances.
    return quad && !quad->instances.empty() ? quad->instances[0].get() : nullptr;
}

} // namespace

void CDraw::FitLayerQuad(LayerRecord& layer, int32_t level)
{
    // The fit uses the scene's camera distance, and the depth uses this object's: 100 minus level
    // 5 gives 95.
    if (layer.quad && scene)
        layer.quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance,
                                     cameraDistance - static_cast<float>(level));
}

void CDraw::FileLayerQuad(LayerRecord& layer, int32_t level)
{
    if (layer.quad && scene) scene->AddObjectToLayer(layer.quad.get(), D3DScene::kKindWorldQuad, level);
}

float CDraw::LayerAlpha(const LayerRecord& layer) const
{
    // A layer without a quad or instance reads as alpha 0.
    const PolyMATRIX* m = FirstInstance(layer.quad.get());
    return m ? m->alpha : 0.f;
}

void CDraw::SetLayerAlpha(LayerRecord& layer, float alpha)
{
    if (PolyMATRIX* m = FirstInstance(layer.quad.get())) m->alpha = alpha;
}

void CDraw::ScaleLayerQuad(LayerRecord& layer, float scale)
{
    if (PolyMATRIX* m = FirstInstance(layer.quad.get())) m->SetScale(scale, scale, 1.f);
}

void CDraw::ShowPictureOnLayer(LayerRecord& layer, const CPicture& picture)
{
    // The colour filter is applied before the layer takes the texture, and the layer keeps it even
    // without a quad.
    TextureData* t = NewTextureOf(picture);
    ApplyLayerColorFilter(t, layer);
    layer.texture = t;
    if (!layer.quad) return;
    if (layer.quad->textures.empty()) layer.quad->textures.push_back(nullptr);
    layer.quad->textures[0] = t;
}

void CDraw::ResetLayersForTitle()
{
    // Runs over indexes 0 to layerCount - 1, so the base layer Init adds at index layerCount is
    // left alone.
    for (int32_t i = 0; i < layerCount; ++i) {
        LayerRecord& layer = *Layer(i);
        layer.ResetDefaults();
        layer.shown = 0;
        layer.clipMode = 0;
        // No archive is passed, so movie images are freed, not stopped.
        DropLayerObjects(layer, nullptr);
    }
    ClearSceneLayers();
    sprites.clear();
    // The overlay is filed again after the scene's layer sets are cleared.
    FileOverlay();
}

void CDraw::ClearSceneLayers()
{
    if (scene) scene->ClearLayerSets();
}

void CDraw::UnfileOverlay()
{
    if (scene && targets.overlay) scene->RemoveObject(targets.overlay.get(), D3DScene::kKindWorldQuad);
}

void CDraw::FileOverlay()
{
    if (scene && targets.overlay)
        scene->AddObjectToLayer(targets.overlay.get(), D3DScene::kKindWorldQuad, kOverlayLevel);
}

void CDraw::HideOverlay()
{
    if (PolyMATRIX* m = FirstInstance(targets.overlay.get())) m->alpha = 0.f;
}

void CDraw::SetBackgroundColour(uint32_t colour)
{
    backgroundColour = colour;
    if (scene) scene->clearColor = colour;
}

void CDraw::SetToneCurve(const CPicture& picture)
{
    if (scene)
        scene->SetToneCurve(picture.colourPlane.data, static_cast<size_t>(std::max(picture.colourPlane.size, 0)));
}

void CDraw::CaptureScreenPixels(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    RenderTargetScene* target = TransitionTargetFor(targets.source.get(), true);
    // Renders the scene into the source target; the pixels are left untouched when there is no
    // device or surface.
    RenderToTarget(target, 0);
    if (!scene || !scene->Device() || !target || !target->surface) return;
    const plat::Rect r{0, 0, screen.width, screen.height};
    gfx::ReadSurfacePixels(*scene->Device(), *target->surface, &r, pixels, width, height);
}

std::unique_ptr<ModelObj> CDraw::NewPopupQuad(TextureData* texture) const
{
    std::unique_ptr<ModelObj> quad = NewScreenQuad(scene, texture, 1, cameraDistance - kPopupDepthOffset);
    // The popup is fully opaque from the start.
    if (PolyMATRIX* m = FirstInstance(quad.get())) m->alpha = 1.f;
    return quad;
}

void CDraw::FilePopupQuad(ModelObj* quad)
{
    if (scene && quad) scene->AddObjectToLayer(quad, D3DScene::kKindWorldQuad, kPopupLevel);
}

void CDraw::UnfileQuad(ModelObj* quad)
{
    if (scene && quad) scene->RemoveObject(quad, D3DScene::kKindWorldQuad);
}

void CDraw::PlacePopupQuad(ModelObj& quad, int32_t x, int32_t y)
{
    // Uses the same depth as NewPopupQuad.
    if (PolyMATRIX* m = FirstInstance(&quad))
        m->SetPosition(static_cast<float>(x), static_cast<float>(y), cameraDistance - kPopupDepthOffset);
}
