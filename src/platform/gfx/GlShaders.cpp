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
    // HAS_TEX0, HAS_TEX1, ALPHA_FUNC and ALPHA_REF are defined per program,
    // so that each draw runs only the arithmetic its states ask for.
    return R"(
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in vec2 vTex2;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform vec4 uC[8];
out vec4 oColor;
vec2 Coord(int i) { return i == 0 ? vTex0 : (i == 1 ? vTex1 : vTex2); }
#if HAS_TEX0
vec4 Sample0(vec2 uv) { return textureLod(uTex0, uv, 0.0); }
#else
vec4 Sample0(vec2 uv) { return vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#if HAS_TEX1
vec4 Sample1(vec2 uv) { return textureLod(uTex1, uv, 0.0); }
#else
vec4 Sample1(vec2 uv) { return vec4(0.0, 0.0, 0.0, 1.0); }
#endif
)";
}

const char* GlFragmentEpilogue()
{
    return R"(
void main()
{
    vec4 c = clamp(Shade(), 0.0, 1.0);
#if ALPHA_FUNC != 0
    int v = int(floor(c.a * 255.0 + 0.5));
#if ALPHA_FUNC == 1
    discard;
#elif ALPHA_FUNC == 2
    if (!(v < ALPHA_REF)) discard;
#elif ALPHA_FUNC == 3
    if (v != ALPHA_REF) discard;
#elif ALPHA_FUNC == 4
    if (!(v <= ALPHA_REF)) discard;
#elif ALPHA_FUNC == 5
    if (!(v > ALPHA_REF)) discard;
#elif ALPHA_FUNC == 6
    if (v == ALPHA_REF) discard;
#elif ALPHA_FUNC == 7
    if (!(v >= ALPHA_REF)) discard;
#endif
#endif
    oColor = c;
}
)";
}

const char* GlCombinerSource()
{
    // The stage states come in as defines: C<s>_OP, C<s>_A1, C<s>_A2,
    // A<s>_OP, A<s>_A1, A<s>_A2 and TC<s> for stages 0 and 1.
    return R"(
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
vec4 Stage(vec4 cur, vec4 tex, int cop, int c1, int c2, int aop, int a1, int a2)
{
    vec3 rgb = clamp(Combine(cop, Arg(c1, cur, tex), Arg(c2, cur, tex), tex).rgb, 0.0, 1.0);
    float a = aop == 1 ? cur.a : clamp(Combine(aop, Arg(a1, cur, tex), Arg(a2, cur, tex), tex).a, 0.0, 1.0);
    return vec4(rgb, a);
}
vec4 Shade()
{
    vec4 cur = vDiffuse;
#if C0_OP != 1
    cur = Stage(cur, Sample0(Coord(TC0)), C0_OP, C0_A1, C0_A2, A0_OP, A0_A1, A0_A2);
#if C1_OP != 1
    cur = Stage(cur, Sample1(Coord(TC1)), C1_OP, C1_A1, C1_A2, A1_OP, A1_A1, A1_A2);
#endif
#endif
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
