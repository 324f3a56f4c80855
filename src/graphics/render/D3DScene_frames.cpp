// Frames: the direct frame, the frame through the square screen target,
// the one-colour flash, the off-screen pass, and the tone table.
#include <algorithm>

#include "graphics/render/D3DScene.h"
#include "graphics/render/QuadVertices.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Moments.h"

using namespace gfx;

// Any failed present marks the device lost, so every frame path and ClearAndPresent skips its work
// until the status is reset; the present's own result is still returned.
HRESULT D3DScene::PresentFrame()
{
    const HRESULT hr = device_->Present(&outputSource, &outputDest);
    if (Failed(hr)) status = D3DERR_DEVICELOST;
    return hr;
}

// The sets in drawing order, each after its vertex layout.
void D3DScene::DrawSets(const LayerSets& sets, const LayerCounts& counts)
{
    // Sets with no objects are skipped. The order is: the kind 1000 set, world quads, kinds 1/2/5,
    // kind 6, and screen quads last. The kinds 1/2/5 and kind 6 sets set no layout of their own
    // and draw with whichever one the set before them left on the device.
    if (counts[kUnusedKind1000Set] != 0) {
        device_->SetFVF(kFvfKind1000);
        DrawLayerSet(sets[kUnusedKind1000Set]);
    }
    if (counts[kWorldQuadSet] != 0) {
        device_->SetFVF(kFvfKind3);
        DrawLayerSet(sets[kWorldQuadSet]);
    }
    if (counts[kUnusedKinds125Set] != 0) DrawLayerSet(sets[kUnusedKinds125Set]);
    if (counts[kUnusedKind6Set] != 0) DrawLayerSet(sets[kUnusedKind6Set]);
    if (counts[kScreenQuadSet] != 0) {
        device_->SetFVF(kFvfKind4);
        DrawLayerSet(sets[kScreenQuadSet]);
    }
}

HRESULT D3DScene::RenderDirect(uint32_t clear, const std::function<void()>& contents)
{
    // Returns E_FAIL with no device and D3DERR_DEVICELOST while the status says lost. A failed
    // clear is returned before anything is drawn or presented.
    if (!device_) return E_FAIL;
    if (status == D3DERR_DEVICELOST) return status;
    const HRESULT cleared = device_->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, clear, 1.f, 0);
    if (Failed(cleared)) return cleared;
    SetupCameraTransforms();
    if (Succeeded(device_->BeginScene())) {
        // Every texture stage is emptied so that no texture left from the last frame is sampled by
        // an object that sets fewer stages.
        for (uint32_t stage = 0; stage < kMaxStages; ++stage) device_->SetTexture(stage, nullptr);
        contents();
        device_->EndScene();
    }
    // When BeginScene fails, the contents are skipped but the cleared buffer is still presented.
    // The frame's result is the present's result.
    return PresentFrame();
}

HRESULT D3DScene::RenderViaScreenTarget(uint32_t targetClear, const std::function<void()>& contents)
{
    // This path returns S_OK in every case, including when it draws nothing because there is no
    // device, the device is lost, or there is no target or quad.
    if (!device_ || status == D3DERR_DEVICELOST || !screenTarget || !screenQuad) return S_OK;
    Viewport saved1, saved2;
    device_->GetViewport(saved1);
    saved2 = saved1;
    std::shared_ptr<Surface> savedTarget, savedDepth;
    // Nothing has been changed on the device yet, so returning here leaves its state untouched.
    if (Failed(device_->GetRenderTarget(0, savedTarget))) return S_OK;
    device_->GetDepthStencilSurface(savedDepth);
    Matrix savedView;
    device_->GetTransform(TS_VIEW, savedView);

    // The contents into the screen target's scene-size corner.
    if (screenTarget->surface && Succeeded(device_->SetRenderTarget(0, screenTarget->surface))) {
        device_->SetDepthStencilSurface(screenTarget->depthSurface);
        Viewport vp = saved1;
        vp.width = static_cast<uint32_t>(sceneWidth);
        vp.height = static_cast<uint32_t>(sceneHeight);
        device_->SetViewport(vp);
        device_->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, targetClear, 1.f, 0);
        device_->BeginScene();
        SetupCameraTransforms();
        for (uint32_t stage = 0; stage < kMaxStages; ++stage) device_->SetTexture(stage, nullptr);
        contents();
        device_->EndScene();
    }
    // The back buffer, depth surface and view saved above are put back before the quad is drawn,
    // whether or not the target could be switched to.
    device_->SetRenderTarget(0, savedTarget);
    device_->SetDepthStencilSurface(savedDepth);
    device_->SetTransform(TS_VIEW, savedView);

    // The target as one quad scaled to the view.
    Viewport vp = saved2;
    // The view is sized to the output rectangle, and a negative width or height becomes 0.
    vp.width = static_cast<uint32_t>(std::max(outputDest.Width(), 0));
    vp.height = static_cast<uint32_t>(std::max(outputDest.Height(), 0));
    device_->SetViewport(vp);
    if (Failed(device_->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.f, 0))) return S_OK;
    screenQuad->effect = kEffectVertexAlpha;
    // The -0.5 offset lines the quad's texels up with pixel centres.
    screenQuad->currentInstance->SetPosition(-0.5f, -0.5f, 100.f);
    SetupCameraTransforms();
    if (Succeeded(device_->BeginScene())) screenQuad->DrawAsPlaced(device_.get());
    device_->EndScene();
    // The present's result is not passed on; a failure shows only through the status PresentFrame
    // sets.
    PresentFrame();
    return S_OK;
}

HRESULT D3DScene::RenderFrameDirect()
{
    // The same tick count is handed to every object's Draw in this frame.
    frameTime = plat::sys::GetTickCount();
    const HRESULT hr = RenderDirect(clearColor, [this] {
        DrawSets(layerSets, objectCounts);
        // After the sets are drawn, the device's view is set back to the scene's view matrix.
        device_->SetTransform(TS_VIEW, view);
    });
    // The moment is noted once: at the first frame that succeeds while any set holds at least one
    // object.
    if (!pictureShown_ && Succeeded(hr) && std::any_of(objectCounts.begin(), objectCounts.end(), [](int32_t n) { return n != 0; })) {
        pictureShown_ = true;
        plat::sys::NoteMoment("first-picture");
    }
    return hr;
}

HRESULT D3DScene::RenderFrameViaScreenTarget()
{
    // The target is cleared opaque: a clear colour stored with alpha 0 must
    // not let the black of the view show through the quad.
    return RenderViaScreenTarget(clearColor | 0xFF000000u, [this] {
        DrawSets(layerSets, objectCounts);
        device_->SetTransform(TS_VIEW, view);
    });
}

void D3DScene::ClearAndPresent(uint32_t argb)
{
    if (!device_ || status == D3DERR_DEVICELOST) return;
    // A clear needs no BeginScene. The frame is presented only when the clear worked, and nothing
    // is done while the device is lost.
    if (Succeeded(device_->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, argb, 1.f, 0))) PresentFrame();
}

// The special screens. Their objects lie outside the layer sets; the
// settings screen is made of screen quads, the slot screen and the history
// panel of world quads placed by screen pixels.

namespace {
// Used only by the slot screen's direct frame; a white clear with alpha 0.
constexpr uint32_t kSlotScreenClear = 0x00FFFFFFu;
// Used only by the panel's direct frame; a black clear with alpha 0.
constexpr uint32_t kPanelClear = 0x00000000u;
} // namespace

void D3DScene::AddSystemScreenObject(PolyObj* object)
{
    // Null is ignored, but the same object added twice is drawn twice.
    if (object) screenObjects_.systemScreen.push_back(object);
}

namespace {

// Numbered slot n (from 1) of the array, or null outside it.
template <typename Slots> auto SlotAt(Slots& slots, int32_t n) -> decltype(&slots[0])
{
    // Slot n maps to index n-1. For the 8-element slot-screen array, 1 gives index 0 and 8 gives
    // index 7, while 0 or 9 gives null. The pointer type follows the array's constness, so the
    // const getters receive PolyObj* const*.
    return n >= 1 && n <= static_cast<int32_t>(slots.size()) ? &slots[static_cast<size_t>(n - 1)] : nullptr;
}

} // namespace

void D3DScene::SetSlotScreenObject(int32_t slot, PolyObj* object)
{
    if (PolyObj** p = SlotAt(screenObjects_.slotScreen, slot)) *p = object;
}

PolyObj* D3DScene::SlotScreenObject(int32_t slot) const
{
    PolyObj* const* p = SlotAt(screenObjects_.slotScreen, slot);
    return p ? *p : nullptr;
}

void D3DScene::SetPanelObject(int32_t slot, PolyObj* object)
{
    if (PolyObj** p = SlotAt(screenObjects_.panel, slot)) *p = object;
}

PolyObj* D3DScene::PanelObject(int32_t slot) const
{
    PolyObj* const* p = SlotAt(screenObjects_.panel, slot);
    return p ? *p : nullptr;
}

void D3DScene::DrawScreenObject(PolyObj* object, bool everyInstance)
{
    // With everyInstance false, only instance 0 is looked at. Each instance is drawn only when its
    // drawFlag is set, and currentInstance is left on the last instance tried.
    if (!object || object->instances.empty()) return;
    const size_t count = everyInstance ? object->instances.size() : 1;
    for (size_t i = 0; i < count; ++i) {
        object->currentInstance = object->instances[i].get();
        if (object->currentInstance->drawFlag) DrawObject(object);
    }
}

void D3DScene::DrawSystemScreenObjects()
{
    // The settings screen's objects are screen quads, drawn in the order they were added.
    device_->SetFVF(kFvfKind4);
    for (PolyObj* object : screenObjects_.systemScreen) DrawScreenObject(object, true);
}

void D3DScene::DrawSlotScreenObjects()
{
    device_->SetFVF(kFvfKind3);
    // A fixed order: slot 6, then every instance of slot 1, then the first instance of slots 7, 4,
    // 2, 3, 8 and 5.
    DrawScreenObject(SlotScreenObject(6), false);
    DrawScreenObject(SlotScreenObject(1), true);
    for (int32_t slot : {7, 4, 2, 3, 8, 5}) DrawScreenObject(SlotScreenObject(slot), false);
}

void D3DScene::DrawPanelObjects()
{
    device_->SetFVF(kFvfKind3);
    // A fixed order: panel objects 4 and 5, every instance of 1, then 2 and 3. Only object 1 draws
    // all of its instances.
    DrawScreenObject(PanelObject(4), false);
    DrawScreenObject(PanelObject(5), false);
    DrawScreenObject(PanelObject(1), true);
    DrawScreenObject(PanelObject(2), false);
    DrawScreenObject(PanelObject(3), false);
}

HRESULT D3DScene::RenderSystemScreenDirect()
{
    return RenderDirect(clearColor, [this] { DrawSystemScreenObjects(); });
}

HRESULT D3DScene::RenderSystemScreenViaTarget()
{
    return RenderViaScreenTarget(clearColor, [this] { DrawSystemScreenObjects(); });
}

HRESULT D3DScene::RenderSlotScreenDirect()
{
    return RenderDirect(kSlotScreenClear, [this] { DrawSlotScreenObjects(); });
}

HRESULT D3DScene::RenderSlotScreenViaTarget()
{
    // In full screen every special screen's target takes the scene's clear
    // colour, not its own.
    return RenderViaScreenTarget(clearColor, [this] { DrawSlotScreenObjects(); });
}

HRESULT D3DScene::RenderPanelScreenDirect()
{
    return RenderDirect(kPanelClear, [this] { DrawPanelObjects(); });
}

HRESULT D3DScene::RenderPanelScreenViaTarget()
{
    return RenderViaScreenTarget(clearColor, [this] { DrawPanelObjects(); });
}

void D3DScene::CreateScreenTarget(int32_t filter, int32_t width, int32_t height)
{
    // Any old target and quad go first. The parameters are recorded only when there is a device,
    // so that Reset can make the same target again.
    DestroyScreenTarget();
    if (!device_) return;
    screenTargetWanted_ = true;
    screenTargetFilter_ = filter;
    screenTargetWidth_ = width;
    screenTargetHeight_ = height;

    // For example, 1280 x 720 gives a 1280 x 1280 target, filled black so that the part outside
    // the scene's corner shows black.
    const int32_t side = std::max(width, height);
    screenTarget = std::make_unique<RenderTargetScene>();
    screenTarget->Create(device_.get(), side, side, 1);
    screenTarget->imageInfo.width = static_cast<uint32_t>(screenTarget->width);
    screenTarget->imageInfo.height = static_cast<uint32_t>(screenTarget->height);
    screenTarget->FillSolidColor(0xFF000000u);

    screenQuad = std::make_unique<RHWObj>();
    screenQuad->CreateWithTexture(device_.get(), screenTarget.get());
    screenQuad->SetMatrixCount(1);
    // The quad is drawn with the vertex-alpha effect, so it gets that shader, and its alpha of 1
    // keeps it opaque.
    screenQuad->vertexAlphaShader = vertexAlphaShader;
    SetScreenFilter(filter);
    screenQuad->currentInstance = screenQuad->instances.empty() ? nullptr : screenQuad->instances[0].get();
    if (screenQuad->currentInstance) screenQuad->currentInstance->alpha = 1.f;
    // A value other than 1 keeps DrawObject from re-placing the quad through ScreenToWorld.
    screenQuad->screenPlaced = 0;

    // The quad's far edge is chosen so that the target's scene-size corner covers width pixels.
    // For a 1280 target, a 640 scene and a width of 1280: 1280 / 640 x 1280 - 0.5 = 2559.5, so the
    // corner's 640 texels span 1280 pixels. The same value is used for y, which keeps the square
    // texture square. A scene width of 0 gives -0.5, a quad with no area.
    const float e = (sceneWidth ? screenTarget->width / static_cast<float>(sceneWidth) : 0.f) *
                        static_cast<float>(width) -
                    0.5f;
    void* data = nullptr;
    // Only position (bytes 0–11) and texture coordinates (bytes 20–27) of each vertex are
    // rewritten. If the lock fails, the vertices stay as CreateWithTexture made them.
    if (screenQuad->vertexBuffer && Succeeded(screenQuad->vertexBuffer->Lock(0, 0, &data, 0))) {
        auto* v = static_cast<uint8_t*>(data);
        const float x[4] = {-0.5f, e, -0.5f, e};
        const float y[4] = {-0.5f, -0.5f, e, e};
        for (int i = 0; i < 4; ++i) {
            uint8_t* vx = v + i * RHWObj::kStride;
            PutFloat(vx, 0, x[i]);
            PutFloat(vx, 4, y[i]);
            PutFloat(vx, 8, 0.f);
            PutFloat(vx, 20, kCornerU[i]);
            PutFloat(vx, 24, kCornerV[i]);
        }
        screenQuad->vertexBuffer->Unlock();
    }
    screenQuad->fitDivisor = 1.f;
}

void D3DScene::DestroyScreenTarget()
{
    // The quad first: it looks at the records in its texture list.
    screenQuad.reset();
    screenTarget.reset();
}

void D3DScene::SetScreenFilter(int32_t filter)
{
    if (!screenQuad) return;
    // Filter 1 selects preset 15, 2 selects 18 and 3 selects 17; any other value selects 14, the
    // same preset AttachDefaultRenderStates puts between 7 and 9.
    int preset = 14;
    switch (filter) {
    case 1: preset = 15; break;
    case 2: preset = 18; break;
    case 3: preset = 17; break;
    default: break;
    }
    // The quad's whole step list is replaced, not appended to.
    screenQuad->steps.clear();
    for (int p : {7, preset, 9}) screenQuad->steps.push_back(NewRenderStateStep(RenderStatePreset(p)));
}

void D3DScene::SetToneCurve(const uint8_t* pixels, size_t size)
{
    if (!pixels) return;
    const auto put = [&](size_t entry, size_t at) {
        // colourTable must already hold 768 entries; it is not resized here.
        if (at < size) colourTable[entry] = pixels[at];
    };
    for (size_t i = 0; i < 256; ++i) {
        // Entry i of each table comes from pixel i of its block. Red takes byte 2 of the first
        // block, green takes byte 1 of the second, and blue takes byte 0 of the third. With size
        // 800, all red entries are set, green entries 256–266 are set (768 + 3·10 + 1 = 799), and
        // no blue entry is set.
        put(i, 3 * i + 2);
        put(256 + i, 768 + 3 * i + 1);
        put(512 + i, 1536 + 3 * i);
    }
}

int32_t D3DScene::RenderToTarget(RenderTargetScene* target)
{
    // Returns 0 without a device or target, or when the current render target cannot be read. In
    // those cases the device is left unchanged.
    if (!device_ || !target) return 0;
    Viewport saved;
    device_->GetViewport(saved);
    std::shared_ptr<Surface> savedTarget, savedDepth;
    if (Failed(device_->GetRenderTarget(0, savedTarget))) return 0;
    device_->GetDepthStencilSurface(savedDepth);
    Matrix savedView;
    device_->GetTransform(TS_VIEW, savedView);
    // The view comes from the target's own camera and is kept in the target.
    target->viewMatrix = MatrixLookAtLH(target->cameraEye, target->cameraLookAt, target->cameraUp);
    device_->SetTransform(TS_VIEW, target->viewMatrix);
    // The view was already switched, so it is set back here along with the depth surface.
    if (!target->surface || Failed(device_->SetRenderTarget(0, target->surface))) {
        device_->SetDepthStencilSurface(savedDepth);
        device_->SetTransform(TS_VIEW, savedView);
        return 0;
    }
    device_->SetDepthStencilSurface(target->depthSurface);
    // The target beyond the scene's corner in the clear colour, the corner
    // black and drawn. The larger of the two parts takes a clear of the
    // whole target, which the renderer does at almost no cost; only the
    // smaller is cleared again inside its area, which costs a pass over
    // its pixels. A capture like the last one changes none of the target's
    // texels.
    const uint32_t tw = target->desc.width, th = target->desc.height;
    const uint32_t sw = std::min<uint32_t>(static_cast<uint32_t>(std::max(sceneWidth, 0)), tw);
    const uint32_t sh = std::min<uint32_t>(static_cast<uint32_t>(std::max(sceneHeight, 0)), th);
    constexpr uint32_t kCornerClear = 0xFF000000u;
    const uint64_t corner = static_cast<uint64_t>(sw) * sh, whole = static_cast<uint64_t>(tw) * th;
    // For example, a 1024 x 768 scene in a 1024 x 1024 target gives a corner of 786432 texels
    // against 262144 for the rest. The whole target is cleared black, and only the strips right of
    // and below the corner are cleared to the scene colour; the right strip has width 0 and is
    // skipped. An 800 x 600 scene (480000 texels against 568576) takes the opposite path.
    const bool cornerLarger = corner >= whole - corner;
    Viewport vp = saved;
    const auto clearArea = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t flags, uint32_t colour) {
        if (w == 0 || h == 0) return;
        vp.x = x;
        vp.y = y;
        vp.width = w;
        vp.height = h;
        device_->SetViewport(vp);
        device_->Clear(flags, colour, 1.f, 0);
    };
    // Only this clear includes depth, and it covers the whole target.
    clearArea(0, 0, tw, th, CLEAR_TARGET | CLEAR_ZBUFFER, cornerLarger ? kCornerClear : clearColor);
    // When the clear colour is already black, the single clear has already given both parts their
    // colours.
    if (clearColor != kCornerClear) {
        if (cornerLarger) {
            clearArea(sw, 0, tw - sw, th, CLEAR_TARGET, clearColor);
            clearArea(0, sh, sw, th - sh, CLEAR_TARGET, clearColor);
        } else {
            clearArea(0, 0, sw, sh, CLEAR_TARGET, kCornerClear);
        }
    }
    vp = saved;
    vp.width = static_cast<uint32_t>(sceneWidth);
    vp.height = static_cast<uint32_t>(sceneHeight);
    // Projection is left as it was; only the view changed for this pass.
    device_->SetViewport(vp);
    device_->BeginScene();
    // The target's copied sets and counts are drawn, not the scene's current ones.
    DrawSets(target->layerLists, target->counts);
    device_->EndScene();
    device_->SetRenderTarget(0, savedTarget);
    device_->SetDepthStencilSurface(savedDepth);
    device_->SetTransform(TS_VIEW, savedView);
    return 1;
}
