#pragma once
// What one frame drew into a render target, kept as a list of clears and
// draws, and the parts of the target where two such frames differ.
//
// The device keeps drawing into a target as such a list and carries it out
// only when the frame ends, and then only inside the rectangles where it
// differs from the frame before: a page that waits redraws nothing, a typed
// character or the wait icon's next picture redraws a few hundred pixels.
// Every pixel outside those rectangles is one that the whole list would
// have drawn exactly as it stands.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"

namespace gfx {

struct FrameCommand {
    bool clear = false;
    uint32_t clearFlags = 0, clearColour = 0;
    float clearZ = 1.f;
    // The device's state at the command, its textures, targets and stream
    // taken out (they are below, by identity).
    DrawState state;
    // The textures while the frame is pending; let go once it is done.
    std::array<std::shared_ptr<Texture>, kMaxStages> textures;
    std::array<uint64_t, kMaxStages> textureSerials{};
    // Texel sizes of the textures the shading samples.
    std::array<uint32_t, kShadedStages> textureWidths{}, textureHeights{};
    // Whether the first stage's texture has only transparent texels in its
    // outermost rows and columns (at the command).
    bool borderTransparent = false;
    // Whether each shaded stage's texture is wholly opaque (at the command).
    std::array<bool, kShadedStages> textureOpaque{};
    // The textures' generations when the frame was carried out.
    std::array<uint64_t, kShadedStages> generations{};
    std::shared_ptr<Surface> depth;  // while pending
    const void* depthKey = nullptr;
    // A draw: its vertices, one strip of `primitives` triangles.
    std::vector<uint8_t> vertices;
    uint32_t stride = 0;
    uint32_t primitives = 0;
    // The pixels of the target the command can touch.
    Rect bounds;

    // Draws alike, textures' contents aside.
    bool SameDrawing(const FrameCommand& other) const;
};

// Fills the command's state and texture identities from the device's state.
void TakeDrawState(FrameCommand& c, const DrawState& state);

// The pixels a strip of `count` vertices can touch, placed as the vertex
// stage places them (screen-space vertices on their pixel coordinates,
// others through world, view, projection and the viewport); the whole
// viewport when a vertex lies behind the eye.
Rect DrawBounds(const DrawState& state, const uint8_t* vertices, uint32_t count, uint32_t stride);

// The rectangles of the target (of the given size) in which carrying out
// `after` gives other pixels than `before` did. The generations of `after`
// must be filled.
std::vector<Rect> FrameDamage(const std::vector<FrameCommand>& before, const std::vector<FrameCommand>& after,
                              const Rect& target);

// Whether the draw is an upright picture that multisampling has nothing to
// smooth: a rectangle at one depth, made of two triangles whose values run
// evenly across it, with its edges within `slack` of pixel borders (less
// than the nearest sample's distance from a border, so that every sample of
// a pixel is inside or outside as its centre is). A slanted or turning edge,
// or one off the borders (through pixel centres too), may cover part of a
// pixel. A clear always covers whole pixels.
bool DrawsWholePixels(const FrameCommand& c, float slack);

// The pixels the draw certainly sets to values of its own, with nothing of
// what lay beneath showing through: those inside an upright rectangle (every
// sample of them into a multisampled target, whose nearest sample lies at
// least `sampleSlack` from a pixel's border), its alpha one at every pixel
// or not blended, and no alpha test that could leave a pixel out. Empty for
// any other command. Its depth tests are the caller's: it must know that
// they all pass.
Rect PixelsReplaced(const FrameCommand& c, bool multisampled, float sampleSlack);

// The part of `area` in which command `i` of a frame can show, given the
// PixelsReplaced of each of the frame's commands: none where a later one
// replaces all of it, and without a band that a later one replaces across
// the whole area at one of its sides.
Rect ShownPart(const std::vector<Rect>& replaced, size_t i, Rect area);

// The nearest depth a depth buffer can hold, where known: what the frames
// drawn into it set by clearing it whole and by the depths they wrote.
struct DepthBound {
    bool known = false;
    float nearest = 1.f;
};

// Whether the depth buffer can decide any pixel the frame draws. It cannot
// when every draw that tests depth is sure to pass: it compares "less or
// equal" (or "always") and lies nowhere farther than the nearest depth the
// buffer can hold at that point. `bound` comes in as what the frames before
// left in the buffer and goes out as what this one leaves; `frameBefore` is
// set when the frame tests depth while only the frames before tell what
// the buffer holds. A frame of more than one depth buffer is taken to need
// them.
bool DepthDecidesPixels(const std::vector<FrameCommand>& frame, DepthBound& bound, bool& frameBefore);

// Whether the draw leaves alone every pixel it covers only in part: an
// upright quad showing the whole of a texture whose outermost texels are
// transparent, at a texel or more a pixel, its colour blended by the
// texture's alpha. The pixels along its edges see only those texels, so
// that whatever part of them it covers keeps what lay beneath: such a draw
// needs no multisampling, wherever its edges lie. A clear covers whole
// pixels.
bool EdgesShowNothing(const FrameCommand& c);

// Whether blending the draw gives what drawing it over the target unblended
// gives: it blends by its own alpha (or not at all), and that alpha is one
// at every pixel, since everything it is made of is opaque (the vertex
// colours, the textures and the constants its stages read). The software
// renderer spends much of a picture's pixel on reading back the target to
// blend with.
bool BlendChangesNothing(const FrameCommand& c);

// The rectangles joined until at most `limit` remain; neighbours whose
// joining adds little area are joined first.
std::vector<Rect> MergeRects(std::vector<Rect> rects, size_t limit);

} // namespace gfx
