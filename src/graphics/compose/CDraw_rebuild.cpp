// The layer rebuild: the new picture (or movie) on a quad beside the old
// one, the placement updated and the layer queued with its pending action;
// and the three operations that empty layers.

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

PolyMATRIX* Instance(PolyObj* object, size_t i)
{
    // Null for a missing object or an index past its instances.
    return object && i < object->instances.size() ? object->instances[i].get() : nullptr;
}

// Run at the end of each rebuild branch that completes the change.
void ClearChangeFlags(LayerRecord& layer)
{
    layer.imageChanged = 0;
    layer.keyChanged = 0;
    layer.previousClipMode = 0;
}

bool SameSize(const TextureData* a, const TextureData* b)
{
    // False when either texture is null. The cross-fade then falls to the new-quad path.
    return a && b && a->desc.width == b->desc.width && a->desc.height == b->desc.height;
}

// A move of the layer's quad: the first instance hidden, the second shown
// at the key point the layer had before the change, the quad on the scene
// at the layer's level.
void StartMoveFromPreviousKey(D3DScene* scene, LayerRecord& layer, ModelObj& q, int32_t level, float z)
{
    if (PolyMATRIX* m = Instance(&q, 0)) m->alpha = 0.f, m->textureIndex = 0;
    if (PolyMATRIX* m = Instance(&q, 1)) {
        const auto& from = layer.KeyPoint(layer.KeyBeforeChange());
        m->alpha = 1.f;
        m->textureIndex = 0;
        m->SetPosition(static_cast<float>(from.first), static_cast<float>(from.second), z);
    }
    if (scene) {
        q.FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, z);
        scene->AddObjectToLayer(&q, D3DScene::kKindWorldQuad, level);
    }
}

} // namespace

void CDraw::RebuildLayer(LZW& archive, LayerRecord& layer, int32_t changeMode)
{
    // n is the picture at imageIndex, or -1 when the index is out of range. The alternative map
    // may replace it when alternativeSwitch is 1. A result of -1 means the layer shows its first
    // movie.
    int32_t n = layer.imageIndex >= 0 && static_cast<size_t>(layer.imageIndex) < layer.pictureIds.size()
                    ? layer.pictureIds[static_cast<size_t>(layer.imageIndex)]
                    : -1;
    if (levelSwitches.alternativeSwitch == 1)
        if (const auto alt = layer.alternativePictures.find(layer.imageIndex); alt != layer.alternativePictures.end())
            n = alt->second;
    const bool movie = n == -1;
    layer.previousClipMode = 0;
    const auto [x, y] = layer.KeyPoint(layer.key);
    const int32_t level = layer.LevelOf(layer.key);
    const float z = cameraDistance - static_cast<float>(level);
    SpritePlacement placement;
    const auto place = [&](int32_t id) {
        PlaceSprite(placement, &archive, id, x, y, level, layer.id, 1, changeMode, -1);
    };
    // Picture n loaded at the key point, or null.
    const auto load = [&]() -> CPicture* { return archive.LoadPicture(n, x, y) ? archive.GetPicture(n) : nullptr; };

    // Each rebuild takes the action set for this pass: -1 shows the current quad, 0 replaces at
    // once, 2 moves, 1 cross-fades on one quad, and 3 puts a new quad beside the old one.
    layer.pendingAction = transitionState.nextRebuildAction;
    switch (layer.pendingAction) {
    case -1:
        place(movie ? layer.GetMovieId(0) : n);
        if (PolyMATRIX* m = Instance(layer.quad.get(), 0)) m->alpha = 1.f;
        break;
    case 0:
        if (!movie) {
            place(n);
            placement.picture = load();
            CreateSpriteQuad(layer, placement, 30, 0);
            // The quad now holds its texture, so the cache drops the picture of the layer's
            // current image.
            archive.ReleasePicture(layer.GetCurrentImageId(-1));
            ApplyLayerColorFilter(layer.quad ? layer.quad->TextureAt(0) : nullptr, layer);
        } else {
            place(layer.GetMovieId(0));
            archive.LoadMovie(layer.GetMovieId(0));
            StartLayerMovie(layer, archive, 0);
        }
        layer.shown = 1;
        ClearChangeFlags(layer);
        break;
    case 2:
        // A move keeps the quad and its texture, placing the current image id at the new key.
        if (ModelObj* q = layer.quad.get()) StartMoveFromPreviousKey(scene, layer, *q, level, z);
        PlaceSprite(placement, &archive, layer.GetCurrentImageId(-1), x, y, level, layer.id, 1, changeMode, -1);
        layer.shown = 1;
        ClearChangeFlags(layer);
        ClearSelectionIfLayer(layer);
        break;
    case 1:
    case 3: {
        TextureData* fresh = nullptr;
        if (!movie) {
            place(n);
            CPicture* picture = load();
            if (layer.pendingAction == 1) {
                if (PolyMATRIX* m = Instance(layer.quad.get(), 0)) m->alpha = 1.f;
                // For a cross-fade the shown texture becomes layer.texture, and slot 1 is emptied
                // for the incoming one.
                if (layer.clip.quad) ReleaseAnimationImage(layer, 0);
                layer.texture = TakeShownTexture(layer);
                ReleaseAnimationImage(layer, 1);
            }
            if (picture) {
                // The new texture is built before the picture leaves the cache, and gets the
                // layer's colour filter.
                fresh = NewTextureOf(*picture);
                archive.ReleasePicture(n);
                ApplyLayerColorFilter(fresh, layer);
            }
        } else if (layer.pendingAction == 1) {
            place(layer.GetMovieId(0));
            archive.LoadMovie(layer.GetMovieId(0));
            layer.texture = TakeShownTexture(layer);
            ReleaseAnimationImage(layer, 1);
            RestartLayerMovie(layer, archive, 1);
            if (PolyMATRIX* m = Instance(layer.quad.get(), 0)) m->alpha = 1.f;
            fresh = layer.incoming;
        } else {
            place(layer.GetMovieId(0));
        }
        // Both textures share one quad under the cross-fade shader, from parameter 0. A clip's key
        // texture, when it has one, stands as the start picture, and the clip's own quad leaves
        // the scene.
        if (layer.pendingAction == 1 && layer.quad && SameSize(layer.texture, fresh)) {
            layer.incoming = fresh;
            ModelObj* q = layer.quad.get();
            if (scene) q->crossfadeShader = scene->crossfadeShader;
            if (layer.clip.quad && scene) scene->RemoveObject(layer.clip.quad.get(), D3DScene::kKindWorldQuad);
            if (q->textures.size() < 2) q->textures.resize(2, nullptr);
            TextureData* keyed = ClipKeyTexture(layer);
            q->textures[0] = keyed ? keyed : layer.texture;
            q->textures[1] = layer.incoming;
            q->effectTextureA = 0;
            q->effectTextureB = 1;
            q->effectParameter = 0.f;
            layer.shown = 1;
            ClearChangeFlags(layer);
            break;
        }
        // Another size, or a picture and position change.
        transitionState.nextRebuildAction = layer.pendingAction = 3;
        // A movie restarted for a cross-fade is not needed: the new movie
        // gets a quad of its own.
        if (layer.incoming == fresh && layer.DropMovieShowing(layer.incoming) == -1) layer.incoming = nullptr;
        // The old quad becomes secondQuad. ShowNewQuad then takes ownership of fresh, or frees it
        // when there is no scene.
        RetireQuad(layer);
        if (!movie) {
            ShowNewQuad(layer, fresh, x, y, level);
        } else {
            archive.LoadMovie(layer.GetMovieId(0));
            StartLayerMovie(layer, archive, 0);
        }
        // The old quad is put back at the key and level the layer had before the change.
        FilePreviousQuad(layer);
        // All of the layer's cached pictures except the current one are released.
        archive.ReleaseLayerPicturesExceptCurrent(layer, layer.clip, layer.imageIndex, layer.shown);
        layer.shown = 1;
        ClearChangeFlags(layer);
        ClearSelectionIfLayer(layer);
        break;
    }
    default: break;
    }
    // Every case, including an unknown action, queues the layer with its change mode.
    SetPendingItem(PendingItem{&layer, changeMode});
}

void CDraw::RebuildClipLayer(LZW& archive, LayerRecord& layer)
{
    LayerClip& clip = layer.clip;
    int32_t picture = -1;
    // A set clip key takes precedence and marks the key frame. Otherwise the layer's current image
    // is used.
    if (clip.clipKey != -1) {
        picture = clip.clipKey;
        clip.keyFrame = 1;
    } else {
        picture = layer.GetCurrentImageId(-1);
    }
    layer.previousClipMode = 0;
    const auto [x, y] = layer.KeyPoint(layer.key);
    const int32_t level = layer.LevelOf(layer.key);
    const float z = cameraDistance - static_cast<float>(level);
    SpritePlacement placement;
    PlaceSprite(placement, &archive, picture, x, y, level, layer.id, 1, -1, -1);
    layer.pendingAction = transitionState.nextRebuildAction;

    // Action -1 only makes the current quad visible and queues the layer with mode 1.
    if (layer.pendingAction == -1) {
        if (PolyMATRIX* m = Instance(layer.quad.get(), 0)) m->alpha = 1.f;
        SetPendingItem(PendingItem{&layer, 1});
        return;
    }

    CPicture* loaded = archive.LoadPicture(picture, x, y) ? archive.GetPicture(picture) : nullptr;
    TextureData* fresh = nullptr;
    if (loaded) {
        fresh = NewTextureOf(*loaded);
        ApplyLayerColorFilter(fresh, layer);
    }
    // Released even when loading failed.
    archive.ReleasePicture(picture);

    switch (layer.pendingAction) {
    case 0:
        // Action 0 builds a quad only for a layer without one. Otherwise fresh is freed below.
        if (!layer.quad && fresh) {
            ReleaseAnimationImage(layer, 0);
            layer.texture = fresh;
            fresh = nullptr;
            CreateSpriteQuadFromTexture(layer, layer.texture, 0);
        }
        break;
    case 2:
        if (ModelObj* q = layer.quad.get()) {
            // The copy fading out at the old point keeps the picture the
            // layer showed there; the one fading in at the new point shows
            // the clip's set key.
            TextureData* before = q->TextureAt(0);
            if (TextureData* keyed = ClipKeyTexture(layer)) q->textures[0] = keyed;
            if (q->textures.size() < 2) q->textures.resize(2, nullptr);
            q->textures[1] = before ? before : q->textures[0];
            StartMoveFromPreviousKey(scene, layer, *q, level, z);
            if (PolyMATRIX* m = Instance(q, 1)) m->textureIndex = 1;
        }
        ClearSelectionIfLayer(layer);
        break;
    case 1:
    case 3:
        // The slot-1 image goes before the shown texture is taken into layer.texture, then fresh
        // becomes incoming.
        if (layer.pendingAction == 1 && layer.quad && SameSize(layer.quad->TextureAt(0), fresh)) {
            ReleaseAnimationImage(layer, 1);
            layer.texture = TakeShownTexture(layer);
            layer.incoming = fresh;
            fresh = nullptr;
            ModelObj* q = layer.quad.get();
            if (scene) q->crossfadeShader = scene->crossfadeShader;
            if (q->textures.size() < 2) q->textures.resize(2, nullptr);
            TextureData* keyed = ClipKeyTexture(layer);
            q->textures[0] = keyed ? keyed : layer.texture;
            q->textures[1] = layer.incoming;
            q->effectTextureA = 0;
            q->effectTextureB = 1;
            q->effectParameter = 0.f;
            if (PolyMATRIX* m = Instance(q, 0)) m->alpha = 1.f;
            break;
        }
        transitionState.nextRebuildAction = layer.pendingAction = 3;
        RetireQuad(layer);
        ShowNewQuad(layer, fresh, x, y, level);
        fresh = nullptr;
        FilePreviousQuad(layer);
        break;
    default: break;
    }
    // Each branch that keeps fresh sets it to null, so anything left here is unused and freed.
    if (fresh) {
        fresh->Release();
        delete fresh;
    }

    // Each action but -1 puts a new clip quad over the layer's quad.
    ShowClipQuad(layer, z, level);
    layer.shown = 1;
    ClearChangeFlags(layer);
    SetPendingItem(PendingItem{&layer, 0});
}

void CDraw::ShowClipQuad(LayerRecord& layer, float z, int32_t level)
{
    LayerClip& clip = layer.clip;
    DropQuad(clip.quad);
    TextureData* first = nullptr;
    for (const AnimationDataFrame& c : clip.commands) {
        // The first command that names a picture with a texture gives the quad's texture and its
        // starting offsets.
        if (!(first = clip.TextureOf(c.pictureOrJump))) continue;
        // Shown where its frame puts it until the clip's first step.
        clip.shownOffsetX = c.a;
        clip.shownOffsetY = c.b;
        break;
    }
    // As a fallback the first distinct picture is used, and the offsets are left as they were.
    if (!first && !clip.distinctPictures.empty()) first = clip.TextureOf(clip.distinctPictures.front());
    if (first && scene) {
        clip.quad = NewScreenQuad(scene, first, 1, z);
        if (PolyMATRIX* m = Instance(clip.quad.get(), 0)) m->alpha = 1.f;
        scene->AddObjectToLayer(clip.quad.get(), D3DScene::kKindWorldQuad, level);
    }
}

int CDraw::HideAllLayers(LZW*, int32_t)
{
    int changed = 0;
    // Levels run to levelCount - 2, so the last level's placements are never hidden here.
    for (int32_t level = 0; level < levelCount - 1; ++level) {
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            SpritePlacement& p = it->second;
            LayerRecord* layer = p.layer == kEmptySlot ? nullptr : Layer(p.layer);
            // A placement already at changeMode 1 is skipped, so a layer is not queued twice.
            if (!layer || p.changeMode == 1) continue;
            p.changeMode = 1;
            layer->pendingAction = -1;
            layer->motion.moving = 0;
            SetPendingItem(PendingItem{layer, 1});
            transitionState.armed = 1;
            changed = 1;
        }
    }
    // 1 when any layer was queued, which also arms the transition.
    return changed;
}

void CDraw::ClearLayer(const SpritePlacement& placement, LZW* archive)
{
    LayerRecord* layer = Layer(placement.layer);
    if (!layer) return;
    layer->shown = 0;
    DropLayerObjects(*layer, archive);
    if (archive) archive->ReleaseLayerPictures(*layer, layer->clip, layer->shown);
    layer->ResetDefaults();
}

void CDraw::ClearAllLayers(LZW* archive)
{
    for (int32_t level = 0; level < levelCount; ++level) {
        auto [it, end] = sprites.equal_range(level);
        while (it != end) {
            // Copied before the erase, which invalidates the iterator's element; erase returns the
            // next one.
            const SpritePlacement p = it->second;
            it = sprites.erase(it);
            // Only shown placements on real layers have objects and pictures to clear.
            if (p.layer != kNoLayer && p.layer != kEmptySlot && p.shown == 1) ClearLayer(p, archive);
        }
    }
}

void CDraw::RetireQuad(LayerRecord& layer)
{
    // An earlier retired quad and its slot-1 image are dropped first, as the slot is about to be
    // reused.
    DropQuad(layer.secondQuad);
    ReleaseAnimationImage(layer, 1);
    if (layer.quad && scene) scene->RemoveObject(layer.quad.get(), D3DScene::kKindWorldQuad);
    layer.secondQuad = std::move(layer.quad);
    // Ownership of the shown texture moves to incoming. layer.texture stays null until ShowNewQuad
    // sets it.
    layer.incoming = layer.texture;
    layer.texture = nullptr;
    if (!layer.secondQuad) return;
    // The retired quad starts fully visible, with the clip's key texture in slot 0 when there is
    // one.
    if (PolyMATRIX* m = Instance(layer.secondQuad.get(), 0)) m->alpha = 1.f;
    if (TextureData* keyed = ClipKeyTexture(layer)) layer.secondQuad->textures[0] = keyed;
}

void CDraw::ShowNewQuad(LayerRecord& layer, TextureData* texture, int32_t x, int32_t y, int32_t level)
{
    // Takes ownership of texture. Without a scene it is released and deleted, and the layer gets
    // no quad.
    if (!texture) return;
    if (!scene) {
        texture->Release();
        delete texture;
        return;
    }
    const float z = cameraDistance - static_cast<float>(level);
    layer.texture = texture;
    layer.quad = NewScreenQuad(scene, texture, 2, z);
    if (PolyMATRIX* m = Instance(layer.quad.get(), 0)) {
        // The new quad starts invisible, at the new key point.
        m->alpha = 0.f;
        m->SetPosition(static_cast<float>(x), static_cast<float>(y), z);
    }
    scene->AddObjectToLayer(layer.quad.get(), D3DScene::kKindWorldQuad, level);
}

void CDraw::FilePreviousQuad(LayerRecord& layer)
{
    ModelObj* previous = layer.secondQuad.get();
    if (!previous || !scene) return;
    const int32_t before = layer.KeyBeforeChange();
    const int32_t previousLevel = layer.LevelOf(before);
    const auto& from = layer.KeyPoint(before);
    // The old quad sits 0.1 off the z its previous level gives.
    const float pz = cameraDistance - static_cast<float>(previousLevel) + 0.1f;
    scene->AddObjectToLayer(previous, D3DScene::kKindWorldQuad, previousLevel);
    previous->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, pz);
    if (PolyMATRIX* m = Instance(previous, 0))
        m->SetPosition(static_cast<float>(from.first), static_cast<float>(from.second), pz);
}

void CDraw::RebuildSpritesAfterLoad(LZW& archive, int32_t useIdList)
{
    ForEachPlacement([&](SpritePlacement& p) {
        LayerRecord* layer = Layer(p.layer);
        // Only layers with a quad and an alternative entry for their imageIndex are touched.
        if (!layer || !layer->quad) return;
        const auto alt = layer->alternativePictures.find(layer->imageIndex);
        if (alt == layer->alternativePictures.end()) return;
        int32_t id = alt->second;
        // With useIdList 1 the regular id list is used instead of the alternative. An out-of-range
        // index skips the placement.
        if (useIdList == 1) {
            if (layer->imageIndex < 0 || static_cast<size_t>(layer->imageIndex) >= layer->pictureIds.size()) return;
            id = layer->pictureIds[static_cast<size_t>(layer->imageIndex)];
        }
        if (p.pictureId == id) return;
        p.pictureId = id;
        // The old slot-0 image goes before the new one is loaded, even if the load then fails.
        ReleaseAnimationImage(*layer, 0);
        if (!archive.LoadPicture(id, 0, 0)) return;
        CPicture* picture = archive.GetPicture(id);
        if (!picture) return;
        TextureData* t = NewTextureOf(*picture);
        layer->texture = t;
        // A quad without textures gets this one added. Otherwise slot 0 is replaced.
        if (layer->quad->textures.empty()) layer->quad->AddTexture(t);
        else layer->quad->textures[0] = t;
        archive.ReleasePicture(id);
        ApplyLayerColorFilter(t, *layer);
    });
}
