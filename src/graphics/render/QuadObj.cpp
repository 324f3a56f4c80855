/*
 * Creates the shared four-vertex buffer, fills the quad from the first picture, and draws it as a
 * two-triangle strip. Every create call makes the buffer first. With loadsOnce, a create made
 * after a texture exists succeeds without loading anything.
 */
#include "graphics/render/QuadObj.h"

#include "graphics/render/TextureData.h"

using namespace gfx;

HRESULT QuadObj::MakeBuffer(Device* device)
{
    if (!device) return E_FAIL;
    return EnsureVertexBuffer(device, layout_.fvf);
}

HRESULT QuadObj::CreateWithTexture(Device* device, TextureData* record)
{
    if (!record || Failed(MakeBuffer(device))) return E_FAIL;
    // The record is appended, not put at entry 0, so it is entry 0 only when the list was empty.
    // The object frees it only if its kind is kLoaded.
    textures.push_back(record);
    FillQuad(record);
    return S_OK;
}

HRESULT QuadObj::CreateFromImageInMemory(Device* device, const uint8_t* bytes, size_t count)
{
    if (Failed(MakeBuffer(device))) return E_FAIL;
    if (layout_.loadsOnce && !textures.empty()) return S_OK;
    return FillFromAppended(AppendLoaded(device, bytes, count, layout_.filter, layout_.mipFilter));
}

HRESULT QuadObj::CreateFromFile(Device* device, const std::string& fileName)
{
    if (Failed(MakeBuffer(device))) return E_FAIL;
    if (layout_.loadsOnce && !textures.empty()) return S_OK;
    return FillFromAppended(AppendLoadedFromFile(device, fileName, layout_.filter, layout_.mipFilter));
}

HRESULT QuadObj::FillFromAppended(TextureData* record)
{
    if (!record) return E_FAIL;
    FillQuad(record);
    return S_OK;
}

void QuadObj::AddTextureFromMemory(Device* device, const uint8_t* bytes, size_t count, int32_t index)
{
    AddLoaded(device, bytes, count, index, layout_.filter, layout_.mipFilter);
}

void QuadObj::AddTextureFromFile(Device* device, const std::string& fileName, int32_t index)
{
    AddLoadedFromFile(device, fileName, index, layout_.filter, layout_.mipFilter);
}

void QuadObj::DrawStrip(Device* device)
{
    device->SetTransform(TS_WORLD, currentInstance->world);
    // The stride comes from the layout's FVF, so it matches the buffer EnsureVertexBuffer made.
    device->SetStreamSource(0, vertexBuffer, 0, VertexSize(layout_.fvf));
    device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
}
