/*
 * Supplies the render-state step functions a drawable runs before each draw, and maps preset
 * numbers to them. Each function takes the device, the object and its step. The step's stage
 * chooses the texture stage or sampler. Some functions read or change object fields such as
 * materialCount, blendEnabled, currentInstance, cullMode and noTexture.
 */
#include "graphics/render/RenderStates.h"

#include "graphics/render/TextureData.h"

using namespace gfx;

namespace {

void StagesPerMaterial(Device* d, PolyObj* o, RenderStateStep* s, uint32_t op)
{
    // Every pass writes the same stage, each time with the next coordinate index; with
    // materialCount 0 nothing is set.
    for (uint32_t i = 0; i < o->materialCount; ++i) {
        d->SetTextureStageState(s->stage, TSS_TEXCOORDINDEX, i);
        d->SetTextureStageState(s->stage, TSS_COLOROP, op);
        d->SetTextureStageState(s->stage, TSS_COLORARG1, TA_TEXTURE);
        d->SetTextureStageState(s->stage, TSS_COLORARG2, TA_CURRENT);
    }
}

void MinMagFilter(Device* d, uint32_t filter)
{
    // Only sampler 0 is changed, whatever the step's stage.
    d->SetSamplerState(0, SAMP_MINFILTER, filter);
    d->SetSamplerState(0, SAMP_MAGFILTER, filter);
}

void AddressUV(Device* d, uint32_t stage, uint32_t mode)
{
    d->SetSamplerState(stage, SAMP_ADDRESSU, mode);
    d->SetSamplerState(stage, SAMP_ADDRESSV, mode);
}

std::shared_ptr<Texture> TextureOf(const TextureData* record) { return record ? record->texture : nullptr; }

} // namespace

void SetTextureStagesModulate(Device* d, PolyObj* o, RenderStateStep* s) { StagesPerMaterial(d, o, s, TOP_MODULATE); }

void SetAlphaBlendState(Device* d, PolyObj* o, RenderStateStep*)
{
    // Turning blending on also turns depth writes on, with the fixed source-alpha blend; turning
    // it off leaves depth writes as they were.
    if (o->blendEnabled == 1) {
        d->SetRenderState(RS_ZWRITEENABLE, 1);
        d->SetRenderState(RS_ALPHABLENDENABLE, 1);
        d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    } else {
        d->SetRenderState(RS_ALPHABLENDENABLE, 0);
    }
}

void SetTextureStagesSelect(Device* d, PolyObj* o, RenderStateStep* s) { StagesPerMaterial(d, o, s, TOP_SELECTARG1); }

void DisableTexCoordTransform(Device* d, PolyObj*, RenderStateStep* s)
{
    d->SetTextureStageState(s->stage, TSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(s->stage, TSS_TEXTURETRANSFORMFLAGS, 0);
}

void EnableAlphaTest(Device* d, PolyObj*, RenderStateStep*)
{
    d->SetRenderState(RS_ALPHATESTENABLE, 1);
    // Pixels pass only with alpha above 1, so texels of alpha 0 or 1 are discarded.
    d->SetRenderState(RS_ALPHAREF, 1);
    d->SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
}

void SetAddressWrap(Device* d, PolyObj*, RenderStateStep* s) { AddressUV(d, s->stage, ADDRESS_WRAP); }
void SetAddressBorder(Device* d, PolyObj*, RenderStateStep* s) { AddressUV(d, s->stage, ADDRESS_BORDER); }

void DisableAlphaTest(Device* d, PolyObj*, RenderStateStep*) { d->SetRenderState(RS_ALPHATESTENABLE, 0); }

void BindMatrixTexture(Device* d, PolyObj* o, RenderStateStep* s)
{
    // ApplyStates has already set the cull mode for this draw, so this reaches the device only at
    // the next draw.
    o->cullMode = CULL_NONE;
    // The instance's texture index chooses the texture. An index outside the list, or no instance,
    // binds none and sets noTexture, which makes ModelObj::Draw skip the strip.
    const int32_t i = o->currentInstance ? o->currentInstance->textureIndex : -1;
    if (i >= 0 && i < static_cast<int32_t>(o->textures.size())) {
        d->SetTexture(s->stage, TextureOf(o->textures[static_cast<size_t>(i)]));
        o->noTexture = 0;
    } else {
        d->SetTexture(s->stage, nullptr);
        o->noTexture = 1;
    }
}

void BlendTextureAlphaStage(Device* d, PolyObj* o, RenderStateStep* s)
{
    // The stage number doubles as the texture index: stage 1 binds entry 1, blends it over the
    // current colour by its own alpha, and passes the current alpha through.
    d->SetTexture(s->stage, TextureOf(o->TextureAt(static_cast<int32_t>(s->stage))));
    d->SetTextureStageState(s->stage, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(s->stage, TSS_COLOROP, TOP_BLENDTEXTUREALPHA);
    d->SetTextureStageState(s->stage, TSS_COLORARG2, TA_CURRENT);
    d->SetTextureStageState(s->stage, TSS_ALPHAOP, TOP_SELECTARG2);
    d->SetTextureStageState(s->stage, TSS_ALPHAARG2, TA_CURRENT);
}

void SetTextureColor(Device* d, PolyObj*, RenderStateStep* s)
{
    d->SetTextureStageState(s->stage, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(s->stage, TSS_COLORARG1, TA_TEXTURE);
}

void ModulateTextureColor(Device* d, PolyObj*, RenderStateStep* s)
{
    d->SetTextureStageState(s->stage, TSS_COLOROP, TOP_MODULATE);
    d->SetTextureStageState(s->stage, TSS_COLORARG1, TA_CURRENT);
    d->SetTextureStageState(s->stage, TSS_COLORARG2, TA_TEXTURE);
}

void DisableZWriteAndBlend(Device* d, PolyObj*, RenderStateStep*)
{
    d->SetRenderState(RS_ZWRITEENABLE, 0);
    d->SetRenderState(RS_ALPHABLENDENABLE, 0);
}

void SetPointFilter(Device* d, PolyObj*, RenderStateStep*) { MinMagFilter(d, FILTER_POINT); }
void SetLinearFilter(Device* d, PolyObj*, RenderStateStep*) { MinMagFilter(d, FILTER_LINEAR); }

void SetTextureColorModulateAlpha(Device* d, PolyObj*, RenderStateStep* s)
{
    // Colour comes from the texture alone, and alpha is texture alpha times diffuse alpha, so the
    // vertex alpha from WriteQuadAlpha fades the quad.
    d->SetTextureStageState(s->stage, TSS_COLORARG1, TA_TEXTURE);
    d->SetTextureStageState(s->stage, TSS_COLOROP, TOP_SELECTARG1);
    d->SetTextureStageState(s->stage, TSS_COLORARG2, TA_DIFFUSE);
    d->SetTextureStageState(s->stage, TSS_ALPHAARG1, TA_TEXTURE);
    d->SetTextureStageState(s->stage, TSS_ALPHAOP, TOP_MODULATE);
    d->SetTextureStageState(s->stage, TSS_ALPHAARG2, TA_DIFFUSE);
}

void SetGaussianQuadFilter(Device* d, PolyObj*, RenderStateStep*) { MinMagFilter(d, FILTER_GAUSSIANQUAD); }
void SetAnisotropicFilter(Device* d, PolyObj*, RenderStateStep*) { MinMagFilter(d, FILTER_ANISOTROPIC); }

StateFunction RenderStatePreset(int number)
{
    static const StateFunction table[kPresetCount + 1] = {
        nullptr,
        SetTextureStagesModulate,
        SetAlphaBlendState,
        SetTextureStagesSelect,
        DisableTexCoordTransform,
        EnableAlphaTest,
        SetAddressWrap,
        SetAddressBorder,
        DisableAlphaTest,
        BindMatrixTexture,
        BlendTextureAlphaStage,
        SetTextureColor,
        ModulateTextureColor,
        DisableZWriteAndBlend,
        SetPointFilter,
        SetLinearFilter,
        SetTextureColorModulateAlpha,
        SetGaussianQuadFilter,
        SetAnisotropicFilter,
    };
    // Entry 0 is null so numbers map directly: 9 gives BindMatrixTexture, while 0, negatives and
    // numbers above kPresetCount give null.
    return number >= 1 && number <= kPresetCount ? table[number] : nullptr;
}
