// The layer command (9999) and layer motion: hide, show and change a layer,
// move it between key points (plain, with a fade, in the background, with a
// zoom), its wobble and drag; the recording of layer commands while
// skipping to the next choice; the steps of the animations on levels.

#include <algorithm>
#include <cmath>

#include "archive/CAnimation.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

// Converts toward zero, as a plain cast does: 12.9 gives 12 and -3.7 gives -3.
int32_t Truncated(float v) { return static_cast<int32_t>(v); }

} // namespace

bool MainExecutive::EffectsSuppressed() const
{
    // True while skipping with skipEffectsOnAdvance set, or whenever noEffects is 1, whether or
    // not the reader is skipping.
    return (modes.Skipping() && playerSettings.skipEffectsOnAdvance) || playerSettings.noEffects == 1;
}

// Reads the layer index and the subcommand first; sub 0 hides, 1 shows, 2, 3, 4 and 6 start a
// motion, 5 sets the wobble and 7 sets the drag, while any other value reads nothing more.
void MainExecutive::OpLayerCommand()
{
    const int32_t index = ReadIntArg("");
    const int32_t sub = ReadIntArg("");
    // Bounds check before Layer(index) is dereferenced below.
    if (index < 0 || index >= compositor.LayerCount()) return;
    LayerRecord& layer = *compositor.Layer(index);
    switch (sub) {
    case 0: HideLayer(layer); break;
    case 1: ShowLayer(layer); break;
    case 2:
    case 3:
    case 4:
    case 6: SetupLayerMotion(index, sub); break;
    case 5: SetLayerWobble(index); break;
    case 7: {
        // An on value of 0 turns dragging on for this layer with bounds from two key points; any
        // other value turns it off, but only when this layer is the current drag layer.
        const int32_t on = ReadIntArg("");
        if (on == 0) {
            // Both axes at 9999 is the mark SetupLayerMotion leaves when a motion takes the drag
            // away; the drag restarts from 0, 0.
            if (layer.dragX == 9999 && layer.dragY == 9999) layer.dragX = layer.dragY = 0;
            const auto low = layer.KeyPoint(ReadIntArg(""));
            const auto high = layer.KeyPoint(ReadIntArg(""));
            // The first key point gives the lower x and y bounds and the second the upper ones; no
            // reordering is done, so the script's key order decides them.
            layer.dragMinX = low.first, layer.dragMinY = low.second;
            layer.dragMaxX = high.first, layer.dragMaxY = high.second;
            compositor.SetDragLayer(index);
        } else if (compositor.DragLayer() == index) {
            compositor.SetDragLayer(-1);
        }
        break;
    }
    default: break;
    }
}

// Reads the transition type and one more int that is not used, then hides a shown, still layer
// through ApplyLayerChange (change mode 1, variant 0); otherwise, if a type is given and a
// transition is armed, it either places the layer at its key point during a scripted skip or runs
// a base-layer transition.
void MainExecutive::HideLayer(LayerRecord& layer)
{
    CDraw& c = compositor;
    const int32_t type = ReadValueArg();
    ReadIntArg("");
    layer.transitionType = type;
    // The key point is taken here but used only on the scripted-skip path.
    const auto point = layer.KeyPoint(layer.key);
    ResetLayerWobble(layer);
    // Stopping a background motion clears motion.moving, so a layer that was moving can still take
    // the hide branch below.
    if (c.MovingObjectsActive()) {
        c.RemoveTrackedId(layer.id);
        layer.motion.moving = 0;
    }
    if (layer.shown && layer.motion.moving == 0) {
        c.SetTransitionLayer(layer.id);
        c.SetRebuildAction(9999);
        c.ClearSelectionIfLayer(layer);
        ApplyLayerChange(layer, 1, 0);
        return;
    }
    // A hidden or moving layer does nothing more without a given type and an armed transition.
    if (type == kNotGiven || !c.TransitionArmed()) return;
    if (modes.ScriptedSkip()) {
        c.StopTransition();
        SpritePlacement p;
        c.PlaceSpriteByRef(p, &archive, layer.GetCurrentImageId(1), point.first, point.second,
                           layer.LevelOf(layer.key), layer.id, 0, 1, -1);
        return;
    }
    BaseLayerTransition(type);
}

// Reads filter, image, key point, transition type and one int that is not used; the image and key
// point are selected on the layer before the current placement is looked up.
void MainExecutive::ShowLayer(LayerRecord& layer)
{
    CDraw& c = compositor;
    const int32_t filter = ReadIntArg("");
    const int32_t image = ReadValueArg();
    const int32_t key = ReadIntArg("");
    const int32_t type = ReadValueArg();
    ReadIntArg("");

    const int32_t picture = GetAnimationFrameImage(layer, image);
    const int32_t level = layer.LevelOf(key);
    const auto point = layer.SelectKeyPoint(key);
    layer.transitionType = type;
    // The placement as it was before this command; its changeMode feeds the unchanged test below.
    const SpritePlacement before = c.FindSpriteByLayer(layer.id);
    ResetLayerWobble(layer);

    // A layer still moving in the background is finished at once: it is placed at the new key
    // point, its quad is fitted to the level and it leaves the tracked list.
    if (c.IsLayerMoving(layer.id)) {
        layer.motion.moving = 0;
        layer.keyChanged = 0;
        layer.shown = 1;
        compositor.FitLayerQuad(layer, level);
        SpritePlacement p;
        c.PlaceSprite(p, &archive, picture, point.first, point.second, level, layer.id, 1, -1, picture);
        c.RemoveTrackedId(layer.id);
    }

    // Nothing to rebuild when the placement's change mode is -1 or 0, the filter is the same, and
    // the layer is either shown with neither a new image nor a new key, or still moving in a
    // wait-state motion.
    const bool unchanged = (before.changeMode == -1 || before.changeMode == 0) && layer.colourMode == filter &&
                           ((layer.shown == 1 && !layer.imageChanged && !layer.keyChanged) || layer.motion.moving == 1);
    if (unchanged) {
        if (type == kNotGiven) return;
        // Types below 9 only run on an armed transition; types of 9 or more redraw the base layer
        // even when nothing is armed.
        if (type < 9 && !c.TransitionArmed()) return;
        RedrawBaseLayerWithTransition(layer);
        return;
    }
    layer.colourMode = filter;
    // A layer that is a clip now or was one before gets its textures prepared, and clip stepping
    // is turned on.
    if (layer.clipMode == 1 || layer.previousClipMode == 1) {
        // Clip pictures are released only for a former clip whose clip.clipKey is -1.
        if (layer.previousClipMode == 1 && layer.clip.clipKey == -1) c.ReleaseLayerClipPictures(archive, layer);
        int32_t started = 0;
        c.PrepareLayerTextures(layer, archive, &started);
        motions.layerClipsRunning = 1;
    }
    // Show path: rebuild action 0, then ApplyLayerChange with change mode 0 and variant 1.
    c.SetTransitionLayer(layer.id);
    c.SetRebuildAction(0);
    ApplyLayerChange(layer, 0, 1);
}

// Selects the rebuild action, then rebuilds the layer as a clip or a plain layer; only the plain
// rebuild takes changeMode.
void MainExecutive::RebuildForChange(LayerRecord& layer, int32_t changeMode)
{
    compositor.SelectRebuildAction(layer);
    if (layer.clipMode == 1) compositor.RebuildClipLayer(archive, layer);
    else compositor.RebuildLayer(archive, layer, changeMode);
}

// Chooses by the layer's transitionType: with no type it places, rebuilds and redraws the base
// layer; with no armed transition and a type below 3 it ends the click wait, rebuilds with change
// mode -1, restarts the steps and starts that transition; otherwise it rebuilds with changeMode
// and redraws the base layer. A scripted skip always ends in skipPlacement.
void MainExecutive::ApplyLayerChange(LayerRecord& layer, int32_t changeMode, int32_t variant)
{
    CDraw& c = compositor;
    const auto point = layer.KeyPoint(layer.key);
    const int32_t level = layer.LevelOf(layer.key);
    const int32_t type = layer.transitionType;
    // Stops any transition and places the layer's current image at its current key point and level
    // at once.
    const auto skipPlacement = [&] {
        c.StopTransition();
        SpritePlacement p;
        c.PlaceSpriteByRef(p, &archive, layer.GetCurrentImageId(variant), point.first, point.second, level, layer.id,
                           0, changeMode, -1);
    };
    if (type == kNotGiven) {
        if (modes.ScriptedSkip()) {
            skipPlacement();
            return;
        }
        c.SelectRebuildAction(layer);
        SpritePlacement p;
        c.PlaceSprite(p, &archive, layer.GetCurrentImageId(variant), point.first, point.second, level, layer.id, 0,
                      changeMode, -1);
        if (layer.clipMode == 1) c.RebuildClipLayer(archive, layer);
        else c.RebuildLayer(archive, layer, changeMode);
        RedrawBaseLayerWithTransition(layer);
        return;
    }
    if (!c.TransitionArmed() && type < 3) {
        EndClickWait();
        if (modes.ScriptedSkip()) {
            skipPlacement();
        } else {
            RebuildForChange(layer, -1);
            c.RestartTransitionSteps();
        }
        if (modes.ScriptedSkip()) skipPlacement();
        else StartTransition(type);
        return;
    }
    if (modes.ScriptedSkip()) {
        skipPlacement();
        return;
    }
    RebuildForChange(layer, changeMode);
    RedrawBaseLayerWithTransition(layer);
}

// wobbleMode -1 turns the wobble off, and the counters are zeroed so a later wobble starts from
// the beginning; hide, show and motion all call this first.
void MainExecutive::ResetLayerWobble(LayerRecord& layer)
{
    layer.wobbleMode = -1;
    layer.wobbleAmount = layer.wobbleInterval = layer.wobblePhase = layer.wobbleElapsed = 0;
}

// Takes the drag away from this layer, resets its wobble, then maps the subcommand to a motion
// kind: 2 becomes 2 (fade), 3 becomes 1 (plain), 4 becomes 3 (background), and 6 becomes 4 (zoom).
void MainExecutive::SetupLayerMotion(int32_t index, int32_t sub)
{
    CDraw& c = compositor;
    LayerRecord& layer = *c.Layer(index);
    if (c.DragLayer() == index) {
        // Leaves the 9999 mark that subcommand 7 resets when dragging is turned on again.
        layer.dragX = layer.dragY = 9999;
        c.SetDragLayer(-1);
    }
    ResetLayerWobble(layer);
    const int32_t kind = sub == 2 ? 2 : sub == 3 ? 1 : sub == 4 ? 3 : 4;
    layer.motion.kind = kind;
    const int32_t image = ReadValueArg();
    const int32_t fromKey = ReadIntArg("");
    const int32_t toKey = ReadIntArg("");
    // The motion's duration; for kind 4 it is instead the target scale in thousandths.
    int32_t d = ReadIntArg("");

    // Skipping to unread text runs no motion: the wait state is cleared and the layer is placed
    // straight at the target key point.
    if (modes.SkipToUnread()) {
        waits.waitStateActive = 0;
        waits.motionLayer = -1;
        layer.shown = 1;
        layer.keyChanged = 0;
        GetAnimationFrameImage(layer, image);
        const auto to = layer.SelectKeyPoint(toKey);
        layer.transitionType = 0;
        c.StopTransition();
        SpritePlacement p;
        c.PlaceSpriteByRef(p, &archive, layer.GetCurrentImageId(-1), to.first, to.second, layer.LevelOf(toKey), layer.id,
                           0, 0, -1);
        return;
    }
    // Any other skip shortens the motion to 10 time units.
    if (modes.Skipping()) d = 10;
    // Kind 4 starts its motion below, after its scale is set, with a fixed duration of 1000.
    if (kind <= 3) StartLayerMotion(layer, image, fromKey, toKey, d);

    // A new image is loaded and shown at full alpha before the move; the picture is released
    // whether or not it loaded, and the quad is fitted at level -1 when no key point is set.
    if (layer.imageChanged) {
        const int32_t n = layer.GetCurrentImageId(-1);
        CPicture* picture = archive.LoadPicture(n, 0, 0) ? archive.GetPicture(n) : nullptr;
        c.SetLayerAlpha(layer, 1.f);
        ReleaseAnimationImage(layer, 0);
        if (picture) c.ShowPictureOnLayer(layer, *picture);
        archive.ReleasePicture(n);
        compositor.FitLayerQuad(layer, layer.key == -1 ? -1 : layer.LevelOf(layer.key));
    }

    const int32_t n = layer.GetCurrentImageId(-1);
    const int32_t level = layer.LevelOf(toKey);
    const auto place = [&] {
        c.PlaceSprite(waits.motionPlacement, &archive, n, layer.motion.fromX, layer.motion.fromY, level, layer.id, 1, -1,
                      waits.motionLayer);
    };
    // The layer's quad for a layer not on screen, with the alpha it starts at.
    const auto makeQuad = [&](float alpha) {
        // Does nothing for a layer already on screen.
        if (layer.shown) return;
        waits.motionPlacement.picture = archive.LoadPicture(n, layer.motion.fromX, layer.motion.fromY) ? archive.GetPicture(n)
                                                                                                   : nullptr;
        c.CreateSpriteQuad(layer, waits.motionPlacement, 30, 0);
        c.ApplyLayerColorFilter(layer.texture, layer);
        archive.ReleasePicture(n);
        c.SetLayerAlpha(layer, alpha);
        layer.shown = 1;
        layer.keyChanged = layer.imageChanged = layer.previousClipMode = 0;
    };
    const auto file = [&] {
        c.FitLayerQuad(layer, level);
        c.FileLayerQuad(layer, level);
    };
    switch (kind) {
    case 1:
        waits.motionLayer = index;
        c.RemoveTrackedId(index);
        place();
        // A plain move shows a layer that was not on screen.
        makeQuad(1.f);
        file();
        waits.waitStateActive = 1;
        break;
    case 2:
        waits.motionLayer = index;
        c.RemoveTrackedId(index);
        place();
        // A hidden layer fades in from alpha 0; with a duration of 500 the rate is 0.002, so it
        // reaches 0.5 after 250 units.
        if (!layer.shown) {
            makeQuad(0.f);
            compositor.FitLayerQuad(layer, level);
        } else {
            // A shown layer fades out: the negative rate takes alpha to 0, and StepWaitState then
            // removes the layer.
            layer.motion.rate *= -1.f;
        }
        waits.waitStateActive = 1;
        break;
    case 3:
        // A background motion does not use the wait state; the layer joins the tracked list that
        // UpdateMovingObjects steps each frame.
        c.AddTrackedId(index);
        place();
        makeQuad(1.f);
        file();
        c.StartMovingObjects();
        break;
    default: {
        waits.motionLayer = index;
        c.RemoveTrackedId(index);
        // For example, d = 1500 gives 0.5 (growth to 1.5), while d = 1000 gives 0, which shrinks
        // from the current scale back to 1: the delta becomes 1 - scale and the start becomes
        // scale.
        const float f = static_cast<float>(d) / 1000.f - 1.f;
        layer.motion.scaleDelta = f;
        if (f == 0.f) {
            layer.motion.scaleDelta = 1.f - layer.motion.scale;
            layer.motion.scaleStart = layer.motion.scale;
        } else {
            layer.motion.scale = 1.f;
        }
        StartLayerMotion(layer, image, fromKey, toKey, 1000);
        place();
        compositor.FitLayerQuad(layer, level);
        waits.waitStateActive = 1;
        break;
    }
    }
}

// Sets up a linear move from one key point to another; the per-unit step is (to - from) /
// duration, so from x 100 to 300 over 200 units moves 1 per unit. The subtraction is done in
// double so large coordinates cannot overflow an int.
void MainExecutive::StartLayerMotion(LayerRecord& layer, int32_t image, int32_t fromKey, int32_t toKey,
                                     int32_t duration)
{
    LayerMotion& m = layer.motion;
    m.startImage = GetAnimationFrameImage(layer, image);
    layer.SelectKeyPoint(toKey);
    const auto from = layer.KeyPoint(fromKey);
    const auto to = layer.KeyPoint(toKey);
    m.fromX = from.first, m.fromY = from.second;
    m.toX = to.first, m.toY = to.second;
    m.duration = duration;
    // A motion without time ends in its first step.
    const float d = duration > 0 ? static_cast<float>(duration) : 0.f;
    m.deltaX = d > 0.f ? static_cast<float>(static_cast<double>(m.toX) - m.fromX) / d : 0.f;
    m.deltaY = d > 0.f ? static_cast<float>(static_cast<double>(m.toY) - m.fromY) / d : 0.f;
    m.currentX = static_cast<float>(m.fromX);
    m.currentY = static_cast<float>(m.fromY);
    m.moving = 1;
    m.elapsed = 0;
    // The rate's sign is a fade's direction (a fade-out negates it): a fade
    // without time keeps one, so that it ends at its final alpha, and a
    // fade-out takes the layer away.
    m.rate = d > 0.f ? 1.f / d : 1.f;
}

// Advances the position by delta times dt and, for a fade, the alpha by rate times dt; once
// elapsed reaches duration, it snaps to the target (and, for a fade, to alpha 1 or 0), clears
// moving and returns 1, otherwise 0.
int MainExecutive::StepLayerMotion(LayerRecord& layer, int32_t dt)
{
    LayerMotion& m = layer.motion;
    const auto t = static_cast<float>(dt);
    m.currentX += m.deltaX * t;
    m.currentY += m.deltaY * t;
    CDraw& c = compositor;
    if (m.kind == 2) c.SetLayerAlpha(layer, c.LayerAlpha(layer) + t * m.rate);
    // Added as unsigned, so a huge dt wraps instead of overflowing a signed int.
    m.elapsed = static_cast<int32_t>(static_cast<uint32_t>(m.elapsed) + static_cast<uint32_t>(dt));
    if (m.elapsed < m.duration) return 0;
    m.currentX = static_cast<float>(m.toX);
    m.currentY = static_cast<float>(m.toY);
    if (m.kind == 2) c.SetLayerAlpha(layer, m.rate > 0.f ? 1.f : 0.f);
    m.moving = 0;
    return 1;
}

// Records the position before this frame's step into the wait placement, then steps by the frame's
// delta time.
int MainExecutive::StepMotionOfFrame(LayerRecord& layer, int32_t& picture, int32_t& level)
{
    picture = layer.GetCurrentImageId(-1);
    level = layer.key == -1 ? -1 : layer.LevelOf(layer.key);
    waits.motionPlacement.x = Truncated(layer.motion.currentX);
    waits.motionPlacement.y = Truncated(layer.motion.currentY);
    return StepLayerMotion(layer, frameClock.frameDelta);
}

// Per-frame step of the one wait-state motion (kinds 1, 2 and 4); an invalid layer index just ends
// the wait.
void MainExecutive::StepWaitState()
{
    CDraw& c = compositor;
    LayerRecord* layer = c.Layer(waits.motionLayer);
    if (!layer || waits.motionLayer >= c.LayerCount()) {
        waits.waitStateActive = 0;
        waits.motionLayer = -1;
        return;
    }
    LayerMotion& m = layer->motion;
    int32_t n = 0, level = 0;
    const int done = StepMotionOfFrame(*layer, n, level);
    // Zoom growth: t = scaleDelta / 1000 * elapsed, so with 0.5 and 400 elapsed the quad is scaled
    // by 1.2. Shrinking lowers the scale linearly from scaleStart and never below 1.
    if (m.kind == 4) {
        const auto e = static_cast<float>(m.elapsed);
        if (m.scaleDelta > 0.f) {
            const float t = m.scaleDelta / 1000.f * e;
            if (t >= m.scaleDelta) m.scale = m.scaleDelta + 1.f;
            c.ScaleLayerQuad(*layer, 1.f + t);
        } else {
            m.scale = std::max(m.scaleStart - std::fabs(m.scaleDelta) / 1000.f * e, 1.f);
        }
    }
    // At the end the wait is released and the layer counts as shown; a finished fade-out instead
    // removes the sprite, releases the pictures, resets the layer and returns before any
    // placement.
    if (done) {
        waits.waitStateActive = 0;
        waits.motionLayer = -1;
        layer->shown = 1;
        layer->keyChanged = 0;
        if (m.kind == 2 && m.rate < 0.f) {
            // A fade-out ended: the layer leaves the screen.
            c.DropLayerObjects(*layer, nullptr);
            const SpritePlacement p = c.FindSpriteByLayer(layer->id);
            if (layer->clipMode == 1) c.DropClipObjects(layer->clip);
            c.RemoveSprite(p);
            layer->shown = 0;
            archive.ReleaseLayerPictures(*layer, layer->clip, layer->shown);
            layer->ResetDefaults();
            return;
        }
        c.FitLayerQuad(*layer, level);
        c.FileLayerQuad(*layer, level);
    }
    // Places the sprite at the position after this frame's step.
    c.PlaceSprite(waits.motionPlacement, &archive, n, Truncated(m.currentX), Truncated(m.currentY), level, layer->id, 1, -1,
                  waits.motionLayer);
}

// Ends the wait-state motion at once: the position snaps to the target and the sprite is placed
// there without another step.
void MainExecutive::PositionAnimatedObject()
{
    CDraw& c = compositor;
    LayerRecord* layer = c.Layer(waits.motionLayer);
    if (!layer || waits.motionLayer >= c.LayerCount()) return;
    LayerMotion& m = layer->motion;
    const int32_t level = layer->LevelOf(layer->key);
    waits.motionPlacement.x = Truncated(m.currentX);
    waits.motionPlacement.y = Truncated(m.currentY);
    m.moving = 0;
    m.currentX = static_cast<float>(m.toX);
    m.currentY = static_cast<float>(m.toY);
    waits.waitStateActive = 0;
    waits.motionLayer = -1;
    layer->shown = 1;
    layer->keyChanged = 0;
    c.PlaceSprite(waits.motionPlacement, &archive, 0, m.toX, m.toY, level, layer->id, 1, -1, -1);
}

void MainExecutive::UpdateMovingObjects()
{
    CDraw& c = compositor;
    // Works on a local copy of the list, so RemoveTrackedId inside the loop does not change what
    // is being iterated.
    const std::vector<int32_t> moving = c.MovingLayers();
    for (int32_t index : moving) {
        LayerRecord* layer = c.Layer(index);
        if (!layer || index >= c.LayerCount()) {
            c.RemoveTrackedId(index);
            continue;
        }
        LayerMotion& m = layer->motion;
        int32_t n = 0, level = 0;
        const int done = StepMotionOfFrame(*layer, n, level);
        c.PlaceSprite(waits.motionPlacement, &archive, n, Truncated(m.currentX), Truncated(m.currentY), level, layer->id, 1,
                      -1, index);
        if (done) {
            layer->shown = 1;
            m.moving = 0;
            layer->keyChanged = 0;
            compositor.FitLayerQuad(*layer, level);
            c.RemoveTrackedId(index);
        }
    }
    // Background stepping stops once no tracked layer is left.
    if (c.MovingLayers().empty()) c.StopMovingObjects();
}

// Mode 115 turns the wobble off and reads no further arguments; any other mode reads an amount and
// an interval and turns on wobble stepping.
void MainExecutive::SetLayerWobble(int32_t index)
{
    LayerRecord& layer = *compositor.Layer(index);
    const int32_t mode = ReadIntArg("");
    if (mode == 115) {
        layer.wobbleMode = -1;
        return;
    }
    layer.wobbleMode = mode;
    layer.wobbleAmount = ReadIntArg("");
    layer.wobbleInterval = ReadIntArg("");
    motions.wobbleActive = 1;
}

// While skipping, reads the same arguments as the layer command for each subcommand, but only
// records each layer's final image, key point and filter in modes instead of drawing anything.
void MainExecutive::SkipLayerCommand()
{
    const int32_t index = ReadIntArg("");
    const int32_t sub = ReadIntArg("");
    if (index < 0 || index >= compositor.LayerCount()) return;
    SkipRecord* found = modes.RecordOfLayer(index);
    switch (sub) {
    case 0:
        ReadValueArg();
        modes.ForgetLayer(index);
        break;
    case 1: {
        const int32_t filter = ReadIntArg("");
        const int32_t image = ReadValueArg();
        const int32_t key = ReadIntArg("");
        ReadValueArg();
        ReadIntArg("");
        modes.RecordLayer(SkipRecord{index, image, key, filter});
        break;
    }
    case 2:
    case 3:
    case 4:
    case 6: {
        const int32_t image = ReadValueArg();
        ReadIntArg("");
        const int32_t to = ReadIntArg("");
        ReadIntArg("");
        // A motion on an unrecorded layer records its target; a fade (sub 2) on a recorded layer
        // drops the record; other motions update the recorded image and key point.
        if (!found) {
            modes.RecordLayer(SkipRecord{index, image, to, 0});
        } else if (sub == 2) {
            modes.ForgetLayer(index);
        } else {
            found->image = image;
            found->key = to;
        }
        break;
    }
    case 5:
        // Mirrors SetLayerWobble: 115 takes no further arguments.
        if (ReadIntArg("") != 115) {
            ReadIntArg("");
            ReadIntArg("");
        }
        break;
    default: break;
    }
}

// Steps each cached animation on a shown level; the flag is set if any shown-level animation
// exists, even one missing from the cache.
void MainExecutive::StepTrackedObjects()
{
    CDraw& c = compositor;
    int any = 0;
    c.ForEachShownLevelAnimation([&](int32_t id) {
        any = 1;
        const auto found = archive.animationCache.find(id);
        if (found != archive.animationCache.end() && found->second) StepObjectTrack(*found->second);
    });
    motions.trackedObjectsActive = any;
}
