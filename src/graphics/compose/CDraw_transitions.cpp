// The transition routines of every type but 0: the timed fade and mask
// wipe, the per-layer fades, the flip, spin, slide and mosaic of the
// captured screen, and the flights of a picture.

#include <cmath>

#include "archive/LZW.h"
#include "common/Sentinels.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "graphics/render/TextureData.h"
#include "platform/sys/Clock.h"

namespace {

// Constants kept as the 32-bit floats the transitions were tuned with.
constexpr double kPi = static_cast<double>(3.14f);
constexpr double kSpinDivisor = static_cast<double>(15.8f);
constexpr double kSlideStep = static_cast<double>(30.72f);
constexpr double kComeForward = static_cast<double>(0.04f);
constexpr double kOrbitStep = static_cast<double>(0.098125f);
constexpr double kZoomStart = static_cast<double>(0.2f);
constexpr double kTurnDivisor = static_cast<double>(25.6f);

// Gives null for a null object or an index past the instance list, so callers can skip the work
// with a single null check.
PolyMATRIX* Instance(PolyObj* object, size_t i)
{
    return object && i < object->instances.size() ? object->instances[i].get() : nullptr;
}

// The fraction of the duration still to run (1 to 0).
float Left(float remaining, float duration) { return remaining > 0.f && duration > 0.f ? remaining / duration : 0.f; }

} // namespace

// Subtracts elapsed+1 so that the clock advances even when no time has passed. The fraction done
// is then scaled to a step. For example, duration 1500 and remaining 750 give t = 0.5, so step 50
// of 100. Once remaining reaches 0, t is 1 and the step equals `steps`, which is the final step
// that callers test for.
void CDraw::AdvanceStepCounter(float steps)
{
    effectClock.remaining -= static_cast<float>(effectClock.elapsed + 1);
    const float t = effectClock.remaining > 0.f && effectClock.duration > 0.f
                        ? 1.f - effectClock.remaining / effectClock.duration
                        : 1.f;
    effectClock.step = static_cast<int32_t>(t * steps);
}

// Marks the screen as captured on every call. It ends the overlay only when the step has reached
// `lastStep`.
bool CDraw::OverlayFinished(int32_t lastStep)
{
    transitionState.captured = 1;
    if (effectClock.step != lastStep) return false;
    EndOverlayTransition();
    return true;
}

// Shows the marked layers again, after `RenderNewScreen` left them hidden, and makes the overlay's
// first instance invisible on texture 0.
void CDraw::EndOverlayTransition()
{
    transitionState.newScreenRendered = false;
    SetMarkedLayersVisible(1);
    transitionState.captured = 0;
    transitionState.running = 0;
    if (PolyMATRIX* m = Instance(targets.overlay.get(), 0)) {
        m->alpha = 0.f;
        m->textureIndex = 0;
    }
    if (targets.overlay) targets.overlay->screenPlaced = 1;
}

// The marked layers are visible only while the new screen is rendered into the destination target.
// They are hidden again so that the scene keeps the old look until the transition ends. Callers
// treat a result of 0 as a failed render.
int32_t CDraw::RenderNewScreen(LZW& archive)
{
    ApplyPendingItems(archive);
    SetMarkedLayersVisible(1);
    const int32_t r = RenderToTarget(TransitionTargetFor(targets.dest.get(), true), 0);
    SetMarkedLayersVisible(0);
    transitionState.newScreenRendered = true;
    return r;
}

// The overlay is reset only if a new screen was already rendered. The rotations of the first
// instance and the second instance's alpha and texture are cleared as well.
void CDraw::DropTransition()
{
    if (transitionState.newScreenRendered) {
        EndOverlayTransition();
        if (PolyMATRIX* m = Instance(targets.overlay.get(), 0)) {
            m->SetRotY(0.f);
            m->SetRotZ(0.f);
        }
        if (PolyMATRIX* second = Instance(targets.overlay.get(), 1)) {
            second->alpha = 0.f;
            second->textureIndex = 0;
        }
    }
    transitionState.armed = 0;
    transitionState.running = 0;
}

// `g` runs from 2 down to 0 over the duration, so the mask parameter `p` runs from 0 up to 2. For
// example, duration 1000 and remaining 250 give g = 0.5 and p = 1.5. When remaining reaches 0, p
// is 2 and the fade is torn down.
void CDraw::RenderTimedFade(LZW& archive)
{
    effectClock.remaining -= static_cast<float>(effectClock.elapsed);
    const float g = effectClock.remaining > 0.f && effectClock.duration > 0.f
                        ? 2.f * effectClock.remaining / effectClock.duration
                        : 0.f;
    ApplyPendingItems(archive);
    PolyMATRIX* m = Instance(targets.overlay.get(), 0);
    if (m) {
        m->alpha = 1.f;
        m->SetPosition(0.f, 0.f, 2.f);
    }
    const float p = 2.f - g;
    if (targets.overlay) {
        targets.overlay->effectParameter = p;
        targets.overlay->effect = kEffectRuleMask;
        // Without a mask the empty slot reads as 0: the old screen fades out
        // in the first half.
        targets.overlay->effectTextureA = 0;
        targets.overlay->effectTextureB = 1;
    }
    // Until `p` reaches 2 the fade keeps running. The teardown below restores plain vertex alpha
    // and drops the second texture and the mask.
    if (p < 2.f) return;
    transitionState.captured = 0;
    transitionState.running = 0;
    if (m) m->alpha = 0.f;
    if (targets.overlay) {
        targets.overlay->effect = kEffectVertexAlpha;
        if (targets.overlay->textures.size() > 1) targets.overlay->textures[1] = nullptr;
    }
    targets.mask.reset();
}

// Fades the captured old screen out using the fraction left, `f`. It then steps each pending item
// that has change mode -1 and a layer, according to the layer's pending action. When a captured
// screen is in front, each item is finished on its first pass instead of being faded.
void CDraw::RenderTransition2To4(LZW& archive)
{
    effectClock.remaining -= static_cast<float>(effectClock.elapsed);
    const float f = Left(effectClock.remaining, effectClock.duration);
    if (transitionState.captured == 1) {
        ApplyPendingItems(archive);
        PolyMATRIX* m = Instance(targets.overlay.get(), 0);
        if (m) {
            m->alpha = f;
            m->SetPosition(0.f, 0.f, 2.f);
        }
        if (targets.overlay) targets.overlay->effect = kEffectVertexAlpha;
        // When the overlay fade has run out, the function returns before the per-layer loop, so
        // pending items are not stepped in that frame.
        if (f <= 0.f) {
            transitionState.captured = 0;
            transitionState.running = 0;
            if (m) m->alpha = 0.f;
            return;
        }
    } else if (HasCapturedItems()) {
        // Queued for a capture that never came (a clip layer's): at once.
        ApplyPendingItems(archive);
    }
    // The index is advanced by hand because erasing an item shifts the later items down.
    for (size_t i = 0; i < transitionState.pending.size();) {
        PendingItem& item = transitionState.pending[i];
        if (item.changeMode != -1 || !item.layer) {
            ++i;
            continue;
        }
        LayerRecord& layer = *item.layer;
        ModelObj* quad = layer.quad.get();
        PolyMATRIX* first = Instance(quad, 0);
        bool done = false;
        switch (layer.pendingAction) {
        case 0: {
            const float a = 1.f - f;
            // Action 0 fades the layer in as 1-f, and action -1 fades it out as f.
            if (first) first->alpha = a;
            if (quad) quad->UpdateQuadAlpha();
            done = a >= 1.f || transitionState.captured == 1;
            break;
        }
        case -1:
            if (first) first->alpha = f;
            if (quad) quad->UpdateQuadAlpha();
            done = f <= 0.f || transitionState.captured == 1;
            break;
        case 2: {
            const float a = 1.f - f;
            if (first) first->alpha = a;
            if (PolyMATRIX* second = Instance(quad, 1)) {
                second->alpha = 1.f - a;
                // Action 2 crossfades into the quad's second instance, which is placed at the
                // point and level of the key from before the change.
                const auto& point = layer.KeyPoint(layer.KeyBeforeChange());
                second->SetPosition(static_cast<float>(point.first), static_cast<float>(point.second),
                                    cameraDistance - static_cast<float>(layer.LevelOf(layer.KeyBeforeChange())));
                if (layer.motion.scale != 1.f) second->SetScale(layer.motion.scale, layer.motion.scale, 1.f);
            }
            done = a >= 1.f || transitionState.captured == 1;
            break;
        }
        case 1: {
            const float t = 1.f - f;
            if (quad) {
                // Action 1 drives the quad's crossfade shader from 0 to 1 and turns the effect off
                // once it is complete.
                quad->effect = kEffectCrossfade;
                quad->effectParameter = t;
            }
            if (t >= 1.f) {
                if (quad) quad->effect = kEffectNone;
                done = true;
            }
            break;
        }
        case 3: {
            const float a = 1.f - f;
            if (first) first->alpha = a;
            PolyMATRIX* previous = Instance(layer.secondQuad.get(), 0);
            const float b = 1.f - a;
            if (previous) {
                previous->alpha = b;
                const auto& point = layer.KeyPoint(layer.KeyBeforeChange());
                previous->SetPosition(static_cast<float>(point.first), static_cast<float>(point.second),
                                      cameraDistance - static_cast<float>(layer.LevelOf(layer.KeyBeforeChange())) - 0.1f);
                if (layer.motion.scale != 1.f) previous->SetScale(layer.motion.scale, layer.motion.scale, 1.f);
            }
            done = b <= 0.f || transitionState.captured == 1;
            break;
        }
        default: break;
        }
        // An item is removed only when `FinalizeItem` accepts it. Otherwise it stays and is tried
        // again in the next frame.
        if (done && FinalizeItem(archive, layer, false))
            transitionState.pending.erase(transitionState.pending.begin() + static_cast<ptrdiff_t>(i));
        else ++i;
    }
}

// Returns true when the new screen rendered. On failure it sets the step to 100 so that the
// caller's end check finishes the transition on the next call.
bool CDraw::RenderNewScreenOnOverlay(LZW& archive)
{
    const int32_t r = RenderNewScreen(archive);
    if (targets.overlay) targets.overlay->screenPlaced = 0;
    if (r != 0) return true;
    effectClock.step = 100;
    return false;
}

// Flip. The first call, while remaining still equals duration, renders the new screen. If that
// succeeds, the same call goes on to draw.
void CDraw::RenderTransition5(LZW& archive)
{
    transitionState.captured = 1;
    if (effectClock.remaining == effectClock.duration && !RenderNewScreenOnOverlay(archive)) return;
    if (effectClock.step == 100) {
        EndOverlayTransition();
        return;
    }
    PolyMATRIX* m = Instance(targets.overlay.get(), 0);
    const int32_t s = effectClock.step;
    // The angle is (s+1)/100·π. Past step 50 the new screen's texture 2 is shown and π is
    // subtracted. So s = 25 gives about 0.82 rad on the old screen, s = 75 gives about -0.75 rad
    // on the new one, and s = 99 comes back to 0.
    double angle = (s + 1) / 100.0 * kPi;
    if (m) m->textureIndex = s <= 50 ? 0 : 2;
    if (s > 50) angle -= kPi;
    const TextureData* shown = m && targets.overlay ? targets.overlay->TextureAt(m->textureIndex) : nullptr;
    if (m && shown && scene) {
        // The pivot is the texture centre in screen space, converted to world space, so that the
        // turn happens about the middle of the screen.
        const Vec3 in{shown->width / 2.f - 0.5f, shown->height / 2.f - 0.5f, 2.f};
        Vec3 c;
        scene->ScreenToWorld(&c, &in);
        m->SetRotY(static_cast<float>(angle));
        m->SetPivot(c.x, c.y, 0.f);
        m->SetPosition(c.x, c.y, 2.f);
    }
    AdvanceStepCounter(100.f);
}

// Spin. The first call renders the new screen and centres the instance. Taking 1 off `remaining`
// there makes later calls fail the remaining == duration test and go on to the spin.
void CDraw::RenderTransition6(LZW& archive)
{
    if (OverlayFinished(100)) return;
    PolyMATRIX* m = Instance(targets.overlay.get(), 0);
    if (effectClock.remaining == effectClock.duration) {
        if (!RenderNewScreenOnOverlay(archive)) return;
        const TextureData* shown = m && targets.overlay ? targets.overlay->TextureAt(m->textureIndex) : nullptr;
        if (m && shown && scene) {
            const Vec3 in{shown->width / 2.f, shown->height / 2.f, 2.f};
            Vec3 c;
            scene->ScreenToWorld(&c, &in);
            m->SetPosition(c.x, c.y, 2.f);
        }
        effectClock.remaining -= 1.f;
        return;
    }
    const int32_t s = effectClock.step;
    // The angle grows by 1/15.8 rad per step. The alpha is 1-s/40 for the old screen (0.5 at s =
    // 20) and s/50-1 for the new one (0.5 at s = 75, 1 at s = 100).
    const double angle = s / kSpinDivisor;
    if (m && targets.overlay) {
        targets.overlay->currentInstance = m;
        if (s <= 50) {
            m->textureIndex = 0;
            m->alpha = static_cast<float>(1.0 - s / 40.0);
        } else {
            m->textureIndex = 2;
            m->alpha = static_cast<float>(s / 50.0 - 1.0);
        }
        const TextureData* shown = targets.overlay->TextureAt(m->textureIndex);
        if (shown && scene) {
            const Vec3 in{static_cast<float>(shown->desc.width) / 2.f - 0.5f,
                          static_cast<float>(shown->desc.height) / 2.f - 0.5f, 2.f};
            Vec3 c;
            scene->ScreenToWorld(&c, &in);
            m->SetPosition(c.x, c.y, 2.f);
            m->SetPivot(c.x, c.y, 2.f);
            m->SetRotZ(static_cast<float>(angle));
        }
    }
    AdvanceStepCounter(100.f);
}

// Slide. Step 50 is the end, since `AdvanceStepCounter(50)` tops out there. A failed render on the
// first call jumps straight to it.
void CDraw::RenderTransition7(LZW& archive)
{
    transitionState.captured = 1;
    PolyMATRIX* first = Instance(targets.overlay.get(), 0);
    PolyMATRIX* second = Instance(targets.overlay.get(), 1);
    if (effectClock.step == 50) {
        EndOverlayTransition();
        if (second) {
            second->alpha = 0.f;
            second->textureIndex = 0;
        }
        return;
    }
    if (effectClock.remaining == effectClock.duration) {
        const int32_t r = RenderNewScreen(archive);
        if (first) first->alpha = 1.f, first->textureIndex = 0;
        // The second instance holds the new screen at z = 3, behind the first instance while the
        // old screen slides away.
        if (second) second->alpha = 1.f, second->textureIndex = 2;
        effectClock.remaining -= 1.f;
        if (r == 0) effectClock.step = 50;
        return;
    }
    const int32_t s = effectClock.step;
    if (s <= 25) {
        if (first) {
            first->textureIndex = 0;
            // Up to step 25, the old screen moves down 30.72 units per step; for example, step 10
            // is at 307.2.
            first->SetPosition(0.f, static_cast<float>(s * kSlideStep), 2.f);
        }
        if (second) {
            second->textureIndex = 2;
            second->SetPosition(0.f, 0.f, 3.f);
        }
    } else if (first) {
        first->textureIndex = 2;
        // After step 25, the first instance takes the new screen and comes forward from z = 3 by
        // 0.04 per step, reaching z = 2 at step 50.
        first->SetPosition(0.f, 0.f, static_cast<float>(3.0 - (s - 25) * kComeForward));
    }
    AdvanceStepCounter(50.f);
}

// Mosaic. Here `remaining` is reused as a time accumulator counting upward. The step advances by
// one each time more than duration/210 ms (about 9.5 ms for 2000) has built up, and the transition
// ends at step 210.
void CDraw::RenderTransition8(LZW& archive)
{
    if (OverlayFinished(210)) return;
    PolyMATRIX* m = Instance(targets.overlay.get(), 0);
    if (effectClock.step == 0) {
        const int32_t r = RenderNewScreen(archive);
        if (m) m->alpha = 1.f, m->textureIndex = 0;
        if (targets.overlay) {
            targets.overlay->effect = kEffectVertexAlpha;
            targets.overlay->effectParameter = 0.f;
            targets.overlay->mosaicParameter = 45.f;
        }
        // Step 0 is the setup frame. The step is set to 1 so that setup is not repeated, and a
        // failed render jumps to 210.
        effectClock.step = 1;
        effectClock.remaining = 0.f;
        if (r == 0) effectClock.step = 210;
        return;
    }
    effectClock.remaining += static_cast<float>(effectClock.elapsed);
    if (targets.overlay) targets.overlay->effect = kEffectMosaic;
    if (effectClock.remaining <= effectClock.duration / 210.f) return;
    effectClock.remaining = 0.f;
    if (m) {
        m->alpha = 1.f;
        m->SetPosition(0.f, 0.f, 2.f);
    }
    const int32_t s = effectClock.step;
    if (targets.overlay) {
        if (s <= 90) {
            targets.overlay->effectTextureA = 0;
            targets.overlay->effectTextureB = 2;
            // Every ninth step through step 90, the blend parameter rises by 0.1 and the mosaic
            // size halves. Ten halvings take 45 down to about 0.044. After step 90 the textures
            // swap, and the blend falls while the size doubles.
            if (s % 9 == 0) {
                targets.overlay->effectParameter += 0.1f;
                targets.overlay->mosaicParameter *= 0.5f;
            }
        } else {
            targets.overlay->effectTextureA = 2;
            targets.overlay->effectTextureB = 0;
            if (s % 9 == 0) {
                targets.overlay->effectParameter =
                    targets.overlay->effectParameter > 0.1f ? targets.overlay->effectParameter - 0.1f : 0.f;
                targets.overlay->mosaicParameter *= 2.f;
            }
        }
    }
    ++effectClock.step;
}

// With effects suppressed, every type runs for 1 ms, the active scene's type is reset to 0 and the
// overlay picture is marked not shown. Otherwise the type picks the duration. Type 1, and any type
// not listed, keeps the previous duration and interval.
void CDraw::StartTransition(int32_t type, bool effectsSuppressed, LZW& archive)
{
    if (effectsSuppressed) {
        effectClock.duration = 1.f;
        effectClock.interval = 0;
        if (type != kNotGiven) {
            transitionState.running = 1;
            effectClock.now = effectClock.last = plat::sys::GetTickCount();
            if (LayerRecord* active = GetActiveScene()) active->transitionType = 0;
        }
        targets.pictureShown = 0;
        effectClock.remaining = effectClock.duration;
        return;
    }
    const auto overlayEffectOff = [this] {
        if (targets.overlay) targets.overlay->effect = kEffectVertexAlpha;
    };
    switch (type) {
    case 0:
        effectClock.duration = 0.f;
        effectClock.interval = 0;
        overlayEffectOff();
        break;
    case 1: break;
    case 2:
        effectClock.duration = 500.f;
        overlayEffectOff();
        break;
    case 3:
        effectClock.duration = 1000.f;
        overlayEffectOff();
        break;
    case 4:
        effectClock.duration = 2000.f;
        effectClock.interval = 0;
        overlayEffectOff();
        break;
    case 5:
    case 6:
    case 7:
        effectClock.duration = 1500.f;
        effectClock.step = 0;
        break;
    case 8:
        effectClock.duration = 2000.f;
        effectClock.step = 0;
        break;
    case 2000:
        effectClock.duration = 60.f;
        effectClock.interval = 30;
        break;
    default:
        if (type >= 3000) {
            effectClock.duration = 1000.f;
            effectClock.step = 0;
            effectClock.interval = 10;
        } else if (type >= 100 && type <= 199 && LoadTransitionMask(archive, type - 101)) {
            effectClock.duration = 1000.f;
        }
        break;
    }
    effectClock.remaining = effectClock.duration;
    // With `kNotGiven` only the clock is reset. Nothing is marked running and no start time is
    // taken.
    if (type == kNotGiven) return;
    transitionState.running = 1;
    effectClock.now = effectClock.last = plat::sys::GetTickCount();
}

// Replaces the base layer's quad with one for the picture, at depth 2 on scene layer 60. A null
// picture or a missing scene leaves the base layer with no quad at all.
void CDraw::ShowMaskPicture(const CPicture* picture)
{
    LayerRecord& base = BaseLayer();
    DropQuad(base.quad);
    ReleaseAnimationImage(base, 0);
    if (!picture || !scene) return;
    base.texture = NewTextureOf(*picture);
    base.quad = NewScreenQuad(scene, base.texture, 1, 2.f);
    base.quad->crossfadeShader = scene->crossfadeShader;
    scene->AddObjectToLayer(base.quad.get(), D3DScene::kKindWorldQuad, 60);
}

void CDraw::SetOverlayPicture(const CPicture* picture)
{
    // The old quad is taken out of the scene before the `make_unique` below frees it, so the scene
    // does not keep the freed object.
    if (targets.picture && scene) scene->RemoveObject(targets.picture.get(), D3DScene::kKindScreenQuad);
    targets.picture = std::make_unique<RHWObj>();
    targets.pictureTexture = std::make_unique<TextureData>();
    if (picture) UploadPictureToTexture(*targets.pictureTexture, *picture);
    if (scene) {
        RHWObj& q = *targets.picture;
        q.CreateWithTexture(scene->Device(), targets.pictureTexture.get());
        q.SetMatrixCount(1);
        q.currentInstance = q.instances[0].get();
        // Its one instance is drawn opaque whenever it is placed.
        q.currentInstance->alpha = 1.f;
        q.FitQuadToTexture(scene->Device(), 0, scene->cameraDistance, cameraDistance);
        scene->AttachDefaultRenderStates(&q);
        scene->AddObjectToLayer(&q, D3DScene::kKindScreenQuad, 20);
        q.crossfadeShader = scene->crossfadeShader;
    }
    // The picture is marked shown even when there is no scene to draw it.
    targets.pictureShown = 1;
}

// Picture flight. It moves one step per call, not by elapsed time, so it takes 150 calls. The kind
// is the active scene's transition type minus 3000. At step 150 it hides the overlay, drops the
// base quad, and releases and deletes that quad's texture.
void CDraw::RenderTransition3000(LZW& archive)
{
    LayerRecord* base = GetActiveScene();
    if (effectClock.step == 0) ApplyPendingItems(archive);
    if (effectClock.step == 150) {
        transitionState.captured = 0;
        transitionState.running = 0;
        if (PolyMATRIX* m = Instance(targets.overlay.get(), 0)) {
            m->alpha = 0.f;
            m->textureIndex = 0;
        }
        if (base && base->quad) {
            TextureData* t = base->quad->TextureAt(0);
            DropQuad(base->quad);
            if (t) t->Release();
            delete t;
            // The base layer's texture pointer is cleared only if it referred to the texture just
            // deleted.
            if (base->texture == t) base->texture = nullptr;
        }
        return;
    }
    const int32_t k = base ? base->transitionType - 3000 : 0;
    PolyMATRIX* m = base ? Instance(base->quad.get(), 0) : nullptr;
    const TextureData* t = base && base->quad ? base->quad->TextureAt(0) : nullptr;
    if (m && t) {
        const int32_t s = effectClock.step;
        const double cx = (screen.width - t->width) * 0.5, cy = (screen.height - t->height) * 0.5;
        m->alpha = 1.f;
        if (k == 1 || k == 2) {
            // Kinds 1 and 2 zoom from 1.2 by 15/128 per step, so step 64 gives 8.7. Kind 2 also
            // turns by (s+1)/25.6·π.
            const double z = s * 15.0 / 128.0 + 1.0 + kZoomStart;
            m->SetPosition(static_cast<float>(cx), static_cast<float>(cy), 2.f);
            m->SetScale(static_cast<float>(z), static_cast<float>(z), 1.f);
            if (k == 2) m->SetRotZ(static_cast<float>((s + 1) / kTurnDivisor * kPi));
        } else if (k == 3 || k == 4) {
            // The orbit radius grows by 6 per step to 300 at step 50, holds until step 99, then
            // shrinks as 6·(150-s). For example, s = 128 gives 132 with zoom 5·128/64+1.2 = 11.2.
            const double rho = s < 50 ? 6.0 * s : s < 100 ? 300.0 : 6.0 * (150 - s);
            const double a = (s + 1) * kOrbitStep;
            const double z = s * 5.0 / 64.0 + 1.0 + kZoomStart;
            m->SetPosition(static_cast<float>(cx + std::cos(a) * rho), static_cast<float>(cy + std::sin(a) * rho), 2.f);
            m->SetScale(static_cast<float>(z), static_cast<float>(z), 1.f);
            if (k == 4) m->SetRotZ(static_cast<float>((s + 1) / kTurnDivisor * kPi));
        } else {
            // Other kinds stand still, centred; an instance is drawn only in
            // a frame in which it was placed.
            m->SetPosition(static_cast<float>(cx), static_cast<float>(cy), 2.f);
        }
    }
    ++effectClock.step;
}
