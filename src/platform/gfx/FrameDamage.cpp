#include "platform/gfx/FrameDamage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {
namespace {

float FloatAt(const uint8_t* p, uint32_t offset)
{
    float f;
    std::memcpy(&f, p + offset, sizeof f);
    return f;
}

// Pixel coordinates from -1e7 to 1e7: far enough off any target, and no
// overflow when they become whole numbers.
float Tame(float v) { return std::clamp(v, -1e7f, 1e7f); }

Rect ViewportRect(const Viewport& vp)
{
    return Rect{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
                static_cast<int32_t>(vp.y + vp.height)};
}

// Where the vertex stage puts one vertex, in the target's pixel
// coordinates (a pixel's centre half a unit from its corner, as the
// rasteriser counts); false when it lies behind the eye. w is the clip
// space w (1 for screen-space vertices).
struct Placed {
    float x = 0.f, y = 0.f, w = 1.f;
};

bool Place(const DrawState& s, const Matrix& wvp, const uint8_t* v, Placed& out)
{
    if (s.fvf & FVF_XYZRHW) {
        out.x = FloatAt(v, 0) + 0.5f;
        out.y = FloatAt(v, 4) + 0.5f;
        out.w = 1.f;
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    const float x = FloatAt(v, 0), y = FloatAt(v, 4), z = FloatAt(v, 8);
    const auto& m = wvp.m;
    const float cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    const float cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    const float cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
    if (!(cw > 1e-6f) || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    const Viewport& vp = s.viewport;
    out.x = static_cast<float>(vp.x) + (cx / cw + 1.f) * 0.5f * static_cast<float>(vp.width) + 0.5f;
    out.y = static_cast<float>(vp.y) + (1.f - cy / cw) * 0.5f * static_cast<float>(vp.height) + 0.5f;
    out.w = cw;
    return std::isfinite(out.x) && std::isfinite(out.y);
}

Matrix WorldViewProjection(const DrawState& s)
{
    return MatrixMultiply(MatrixMultiply(s.world, s.view), s.projection);
}

// Whole pixels around a span of pixel coordinates, with a pixel to spare
// for rounding.
Rect PixelsAround(float left, float top, float right, float bottom, int32_t spare)
{
    return Rect{static_cast<int32_t>(std::floor(Tame(left))) - spare, static_cast<int32_t>(std::floor(Tame(top))) - spare,
                static_cast<int32_t>(std::ceil(Tame(right))) + spare,
                static_cast<int32_t>(std::ceil(Tame(bottom))) + spare};
}

uint32_t TexCoordOffset(uint32_t fvf, uint32_t set)
{
    uint32_t n = (fvf & FVF_XYZRHW) ? 16 : 12;
    if (fvf & FVF_NORMAL) n += 12;
    if (fvf & FVF_DIFFUSE) n += 4;
    if (fvf & FVF_SPECULAR) n += 4;
    return n + 8 * set;
}

// The texture-coordinate set through which the shading samples the stage's
// texture; -1 when it samples it elsewhere than at the pixel's own
// coordinate (the mosaic's cells).
int32_t SampledSet(const DrawState& s, uint32_t stage)
{
    if (!s.pixelShader) return static_cast<int32_t>(std::min<uint32_t>(s.stageStates[stage][TSS_TEXCOORDINDEX] & 0xFFFF, 2));
    switch (s.pixelShader->effect) {
    case PixelEffect::VertexAlpha: return 0;
    case PixelEffect::Crossfade:
    case PixelEffect::RuleMask: return 1;
    case PixelEffect::Mosaic: return -1;
    }
    return -1;
}

bool Near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// The pixels that sample the texels of a quad's texture: a quad drawn
// upright (an axis-aligned rectangle on the target, its texture mapped
// along its edges, within the texture) shows a texel rectangle as one
// rectangle of pixels; any other draw may show it anywhere in its bounds.
// A quad drawn upright: an axis-aligned rectangle on the target (x0 to x1,
// y0 to y1 in pixel coordinates) whose texture coordinates of the stage
// run along its edges (u0 at x0 to u1 at x1, v0 at y0 to v1 at y1), within
// the texture.
struct UprightQuad {
    float x0 = 0.f, x1 = 0.f, y0 = 0.f, y1 = 0.f;
    float u0 = 0.f, u1 = 0.f, v0 = 0.f, v1 = 0.f;
    // Which corner each vertex is: bit 0 right, bit 1 bottom.
    int corner[4] = {};
};

bool FindUprightQuad(const FrameCommand& c, uint32_t stage, UprightQuad& q)
{
    const int32_t set = SampledSet(c.state, stage);
    const uint32_t sets = (c.state.fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (set < 0 || static_cast<uint32_t>(set) >= sets || c.primitives != 2 || c.textureWidths[stage] == 0 ||
        c.textureHeights[stage] == 0 ||
        c.vertices.size() < 3 * static_cast<size_t>(c.stride) + TexCoordOffset(c.state.fvf, static_cast<uint32_t>(set)) + 8)
        return false;
    const Matrix wvp = WorldViewProjection(c.state);
    Placed p[4];
    float u[4], v[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* vertex = c.vertices.data() + static_cast<size_t>(i) * c.stride;
        if (!Place(c.state, wvp, vertex, p[i])) return false;
        const uint32_t at = TexCoordOffset(c.state.fvf, static_cast<uint32_t>(set));
        u[i] = FloatAt(vertex, at);
        v[i] = FloatAt(vertex, at + 4);
        // Coordinates outside the texture repeat or stretch its edge.
        if (!(u[i] >= -1e-5f && u[i] <= 1.f + 1e-5f && v[i] >= -1e-5f && v[i] <= 1.f + 1e-5f)) return false;
        // A quad seen at a slant is not mapped evenly.
        if (!Near(p[i].w, p[0].w, std::fabs(p[0].w) * 1e-5f)) return false;
    }
    // Two columns and two rows, each corner once; u follows the column and
    // v the row.
    const float tol = 1e-3f;
    q.x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
    q.x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
    q.y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
    q.y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
    int corners = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const bool left = Near(p[i].x, q.x0, tol), right = Near(p[i].x, q.x1, tol);
        const bool top = Near(p[i].y, q.y0, tol), bottom = Near(p[i].y, q.y1, tol);
        if (left == right || top == bottom) return false;
        q.corner[i] = (left ? 0 : 1) + (top ? 0 : 2);
        const int corner = 1 << q.corner[i];
        if (corners & corner) return false;
        corners |= corner;
        (left ? q.u0 : q.u1) = u[i];
        (top ? q.v0 : q.v1) = v[i];
    }
    if (corners != 0xF) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        const bool left = Near(p[i].x, q.x0, tol), top = Near(p[i].y, q.y0, tol);
        if (!Near(u[i], left ? q.u0 : q.u1, 1e-6f) || !Near(v[i], top ? q.v0 : q.v1, 1e-6f)) return false;
    }
    return q.u0 != q.u1 && q.v0 != q.v1;
}

Rect PixelsShowingTexels(const FrameCommand& c, uint32_t stage, const Rect& texels)
{
    UprightQuad q;
    if (!FindUprightQuad(c, stage, q)) return c.bounds;
    const uint32_t width = c.textureWidths[stage], height = c.textureHeights[stage];
    const float x0 = q.x0, x1 = q.x1, y0 = q.y0, y1 = q.y1, u0 = q.u0, u1 = q.u1, v0 = q.v0, v1 = q.v1;
    // Filtering across an edge that repeats reads the texels of the other
    // edge.
    const auto& sampler = c.state.samplerStates[stage];
    const auto repeats = [](uint32_t mode) { return mode == ADDRESS_WRAP || mode == ADDRESS_MIRROR; };
    if ((repeats(sampler[SAMP_ADDRESSU]) && (texels.left < 2 || texels.right > static_cast<int32_t>(width) - 2)) ||
        (repeats(sampler[SAMP_ADDRESSV]) && (texels.top < 2 || texels.bottom > static_cast<int32_t>(height) - 2)))
        return c.bounds;
    // Two texels to spare for filtering, two pixels for rounding.
    const auto column = [&](float texel) { return x0 + (texel / static_cast<float>(width) - u0) * (x1 - x0) / (u1 - u0); };
    const auto row = [&](float texel) { return y0 + (texel / static_cast<float>(height) - v0) * (y1 - y0) / (v1 - v0); };
    const float ax = column(static_cast<float>(texels.left - 2)), bx = column(static_cast<float>(texels.right + 2));
    const float ay = row(static_cast<float>(texels.top - 2)), by = row(static_cast<float>(texels.bottom + 2));
    return Intersection(PixelsAround(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), 2),
                        c.bounds);
}

// Whether the list makes its pixels by itself: it begins by clearing
// colour and depth in an area no later command reaches beyond.
bool MadeAlone(const std::vector<FrameCommand>& list, Rect& area)
{
    if (list.empty() || !list.front().clear) return false;
    const FrameCommand& first = list.front();
    const uint32_t needed = CLEAR_TARGET | (first.depthKey ? CLEAR_ZBUFFER : 0);
    if ((first.clearFlags & needed) != needed) return false;
    area = first.bounds;
    for (const FrameCommand& c : list)
        if (!c.bounds.IsEmpty() && Union(c.bounds, area) != area) return false;
    return true;
}

int64_t Area(const Rect& r) { return r.IsEmpty() ? 0 : static_cast<int64_t>(r.Width()) * r.Height(); }

// Whether each value the vertex carries besides its position (normal,
// colours, texture coordinates) changes evenly across the quad of the strip
// v0 v1 v2 v3: what v0 and v3 add up to, v1 and v2 do too, so that both
// triangles give a pixel the same value.
bool EvenAcrossQuad(uint32_t fvf, const uint8_t* const v[4])
{
    uint32_t at = (fvf & FVF_XYZRHW) ? 16 : 12;
    bool even = true;
    const auto floats = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, at += 4) {
            const float a = FloatAt(v[0], at), b = FloatAt(v[1], at), c = FloatAt(v[2], at), d = FloatAt(v[3], at);
            even = even && Near(a + d, b + c, 1e-5f * (1.f + std::fabs(a) + std::fabs(d)));
        }
    };
    const auto colour = [&] {
        for (uint32_t i = 0; i < 4; ++i, ++at) even = even && v[0][at] + v[3][at] == v[1][at] + v[2][at];
    };
    if (fvf & FVF_NORMAL) floats(3);
    if (fvf & FVF_DIFFUSE) colour();
    if (fvf & FVF_SPECULAR) colour();
    floats(2 * ((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT));
    return even;
}

} // namespace

bool DrawsWholePixels(const FrameCommand& c, float slack)
{
    if (c.clear) return true;
    const uint32_t fvf = c.state.fvf;
    if (c.primitives != 2 || c.stride == 0 || c.vertices.size() < 3 * static_cast<size_t>(c.stride) + VertexSize(fvf))
        return false;
    const Matrix wvp = WorldViewProjection(c.state);
    const uint8_t* v[4];
    Placed p[4];
    float depth[4], w[4];
    for (uint32_t i = 0; i < 4; ++i) {
        v[i] = c.vertices.data() + static_cast<size_t>(i) * c.stride;
        if (!Place(c.state, wvp, v[i], p[i])) return false;
        if (fvf & FVF_XYZRHW) {
            depth[i] = FloatAt(v[i], 8);
            w[i] = FloatAt(v[i], 12);
        } else {
            const float x = FloatAt(v[i], 0), y = FloatAt(v[i], 4), z = FloatAt(v[i], 8);
            const auto& m = wvp.m;
            depth[i] = (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / p[i].w;
            w[i] = p[i].w;
        }
    }
    // A rectangle seen straight on, at one depth: interpolation is even and
    // every sample of a pixel has its centre's depth.
    for (uint32_t i = 1; i < 4; ++i)
        if (!Near(depth[i], depth[0], 1e-6f) || !Near(w[i], w[0], std::fabs(w[0]) * 1e-6f)) return false;
    // Its corners on pixel borders (whole coordinates), near enough that no
    // sample lies between the edge and the border. An edge through pixel
    // centres (a screen-space picture placed on whole coordinates has them)
    // splits the samples of the pixels it passes.
    const float kBorder = slack;
    const auto whole = [&](float f) { return std::fabs(f - std::round(f)) <= kBorder; };
    const float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}), x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
    const float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}), y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
    // Nothing drawn: nothing to cover in part.
    if (x1 - x0 <= kBorder || y1 - y0 <= kBorder) return true;
    int corners = 0;
    int corner[4];
    for (uint32_t i = 0; i < 4; ++i) {
        if (!whole(p[i].x) || !whole(p[i].y)) return false;
        const bool left = Near(p[i].x, x0, kBorder), right = Near(p[i].x, x1, kBorder);
        const bool top = Near(p[i].y, y0, kBorder), bottom = Near(p[i].y, y1, kBorder);
        if (left == right || top == bottom) return false;
        corner[i] = (left ? 0 : 1) + (top ? 0 : 2);
        if (corners & (1 << corner[i])) return false;
        corners |= 1 << corner[i];
    }
    // The triangles (v0 v1 v2) and (v1 v2 v3) share the diagonal v1 v2 and
    // lie on either side of it.
    if ((corner[1] ^ corner[2]) != 3) return false;
    return EvenAcrossQuad(fvf, v);
}


namespace {

// The nearest and farthest depth of a draw's vertices, as the depth range
// of its viewport places them; false when a vertex lies behind the eye or
// is no number.
bool DepthSpan(const FrameCommand& c, float& nearest, float& farthest)
{
    const uint32_t count = c.primitives + 2;
    if (c.stride == 0 || c.vertices.size() < static_cast<size_t>(count - 1) * c.stride + 12) return false;
    const Matrix wvp = WorldViewProjection(c.state);
    const auto& m = wvp.m;
    const float lo = c.state.viewport.minZ, hi = c.state.viewport.maxZ;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = c.vertices.data() + static_cast<size_t>(i) * c.stride;
        float d = FloatAt(v, 8);
        if (!(c.state.fvf & FVF_XYZRHW)) {
            const float x = FloatAt(v, 0), y = FloatAt(v, 4), z = d;
            const float cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
            if (!(cw > 1e-6f)) return false;
            d = (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / cw;
        }
        d = lo + d * (hi - lo);
        if (!std::isfinite(d)) return false;
        if (i == 0 || d < nearest) nearest = d;
        if (i == 0 || d > farthest) farthest = d;
    }
    return true;
}

} // namespace

bool DepthDecidesPixels(const std::vector<FrameCommand>& frame, DepthBound& bound, bool& frameBefore)
{
    frameBefore = false;
    const void* depth = nullptr;
    for (const FrameCommand& c : frame) {
        if (!c.depthKey) continue;
        if (depth && c.depthKey != depth) return bound = DepthBound{}, frameBefore = true, true;
        depth = c.depthKey;
    }
    // What the commands after each one reach, so that a clear is known to
    // cover them in one step.
    std::vector<Rect> reachAfter(frame.size() + 1);
    for (size_t i = frame.size(); i-- > 0;) reachAfter[i] = Union(reachAfter[i + 1], frame[i].bounds);
    // Whether the nearest depth is known from this frame's own clear.
    bool cleared = false;
    for (size_t i = 0; i < frame.size(); ++i) {
        const FrameCommand& c = frame[i];
        if (!c.depthKey) continue;
        if (c.clear) {
            if (!(c.clearFlags & CLEAR_ZBUFFER)) continue;
            const Rect& later = reachAfter[i + 1];
            if (later.IsEmpty() || Union(later, c.bounds) == c.bounds) {
                bound = DepthBound{true, c.clearZ};
                cleared = true;
            } else {
                bound.nearest = std::min(bound.nearest, c.clearZ);
            }
            continue;
        }
        const auto& rs = c.state.renderStates;
        if (!rs[RS_ZENABLE] || c.bounds.IsEmpty()) continue;
        float low = 0.f, high = 0.f;
        const bool spanned = DepthSpan(c, low, high);
        // A draw at the very depth of what lies nearest passes: the driver
        // reaches that depth by the same arithmetic. Any other is given
        // room for the driver's rounding, more where its depth runs across
        // it.
        const float room = low == high ? 1e-6f : 1e-5f;
        const bool passes =
            rs[RS_ZFUNC] == CMP_ALWAYS ||
            (spanned && rs[RS_ZFUNC] == CMP_LESSEQUAL && bound.known &&
             ((low == high && high == bound.nearest) || high + room <= bound.nearest));
        if (!passes) {
            frameBefore = !cleared;
            bound = DepthBound{};
            return true;
        }
        if (rs[RS_ZWRITEENABLE]) bound.nearest = spanned ? std::min(bound.nearest, low == high ? low : low - room) : -INFINITY;
    }
    return false;
}

bool EdgesShowNothing(const FrameCommand& c)
{
    if (c.clear) return true;
    if (!c.borderTransparent || c.state.pixelShader) return false;
    // The colour blended by its alpha, which is the texture's, alone or
    // times the vertex colour's: a transparent texel changes nothing.
    const auto& rs = c.state.renderStates;
    if (!rs[RS_ALPHABLENDENABLE] || rs[RS_SRCBLEND] != BLEND_SRCALPHA || rs[RS_DESTBLEND] != BLEND_INVSRCALPHA)
        return false;
    const auto& stage = c.state.stageStates[0];
    const bool alphaFromTexture =
        (stage[TSS_ALPHAOP] == TOP_SELECTARG1 && stage[TSS_ALPHAARG1] == TA_TEXTURE) ||
        (stage[TSS_ALPHAOP] == TOP_SELECTARG2 && stage[TSS_ALPHAARG2] == TA_TEXTURE) ||
        (stage[TSS_ALPHAOP] == TOP_MODULATE && (stage[TSS_ALPHAARG1] == TA_TEXTURE || stage[TSS_ALPHAARG2] == TA_TEXTURE));
    if (!alphaFromTexture || stage[TSS_COLOROP] == TOP_DISABLE || c.state.stageStates[1][TSS_COLOROP] != TOP_DISABLE)
        return false;
    // Sampled at or next to the outermost texels, or beyond them in a
    // transparent border colour; no filter reaching further.
    const auto& sampler = c.state.samplerStates[0];
    const auto near = [](uint32_t f) { return f == FILTER_POINT || f == FILTER_LINEAR; };
    const bool borderShows = sampler[SAMP_ADDRESSU] == ADDRESS_BORDER || sampler[SAMP_ADDRESSV] == ADDRESS_BORDER;
    if (!near(sampler[SAMP_MAGFILTER]) || !near(sampler[SAMP_MINFILTER]) ||
        (borderShows && (sampler[SAMP_BORDERCOLOR] >> 24) != 0))
        return false;
    // The whole texture over the quad, a texel at least a pixel: a pixel the
    // edge crosses has its centre within half a texel of the outermost ones.
    UprightQuad q;
    if (!FindUprightQuad(c, 0, q)) return false;
    // Two triangles either side of the diagonal v1 v2, giving the pixels
    // along it one value.
    const uint8_t* v[4];
    for (uint32_t i = 0; i < 4; ++i) v[i] = c.vertices.data() + static_cast<size_t>(i) * c.stride;
    if ((q.corner[1] ^ q.corner[2]) != 3 || !EvenAcrossQuad(c.state.fvf, v)) return false;
    const auto whole = [](float a, float b) { return (a == 0.f && b == 1.f) || (a == 1.f && b == 0.f); };
    return whole(q.u0, q.u1) && whole(q.v0, q.v1) && q.x1 - q.x0 >= static_cast<float>(c.textureWidths[0]) - 1e-3f &&
           q.y1 - q.y0 >= static_cast<float>(c.textureHeights[0]) - 1e-3f;
}

namespace {

// Whether the alpha of the vertex colour (diffuse, or else specular) is
// one at every vertex of the draw.
bool VertexAlphaIsOne(const FrameCommand& c, bool specular)
{
    const uint32_t fvf = c.state.fvf;
    const uint32_t flag = specular ? FVF_SPECULAR : FVF_DIFFUSE;
    if (!(fvf & flag)) {
        // The constants the vertex stage takes in their place: no specular,
        // and a white diffuse colour, or the material's when lit.
        if (specular) return false;
        return !c.state.renderStates[RS_LIGHTING] || c.state.material.diffuse.a == 1.f;
    }
    uint32_t at = (fvf & FVF_XYZRHW) ? 16 : 12;
    if (fvf & FVF_NORMAL) at += 12;
    if (specular && (fvf & FVF_DIFFUSE)) at += 4;
    const size_t vertices = static_cast<size_t>(c.primitives) + 2;
    if (c.stride == 0 || c.vertices.size() < (vertices - 1) * c.stride + at + 4) return false;
    for (size_t i = 0; i < vertices; ++i)
        if (c.vertices[i * c.stride + at + 3] != 0xFF) return false;  // the colour's bytes run B, G, R, A
    return true;
}

// Whether each texel the stage's texture gives is one of its own: each
// vertex's coordinates of the set it samples lie within the texture, and a
// texel is taken whole (no filter reaches past the edge into the border).
// Between the vertices every pixel's coordinates lie within them too, and
// the pixels' centres stay off the quad's edges.
bool SamplesInsideTexture(const FrameCommand& c, uint32_t stage)
{
    const auto& sampler = c.state.samplerStates[stage];
    if (sampler[SAMP_MINFILTER] != FILTER_POINT || sampler[SAMP_MAGFILTER] != FILTER_POINT) return false;
    const uint32_t set = std::min<uint32_t>(c.state.stageStates[stage][TSS_TEXCOORDINDEX] & 0xFFFF, 2);
    if (set >= ((c.state.fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT)) return true;  // (0, 0) throughout
    const uint32_t at = TexCoordOffset(c.state.fvf, set);
    const size_t vertices = static_cast<size_t>(c.primitives) + 2;
    if (c.stride == 0 || c.vertices.size() < (vertices - 1) * c.stride + at + 8) return false;
    for (size_t i = 0; i < vertices; ++i) {
        const float u = FloatAt(c.vertices.data() + i * c.stride, at), v = FloatAt(c.vertices.data() + i * c.stride, at + 4);
        if (!(u >= 0.f && u <= 1.f && v >= 0.f && v <= 1.f)) return false;
    }
    return true;
}

// Whether what the stage samples has alpha one wherever it is sampled: the
// stage's texture is opaque and no border colour of another alpha shows, or
// there is no texture and the stage reads opaque black.
bool SampledAlphaIsOne(const FrameCommand& c, uint32_t stage)
{
    if (!c.textures[stage]) return true;
    if (!c.textureOpaque[stage]) return false;
    const auto& sampler = c.state.samplerStates[stage];
    const bool borderShows = sampler[SAMP_ADDRESSU] == ADDRESS_BORDER || sampler[SAMP_ADDRESSV] == ADDRESS_BORDER;
    return !borderShows || (sampler[SAMP_BORDERCOLOR] >> 24) == 0xFF || SamplesInsideTexture(c, stage);
}

// Whether the stage combiner's alpha is one at every pixel, following the
// combiner's own arithmetic: an argument is one when what it reads is (its
// alpha copied into every channel changes nothing of its alpha, its
// complement is taken as unknown), a product when both are, a sum when
// either is.
bool CombinedAlphaIsOne(const FrameCommand& c)
{
    const bool diffuse = VertexAlphaIsOne(c, false);
    bool current = diffuse;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        const auto& st = c.state.stageStates[stage];
        if (st[TSS_COLOROP] == TOP_DISABLE) break;
        if (st[TSS_ALPHAOP] == TOP_DISABLE) continue;
        const bool texture = SampledAlphaIsOne(c, stage);
        const auto arg = [&](uint32_t a) {
            if (a & 16) return false;
            switch (a & 7) {
            case TA_DIFFUSE: return diffuse;
            case TA_CURRENT: return current;
            case TA_TEXTURE: return texture;
            case TA_TFACTOR: return (c.state.renderStates[RS_TEXTUREFACTOR] >> 24) == 0xFF;
            default: return VertexAlphaIsOne(c, true);
            }
        };
        const bool a1 = arg(st[TSS_ALPHAARG1] & 0x3F), a2 = arg(st[TSS_ALPHAARG2] & 0x3F);
        switch (st[TSS_ALPHAOP]) {
        case TOP_SELECTARG2: current = a2; break;
        case TOP_MODULATE:
        case TOP_MODULATE2X:
        case TOP_MODULATE4X:
        case TOP_BLENDDIFFUSEALPHA:
        case TOP_BLENDTEXTUREALPHA: current = a1 && a2; break;
        case TOP_ADD: current = a1 || a2; break;
        default: current = a1; break;
        }
    }
    return current;
}

} // namespace

namespace {

// Whether the draw's alpha is one at every pixel.
bool OutputAlphaIsOne(const FrameCommand& c)
{
    if (c.clear) return false;
    if (const PixelShader* effect = c.state.pixelShader.get()) {
        switch (effect->effect) {
        case PixelEffect::VertexAlpha: return VertexAlphaIsOne(c, false);
        case PixelEffect::Mosaic: return true;  // its alpha is above one, and taken as one
        default: return false;
        }
    }
    return CombinedAlphaIsOne(c);
}

// Whether the alpha test keeps a pixel of alpha 255.
bool AlphaTestKeeps255(const std::array<uint32_t, kRenderStateCount>& rs)
{
    // The function as the shading takes it: 8 (always) as no test.
    const uint32_t function = std::clamp<uint32_t>(rs[RS_ALPHAFUNC], 1, 8) % 8;
    const uint32_t ref = rs[RS_ALPHAREF] & 0xFF;
    switch (function) {
    case 0: return true;
    case 3: return ref == 255;   // equal
    case 4: return ref == 255;   // less or equal
    case 5: return ref < 255;    // greater
    case 6: return ref != 255;   // not equal
    case 7: return true;         // greater or equal
    default: return false;       // never, less
    }
}

} // namespace

bool BlendChangesNothing(const FrameCommand& c)
{
    if (c.clear) return false;
    const auto& rs = c.state.renderStates;
    if (!rs[RS_ALPHABLENDENABLE]) return false;
    if (rs[RS_SRCBLEND] == BLEND_ONE && rs[RS_DESTBLEND] == BLEND_ZERO) return true;
    return rs[RS_SRCBLEND] == BLEND_SRCALPHA && rs[RS_DESTBLEND] == BLEND_INVSRCALPHA && OutputAlphaIsOne(c);
}

bool FrameCommand::SameDrawing(const FrameCommand& o) const
{
    if (clear != o.clear || depthKey != o.depthKey) return false;
    if (clear)
        return clearFlags == o.clearFlags && clearColour == o.clearColour && clearZ == o.clearZ &&
               state.viewport == o.state.viewport;
    return primitives == o.primitives && stride == o.stride && textureSerials == o.textureSerials &&
           state == o.state && vertices == o.vertices;
}

void TakeDrawState(FrameCommand& c, const DrawState& state)
{
    c.state = state;
    for (uint32_t s = 0; s < kMaxStages; ++s) {
        c.textures[s] = std::move(c.state.textures[s]);
        c.state.textures[s].reset();
        c.textureSerials[s] = c.textures[s] ? c.textures[s]->Serial() : 0;
    }
    for (uint32_t s = 0; s < kShadedStages; ++s) {
        c.textureWidths[s] = c.textures[s] ? c.textures[s]->Desc().width : 0;
        c.textureHeights[s] = c.textures[s] ? c.textures[s]->Desc().height : 0;
    }
    c.borderTransparent = c.textures[0] && c.textures[0]->BorderTransparent();
    for (uint32_t s = 0; s < kShadedStages; ++s) c.textureOpaque[s] = c.textures[s] && c.textures[s]->Opaque();
    c.depth = std::move(c.state.depthStencil);
    c.state.depthStencil.reset();
    c.depthKey = c.depth.get();
    c.state.renderTarget.reset();
}

Rect DrawBounds(const DrawState& s, const uint8_t* vertices, uint32_t count, uint32_t stride)
{
    const Rect viewport = ViewportRect(s.viewport);
    if (count == 0 || !vertices) return Rect{};
    const Matrix wvp = WorldViewProjection(s);
    float left = 0.f, top = 0.f, right = 0.f, bottom = 0.f;
    for (uint32_t i = 0; i < count; ++i) {
        Placed p;
        if (!Place(s, wvp, vertices + static_cast<size_t>(i) * stride, p)) return viewport;
        if (i == 0 || p.x < left) left = p.x;
        if (i == 0 || p.x > right) right = p.x;
        if (i == 0 || p.y < top) top = p.y;
        if (i == 0 || p.y > bottom) bottom = p.y;
    }
    return Intersection(PixelsAround(left, top, right, bottom, 1), viewport);
}

std::vector<Rect> FrameDamage(const std::vector<FrameCommand>& before, const std::vector<FrameCommand>& after,
                              const Rect& target)
{
    std::vector<Rect> damage;
    if (after.empty()) return damage;
    Rect areaBefore, areaAfter;
    if (!MadeAlone(before, areaBefore) || !MadeAlone(after, areaAfter) || areaBefore != areaAfter) {
        // What the frame does not draw keeps what it had; what it draws is
        // drawn again.
        Rect all;
        for (const FrameCommand& c : after) all = Union(all, c.bounds);
        all = Intersection(all, target);
        if (!all.IsEmpty()) damage.push_back(all);
        return damage;
    }
    // The commands both frames share at the start and at the end draw alike;
    // those between differ, and their pixels are drawn again.
    const size_t n = before.size(), m = after.size();
    size_t head = 0;
    while (head < n && head < m && before[head].SameDrawing(after[head])) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && before[n - 1 - tail].SameDrawing(after[m - 1 - tail])) ++tail;
    for (size_t i = head; i < n - tail; ++i) damage.push_back(before[i].bounds);
    for (size_t i = head; i < m - tail; ++i) damage.push_back(after[i].bounds);
    // Shared commands whose textures changed differ where those texels show.
    const auto textureDamage = [&](const FrameCommand& was, const FrameCommand& is) {
        for (uint32_t s = 0; s < kShadedStages; ++s) {
            if (!is.textures[s] || was.generations[s] == is.generations[s]) continue;
            const Rect texels = is.textures[s]->ChangedSince(was.generations[s]);
            if (!texels.IsEmpty()) damage.push_back(PixelsShowingTexels(is, s, texels));
        }
    };
    for (size_t i = 0; i < head; ++i) textureDamage(before[i], after[i]);
    for (size_t i = 0; i < tail; ++i) textureDamage(before[n - 1 - i], after[m - 1 - i]);
    for (Rect& r : damage) r = Intersection(r, target);
    std::erase_if(damage, [](const Rect& r) { return r.IsEmpty(); });
    return damage;
}

std::vector<Rect> MergeRects(std::vector<Rect> rects, size_t limit)
{
    std::erase_if(rects, [](const Rect& r) { return r.IsEmpty(); });
    // Join what overlaps or nearly touches; then, while too many remain, the
    // pair whose joining adds the least.
    constexpr int64_t kSlack = 64 * 64;
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < rects.size() && !joined; ++i)
            for (size_t j = i + 1; j < rects.size() && !joined; ++j) {
                const Rect u = Union(rects[i], rects[j]);
                if (Area(u) <= Area(rects[i]) + Area(rects[j]) + kSlack) {
                    rects[i] = u;
                    rects.erase(rects.begin() + static_cast<ptrdiff_t>(j));
                    joined = true;
                }
            }
    }
    while (rects.size() > std::max<size_t>(limit, 1)) {
        size_t bi = 0, bj = 1;
        int64_t best = INT64_MAX;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const int64_t grow = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                if (grow < best) best = grow, bi = i, bj = j;
            }
        rects[bi] = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<ptrdiff_t>(bj));
    }
    return rects;
}

namespace {

// Whether the strip is two triangles making one upright rectangle on the
// target (x0 to x1, y0 to y1 in pixel coordinates): four corners, each once,
// the triangles either side of the diagonal v1 v2.
bool UprightRectangle(const FrameCommand& c, float& x0, float& y0, float& x1, float& y1)
{
    if (c.primitives != 2 || c.stride == 0 || c.vertices.size() < 3 * static_cast<size_t>(c.stride) + VertexSize(c.state.fvf))
        return false;
    const Matrix wvp = WorldViewProjection(c.state);
    Placed p[4];
    for (uint32_t i = 0; i < 4; ++i)
        if (!Place(c.state, wvp, c.vertices.data() + static_cast<size_t>(i) * c.stride, p[i])) return false;
    x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
    x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
    y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
    y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
    if (!(x1 > x0 && y1 > y0)) return false;
    int corners = 0, corner[4];
    for (uint32_t i = 0; i < 4; ++i) {
        const bool left = p[i].x == x0, right = p[i].x == x1, top = p[i].y == y0, bottom = p[i].y == y1;
        if (left == right || top == bottom) return false;
        corner[i] = (left ? 0 : 1) + (top ? 0 : 2);
        if (corners & (1 << corner[i])) return false;
        corners |= 1 << corner[i];
    }
    return (corner[1] ^ corner[2]) == 3;
}

} // namespace

Rect PixelsReplaced(const FrameCommand& c, bool multisampled, float sampleSlack)
{
    if (c.clear) return Rect{};
    const auto& rs = c.state.renderStates;
    const bool one = OutputAlphaIsOne(c);
    if (rs[RS_ALPHABLENDENABLE] && !(rs[RS_SRCBLEND] == BLEND_ONE && rs[RS_DESTBLEND] == BLEND_ZERO) &&
        !(one && rs[RS_SRCBLEND] == BLEND_SRCALPHA && rs[RS_DESTBLEND] == BLEND_INVSRCALPHA))
        return Rect{};
    if (rs[RS_ALPHATESTENABLE] && !(one && AlphaTestKeeps255(rs))) return Rect{};
    float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
    if (!UprightRectangle(c, x0, y0, x1, y1)) return Rect{};
    // Room for the renderer's rounding of the corners. Single-sampled, the
    // pixels whose centres lie inside (one whose centre lies on an edge is
    // the renderer's to give or not); multisampled, those whose every
    // sample lies inside, the nearest at least `sampleSlack` from the
    // pixel's border.
    constexpr float kRoom = 1.f / 64.f;
    const float inset = multisampled ? sampleSlack : 0.5f;
    const auto first = [&](float edge) { return static_cast<int32_t>(std::floor(Tame(edge + kRoom - inset))) + 1; };
    const auto end = [&](float edge) { return static_cast<int32_t>(std::ceil(Tame(edge - kRoom - 1.f + inset))); };
    const Rect inside{first(x0), first(y0), end(x1), end(y1)};
    if (inside.IsEmpty()) return Rect{};
    return Intersection(Intersection(inside, ViewportRect(c.state.viewport)), c.bounds);
}

Rect ShownPart(const std::vector<Rect>& replaced, size_t i, Rect area)
{
    for (size_t j = i + 1; j < replaced.size() && !area.IsEmpty(); ++j) {
        const Rect& o = replaced[j];
        if (o.IsEmpty() || Intersection(o, area).IsEmpty()) continue;
        if (Union(o, area) == o) return Rect{};
        // A band across the whole area at one of its sides is cut off.
        if (o.top <= area.top && o.bottom >= area.bottom) {
            if (o.left <= area.left) area.left = o.right;
            else if (o.right >= area.right) area.right = o.left;
        } else if (o.left <= area.left && o.right >= area.right) {
            if (o.top <= area.top) area.top = o.bottom;
            else if (o.bottom >= area.bottom) area.bottom = o.top;
        }
    }
    return area.IsEmpty() ? Rect{} : area;
}

} // namespace gfx
