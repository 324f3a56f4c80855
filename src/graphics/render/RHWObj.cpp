#include "graphics/render/RHWObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {
constexpr uint32_t kTexOffset = 20;
}

HRESULT RHWObj::MakeBuffer(Device* device)
{
    if (!device) return E_FAIL;
    if (vertexBuffer) return S_OK;
    if (Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    cullMode = CULL_NONE;
    preTransformed = 1;
    return S_OK;
}

HRESULT RHWObj::CreateWithTexture(Device* device, TextureData* record)
{
    if (!record || Failed(MakeBuffer(device))) return E_FAIL;
    textures.push_back(record);
    FillQuad(record);
    return S_OK;
}

HRESULT RHWObj::CreateFromImageInMemory(Device* device, const uint8_t* bytes, size_t count)
{
    if (Failed(MakeBuffer(device))) return E_FAIL;
    if (!textures.empty()) return S_OK;
    TextureData* record = AppendLoaded(device, bytes, count, IMAGE_FILTER_NONE, IMAGE_FILTER_POINT);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

HRESULT RHWObj::CreateFromFile(Device* device, const std::string& fileName)
{
    if (Failed(MakeBuffer(device))) return E_FAIL;
    if (!textures.empty()) return S_OK;
    TextureData* record = AppendLoadedFromFile(device, fileName, IMAGE_FILTER_NONE, IMAGE_FILTER_POINT);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

void RHWObj::AddTextureFromMemory(Device* device, const uint8_t* bytes, size_t count, int32_t index)
{
    AddLoaded(device, bytes, count, index, IMAGE_FILTER_NONE, IMAGE_FILTER_POINT);
}

void RHWObj::AddTextureFromFile(Device* device, const std::string& fileName, int32_t index)
{
    AddLoadedFromFile(device, fileName, index, IMAGE_FILTER_NONE, IMAGE_FILTER_POINT);
}

void RHWObj::FillQuad(const TextureData*)
{
    if (!vertexBuffer) return;
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<uint8_t*>(data);
    for (int i = 0; i < 4; ++i) {
        PutFloat(v + i * kStride, 8, 1.f);
        PutFloat(v + i * kStride, 12, 1.f);
        PutU32(v + i * kStride, kDiffuseOffset, 0xFFFFFFFFu);
    }
    vertexBuffer->Unlock();
}

void RHWObj::FitQuadToTexture(Device*, int32_t, float, float b)
{
    fitDivisor = b;
    if (!vertexBuffer) return;
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<uint8_t*>(data);
    for (int i = 0; i < 4; ++i) {
        PutFloat(v + i * kStride, 8, 0.f);
        PutFloat(v + i * kStride, kTexOffset, kCornerU[i]);
        PutFloat(v + i * kStride, kTexOffset + 4, kCornerV[i]);
    }
    vertexBuffer->Unlock();
}

bool RHWObj::PlaceQuad()
{
    if (!currentInstance || !vertexBuffer) return false;
    currentInstance->BuildWorldMatrix();
    const TextureData* first = TextureAt(0);
    if (!first) return false;
    const Matrix& w = currentInstance->world;
    const float x = w.m[3][0], y = w.m[3][1];
    const float width = w.m[0][0] * first->width, height = w.m[1][1] * first->height;
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return false;
    auto* v = static_cast<uint8_t*>(data);
    const float cx[4] = {x, x + width, x, x + width};
    const float cy[4] = {y, y, y + height, y + height};
    for (int i = 0; i < 4; ++i) {
        PutFloat(v + i * kStride, 0, cx[i]);
        PutFloat(v + i * kStride, 4, cy[i]);
    }
    vertexBuffer->Unlock();
    return true;
}

void RHWObj::Draw(Device* device, uint32_t)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    BeginDraw(device);
    if (PlaceQuad()) {
        UpdateQuadAlpha();
        device->SetTransform(TS_WORLD, currentInstance->world);
        device->SetStreamSource(0, vertexBuffer, 0, kStride);
        device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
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
    device->SetTransform(TS_WORLD, currentInstance->world);
    device->SetStreamSource(0, vertexBuffer, 0, kStride);
    device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    EndDraw(device);
}
