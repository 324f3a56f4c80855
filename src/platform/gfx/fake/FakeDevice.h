/*
 * Both classes keep their state in public fields, so a caller can set up answers and failures
 * before a call and read what happened after it. FakeDirect3D's fields hold the adapters, the
 * refused device combinations, the supported multisample types, depth formats and caps, and also
 * the vectors of creation attempts and caps queries. FakeDevice keeps its log in calls, draws and
 * presents. ClearLog empties these between phases. Switches such as failPresent, failBeginScene
 * and lost are plain booleans that can be flipped between calls.
 */
#pragma once
// A device that draws nothing: it keeps the states like any device, holds
// texels and vertices in memory, and records the calls and every draw with
// what was bound for it. FakeDirect3D answers set-up questions as told.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Device.h"

namespace gfx {

// One logged call: its name and up to three numeric arguments; arguments that are not given stay
// 0, matching Log's defaults.
struct FakeCall {
    std::string name;
    uint32_t a = 0, b = 0, c = 0;
};

// A snapshot of the bound state at one draw; the pointers own nothing and are only usable while
// the objects they point to live.
struct FakeDraw {
    const VertexBuffer* stream = nullptr;
    uint32_t stride = 0;
    uint32_t fvf = 0;
    const Texture* texture0 = nullptr;
    const Texture* texture1 = nullptr;
    const Surface* target = nullptr;
    int32_t effect = -1;  // PixelEffect, -1 none
    Matrix world, view, projection;
    std::vector<uint8_t> vertices;  // the stream's bytes at the draw
    // Value-initialised, so unset pixel constants read as all-zero vectors.
    std::array<Vec4, kPixelConstants> constants{};
    uint32_t cull = 0, blend = 0, zwrite = 0, alphaTest = 0;
};

class FakeDevice final : public Device {
public:
    explicit FakeDevice(const PresentParameters& params);

    std::shared_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           Format format, Pool pool) override;
    std::shared_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                       uint32_t multiSample, uint32_t quality, bool discard) override;
    std::shared_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                     Pool pool) override;
    std::shared_ptr<PixelShader> CreatePixelShader(const ShaderCode& code) override;

    HRESULT SetRenderState(uint32_t state, uint32_t value) override;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    HRESULT SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture) override;
    HRESULT SetTransform(uint32_t type, const Matrix& m) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT SetPixelShader(const std::shared_ptr<PixelShader>& shader) override;
    HRESULT SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface) override;
    HRESULT SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) override;
    HRESULT SetViewport(const Viewport& vp) override;

    HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) override;
    HRESULT Present(const Rect* source, const Rect* dest) override;
    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(PresentParameters& params) override;
    HRESULT GetRenderTargetData(Surface* target, Surface* dest) override;
    HRESULT StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                        uint32_t filter) override;
    // Returns the field as it stands, so a caller can change the reported memory between calls.
    uint32_t GetAvailableTextureMem() override { return availableTextureMem; }

    // Calls named so, in order.
    std::vector<FakeCall> CallsNamed(const std::string& name) const;
    // Textures made here that are still alive.
    size_t LiveTextures() const;
    // Only the three log vectors are emptied; params, resets, failure flags and the record of made
    // textures are kept.
    void ClearLog()
    {
        calls.clear();
        draws.clear();
        presents.clear();
    }

    std::vector<FakeCall> calls;
    std::vector<FakeDraw> draws;
    std::vector<std::pair<Rect, Rect>> presents;
    PresentParameters params;
    int resets = 0;
    bool failPresent = false;   // the next presents fail and lose the device
    bool lost = false;
    bool failBeginScene = false;
    // 512 << 20 is 536870912 bytes, that is 512 MiB.
    uint32_t availableTextureMem = 512u << 20;
    // A set, so each effect appears at most once however often it is inserted.
    std::set<PixelEffect> brokenShaders;

private:
    void Log(const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
    // Weak pointers do not keep a texture alive, so textures released elsewhere expire here
    // instead of leaking.
    std::vector<std::weak_ptr<Texture>> made_;
    void MakeBackBuffer();
};

class FakeDirect3D final : public Direct3D {
public:
    // With the default adapters vector this is 1; adding or removing entries changes the count
    // directly.
    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(adapters.size()); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier& out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format format, bool windowed,
                                       uint32_t multiSample, uint32_t* qualityLevels) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                              ResourceType resource, Format format) override;
    HRESULT GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& out) override;
    HRESULT CreateDevice(uint32_t adapter, DeviceType type, plat::GameSurface* focus, uint32_t behaviour,
                         PresentParameters& params, std::unique_ptr<Device>& out) override;

    std::vector<AdapterIdentifier> adapters{AdapterIdentifier{"Fake adapter", "fake.drv", 0x0001000200030004ull,
                                                              0x10DE}};
    bool displayModeFails = false;
    std::set<uint32_t> multiSampleTypes{2, 4};  // supported, with 2 quality levels each
    std::set<Format> depthFormats{Format::D32, Format::D24X8, Format::D16};
    Caps caps{0, FILTERCAPS_MAGFPOINT | FILTERCAPS_MAGFLINEAR | FILTERCAPS_MAGFANISOTROPIC, 8192, 8192,
              ShaderVersion(3, 0), ShaderVersion(3, 0)};
    // Combinations of (device type, behaviour) that CreateDevice refuses.
    std::set<std::pair<DeviceType, uint32_t>> refused;
    // Filled independently of refused, so refused attempts can be counted too.
    std::vector<std::pair<DeviceType, uint32_t>> creations;  // every attempt
    std::vector<DeviceType> capsAsked;
    uint32_t availableTextureMem = 512u << 20;
    // Effects whose shader the devices made here cannot build.
    std::set<PixelEffect> brokenShaders;
    // A raw pointer with no ownership: devices leave CreateDevice through a unique_ptr owned by
    // the caller.
    FakeDevice* lastDevice = nullptr;
};

} // namespace gfx
