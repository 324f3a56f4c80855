// The device on OpenGL 3.3 core. Every target keeps its rows top first, so
// texels, render targets and read-backs share one orientation; the window
// is reached only by Present, which flips while it copies.
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/FrameDamage.h"
#include "platform/gfx/GlShaders.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

namespace gfx {
namespace {

constexpr GLuint kUploadUnit = 15;  // never used for drawing

bool g_wholeFrames = false;

class GlTexture;
class GlDevice;

// The textures that hold memory copies of their texels (Texture::DropCopies),
// so that those left unlocked for a while let them go.
class CopyKeeper {
public:
    void Add(std::weak_ptr<GlTexture> t) { held_.push_back(std::move(t)); }
    // Lets go of the copies of textures unused for idleMs or longer.
    void Trim(uint32_t now, uint32_t idleMs);

private:
    std::vector<std::weak_ptr<GlTexture>> held_;
};

// How a texture finds the device that made it, for as long as that lives,
// and the textures that keep copies.
struct DeviceLink {
    GlDevice* device = nullptr;
    CopyKeeper copies;
};

// A surface the device can draw into or read: a texture's level, a
// renderbuffer (back buffer, depth buffer) or the resolved back buffer.
class GlSurface final : public Surface {
public:
    GlSurface(const SurfaceDesc& d, GLuint renderbuffer) : desc_(d), renderbuffer_(renderbuffer) {}
    GlSurface(const SurfaceDesc& d, std::shared_ptr<GlTexture> texture) : desc_(d), texture_(std::move(texture)) {}
    ~GlSurface() override
    {
        if (renderbuffer_ && GlContextCurrent()) glDeleteRenderbuffers(1, &renderbuffer_);
    }
    SurfaceDesc GetDesc() const override { return desc_; }
    HRESULT LockRect(LockedRect& out, const Rect* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    GLuint Renderbuffer() const { return renderbuffer_; }
    // A depth buffer gets its renderbuffer at its first use (see
    // GlDevice::DepthBufferOf).
    void TakeRenderbuffer(GLuint id) { renderbuffer_ = id; }
    // A depth buffer whose frames were drawn without it: it does not hold
    // the depths they wrote, only what `bound` tells of them.
    bool skippedWrites = false;
    DepthBound bound;
    // The renderbuffer, no longer this surface's to delete.
    GLuint GiveUpRenderbuffer() { return std::exchange(renderbuffer_, 0); }
    GLuint TextureId() const;
    // The texture whose level this is; null for a renderbuffer.
    GlTexture* Texture() const { return texture_.get(); }
    std::weak_ptr<GlTexture> TextureHandle() const { return texture_; }
    bool SameAs(const GlSurface& o) const { return renderbuffer_ == o.renderbuffer_ && TextureId() == o.TextureId(); }

private:
    SurfaceDesc desc_;
    GLuint renderbuffer_ = 0;
    std::shared_ptr<GlTexture> texture_;
};

// What a device of a surface leaves to the next device of that surface.
// The start makes a trial device and then the real one, and a reset makes
// the back buffer anew: the driver would allocate, fill and clear the same
// buffers again, and ask the sample positions again, each time.
struct DeviceCarryOver {
    struct Spare {
        GLenum format;
        uint32_t width, height;
        GLuint id;
    };
    // Renderbuffers of a device that went (single-sampled): taken by the
    // next Reset, and those it does not take are deleted then.
    std::vector<Spare> spares;
    // The sample slack (GlDevice::SampleSlack) for each sample count asked.
    std::map<GLsizei, GLfloat> sampleSlack;

    // The surface's renderbuffer to the spares, when nothing else holds the
    // surface any more.
    void Keep(std::shared_ptr<Surface>& surface, GLenum format)
    {
        auto* s = static_cast<GlSurface*>(surface.get());
        if (s && surface.use_count() == 1 && s->Renderbuffer() && GlContextCurrent()) {
            const SurfaceDesc d = s->GetDesc();
            spares.push_back(Spare{format, d.width, d.height, s->GiveUpRenderbuffer()});
        }
        surface.reset();
    }
    // A spare of that format and size, else 0.
    GLuint Take(GLenum format, uint32_t width, uint32_t height)
    {
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->format == format && it->width == width && it->height == height) {
                const GLuint id = it->id;
                spares.erase(it);
                return id;
            }
        return 0;
    }
    void DropSpares()
    {
        if (GlContextCurrent())
            for (const Spare& s : spares) glDeleteRenderbuffers(1, &s.id);
        spares.clear();
    }
    ~DeviceCarryOver() { DropSpares(); }
};

// Drawing textures live in the driver, which keeps their texels; a managed
// texture's memory copy lasts only while it is being locked. A system-memory
// texture is never drawn with: its texels stay in memory only.
class GlTexture final : public Texture, public std::enable_shared_from_this<GlTexture> {
public:
    // The texels are zeros until written. The driver's storage is made when
    // the texture is first used: a texture whose first write covers it all
    // (a picture, a filled surface) takes its texels straight away instead
    // of zeros sent first and its texels after.
    GlTexture(const SurfaceDesc& d, std::shared_ptr<DeviceLink> link) : Texture(d, true), link_(std::move(link))
    {
        if (d.pool == Pool::SystemMem) return;
        glGenTextures(1, &id_);
    }
    ~GlTexture() override
    {
        if (id_ && GlContextCurrent()) glDeleteTextures(1, &id_);
    }
    // For drawing, reading or attaching: the storage is made first, the
    // texture units left as they were.
    GLuint Id()
    {
        if (!stored_ && id_ && GlContextCurrent()) {
            GLint unit = 0, bound = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
            glActiveTexture(GL_TEXTURE0 + kUploadUnit);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            glBindTexture(GL_TEXTURE_2D, id_);
            Store(nullptr, 0);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
            glActiveTexture(static_cast<GLenum>(unit));
        }
        return id_;
    }
    std::shared_ptr<Surface> GetSurfaceLevel(uint32_t level) override
    {
        if (level != 0) return nullptr;
        return std::make_shared<GlSurface>(desc_, shared_from_this());
    }

    // Taken off the keeper's list: its next copy is noted again.
    void LeftKeeper() { kept_ = false; }

protected:
    void Upload(const Rect& r, const uint8_t* rows, int32_t pitch) override;

    void ReadTexels(uint8_t* out) override
    {
        // Without the context (its window gone) the copy stays as made.
        if (!id_ || !GlContextCurrent()) return;
        if (!stored_) {
            std::memset(out, 0, static_cast<size_t>(desc_.width) * desc_.height * 4);
            return;
        }
        glActiveTexture(GL_TEXTURE0 + kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, id_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, out);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void CopyTaken() override
    {
        if (kept_ || !link_) return;
        kept_ = true;
        link_->copies.Add(weak_from_this());
    }

private:
    // Makes the storage of the texture bound at the upload unit, from rows
    // of `pitch` bytes, or zeros when there are none.
    void Store(const uint8_t* rows, int32_t pitch)
    {
        // Zeroed pages straight from the system: reading them costs no memory.
        std::unique_ptr<void, decltype(&std::free)> zeros(nullptr, &std::free);
        if (!rows) {
            zeros.reset(std::calloc(static_cast<size_t>(desc_.width) * desc_.height, 4));
            rows = static_cast<const uint8_t*>(zeros.get());
            pitch = static_cast<int32_t>(desc_.width * 4);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(desc_.width), static_cast<GLsizei>(desc_.height),
                     0, GL_BGRA, GL_UNSIGNED_BYTE, rows);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        stored_ = true;
    }

    GLuint id_ = 0;
    bool stored_ = false;
    std::shared_ptr<DeviceLink> link_;
    bool kept_ = false;
};

void CopyKeeper::Trim(uint32_t now, uint32_t idleMs)
{
    std::erase_if(held_, [&](const std::weak_ptr<GlTexture>& w) {
        const std::shared_ptr<GlTexture> t = w.lock();
        if (!t) return true;
        if (t->HoldsCopies() && (now - t->LastUse() < idleMs || !t->DropCopies())) return false;
        t->LeftKeeper();
        return true;
    });
}

GLuint GlSurface::TextureId() const { return texture_ ? texture_->Id() : 0; }

HRESULT GlSurface::LockRect(LockedRect& out, const Rect* rect, uint32_t flags)
{
    return texture_ ? texture_->LockRect(0, out, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT GlSurface::UnlockRect() { return texture_ ? texture_->UnlockRect(0) : D3DERR_INVALIDCALL; }

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(uint32_t length, uint32_t fvf) : VertexBuffer(length, fvf)
    {
        glGenBuffers(1, &id_);
        glBindBuffer(GL_ARRAY_BUFFER, id_);
        glBufferData(GL_ARRAY_BUFFER, length, bytes_.data(), GL_DYNAMIC_DRAW);
    }
    ~GlVertexBuffer() override
    {
        if (id_ && GlContextCurrent()) glDeleteBuffers(1, &id_);
    }
    GLuint Id() const { return id_; }

protected:
    void Upload(uint32_t offset, uint32_t size) override
    {
        glBindBuffer(GL_ARRAY_BUFFER, id_);
        glBufferSubData(GL_ARRAY_BUFFER, offset, size, bytes_.data() + offset);
    }

private:
    GLuint id_ = 0;
};

// One linked program with the locations the device sets.
struct Program {
    GLuint id = 0;
    GLint wvp = -1, world = -1, viewport = -1, lighting = -1, lightDir = -1, lightDiffuse = -1, ambient = -1;
    GLint constants = -1, tfactor = -1;
};

GLuint Compile(GLenum type, const std::string& text)
{
    const GLuint s = glCreateShader(type);
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// defines: the fragment program's state, as #define lines.
bool Link(const std::string& fragmentBody, const std::string& defines, bool pretransformed, Program& out)
{
    const std::string version = "#version 330 core\n";
    const std::string vs = version + (pretransformed ? "#define PRETRANSFORMED 1\n" : "") + GlVertexSource();
    const std::string fs = version + defines + GlFragmentPrologue() + fragmentBody + GlFragmentEpilogue();
    const GLuint v = Compile(GL_VERTEX_SHADER, vs);
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindFragDataLocation(p, 0, "oColor");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    out.id = p;
    out.wvp = glGetUniformLocation(p, "uWvp");
    out.world = glGetUniformLocation(p, "uWorld");
    out.viewport = glGetUniformLocation(p, "uViewport");
    out.lighting = glGetUniformLocation(p, "uLighting");
    out.lightDir = glGetUniformLocation(p, "uLightDir");
    out.lightDiffuse = glGetUniformLocation(p, "uLightDiffuse");
    out.ambient = glGetUniformLocation(p, "uAmbient");
    out.constants = glGetUniformLocation(p, "uC");
    out.tfactor = glGetUniformLocation(p, "uTFactor");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uTex0"), 0);
    glUniform1i(glGetUniformLocation(p, "uTex1"), 1);
    return true;
}

void DeleteProgram(Program& p)
{
    if (p.id && GlContextCurrent()) glDeleteProgram(p.id);
    p.id = 0;
}

// An effect's shader text; the device builds its programs per state.
class GlPixelShader final : public PixelShader {
public:
    GlPixelShader(PixelEffect e, std::string t) : PixelShader(e), text(std::move(t)) {}
    const std::string text;
};

Color4 ColorFromArgb(uint32_t c)
{
    return Color4{static_cast<float>((c >> 16) & 0xFF) / 255.f, static_cast<float>((c >> 8) & 0xFF) / 255.f,
                  static_cast<float>(c & 0xFF) / 255.f, static_cast<float>(c >> 24) / 255.f};
}

GLenum BlendFactor(uint32_t b)
{
    switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

GLenum DepthFunc(uint32_t c)
{
    switch (c) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLint WrapMode(uint32_t a)
{
    switch (a) {
    case ADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case ADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case ADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum DepthInternalFormat(Format f)
{
    switch (f) {
    case Format::D32: return GL_DEPTH_COMPONENT32F;
    case Format::D24X8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH_COMPONENT16;
    }
}

GLuint NewRenderbuffer(GLenum format, uint32_t w, uint32_t h, GLsizei samples)
{
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, static_cast<GLsizei>(w),
                                         static_cast<GLsizei>(h));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return rb;
}

void AttachColor(GLenum target, const GlSurface* s)
{
    if (s && s->TextureId())
        glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->TextureId(), 0);
    else
        glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s ? s->Renderbuffer() : 0);
}

class GlDevice final : public Device {
public:
    GlDevice(plat::GameSurface* surface, bool anisotropic, std::shared_ptr<DeviceCarryOver> carryOver)
        : surface_(surface), anisotropic_(anisotropic), carryOver_(std::move(carryOver))
    {
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenFramebuffers(1, &drawFbo_);
        glGenFramebuffers(1, &readFbo_);
        glGenFramebuffers(1, &resolveFbo_);
        glGenSamplers(static_cast<GLsizei>(kShadedStages), samplers_);
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        maxSamples_ = maxSamples;
        link_->device = this;
    }

    ~GlDevice() override
    {
        link_->device = nullptr;
        DropFrames();
        scratch_.reset();
        state_.renderTarget.reset();
        state_.depthStencil.reset();
        attachedColor_.reset();
        attachedDepth_.reset();
        KeepBuffers();
        ReleaseMultisampling();
        for (auto& t : state_.textures) t.reset();
        stream_.reset();
        state_.pixelShader.reset();
        boundTextures_ = {};
        boundStream_.reset();
        attachedColor_.reset();
        attachedDepth_.reset();
        for (auto& [key, program] : programs_) DeleteProgram(program);
        if (!GlContextCurrent()) return;
        glDeleteSamplers(static_cast<GLsizei>(kShadedStages), samplers_);
        GLuint fbos[3] = {drawFbo_, readFbo_, resolveFbo_};
        glDeleteFramebuffers(3, fbos);
        glDeleteVertexArrays(1, &vao_);
    }

    bool Init(PresentParameters& params)
    {
        if (Reset(params) != S_OK) return false;
        return ProgramFor(nullptr, false, StateDefines(false)) && ProgramFor(nullptr, true, StateDefines(false));
    }

    std::shared_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t, uint32_t usage, Format format,
                                           Pool pool) override
    {
        if (width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
        if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return nullptr;
        if ((usage & kUsageRenderTarget) && pool != Pool::Default) return nullptr;
        return std::make_shared<GlTexture>(TextureDesc(width, height, usage, format, pool), link_);
    }

    std::shared_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                       uint32_t multiSample, uint32_t quality, bool) override
    {
        if (width == 0 || height == 0) return nullptr;
        // Its memory is taken when a frame first needs it.
        return std::make_shared<GlSurface>(DepthStencilDesc(width, height, format, multiSample, quality), 0);
    }

    std::shared_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t, uint32_t fvf, Pool) override
    {
        if (length == 0) return nullptr;
        dirty_ |= DIRTY_STREAM;
        boundStream_.reset();
        return std::make_shared<GlVertexBuffer>(length, fvf);
    }

    std::shared_ptr<PixelShader> CreatePixelShader(const ShaderCode& code) override
    {
        auto s = std::make_shared<GlPixelShader>(code.effect, code.text);
        if (!ProgramFor(s.get(), false, StateDefines(true))) return nullptr;
        return s;
    }

    // Clears and draws are kept as the target's frame (see FrameDamage.h)
    // and carried out when the frame ends: when another target is chosen,
    // at Present, or before the target is read.
    HRESULT Clear(uint32_t flags, uint32_t argb, float z, uint32_t) override
    {
        if (!state_.renderTarget) return D3DERR_INVALIDCALL;
        FrameCommand& c = NewCommand();
        c.clear = true;
        c.clearFlags = flags & (CLEAR_TARGET | (state_.depthStencil ? CLEAR_ZBUFFER : 0));
        c.clearColour = argb;
        c.clearZ = z;
        // A clear depends on nothing but its area and depth buffer.
        c.state.viewport = state_.viewport;
        c.depth = state_.depthStencil;
        c.depthKey = c.depth.get();
        c.bounds = Intersection(ViewportRect(), TargetRect(*state_.renderTarget));
        return S_OK;
    }

    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) override
    {
        if (type != PT_TRIANGLESTRIP || count == 0 || !stream_ || streamStride_ == 0 || !state_.renderTarget)
            return D3DERR_INVALIDCALL;
        const uint64_t needed = static_cast<uint64_t>(streamOffset_) +
                                (static_cast<uint64_t>(startVertex) + count + 2) * streamStride_;
        const uint32_t vertexSize = VertexSize(state_.fvf);
        if (needed > stream_->Length() + static_cast<uint64_t>(streamStride_) - vertexSize) return D3DERR_INVALIDCALL;
        FrameCommand& c = NewCommand();
        TakeDrawState(c, state_);
        const uint8_t* first = stream_->Bytes() + streamOffset_ + static_cast<size_t>(startVertex) * streamStride_;
        c.vertices.assign(first, first + static_cast<size_t>(count + 1) * streamStride_ + vertexSize);
        c.stride = streamStride_;
        c.primitives = count;
        for (uint32_t stage = 0; stage < kShadedStages; ++stage)
            if (c.textures[stage]) sampled_.insert(c.textures[stage].get());
        c.bounds = Intersection(DrawBounds(state_, c.vertices.data(), count + 2, streamStride_),
                                TargetRect(*state_.renderTarget));
        return S_OK;
    }

    HRESULT SetRenderTarget(uint32_t index, const std::shared_ptr<Surface>& surface) override
    {
        if (frameTarget_ && surface && !SameSurface(frameTarget_.get(), surface.get())) EndFrame();
        return Device::SetRenderTarget(index, surface);
    }

    HRESULT Present(const Rect* source, const Rect* dest) override
    {
        if (lost_ || !surface_ || !surface_->MakeCurrent()) {
            lost_ = true;
            return D3DERR_DEVICELOST;
        }
        if (frameTarget_ && frameTarget_.get() == backBuffer_.get()) EndFrame();
        link_->copies.Trim(plat::sys::GetTickCount(), kCopyIdleMs);
        Rect src = source ? *source : FullRect(*backBuffer_);
        Rect dst = WindowPixels(dest ? *dest : Rect{0, 0, surface_->Width(), surface_->Height()});
        ClipSourceToBackBuffer(src, dst);
        const int32_t winW = surface_->PixelWidth(), winH = surface_->PixelHeight();
        // A window that shows what it showed needs nothing new; one whose
        // content was lost (shown again, resized) gets the frame again.
        const bool contentLost = surface_->TakeContentLost();
        if (!wholeFrames_ && !contentLost && backChanged_.IsEmpty() && presented_ && src == shownSource_ &&
            dst == shownDest_ && winW == shownWidth_ && winH == shownHeight_)
            return S_OK;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, ResolvedBackBuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, surface_->FramebufferId());
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Black around the picture where it does not cover the window.
        if (Union(dst, Rect{0, 0, winW, winH}) != dst) {
            glClearColor(0.f, 0.f, 0.f, 1.f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        if (!src.IsEmpty() && !dst.IsEmpty())
            glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, winH - dst.top, dst.right,
                              winH - dst.bottom, GL_COLOR_BUFFER_BIT, WholeMultiple(src, dst) ? GL_NEAREST : GL_LINEAR);
        boundFbo_ = ~0u;
        surface_->SwapBuffers();
        presented_ = true;
        shownSource_ = src;
        shownDest_ = dst;
        shownWidth_ = winW;
        shownHeight_ = winH;
        backChanged_ = Rect{};
        return S_OK;
    }

    HRESULT TestCooperativeLevel() override
    {
        if (!lost_) return S_OK;
        return surface_ && surface_->MakeCurrent() ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
    }

    HRESULT Reset(PresentParameters& params) override
    {
        if (!surface_ || !surface_->MakeCurrent()) return D3DERR_DEVICELOST;
        uint32_t w = params.backBufferWidth, h = params.backBufferHeight;
        if (w == 0) w = static_cast<uint32_t>(std::max(1, surface_->Width()));
        if (h == 0) h = static_cast<uint32_t>(std::max(1, surface_->Height()));
        const GLsizei samples = SampleCount(params.multiSampleType);
        SurfaceDesc cd;
        cd.format = Format::X8R8G8B8;
        cd.usage = kUsageRenderTarget;
        cd.width = w;
        cd.height = h;
        cd.multiSampleType = samples > 1 ? params.multiSampleType : 0;
        cd.multiSampleQuality = params.multiSampleQuality;
        // What was drawn into a texture is kept; the back buffer is made anew.
        if (frameTarget_ && frameTarget_.get() != backBuffer_.get()) EndFrame();
        DropFrames();
        state_.renderTarget.reset();
        state_.depthStencil.reset();
        attachedColor_.reset();
        attachedDepth_.reset();
        ReleaseMultisampling();
        // The back buffer and its depth are single-sampled; their
        // multisampled twins are made only for frames that need them.
        samples_ = samples;
        sampleSlack_ = samples > 1 ? SampleSlack(samples) : 0.f;
        // The buffers of the same size that the last device or reset left
        // serve again: the clear below makes them as fresh as new ones.
        KeepBuffers();
        backBuffer_ = std::make_shared<GlSurface>(cd, SpareOrNewRenderbuffer(GL_RGBA8, w, h));
        if (params.enableAutoDepthStencil) {
            SurfaceDesc dd = cd;
            dd.format = params.autoDepthStencilFormat;
            dd.usage = kUsageDepthStencil;
            autoDepth_ = std::make_shared<GlSurface>(
                dd, carryOver_->Take(DepthInternalFormat(params.autoDepthStencilFormat), w, h));
        }
        carryOver_->DropSpares();
        ResetStates();
        boundFbo_ = ~0u;
        currentProgram_ = nullptr;
        boundTextures_ = {};
        boundStream_.reset();
        appliedRender_ = {};
        appliedDepthMask_ = -1;
        lost_ = false;
        presented_ = false;
        // Colour a fresh back buffer black, as a new swap chain shows.
        // A depth buffer the last device left is cleared as a new one.
        frameDepth_ = autoDepth_ && static_cast<GlSurface*>(autoDepth_.get())->Renderbuffer();
        ClearNow(CLEAR_TARGET | (frameDepth_ ? CLEAR_ZBUFFER : 0), 0xFF000000u, 1.f, nullptr);
        frameDepth_ = false;
        ResolveBackBuffer(FullRect(*backBuffer_));
        return S_OK;
    }

    HRESULT GetRenderTargetData(Surface* target, Surface* dest) override
    {
        auto* t = dynamic_cast<GlSurface*>(target);
        if (!t || !dest || !(t->GetDesc().usage & kUsageRenderTarget)) return D3DERR_INVALIDCALL;
        const SurfaceDesc td = t->GetDesc(), dd = dest->GetDesc();
        if (td.width != dd.width || td.height != dd.height) return D3DERR_INVALIDCALL;
        if (frameTarget_ && SameSurface(frameTarget_.get(), t)) EndFrame();
        LockedRect lr;
        if (Failed(dest->LockRect(lr, nullptr, 0))) return D3DERR_INVALIDCALL;
        BindForRead(t);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, lr.pitch / 4);
        glReadPixels(0, 0, static_cast<GLsizei>(td.width), static_cast<GLsizei>(td.height), GL_BGRA,
                     GL_UNSIGNED_BYTE, lr.bits);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        dest->UnlockRect();
        boundFbo_ = ~0u;
        return S_OK;
    }

    HRESULT StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                        uint32_t filter) override
    {
        auto* s = dynamic_cast<GlSurface*>(source);
        auto* d = dynamic_cast<GlSurface*>(dest);
        if (!s || !d || !(d->GetDesc().usage & kUsageRenderTarget) || d->GetDesc().multiSampleType)
            return D3DERR_INVALIDCALL;
        if (frameTarget_ && (SameSurface(frameTarget_.get(), s) || SameSurface(frameTarget_.get(), d))) EndFrame();
        BeforeTextureWrite(d->Texture());
        const Rect sr = sourceRect ? *sourceRect : FullRect(*s);
        const Rect dr = destRect ? *destRect : FullRect(*d);
        BindForRead(s);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
        AttachColor(GL_DRAW_FRAMEBUFFER, d);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        attachedColor_.reset();
        attachedDepth_.reset();
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                          GL_COLOR_BUFFER_BIT, filter == FILTER_POINT ? GL_NEAREST : GL_LINEAR);
        boundFbo_ = ~0u;
        // What the frames know of the destination no longer holds.
        if (GlTexture* t = d->Texture()) {
            t->MarkDrawn(Intersection(dr, FullRect(*d)));
        } else {
            frames_.erase(TargetKey(*d));
            if (d == backBuffer_.get()) {
                ResolveBackBuffer(dr);
                backChanged_ = Union(backChanged_, Intersection(dr, FullRect(*d)));
            }
        }
        return S_OK;
    }

    uint32_t GetAvailableTextureMem() override
    {
        GLint kib = 0;
        if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
            glGetIntegerv(0x9049 /* current available video memory */, &kib);
        else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
            GLint v[4] = {};
            glGetIntegerv(0x87FC /* texture free memory */, v);
            kib = v[0];
        } else {
            return 0xFFF00000u;  // not told: take it as plenty
        }
        const uint64_t bytes = static_cast<uint64_t>(std::max(kib, 0)) * 1024u;
        return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFF00000u));
    }

private:
    // --- Frames -------------------------------------------------------------

    // At most this many rectangles are drawn again in one frame; more are
    // joined.
    static constexpr size_t kDamageRects = 4;
    // A frame that never ends (nothing presents or reads it) is carried out
    // in pieces of this many commands.
    static constexpr size_t kMaxFrameCommands = 4096;

    // What a target last showed: the commands of its last frame, and the
    // target texture's generation after them (a change since, by upload or
    // copy, makes them no guide to its pixels).
    struct ShownFrame {
        std::weak_ptr<GlTexture> texture;
        uint64_t generation = 0;
        std::vector<FrameCommand> commands;
    };

    FrameCommand& NewCommand()
    {
        if (frameTarget_ && !SameSurface(frameTarget_.get(), state_.renderTarget.get())) EndFrame();
        if (frameTarget_ && frame_.size() >= kMaxFrameCommands) EndFrame(true);
        if (!frameTarget_) frameTarget_ = state_.renderTarget;
        return frame_.emplace_back();
    }

public:
    // Draws are kept until their frame ends, uploads go at once: a texture
    // that a kept draw samples ends the frame before its texels change, so
    // that every draw shows the texels it was made with.
    void BeforeTextureWrite(const Texture* texture)
    {
        if (texture && frameTarget_ && sampled_.count(texture) != 0) EndFrame(true);
    }

private:
    // Carries out the pending frame of the current target where it differs
    // from the target's last frame. `continues`: the frame goes on after this
    // part of it (a texture written between its draws, a very long frame).
    void EndFrame(bool continues = false)
    {
        sampled_.clear();
        std::shared_ptr<Surface> target = std::move(frameTarget_);
        frameTarget_.reset();
        if (frame_.empty() || !target) {
            frame_.clear();
            return;
        }
        auto* surface = static_cast<GlSurface*>(target.get());
        GlTexture* texture = surface->Texture();
        const uint64_t key = TargetKey(*surface);
        // A frame whose depth tests all pass draws without its depth buffer,
        // which then takes no memory until a frame needs it. The part of a
        // frame that goes on draws through it: what follows may test the
        // depths it writes.
        GlSurface* firstDepth = nullptr;
        for (const FrameCommand& c : frame_)
            if (c.depth && !firstDepth) firstDepth = static_cast<GlSurface*>(c.depth.get());
        DepthBound bound = firstDepth ? firstDepth->bound : DepthBound{};
        bool depthBefore = false;
        frameDepth_ = DepthDecidesPixels(frame_, bound, depthBefore) || continues;
        for (const FrameCommand& c : frame_) {
            auto* depth = static_cast<GlSurface*>(c.depth.get());
            if (!depth) continue;
            if (frameDepth_ && depthBefore && depth->skippedWrites && !warnedSkippedDepth_) {
                warnedSkippedDepth_ = true;
                std::fprintf(stderr, "ostrevane: a frame tests depths that an earlier frame did not keep\n");
            }
            const bool writes = c.clear ? (c.clearFlags & CLEAR_ZBUFFER) != 0
                                        : c.state.renderStates[RS_ZENABLE] && c.state.renderStates[RS_ZWRITEENABLE];
            if (writes) depth->skippedWrites = !frameDepth_;
            depth->bound = frameDepth_ ? DepthBound{} : bound;
        }
        // Without depths that decide, a draw whose edges show nothing needs
        // no samples either: what it covers in part stays as it was.
        if (surface == backBuffer_.get())
            UseMultisampling(samples_ > 1 &&
                             (wholeFrames_ || !std::all_of(frame_.begin(), frame_.end(), [this](const FrameCommand& c) {
                                  return DrawsWholePixels(c, sampleSlack_) || (!frameDepth_ && EdgesShowNothing(c));
                              })));
        for (FrameCommand& c : frame_)
            for (uint32_t s = 0; s < kShadedStages; ++s) c.generations[s] = c.textures[s] ? c.textures[s]->Generation() : 0;
        static const std::vector<FrameCommand> kNothingKnown;
        const auto shown = frames_.find(key);
        const bool known = !wholeFrames_ && shown != frames_.end() &&
                           (!texture || shown->second.generation == texture->Generation());
        const std::vector<Rect> damage =
            MergeRects(FrameDamage(known ? shown->second.commands : kNothingKnown, frame_, FullRect(*surface)),
                       kDamageRects);
        Execute(frame_, damage, target);
        frameDepth_ = false;
        for (const Rect& r : damage) {
            if (texture) {
                texture->MarkDrawn(r);
            } else if (surface == backBuffer_.get()) {
                ResolveBackBuffer(r);
                backChanged_ = Union(backChanged_, r);
            }
        }
        // Kept as the target's last frame, without holding on to what it drew.
        for (FrameCommand& c : frame_) {
            c.textures = {};
            c.depth.reset();
        }
        ShownFrame& entry = frames_[key];
        entry.texture = surface->TextureHandle();
        entry.generation = texture ? texture->Generation() : 0;
        entry.commands.swap(frame_);
        frame_.clear();
        std::erase_if(frames_, [](const auto& kv) { return kv.first != 0 && kv.second.texture.expired(); });
    }

    // Draws the commands inside each rectangle, then puts the device's
    // state back as it was. A draw is left out where a later one replaces
    // its pixels whole (a picture drawn over by an opaque picture): the
    // software renderer spends its time on every pixel drawn. Only where
    // no depth test can fail, as a draw left out writes no depths either;
    // whole frames, the reference, draw every draw whole.
    void Execute(const std::vector<FrameCommand>& commands, const std::vector<Rect>& rects,
                 const std::shared_ptr<Surface>& target)
    {
        if (commands.empty() || rects.empty()) return;
        const DrawState live = state_;
        const std::shared_ptr<VertexBuffer> liveStream = stream_;
        const uint32_t liveOffset = streamOffset_, liveStride = streamStride_;
        // What each draw replaces, and whether its blending changes nothing:
        // once a frame, whatever the number of rectangles.
        replaced_.assign(commands.size(), Rect{});
        needless_.assign(commands.size(), false);
        const bool multisampled = target.get() == backBuffer_.get() && msaaOn_;
        for (size_t i = 0; i < commands.size(); ++i) {
            if (commands[i].clear) continue;
            needless_[i] = BlendChangesNothing(commands[i]);
            if (!frameDepth_ && !wholeFrames_) replaced_[i] = PixelsReplaced(commands[i], multisampled, sampleSlack_);
        }
        for (const Rect& r : rects) {
            for (size_t i = 0; i < commands.size(); ++i) {
                const FrameCommand& c = commands[i];
                const Rect shown = c.clear ? r : ShownPart(replaced_, i, Intersection(r, c.bounds));
                if (shown.IsEmpty()) continue;
                state_ = c.state;
                state_.textures = c.textures;
                state_.renderTarget = target;
                state_.depthStencil = c.depth;
                dirty_ = DIRTY_ALL;
                if (c.clear) {
                    ClearNow(c.clearFlags, c.clearColour, c.clearZ, &r);
                } else {
                    UploadScratch(c.vertices);
                    stream_ = scratch_;
                    streamOffset_ = 0;
                    streamStride_ = c.stride;
                    blendNeedless_ = needless_[i];
                    DrawNow(0, c.primitives, &shown);
                    blendNeedless_ = false;
                }
            }
        }
        glDisable(GL_SCISSOR_TEST);
        state_ = live;
        stream_ = liveStream;
        streamOffset_ = liveOffset;
        streamStride_ = liveStride;
        dirty_ = DIRTY_ALL;
    }

    void UploadScratch(const std::vector<uint8_t>& bytes)
    {
        if (!scratch_ || scratch_->Length() < bytes.size())
            scratch_ = std::make_shared<GlVertexBuffer>(static_cast<uint32_t>(std::max<size_t>(bytes.size(), 4096)), 0);
        void* data = nullptr;
        if (Failed(scratch_->Lock(0, static_cast<uint32_t>(bytes.size()), &data, 0))) return;
        std::memcpy(data, bytes.data(), bytes.size());
        scratch_->Unlock();
    }

    void ClearNow(uint32_t flags, uint32_t argb, float z, const Rect* within)
    {
        if (!BindTargets()) return;
        ApplyViewport();
        Rect area = ViewportRect();
        if (within) area = Intersection(area, *within);
        if (area.IsEmpty()) return;
        glEnable(GL_SCISSOR_TEST);
        glScissor(area.left, area.top, area.Width(), area.Height());
        GLbitfield mask = 0;
        if (flags & CLEAR_TARGET) {
            const Color4 c = ColorFromArgb(argb);
            glClearColor(c.r, c.g, c.b, c.a);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if ((flags & CLEAR_ZBUFFER) && attachedDepthBuffer_) {
            glDepthMask(GL_TRUE);
            glClearDepth(z);
            mask |= GL_DEPTH_BUFFER_BIT;
            appliedDepthMask_ = -1;
        }
        if (mask) glClear(mask);
        glDisable(GL_SCISSOR_TEST);
    }

    void DrawNow(uint32_t startVertex, uint32_t count, const Rect* within)
    {
        if (!BindTargets()) return;
        if (!drawProgram_ || (dirty_ & (DIRTY_STAGES | DIRTY_RENDER | DIRTY_TEXTURES | DIRTY_SHADER | DIRTY_STREAM))) {
            auto* ps = static_cast<GlPixelShader*>(state_.pixelShader.get());
            drawProgram_ = ProgramFor(ps, (state_.fvf & FVF_XYZRHW) != 0, StateDefines(ps != nullptr));
        }
        const Program* prog = drawProgram_;
        if (!prog) return;
        ApplyViewport();
        ApplyRenderStates();
        ApplySamplers();
        ApplyTextures();
        ApplyStream();
        ApplyUniforms(*prog);
        if (within) {
            if (within->IsEmpty()) return;
            glEnable(GL_SCISSOR_TEST);
            glScissor(within->left, within->top, within->Width(), within->Height());
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(startVertex), static_cast<GLsizei>(count + 2));
    }

    // Multisampling costs a colour and a depth buffer of several samples a
    // pixel, and changes a pixel only where a draw covers part of it (an
    // edge off the pixel borders, a slanted or turning picture). A frame of
    // upright pictures on whole pixels is drawn straight into the
    // single-sampled back buffer; a frame with anything else is drawn into
    // the multisampled twins, made for it, and resolved into the back
    // buffer. Changing between the two draws the frame whole. The twins are
    // kept through a short run of frames that do not need them, since a
    // moving picture can land on whole pixels in one frame and between them
    // in the next, and making the twins anew costs far more than a frame.
    void UseMultisampling(bool on)
    {
        if (!on && msaaColour_ && ++msaaIdleFrames_ > kKeepMultisamplingFrames) ReleaseMultisampling();
        if (on) msaaIdleFrames_ = 0;
        if (on == msaaOn_) return;
        if (on) {
            const SurfaceDesc d = backBuffer_->GetDesc();
            if (!msaaColour_) msaaColour_ = NewRenderbuffer(GL_RGBA8, d.width, d.height, samples_);
            // Black and far, as a fresh back buffer is: a frame that leaves
            // some of it undrawn shows there what it would show without.
            glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth_);
            glDisable(GL_SCISSOR_TEST);
            glDepthMask(GL_TRUE);
            appliedDepthMask_ = -1;
            glClearColor(0.f, 0.f, 0.f, 1.f);
            glClearDepth(1.0);
            glClear(GL_COLOR_BUFFER_BIT | (msaaDepth_ ? GL_DEPTH_BUFFER_BIT : 0));
            attachedDepthBuffer_ = ~0u;
        }
        msaaOn_ = on;
        frames_.erase(0);
        attachedColor_.reset();
        attachedDepth_.reset();
        boundFbo_ = ~0u;
    }

    // The back buffer and its depth go to the carry-over, for the next
    // device or reset of the surface.
    void KeepBuffers()
    {
        if (autoDepth_) carryOver_->Keep(autoDepth_, DepthInternalFormat(autoDepth_->GetDesc().format));
        carryOver_->Keep(backBuffer_, GL_RGBA8);
    }

    GLuint SpareOrNewRenderbuffer(GLenum format, uint32_t w, uint32_t h)
    {
        const GLuint spare = carryOver_->Take(format, w, h);
        return spare ? spare : NewRenderbuffer(format, w, h, 0);
    }

    // Lets the multisampled twins go: the frames after draw single-sampled.
    void ReleaseMultisampling()
    {
        if (msaaOn_) {
            msaaOn_ = false;
            frames_.erase(0);
        }
        if (msaaColour_ && GlContextCurrent()) {
            const GLuint rbs[2] = {msaaColour_, msaaDepth_};
            glDeleteRenderbuffers(2, rbs);
        }
        msaaColour_ = msaaDepth_ = 0;
        msaaIdleFrames_ = 0;
        attachedColor_.reset();
        attachedDepth_.reset();
        boundFbo_ = ~0u;
    }

    // How far an edge may lie from a pixel border without passing any of
    // the driver's sample positions for that many samples: their nearest
    // distance to a border, less the rasteriser's precision.
    GLfloat SampleSlack(GLsizei samples)
    {
        const auto known = carryOver_->sampleSlack.find(samples);
        if (known != carryOver_->sampleSlack.end()) return known->second;
        GLuint fbo = 0;
        const GLuint rb = NewRenderbuffer(GL_RGBA8, 1, 1, samples);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        GLint count = 0;
        glGetIntegerv(GL_SAMPLES, &count);
        GLfloat nearest = 0.5f;
        for (GLint i = 0; i < count; ++i) {
            GLfloat at[2] = {0.5f, 0.5f};
            glGetMultisamplefv(GL_SAMPLE_POSITION, static_cast<GLuint>(i), at);
            for (const GLfloat v : at) nearest = std::min({nearest, v, 1.f - v});
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        boundFbo_ = ~0u;
        return carryOver_->sampleSlack[samples] = std::max(0.f, nearest - 1.f / 256);
    }

    // Brings the back buffer up to date inside the rectangle from its
    // multisampled twin, when the frame was drawn there.
    void ResolveBackBuffer(const Rect& r)
    {
        if (!msaaOn_ || r.IsEmpty()) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        AttachColor(GL_DRAW_FRAMEBUFFER, static_cast<GlSurface*>(backBuffer_.get()));
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(r.left, r.top, r.right, r.bottom, r.left, r.top, r.right, r.bottom, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        boundFbo_ = ~0u;
    }

    void DropFrames()
    {
        sampled_.clear();
        frame_.clear();
        frameTarget_.reset();
        frames_.clear();
        backChanged_ = Rect{};
    }

    // The back buffer is 0; a texture target is its texture's serial.
    uint64_t TargetKey(const GlSurface& s) const
    {
        if (const GlTexture* t = s.Texture()) return t->Serial();
        if (&s == backBuffer_.get()) return 0;
        return (uint64_t{1} << 63) | s.Renderbuffer();
    }

    static bool SameSurface(const Surface* a, const Surface* b)
    {
        if (a == b) return true;
        const auto* ga = dynamic_cast<const GlSurface*>(a);
        const auto* gb = dynamic_cast<const GlSurface*>(b);
        return ga && gb && ga->SameAs(*gb);
    }

    Rect ViewportRect() const
    {
        const Viewport& vp = state_.viewport;
        return Rect{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
                    static_cast<int32_t>(vp.y + vp.height)};
    }

    static Rect TargetRect(const Surface& s) { return FullRect(s); }

    GLsizei SampleCount(uint32_t type) const
    {
        if (type < 2) return 0;
        return static_cast<GLsizei>(std::min<uint32_t>(type, static_cast<uint32_t>(std::max(maxSamples_, 0))));
    }

    // A rectangle of the window's logical pixels in the framebuffer's device
    // pixels: the desktop's scale applies here and nowhere else.
    Rect WindowPixels(const Rect& r) const
    {
        const double k = surface_->DevicePixelRatio();
        const auto px = [k](int32_t v) { return static_cast<int32_t>(std::lround(v * k)); };
        return Rect{px(r.left), px(r.top), px(r.right), px(r.bottom)};
    }

    // A source that reaches past the back buffer (a shake moves it, a
    // zoom could) shows what lies inside it, at the scale and the place in
    // the destination that the whole source would have given it; the rest
    // of the destination stays black.
    void ClipSourceToBackBuffer(Rect& src, Rect& dst) const
    {
        const Rect inside = Intersection(src, FullRect(*backBuffer_));
        if (inside == src) return;
        if (inside.IsEmpty() || src.IsEmpty()) {
            src = dst = Rect{};
            return;
        }
        const double kx = static_cast<double>(dst.Width()) / src.Width();
        const double ky = static_cast<double>(dst.Height()) / src.Height();
        const auto scaled = [](int32_t v, double k) { return static_cast<int32_t>(std::lround(v * k)); };
        dst = Rect{dst.left + scaled(inside.left - src.left, kx), dst.top + scaled(inside.top - src.top, ky),
                   dst.right - scaled(src.right - inside.right, kx), dst.bottom - scaled(src.bottom - inside.bottom, ky)};
        src = inside;
    }

    // Pictures enlarged by a whole number keep their pixels sharp; any other
    // scale is filtered.
    static bool WholeMultiple(const Rect& src, const Rect& dst)
    {
        const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
        const int32_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        if (sw <= 0 || sh <= 0 || dw < sw || dh < sh) return sw == dw && sh == dh;
        return dw % sw == 0 && dh % sh == 0 && dw / sw == dh / sh;
    }

    // The back buffer for reading; it is kept up to date as frames end.
    GLuint ResolvedBackBuffer()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        AttachColor(GL_READ_FRAMEBUFFER, static_cast<GlSurface*>(backBuffer_.get()));
        return readFbo_;
    }

    void BindForRead(GlSurface* s)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
        AttachColor(GL_READ_FRAMEBUFFER, s);
        boundFbo_ = ~0u;
    }

    bool BindTargets()
    {
        auto* color = static_cast<GlSurface*>(state_.renderTarget.get());
        auto* depth = static_cast<GlSurface*>(state_.depthStencil.get());
        if (!color) return false;
        if (boundFbo_ != drawFbo_) {
            glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
            boundFbo_ = drawFbo_;
        }
        // The back buffer and its depth are drawn through their
        // multisampled twins while those exist.
        const bool twins = msaaOn_ && color == backBuffer_.get();
        if (attachedColor_ != state_.renderTarget) {
            if (twins) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour_);
            else AttachColor(GL_FRAMEBUFFER, color);
            attachedColor_ = state_.renderTarget;
        }
        bool fresh = false;
        const GLuint depthBuffer = depth && frameDepth_ ? DepthBufferOf(*depth, twins, fresh) : 0;
        if (attachedDepth_ != state_.depthStencil || attachedDepthBuffer_ != depthBuffer) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
            // A depth buffer made now starts far, as a reset one does.
            if (fresh) {
                glDisable(GL_SCISSOR_TEST);
                glDepthMask(GL_TRUE);
                appliedDepthMask_ = -1;
                glClearDepth(1.0);
                glClear(GL_DEPTH_BUFFER_BIT);
            }
            attachedDepthBuffer_ = depthBuffer;
            attachedDepth_ = state_.depthStencil;
            fboComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        } else if (dirty_ & DIRTY_TARGETS) {
            fboComplete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        dirty_ &= ~DIRTY_TARGETS;
        return fboComplete_;
    }

    // The renderbuffer a depth surface is drawn through, made at its first
    // use (`fresh` then): the back buffer's multisampled twin while the
    // twins are drawn, else the surface's own.
    GLuint DepthBufferOf(GlSurface& depth, bool twins, bool& fresh)
    {
        const SurfaceDesc d = depth.GetDesc();
        if (twins && &depth == autoDepth_.get()) {
            if (!msaaDepth_) {
                msaaDepth_ = NewRenderbuffer(DepthInternalFormat(d.format), d.width, d.height, samples_);
                fresh = true;
            }
            return msaaDepth_;
        }
        if (!depth.Renderbuffer()) {
            // The back buffer's own depth is single-sampled, as the back
            // buffer is, whatever samples its description tells.
            const GLsizei samples = &depth == autoDepth_.get() ? 0 : SampleCount(d.multiSampleType);
            depth.TakeRenderbuffer(NewRenderbuffer(DepthInternalFormat(d.format), d.width, d.height, samples));
            fresh = true;
        }
        return depth.Renderbuffer();
    }

    void ApplyViewport()
    {
        if (!(dirty_ & DIRTY_VIEWPORT)) return;
        glViewport(static_cast<GLint>(state_.viewport.x), static_cast<GLint>(state_.viewport.y),
                   static_cast<GLsizei>(state_.viewport.width), static_cast<GLsizei>(state_.viewport.height));
        glDepthRange(state_.viewport.minZ, state_.viewport.maxZ);
        dirty_ &= ~DIRTY_VIEWPORT;
        dirty_ |= DIRTY_TRANSFORMS;  // the viewport size is part of the vertex transform
    }

    struct AppliedRender {
        int blend = -1;
        uint32_t src = 0, dst = 0;
        int depthTest = -1;
        uint32_t depthFunc = 0;
        uint32_t cull = 0;
    };

    void ApplyRenderStates()
    {
        if (!(dirty_ & DIRTY_RENDER) && appliedDepthMask_ != -1) return;
        const auto& rs = state_.renderStates;
        const int blend = rs[RS_ALPHABLENDENABLE] && !blendNeedless_ ? 1 : 0;
        if (blend != appliedRender_.blend) {
            blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            appliedRender_.blend = blend;
        }
        if (rs[RS_SRCBLEND] != appliedRender_.src || rs[RS_DESTBLEND] != appliedRender_.dst) {
            glBlendFunc(BlendFactor(rs[RS_SRCBLEND]), BlendFactor(rs[RS_DESTBLEND]));
            appliedRender_.src = rs[RS_SRCBLEND];
            appliedRender_.dst = rs[RS_DESTBLEND];
        }
        const int depthTest = rs[RS_ZENABLE] ? 1 : 0;
        if (depthTest != appliedRender_.depthTest) {
            depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
            appliedRender_.depthTest = depthTest;
        }
        if (rs[RS_ZFUNC] != appliedRender_.depthFunc) {
            glDepthFunc(DepthFunc(rs[RS_ZFUNC]));
            appliedRender_.depthFunc = rs[RS_ZFUNC];
        }
        const int mask = rs[RS_ZWRITEENABLE] ? 1 : 0;
        if (mask != appliedDepthMask_) {
            glDepthMask(mask ? GL_TRUE : GL_FALSE);
            appliedDepthMask_ = mask;
        }
        if (rs[RS_CULLMODE] != appliedRender_.cull) {
            // Screen rows run top first here as they do in the drawing code,
            // so its clockwise front faces are counter-clockwise ones to GL.
            glFrontFace(GL_CCW);
            if (rs[RS_CULLMODE] == CULL_CW) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_FRONT);
            } else if (rs[RS_CULLMODE] == CULL_CCW) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
            } else {
                glDisable(GL_CULL_FACE);
            }
            appliedRender_.cull = rs[RS_CULLMODE];
        }
        dirty_ &= ~DIRTY_RENDER;
    }

    void ApplySamplers()
    {
        if (!(dirty_ & DIRTY_SAMPLERS)) return;
        for (uint32_t s = 0; s < kShadedStages; ++s) {
            const auto& st = state_.samplerStates[s];
            const GLuint id = samplers_[s];
            glSamplerParameteri(id, GL_TEXTURE_WRAP_S, WrapMode(st[SAMP_ADDRESSU]));
            glSamplerParameteri(id, GL_TEXTURE_WRAP_T, WrapMode(st[SAMP_ADDRESSV]));
            const Color4 b = ColorFromArgb(st[SAMP_BORDERCOLOR]);
            const float border[4] = {b.r, b.g, b.b, b.a};
            glSamplerParameterfv(id, GL_TEXTURE_BORDER_COLOR, border);
            const auto filter = [](uint32_t f) { return f == FILTER_POINT || f == FILTER_NONE ? GL_NEAREST : GL_LINEAR; };
            glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, filter(st[SAMP_MINFILTER]));
            glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, filter(st[SAMP_MAGFILTER]));
            if (anisotropic_) {
                const bool aniso = st[SAMP_MINFILTER] == FILTER_ANISOTROPIC || st[SAMP_MAGFILTER] == FILTER_ANISOTROPIC;
                glSamplerParameterf(id, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                    aniso ? static_cast<float>(std::max<uint32_t>(1, st[SAMP_MAXANISOTROPY])) : 1.f);
            }
            glBindSampler(s, id);
        }
        dirty_ &= ~DIRTY_SAMPLERS;
    }

    void ApplyTextures()
    {
        if (!(dirty_ & DIRTY_TEXTURES)) return;
        for (uint32_t s = 0; s < kShadedStages; ++s) {
            if (boundTextures_[s] == state_.textures[s]) continue;
            glActiveTexture(GL_TEXTURE0 + s);
            auto* t = static_cast<GlTexture*>(state_.textures[s].get());
            glBindTexture(GL_TEXTURE_2D, t ? t->Id() : 0);
            boundTextures_[s] = state_.textures[s];
        }
        dirty_ &= ~DIRTY_TEXTURES;
    }

    void ApplyStream()
    {
        if (!(dirty_ & DIRTY_STREAM) && boundStream_ == stream_) return;
        auto* vb = static_cast<GlVertexBuffer*>(stream_.get());
        glBindBuffer(GL_ARRAY_BUFFER, vb->Id());
        const GLsizei stride = static_cast<GLsizei>(streamStride_);
        uintptr_t off = streamOffset_;
        const auto ptr = [](uintptr_t o) { return reinterpret_cast<const void*>(o); };
        // Points attribute index at the next field of the vertex when the
        // layout has it; otherwise turns the attribute off, and the caller
        // gives it its constant.
        const auto field = [&](GLuint index, bool present, GLint size, GLenum type, GLboolean normalized,
                               uintptr_t bytes) {
            if (!present) {
                glDisableVertexAttribArray(index);
                return false;
            }
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, type, normalized, stride, ptr(off));
            off += bytes;
            return true;
        };
        const bool rhw = state_.fvf & FVF_XYZRHW;
        field(0, true, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, rhw ? 16 : 12);
        if (!field(1, state_.fvf & FVF_NORMAL, 3, GL_FLOAT, GL_FALSE, 12)) glVertexAttrib3f(1, 0.f, 0.f, 0.f);
        if (!field(2, state_.fvf & FVF_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4)) {
            const Color4& m = state_.material.diffuse;
            if (state_.renderStates[RS_LIGHTING]) glVertexAttrib4f(2, m.r, m.g, m.b, m.a);
            else glVertexAttrib4f(2, 1.f, 1.f, 1.f, 1.f);
        }
        if (!field(3, state_.fvf & FVF_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4))
            glVertexAttrib4f(3, 0.f, 0.f, 0.f, 0.f);
        const uint32_t sets = (state_.fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
        for (uint32_t i = 0; i < 3; ++i)
            if (!field(4 + i, i < sets, 2, GL_FLOAT, GL_FALSE, 8)) glVertexAttrib2f(4 + i, 0.f, 0.f);
        boundStream_ = stream_;
        dirty_ &= ~DIRTY_STREAM;
    }

    void ApplyUniforms(const Program& p)
    {
        uint32_t changed = dirty_;
        if (currentProgram_ != &p) {
            glUseProgram(p.id);
            currentProgram_ = &p;
            changed = DIRTY_ALL;
        }
        if (changed & (DIRTY_TRANSFORMS | DIRTY_VIEWPORT)) {
            const Matrix wvp = MatrixMultiply(MatrixMultiply(state_.world, state_.view), state_.projection);
            glUniformMatrix4fv(p.wvp, 1, GL_FALSE, &wvp.m[0][0]);
            glUniformMatrix4fv(p.world, 1, GL_FALSE, &state_.world.m[0][0]);
            glUniform4f(p.viewport, static_cast<float>(state_.viewport.x), static_cast<float>(state_.viewport.y),
                        static_cast<float>(std::max(1u, state_.viewport.width)),
                        static_cast<float>(std::max(1u, state_.viewport.height)));
        }
        if (changed & (DIRTY_LIGHT | DIRTY_RENDER | DIRTY_STREAM)) {
            const bool lit = state_.renderStates[RS_LIGHTING] && (state_.fvf & FVF_NORMAL) && !(state_.fvf & FVF_XYZRHW);
            glUniform1i(p.lighting, lit ? 1 : 0);
            const Vec3 dir = Vec3Normalize(state_.light.direction);
            glUniform3f(p.lightDir, dir.x, dir.y, dir.z);
            const Color4 ld = state_.lightEnabled ? state_.light.diffuse : Color4{};
            glUniform4f(p.lightDiffuse, ld.r, ld.g, ld.b, ld.a);
            const Color4 ra = ColorFromArgb(state_.renderStates[RS_AMBIENT]);
            const Color4 la = state_.lightEnabled ? state_.light.ambient : Color4{};
            const Color4& ma = state_.material.ambient;
            const Color4& me = state_.material.emissive;
            glUniform4f(p.ambient, me.r + ma.r * (ra.r + la.r), me.g + ma.g * (ra.g + la.g),
                        me.b + ma.b * (ra.b + la.b), 0.f);
        }
        if (changed & DIRTY_CONSTANTS)
            glUniform4fv(p.constants, static_cast<GLsizei>(kPixelConstants), &state_.pixelConstants[0].x);
        if ((changed & DIRTY_RENDER) && p.tfactor >= 0) {
            const Color4 tf = ColorFromArgb(state_.renderStates[RS_TEXTUREFACTOR]);
            glUniform4f(p.tfactor, tf.r, tf.g, tf.b, tf.a);
        }
        dirty_ &= ~(DIRTY_TRANSFORMS | DIRTY_LIGHT | DIRTY_STAGES | DIRTY_CONSTANTS | DIRTY_SHADER);
    }

    // The #define lines of the states a fragment program is built for.
    std::string StateDefines(bool effect) const
    {
        std::string d;
        const auto def = [&d](const char* name, uint32_t v) {
            d += "#define ";
            d += name;
            d += ' ';
            d += std::to_string(v);
            d += '\n';
        };
        def("HAS_TEX0", state_.textures[0] ? 1 : 0);
        def("HAS_TEX1", state_.textures[1] ? 1 : 0);
        def("ALPHA_FUNC", state_.renderStates[RS_ALPHATESTENABLE] ? std::clamp<uint32_t>(state_.renderStates[RS_ALPHAFUNC], 1, 8) % 8 : 0);
        def("ALPHA_REF", state_.renderStates[RS_ALPHAREF] & 0xFF);
        if (effect) return d;
        static const char* names[2][7] = {{"C0_OP", "C0_A1", "C0_A2", "A0_OP", "A0_A1", "A0_A2", "TC0"},
                                          {"C1_OP", "C1_A1", "C1_A2", "A1_OP", "A1_A1", "A1_A2", "TC1"}};
        const bool first = state_.stageStates[0][TSS_COLOROP] != TOP_DISABLE;
        for (uint32_t s = 0; s < 2; ++s) {
            const auto& st = state_.stageStates[s];
            const bool used = s == 0 || first;
            def(names[s][0], used ? st[TSS_COLOROP] : TOP_DISABLE);
            def(names[s][1], used ? st[TSS_COLORARG1] & 0x3F : 0);
            def(names[s][2], used ? st[TSS_COLORARG2] & 0x3F : 0);
            def(names[s][3], used ? st[TSS_ALPHAOP] : TOP_DISABLE);
            def(names[s][4], used ? st[TSS_ALPHAARG1] & 0x3F : 0);
            def(names[s][5], used ? st[TSS_ALPHAARG2] & 0x3F : 0);
            def(names[s][6], used ? std::min<uint32_t>(st[TSS_TEXCOORDINDEX] & 0xFFFF, 2) : 0);
        }
        return d;
    }

    // The program of the effect (null: the stage combiner) for the states,
    // built on first use; null when it does not build.
    const Program* ProgramFor(const GlPixelShader* effect, bool pretransformed, const std::string& defines)
    {
        std::string key = effect ? "effect " + std::to_string(static_cast<uint32_t>(effect->effect)) : "stages";
        key += pretransformed ? " screen\n" : " world\n";
        key += defines;
        auto it = programs_.find(key);
        if (it == programs_.end()) {
            Program p;
            if (!Link(effect ? effect->text : std::string(GlCombinerSource()), defines, pretransformed, p))
                return nullptr;
            currentProgram_ = nullptr;  // Link made it current
            it = programs_.emplace(std::move(key), p).first;
        }
        return &it->second;
    }

    // A texture's memory copy unused this long is let go.
    static constexpr uint32_t kCopyIdleMs = 1000;

    plat::GameSurface* surface_;
    bool anisotropic_;
    std::shared_ptr<DeviceCarryOver> carryOver_;
    GLint maxSamples_ = 0;
    bool lost_ = false;
    const bool wholeFrames_ = WholeFramesDrawn();
    // The draw being carried out blends to no effect, and is drawn unblended.
    bool blendNeedless_ = false;
    // What each command of the frame being carried out replaces whole, and
    // whether its blending changes nothing.
    std::vector<Rect> replaced_;
    std::vector<bool> needless_;
    // The frame being kept, and the target it draws into.
    std::vector<FrameCommand> frame_;
    std::shared_ptr<Surface> frameTarget_;
    // The textures the pending frame samples.
    std::unordered_set<const Texture*> sampled_;
    std::shared_ptr<DeviceLink> link_ = std::make_shared<DeviceLink>();
    std::map<uint64_t, ShownFrame> frames_;
    std::shared_ptr<GlVertexBuffer> scratch_;
    // What changed in the back buffer since it was last shown, and how it
    // was shown.
    Rect backChanged_;
    bool presented_ = false;
    Rect shownSource_, shownDest_;
    int32_t shownWidth_ = 0, shownHeight_ = 0;
    GLuint vao_ = 0, drawFbo_ = 0, readFbo_ = 0, resolveFbo_ = 0;
    GLuint samplers_[kShadedStages] = {};
    GLuint boundFbo_ = ~0u;
    bool fboComplete_ = false;
    // The samples a pixel that the back buffer was asked for, and its
    // multisampled colour and depth while a frame needs them.
    GLsizei samples_ = 0;
    GLfloat sampleSlack_ = 0.f;
    GLuint msaaColour_ = 0, msaaDepth_ = 0;
    // Whether the frame being carried out draws through its depth buffer.
    bool frameDepth_ = false;
    bool warnedSkippedDepth_ = false;
    bool msaaOn_ = false;
    uint32_t msaaIdleFrames_ = 0;
    static constexpr uint32_t kKeepMultisamplingFrames = 120;
    std::shared_ptr<Surface> attachedColor_, attachedDepth_;
    GLuint attachedDepthBuffer_ = 0;
    std::array<std::shared_ptr<Texture>, kShadedStages> boundTextures_;
    std::shared_ptr<VertexBuffer> boundStream_;
    std::map<std::string, Program> programs_;
    const Program* drawProgram_ = nullptr;
    const Program* currentProgram_ = nullptr;
    AppliedRender appliedRender_;
    int appliedDepthMask_ = -1;
};

void GlTexture::Upload(const Rect& r, const uint8_t* rows, int32_t pitch)
{
    if (!id_) return;
    if (GlDevice* device = link_ ? link_->device : nullptr) device->BeforeTextureWrite(this);
    glActiveTexture(GL_TEXTURE0 + kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, id_);
    if (!stored_ && r == Rect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)}) {
        Store(rows, pitch);
    } else {
        if (!stored_) Store(nullptr, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, GL_BGRA,
                        GL_UNSIGNED_BYTE, rows);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The adapter behind the surface's context.
class GlDirect3D final : public Direct3D {
public:
    explicit GlDirect3D(plat::GameSurface* surface) : surface_(surface) {}

    uint32_t GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t, AdapterIdentifier& out) override
    {
        if (adapter != 0 || !surface_->MakeCurrent()) return D3DERR_INVALIDCALL;
        const auto text = [](GLenum name) {
            const auto* s = reinterpret_cast<const char*>(glGetString(name));
            return std::string(s ? s : "");
        };
        out.description = text(GL_RENDERER);
        out.driver = text(GL_VENDOR);
        out.driverVersion = ParseDriverVersion(text(GL_VERSION));
        out.vendorId = VendorIdFromText(out.driver + " " + out.description);
        return S_OK;
    }

    HRESULT GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override
    {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        out.width = static_cast<uint32_t>(surface_->Width());
        out.height = static_cast<uint32_t>(surface_->Height());
        out.refreshRate = static_cast<uint32_t>(surface_->RefreshRateHz() + 0.5);
        out.format = Format::X8R8G8B8;
        return S_OK;
    }

    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, DeviceType, Format, bool, uint32_t type,
                                       uint32_t* qualityLevels) override
    {
        if (adapter != 0 || !surface_->MakeCurrent()) return D3DERR_INVALIDCALL;
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (type == 1 || (type >= 2 && type <= static_cast<uint32_t>(maxSamples))) {
            if (qualityLevels) *qualityLevels = 1;
            return S_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT CheckDeviceFormat(uint32_t adapter, DeviceType, Format, uint32_t usage, ResourceType,
                              Format format) override
    {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (usage & kUsageDepthStencil)
            return format == Format::D32 || format == Format::D24X8 || format == Format::D16 ? S_OK
                                                                                             : D3DERR_INVALIDCALL;
        return format == Format::A8R8G8B8 || format == Format::X8R8G8B8 ? S_OK : D3DERR_INVALIDCALL;
    }

    HRESULT GetDeviceCaps(uint32_t adapter, DeviceType, Caps& out) override
    {
        if (adapter != 0 || !surface_->MakeCurrent()) return D3DERR_INVALIDCALL;
        GLint maxTex = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
        out = Caps{};
        out.maxTextureWidth = out.maxTextureHeight = static_cast<uint32_t>(std::max(maxTex, 0));
        out.textureFilterCaps = FILTERCAPS_MAGFPOINT | FILTERCAPS_MAGFLINEAR;
        if (Anisotropic()) out.textureFilterCaps |= FILTERCAPS_MAGFANISOTROPIC;
        out.vertexShaderVersion = ShaderVersion(3, 0);
        out.pixelShaderVersion = ShaderVersion(3, 0);
        return S_OK;
    }

    HRESULT CreateDevice(uint32_t adapter, DeviceType, plat::GameSurface*, uint32_t, PresentParameters& params,
                         std::unique_ptr<Device>& out) override
    {
        out.reset();
        if (adapter != 0 || !surface_->MakeCurrent()) return D3DERR_INVALIDCALL;
        auto device = std::make_unique<GlDevice>(surface_, Anisotropic(), carryOver_);
        if (!device->Init(params)) return E_FAIL;
        out = std::move(device);
        return S_OK;
    }

private:
    static bool Anisotropic()
    {
        return epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
               epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    }

    // The last dotted number of the version text ("4.5 (Core Profile) Mesa
    // 22.3.6" gives 22.3.6.0), as four 16-bit words.
    static uint64_t ParseDriverVersion(const std::string& s)
    {
        uint64_t words[4] = {};
        size_t pos = 0, best = std::string::npos;
        while (pos < s.size()) {
            if (std::isdigit(static_cast<unsigned char>(s[pos]))) {
                const size_t start = pos;
                while (pos < s.size() && (std::isdigit(static_cast<unsigned char>(s[pos])) || s[pos] == '.')) ++pos;
                best = start;
            } else {
                ++pos;
            }
        }
        if (best == std::string::npos) return 0;
        int i = 0;
        uint64_t v = 0;
        bool any = false;
        for (size_t p = best; p < s.size() && i < 4; ++p) {
            const char c = s[p];
            if (std::isdigit(static_cast<unsigned char>(c))) {
                v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), 0xFFFF);
                any = true;
            } else if (c == '.') {
                words[i++] = v;
                v = 0;
                any = false;
            } else {
                break;
            }
        }
        if (i < 4 && any) words[i] = v;
        return (words[0] << 48) | (words[1] << 32) | (words[2] << 16) | words[3];
    }

    static uint32_t VendorIdFromText(const std::string& s)
    {
        const auto has = [&](const char* w) { return s.find(w) != std::string::npos; };
        if (has("NVIDIA")) return 0x10DE;
        if (has("ATI") || has("AMD")) return 0x1002;
        if (has("Intel")) return 0x8086;
        if (has("Matrox")) return 0x102B;
        if (has("3dfx")) return 0x121A;
        if (has("S3 Graphics")) return 0x5333;
        return 0;
    }

    plat::GameSurface* surface_;
    std::shared_ptr<DeviceCarryOver> carryOver_ = std::make_shared<DeviceCarryOver>();
};

} // namespace

const char* GraphicsLibraryName() { return "OpenGL 3.3"; }

void DrawWholeFrames(bool on) { g_wholeFrames = on; }
bool WholeFramesDrawn() { return g_wholeFrames; }

std::unique_ptr<Direct3D> CreateGlDirect3D(plat::GameSurface* surface)
{
    if (!surface || !surface->MakeCurrent() || !GlContextCurrent()) return nullptr;
    if (epoxy_gl_version() < 33) return nullptr;
    return std::make_unique<GlDirect3D>(surface);
}

} // namespace gfx
