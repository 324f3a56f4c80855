// The GLSL of the device: one vertex stage for transformed and screen-space
// vertices, the fixed texture-stage combiner, and the four pixel effects.
#include "platform/gfx/GlShaders.h"

namespace gfx {

const char* GlVertexSource()
{
    return R"(
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aDiffuse;
layout(location = 3) in vec4 aSpecular;
layout(location = 4) in vec2 aTex0;
layout(location = 5) in vec2 aTex1;
layout(location = 6) in vec2 aTex2;
uniform mat4 uWvp;
uniform mat4 uWorld;
uniform vec4 uViewport;
uniform int uLighting;
uniform vec3 uLightDir;
uniform vec4 uLightDiffuse;
uniform vec4 uAmbient;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
out vec2 vTex2;
void main()
{
#ifdef PRETRANSFORMED
    // Screen pixels: a pixel's centre lies on its whole coordinate.
    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    vec2 ndc = 2.0 * (aPos.xy + 0.5 - uViewport.xy) / uViewport.zw - 1.0;
    gl_Position = vec4(ndc, 2.0 * aPos.z - 1.0, 1.0) * w;
#else
    // Rows are kept top first, pixel centres on whole coordinates and depth
    // from 0 to 1.
    vec4 p = uWvp * vec4(aPos.xyz, 1.0);
    p.x += p.w / uViewport.z;
    p.y = -p.y + p.w / uViewport.w;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
#endif
    vec4 col = aDiffuse;
    if (uLighting != 0) {
        vec3 n = mat3(uWorld) * aNormal;
        float d = dot(n, n) > 0.0 ? max(dot(normalize(n), -uLightDir), 0.0) : 0.0;
        col = vec4(clamp(uAmbient.rgb + col.rgb * uLightDiffuse.rgb * d, 0.0, 1.0), col.a);
    }
    vDiffuse = col;
    vSpecular = aSpecular;
    vTex0 = aTex0;
    vTex1 = aTex1;
    vTex2 = aTex2;
}
)";
}

const char* GlFragmentPrologue()
{
    return R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform ivec2 uHasTex;
uniform ivec3 uAlphaTest;
uniform vec4 uC[8];
out vec4 oColor;
vec2 Coord(int i) { return i == 0 ? vTex0 : (i == 1 ? vTex1 : vTex2); }
vec4 Sample0(vec2 uv) { return uHasTex.x != 0 ? textureLod(uTex0, uv, 0.0) : vec4(0.0, 0.0, 0.0, 1.0); }
vec4 Sample1(vec2 uv) { return uHasTex.y != 0 ? textureLod(uTex1, uv, 0.0) : vec4(0.0, 0.0, 0.0, 1.0); }
)";
}

const char* GlFragmentEpilogue()
{
    return R"(
bool AlphaPasses(float a)
{
    int v = int(floor(clamp(a, 0.0, 1.0) * 255.0 + 0.5));
    int r = uAlphaTest.z;
    switch (uAlphaTest.y) {
    case 1: return false;
    case 2: return v < r;
    case 3: return v == r;
    case 4: return v <= r;
    case 5: return v > r;
    case 6: return v != r;
    case 7: return v >= r;
    default: return true;
    }
}
void main()
{
    vec4 c = clamp(Shade(), 0.0, 1.0);
    if (uAlphaTest.x != 0 && !AlphaPasses(c.a)) discard;
    oColor = c;
}
)";
}

const char* GlCombinerSource()
{
    return R"(
uniform ivec4 uColorStage[2];
uniform ivec4 uAlphaStage[2];
uniform vec4 uTFactor;
vec4 Arg(int a, vec4 cur, vec4 tex)
{
    int s = a & 7;
    vec4 v = s == 0 ? vDiffuse : (s == 1 ? cur : (s == 2 ? tex : (s == 3 ? uTFactor : vSpecular)));
    if ((a & 16) != 0) v = 1.0 - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}
vec4 Combine(int op, vec4 a1, vec4 a2, vec4 tex)
{
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 12) return mix(a2, a1, vDiffuse.a);
    if (op == 13) return mix(a2, a1, tex.a);
    return a1;
}
vec4 Shade()
{
    vec4 cur = vDiffuse;
    for (int s = 0; s < 2; ++s) {
        ivec4 cs = uColorStage[s];
        ivec4 as = uAlphaStage[s];
        if (cs.x == 1) break;
        vec2 uv = Coord(cs.w);
        vec4 tex = s == 0 ? Sample0(uv) : Sample1(uv);
        vec3 rgb = clamp(Combine(cs.x, Arg(cs.y, cur, tex), Arg(cs.z, cur, tex), tex).rgb, 0.0, 1.0);
        float a = as.x == 1 ? cur.a : clamp(Combine(as.x, Arg(as.y, cur, tex), Arg(as.z, cur, tex), tex).a, 0.0, 1.0);
        cur = vec4(rgb, a);
    }
    return cur;
}
)";
}

ShaderCode EffectShaderCode(PixelEffect effect)
{
    ShaderCode code;
    code.effect = effect;
    switch (effect) {
    case PixelEffect::VertexAlpha:
        // The texture's colour with the vertex alpha.
        code.text = R"(
vec4 Shade()
{
    vec4 t = Sample0(vTex0);
    return vec4(t.rgb, vDiffuse.a);
}
)";
        break;
    case PixelEffect::Crossfade:
        // c0 = weight of the old picture, c1 = weight of the new one. Each
        // picture counts only where its weighted alpha is above 0, so the
        // last step (old weight 0) shows the new picture alone.
        code.text = R"(
vec4 Shade()
{
    float w = uC[0].x;
    float t = uC[1].x;
    vec4 a = Sample0(vTex1);
    vec4 b = Sample1(vTex1);
    vec4 A = a.a * w > 0.0 ? vec4(a.rgb, a.a * w) : vec4(0.0);
    vec4 B = b.a * t > 0.0 ? vec4(b.rgb, b.a * t) : vec4(0.0);
    vec4 P = A.a > 0.0 ? B : vec4(0.0);
    P.rgb *= t;
    vec4 Q = B.a > 0.0 ? A : vec4(0.0);
    Q.rgb *= w;
    vec4 R = P + Q;
    return R.a > 0.0 ? R : A + B;
}
)";
        break;
    case PixelEffect::RuleMask:
        // c0 = 1 - t: the mask's red channel lifted by it gives the alpha.
        code.text = R"(
vec4 Shade()
{
    vec4 m = Sample1(vTex1);
    vec4 c = Sample0(vTex1);
    return vec4(c.rgb, min(m.r + uC[0].x, 1.0));
}
)";
        break;
    case PixelEffect::Mosaic:
        // c0 = cells per unit of texture coordinate, c1 = fade to white.
        code.text = R"(
vec4 Shade()
{
    float p = uC[0].x;
    float t = uC[1].x;
    vec2 uv = floor(p * vTex1 + 0.5) / p;
    vec4 s = Sample0(uv);
    return vec4(s.rgb + (1.0 - s.rgb) * t, 2.0);
}
)";
        break;
    }
    return code;
}

} // namespace gfx
