/*
 * Draws a quad in pre-transformed screen pixels with 28-byte vertices: x, y, z, rhw, diffuse at
 * 16, and one coordinate set at 20. Creation writes z, rhw and colour. On each draw, PlaceQuad
 * writes x and y from the instance's world matrix and the first texture's size.
 */
#include "graphics/render/RHWObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {
constexpr uint32_t kTexOffset = 20;
}

RHWObj::RHWObj()
    : QuadObj({kFvf, kDiffuseOffset, IMAGE_FILTER_NONE, IMAGE_FILTER_POINT, /*loadsOnce=*/true})
{
    fitDivisor = 1.f;
}

HRESULT RHWObj::MakeBuffer(Device* device)
{
    if (!device) return E_FAIL;
    // Cull and the pre-transformed mark are set only when this call makes the buffer.
    if (vertexBuffer) return S_OK;
    if (Failed(QuadObj::MakeBuffer(device))) return E_FAIL;
    cullMode = CULL_NONE;
    preTransformed = 1;
    return S_OK;
}

void RHWObj::FillQuad(const TextureData*)
{
    WriteVertices([](uint8_t* v) {
        for (uint32_t i = 0; i < 4; ++i) {
            PutFloat(v + i * kStride, 8, 1.f);
            PutFloat(v + i * kStride, 12, 1.f);
            PutU32(v + i * kStride, kDiffuseOffset, 0xFFFFFFFFu);
        }
    });
}

void RHWObj::FitQuadToTexture(Device*, int32_t, float, float b)
{
    fitDivisor = b;
    WriteVertices([](uint8_t* v) {
        // Only z and one coordinate set are written; index and a are not used, and fitDivisor
        // takes b even without a buffer.
        for (uint32_t i = 0; i < 4; ++i) PutFloat(v + i * kStride, 8, 0.f);
        PutCornerTexCoords(v, kStride, kTexOffset, 1);
    });
}

bool RHWObj::PlaceQuad()
{
    if (!currentInstance || !vertexBuffer) return false;
    currentInstance->BuildWorldMatrix();
    const TextureData* first = TextureAt(0);
    if (!first) return false;
    const Matrix& w = currentInstance->world;
    const float x = w.m[3][0], y = w.m[3][1];
    // Only the diagonal scale is used: a 100x50 first texture with scale 2 at (10, 20) gives
    // corners x 10..210 and y 20..120.
    const float width = w.m[0][0] * first->width, height = w.m[1][1] * first->height;
    const float cx[4] = {x, x + width, x, x + width};
    const float cy[4] = {y, y, y + height, y + height};
    return WriteVertices([&](uint8_t* v) {
        for (uint32_t i = 0; i < 4; ++i) {
            PutFloat(v + i * kStride, 0, cx[i]);
            PutFloat(v + i * kStride, 4, cy[i]);
        }
    });
}

void RHWObj::Draw(Device* device, uint32_t)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    BeginDraw(device);
    if (PlaceQuad()) {
        UpdateQuadAlpha();
        DrawStrip(device);
    }
    EndDraw(device);
}

void RHWObj::DrawAsPlaced(Device* device)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    device->SetFVF(kFvf);
    BeginDraw(device);
    currentInstance->BuildWorldMatrix();
    UpdateQuadAlpha();
    DrawStrip(device);
    EndDraw(device);
}
