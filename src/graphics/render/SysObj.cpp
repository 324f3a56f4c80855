/*
 * Builds a world-space quad whose device states come from four presets. FillQuad fills its four
 * vertices from a texture record's aspect, and Draw sends them as a two-triangle strip lit by the
 * object's material.
 */
#include "graphics/render/SysObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {
// Position and normal take 12 bytes each, so diffuse sits at 24, specular at 28 and the texture
// coordinates at 32, filling the 40-byte stride.
constexpr uint32_t kDiffuseOffset = 24;
constexpr uint32_t kTexOffset = 32;
} // namespace

SysObj::SysObj() : QuadObj({kFvf, kDiffuseOffset, IMAGE_FILTER_LINEAR, IMAGE_FILTER_LINEAR})
{
    // These presets run in this order, all on stage 0.
    for (int preset : {2, 4, 8, 6}) {
        auto step = std::make_unique<RenderStateStep>();
        step->id = -1;
        step->function = RenderStatePreset(preset);
        step->stage = 0;
        steps.push_back(std::move(step));
    }
}

void SysObj::FillQuad(const TextureData* record)
{
    if (!record) return;
    const float a = ImageAspect(record->imageInfo.width, record->imageInfo.height);
    const bool written = WriteVertices([&](uint8_t* v) {
        PutQuadPositions(v, kStride, a, 1.f);
        for (uint32_t i = 0; i < 4; ++i) PutU32(v + i * kStride, kDiffuseOffset, 0);
        PutCornerTexCoords(v, kStride, kTexOffset, 1);
    });
    // filled keeps its old value when the write fails.
    if (written) filled = 1;
}

void SysObj::Draw(Device* device, uint32_t)
{
    // Draws nothing without a device, a current instance and a vertex buffer.
    if (!device || !currentInstance || !vertexBuffer) return;
    // No pixel effect here: a lit quad draws with the material alone.
    ApplyStates(device);
    if (!textures.empty()) {
        const TextureData* t = TextureAt(currentInstance->textureIndex);
        device->SetTexture(0, t ? t->texture : nullptr);
    }
    currentInstance->BuildWorldMatrix();
    device->SetTransform(TS_WORLD, currentInstance->world);
    device->SetStreamSource(0, vertexBuffer, 0, kStride);
    device->SetMaterial(material);
    device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
}
