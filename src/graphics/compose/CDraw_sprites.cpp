// Sprites: the placements by level, the quads made from them, the
// moving-layer list, the hidden levels and the per-frame wobble.

#include <algorithm>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

// True for any layer value other than the two sentinels `kNoLayer` and `kEmptySlot`, so `Layer()`
// is only looked up for a real layer number.
bool NamesLayer(int32_t layer) { return layer != kNoLayer && layer != kEmptySlot; }

} // namespace

// Stores one placement per layer. It scans levels 0 to levelCount-1 in turn and looks at the first
// placement of the same layer on each level. If that placement sits on the requested level, it is
// overwritten in place. Otherwise it is erased and the scan goes on to the next level. If nothing
// was overwritten, the new placement is inserted under `level`, so a layer placed on another level
// ends up moved there.
SpritePlacement& CDraw::PlaceSprite(SpritePlacement& out, LZW*, int32_t pictureId, int32_t x, int32_t y,
                                    int32_t level, int32_t layer, int32_t shown, int32_t changeMode, int32_t extra)
{
    LayerRecord* record = NamesLayer(layer) ? Layer(layer) : nullptr;
    // The per-picture count on the layer record goes up on every call, even when an existing
    // placement is only overwritten.
    if (record) ++record->placementCounts[pictureId];
    const SpritePlacement p(layer, pictureId, x, y, level, shown, extra, changeMode);
    // Change modes 0 and 1 arm the next transition; any other mode leaves `armed` as it was.
    if (changeMode == 0 || changeMode == 1) transitionState.armed = 1;

    bool overwritten = false;
    if (NamesLayer(layer)) {
        for (int32_t l = 0; l < levelCount && !overwritten; ++l) {
            auto [it, end] = sprites.equal_range(l);
            for (; it != end; ++it) {
                if (it->second.layer != layer) continue;
                if (it->second.level == level) {
                    it->second.CopyFrom(p);
                    // The picture is cleared so that `FinishSkipPass` loads it again from the
                    // archive for the new picture id and position.
                    it->second.picture = nullptr;
                    overwritten = true;
                } else {
                    sprites.erase(it);
                }
                // The break is needed in both branches: after `erase` the iterator is invalid and
                // must not be advanced.
                break;
            }
        }
    }
    if (!overwritten) sprites.emplace(level, p);
    out.CopyFrom(p);
    // The caller's copy is returned with an empty buffer; the placement stored in `sprites` is not
    // touched by this.
    out.buffer.Clear();
    return out;
}

SpritePlacement& CDraw::PlaceSpriteByRef(SpritePlacement& out, LZW* archive, int32_t pictureId, int32_t x, int32_t y,
                                         int32_t level, int32_t layer, int32_t shown, int32_t changeMode,
                                         int32_t extra)
{
    PlaceSprite(out, archive, pictureId, x, y, level, layer, shown, changeMode, extra);
    if (NamesLayer(layer))
        if (LayerRecord* record = Layer(layer)) record->shown = changeMode == 0 || changeMode == -1 ? 1 : 0;
    return out;
}

// Returns the first placement of the layer found, searching levels in ascending order from 0 to
// levelCount-1. Levels outside that range are not searched, and a default placement comes back
// when nothing matches.
SpritePlacement CDraw::FindSpriteByLayer(int32_t layer) const
{
    for (int32_t l = 0; l < levelCount; ++l) {
        auto [it, end] = sprites.equal_range(l);
        for (; it != end; ++it)
            if (it->second.layer == layer) return it->second;
    }
    return SpritePlacement{};
}

// Removes only the first placement matching both layer and picture id. Hidden levels are skipped,
// so a match there stays in place. Returns the level of the removed placement, or -1 when nothing
// matched.
int32_t CDraw::RemoveSprite(const SpritePlacement& key)
{
    for (int32_t l = 0; l < levelCount; ++l) {
        if (IsLevelHidden(l)) continue;
        auto [it, end] = sprites.equal_range(l);
        for (; it != end; ++it)
            if (it->second.layer == key.layer && it->second.pictureId == key.pictureId) {
                const int32_t level = it->second.level;
                sprites.erase(it);
                return level;
            }
    }
    return -1;
}

// Unlike `RemoveSprite`, this walks the whole map, including hidden levels and levels at or above
// levelCount. It removes only the first match.
void CDraw::RemoveSpriteOnAnyLevel(int32_t pictureId, int32_t layer)
{
    for (auto it = sprites.begin(); it != sprites.end(); ++it)
        if (it->second.pictureId == pictureId && it->second.layer == layer) {
            sprites.erase(it);
            return;
        }
}

// Returns 1 when no placement on any level uses the picture id, and 0 otherwise.
int CDraw::IsPictureUnused(int32_t pictureId) const
{
    for (const auto& [level, p] : sprites)
        if (p.pictureId == pictureId) return 0;
    return 1;
}

int CDraw::IsAnimationUnused(int32_t animationId) const
{
    for (const auto& [level, id] : levelAnimations)
        if (id == animationId) return 0;
    return 1;
}

// Moves placements whose layer has a wobble mode other than -1. It returns 1 as soon as any such
// placement exists, even in a frame where nothing moves. The timer and phase live on the layer
// record, and a move happens only once the elapsed time reaches `wobbleInterval`.
int CDraw::StepSpriteOffsets(LZW&, std::deque<plat::Rect>&, int32_t frameDelta, plat::Window*)
{
    int result = 0;
    ForEachPlacement([&](SpritePlacement& p) {
        LayerRecord* layer = NamesLayer(p.layer) ? Layer(p.layer) : nullptr;
        if (!layer || layer->wobbleMode == -1) return;
        result = 1;
        layer->wobbleElapsed =
            static_cast<int32_t>(static_cast<uint32_t>(layer->wobbleElapsed) + static_cast<uint32_t>(frameDelta));
        if (layer->wobbleElapsed < layer->wobbleInterval) return;
        layer->wobbleElapsed = 0;
        const int32_t a = layer->wobbleAmount;
        int32_t& phase = layer->wobblePhase;
        switch (layer->wobbleMode) {
        case 1:
            // Mode 1 alternates +a and -a on x, so the sprite flips between two positions; mode 2
            // does the same on y.
            p.x += phase == 0 ? a : -a;
            phase = phase == 0 ? 1 : 0;
            break;
        case 2:
            p.y += phase == 0 ? a : -a;
            phase = phase == 0 ? 1 : 0;
            break;
        case 3:
            // Mode 3 walks five phases whose offsets sum to zero. With a = 2 from (10,10) it
            // visits (10,12), (12,10), (10,8), (8,10) and then returns to (10,10).
            switch (phase) {
            case 0: p.y += a; phase = 1; break;
            case 1: p.x += a; p.y -= a; phase = 2; break;
            case 2: p.x -= a; p.y -= a; phase = 3; break;
            case 3: p.x -= a; p.y += a; phase = 4; break;
            default: p.x += a; phase = 0; break;
            }
            break;
        default: break;
        }
    });
    return result;
}

// Only placements flagged `shown == 1` have their layer's visibility set. `RenderNewScreen` uses
// this to show those layers for one render and then hide them again.
void CDraw::SetMarkedLayersVisible(int32_t visible)
{
    ForEachPlacement([&](SpritePlacement& p) {
        if (p.shown != 1) return;
        if (LayerRecord* layer = NamesLayer(p.layer) ? Layer(p.layer) : nullptr) layer->shown = visible;
    });
}

// Drops every placement with change mode 1, resetting and hiding its layer. For each remaining
// placement without a picture, it loads the picture from the archive.
void CDraw::FinishSkipPass(LZW& archive)
{
    for (int32_t l = 0; l < levelCount; ++l) {
        auto [it, end] = sprites.equal_range(l);
        while (it != end) {
            SpritePlacement& p = it->second;
            if (p.changeMode == 1) {
                if (LayerRecord* layer = NamesLayer(p.layer) ? Layer(p.layer) : nullptr) {
                    layer->ResetDefaults();
                    layer->shown = 0;
                }
                // `erase` returns the next iterator. The `end` taken from `equal_range` stays
                // valid, because erasing other nodes of the map does not invalidate it.
                it = sprites.erase(it);
                continue;
            }
            // If `LoadPicture` fails, the picture stays null and the load is tried again on the
            // next pass.
            if (!p.picture && archive.LoadPicture(p.pictureId, p.x, p.y)) p.picture = archive.GetPicture(p.pictureId);
            ++it;
        }
    }
}

// Slot 0 uses `quad`/`texture`, and any other slot uses `secondQuad`/`incoming`. The quad is built
// only once, with depth `cameraDistance` minus the level. For example, a camera distance of 5 and
// level 2 give 3. It is added to the scene layer on every call, even when it already exists.
void CDraw::CreateSpriteQuad(LayerRecord& layer, const SpritePlacement& placement, int32_t keyFlag, int32_t slot)
{
    if (!scene) return;
    std::unique_ptr<ModelObj>& quad = slot == 0 ? layer.quad : layer.secondQuad;
    TextureData*& texture = slot == 0 ? layer.texture : layer.incoming;
    // With a key flag, the level comes from the layer's current key instead of from the placement.
    const int32_t level = keyFlag != -1 ? layer.LevelOf(layer.key) : placement.level;
    if (!quad) {
        // A texture left over in this slot is released before it is replaced.
        if (texture) ReleaseAnimationImage(layer, slot);
        texture = new TextureData();
        if (placement.picture) UploadPictureToTexture(*texture, *placement.picture);
        quad = NewScreenQuad(scene, texture, 2, cameraDistance - static_cast<float>(level));
    }
    scene->AddObjectToLayer(quad.get(), D3DScene::kKindWorldQuad, level);
}

// Does nothing when the slot already has a quad. The level always comes from the layer's current
// key.
void CDraw::CreateSpriteQuadFromTexture(LayerRecord& layer, TextureData* texture, int32_t slot)
{
    if (!scene) return;
    std::unique_ptr<ModelObj>& quad = slot == 0 ? layer.quad : layer.secondQuad;
    if (quad) return;
    const int32_t level = layer.LevelOf(layer.key);
    quad = NewScreenQuad(scene, texture, 2, cameraDistance - static_cast<float>(level));
    scene->AddObjectToLayer(quad.get(), D3DScene::kKindWorldQuad, level);
}

// Adds the layer only if it is not already in the list, so the list holds no duplicates.
void CDraw::AddTrackedId(int32_t layer)
{
    if (std::find(movingObjects.layers.begin(), movingObjects.layers.end(), layer) == movingObjects.layers.end())
        movingObjects.layers.push_back(layer);
}

// When the list becomes empty, the moving state is cleared as well. This happens even if the layer
// was not in the list. The return value is always 0.
int CDraw::RemoveTrackedId(int32_t layer)
{
    const auto it = std::find(movingObjects.layers.begin(), movingObjects.layers.end(), layer);
    if (it != movingObjects.layers.end()) movingObjects.layers.erase(it);
    if (movingObjects.layers.empty()) StopMovingObjects();
    return 0;
}

// A level counts as hidden only while hiding is switched on and the level is in the hidden list.
int CDraw::IsLevelHidden(int32_t level) const
{
    return levelSwitches.hidingOn && std::find(levelSwitches.hidden.begin(), levelSwitches.hidden.end(), level) !=
                                         levelSwitches.hidden.end()
               ? 1
               : 0;
}

// Splits `totalHeight` into `count` strips of integer height `step`, each as tall as the item and
// ending at (i+1)*step. For example, height 100, count 4 and an item 30×20 give bottoms 25, 50, 75
// and 100, with tops 5, 30, 55 and 80. The remainder of the division is lost: 100/3 ends the last
// strip at 99.
int AddStripsToRegion(int32_t, int32_t totalHeight, int32_t count, int32_t, const CPicture& item, int32_t,
                      std::vector<plat::Rect>& rects)
{
    if (totalHeight == 0 || count == 0) return 0;
    const int32_t step = totalHeight / count;
    for (int32_t i = 0; i < count; ++i) {
        // The product is formed in 64 bits so that a large count times step cannot overflow before
        // the cast.
        const int64_t bottom = static_cast<int64_t>(i + 1) * step;
        rects.push_back(
            plat::Rect{0, static_cast<int32_t>(bottom - item.height), item.width, static_cast<int32_t>(bottom)});
    }
    return 0;
}

bool CDraw::IsLayerMoving(int32_t layer) const
{
    return movingObjects.active &&
           std::find(movingObjects.layers.begin(), movingObjects.layers.end(), layer) != movingObjects.layers.end();
}

void CDraw::StopMovingObjects()
{
    movingObjects.layers.clear();
    movingObjects.active = movingObjects.blocking = 0;
}

void CDraw::LoadHiddenLevels(LZW& archive) { archive.LoadIdList(levelSwitches.hidden); }

// The id is stored in every case. The result is true only when the id changed and is not -1.
bool CDraw::SelectToneTable(int32_t id)
{
    const int32_t old = levelSwitches.toneTableId;
    levelSwitches.toneTableId = id;
    return id != old && id != -1;
}

void CDraw::AttachScene(D3DScene* newScene)
{
    scene = newScene;
    // The working camera distance is half the scene's. With a null scene the previous value is
    // kept.
    if (scene) cameraDistance = scene->cameraDistance * 0.5f;
}

bool CDraw::RemoveLevelAnimation(int32_t id)
{
    // True when at least one level animation with this id was removed.
    return std::erase_if(levelAnimations, [id](const auto& entry) { return entry.second == id; }) > 0;
}
