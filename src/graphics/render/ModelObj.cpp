/*
 * Fills and draws a world-space quad of 52-byte vertices: position, normal, diffuse at 24, and
 * three texture-coordinate sets at 28. The quad loads its picture once, with point filters.
 * FillQuad sizes it from a new picture's aspect, and FitQuadToTexture resizes it to a texture
 * entry. Draw builds the instance's world matrix between BeginDraw and EndDraw.
 */
#include "graphics/render/ModelObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {

// Position, then three texture-coordinate sets from byte 28.
constexpr uint32_t kTexOffset = 28;

} // namespace

ModelObj::ModelObj()
    : QuadObj({kFvf, kDiffuseOffset, IMAGE_FILTER_POINT, IMAGE_FILTER_POINT, /*loadsOnce=*/true})
{
}

void ModelObj::FillQuad(const TextureData* record)
{
    if (!record) return;
    // A 640x480 picture gives 1.333, so the corners sit at x ±1.333 and y ±1; the normal bytes are
    // left as they were.
    const float a = ImageAspect(record->imageInfo.width, record->imageInfo.height);
    WriteVertices([&](uint8_t* v) {
        PutQuadPositions(v, kStride, a, 1.f);
        for (uint32_t i = 0; i < 4; ++i) PutU32(v + i * kStride, kDiffuseOffset, 0xFFFFFFFFu);
        PutCornerTexCoords(v, kStride, kTexOffset, 3);
    });
}

void ModelObj::FitQuadToTexture(Device*, int32_t index, float a, float b)
{
    const TextureData* record = TextureAt(index);
    if (!record || !vertexBuffer) return;
    float r = 0.f;
    // A -1 in either means no scaling. A 256x128 entry gives half sizes 128 and 64, and a=2, b=1
    // halves them to 64 and 32.
    if (a != -1.f && b != -1.f) r = a / b;
    float hw = record->width * 0.5f, hh = record->height * 0.5f;
    if (r != 0.f) {
        hw = hw / r;
        hh = hh / r;
    }
    const bool written = WriteVertices([&](uint8_t* v) {
        PutQuadPositions(v, kStride, hw, hh);
        // A picture in part of a larger texture shows only its own part.
        if (record->kind == TextureData::kPartOfLarger)
            PutCornerTexCoords(v, kStride, kTexOffset, 3, static_cast<float>(record->imageInfo.width) / record->width,
                               static_cast<float>(record->imageInfo.height) / record->height);
        else
            PutCornerTexCoords(v, kStride, kTexOffset, 2);
    });
    if (written) fitDivisor = b;
}

void ModelObj::Draw(Device* device, uint32_t)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    BeginDraw(device);
    currentInstance->BuildWorldMatrix();
    UpdateQuadAlpha();
    // noTexture is set by a BindMatrixTexture step; EndDraw still runs so the effect is reset even
    // when nothing is drawn.
    if (noTexture == 0) DrawStrip(device);
    EndDraw(device);
}
