#pragma once
// The graphics device the renderer draws through: textures in formats and
// pools, render targets with depth, three vertex layouts, transforms, render,
// stage and sampler states, four pixel effects, clear, present with source
// and destination rectangles, viewport, surface read-back and a lost state.
//
// Conventions: row-vector matrices, left-handed view, depth 0 to 1, pixel
// centres on whole screen coordinates, texels in memory as blue, green, red,
// alpha, rows from the top, the border colour transparent black. The state
// numbers below are the ones the drawing code was written against.
//
// Device keeps the state that was set; its backends draw with it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/Results.h"

namespace plat {
class GameSurface;
}

namespace gfx {

inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    D32 = 71,
    D24X8 = 77,
    D16 = 80,
};

enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

inline constexpr uint32_t kUsageRenderTarget = 0x1;
inline constexpr uint32_t kUsageDepthStencil = 0x2;

inline constexpr uint32_t kLockDiscard = 0x2000;

enum class ResourceType : uint32_t { Surface = 1, Texture = 3 };

enum class DeviceType : uint32_t { Hal = 1, Ref = 2 };
inline constexpr uint32_t kCreatePureDevice = 0x10;
inline constexpr uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kCreateHardwareVertexProcessing = 0x40;
inline constexpr uint32_t kCreateMixedVertexProcessing = 0x80;

// Render states.
enum RenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_TEXTUREFACTOR = 60,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_BLENDOP = 171,
};
inline constexpr uint32_t kRenderStateCount = 256;

enum Cull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum Cmp : uint32_t {
    CMP_NEVER = 1, CMP_LESS, CMP_EQUAL, CMP_LESSEQUAL, CMP_GREATER, CMP_NOTEQUAL, CMP_GREATEREQUAL, CMP_ALWAYS
};
enum Blend : uint32_t {
    BLEND_ZERO = 1, BLEND_ONE, BLEND_SRCCOLOR, BLEND_INVSRCCOLOR, BLEND_SRCALPHA, BLEND_INVSRCALPHA,
    BLEND_DESTALPHA, BLEND_INVDESTALPHA, BLEND_DESTCOLOR, BLEND_INVDESTCOLOR
};

// Texture stage states and their values.
enum StageState : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_TEXTURETRANSFORMFLAGS = 24,
};
inline constexpr uint32_t kStageStateCount = 33;
enum TextureOp : uint32_t {
    TOP_DISABLE = 1, TOP_SELECTARG1, TOP_SELECTARG2, TOP_MODULATE, TOP_MODULATE2X, TOP_MODULATE4X, TOP_ADD,
    TOP_BLENDDIFFUSEALPHA = 12, TOP_BLENDTEXTUREALPHA = 13
};
enum TextureArg : uint32_t { TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3, TA_SPECULAR = 4 };

// Sampler states and their values.
enum SamplerState : uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MAXANISOTROPY = 10,
};
inline constexpr uint32_t kSamplerStateCount = 14;
enum Address : uint32_t { ADDRESS_WRAP = 1, ADDRESS_MIRROR, ADDRESS_CLAMP, ADDRESS_BORDER };
enum Filter : uint32_t {
    FILTER_NONE = 0, FILTER_POINT = 1, FILTER_LINEAR = 2, FILTER_ANISOTROPIC = 3, FILTER_GAUSSIANQUAD = 7
};

enum TransformType : uint32_t { TS_VIEW = 2, TS_PROJECTION = 3, TS_WORLD = 256 };

// Vertex layouts (bit sets).
inline constexpr uint32_t FVF_XYZ = 0x002;
inline constexpr uint32_t FVF_XYZRHW = 0x004;
inline constexpr uint32_t FVF_NORMAL = 0x010;
inline constexpr uint32_t FVF_DIFFUSE = 0x040;
inline constexpr uint32_t FVF_SPECULAR = 0x080;
inline constexpr uint32_t FVF_TEXCOUNT_SHIFT = 8;
inline constexpr uint32_t FVF_TEXCOUNT_MASK = 0xF00;
// Bytes of one vertex of the layout.
uint32_t VertexSize(uint32_t fvf);

enum PrimitiveType : uint32_t { PT_TRIANGLESTRIP = 5 };

inline constexpr uint32_t CLEAR_TARGET = 1;
inline constexpr uint32_t CLEAR_ZBUFFER = 2;
inline constexpr uint32_t CLEAR_STENCIL = 4;

// Capability bits.
inline constexpr uint32_t TEXTURECAPS_POW2 = 0x2;
inline constexpr uint32_t TEXTURECAPS_SQUAREONLY = 0x20;
inline constexpr uint32_t FILTERCAPS_MAGFPOINT = 0x01000000;
inline constexpr uint32_t FILTERCAPS_MAGFLINEAR = 0x02000000;
inline constexpr uint32_t FILTERCAPS_MAGFANISOTROPIC = 0x04000000;
inline constexpr uint32_t FILTERCAPS_MAGFGAUSSIANQUAD = 0x10000000;
inline constexpr uint32_t ShaderVersion(uint32_t major, uint32_t minor) { return (major << 8) | minor; }

using plat::Rect;

struct SurfaceDesc {
    Format format = Format::Unknown;
    ResourceType type = ResourceType::Surface;
    uint32_t usage = 0;
    Pool pool = Pool::Default;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct LockedRect {
    int32_t pitch = 0;
    uint8_t* bits = nullptr;
};

struct Caps {
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t vertexShaderVersion = 0;  // ShaderVersion(major, minor)
    uint32_t pixelShaderVersion = 0;
};

struct AdapterIdentifier {
    std::string description;
    std::string driver;
    uint64_t driverVersion = 0;  // four 16-bit words, most significant first
    uint32_t vendorId = 0;
};

struct DisplayMode {
    uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = Format::X8R8G8B8;
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;  // 0: the surface's size
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = Format::Unknown;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = 0;
    plat::GameSurface* deviceWindow = nullptr;
    int32_t windowed = 0;
    int32_t enableAutoDepthStencil = 0;
    Format autoDepthStencilFormat = Format::Unknown;
    uint32_t presentationInterval = 0;
};
inline constexpr uint32_t SWAPEFFECT_DISCARD = 1;
inline constexpr uint32_t PRESENT_INTERVAL_ONE = 1;

struct Color4 {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    bool operator==(const Color4&) const = default;
};

inline constexpr uint32_t LIGHT_DIRECTIONAL = 3;
struct Light {
    uint32_t type = 0;
    Color4 diffuse, specular, ambient;
    Vec3 position, direction;
    float range = 0.f, falloff = 0.f;
    float attenuation0 = 0.f, attenuation1 = 0.f, attenuation2 = 0.f;
    float theta = 0.f, phi = 0.f;
    bool operator==(const Light&) const = default;
};

struct Material {
    Color4 diffuse, ambient, specular, emissive;
    float power = 0.f;
    bool operator==(const Material&) const = default;
};

// A two-dimensional picture the device can draw into or read from: a
// texture's level, the back buffer, a depth buffer or a system-memory copy.
class Surface {
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc GetDesc() const = 0;
    // Only system-memory surfaces and levels of lockable textures lock.
    virtual HRESULT LockRect(LockedRect& out, const Rect* rect, uint32_t flags);
    virtual HRESULT UnlockRect();
};

// Bytes that start as zeros. A large buffer is mapped straight from the
// system: its pages take memory only once used, so a texture of which only
// part is ever drawn into (the text surface) costs about that part, and the
// memory goes back to the system when the buffer is let go (a copy dropped
// after use), where the heap may keep it.
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    ~ZeroedBytes() { Reset(); }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    // n zero bytes in place of what was held.
    void Assign(size_t n);
    void Reset();
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

// A texture with one level. Managed and system-memory textures lock, and a
// lock returns the current texels; a default-pool texture does not lock.
// A system-memory texture's texels live in memory only. A managed texture
// keeps a copy in memory too, unless its backend holds its texels and can
// read them back: then the copy is made at a lock and may be let go again
// while the texture goes unlocked (DropCopies).
class Texture {
public:
    // backendKeepsTexels: the backend holds the texels of a managed texture
    // and reads them back (ReadTexels).
    explicit Texture(const SurfaceDesc& desc, bool backendKeepsTexels = false);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const SurfaceDesc& Desc() const { return desc_; }
    HRESULT GetLevelDesc(uint32_t level, SurfaceDesc& out) const;
    uint32_t GetLevelCount() const { return 1; }
    HRESULT LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags);
    HRESULT UnlockRect(uint32_t level);
    void SetAutoGenFilterType(uint32_t) {}
    bool Lockable() const { return desc_.pool != Pool::Default; }

    // Writes texels of the rectangle from rows of pitch bytes, in any pool.
    // `opaque`: the caller knows that every texel's alpha is 255 (a movie's
    // frames), which spares looking at them.
    HRESULT WriteTexels(const Rect& r, const uint8_t* rows, int32_t pitch, bool opaque = false);
    // Copies the area locked since the last update of a lockable texture of
    // the same size into destination (the device's update of a default-pool
    // texture from a system-memory one).
    HRESULT UpdateTo(Texture& destination);
    // The level-0 surface; it keeps the texture alive.
    virtual std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) = 0;

    // Every change of the texels counts one generation. The rectangles of
    // the last few changes are kept, so that a frame drawn with an older
    // generation can tell which texels differ since.
    uint64_t Generation() const { return generation_; }
    // A number no other texture of this run has.
    uint64_t Serial() const { return serial_; }
    // The texels changed after generation `since`: all of them when that
    // lies further back than what is kept, none when nothing changed.
    Rect ChangedSince(uint64_t since) const;
    // Counts a change of the rectangle (an upload, or drawing into a
    // render target).
    void MarkChanged(const Rect& r);
    // Counts a change drawn by the device (its texels unseen here).
    void MarkDrawn(const Rect& r);
    // Whether every texel of the outermost rows and columns is known to be
    // transparent (alpha 0 in a texture that has alpha).
    bool BorderTransparent() const;
    // Whether every texel is known to be opaque (alpha 255): the last write
    // of the whole texture said so, and each write since kept it.
    bool Opaque() const { return opaque_; }

    // Whether the texture holds memory that DropCopies can let go: the copy
    // of a managed texture whose backend keeps the texels.
    bool HoldsCopies() const;
    // Lets go of that memory unless the texture is locked; true when
    // nothing droppable is left.
    bool DropCopies();
    // The tick count (milliseconds) of the last lock, write or update.
    uint32_t LastUse() const { return lastUse_; }

protected:
    // The backend takes changed texels of the rectangle.
    virtual void Upload(const Rect& r, const uint8_t* rows, int32_t pitch) = 0;
    // The backend copies all texels into out (rows of width * 4 bytes, top
    // first); only asked of a texture made with backendKeepsTexels.
    virtual void ReadTexels(uint8_t* out);
    // Told when the texture takes memory that DropCopies can let go.
    virtual void CopyTaken() {}

    SurfaceDesc desc_;
    ZeroedBytes texels_;  // width * 4 bytes a row, when lockable
    bool locked_ = false;
    Rect lockRect_;
    // The union of the areas locked since the last UpdateTo.
    Rect dirty_;

private:
    // What the last UpdateTo left in its destination, as one hash a tile
    // of texels (64 x 16), where known: a lock covers more
    // than it changes (the text engines lock the whole screen for one
    // character), and only the tiles that differ need to go. Kept for one
    // destination as it was left.
    std::vector<uint64_t> sentTiles_;
    std::vector<bool> sentKnown_;
    uint64_t sentTo_ = 0, sentGeneration_ = 0;
    // Makes the memory copy of the texels when there is none.
    void TakeCopy();

    const bool backendKeepsTexels_;
    uint32_t lastUse_ = 0;

    // Notes the alpha of the outermost texels that texels written into the
    // rectangle (rows of `pitch` bytes) set.
    void NoteBorder(const Rect& r, const uint8_t* rows, int32_t pitch);
    // One flag a border texel (top row, bottom row, left column, right
    // column) while any is opaque, and how many are.
    std::vector<uint8_t> borderOpaque_;
    uint32_t opaqueBorderTexels_ = 0;
    bool borderKnown_ = true;
    // Notes whether the texture is still wholly opaque after texels written
    // into the rectangle. A part written into a texture not known to be
    // opaque leaves it so unseen.
    void NoteOpaque(const Rect& r, const uint8_t* rows, int32_t pitch, bool known = false);
    bool opaque_ = false;

    static constexpr uint64_t kChangesKept = 8;
    const uint64_t serial_;
    uint64_t generation_ = 0;
    // The change that made generation g is at g % kChangesKept.
    std::array<Rect, kChangesKept> changes_{};
};

class VertexBuffer {
public:
    VertexBuffer(uint32_t length, uint32_t fvf) : bytes_(length), fvf_(fvf) {}
    virtual ~VertexBuffer() = default;
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // offset and size 0 lock the whole buffer.
    HRESULT Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    HRESULT Unlock();
    uint32_t Length() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t Fvf() const { return fvf_; }
    const uint8_t* Bytes() const { return bytes_.data(); }
    uint32_t LockCount() const { return lockCount_; }

protected:
    virtual void Upload(uint32_t offset, uint32_t size) = 0;
    std::vector<uint8_t> bytes_;
    uint32_t fvf_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0;
    uint32_t lockCount_ = 0;
};

// The four pixel effects the renderer uses.
enum class PixelEffect : uint32_t { VertexAlpha = 0, Crossfade = 1, RuleMask = 2, Mosaic = 3 };

class PixelShader {
public:
    explicit PixelShader(PixelEffect e) : effect(e) {}
    virtual ~PixelShader() = default;
    const PixelEffect effect;
};

// The shader text of an effect, as the device builds it.
struct ShaderCode {
    PixelEffect effect = PixelEffect::VertexAlpha;
    std::string text;
};

inline constexpr uint32_t kMaxStages = 8;
inline constexpr uint32_t kShadedStages = 2;  // stages the combiner evaluates
inline constexpr uint32_t kPixelConstants = 8;

// Everything a clear or a draw depends on besides its vertices: what the
// device's setters last set. Textures and targets count by identity.
struct DrawState {
    std::array<uint32_t, kRenderStateCount> renderStates{};
    std::array<std::array<uint32_t, kStageStateCount>, kMaxStages> stageStates{};
    std::array<std::array<uint32_t, kSamplerStateCount>, kMaxStages> samplerStates{};
    std::array<std::shared_ptr<Texture>, kMaxStages> textures;
    Matrix world, view, projection;
    uint32_t fvf = 0;
    std::shared_ptr<PixelShader> pixelShader;
    std::array<Vec4, kPixelConstants> pixelConstants{};
    Light light;
    bool lightEnabled = false;
    Material material;
    Viewport viewport;
    std::shared_ptr<Surface> renderTarget, depthStencil;
    // Two states draw alike when every value is equal and they name the
    // same textures, shader and targets.
    bool operator==(const DrawState&) const = default;
};

class Device {
public:
    Device();
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Resources.
    virtual std::shared_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                                   uint32_t usage, Format format, Pool pool) = 0;
    virtual std::shared_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                               uint32_t multiSample, uint32_t quality,
                                                               bool discard) = 0;
    virtual std::shared_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format,
                                                                 Pool pool);
    virtual std::shared_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                             Pool pool) = 0;
    // Null when the text does not build.
    virtual std::shared_ptr<PixelShader> CreatePixelShader(const ShaderCode& code) = 0;

    // States. The backends read them when they draw.
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value);
    uint32_t GetRenderState(uint32_t state) const { return state < kRenderStateCount ? state_.renderStates[state] : 0; }
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    uint32_t GetTextureStageState(uint32_t stage, uint32_t type) const;
    virtual HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, uint32_t type) const;
    virtual HRESULT SetTexture(uint32_t stage, const std::shared_ptr<Texture>& texture);
    Texture* GetTexture(uint32_t stage) const { return stage < kMaxStages ? state_.textures[stage].get() : nullptr; }
    virtual HRESULT SetTransform(uint32_t type, const Matrix& m);
    HRESULT GetTransform(uint32_t type, Matrix& out) const;
    virtual HRESULT SetFVF(uint32_t fvf);
    uint32_t GetFVF() const { return state_.fvf; }
    virtual HRESULT SetStreamSource(uint32_t stream, const std::shared_ptr<VertexBuffer>& vb, uint32_t offset,
                                    uint32_t stride);
    virtual HRESULT SetPixelShader(const std::shared_ptr<PixelShader>& shader);
    PixelShader* GetPixelShader() const { return state_.pixelShader.get(); }
    virtual HRESULT SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count4);
    const std::array<Vec4, kPixelConstants>& PixelConstants() const { return state_.pixelConstants; }
    virtual HRESULT SetLight(uint32_t index, const Light& light);
    virtual HRESULT LightEnable(uint32_t index, bool enable);
    const Light& GetLight() const { return state_.light; }
    bool LightEnabled() const { return state_.lightEnabled; }
    virtual HRESULT SetMaterial(const Material& material);
    virtual HRESULT SetViewport(const Viewport& vp);
    HRESULT GetViewport(Viewport& out) const;

    // Targets. Setting a colour target sets the viewport to all of it.
    virtual HRESULT GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& out);
    virtual HRESULT SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface);
    virtual HRESULT GetDepthStencilSurface(std::shared_ptr<Surface>& out);
    virtual HRESULT SetDepthStencilSurface(const std::shared_ptr<Surface>& surface);
    virtual HRESULT GetBackBuffer(std::shared_ptr<Surface>& out);

    // Frames.
    virtual HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
    virtual HRESULT BeginScene();
    virtual HRESULT EndScene();
    virtual HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // Shows the source rectangle of the back buffer in the destination
    // rectangle of the surface (null: all of it). Fails when the device is
    // lost.
    virtual HRESULT Present(const Rect* source, const Rect* dest) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    // Remakes the back buffer and returns every state to its default.
    virtual HRESULT Reset(PresentParameters& params) = 0;
    // Copies a colour target into a system-memory surface of its size.
    virtual HRESULT GetRenderTargetData(Surface* target, Surface* dest) = 0;
    // Copies (and scales) a rectangle of one colour target into another.
    virtual HRESULT StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                                uint32_t filter) = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;

    // Size of a surface in pixels.
    static Rect FullRect(const Surface& s);

protected:
    void ResetStates();
    // What the backends record of the textures and depth buffers they make.
    static SurfaceDesc TextureDesc(uint32_t width, uint32_t height, uint32_t usage, Format format, Pool pool);
    static SurfaceDesc DepthStencilDesc(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                        uint32_t quality);
    // Each setter marks what changed, so backends apply only that.
    enum Dirty : uint32_t {
        DIRTY_RENDER = 1, DIRTY_STAGES = 2, DIRTY_SAMPLERS = 4, DIRTY_TEXTURES = 8, DIRTY_TRANSFORMS = 16,
        DIRTY_STREAM = 32, DIRTY_SHADER = 64, DIRTY_CONSTANTS = 128, DIRTY_LIGHT = 256, DIRTY_VIEWPORT = 512,
        DIRTY_TARGETS = 1024, DIRTY_ALL = 0xFFFFFFFF
    };
    uint32_t dirty_ = DIRTY_ALL;

    DrawState state_;
    std::shared_ptr<VertexBuffer> stream_;
    uint32_t streamOffset_ = 0, streamStride_ = 0;
    std::shared_ptr<Surface> backBuffer_, autoDepth_;
    bool inScene_ = false;
};

// The "Direct3D object": adapter questions and device creation for one
// surface.
class Direct3D {
public:
    virtual ~Direct3D() = default;
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, AdapterIdentifier& out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, DeviceType type, Format format, bool windowed,
                                               uint32_t multiSample, uint32_t* qualityLevels) = 0;
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                                      ResourceType resource, Format format) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, DeviceType type, Caps& out) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, DeviceType type, plat::GameSurface* focus, uint32_t behaviour,
                                 PresentParameters& params, std::unique_ptr<Device>& out) = 0;
};

// The OpenGL backend on the surface's context; null when no OpenGL 3.3
// context can be made current on it.
std::unique_ptr<Direct3D> CreateGlDirect3D(plat::GameSurface* surface);
// What the backend needs of the system, for messages that say what is
// missing.
const char* GraphicsLibraryName();

// Whether every frame is drawn and shown whole, as it used to be, instead
// of only where it changed, and multisampled throughout when the back
// buffer has samples instead of only where a frame needs it; for comparing
// the two. Taken by each device when it is made.
void DrawWholeFrames(bool on);
bool WholeFramesDrawn();

// True while some OpenGL context is current on this thread (false once the
// window that held it is gone).
bool GlContextCurrent();

// Shader texts of the four effects.
ShaderCode EffectShaderCode(PixelEffect effect);

} // namespace gfx
