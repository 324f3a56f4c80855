#pragma once
// Private to the OpenGL backend: the pieces its programs are built from.

#include "platform/gfx/Device.h"

namespace gfx {

const char* GlVertexSource();
const char* GlFragmentPrologue();
const char* GlFragmentEpilogue();
// The texture-stage combiner's Shade().
const char* GlCombinerSource();

} // namespace gfx
