#include "graphics/render/SysObj.h"

#include "graphics/render/QuadVertices.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

namespace {
constexpr uint32_t kDiffuseOffset = 24;
constexpr uint32_t kTexOffset = 32;
} // namespace

SysObj::SysObj()
{
    for (int preset : {2, 4, 8, 6}) {
        auto step = std::make_unique<RenderStateStep>();
        step->id = -1;
        step->function = RenderStatePreset(preset);
        step->stage = 0;
        steps.push_back(std::move(step));
    }
}

HRESULT SysObj::CreateWithTexture(Device* device, TextureData* record)
{
    if (!device || !record || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    textures.push_back(record);
    FillQuad(record);
    return S_OK;
}

HRESULT SysObj::CreateFromImageInMemory(Device* device, const uint8_t* bytes, size_t count)
{
    if (!device || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    TextureData* record = AppendLoaded(device, bytes, count, IMAGE_FILTER_LINEAR, IMAGE_FILTER_LINEAR);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

HRESULT SysObj::CreateFromFile(Device* device, const std::string& fileName)
{
    if (!device || Failed(EnsureVertexBuffer(device, kFvf))) return E_FAIL;
    TextureData* record = AppendLoadedFromFile(device, fileName, IMAGE_FILTER_LINEAR, IMAGE_FILTER_LINEAR);
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

void SysObj::AddTextureFromMemory(Device* device, const uint8_t* bytes, size_t count, int32_t index)
{
    AddLoaded(device, bytes, count, index, IMAGE_FILTER_LINEAR, IMAGE_FILTER_LINEAR);
}

void SysObj::AddTextureFromFile(Device* device, const std::string& fileName, int32_t index)
{
    AddLoadedFromFile(device, fileName, index, IMAGE_FILTER_LINEAR, IMAGE_FILTER_LINEAR);
}

void SysObj::FillQuad(const TextureData* record)
{
    if (!record || !vertexBuffer) return;
    const float a = ImageAspect(record->imageInfo.width, record->imageInfo.height);
    void* data = nullptr;
    if (Failed(vertexBuffer->Lock(0, 0, &data, 0))) return;
    auto* v = static_cast<uint8_t*>(data);
    PutQuadPositions(v, kStride, a, 1.f);
    for (int i = 0; i < 4; ++i) {
        uint8_t* vx = v + i * kStride;
        PutU32(vx, kDiffuseOffset, 0);
        PutFloat(vx, kTexOffset, kCornerU[i]);
        PutFloat(vx, kTexOffset + 4, kCornerV[i]);
    }
    vertexBuffer->Unlock();
    filled = 1;
}

void SysObj::Draw(Device* device, uint32_t)
{
    if (!device || !currentInstance || !vertexBuffer) return;
    device->SetRenderState(RS_CULLMODE, static_cast<uint32_t>(cullMode));
    for (auto& step : steps)
        if (step && step->function) step->function(device, this, step.get());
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
