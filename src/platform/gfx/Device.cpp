#include "platform/gfx/Device.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/sys/Clock.h"

namespace gfx {

uint32_t VertexSize(uint32_t fvf)
{
    uint32_t n = (fvf & FVF_XYZRHW) ? 16 : (fvf & FVF_XYZ) ? 12 : 0;
    if (fvf & FVF_NORMAL) n += 12;
    if (fvf & FVF_DIFFUSE) n += 4;
    if (fvf & FVF_SPECULAR) n += 4;
    n += 8 * ((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    return n;
}

HRESULT Surface::LockRect(LockedRect&, const Rect*, uint32_t) { return D3DERR_INVALIDCALL; }
HRESULT Surface::UnlockRect() { return D3DERR_INVALIDCALL; }

// --- Texture --------------------------------------------------------------

namespace {
std::atomic<uint64_t> g_textureSerials{0};
}

Texture::Texture(const SurfaceDesc& desc, bool backendKeepsTexels)
    : desc_(desc), backendKeepsTexels_(backendKeepsTexels && desc.pool == Pool::Managed), serial_(++g_textureSerials)
{
    desc_.type = ResourceType::Surface;
    if (Lockable() && !backendKeepsTexels_) texels_.assign(static_cast<size_t>(desc_.width) * desc_.height * 4, 0);
}

void Texture::ReadTexels(uint8_t*) {}

void Texture::TakeCopy()
{
    if (!texels_.empty()) return;
    texels_.assign(static_cast<size_t>(desc_.width) * desc_.height * 4, 0);
    // A texture never written holds zeros, as the fresh copy does.
    if (generation_ != 0) ReadTexels(texels_.data());
    CopyTaken();
}

bool Texture::HoldsCopies() const { return !sent_.empty() || (backendKeepsTexels_ && !texels_.empty()); }

bool Texture::DropCopies()
{
    if (locked_) return !HoldsCopies();
    std::vector<uint8_t>().swap(sent_);
    sentKnown_ = Rect{};
    sentTo_ = 0;
    if (backendKeepsTexels_) std::vector<uint8_t>().swap(texels_);
    return true;
}

Texture::~Texture() = default;

HRESULT Texture::GetLevelDesc(uint32_t level, SurfaceDesc& out) const
{
    if (level != 0) return D3DERR_INVALIDCALL;
    out = desc_;
    return S_OK;
}

static bool ClipToSize(const Rect* in, uint32_t w, uint32_t h, Rect& out)
{
    out = in ? *in : Rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return out.left >= 0 && out.top >= 0 && out.left <= out.right && out.top <= out.bottom &&
           out.right <= static_cast<int32_t>(w) && out.bottom <= static_cast<int32_t>(h);
}

HRESULT Texture::LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t)
{
    out = LockedRect{};
    if (level != 0 || !Lockable() || locked_) return D3DERR_INVALIDCALL;
    Rect r;
    if (!ClipToSize(rect, desc_.width, desc_.height, r)) return D3DERR_INVALIDCALL;
    TakeCopy();
    out.pitch = static_cast<int32_t>(desc_.width * 4);
    out.bits = texels_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4;
    locked_ = true;
    lockRect_ = r;
    lastUse_ = plat::sys::GetTickCount();
    if (dirty_.right <= dirty_.left || dirty_.bottom <= dirty_.top) {
        dirty_ = r;
    } else {
        dirty_ = Rect{std::min(dirty_.left, r.left), std::min(dirty_.top, r.top), std::max(dirty_.right, r.right),
                      std::max(dirty_.bottom, r.bottom)};
    }
    return S_OK;
}

HRESULT Texture::UnlockRect(uint32_t level)
{
    if (level != 0 || !locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    const Rect& r = lockRect_;
    if (r.right > r.left && r.bottom > r.top) {
        Upload(r, texels_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4,
               static_cast<int32_t>(desc_.width * 4));
        MarkChanged(r);
    }
    return S_OK;
}

HRESULT Texture::WriteTexels(const Rect& r, const uint8_t* rows, int32_t pitch)
{
    Rect c;
    if (!ClipToSize(&r, desc_.width, desc_.height, c) || locked_) return D3DERR_INVALIDCALL;
    const size_t rowBytes = static_cast<size_t>(c.right - c.left) * 4;
    lastUse_ = plat::sys::GetTickCount();
    if (!texels_.empty()) {
        for (int32_t y = c.top; y < c.bottom; ++y)
            std::memcpy(texels_.data() + (static_cast<size_t>(y) * desc_.width + c.left) * 4,
                        rows + static_cast<ptrdiff_t>(y - c.top) * pitch, rowBytes);
    }
    if (rowBytes && c.bottom > c.top) {
        Upload(c, rows, pitch);
        MarkChanged(c);
    }
    return S_OK;
}

void Texture::MarkChanged(const Rect& r)
{
    ++generation_;
    changes_[generation_ % kChangesKept] = r;
}

Rect Texture::ChangedSince(uint64_t since) const
{
    if (since >= generation_) return Rect{};
    if (generation_ - since > kChangesKept)
        return Rect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
    Rect r;
    for (uint64_t g = since + 1; g <= generation_; ++g) r = plat::Union(r, changes_[g % kChangesKept]);
    return r;
}

HRESULT Texture::UpdateTo(Texture& destination)
{
    if (!Lockable() || locked_ || destination.desc_.width != desc_.width || destination.desc_.height != desc_.height)
        return D3DERR_INVALIDCALL;
    Rect r = dirty_;
    dirty_ = Rect{};
    if (r.right <= r.left || r.bottom <= r.top) return S_OK;
    lastUse_ = plat::sys::GetTickCount();
    TakeCopy();
    const bool sameDestination = sentTo_ == destination.Serial() && sentGeneration_ == destination.Generation();
    if (sameDestination && Union(sentKnown_, r) == sentKnown_) {
        r = NarrowToChanged(r);
        if (r.IsEmpty()) return S_OK;
    } else {
        // What goes now is known from now on.
        if (sent_.empty()) CopyTaken();
        sent_.resize(texels_.size());
        const size_t rowBytes = static_cast<size_t>(r.Width()) * 4;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const size_t at = (static_cast<size_t>(y) * desc_.width + r.left) * 4;
            std::memcpy(sent_.data() + at, texels_.data() + at, rowBytes);
        }
        if (!sameDestination || Union(r, sentKnown_) == r) sentKnown_ = r;
    }
    const HRESULT hr = destination.WriteTexels(
        r, texels_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4, static_cast<int32_t>(desc_.width * 4));
    sentTo_ = Succeeded(hr) ? destination.Serial() : 0;
    sentGeneration_ = destination.Generation();
    return hr;
}

Rect Texture::NarrowToChanged(const Rect& r)
{
    const size_t pitch = static_cast<size_t>(desc_.width) * 4;
    Rect changed;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const size_t row = static_cast<size_t>(y) * pitch;
        const uint8_t* now = texels_.data() + row;
        uint8_t* was = sent_.data() + row;
        const size_t from = static_cast<size_t>(r.left) * 4, to = static_cast<size_t>(r.right) * 4;
        if (std::memcmp(now + from, was + from, to - from) == 0) continue;
        size_t first = from, last = to;
        while (std::memcmp(now + first, was + first, 4) == 0) first += 4;
        while (std::memcmp(now + last - 4, was + last - 4, 4) == 0) last -= 4;
        std::memcpy(was + first, now + first, last - first);
        changed = Union(changed, Rect{static_cast<int32_t>(first / 4), y, static_cast<int32_t>(last / 4), y + 1});
    }
    return changed;
}

// --- VertexBuffer ---------------------------------------------------------

HRESULT VertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t)
{
    if (!data || locked_) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset == 0 && size == 0) size = Length();
    if (offset > Length() || size > Length() - offset) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    ++lockCount_;
    return S_OK;
}

HRESULT VertexBuffer::Unlock()
{
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    Upload(lockOffset_, lockSize_);
    return S_OK;
}

// --- A surface in system memory -------------------------------------------

namespace {

class MemorySurface final : public Surface {
public:
    explicit MemorySurface(const SurfaceDesc& d) : desc_(d), bytes_(static_cast<size_t>(d.width) * d.height * 4) {}
    SurfaceDesc GetDesc() const override { return desc_; }
    HRESULT LockRect(LockedRect& out, const Rect* rect, uint32_t) override
    {
        Rect r;
        if (locked_ || !ClipToSize(rect, desc_.width, desc_.height, r)) return D3DERR_INVALIDCALL;
        out.pitch = static_cast<int32_t>(desc_.width * 4);
        out.bits = bytes_.data() + (static_cast<size_t>(r.top) * desc_.width + r.left) * 4;
        locked_ = true;
        return S_OK;
    }
    HRESULT UnlockRect() override
    {
        if (!locked_) return D3DERR_INVALIDCALL;
        locked_ = false;
        return S_OK;
    }

private:
    SurfaceDesc desc_;
    std::vector<uint8_t> bytes_;
    bool locked_ = false;
};

} // namespace

// --- Device ---------------------------------------------------------------

Device::Device() { ResetStates(); }

void Device::ResetStates()
{
    state_.renderStates.fill(0);
    state_.renderStates[RS_ZENABLE] = 1;
    state_.renderStates[RS_ZWRITEENABLE] = 1;
    state_.renderStates[RS_SRCBLEND] = BLEND_ONE;
    state_.renderStates[RS_DESTBLEND] = BLEND_ZERO;
    state_.renderStates[RS_CULLMODE] = CULL_CCW;
    state_.renderStates[RS_ZFUNC] = CMP_LESSEQUAL;
    state_.renderStates[RS_ALPHAFUNC] = CMP_ALWAYS;
    state_.renderStates[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    state_.renderStates[RS_LIGHTING] = 1;
    state_.renderStates[RS_BLENDOP] = 1;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        auto& st = state_.stageStates[s];
        st.fill(0);
        st[TSS_COLOROP] = s == 0 ? TOP_MODULATE : TOP_DISABLE;
        st[TSS_COLORARG1] = TA_TEXTURE;
        st[TSS_COLORARG2] = TA_CURRENT;
        st[TSS_ALPHAOP] = s == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        st[TSS_ALPHAARG1] = TA_TEXTURE;
        st[TSS_ALPHAARG2] = TA_CURRENT;
        st[TSS_TEXCOORDINDEX] = s;
        auto& sm = state_.samplerStates[s];
        sm.fill(0);
        sm[SAMP_ADDRESSU] = ADDRESS_WRAP;
        sm[SAMP_ADDRESSV] = ADDRESS_WRAP;
        sm[SAMP_MAGFILTER] = FILTER_POINT;
        sm[SAMP_MINFILTER] = FILTER_POINT;
        sm[SAMP_MIPFILTER] = FILTER_NONE;
        sm[SAMP_MAXANISOTROPY] = 1;
        state_.textures[s].reset();
    }
    state_.world = state_.view = state_.projection = Matrix{};
    state_.fvf = 0;
    stream_.reset();
    streamOffset_ = streamStride_ = 0;
    state_.pixelShader.reset();
    state_.pixelConstants.fill(Vec4{});
    state_.light = Light{};
    state_.lightEnabled = false;
    state_.material = Material{};
    state_.renderTarget = backBuffer_;
    state_.depthStencil = autoDepth_;
    state_.viewport = Viewport{};
    if (backBuffer_) {
        const SurfaceDesc d = backBuffer_->GetDesc();
        state_.viewport.width = d.width;
        state_.viewport.height = d.height;
    }
    inScene_ = false;
    dirty_ = DIRTY_ALL;
}

std::shared_ptr<Surface> Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool)
{
    if (pool != Pool::SystemMem || width == 0 || height == 0) return nullptr;
    SurfaceDesc d;
    d.format = format;
    d.pool = pool;
    d.width = width;
    d.height = height;
    return std::make_shared<MemorySurface>(d);
}

// --- Device state --------------------------------------------------------

namespace {

// A state of one stage or sampler; null when either number is out of range.
template <typename Grid>
auto* GridSlot(Grid& grid, uint32_t unit, uint32_t type)
{
    return unit < grid.size() && type < grid[unit].size() ? &grid[unit][type] : nullptr;
}

// Stores a state; a change marks its group for the next draw. A state
// outside the table is an invalid call.
template <typename T>
HRESULT Store(T* slot, const T& value, uint32_t& dirty, uint32_t group)
{
    if (!slot) return D3DERR_INVALIDCALL;
    if (*slot != value) {
        *slot = value;
        dirty |= group;
    }
    return S_OK;
}

uint32_t ValueOr0(const uint32_t* slot) { return slot ? *slot : 0; }

} // namespace

HRESULT Device::SetRenderState(uint32_t state, uint32_t value)
{
    return Store(state < kRenderStateCount ? &state_.renderStates[state] : nullptr, value, dirty_, DIRTY_RENDER);
}

HRESULT Device::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    return Store(GridSlot(state_.stageStates, stage, type), value, dirty_, DIRTY_STAGES);
}

uint32_t Device::GetTextureStageState(uint32_t stage, uint32_t type) const
{
    return ValueOr0(GridSlot(state_.stageStates, stage, type));
}

HRESULT Device::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value)
{
    return Store(GridSlot(state_.samplerStates, sampler, type), value, dirty_, DIRTY_SAMPLERS);
}

uint32_t Device::GetSamplerState(uint32_t sampler, uint32_t type) const
{
    return ValueOr0(GridSlot(state_.samplerStates, sampler, type));
}

HRESULT Device::SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture)
{
    return Store(stage < kMaxStages ? &state_.textures[stage] : nullptr, texture, dirty_, DIRTY_TEXTURES);
}

HRESULT Device::SetTransform(uint32_t type, const Matrix& m)
{
    switch (type) {
    case TS_WORLD: state_.world = m; break;
    case TS_VIEW: state_.view = m; break;
    case TS_PROJECTION: state_.projection = m; break;
    default: return D3DERR_INVALIDCALL;
    }
    dirty_ |= DIRTY_TRANSFORMS;
    return S_OK;
}

HRESULT Device::GetTransform(uint32_t type, Matrix& out) const
{
    switch (type) {
    case TS_WORLD: out = state_.world; return S_OK;
    case TS_VIEW: out = state_.view; return S_OK;
    case TS_PROJECTION: out = state_.projection; return S_OK;
    default: return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::SetFVF(uint32_t fvf)
{
    if (state_.fvf != fvf) {
        state_.fvf = fvf;
        dirty_ |= DIRTY_STREAM;
    }
    return S_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& vb, uint32_t offset,
                                uint32_t stride)
{
    if (stream != 0) return D3DERR_INVALIDCALL;
    if (stream_ != vb || streamOffset_ != offset || streamStride_ != stride) {
        stream_ = vb;
        streamOffset_ = offset;
        streamStride_ = stride;
        dirty_ |= DIRTY_STREAM;
    }
    return S_OK;
}

HRESULT Device::SetPixelShader(const std::shared_ptr<PixelShader>& shader)
{
    if (state_.pixelShader != shader) {
        state_.pixelShader = shader;
        dirty_ |= DIRTY_SHADER;
    }
    return S_OK;
}

HRESULT Device::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count4)
{
    if (!values || start >= kPixelConstants || count4 > kPixelConstants - start) return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count4; ++i)
        state_.pixelConstants[start + i] = Vec4{values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]};
    dirty_ |= DIRTY_CONSTANTS;
    return S_OK;
}

HRESULT Device::SetLight(uint32_t index, const Light& light)
{
    if (index != 0) return D3DERR_INVALIDCALL;
    state_.light = light;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::LightEnable(uint32_t index, bool enable)
{
    if (index != 0) return D3DERR_INVALIDCALL;
    state_.lightEnabled = enable;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::SetMaterial(const Material& material)
{
    state_.material = material;
    dirty_ |= DIRTY_LIGHT;
    return S_OK;
}

HRESULT Device::SetViewport(const Viewport& vp)
{
    state_.viewport = vp;
    dirty_ |= DIRTY_VIEWPORT;
    return S_OK;
}

HRESULT Device::GetViewport(Viewport& out) const
{
    out = state_.viewport;
    return S_OK;
}

HRESULT Device::GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& out)
{
    out.reset();
    if (index != 0 || !state_.renderTarget) return D3DERR_INVALIDCALL;
    out = state_.renderTarget;
    return S_OK;
}

HRESULT Device::SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface)
{
    if (index != 0 || !surface || !(surface->GetDesc().usage & kUsageRenderTarget)) return D3DERR_INVALIDCALL;
    state_.renderTarget = surface;
    const SurfaceDesc d = surface->GetDesc();
    state_.viewport = Viewport{0, 0, d.width, d.height, 0.f, 1.f};
    dirty_ |= DIRTY_TARGETS | DIRTY_VIEWPORT;
    return S_OK;
}

HRESULT Device::GetDepthStencilSurface(std::shared_ptr<Surface>& out)
{
    out = state_.depthStencil;
    return state_.depthStencil ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface)
{
    if (surface && !(surface->GetDesc().usage & kUsageDepthStencil)) return D3DERR_INVALIDCALL;
    state_.depthStencil = surface;
    dirty_ |= DIRTY_TARGETS;
    return S_OK;
}

HRESULT Device::GetBackBuffer(std::shared_ptr<Surface>& out)
{
    out = backBuffer_;
    return backBuffer_ ? S_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::BeginScene()
{
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return S_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return S_OK;
}

SurfaceDesc Device::TextureDesc(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool)
{
    SurfaceDesc d;
    d.format = format;
    d.usage = usage & kUsageRenderTarget;
    d.pool = pool;
    d.width = width;
    d.height = height;
    return d;
}

SurfaceDesc Device::DepthStencilDesc(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                     uint32_t quality)
{
    SurfaceDesc d;
    d.format = format;
    d.usage = kUsageDepthStencil;
    d.width = width;
    d.height = height;
    d.multiSampleType = multiSample;
    d.multiSampleQuality = quality;
    return d;
}

Rect Device::FullRect(const Surface& s)
{
    const SurfaceDesc d = s.GetDesc();
    return Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
}

} // namespace gfx
