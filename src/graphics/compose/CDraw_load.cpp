// The compositor's part of loading a saved game: the quads of the restored
// placements built again. The stored record holds only state; every quad
// and texture is made here from the archive.

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

// A layer that selected a movie keeps its image index on the no-picture
// entry and the movie in its first movie slot, as the rebuild reads it.
bool ShowsMovie(const LayerRecord& layer)
{
    if (layer.clipMode == 1 || layer.GetMovieId(0) == -1) return false;
    return layer.imageIndex < 0 || static_cast<size_t>(layer.imageIndex) >= layer.pictureIds.size() ||
           layer.pictureIds[static_cast<size_t>(layer.imageIndex)] == -1;
}

} // namespace

void CDraw::ClearForLoad(LZW& archive)
{
    // An archive animation does not outlive the screen it played on.
    archiveAnimation.Clear();
    transitionState.pending.clear();
    transitionState.running = 0;
    transitionState.armed = 0;
    movingObjects.active = movingObjects.blocking = 0;
    movingObjects.layers.clear();
    ClearAllLayers(&archive);
    // Layers without a shown placement may still hold objects.
    for (const auto& layer : layers) {
        DropClipObjects(layer->clip);
        layer->clip.Reset();
        DropLayerObjects(*layer, &archive);
        layer->shown = 0;
        layer->ResetDefaults();
    }
    sprites.clear();
}

CDraw::LoadRebuild CDraw::RebuildLayersAfterLoad(LZW& archive)
{
    LoadRebuild result;
    for (int32_t level = 0; level < levelCount; ++level) {
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            SpritePlacement& p = it->second;
            LayerRecord* layer = p.layer >= 0 ? Layer(p.layer) : nullptr;
            if (!layer) continue;
            if (layer->clipMode == 1) {
                result.clipsRunning = true;
                layer->clip.Reset();
                PrepareLayerTextures(*layer, archive, nullptr);
            }
            if (layer->colourMode > 0) result.colourEffect = true;
            if (ShowsMovie(*layer)) {
                StartLayerMovie(*layer, archive, 0);
                // A new quad starts unseen, for a fade to show it; the
                // loaded scene shows it at once, as it does the pictures.
                if (layer->quad && !layer->quad->instances.empty()) layer->quad->instances[0]->alpha = 1.f;
                continue;
            }
            // The placement stands at its layer's current key.
            const auto [x, y] = layer->KeyPoint(layer->key);
            p.x = x;
            p.y = y;
            p.picture = archive.LoadPicture(p.pictureId, 0, 0) ? archive.GetPicture(p.pictureId) : nullptr;
            CreateSpriteQuad(*layer, p, -1, 0);
            // The quad has its texture; the picture is not kept in the cache,
            // and the placement must not point at it once it is gone.
            const int32_t shown = layer->GetCurrentImageId(-1);
            archive.ReleasePicture(shown);
            if (shown == p.pictureId) p.picture = nullptr;
            // A clip draws its pictures on a quad of its own over the layer's.
            if (layer->clipMode == 1) {
                const int32_t clipLevel = layer->LevelOf(layer->key);
                ShowClipQuad(*layer, cameraDistance - static_cast<float>(clipLevel), clipLevel);
            }
            if (!layer->quad) continue;
            if (!layer->quad->instances.empty()) layer->quad->instances[0]->alpha = 1.f;
            if (!layer->quad->textures.empty()) ApplyLayerColorFilter(layer->quad->textures[0], *layer);
        }
    }
    return result;
}
