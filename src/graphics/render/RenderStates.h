#pragma once
// The render-state presets, numbered 1 to 18: each sets a fixed group of
// device states before an object is drawn. S is the step's texture stage.

#include "graphics/render/PolyObj.h"

void SetTextureStagesModulate(gfx::Device* d, PolyObj* o, RenderStateStep* s);     // 1
void SetAlphaBlendState(gfx::Device* d, PolyObj* o, RenderStateStep* s);           // 2
void SetTextureStagesSelect(gfx::Device* d, PolyObj* o, RenderStateStep* s);       // 3
void DisableTexCoordTransform(gfx::Device* d, PolyObj* o, RenderStateStep* s);     // 4
void EnableAlphaTest(gfx::Device* d, PolyObj* o, RenderStateStep* s);              // 5
void SetAddressWrap(gfx::Device* d, PolyObj* o, RenderStateStep* s);               // 6
void SetAddressBorder(gfx::Device* d, PolyObj* o, RenderStateStep* s);             // 7
void DisableAlphaTest(gfx::Device* d, PolyObj* o, RenderStateStep* s);             // 8
void BindMatrixTexture(gfx::Device* d, PolyObj* o, RenderStateStep* s);            // 9
void BlendTextureAlphaStage(gfx::Device* d, PolyObj* o, RenderStateStep* s);       // 10
void SetTextureColor(gfx::Device* d, PolyObj* o, RenderStateStep* s);              // 11
void ModulateTextureColor(gfx::Device* d, PolyObj* o, RenderStateStep* s);         // 12
void DisableZWriteAndBlend(gfx::Device* d, PolyObj* o, RenderStateStep* s);        // 13
void SetPointFilter(gfx::Device* d, PolyObj* o, RenderStateStep* s);               // 14
void SetLinearFilter(gfx::Device* d, PolyObj* o, RenderStateStep* s);              // 15
void SetTextureColorModulateAlpha(gfx::Device* d, PolyObj* o, RenderStateStep* s); // 16
void SetGaussianQuadFilter(gfx::Device* d, PolyObj* o, RenderStateStep* s);        // 17
void SetAnisotropicFilter(gfx::Device* d, PolyObj* o, RenderStateStep* s);         // 18

inline constexpr int kPresetCount = 18;
// The preset of a number from 1 to 18; null for any other.
StateFunction RenderStatePreset(int number);
