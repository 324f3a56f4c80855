/*
 * Builds the surface's graphics device on OpenGL, passing this surface.
 */
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

namespace plat {

std::unique_ptr<gfx::Direct3D> GameSurface::CreateDirect3D() { return gfx::CreateGlDirect3D(this); }

} // namespace plat
