#include "graphics/render/ModelObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {

// Position, then three texture-coordinate sets from byte 28.
constexpr uint32_t kTexOffset = 28;

} // namespace

HRESULT ModelObj::CreateWithTexture(Device* device, TextureData* record)
{
    if (!device || !record || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    textures.push_back(record);
    FillQuad(record);
    return S_OK;
}

HRESULT ModelObj::CreateFromImageInMemory(Device* device, const uint8_t* bytes, size_t count)
{
    if (!device || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    if (!textures.empty()) return S_OK;
    TextureData* record = AppendLoaded(device, bytes, count, IMAGE_FILTER_POINT, IMAGE_FILTER_POINT);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

HRESULT ModelObj::CreateFromFile(Device* device, const std::string& fileName)
{
    if (!device || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    if (!textures.empty()) return S_OK;
    TextureData* record = AppendLoadedFromFile(device, fileName, IMAGE_FILTER_POINT, IMAGE_FILTER_POINT);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

void ModelObj::AddTextureFromMemory(Device* device, const uint8_t* bytes, size_t count, int32_t index)
{
    AddLoaded(device, bytes, count, index, IMAGE_FILTER_POINT, IMAGE_FILTER_POINT);
}

void ModelObj::AddTextureFromFile(Device* device, const std::string& fileName, int32_t index)
{
    AddLoadedFromFile(device, fileName, index, IMAGE_FILTER_POINT, IMAGE_FILTER_POINT);
}

void ModelObj::FillQuad(const TextureData* record)
{
    if (!record || !vertexBuffer) return;
    const float a = ImageAspect(record->imageInfo.width, record->imageInfo.height);
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<uint8_t*>(data);
    PutQuadPositions(v, kStride, a, 1.f);
    for (int i = 0; i < 4; ++i) {
        uint8_t* vx = v + i * kStride;
        PutU32(vx, kDiffuseOffset, 0xFFFFFFFFu);
        for (uint32_t set = 0; set < 3; ++set) {
            PutFloat(vx, kTexOffset + set * 8, kCornerU[i]);
            PutFloat(vx, kTexOffset + set * 8 + 4, kCornerV[i]);
        }
    }
    vertexBuffer->Unlock();
}

void ModelObj::FitQuadToTexture(Device*, int32_t index, float a, float b)
{
    const TextureData* record = TextureAt(index);
    if (!record || !vertexBuffer) return;
    float r = 0.f;
    if (a != -1.f && b != -1.f) r = a / b;
    float hw = record->width * 0.5f, hh = record->height * 0.5f;
    if (r != 0.f) {
        hw = hw / r;
        hh = hh / r;
    }
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<uint8_t*>(data);
    PutQuadPositions(v, kStride, hw, hh);
    if (record->kind == TextureData::kPartOfLarger) {
        const float u = static_cast<float>(record->imageInfo.width) / record->width;
        const float vv = static_cast<float>(record->imageInfo.height) / record->height;
        for (int i = 0; i < 4; ++i)
            for (uint32_t set = 0; set < 3; ++set) {
                PutFloat(v + i * kStride, kTexOffset + set * 8, kCornerU[i] * u);
                PutFloat(v + i * kStride, kTexOffset + set * 8 + 4, kCornerV[i] * vv);
            }
    } else {
        for (int i = 0; i < 4; ++i)
            for (uint32_t set = 0; set < 2; ++set) {
                PutFloat(v + i * kStride, kTexOffset + set * 8, kCornerU[i]);
                PutFloat(v + i * kStride, kTexOffset + set * 8 + 4, kCornerV[i]);
            }
    }
    vertexBuffer->Unlock();
    fitDivisor = b;
}

void ModelObj::Draw(Device* device, uint32_t)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    BeginDraw(device);
    currentInstance->BuildWorldMatrix();
    UpdateQuadAlpha();
    if (noTexture == 0) {
        device->SetTransform(TS_WORLD, currentInstance->world);
        device->SetStreamSource(0, vertexBuffer, 0, kStride);
        device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
    }
    EndDraw(device);
}
