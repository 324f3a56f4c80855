// Playback of a full-screen archive animation on the compositor's layers:
// one record a step, the layers it no longer names taken down, and the end
// items applied when it is over.

#include <algorithm>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "platform/sys/Clock.h"

namespace {

// Returns the first instance of the object's instance list, or null when the object is null or has
// no instances, so callers can set alpha or position without checking either case.
PolyMATRIX* FirstInstance(PolyObj* object)
{
    return object && !object->instances.empty() ? object->instances[0].get() : nullptr;
}

} // namespace

// The state is set after the load, so whatever state the load leaves is overwritten with
// kPreloading; PreloadArchiveAnimation and EndArchiveAnimationWait only act in that state.
void CDraw::StartArchiveAnimation(LZW& archive, int32_t n)
{
    archive.LoadArchiveAnimation(n, archiveAnimation);
    archiveAnimation.state = ArchiveAnimation::kPreloading;
}

// Skips preloading and playback and goes straight to kFinished, but only from kPreloading; the
// return tells the caller whether anything changed.
bool CDraw::EndArchiveAnimationWait()
{
    if (archiveAnimation.state != ArchiveAnimation::kPreloading) return false;
    archiveAnimation.state = ArchiveAnimation::kFinished;
    return true;
}

// Preload mode passes a null list to PreloadAnimationRecord, so each layer it creates is recorded
// in preloadedLayers and kind-0 quads stay at alpha 0 until a playback step sets their alpha.
bool CDraw::PreloadArchiveAnimation(LZW& archive)
{
    ArchiveAnimation& a = archiveAnimation;
    if (a.state != ArchiveAnimation::kPreloading) return false;
    // Only every hundredth record is preloaded: with 250 records, records 0, 100 and 200. Sleep(0)
    // yields between them.
    for (size_t i = 0; i < a.records.size(); i += 100) {
        if (a.records[i]) PreloadAnimationRecord(*a.records[i], archive, nullptr);
        plat::sys::Sleep(0);
    }
    a.state = ArchiveAnimation::kPlaying;
    return true;
}

// Union of the current step's layers and the preloaded ones, with each index once, in first-seen
// order: idList {3,5} and preloadedLayers {5,7} give {3,5,7}.
std::vector<int32_t> CDraw::ArchiveAnimationLayers() const
{
    std::vector<int32_t> placed;
    for (const std::vector<int32_t>* list : {&archiveAnimation.idList, &archiveAnimation.preloadedLayers})
        for (int32_t index : *list)
            if (std::find(placed.begin(), placed.end(), index) == placed.end()) placed.push_back(index);
    return placed;
}

void CDraw::FinishArchiveAnimation(LZW& archive)
{
    // The end applies its list and nothing more: what the last step showed
    // stays on screen at its alpha and is saved as shown (an opening may end
    // on its title picture). A layer that only the preload made, and that
    // neither the last step nor a show item uses, would stay behind unseen
    // yet marked shown, and come back with a load.
    const auto& items = archiveAnimation.playbackItems;
    // idList holds the layers the last playback step showed.
    const auto& last = archiveAnimation.idList;
    for (int32_t index : archiveAnimation.preloadedLayers) {
        const LayerRecord* layer = index < layerCount ? Layer(index) : nullptr;
        // A step that stopped showing it has taken it down already; twice
        // would give its pictures back twice.
        if (!layer || !layer->shown) continue;
        if (std::find(last.begin(), last.end(), index) != last.end()) continue;
        // Matches exactly the items that ApplyAnimationEndItem treats as a show (mode 0 or 2 with
        // words[4] zero), so a layer about to be shown again by the end is not taken down first.
        const auto showsIt = [index](const ArchiveAnimation::PlaybackItem& i) {
            return i.words[0] == index && (i.words[3] == 0 || i.words[3] == 2) && i.words[4] == 0;
        };
        const bool shownByEnd = std::any_of(items.begin(), items.end(), showsIt);
        if (!shownByEnd) TakeDownAnimationLayer(index, archive);
    }
    // End items run after the take-downs and in list order, so a hide item for a layer still sees
    // it shown and takes it down once.
    for (const ArchiveAnimation::PlaybackItem& item : items) ApplyAnimationEndItem(item, archive);
    archiveAnimation.Clear();
}

// Takes down every layer the animation touched, whether the last step showed it or only the
// preload made it; no end items are applied.
void CDraw::AbandonArchiveAnimation(LZW& archive)
{
    for (int32_t index : ArchiveAnimationLayers()) TakeDownAnimationLayer(index, archive);
    archiveAnimation.Clear();
}

// The index is checked against layerCount before Layer is asked; out-of-range indexes do nothing.
// The quad is made invisible and the shown and change flags cleared before the layer's objects are
// dropped and it is taken down.
void CDraw::TakeDownAnimationLayer(int32_t index, LZW& archive)
{
    LayerRecord* layer = index < layerCount ? Layer(index) : nullptr;
    if (!layer) return;
    if (PolyMATRIX* m = FirstInstance(layer->quad.get())) m->alpha = 0.f;
    layer->shown = 0;
    layer->imageChanged = layer->keyChanged = layer->previousClipMode = 0;
    DropLayerObjects(*layer, &archive);
    TakeLayerDown(*layer, archive);
}

// A step with no record from StepFrame changes nothing, not even the clips.
void CDraw::StepArchiveAnimation(int32_t dt, LZW& archive)
{
    const ArchiveAnimationRecord* record = archiveAnimation.StepFrame(dt);
    if (!record) return;
    AdvanceClips(dt);
    std::vector<int32_t> shownNow;
    PreloadAnimationRecord(*record, archive, &shownNow);
    // The layers to take down are those the previous step showed that this one does not. Each
    // shown index removes one occurrence: idList {2,4,6} and shownNow {4,8} leave {2,6}.
    std::vector<int32_t> gone = archiveAnimation.idList;
    for (int32_t index : shownNow)
        if (auto it = std::find(gone.begin(), gone.end(), index); it != gone.end()) gone.erase(it);
    for (int32_t index : gone) TakeDownAnimationLayer(index, archive);
    // shownNow becomes the previous-step list for the next step and for FinishArchiveAnimation; a
    // layer with several parts in the record appears several times.
    archiveAnimation.idList = std::move(shownNow);
}

// With a null list this preloads: quads are made at alpha 0 and their layers recorded in
// preloadedLayers. With a list it plays a step and collects every layer index of the record's
// parts in it.
void CDraw::PreloadAnimationRecord(const ArchiveAnimationRecord& record, LZW& archive, std::vector<int32_t>* list)
{
    // The part count is the shortest of the six parallel arrays, so parts beyond any array's end
    // are ignored.
    const size_t parts = std::min({record.partLayers.size(), record.partImages.size(), record.partLevels.size(),
                                   record.positions.size(), record.alphas.size(), record.partKinds.size()});
    for (size_t j = 0; j < parts; ++j) {
        const int32_t index = record.partLayers[j];
        LayerRecord* layer = index < layerCount ? Layer(index) : nullptr;
        // A part of a layer this title does not have shows nothing.
        if (!layer) continue;
        const int32_t n = record.partImages[j];
        const auto [x, y] = record.positions[j];
        const int32_t level = record.partLevels[j];
        // The alpha byte maps to 0..1: 255 gives 1.0, 128 about 0.5.
        const float alpha = static_cast<float>(record.alphas[j]) / 255.f;
        // Higher levels sit nearer the camera: with cameraDistance 100 and level 3, z is 97.
        const float z = cameraDistance - static_cast<float>(level);
        if (list) list->push_back(index);
        // Loads the picture at the part's position, places its sprite, builds the layer's quad and
        // fits it to the texture at depth z. The quad starts invisible; the layer is marked shown.
        const auto makeQuad = [&](int32_t picture) {
            SpritePlacement p;
            const bool loaded = archive.LoadPicture(picture, x, y) != 0;
            PlaceSprite(p, &archive, picture, x, y, level, index, 1, -1, -1);
            // A failed load leaves the placement without a picture.
            p.picture = loaded ? archive.GetPicture(picture) : nullptr;
            CreateSpriteQuad(*layer, p, -1, 0);
            if (layer->quad && scene) layer->quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, z);
            if (PolyMATRIX* m = FirstInstance(layer->quad.get())) m->alpha = 0.f;
            layer->shown = 1;
            if (!list) archiveAnimation.preloadedLayers.push_back(index);
        };
        // Kind 0 is a still picture: a quad is made only when the layer has none, so a later
        // record with another image only moves the existing quad.
        if (record.partKinds[j] == 0) {
            if (!layer->quad) makeQuad(GetAnimationFrameImage(*layer, n));
            PolyMATRIX* m = FirstInstance(layer->quad.get());
            // Only playback gives the quad its alpha; a preloaded kind-0 quad stays hidden.
            if (m && list) m->alpha = alpha;
            if (m) m->SetPosition(static_cast<float>(x), static_cast<float>(y), z);
            continue;
        }
        const int32_t picture = GetAnimationFrameImage(*layer, n);
        // The first time a layer is met, its clip textures are built before the quad, and the clip
        // gets its own quad from its first distinct picture's texture, added to the scene at the
        // part's level.
        if (!layer->quad) {
            int32_t started = 0;
            PrepareLayerTextures(*layer, archive, &started);
            makeQuad(picture);
            LayerClip& clip = layer->clip;
            // Any older clip quad is dropped before a new one replaces it.
            DropQuad(clip.quad);
            TextureData* first =
                clip.distinctPictures.empty() ? nullptr : clip.TextureOf(clip.distinctPictures.front());
            if (first && scene) {
                clip.quad = NewScreenQuad(scene, first, 1, z);
                if (PolyMATRIX* m = FirstInstance(clip.quad.get())) m->alpha = 0.f;
                scene->AddObjectToLayer(clip.quad.get(), D3DScene::kKindWorldQuad, level);
            }
        }
        if (PolyMATRIX* m = FirstInstance(layer->quad.get())) {
            m->alpha = alpha;
            m->SetPosition(static_cast<float>(x), static_cast<float>(y), z);
        }
        // The clip's quad follows the part's position shifted by the clip's current offset a,b.
        if (PolyMATRIX* m = FirstInstance(layer->clip.quad.get())) {
            m->SetPosition(static_cast<float>(x + layer->clip.current.a), static_cast<float>(y + layer->clip.current.b),
                           z);
            m->alpha = alpha;
        }
    }
}

// words[0] is the layer, [1] the image, [2] the key and [3] the mode. Mode 0 or 2 with words[4]
// zero shows the layer at full alpha; mode 1 hides it; any other combination does nothing.
void CDraw::ApplyAnimationEndItem(const ArchiveAnimation::PlaybackItem& item, LZW& archive)
{
    const int32_t index = item.words[0], image = item.words[1], key = item.words[2], mode = item.words[3];
    LayerRecord* layer = index < layerCount ? Layer(index) : nullptr;
    if (!layer) return;
    if ((mode == 0 || mode == 2) && item.words[4] == 0) {
        // The layer's defaults are reset before its picture, key point and level are read.
        layer->ResetDefaults();
        const int32_t picture = GetAnimationFrameImage(*layer, image);
        const auto [dx, dy] = layer->SelectKeyPoint(key);
        const int32_t level = layer->LevelOf(key);
        const float z = cameraDistance - static_cast<float>(level);
        layer->shown = 1;
        SpritePlacement p;
        // A layer with a quad keeps its texture; only its sprite is placed again with the layer's
        // current image.
        if (!layer->quad) {
            const bool loaded = archive.LoadPicture(picture, dx, dy) != 0;
            PlaceSprite(p, &archive, picture, dx, dy, level, index, 1, -1, -1);
            p.picture = loaded ? archive.GetPicture(picture) : nullptr;
            CreateSpriteQuad(*layer, p, -1, 0);
        } else {
            PlaceSprite(p, &archive, layer->GetCurrentImageId(-1), dx, dy, level, index, 1, -1, -1);
        }
        if (PolyMATRIX* m = FirstInstance(layer->quad.get())) {
            m->alpha = 1.f;
            m->SetPosition(static_cast<float>(dx), static_cast<float>(dy), z);
        }
        return;
    }
    if (mode != 1) return;
    // The quad is hidden and the layer's objects dropped even when the layer is not shown; only
    // the take-down depends on shown.
    if (PolyMATRIX* m = FirstInstance(layer->quad.get())) m->alpha = 0.f;
    DropLayerObjects(*layer, &archive);
    if (!layer->shown) return;
    // The layer leaves the screen; it gives its picture references back.
    layer->shown = 0;
    TakeLayerDown(*layer, archive);
}
