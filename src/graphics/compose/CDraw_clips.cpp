// Clips on layers: the start of a layer's clip with one texture a picture,
// the per-frame step of every visible clip, and the release of a clip's
// pictures.

#include <algorithm>

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

// Resets a clip the layer had before, then builds the current clip's frames at the key point. flag
// is set to 1 only when a clip is built.
void CDraw::PrepareLayerTextures(LayerRecord& layer, LZW& archive, int32_t* flag)
{
    LayerClip& clip = layer.clip;
    if (layer.previousClipMode == 1) {
        clip.keyFrame = 0;
        clip.spareMark = 0;
        clip.clipKey = -1;
        clip.Reset();
    }
    if (layer.clipMode != 1) return;
    const AnimationData* table = layer.CurrentClip();
    if (!table) return;
    if (flag) *flag = 1;
    const auto [dx, dy] = layer.KeyPoint(layer.key);
    BuildAnimationFrames(clip, *table, dx, dy, random);
    for (int32_t id : clip.distinctPictures) {
        CPicture* picture = archive.LoadPicture(id, 0, 0) ? archive.GetPicture(id) : nullptr;
        // A picture that already has a texture keeps it; only new pictures get one, and every
        // picture is released after the loop's load.
        if (picture && !clip.TextureOf(id)) clip.textures[id].reset(NewTextureOf(*picture));
        archive.ReleasePicture(id);
    }
    // Textures of pictures the new clip no longer uses are taken off the clip's quad and freed.
    for (auto it = clip.textures.begin(); it != clip.textures.end();) {
        if (std::find(clip.distinctPictures.begin(), clip.distinctPictures.end(), it->first) !=
            clip.distinctPictures.end()) {
            ++it;
            continue;
        }
        // Only the clip's quad shows the clip's records.
        clip.Unlink(it->second.get());
        it = clip.textures.erase(it);
    }
}

// The archive, rectangle list and window are not used; only the frame delta is passed on.
int CDraw::AdvanceLayerClips(LZW&, std::deque<plat::Rect>&, int32_t frameDelta, plat::Window*)
{
    return AdvanceClips(frameDelta);
}

// Returns 1 when any placed sprite's layer runs a clip, even one on a hidden level; only clips on
// visible levels advance.
int CDraw::AdvanceClips(int32_t frameDelta)
{
    int result = 0;
    for (int32_t level = 0; level < levelCount; ++level) {
        auto [it, end] = sprites.equal_range(level);
        for (; it != end; ++it) {
            const SpritePlacement& p = it->second;
            if (p.layer == kNoLayer || p.layer == kEmptySlot) continue;
            LayerRecord* layer = Layer(p.layer);
            if (!layer || layer->clipMode != 1) continue;
            result = 1;
            if (IsLevelHidden(level)) continue;
            LayerClip& clip = layer->clip;
            const AnimationDataFrame c = AdvanceAnimation(clip, frameDelta, random);
            // A clip that stays on the picture and offsets it already shows needs no texture
            // change.
            if (c.type == kClipStay && c.pictureOrJump == clip.shownPicture && c.a == clip.shownOffsetX &&
                c.b == clip.shownOffsetY)
                continue;
            if (c.pictureOrJump == -1 || !clip.quad) continue;
            if (clip.quad->textures.empty()) clip.quad->textures.push_back(nullptr);
            TextureData* before = clip.quad->textures[0];
            TextureData* after = clip.TextureOf(c.pictureOrJump);
            clip.quad->textures[0] = after;
            // The quad is refitted only when the new texture's size differs from the old one's, or
            // no old texture was there. The refit uses cameraDistance itself as depth.
            const bool resized =
                after && (!before || before->width != after->width || before->height != after->height ||
                          before->desc.width != after->desc.width || before->desc.height != after->desc.height);
            if (resized && scene) clip.quad->FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, cameraDistance);
        }
    }
    return result;
}

void CDraw::ReleaseLayerClipPictures(LZW& archive, LayerRecord& layer)
{
    // Only a clip layer with a fixed picture that has at least one placement gives anything back.
    if (layer.clipMode != 1 || layer.clip.fixedPicture == -1) return;
    bool placed = false;
    for (const auto& [level, p] : sprites) placed = placed || p.layer == layer.id;
    if (!placed) return;
    // Each distinct picture is released once, and all of this layer's placements of it are erased.
    for (int32_t id : layer.clip.distinctPictures) {
        archive.ReleasePicture(id);
        // Another layer that shows the same picture keeps its placement.
        for (auto it = sprites.begin(); it != sprites.end();) {
            if (it->second.pictureId == id && it->second.layer == layer.id) it = sprites.erase(it);
            else ++it;
        }
    }
}
