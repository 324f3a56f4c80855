// Clickable-map pages on screen: a page's backdrop, extra layers and button
// layers placed and queued for a transition, the buttons switched between
// their normal, hover and auto-mode pictures, the page's transparency, the
// click on the message window's map, and the take-down.
//
// One quad a button serves both pictures: the normal picture stays in the
// layer's texture, the hover picture waits in its incoming texture, and a
// hover update only turns the quad's first texture from one to the other.
// A button that shows a clip has its quad show the layer's records of the
// clip's pictures, never the clip's own, which the clip frees whenever it
// is prepared anew or released.

#include <climits>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "records/GGClickableMap.h"

namespace {

// Sentinel transition: with it and nothing placed, no transition source is captured; a take-down
// also stores it as the next rebuild action.
constexpr int32_t kNoTransition = 9999;
// A page layer whose transition type a take-down leaves alone.
constexpr int32_t kKeepTransition = INT32_MIN;

// The level of the layer's current key; -1 without one.
int32_t CurrentLevel(LayerRecord& layer) { return layer.key == -1 ? -1 : layer.LevelOf(layer.key); }

// Clears the key, image and previous-clip-mode change flags together.
void ClearChangeFlags(LayerRecord& layer) { layer.keyChanged = layer.imageChanged = layer.previousClipMode = 0; }

TextureData* FirstTexture(const ModelObj* quad)
{
    return quad && !quad->textures.empty() ? quad->textures[0] : nullptr;
}

// An empty texture list gets one slot first, so texture 0 can always be set on an existing quad.
void SetFirstTexture(ModelObj* quad, TextureData* texture)
{
    if (!quad) return;
    if (quad->textures.empty()) quad->textures.push_back(nullptr);
    quad->textures[0] = texture;
}

// The clip's own record of the clip picture the layer's record shows; null
// for any other texture, or where the clip no longer has the picture.
TextureData* ClipsOwnRecord(const LayerRecord& layer, const TextureData* shown)
{
    for (const auto& [picture, own] : layer.clipPictures)
        if (shown && own.get() == shown) return layer.clip.TextureOf(picture);
    return nullptr;
}

// Only the first instance's alpha is set; a null quad or one without instances is left as it is.
void SetFirstAlpha(ModelObj* quad, float alpha)
{
    if (quad && !quad->instances.empty()) quad->instances[0]->alpha = alpha;
}

// The page's alpha byte on a texture; the texture's own alpha is kept the
// first time so that every level fades from it.
void ApplyAlpha(TextureData* texture, uint8_t alpha)
{
    if (!texture) return;
    // The texture's alpha map is saved only on the first non-zero level, so each later level
    // starts from the original map.
    if (alpha != 0 && texture->alphaMap.empty()) texture->SaveAlphaMap();
    texture->ApplyAlphaLevel(alpha);
}

// The slide of a sliding page while the pointer is outside its window
// rectangle: one screen height down.
int32_t SlideOf(const GGClickableMap& map, int32_t screenHeight)
{
    // With a screen height of 600, a sliding page whose pointer is outside its rectangle gets 600;
    // a page without a rectangle never slides.
    return !map.windowRect.IsEmpty() && map.pointerOutside == 1 ? screenHeight : 0;
}

} // namespace

// Takes the quad out of the scene and removes the layer's sprite placement, if it has one; the
// quad object itself stays on the layer for a later re-add.
void CDraw::PullLayerQuad(LayerRecord& layer)
{
    if (!layer.quad) return;
    if (scene) scene->RemoveObject(layer.quad.get(), D3DScene::kKindWorldQuad);
    const SpritePlacement p = FindSpriteByLayer(layer.id);
    if (p.layer != kNoLayer) RemoveSprite(p);
}

// Fills the incoming texture only once: while incoming exists, a later picture is ignored. The
// texture is made even when the load fails, and the picture is released either way.
void CDraw::FillIncoming(LayerRecord& l, LZW& archive, int32_t picture)
{
    if (l.incoming) return;
    l.incoming = new TextureData();
    if (archive.LoadPicture(picture, 0, 0))
        if (const CPicture* p = archive.GetPicture(picture)) UploadPictureToTexture(*l.incoming, *p);
    archive.ReleasePicture(picture);
}

// A layer without a quad first gets one from the picture at full alpha; then the quad shows the
// incoming texture and is refitted to it at the level's depth. The second placement uses change
// mode -1.
void CDraw::ShowIncomingOnQuad(LayerRecord& l, LZW& archive, int32_t picture, int32_t x, int32_t y, int32_t level,
                               int32_t firstChangeMode)
{
    SpritePlacement placed;
    if (!l.quad) {
        PlaceSprite(placed, &archive, picture, x, y, level, l.id, 1, firstChangeMode, -1);
        archive.LoadPicture(picture, x, y);
        placed.picture = archive.GetPicture(picture);
        CreateSpriteQuad(l, placed, 0, 0);
        archive.ReleasePicture(picture);
        SetFirstAlpha(l.quad.get(), 1.f);
    }
    if (l.quad) {
        if (scene) scene->AddObjectToLayer(l.quad.get(), D3DScene::kKindWorldQuad, level);
        SetFirstTexture(l.quad.get(), l.incoming);
        if (scene)
            l.quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance,
                                     cameraDistance - static_cast<float>(level));
    }
    PlaceSprite(placed, &archive, picture, x, y, level, l.id, 1, -1, -1);
}

// Places a backdrop or extra layer from frame image 1 at key 0, shifted down by slide, and queues
// it as pending with the placement's change mode. Only the page's own layer has its clip textures
// prepared. Returns false when the layer does not exist.
bool CDraw::ShowMapLayer(int32_t index, LZW& archive, int32_t* clipsRunning, uint8_t alpha, int32_t slide,
                         bool ownLayer)
{
    LayerRecord* layer = Layer(index);
    if (!layer) return false;
    LayerRecord& l = *layer;
    const int32_t picture = GetAnimationFrameImage(l, 1);
    const auto [x, y] = l.SelectKeyPoint(0);
    const int32_t level = CurrentLevel(l);
    if (ownLayer) PrepareLayerTextures(l, archive, clipsRunning);
    SpritePlacement placed;
    PlaceSprite(placed, &archive, picture, x, y + slide, level, l.id, 1, 0, -1);
    l.pendingAction = 0;
    if (!l.quad) {
        archive.LoadPicture(picture, x, y + slide);
        placed.picture = archive.GetPicture(picture);
        CreateSpriteQuad(l, placed, 0, 0);
        archive.ReleasePicture(picture);
    } else if (scene) {
        scene->AddObjectToLayer(l.quad.get(), D3DScene::kKindWorldQuad, level);
    }
    SetPendingItem(PendingItem{&l, placed.changeMode});
    ApplyAlpha(FirstTexture(l.quad.get()), alpha);
    ClearChangeFlags(l);
    l.shown = 1;
    return true;
}

// Builds the page's layers only when it is not yet built; TakeDownClickableMap clears built so the
// next call builds again.
void CDraw::ShowClickableMap(GGClickableMap* map, LZW& archive, int32_t* clipsRunning, plat::Window* window,
                             int32_t transition, int32_t markedOnly)
{
    if (!map) return;
    // Any running transition stops before the page is placed.
    transitionState.running = 0;
    map->unbuilt = 0;
    int32_t slide = 0;
    if (!map->windowRect.IsEmpty()) {
        slide = screen.height;
        map->pointerOutside = 1;
    }
    bool placed = false;
    if (map->built != 1) {
        map->built = 1;
        for (int32_t index : map->extraLayers)
            placed = ShowMapLayer(index, archive, clipsRunning, map->alpha, 0, false) || placed;
        // The page's own layer counts as placed even when ShowMapLayer fails for it.
        if (map->ownLayer != -1) {
            ShowMapLayer(map->ownLayer, archive, clipsRunning, map->alpha, slide, true);
            placed = true;
        }
        // The hover pictures are loaded where the last normal picture stood.
        int32_t lastX = 0, lastY = 0;
        for (BottonGG& b : map->buttons) {
            if (markedOnly == 1 && b.mark != 1) continue;
            LayerRecord* layer = Layer(b.layer);
            const ButtonEntries& normal = b.Entries(kButtonNormal);
            const ButtonEntries& hover = b.Entries(kButtonHover);
            // A button with normal entries counts as placed even when its layer does not exist.
            if (normal.Count() >= 1) placed = true;
            if (!layer) continue;
            LayerRecord& l = *layer;
            for (size_t j = 0; j < normal.Count(); ++j) {
                if (j < hover.Count()) {
                    const int32_t h = GetAnimationFrameImage(l, hover.images[j]);
                    // The hover picture loads at the previous normal entry's position (0,0 before
                    // the first). A clip layer releases it again and prepares the clip; other
                    // layers copy it into the incoming texture for later hover updates.
                    archive.LoadPicture(h, lastX, lastY);
                    l.SelectKeyPoint(hover.keys[j]);
                    if (l.clipMode == 1) {
                        archive.ReleasePicture(h);
                        int32_t started = 0;
                        PrepareLayerTextures(l, archive, &started);
                    } else {
                        FillIncoming(l, archive, h);
                    }
                }
                const int32_t q = GetAnimationFrameImage(l, normal.images[j]);
                // lastX and lastY keep the unslid position, so hover pictures load where the
                // normal picture stands with no slide.
                auto [x, y] = l.SelectKeyPoint(normal.keys[j]);
                lastX = x;
                lastY = y;
                y += slide;
                const int32_t level = CurrentLevel(l);
                l.pendingAction = 0;
                if (l.clipMode == 1) {
                    // The clip's pictures are given back and prepared again before the quad shows
                    // one of the layer's records.
                    ReleaseLayerClipPictures(archive, l);
                    PrepareLayerTextures(l, archive, clipsRunning);
                    // The clip keeps its textures; the quad only shows the
                    // layer's record of one.
                    CreateSpriteQuadFromTexture(l, ClipPictureTexture(l, q), 0);
                } else {
                    SpritePlacement p;
                    PlaceSprite(p, &archive, q, x, y, level, l.id, 1, 0, -1);
                    archive.LoadPicture(q, x, y);
                    p.picture = archive.GetPicture(q);
                    CreateSpriteQuad(l, p, 0, 0);
                    archive.ReleasePicture(q);
                }
                SetPendingItem(PendingItem{&l, 0});
                ApplyAlpha(FirstTexture(l.quad.get()), map->alpha);
                ClearChangeFlags(l);
            }
        }
    }
    // A transition source is captured when anything was placed or a real transition was asked for.
    if (placed || transition != kNoTransition) {
        BaseLayer().transitionType = transition;
        transitionState.activeScene = layerCount;
        CaptureTransitionSource(archive, window, 0);
    }
}

// A button with hover entries may be showing its hover picture or a clip, so the clip is stopped
// and its quad dropped, and the layer's quad taken out of the scene before it gets its normal
// texture back. The state becomes normal even without a layer.
void CDraw::ShowButtonNormal(BottonGG& b, LZW& archive, int32_t slide)
{
    b.changed = 0;
    LayerRecord* layer = Layer(b.layer);
    if (layer) {
        LayerRecord& l = *layer;
        ReleaseLayerClipPictures(archive, l);
        if (b.Entries(kButtonHover).Count() > 0) {
            if (l.clipMode == 1) {
                l.clip.Reset();
                DropQuad(l.clip.quad);
                l.clipMode = 0;
            }
            PullLayerQuad(l);
        }
        const ButtonEntries& normal = b.Entries(kButtonNormal);
        if (normal.Count() > 0) {
            auto [x, y] = l.SelectKeyPoint(normal.keys[0]);
            y += slide;
            const int32_t level = CurrentLevel(l);
            const int32_t q = GetAnimationFrameImage(l, normal.images[0]);
            // The quad's first texture turns back to the layer's own texture and is refitted to it
            // before the quad is placed and re-added to the scene.
            SetFirstTexture(l.quad.get(), l.texture);
            if (l.quad && scene)
                l.quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance,
                                         cameraDistance - static_cast<float>(level));
            SpritePlacement p;
            PlaceSprite(p, &archive, q, x, y, level, l.id, 1, -1, -1);
            if (l.quad && scene) scene->AddObjectToLayer(l.quad.get(), D3DScene::kKindWorldQuad, level);
        }
    }
    b.state = kButtonNormal;
}

// Without a layer the button's state is left to the caller. A clip layer shows the clip's fixed
// picture on its quad, or hides the quad and lets the clip's quad animate; other layers show the
// incoming hover picture.
void CDraw::ShowButtonHover(BottonGG& b, LZW& archive, int32_t* clipsRunning)
{
    b.changed = 0;
    LayerRecord* layer = Layer(b.layer);
    if (!layer) return;
    LayerRecord& l = *layer;
    ReleaseLayerClipPictures(archive, l);
    const ButtonEntries& hover = b.Entries(kButtonHover);
    if (hover.Count() > 0) {
        const auto [x, y] = l.SelectKeyPoint(hover.keys[0]);
        const int32_t level = CurrentLevel(l);
        const int32_t p = GetAnimationFrameImage(l, hover.images[0]);
        SpritePlacement placed;
        if (l.clipMode == 1) {
            if (clipsRunning) *clipsRunning = 1;
            // Clip textures are prepared only when the layer has no texture yet.
            if (!l.texture) {
                PrepareLayerTextures(l, archive, clipsRunning);
                CreateSpriteQuadFromTexture(l, ClipPictureTexture(l, p), 0);
            }
            if (l.clip.fixedPicture != -1 && l.quad) {
                SetFirstTexture(l.quad.get(), ClipPictureTexture(l, l.clip.fixedPicture));
                if (scene)
                    l.quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance,
                                             cameraDistance - static_cast<float>(level));
            } else {
                SetFirstAlpha(l.quad.get(), 0.f);
            }
            if (!l.clip.quad && scene && l.quad) {
                // The same picture through the clip's own record: the clip's
                // quad shows the clip's records alone, which the clip takes
                // out of it as it frees them.
                l.clip.quad = NewScreenQuad(scene, ClipsOwnRecord(l, FirstTexture(l.quad.get())), 1,
                                            cameraDistance - static_cast<float>(level));
                SetFirstAlpha(l.clip.quad.get(), 1.f);
            }
            if (l.clip.quad && scene) scene->AddObjectToLayer(l.clip.quad.get(), D3DScene::kKindWorldQuad, level);
            PlaceSprite(placed, &archive, p, x, y, level, l.id, 1, -1, -1);
        } else {
            FillIncoming(l, archive, p);
            ShowIncomingOnQuad(l, archive, p, x, y, level, -1);
        }
    }
    l.shown = 1;
}

// The last parameter is not used. Returns 0 when the hover and state are unchanged, 1 when buttons
// were updated.
int CDraw::UpdateClickableMapHover(GGClickableMap* map, LZW& archive, int32_t* clipsRunning, int32_t hover,
                                   int32_t newState, int32_t markedOnly, int32_t)
{
    if (!map) return 0;
    const int32_t slide = SlideOf(*map, screen.height);
    bool backdropPlaced = false;
    // A sliding page's backdrop is placed again on every call, at the slide for the current
    // pointer position.
    if (LayerRecord* own = Layer(map->ownLayer); own && !map->windowRect.IsEmpty()) {
        const int32_t picture = GetAnimationFrameImage(*own, 1);
        const auto [x, y] = own->SelectKeyPoint(0);
        SpritePlacement p;
        PlaceSprite(p, &archive, picture, x, y + slide, CurrentLevel(*own), own->id, 1, 0, -1);
        backdropPlaced = true;
    }
    // State 2 forces an update even when the hovered button is the same.
    if (hover == map->hoverIndex && newState != 2) {
        // Moving the backdrop is no change that waits for a capture.
        if (backdropPlaced) transitionState.armed = 0;
        return 0;
    }
    map->hoverIndex = hover;
    map->unbuilt = 0;
    // The fixed button keeps its state. The hovered button is marked changed only if its state
    // differs; every other button is marked changed. A button in auto mode keeps that state.
    for (size_t i = 0; i < map->buttons.size(); ++i) {
        if (static_cast<int32_t>(i) == map->fixedButton) continue;
        BottonGG& b = map->buttons[i];
        if (static_cast<int32_t>(i) == hover) {
            if (b.state != newState) b.changed = 1;
            if (b.state != kButtonAuto) b.state = newState;
        } else {
            b.changed = 1;
            if (b.state != kButtonAuto) b.state = kButtonNormal;
        }
    }
    // Only changed normal and hover buttons are redrawn; a button in auto mode is not.
    for (BottonGG& b : map->buttons) {
        if (markedOnly == 1 && b.mark != 1) continue;
        if (b.changed != 1) continue;
        if (b.state == kButtonNormal) ShowButtonNormal(b, archive, slide);
        else if (b.state == kButtonHover) ShowButtonHover(b, archive, clipsRunning);
    }
    return 1;
}

// autoMode 1 shows each button's auto pictures; autoMode 0 takes down buttons that are in auto
// mode and gives them their normal look.
void CDraw::UpdateClickableMap(GGClickableMap* map, LZW& archive, int32_t autoMode, bool windowShown)
{
    if (!map) return;
    for (BottonGG& b : map->buttons) {
        LayerRecord* layer = Layer(b.layer);
        const ButtonEntries& autoEntries = b.Entries(kButtonAuto);
        if (autoMode == 1 && autoEntries.Count() > 0) {
            if (!layer) continue;
            LayerRecord& l = *layer;
            for (size_t k = 0; k < autoEntries.Count(); ++k) {
                const int32_t p = GetAnimationFrameImage(l, autoEntries.images[k]);
                const auto [x, y] = l.SelectKeyPoint(autoEntries.keys[k]);
                const int32_t level = CurrentLevel(l);
                FillIncoming(l, archive, p);
                // With the window hidden, the change mode is -1 and the layer is neither marked
                // shown nor made visible.
                ShowIncomingOnQuad(l, archive, p, x, y, level, windowShown ? 0 : -1);
                if (windowShown) {
                    l.shown = 1;
                    SetFirstAlpha(l.quad.get(), 1.f);
                }
                // The quad's current instance is its first one, so later alpha and position
                // changes act on it.
                if (l.quad && !l.quad->instances.empty()) l.quad->currentInstance = l.quad->instances[0].get();
                b.state = kButtonAuto;
            }
        } else if (autoMode == 0 && b.state == kButtonAuto) {
            if (layer) {
                LayerRecord& l = *layer;
                for (size_t k = 0; k < autoEntries.Count(); ++k) {
                    l.SelectKeyPoint(autoEntries.keys[k]);
                    // Each auto entry's key is selected, and a clip on the layer is released and
                    // turned off, before the quad is pulled.
                    if (l.clipMode == 1) {
                        ReleaseLayerClipPictures(archive, l);
                        l.clip.Reset();
                        l.clipMode = 0;
                    }
                    PullLayerQuad(l);
                    ClearChangeFlags(l);
                }
            }
            b.state = kButtonNormal;
            // Its own look comes back at once, not when the pointer next
            // passes over it.
            if (windowShown) ShowButtonNormal(b, archive, SlideOf(*map, screen.height));
        }
    }
}

// A -1 index or null map returns -1 before anything changes.
int32_t CDraw::ClickClickableMap(GGClickableMap* map, LZW& archive, int32_t index, int32_t& windowPictureMode)
{
    if (index == -1 || !map) return -1;
    for (BottonGG& b : map->buttons) {
        LayerRecord* layer = Layer(b.layer);
        // Every shown button layer is set back: its clip is released, reset and rebuilt, then clip
        // mode is turned off, and the button becomes normal.
        if (!layer || layer->shown != 1) continue;
        if (layer->clipMode == 1) {
            ReleaseLayerClipPictures(archive, *layer);
            layer->clip.Reset();
            int32_t started = 0;
            PrepareLayerTextures(*layer, archive, &started);
            layer->clipMode = 0;
        }
        b.state = kButtonNormal;
    }
    // The window picture mode is set to 2 even when the index is out of range.
    windowPictureMode = 2;
    if (index < 0 || static_cast<size_t>(index) >= map->buttons.size()) return -1;
    BottonGG& clicked = map->buttons[static_cast<size_t>(index)];
    // The loop has already made every button with a shown layer normal, so a value comes back only
    // for a clicked button whose layer is missing or not shown and whose state was not normal;
    // that button becomes hover.
    if (clicked.state == kButtonNormal) return -1;
    clicked.state = kButtonHover;
    return clicked.value;
}

// Buttons count only when their layer is shown and has a quad; the own and extra layers need only
// to exist.
void CDraw::ApplyClickableMapAlpha(GGClickableMap* map, int32_t markedOnly)
{
    if (!map) return;
    if (LayerRecord* own = Layer(map->ownLayer)) ApplyAlpha(FirstTexture(own->quad.get()), map->alpha);
    for (int32_t index : map->extraLayers)
        if (LayerRecord* l = Layer(index)) ApplyAlpha(FirstTexture(l->quad.get()), map->alpha);
    for (const BottonGG& b : map->buttons) {
        if (markedOnly == 1 && b.mark != 1) continue;
        LayerRecord* l = Layer(b.layer);
        if (l && l->shown == 1 && l->quad) ApplyAlpha(FirstTexture(l->quad.get()), map->alpha);
    }
}

// Places the layer at the key point with change mode 1 and queues it as pending for removal.
void CDraw::HideMapLayerAt(LayerRecord& l, LZW& archive, int32_t picture, int32_t key, int32_t slide,
                           int32_t transition)
{
    const auto [x, y] = l.SelectKeyPoint(key);
    const int32_t level = CurrentLevel(l);
    if (transition != kKeepTransition) l.transitionType = transition;
    SpritePlacement p;
    PlaceSprite(p, &archive, picture, x, y + slide, level, l.id, 1, 1, -1);
    l.pendingAction = -1;
    SetPendingItem(PendingItem{&l, 1});
}

// Backdrop and extra layers keep their transition type; shown button layers take the given
// transition.
void CDraw::TakeDownClickableMap(GGClickableMap* map, LZW& archive, plat::Window* window, int32_t transition)
{
    if (!map) return;
    transitionState.running = 0;
    transitionState.nextRebuildAction = kNoTransition;
    const int32_t slide = SlideOf(*map, screen.height);
    map->built = 0;
    map->fixedButton = -1;
    const auto hideBackdrop = [&](int32_t index, int32_t layerSlide) {
        LayerRecord* layer = Layer(index);
        if (!layer) return;
        // A clip on a backdrop is released and reset before its layer is hidden.
        if (layer->clipMode == 1) {
            ReleaseLayerClipPictures(archive, *layer);
            layer->clip.Reset();
        }
        HideMapLayerAt(*layer, archive, layer->GetCurrentImageId(1), 0, layerSlide, kKeepTransition);
    };
    hideBackdrop(map->ownLayer, slide);
    for (int32_t index : map->extraLayers) hideBackdrop(index, 0);
    for (BottonGG& b : map->buttons) {
        LayerRecord* layer = Layer(b.layer);
        const ButtonEntries& hover = b.Entries(kButtonHover);
        // A shown button with hover entries is hidden once a hover key, skipping keys while the
        // layer has no current image. The continue also skips the state reset below, and shown is
        // left set.
        if (layer && layer->shown == 1 && hover.Count() > 0) {
            for (size_t k = 0; k < hover.Count(); ++k) {
                const int32_t current = layer->GetCurrentImageId(1);
                if (current == -1) continue;
                HideMapLayerAt(*layer, archive, current, hover.keys[k], slide, transition);
            }
            continue;
        }
        if (layer && layer->shown == 1) {
            const ButtonEntries& normal = b.Entries(kButtonNormal);
            for (size_t k = 0; k < normal.Count(); ++k) {
                HideMapLayerAt(*layer, archive, layer->GetCurrentImageId(1), normal.keys[k], slide, transition);
                // shown is cleared inside the loop, so a button with no normal entries stays
                // shown.
                layer->shown = 0;
            }
        }
        b.state = kButtonNormal;
    }
    // The take-down is captured for a transition only when a real transition was asked for.
    if (transition != kNoTransition) {
        BaseLayer().transitionType = transition;
        transitionState.activeScene = layerCount;
        CaptureTransitionSource(archive, window, 0);
    }
}
