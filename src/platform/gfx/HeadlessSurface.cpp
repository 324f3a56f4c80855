/*
 * Provides a drawing surface with no display, for tests. It uses an OpenGL 3.3 core context on one
 * surfaceless EGL display shared by the whole process, and it renders into an offscreen RGBA8
 * renderbuffer that stands in for the window. Create checks its arguments, makes the context and
 * sizes the renderbuffer in device pixels. Every method that touches GL first makes the context
 * current. ClearBlack and ReadWindow save and restore the GL bindings they change, so the device's
 * own state in the shared context survives them.
 */
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/gfx/HeadlessSurface.h"

namespace gfx {
namespace {

// One display for the process; EGL keeps it until exit.
EGLDisplay Display()
{
    // The lambda runs once, on first use. If the surfaceless extension is missing or
    // initialisation fails, the cached value is EGL_NO_DISPLAY and every Create returns null.
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

} // namespace

std::unique_ptr<HeadlessSurface> HeadlessSurface::Create(int32_t width, int32_t height, double pixelRatio)
{
    const EGLDisplay d = Display();
    // Written as !(pixelRatio > 0) so that a NaN ratio is rejected as well as zero and negative
    // ratios.
    if (d == EGL_NO_DISPLAY || width <= 0 || height <= 0 || !(pixelRatio > 0) || !eglBindAPI(EGL_OPENGL_API))
        return nullptr;
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // The context has no config and no EGL surface. It is only ever made current with
    // EGL_NO_SURFACE and draws into the framebuffer built below.
    const EGLContext ctx = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (ctx == EGL_NO_CONTEXT) return nullptr;
    std::unique_ptr<HeadlessSurface> s(new HeadlessSurface());
    s->context_ = ctx;
    s->width_ = width;
    s->height_ = height;
    s->ratio_ = pixelRatio;
    // Rounds to the nearest device pixel. For example, 801 at ratio 1.5 is 1201.5, plus 0.5 is
    // 1202.
    s->pixelWidth_ = static_cast<int32_t>(width * pixelRatio + 0.5);
    s->pixelHeight_ = static_cast<int32_t>(height * pixelRatio + 0.5);
    // Returning here destroys s, and its destructor destroys the context made above.
    if (!s->MakeCurrent()) return nullptr;
    GLuint fbo = 0, rb = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, s->pixelWidth_, s->pixelHeight_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    s->fbo_ = fbo;
    s->colour_ = rb;
    s->ClearBlack();
    return s;
}

HeadlessSurface::~HeadlessSurface()
{
    if (!context_) return;
    // The GL objects can only be deleted while their context is current, so they are skipped if
    // that fails. The context is still destroyed.
    if (eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_))) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &colour_);
    }
    eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(Display(), static_cast<EGLContext>(context_));
}

bool HeadlessSurface::MakeCurrent()
{
    // failMakeCurrent is checked first, so a test can make every GL path below give up as if the
    // window could not draw.
    if (failMakeCurrent || !context_) return false;
    return eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void HeadlessSurface::DoneCurrent() { eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

void HeadlessSurface::ClearBlack()
{
    if (!MakeCurrent()) return;
    // The device keeps its own bindings in this context: leave them as they
    // were.
    GLint previous = 0;
    GLfloat colour[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // A scissor rectangle left enabled by the device would limit the clear to part of the
    // framebuffer.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    MarkContentLost();
}

void* HeadlessSurface::GetProcAddress(const char* name)
{
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

std::vector<uint8_t> HeadlessSurface::ReadWindow()
{
    const int32_t w = pixelWidth_, h = pixelHeight_;
    // Sized before MakeCurrent, so a failure returns a zero-filled buffer of the full size rather
    // than an empty one.
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
    if (!MakeCurrent()) return rows;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // A row is w * 4 bytes, which is always a multiple of 4, so rows pack with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    // A window's rows run bottom first; turn them.
    const size_t pitch = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> top(rows.size());
    // glReadPixels returns the bottom row first. With h = 3, output row 0 comes from read row 2
    // and output row 2 from read row 0.
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(rows.data() + static_cast<size_t>(h - 1 - y) * pitch, pitch, top.data() + y * pitch);
    return top;
}

} // namespace gfx
