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

// Every transition started here carries whether effects are suppressed.
void MainExecutive::StartTransition(int32_t type) { compositor.StartTransition(type, EffectsSuppressed(), archive); }

// Order: the type is stored on the base layer, that layer is made the transition layer, the source
// is captured, and only then does the transition start.
void MainExecutive::BaseLayerTransition(int32_t type)
{
    CDraw& c = compositor;
    c.BaseLayer().transitionType = type;
    c.SetTransitionLayer(c.BaseLayerIndex());
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(type);
}

// The running transition is stopped before the base layer's new one starts.
void MainExecutive::RedrawBaseLayerWithTransition(LayerRecord& layer)
{
    compositor.StopTransition();
    BaseLayerTransition(layer.transitionType);
}

// Arms the transition and reads the kind and the picture; the type is 3000 plus the kind, added as
// unsigned so it wraps rather than overflows (kind 5 gives 3005). With effects suppressed, the
// picture argument is still read but no mask is loaded, and type 0 starts instead.
void MainExecutive::OpMaskTransition()
{
    CDraw& c = compositor;
    c.ArmTransition();
    const int32_t kind = ReadIntArg("");
    LayerRecord& base = c.BaseLayer();
    base.transitionType = static_cast<int32_t>(3000u + static_cast<uint32_t>(kind));
    const int32_t picture = ReadIntArg("");
    if (EffectsSuppressed()) {
        c.CaptureTransitionSource(archive, windowHandle, 0);
        StartTransition(0);
        return;
    }
    // A picture that fails to load passes null; the picture is released after it is handed over.
    c.ShowMaskPicture(archive.LoadPicture(picture, 0, 0) ? archive.GetPicture(picture) : nullptr);
    archive.ReleasePicture(picture);
    c.SetTransitionLayer(c.BaseLayerIndex());
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(base.transitionType);
}

void MainExecutive::OpHideLevels()
{
    const int32_t type = ReadIntArg("");
    // The levels are hidden first; the transition is optional and runs only when a type is given.
    compositor.SetLevelsHidden(true);
    if (type != kNotGiven) BaseLayerTransition(type);
}

void MainExecutive::OpShowLevels()
{
    const int32_t type = ReadIntArg("");
    compositor.SetLevelsHidden(false);
    if (type != kNotGiven) BaseLayerTransition(type);
}

void MainExecutive::OpShowLevelsAtOnce() { compositor.SetLevelsHidden(false); }

void MainExecutive::OpBaseLayerTransitionWithValue()
{
    // Sets the level threshold from the argument; with no type given, the transition is only
    // armed, for a later command to start.
    compositor.SetLevelThreshold(ReadIntArg(""));
    const int32_t type = ReadIntArg("");
    if (type != kNotGiven) BaseLayerTransition(type);
    else compositor.ArmTransition();
}

void MainExecutive::OpBaseLayerTransition()
{
    const int32_t type = ReadIntArg("");
    // Same as above, but the threshold is reset to -1.
    compositor.SetLevelThreshold(-1);
    if (type != kNotGiven) BaseLayerTransition(type);
    else compositor.ArmTransition();
}

// Shows the overlay picture, or null if it fails to load, then captures the source and starts
// transition 2000.
void MainExecutive::OpSetOverlayPicture()
{
    CDraw& c = compositor;
    const int32_t picture = ReadIntArg("");
    c.SetOverlayPicture(archive.LoadPicture(picture, 0, 0) ? archive.GetPicture(picture) : nullptr);
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(2000);
}

// windowShown is cleared only when the map was really taken down; dragging is turned off for any
// layer.
void MainExecutive::OpResetScreen()
{
    const int32_t type = ReadIntArg("");
    const bool takenDown = TakeDownTextWindowMap();
    if (takenDown) textWindow.windowShown = 0;
    compositor.SetDragLayer(-1);
    ClearScreenLayers(type, takenDown);
}

// Returns false without doing anything when the window is not shown; otherwise the page's
// transition value is kept across the take-down and true is returned, even when there is no page.
bool MainExecutive::TakeDownTextWindowMap()
{
    if (!textWindow.windowShown) return false;
    GGClickableMap* page = textWindow.currentButtonMap;
    const int32_t kept = page ? page->transition : 0;
    compositor.TakeDownClickableMap(page, archive, windowHandle, -9999);
    if (page) page->transition = kept;
    return true;
}

// The overlay is unfiled while the layers are hidden and filed again at the end. A transition is
// set up only when something changed or the window was taken down, and not while skipping to
// unread; with no type given it is armed but not started. Clip stepping, wobble and any timeline
// are always reset.
void MainExecutive::ClearScreenLayers(int32_t type, bool windowTakenDown)
{
    CDraw& c = compositor;
    c.UnfileOverlay();
    if (clickables.currentClickablePage) clickables.currentClickablePage->shown = 0;
    const int changed = c.HideAllLayers(&archive, type);
    if (c.MovingObjectsActive()) c.StopMovingObjects();
    if ((changed || windowTakenDown) && !modes.SkipToUnread()) {
        c.BaseLayer().transitionType = type;
        c.SetTransitionLayer(c.BaseLayerIndex());
        c.ArmTransition();
        c.CaptureTransitionSource(archive, windowHandle, 0);
        c.SetRebuildAction(9999);
        if (type != kNotGiven) StartTransition(type);
        // The message window's quad and its click-wait icon stay filed.
        c.ClearSceneLayers();
        textWindow.FileScreenQuads();
    }
    c.FileOverlay();
    motions.layerClipsRunning = 0;
    motions.wobbleActive = 0;
    if (motions.timelineId != kNotGiven) {
        motions.timeline.ReleaseImages();
        motions.timelineId = kNotGiven;
    }
}

void MainExecutive::OpSetBackgroundColor()
{
    const int32_t colour = ReadIntArg("");
    // Negative values are ignored; others pass on as unsigned.
    if (colour < 0) return;
    compositor.SetBackgroundColour(static_cast<uint32_t>(colour));
}

// Clears every layer, then fills the surface from a five-entry palette; the whole screen is marked
// dirty whatever the index.
void MainExecutive::OpFillScreen()
{
    CDraw& c = compositor;
    c.ClearAllLayers(&archive);
    const int32_t index = ReadIntArg("");
    static constexpr uint32_t kColours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    // Other indexes leave the surface as it is.
    if (index >= 0 && index <= 4) c.FillSolidRect(0, 0, c.Screen().width, c.Screen().height, kColours[index]);
    AddDirtyRect(0, 0, c.Screen().width, c.Screen().height);
}

void MainExecutive::OpQueryLayer()
{
    const int32_t index = ReadIntArg("");
    const int32_t variable = ReadIntArg("");
    // An index of -1 or an unknown layer leaves the variable untouched; a layer that is not shown
    // stores kNotGiven instead of its image index.
    if (index == -1) return;
    const LayerRecord* layer = compositor.Layer(index);
    if (!layer) return;
    SetVariable(variable, layer->shown == 1 ? layer->imageIndex : kNotGiven);
}

// Stashes the first placement of this picture that belongs to no layer; the copy is taken before
// the redraw, which can remove the placement the pointer refers to.
void MainExecutive::OpStashSprite()
{
    CDraw& c = compositor;
    const int32_t picture = ReadIntArg("");
    if (c.IsPictureUnused(picture)) return;
    const SpritePlacement* found =
        c.FindSpriteIf([&](const SpritePlacement& p) { return p.layer == kNoLayer && p.pictureId == picture; });
    if (!found || !found->picture) return;
    const SpritePlacement copy = *found;
    // The redraw takes the placement off the levels that are not hidden;
    // one on a hidden level goes here.
    if (RedrawMessageWindow(copy, 1) == -1) c.RemoveSpriteOnAnyLevel(picture, kNoLayer);
    pictureStores.stashedSprites.push_back(copy);
}

void MainExecutive::OpRestoreStashedSprites()
{
    // Placements come back in stash order, marked shown, and the stash is emptied.
    for (SpritePlacement p : pictureStores.stashedSprites) {
        p.shown = 1;
        compositor.InsertSprite(p);
    }
    pictureStores.stashedSprites.clear();
    // The face goes with the page (the window takes the reader's faces).
    ShowMessageFace(0);
    textWindow.RefreshBacklogPage();
}

void MainExecutive::OpStopAnimation()
{
    // The cache entry is looked up before the animation is released; the wait-icon flag is cleared
    // only when the animation was removed from a level.
    const int32_t id = ReadIntArg("");
    CDraw& c = compositor;
    if (c.IsAnimationUnused(id)) return;
    const auto cached = archive.animationCache.find(id);
    CAnimation* animation = cached == archive.animationCache.end() ? nullptr : cached->second.get();
    if (!c.RemoveLevelAnimation(id)) return;
    ClearWaitIconFlag(animation);
    archive.ReleaseAnimation(id);
}

namespace {

// The shown flags of the layers of the message window's map.
void SetMapLayersShown(CDraw& c, const GGClickableMap* map, int32_t shown)
{
    // A null map does nothing, and indexes with no layer are skipped.
    if (!map) return;
    if (LayerRecord* own = c.Layer(map->ownLayer)) own->shown = shown;
    for (const BottonGG& b : map->buttons)
        if (LayerRecord* layer = c.Layer(b.layer)) layer->shown = shown;
}

} // namespace

void MainExecutive::OpShowClickableLayers()
{
    // Showing also unhides the levels; hiding below leaves the levels as they are.
    compositor.SetLevelsHidden(false);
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

void MainExecutive::OpSetClickJumpLine() { jumps.clickJumpLine = ReadIntArg(""); }
void MainExecutive::OpClearClickJumpLine() { jumps.clickJumpLine = -1; }

void MainExecutive::OpSaveAndStopClips()
{
    // The copy holds the value for OpRestoreClips; a second save overwrites it.
    motions.layerClipsRunningCopy = motions.layerClipsRunning;
    motions.layerClipsRunning = 0;
}

void MainExecutive::OpRestoreClips() { motions.layerClipsRunning = motions.layerClipsRunningCopy; }
void MainExecutive::OpSetSpareDrawFlag() { compositor.SetSpareFlag(true); }
void MainExecutive::OpClearSpareDrawFlag() { compositor.SetSpareFlag(false); }
void MainExecutive::OpFreezeDrawing() { renderFrozen = 1; }
void MainExecutive::OpUnfreezeDrawing() { renderFrozen = 0; }
