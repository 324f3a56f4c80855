/*
 * A recording graphics device for tests. Most overrides log a name and up to three numbers into
 * calls, then hand on to the Device base. Clear and DrawPrimitive read the state_ that the base
 * keeps. Each draw snapshots the bound state and the vertex bytes into draws, and each present
 * records its rectangles. Tests force failure paths with failBeginScene, failPresent, lost and
 * brokenShaders, and upload of texture and vertex data does nothing. FakeDirect3D builds
 * FakeDevices from its own fields and records which device types and behaviours were asked for and
 * which capabilities were queried.
 */
#include "platform/gfx/fake/FakeDevice.h"

#include <algorithm>

namespace gfx {
namespace {

// Locks and unlocks go to level 0 of the parent texture. Surfaces with no parent, such as the back
// buffer and depth surfaces, fail both calls with an invalid-call result.
class FakeSurface final : public Surface {
public:
    FakeSurface(const SurfaceDesc& d, std::shared_ptr<Texture> parent) : desc_(d), parent_(std::move(parent)) {}
    SurfaceDesc GetDesc() const override { return desc_; }
    HRESULT LockRect(LockedRect& out, const Rect* rect, uint32_t flags) override
    {
        return parent_ ? parent_->LockRect(0, out, rect, flags) : D3DERR_INVALIDCALL;
    }
    HRESULT UnlockRect() override { return parent_ ? parent_->UnlockRect(0) : D3DERR_INVALIDCALL; }
    const Texture* Parent() const { return parent_.get(); }

private:
    SurfaceDesc desc_;
    std::shared_ptr<Texture> parent_;
};

// Each surface holds a shared_ptr to its texture, which keeps the texture alive. shared_from_this
// needs the texture to be owned by a shared_ptr, which CreateTexture guarantees by using
// make_shared.
class FakeTexture final : public Texture, public std::enable_shared_from_this<FakeTexture> {
public:
    using Texture::Texture;
    std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) override
    {
        if (level != 0) return nullptr;
        // Each call makes a new surface object. Surfaces from two calls share the texture but are
        // not the same object.
        return std::make_shared<FakeSurface>(desc_, shared_from_this());
    }

protected:
    // No GPU copy exists, so uploads do nothing.
    void Upload(const Rect&, const uint8_t*, int32_t) override {}
};

class FakeVertexBuffer final : public VertexBuffer {
public:
    using VertexBuffer::VertexBuffer;

protected:
    void Upload(uint32_t, uint32_t) override {}
};

} // namespace

FakeDevice::FakeDevice(const PresentParameters& p) : params(p)
{
    MakeBackBuffer();
    ResetStates();
}

void FakeDevice::MakeBackBuffer()
{
    SurfaceDesc d;
    d.format = Format::X8R8G8B8;
    d.usage = kUsageRenderTarget;
    // A back-buffer width or height of 0 becomes 1024 or 768.
    d.width = params.backBufferWidth ? params.backBufferWidth : 1024;
    d.height = params.backBufferHeight ? params.backBufferHeight : 768;
    d.multiSampleType = params.multiSampleType;
    backBuffer_ = std::make_shared<FakeSurface>(d, nullptr);
    // Reset calls this too, so the old depth surface is dropped even when the new parameters ask
    // for none.
    autoDepth_.reset();
    if (params.enableAutoDepthStencil) {
        d.format = params.autoDepthStencilFormat;
        d.usage = kUsageDepthStencil;
        autoDepth_ = std::make_shared<FakeSurface>(d, nullptr);
    }
}

void FakeDevice::Log(const char* name, uint32_t a, uint32_t b, uint32_t c)
{
    // At 2^20 entries the log is emptied wholesale. A test counting across that point sees only
    // the newer calls.
    if (calls.size() >= (1u << 20)) calls.clear();  // keep a long run bounded
    calls.push_back(FakeCall{name, a, b, c});
}

std::vector<FakeCall> FakeDevice::CallsNamed(const std::string& name) const
{
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::shared_ptr<Texture> FakeDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t, uint32_t usage,
                                                   Format format, Pool pool)
{
    Log("CreateTexture", width, height, static_cast<uint32_t>(pool));
    // The call is logged even when the size is refused. The limit is 16384 on each side.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
    auto t = std::make_shared<FakeTexture>(TextureDesc(width, height, usage, format, pool));
    // Expired entries are pruned on each creation, so made_ grows only with textures still alive.
    std::erase_if(made_, [](const std::weak_ptr<Texture>& w) { return w.expired(); });
    made_.push_back(t);
    return t;
}

// Counts textures still owned somewhere, which lets a test check that none outlive their users.
size_t FakeDevice::LiveTextures() const
{
    return static_cast<size_t>(
        std::count_if(made_.begin(), made_.end(), [](const std::weak_ptr<Texture>& w) { return !w.expired(); }));
}

std::shared_ptr<Surface> FakeDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                               uint32_t multiSample, uint32_t quality, bool)
{
    Log("CreateDepthStencilSurface", width, height, static_cast<uint32_t>(format));
    if (width == 0 || height == 0) return nullptr;
    return std::make_shared<FakeSurface>(DepthStencilDesc(width, height, format, multiSample, quality), nullptr);
}

std::shared_ptr<VertexBuffer> FakeDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, Pool)
{
    Log("CreateVertexBuffer", length, fvf);
    if (length == 0) return nullptr;
    return std::make_shared<FakeVertexBuffer>(length, fvf);
}

std::shared_ptr<PixelShader> FakeDevice::CreatePixelShader(const ShaderCode& code)
{
    Log("CreatePixelShader", static_cast<uint32_t>(code.effect));
    // A shader fails when its effect is listed in brokenShaders or when its text is empty.
    if (brokenShaders.count(code.effect) || code.text.empty()) return nullptr;
    return std::make_shared<PixelShader>(code.effect);
}

HRESULT FakeDevice::SetRenderState(uint32_t state, uint32_t value)
{
    Log("SetRenderState", state, value);
    return Device::SetRenderState(state, value);
}

HRESULT FakeDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    Log("SetTextureStageState", stage, type, value);
    return Device::SetTextureStageState(stage, type, value);
}

HRESULT FakeDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    Log("SetSamplerState", sampler, type, value);
    return Device::SetSamplerState(sampler, type, value);
}

HRESULT FakeDevice::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture)
{
    Log("SetTexture", stage, texture ? 1u : 0u);
    return Device::SetTexture(stage, texture);
}

HRESULT FakeDevice::SetTransform(uint32_t type, const Matrix& m)
{
    Log("SetTransform", type);
    return Device::SetTransform(type, m);
}

HRESULT FakeDevice::SetFVF(uint32_t fvf)
{
    Log("SetFVF", fvf);
    return Device::SetFVF(fvf);
}

HRESULT FakeDevice::SetPixelShader(const std::shared_ptr<PixelShader>& shader)
{
    // Logged as effect + 1, so that 0 means no shader.
    Log("SetPixelShader", shader ? static_cast<uint32_t>(shader->effect) + 1 : 0u);
    return Device::SetPixelShader(shader);
}

HRESULT FakeDevice::SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface)
{
    Log("SetRenderTarget", index, surface ? surface->GetDesc().width : 0u, surface ? surface->GetDesc().height : 0u);
    return Device::SetRenderTarget(index, surface);
}

HRESULT FakeDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface)
{
    Log("SetDepthStencilSurface", surface ? surface->GetDesc().width : 0u);
    return Device::SetDepthStencilSurface(surface);
}

HRESULT FakeDevice::SetViewport(const Viewport& vp)
{
    Log("SetViewport", vp.width, vp.height);
    return Device::SetViewport(vp);
}

HRESULT FakeDevice::Clear(uint32_t flags, uint32_t argb, float, uint32_t)
{
    // Logs the current target's width, or 0 without one. Clearing with no render target fails.
    Log("Clear", flags, argb, state_.renderTarget ? state_.renderTarget->GetDesc().width : 0u);
    return state_.renderTarget ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT FakeDevice::BeginScene()
{
    Log("BeginScene");
    if (failBeginScene) return D3DERR_INVALIDCALL;
    return Device::BeginScene();
}

HRESULT FakeDevice::EndScene()
{
    Log("EndScene");
    return Device::EndScene();
}

HRESULT FakeDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count)
{
    Log("DrawPrimitive", type, startVertex, count);
    // Drawing fails when no vertex stream is bound.
    if (!stream_) return D3DERR_INVALIDCALL;
    FakeDraw d;
    d.stream = stream_.get();
    d.stride = streamStride_;
    d.fvf = state_.fvf;
    d.texture0 = state_.textures[0].get();
    d.texture1 = state_.textures[1].get();
    d.target = state_.renderTarget.get();
    d.effect = state_.pixelShader ? static_cast<int32_t>(state_.pixelShader->effect) : -1;
    d.world = state_.world;
    d.view = state_.view;
    d.projection = state_.projection;
    // The vertex bytes are copied, so later writes to the buffer leave the record unchanged. The
    // texture, stream and target pointers are not owning and can dangle once those objects are
    // freed.
    d.vertices.assign(stream_->Bytes(), stream_->Bytes() + stream_->Length());
    d.constants = state_.pixelConstants;
    d.cull = state_.renderStates[RS_CULLMODE];
    d.blend = state_.renderStates[RS_ALPHABLENDENABLE];
    d.zwrite = state_.renderStates[RS_ZWRITEENABLE];
    d.alphaTest = state_.renderStates[RS_ALPHATESTENABLE];
    // At 65536 records the list is emptied before the new one is added.
    if (draws.size() >= (1u << 16)) draws.clear();
    draws.push_back(std::move(d));
    return S_OK;
}

HRESULT FakeDevice::Present(const Rect* source, const Rect* dest)
{
    Log("Present");
    // lost stays set, so once failPresent trips it, Present keeps failing until Reset succeeds,
    // even after failPresent is cleared.
    if (failPresent || lost) {
        lost = true;
        return D3DERR_DEVICELOST;
    }
    presents.emplace_back(source ? *source : Rect{}, dest ? *dest : Rect{});
    return S_OK;
}

HRESULT FakeDevice::TestCooperativeLevel()
{
    if (!lost) return S_OK;
    // While lost, the result is DEVICELOST as long as failPresent holds, and DEVICENOTRESET once
    // it is cleared, meaning Reset will now succeed.
    return failPresent ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
}

HRESULT FakeDevice::Reset(PresentParameters& p)
{
    Log("Reset", p.backBufferWidth, p.backBufferHeight);
    // Reset fails while failPresent is set. Otherwise it adopts the new parameters, rebuilds the
    // back buffer and depth surface, and resets states.
    if (failPresent) return D3DERR_DEVICELOST;
    params = p;
    ++resets;
    lost = false;
    MakeBackBuffer();
    ResetStates();
    return S_OK;
}

HRESULT FakeDevice::GetRenderTargetData(Surface* target, Surface* dest)
{
    Log("GetRenderTargetData");
    // Only the arguments are checked; no pixels are copied.
    if (!target || !dest) return D3DERR_INVALIDCALL;
    return S_OK;
}

HRESULT FakeDevice::StretchRect(Surface*, const Rect*, Surface*, const Rect*, uint32_t filter)
{
    Log("StretchRect", filter);
    return S_OK;
}

// --- FakeDirect3D ------------------------------------------------------------

HRESULT FakeDirect3D::GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier& out)
{
    if (adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    out = adapters[adapter];
    return S_OK;
}

HRESULT FakeDirect3D::GetAdapterDisplayMode(uint32_t, DisplayMode& out)
{
    if (displayModeFails) return D3DERR_INVALIDCALL;
    // Always a fixed 1280x1024 mode at 60 Hz.
    out = DisplayMode{1280, 1024, 60, Format::X8R8G8B8};
    return S_OK;
}

HRESULT FakeDirect3D::CheckDeviceMultiSampleType(uint32_t, DeviceType, Format, bool, uint32_t multiSample,
                                                 uint32_t* qualityLevels)
{
    if (!multiSampleTypes.count(multiSample)) return D3DERR_INVALIDCALL;
    // Supported types always report two quality levels.
    if (qualityLevels) *qualityLevels = 2;
    return S_OK;
}

HRESULT FakeDirect3D::CheckDeviceFormat(uint32_t, DeviceType, Format, uint32_t usage, ResourceType, Format format)
{
    // Only depth-stencil usage is checked against depthFormats. Every other format check succeeds.
    if (usage & kUsageDepthStencil) return depthFormats.count(format) ? S_OK : D3DERR_INVALIDCALL;
    return S_OK;
}

HRESULT FakeDirect3D::GetDeviceCaps(uint32_t, DeviceType type, Caps& out)
{
    capsAsked.push_back(type);
    out = caps;
    return S_OK;
}

HRESULT FakeDirect3D::CreateDevice(uint32_t, DeviceType type, plat::GameSurface*, uint32_t behaviour,
                                   PresentParameters& p, std::unique_ptr<Device>& out)
{
    creations.emplace_back(type, behaviour);
    out.reset();
    // A refused type and behaviour pair is still recorded in creations before failing.
    if (refused.count({type, behaviour})) return D3DERR_INVALIDCALL;
    auto device = std::make_unique<FakeDevice>(p);
    // These values are copied at creation, so later changes on FakeDirect3D do not reach devices
    // already made.
    device->availableTextureMem = availableTextureMem;
    device->brokenShaders = brokenShaders;
    // lastDevice does not own the device; out does, and the pointer dangles once out's owner frees
    // it.
    lastDevice = device.get();
    out = std::move(device);
    return S_OK;
}

} // namespace gfx
