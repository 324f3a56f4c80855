// The transition frame and its dispatch by type, the pending list and the
// finishing of its items, the captured source, renders into targets, and
// the per-frame placement of the layers' quads.

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "platform/sys/Clock.h"

namespace {

PolyMATRIX* Instance(PolyObj* object, size_t i)
{
    // Gives null when the object is null or has no instance i.
    return object && i < object->instances.size() ? object->instances[i].get() : nullptr;
}

void SetAlpha(PolyObj* object, size_t i, float alpha)
{
    // Does nothing when the instance is missing.
    if (PolyMATRIX* m = Instance(object, i)) m->alpha = alpha;
}

void ClearChangeFlags(LayerRecord& layer)
{
    // Cleared once a layer's change is finished.
    layer.imageChanged = 0;
    layer.keyChanged = 0;
    layer.previousClipMode = 0;
}

} // namespace

// Measures ticks since the previous Render, runs the renderer for the active scene's transition
// type (a timed fade when there is none), then ends the run once nothing is pending or captured;
// the elapsed time is zeroed for the next frame.
void CDraw::Render(LZW& archive, int32_t)
{
    effectClock.now = plat::sys::GetTickCount();
    effectClock.elapsed = static_cast<int32_t>(effectClock.now - effectClock.last);
    const LayerRecord* active = GetActiveScene();
    // The wipes, flips, spins, slides and the mosaic show the old screen
    // from its target whether or not it was captured; the other kinds show
    // it only from a capture, which makes the target itself.
    const int32_t kind = active ? active->transitionType : 1;
    // True for kinds 1 and 5 to 2999: kind 5 with nothing captured makes the source storage with
    // rendered false, so a new target is filled white; kinds 0, 2 to 4 and 3000 or more skip this.
    if (kind != 0 && (kind < 2 || kind > 4) && kind < 3000)
        TransitionTargetFor(targets.source.get(), transitionState.captured == 1);
    if (!active) {
        RenderTimedFade(archive);
    } else {
        const int32_t type = active->transitionType;
        // The unsigned cast sends negative types to the default branch, where -1 is below 3000 and
        // gets the timed fade.
        switch (static_cast<uint32_t>(type)) {
        case 0: RenderNoTransition(archive); break;
        case 1: RenderTimedFade(archive); break;
        case 2:
        case 3:
        case 4: RenderTransition2To4(archive); break;
        case 5: RenderTransition5(archive); break;
        case 6: RenderTransition6(archive); break;
        case 7: RenderTransition7(archive); break;
        case 8: RenderTransition8(archive); break;
        default:
            if (type < 3000) RenderTimedFade(archive);
            else RenderTransition3000(archive);
            break;
        }
    }
    // Running stays set while any item is pending or a capture is held.
    if (transitionState.pending.empty() && transitionState.captured == 0) transitionState.running = 0;
    effectClock.last = effectClock.now;
    effectClock.elapsed = 0;
}

void CDraw::SetPendingItem(PendingItem item)
{
    // Keeps at most one item per layer id by overwriting a match; an item whose layer is null is
    // always appended.
    for (PendingItem& p : transitionState.pending)
        if (p.layer && item.layer && p.layer->id == item.layer->id) {
            p = item;
            return;
        }
    transitionState.pending.push_back(item);
}

// Finishes a layer's change by its pendingAction: 0 shows it, -1 hides it, 1 takes the incoming
// texture, 2 shows the second instance, 3 drops the second quad; any other action returns false
// and leaves the item pending.
bool CDraw::FinalizeItem(LZW& archive, LayerRecord& layer, bool applying)
{
    ModelObj* quad = layer.quad.get();
    switch (layer.pendingAction) {
    case 0:
        SetAlpha(quad, 0, 1.f);
        if (quad) quad->UpdateQuadAlpha();
        layer.shown = 1;
        ClearChangeFlags(layer);
        if (layer.movieState == 4) layer.movieState = 1;
        // Movie state 5 becomes 2 only while applying; on the later pass it stays 5.
        if (applying && layer.movieState == 5) layer.movieState = 2;
        return true;
    case -1:
        HideLayerObjects(archive, layer);
        return true;
    case 1: {
        SetAlpha(quad, 0, 1.f);
        if (quad) {
            // Makes texture slot 0 exist before it is set.
            if (quad->textures.empty()) quad->textures.push_back(nullptr);
            quad->textures[0] = layer.incoming;
        }
        // Without clip mode, the clip quad leaves the scene and its textures are freed.
        if (layer.clip.quad && !layer.clipMode) {
            if (scene) scene->RemoveObject(layer.clip.quad.get(), D3DScene::kKindWorldQuad);
            layer.clip.ReleaseTextures();
        }
        if (layer.texture != layer.incoming) {
            // When the texture is replaced, states 0 and 5 free the old image and other states
            // stop the layer's movie.
            if (layer.movieState == 0 || layer.movieState == 5) ReleaseAnimationImage(layer, 0);
            else StopLayerMovie(layer, archive, 0);
        }
        layer.texture = layer.incoming;
        layer.incoming = nullptr;
        if (layer.movieState == 4 || layer.movieState == 5) layer.movieState = 1;
        if (applying && quad && scene)
            scene->AddObjectToLayer(quad, D3DScene::kKindWorldQuad, layer.LevelOf(layer.key));
        layer.shown = 1;
        ClearChangeFlags(layer);
        return true;
    }
    case 2: {
        SetAlpha(quad, 0, 1.f);
        SetAlpha(quad, 1, 0.f);
        const int32_t level = layer.LevelOf(layer.key);
        if (quad && scene) {
            // The quad is refitted only while applying, at depth cameraDistance minus the key's
            // level.
            if (applying)
                quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance,
                                       cameraDistance - static_cast<float>(level));
            scene->AddObjectToLayer(quad, D3DScene::kKindWorldQuad, level);
        }
        layer.shown = 1;
        ClearChangeFlags(layer);
        return true;
    }
    case 3: {
        SetAlpha(quad, 0, 1.f);
        SetAlpha(layer.secondQuad.get(), 0, 0.f);
        if (quad && scene) scene->AddObjectToLayer(quad, D3DScene::kKindWorldQuad, layer.LevelOf(layer.key));
        // DropQuad takes the second quad out of the scene before freeing it.
        DropQuad(layer.secondQuad);
        if (layer.clip.quad && !layer.clipMode) {
            if (scene) scene->RemoveObject(layer.clip.quad.get(), D3DScene::kKindWorldQuad);
            layer.clip.ReleaseTextures();
            ReleaseAnimationImage(layer, 1);
        } else if (layer.movieState == 0 || layer.movieState == 1 || layer.movieState == 4) {
            ReleaseAnimationImage(layer, 1);
        } else {
            StopLayerMovie(layer, archive, 1);
        }
        if (layer.movieState == 4 || layer.movieState == 5) layer.movieState = 1;
        layer.incoming = nullptr;
        layer.shown = 1;
        ClearChangeFlags(layer);
        return true;
    }
    default: return false;
    }
}

void CDraw::HideLayerObjects(LZW& archive, LayerRecord& layer)
{
    // Order matters: the layer is marked hidden before its objects go, and TakeLayerDown's
    // ResetDefaults comes last.
    if (movingObjects.active) RemoveTrackedId(layer.id);
    SetAlpha(layer.quad.get(), 0, 0.f);
    layer.shown = 0;
    ClearChangeFlags(layer);
    DropLayerObjects(layer, &archive);
    TakeLayerDown(layer, archive);
}

void CDraw::DropQuad(std::unique_ptr<ModelObj>& quad)
{
    // Takes the quad out of the scene before freeing it, so the scene keeps no pointer to a freed
    // quad.
    if (quad && scene) scene->RemoveObject(quad.get(), D3DScene::kKindWorldQuad);
    quad.reset();
}

void CDraw::DropClipObjects(LayerClip& clip)
{
    if (clip.quad && scene) scene->RemoveObject(clip.quad.get(), D3DScene::kKindWorldQuad);
    clip.ReleaseTextures();
}

void CDraw::DropLayerObjects(LayerRecord& layer, LZW* archive)
{
    if (layer.quad && scene) scene->RemoveObject(layer.quad.get(), D3DScene::kKindWorldQuad);
    // With no archive a movie is never stopped; only the image is freed.
    if (layer.movieState == 0 || !archive) ReleaseAnimationImage(layer, 0);
    else StopLayerMovie(layer, *archive, 0);
    layer.texture = nullptr;
    layer.quad.reset();
    DropQuad(layer.secondQuad);
    ReleaseAnimationImage(layer, 1);
}

void CDraw::TakeLayerDown(LayerRecord& layer, LZW& archive)
{
    if (layer.clipMode || layer.clip.quad) {
        if (layer.clip.quad && scene) scene->RemoveObject(layer.clip.quad.get(), D3DScene::kKindWorldQuad);
        layer.clip.ReleaseTextures();
    }
    const SpritePlacement p = FindSpriteByLayer(layer.id);
    if (p.layer != kNoLayer) RemoveSprite(p);
    // The pictures are released while layer.shown still holds its current value, before
    // ResetDefaults.
    archive.ReleaseLayerPictures(layer, layer.clip, layer.shown);
    layer.ResetDefaults();
}

void CDraw::ApplyPendingItems(LZW& archive)
{
    // Skips items already marked -1 or without a layer; the rest are marked -1 and finished with
    // applying true, erased on success (so i is not advanced) and otherwise kept for
    // RenderNoTransition's later pass.
    for (size_t i = 0; i < transitionState.pending.size();) {
        PendingItem& item = transitionState.pending[i];
        if (item.changeMode == -1 || !item.layer) {
            ++i;
            continue;
        }
        item.changeMode = -1;
        if (FinalizeItem(archive, *item.layer, true))
            transitionState.pending.erase(transitionState.pending.begin() + static_cast<ptrdiff_t>(i));
        else ++i;
    }
    transitionState.armed = 0;
}

void CDraw::RenderNoTransition(LZW& archive)
{
    // After a capture, finishes every pending change, hides the overlay at depth 2 and ends both
    // the capture and the run.
    if (transitionState.captured == 1) {
        ApplyPendingItems(archive);
        SetAlpha(targets.overlay.get(), 0, 0.f);
        if (PolyMATRIX* m = Instance(targets.overlay.get(), 0)) m->SetPosition(0.f, 0.f, 2.f);
        if (targets.overlay) targets.overlay->effect = kEffectVertexAlpha;
        transitionState.captured = 0;
        transitionState.running = 0;
        return;
    }
    // A change queued for a capture that never came (a clip layer's) is
    // finished here too, so that the transition ends.
    if (HasCapturedItems()) ApplyPendingItems(archive);
    // Finishes only items already marked -1, with applying false, and erases those that succeed.
    for (size_t i = 0; i < transitionState.pending.size();) {
        PendingItem& item = transitionState.pending[i];
        if (item.changeMode == -1 && item.layer && FinalizeItem(archive, *item.layer, false))
            transitionState.pending.erase(transitionState.pending.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
}

void CDraw::CaptureTransitionSource(LZW&, plat::Window*, int32_t)
{
    // Only one capture per armed transition: nothing is done while running or already captured.
    if (transitionState.armed != 1 || transitionState.running != 0 || transitionState.captured != 0) return;
    // Rendered is true, so new storage is not filled white before the scene is drawn into it.
    RenderToTarget(TransitionTargetFor(targets.source.get(), true), 0);
    if (targets.overlay) targets.overlay->effect = kEffectVertexAlpha;
    // The overlay shows the captured frame fully until the transition fades it.
    SetAlpha(targets.overlay.get(), 0, 1.f);
    transitionState.captured = 1;
}

int32_t CDraw::RenderToTarget(RenderTargetScene* target, int32_t)
{
    // Returns 0 without a scene or target, otherwise the scene's result; the target's lists are
    // detached after rendering.
    if (!scene || !target) return 0;
    scene->CopyLayerSetsTo(target);
    target->SetCamera(scene->cameraEye, scene->cameraUp, scene->cameraLookAt);
    PrepareLayerDrawForTarget();
    const int32_t r = scene->RenderToTarget(target);
    target->DetachLists();
    return r;
}

void CDraw::PrepareLayerDraw()
{
    for (int32_t level = 0; level < levelCount; ++level) {
        if (IsLevelHidden(level)) continue;
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            const SpritePlacement& p = it->second;
            // Each placement on a visible level is placed only when it is shown, names a layer,
            // and that layer is shown and not excluded by the exclusion switch.
            if (p.shown != 1 || p.layer == kNoLayer) continue;
            LayerRecord* layer = Layer(p.layer);
            if (!layer || layer->shown != 1 || (levelSwitches.exclusionSwitch == 1 && layer->layoutExclusion == 1))
                continue;
            // The drag offset applies only when both dragX and dragY differ from 9999.
            const bool offset = layer->dragX != 9999 && layer->dragY != 9999;
            const int32_t ox = offset ? layer->dragX : 0, oy = offset ? layer->dragY : 0;
            // Higher levels stand nearer: a camera distance of 100 and level 3 give z 97.
            const float z = cameraDistance - static_cast<float>(p.level);
            PolyMATRIX* m = Instance(layer->quad.get(), 0);
            if (m) m->SetPosition(static_cast<float>(p.x + ox), static_cast<float>(p.y + oy), z);
            // The clip quad follows the layer, with the same offset and depth, only in clip mode
            // at key frame 0.
            if (layer->clipMode && layer->clip.keyFrame == 0)
                if (PolyMATRIX* c = Instance(layer->clip.quad.get(), 0))
                    c->SetPosition(static_cast<float>(layer->clip.shownOffsetX + ox),
                                   static_cast<float>(layer->clip.shownOffsetY + oy), z);
            if (m && layer->motion.scale != 1.f) m->SetScale(layer->motion.scale, layer->motion.scale, 1.f);
        }
    }
    // With a capture held, the picture and overlay are put back at depth 2 and the overlay gets
    // vertex alpha if it had no effect.
    if (transitionState.captured != 1) return;
    if (targets.pictureShown == 1)
        if (PolyMATRIX* m = Instance(targets.picture.get(), 0)) m->SetPosition(0.f, 0.f, 2.f);
    if (targets.overlay && targets.overlay->effect == kEffectNone) targets.overlay->effect = kEffectVertexAlpha;
    if (PolyMATRIX* m = Instance(targets.overlay.get(), 0); m && m->drawFlag == 0) m->SetPosition(0.f, 0.f, 2.f);
}

void CDraw::PrepareLayerDrawForTarget()
{
    // Like PrepareLayerDraw but skips neither hidden placements nor kNoLayer ones, and marks each
    // placed quad with draw flag 2.
    for (int32_t level = 0; level < levelCount; ++level) {
        if (IsLevelHidden(level)) continue;
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            const SpritePlacement& p = it->second;
            LayerRecord* layer = Layer(p.layer);
            if (!layer || !layer->quad) continue;
            if (levelSwitches.exclusionSwitch == 1 && layer->layoutExclusion == 1) continue;
            PolyMATRIX* m = Instance(layer->quad.get(), 0);
            if (!m || layer->shown != 1) continue;
            const bool offset = layer->dragX != 9999 && layer->dragY != 9999;
            const int32_t ox = offset ? layer->dragX : 0, oy = offset ? layer->dragY : 0;
            const float z = cameraDistance - static_cast<float>(p.level);
            m->SetPosition(static_cast<float>(p.x + ox), static_cast<float>(p.y + oy), z);
            if (layer->clipMode && layer->clip.keyFrame == 0)
                if (PolyMATRIX* c = Instance(layer->clip.quad.get(), 0)) {
                    c->SetPosition(static_cast<float>(layer->clip.shownOffsetX + ox),
                                   static_cast<float>(layer->clip.shownOffsetY + oy), z);
                    c->drawFlag |= 2;
                }
            if (layer->motion.scale != 1.f) m->SetScale(layer->motion.scale, layer->motion.scale, 1.f);
            // Kept for the frame that follows the render into the target.
            m->drawFlag |= 2;
        }
    }
}

bool CDraw::HasCapturedItems() const
{
    // True while any item has not yet been marked -1.
    for (const PendingItem& item : transitionState.pending)
        if (item.changeMode != -1) return true;
    return false;
}
