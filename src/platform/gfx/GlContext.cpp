// Whether an OpenGL context is current, asked of EGL and GLX directly, so
// that it can be answered after the window that held the context is gone.
// Kept apart: the GLX header brings in Xlib's macros.
#include <epoxy/egl.h>
#include <epoxy/glx.h>

#include "platform/gfx/Device.h"

namespace gfx {

bool GlContextCurrent()
{
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return true;
    return glXGetCurrentContext() != nullptr;
}

} // namespace gfx
