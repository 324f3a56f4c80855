// The start of a screen transition, and the commands on the picture as a
// whole: base-layer transitions with the hidden levels, the rule-picture
// transition, the flash picture, the screen reset, the background colour,
// the surface fill, the layer query, the sprite stash, the message window's
// clickable layers, the click-jump line and the drawing switches.

#include "archive/CAnimation.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "platform/sys/Clock.h"

void MainExecutive::StartTransition(int32_t type)
{
    CDraw& c = compositor;
    if (EffectsSuppressed()) {
        c.duration = 1.f;
        c.interval = 0;
        if (type != kNotGiven) {
            c.transitionRunning = 1;
            c.now = c.last = plat::sys::GetTickCount();
            if (LayerRecord* active = c.GetActiveScene()) active->transitionType = 0;
        }
        c.overlayPictureShown = 0;
        c.remaining = c.duration;
        return;
    }
    const auto overlayEffectOff = [&c] {
        if (c.overlay) c.overlay->effect = kEffectVertexAlpha;
    };
    switch (type) {
    case 0:
        c.duration = 0.f;
        c.interval = 0;
        overlayEffectOff();
        break;
    case 1: break;
    case 2:
        c.duration = 500.f;
        overlayEffectOff();
        break;
    case 3:
        c.duration = 1000.f;
        overlayEffectOff();
        break;
    case 4:
        c.duration = 2000.f;
        c.interval = 0;
        overlayEffectOff();
        break;
    case 5:
    case 6:
    case 7:
        c.duration = 1500.f;
        c.step = 0;
        break;
    case 8:
        c.duration = 2000.f;
        c.step = 0;
        break;
    case 2000:
        c.duration = 60.f;
        c.interval = 30;
        break;
    default:
        if (type >= 3000) {
            c.duration = 1000.f;
            c.step = 0;
            c.interval = 10;
        } else if (type >= 100 && type <= 199 && c.LoadTransitionMask(archive, type - 101)) {
            c.duration = 1000.f;
        }
        break;
    }
    c.remaining = c.duration;
    if (type == kNotGiven) return;
    c.transitionRunning = 1;
    c.now = c.last = plat::sys::GetTickCount();
}

void MainExecutive::BaseLayerTransition(int32_t type)
{
    CDraw& c = compositor;
    c.BaseLayer().transitionType = type;
    c.activeScene = c.BaseLayerIndex();
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(type);
}

void MainExecutive::RedrawBaseLayerWithTransition(LayerRecord& layer)
{
    compositor.transitionRunning = 0;
    BaseLayerTransition(layer.transitionType);
}

void MainExecutive::OpMaskTransition()
{
    CDraw& c = compositor;
    c.pendingTransition = 1;
    const int32_t kind = ReadIntArg("");
    LayerRecord& base = c.BaseLayer();
    base.transitionType = static_cast<int32_t>(3000u + static_cast<uint32_t>(kind));
    const int32_t picture = ReadIntArg("");
    if (EffectsSuppressed()) {
        c.CaptureTransitionSource(archive, windowHandle, 0);
        StartTransition(0);
        return;
    }
    c.ShowMaskPicture(archive.LoadPicture(picture, 0, 0) ? archive.GetPicture(picture) : nullptr);
    archive.ReleasePicture(picture);
    c.activeScene = c.BaseLayerIndex();
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(base.transitionType);
}

void MainExecutive::OpHideLevels()
{
    const int32_t type = ReadIntArg("");
    compositor.hidingOn = 1;
    if (type != kNotGiven) BaseLayerTransition(type);
}

void MainExecutive::OpShowLevels()
{
    const int32_t type = ReadIntArg("");
    compositor.hidingOn = 0;
    if (type != kNotGiven) BaseLayerTransition(type);
}

void MainExecutive::OpShowLevelsAtOnce() { compositor.hidingOn = 0; }

void MainExecutive::OpBaseLayerTransitionWithValue()
{
    compositor.levelThreshold = ReadIntArg("");
    const int32_t type = ReadIntArg("");
    if (type != kNotGiven) BaseLayerTransition(type);
    else compositor.pendingTransition = 1;
}

void MainExecutive::OpBaseLayerTransition()
{
    const int32_t type = ReadIntArg("");
    compositor.levelThreshold = -1;
    if (type != kNotGiven) BaseLayerTransition(type);
    else compositor.pendingTransition = 1;
}

void MainExecutive::OpSetOverlayPicture()
{
    CDraw& c = compositor;
    const int32_t picture = ReadIntArg("");
    c.SetOverlayPicture(archive.LoadPicture(picture, 0, 0) ? archive.GetPicture(picture) : nullptr);
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(2000);
}

void MainExecutive::OpResetScreen()
{
    const int32_t type = ReadIntArg("");
    const bool takenDown = TakeDownTextWindowMap();
    if (takenDown) textWindow.windowShown = 0;
    compositor.dragLayer = -1;
    ClearScreenLayers(type, takenDown);
}

bool MainExecutive::TakeDownTextWindowMap()
{
    if (!textWindow.windowShown) return false;
    GGClickableMap* page = textWindow.currentButtonMap;
    const int32_t kept = page ? page->transition : 0;
    compositor.TakeDownClickableMap(page, archive, windowHandle, -9999);
    if (page) page->transition = kept;
    return true;
}

void MainExecutive::ClearScreenLayers(int32_t type, bool windowTakenDown)
{
    CDraw& c = compositor;
    if (scene && c.overlay) scene->RemoveObject(c.overlay.get(), D3DScene::kKindWorldQuad);
    if (currentClickablePage) currentClickablePage->shown = 0;
    const int changed = c.HideAllLayers(&archive, type);
    if (c.movingObjectsActive) {
        c.movingObjectsActive = c.movingObjectsBlocking = 0;
        c.movingLayers.clear();
    }
    if ((changed || windowTakenDown) && !skipToUnread) {
        c.BaseLayer().transitionType = type;
        c.activeScene = c.BaseLayerIndex();
        c.pendingTransition = 1;
        c.CaptureTransitionSource(archive, windowHandle, 0);
        c.nextRebuildAction = 9999;
        if (type != kNotGiven) StartTransition(type);
        if (scene) {
            // The message window's quad and its click-wait icon stay filed.
            scene->ClearLayerSets();
            if (textWindow.textQuad) scene->AddObjectToLayer(textWindow.textQuad.get(), D3DScene::kKindScreenQuad, 50);
            if (RHWObj* icon = textWindow.WaitIconQuad())
                scene->AddObjectToLayer(icon, D3DScene::kKindScreenQuad, 50);
        }
    }
    if (scene && c.overlay) scene->AddObjectToLayer(c.overlay.get(), D3DScene::kKindWorldQuad, 60);
    layerClipsRunning = 0;
    wobbleActive = 0;
    if (timelineId != kNotGiven) {
        timeline.ReleaseImages();
        timelineId = kNotGiven;
    }
}

void MainExecutive::OpSetBackgroundColor()
{
    const int32_t colour = ReadIntArg("");
    if (colour < 0) return;
    compositor.backgroundColour = static_cast<uint32_t>(colour);
    if (scene) scene->clearColor = static_cast<uint32_t>(colour);
}

void MainExecutive::OpFillScreen()
{
    CDraw& c = compositor;
    c.ClearAllLayers(&archive);
    const int32_t index = ReadIntArg("");
    static constexpr uint32_t kColours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    // Other indexes leave the surface as it is.
    if (index >= 0 && index <= 4) c.FillSolidRect(0, 0, c.screenWidth, c.screenHeight, kColours[index]);
    AddDirtyRect(0, 0, c.screenWidth, c.screenHeight);
}

void MainExecutive::OpQueryLayer()
{
    const int32_t index = ReadIntArg("");
    const int32_t variable = ReadIntArg("");
    if (index == -1) return;
    const LayerRecord* layer = compositor.Layer(index);
    if (!layer) return;
    SetVariable(variable, layer->shown == 1 ? layer->imageIndex : kNotGiven);
}

void MainExecutive::OpStashSprite()
{
    CDraw& c = compositor;
    const int32_t picture = ReadIntArg("");
    if (c.IsPictureUnused(picture)) return;
    for (const auto& [level, p] : c.sprites) {
        if (p.layer != kNoLayer || p.pictureId != picture) continue;
        if (!p.picture) return;
        const SpritePlacement copy = p;
        // The redraw takes the placement off the levels that are not
        // hidden; one on a hidden level goes here.
        if (RedrawMessageWindow(copy, 1) == -1) c.RemoveSpriteOnAnyLevel(picture, kNoLayer);
        stashedSprites.push_back(copy);
        return;
    }
}

void MainExecutive::OpRestoreStashedSprites()
{
    for (SpritePlacement p : stashedSprites) {
        p.shown = 1;
        compositor.sprites.emplace(p.level, p);
    }
    stashedSprites.clear();
    // The face goes with the page (the window takes the reader's faces).
    ShowMessageFace(0);
    textWindow.RefreshBacklogPage();
}

void MainExecutive::OpStopAnimation()
{
    const int32_t id = ReadIntArg("");
    CDraw& c = compositor;
    if (c.IsAnimationUnused(id)) return;
    for (auto it = c.levelAnimations.begin(); it != c.levelAnimations.end();) {
        if (it->second != id) {
            ++it;
            continue;
        }
        const auto cached = archive.animationCache.find(id);
        ClearWaitIconFlag(cached == archive.animationCache.end() ? nullptr : cached->second.get());
        it = c.levelAnimations.erase(it);
        archive.ReleaseAnimation(id);
    }
}

namespace {

// The shown flags of the layers of the message window's map.
void SetMapLayersShown(CDraw& c, const GGClickableMap* map, int32_t shown)
{
    if (!map) return;
    if (LayerRecord* own = c.Layer(map->ownLayer)) own->shown = shown;
    for (const BottonGG& b : map->buttons)
        if (LayerRecord* layer = c.Layer(b.layer)) layer->shown = shown;
}

} // namespace

void MainExecutive::OpShowClickableLayers()
{
    compositor.hidingOn = 0;
    textWindow.windowShown = 1;
    textWindow.clickableLayersShown = 1;
    SetMapLayersShown(compositor, textWindow.currentButtonMap, 1);
}

void MainExecutive::OpHideClickableLayers()
{
    textWindow.windowShown = 0;
    textWindow.clickableLayersShown = 0;
    SetMapLayersShown(compositor, textWindow.currentButtonMap, 0);
}

void MainExecutive::OpSetClickJumpLine() { clickJumpLine = ReadIntArg(""); }
void MainExecutive::OpClearClickJumpLine() { clickJumpLine = -1; }

void MainExecutive::OpSaveAndStopClips()
{
    layerClipsRunningCopy = layerClipsRunning;
    layerClipsRunning = 0;
}

void MainExecutive::OpRestoreClips() { layerClipsRunning = layerClipsRunningCopy; }
void MainExecutive::OpSetSpareDrawFlag() { compositor.spareFlag = 1; }
void MainExecutive::OpClearSpareDrawFlag() { compositor.spareFlag = 0; }
void MainExecutive::OpFreezeDrawing() { renderFrozen = 1; }
void MainExecutive::OpUnfreezeDrawing() { renderFrozen = 0; }
