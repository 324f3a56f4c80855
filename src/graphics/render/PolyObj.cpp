/*
 * Keeps the per-instance transforms and the shared state of a drawable quad. PolyMATRIX setters
 * store matrices and raise set marks and the draw flag, and BuildWorldMatrix combines the marked
 * parts into world. PolyObj holds a texture list, a vertex buffer, render-state steps and
 * instances, and deletes only the records it loaded itself. A draw runs BeginDraw (cull, steps,
 * effect), then the subclass's drawing, then EndDraw, which drops the one-shot effect.
 */
#include "graphics/render/PolyObj.h"

#include <cstring>

#include "graphics/render/TextureData.h"
#include "platform/gfx/TextureFiles.h"

using namespace gfx;

// --- PolyMATRIX -------------------------------------------------------------

void PolyMATRIX::Init()
{
    posX = posY = posZ = 0.f;
    angleX = angleY = angleZ = 0.f;
    scaleSet = translationSet = rotXSet = rotYSet = rotZSet = pivotSet = 0;
    scale = translation = rotX = rotY = rotZ = pivot = inversePivot = world = Matrix{};
    alpha = 1.f;
    textureIndex = 0;
    drawFlag = 0;
}

void PolyMATRIX::SetScale(float x, float y, float z)
{
    // Identity and all-zero scales are ignored, so neither changes the matrix nor raises the draw
    // flag.
    if ((x == 1.f && y == 1.f && z == 1.f) || (x == 0.f && y == 0.f && z == 0.f)) return;
    scale = MatrixScaling(x, y, z);
    scaleSet = 1;
    drawFlag = 1;
}

void PolyMATRIX::SetPosition(float x, float y, float z)
{
    // The origin stores nothing and sets no mark; only the draw flag is raised.
    if (x == 0.f && y == 0.f && z == 0.f) {
        drawFlag = 1;
        return;
    }
    posX = x;
    posY = y;
    posZ = z;
    translation = MatrixTranslation(x, y, z);
    translationSet = 1;
    drawFlag = 1;
}

void PolyMATRIX::SetRotation(float angle, float& storedAngle, Matrix& matrix, int32_t& set, Matrix (*rotation)(float))
{
    storedAngle = angle;
    // A zero angle is kept but leaves the matrix and mark as they were, so an earlier rotation on
    // this axis stays marked until a build clears it.
    if (angle == 0.f) return;
    matrix = rotation(angle);
    set = 1;
    drawFlag = 1;
}

void PolyMATRIX::SetRotY(float angle) { SetRotation(angle, angleY, rotY, rotYSet, MatrixRotationY); }

void PolyMATRIX::SetRotZ(float angle) { SetRotation(angle, angleZ, rotZ, rotZSet, MatrixRotationZ); }

void PolyMATRIX::SetPivot(float x, float y, float z)
{
    // A pivot is marked without raising the draw flag, so every build keeps applying it until one
    // runs with the flag at exactly 1.
    if (x == 0.f && y == 0.f && z == 0.f) return;
    pivot = MatrixTranslation(x, y, z);
    inversePivot = MatrixTranslation(x * -1.f, y * -1.f, z * -1.f);
    pivotSet = 1;
}

void PolyMATRIX::BuildWorldMatrix()
{
    Matrix w, m;
    // Order is scale, pivot, X, Y, Z, inverse pivot, then translation; each step multiplies onto
    // the running product m, and w follows it.
    if (scaleSet) m = w = scale;
    if (pivotSet) m = w = MatrixMultiply(m, pivot);
    if (rotXSet) m = w = MatrixMultiply(m, rotX);
    if (rotYSet) m = w = MatrixMultiply(m, rotY);
    if (rotZSet) m = w = MatrixMultiply(m, rotZ);
    if (pivotSet) {
        m = w = MatrixMultiply(m, inversePivot);
        // With a pivot the translation is multiplied on; without one only the translation row is
        // copied into w. Scale 2 with position (5,0,0) gives the scale matrix with row 3 set to 5,
        // 0, 0.
        if (translationSet) w = MatrixMultiply(m, translation);
    } else if (translationSet) {
        w.m[3][0] = translation.m[3][0];
        w.m[3][1] = translation.m[3][1];
        w.m[3][2] = translation.m[3][2];
    }
    world = w;
    // A flag holding 2 loses that bit and keeps the marks for one more build. A flag of exactly 1
    // clears every mark, and any other value leaves them.
    if (drawFlag & 2) {
        drawFlag = static_cast<uint8_t>(drawFlag & ~2);
    } else if (drawFlag == 1) {
        scaleSet = translationSet = rotXSet = rotYSet = rotZSet = pivotSet = 0;
        drawFlag = 0;
    }
}

// --- PolyObj ----------------------------------------------------------------

uint8_t AlphaByte(float alpha)
{
    if (alpha >= 1.f) return 255;
    if (alpha <= 0.f) return 0;
    // 0.5 gives 0.5 * 255 + 0.5 = 128 after truncation.
    return static_cast<uint8_t>(alpha * 255.f + 0.5f);
}

PolyObj::~PolyObj() { ReleaseOwned(); }

void PolyObj::ReleaseOwned()
{
    // Only records the object loaded itself (kind kLoaded) are freed; others are just dropped from
    // the list.
    for (TextureData*& t : textures) {
        if (t && t->kind == TextureData::kLoaded) {
            t->Release();
            delete t;
            t = nullptr;
        }
    }
    textures.clear();
    vertexBuffer.reset();
    steps.clear();
    instances.clear();
    currentInstance = nullptr;
}

HRESULT PolyObj::CreateWithTexture(Device*, TextureData*) { return S_OK; }

HRESULT PolyObj::CreateFromImageInMemory(Device*, const uint8_t*, size_t) { return S_OK; }

HRESULT PolyObj::CreateFromFile(Device* device, const std::string&)
{
    // Everything held is released before the device check, so even a failing call leaves the
    // object empty.
    ReleaseOwned();
    if (!device) return E_FAIL;
    materialCount = 0;
    return E_FAIL;
}

void PolyObj::SetMatrixCount(int32_t n)
{
    // The list only grows: new instances start at alpha 0 with texture 0. The texture list is
    // padded with nulls up to the instance count even when n is not larger.
    if (n > instanceCount) {
        for (int32_t i = instanceCount; i < n; ++i) {
            auto m = std::make_unique<PolyMATRIX>();
            m->alpha = 0.f;
            m->textureIndex = 0;
            instances.push_back(std::move(m));
        }
        instanceCount = n;
    }
    while (static_cast<int32_t>(textures.size()) < instanceCount) textures.push_back(nullptr);
}

void PolyObj::ResetContents()
{
    // Unlike ReleaseOwned, this also frees kPartOfLarger records and keeps the vertex buffer. It
    // resets lastAlpha to 1, so a later WriteQuadAlpha writes only for an instance alpha other
    // than 1.
    for (TextureData* t : textures) {
        if (t && (t->kind == TextureData::kLoaded || t->kind == TextureData::kPartOfLarger)) {
            t->Release();
            delete t;
        }
    }
    textures.clear();
    lastAlpha = 1.f;
    steps.clear();
    instances.clear();
    currentInstance = nullptr;
}

TextureData* PolyObj::TextureAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(textures.size())) return nullptr;
    return textures[static_cast<size_t>(index)];
}

TextureData* PolyObj::MakeLoadedRecord(std::shared_ptr<Texture> t, const ImageInfo& info)
{
    auto* record = new TextureData();
    record->AttachTexture(std::move(t), TextureData::kLoaded, 1);
    record->imageInfo = info;
    return record;
}

static std::shared_ptr<Texture> TextureOf(const TextureData* record)
{
    return record ? record->texture : nullptr;
}

void PolyObj::ApplyShaderEffect(Device* device)
{
    switch (effect) {
    case kEffectVertexAlpha:
        device->SetPixelShader(vertexAlphaShader);
        break;
    case kEffectCrossfade: {
        device->SetTexture(0, TextureOf(TextureAt(effectTextureA)));
        device->SetTexture(1, TextureOf(TextureAt(effectTextureB)));
        float t = effectParameter;
        float w = 1.f - t;
        // At effectParameter 0, w becomes 1 and is replaced. At 0.25, the first register gets 0.75
        // and the second 0.25.
        if (w == 1.f) {
            // Keep both weights above 0 at the start, so the pictures mix.
            w = 0.999f;
            t = 0.001f;
        }
        const float c[8] = {w, w, w, w, t, t, t, t};
        device->SetPixelShaderConstantF(0, c, 2);
        device->SetPixelShader(crossfadeShader);
        break;
    }
    case kEffectRuleMask: {
        device->SetTexture(0, TextureOf(TextureAt(effectTextureA)));
        device->SetTexture(1, TextureOf(TextureAt(effectTextureB)));
        // The mask value runs opposite to the parameter: 0.3 becomes 0.7 in register 0.
        const float v = 1.f - effectParameter;
        const float c[4] = {v, v, v, v};
        device->SetPixelShaderConstantF(0, c, 1);
        device->SetPixelShader(maskShader);
        break;
    }
    case kEffectMosaic: {
        device->SetTexture(0, TextureOf(TextureAt(effectTextureA)));
        const float p = mosaicParameter, t = effectParameter;
        const float c[8] = {p, p, p, p, t, t, t, t};
        device->SetPixelShaderConstantF(0, c, 2);
        device->SetPixelShader(mosaicShader);
        break;
    }
    default:
        break;
    }
}

void PolyObj::ApplyStates(Device* device)
{
    // The cull state is set before the steps run, so a step that changes cullMode takes effect
    // only on the next draw.
    device->SetRenderState(RS_CULLMODE, static_cast<uint32_t>(cullMode));
    for (auto& step : steps)
        if (step && step->function) step->function(device, this, step.get());
}

void PolyObj::BeginDraw(Device* device)
{
    ApplyStates(device);
    ApplyShaderEffect(device);
}

void PolyObj::EndDraw(Device* device)
{
    // The effect lasts one draw and must be set again before each draw that should use it.
    if (effect != kEffectNone) {
        effect = kEffectNone;
        device->SetPixelShader(nullptr);
    }
}

void PolyObj::WriteQuadAlpha(uint32_t stride, uint32_t diffuseOffset)
{
    if (!currentInstance) return;
    const float alpha = currentInstance->alpha;
    // Skipped while the alpha equals the last one written, so the buffer is locked only on a
    // change. An alpha of 0.5 writes 0x80FFFFFF to all four vertices.
    if (alpha == lastAlpha) return;
    const uint32_t colour = static_cast<uint32_t>(AlphaByte(alpha)) << 24 | 0x00FFFFFFu;
    WriteVertices([&](uint8_t* bytes) {
        for (uint32_t v = 0; v < 4; ++v) std::memcpy(bytes + v * stride + diffuseOffset, &colour, 4);
    });
    lastAlpha = alpha;
}

HRESULT PolyObj::EnsureVertexBuffer(Device* device, uint32_t fvf)
{
    if (vertexBuffer) return S_OK;
    // Four vertices of the layout's size; an existing buffer is kept even if the layout differs.
    vertexBuffer = device->CreateVertexBuffer(VertexSize(fvf) * 4, 0, fvf, Pool::Managed);
    return vertexBuffer ? S_OK : E_FAIL;
}

TextureData* PolyObj::LoadRecord(Device* device, const uint8_t* bytes, size_t count, uint32_t filter,
                                 uint32_t mipFilter)
{
    ImageInfo info;
    if (!device || Failed(GetImageInfoFromFileInMemory(bytes, count, info))) return nullptr;
    std::shared_ptr<Texture> t;
    // Both the info step and the texture step must succeed; on either failure nothing has been
    // allocated, so returning null leaks nothing.
    if (Failed(CreateTextureFromFileInMemoryEx(*device, bytes, count, info.width, info.height, 0, 0,
                                               Format::A8R8G8B8, Pool::Managed, filter, mipFilter, 0, &info, t)))
        return nullptr;
    return MakeLoadedRecord(std::move(t), info);
}

void PolyObj::PutRecord(int32_t index, TextureData* record)
{
    // A negative index stores nothing; an owned record passed with it is deleted so it is not
    // lost.
    if (index < 0) {
        if (record && record->kind == TextureData::kLoaded) delete record;
        return;
    }
    while (static_cast<int32_t>(textures.size()) < index + 1) textures.push_back(nullptr);
    // A null record only grows the list, leaving the entry as it was.
    if (!record) return;
    TextureData*& slot = textures[static_cast<size_t>(index)];
    // A record the object loaded is its own: the one a new load replaces is
    // freed here, as the destructor would have freed it.
    if (slot && slot != record && slot->kind == TextureData::kLoaded) {
        slot->Release();
        delete slot;
    }
    slot = record;
}

void PolyObj::AddLoaded(Device* device, const uint8_t* bytes, size_t count, int32_t index, uint32_t filter,
                        uint32_t mipFilter)
{
    // The first call only grows the list to index + 1, so the entry exists even when loading
    // fails.
    PutRecord(index, nullptr);
    PutRecord(index, LoadRecord(device, bytes, count, filter, mipFilter));
}

void PolyObj::AddLoadedFromFile(Device* device, const std::string& fileName, int32_t index, uint32_t filter,
                                uint32_t mipFilter)
{
    PutRecord(index, nullptr);
    std::vector<uint8_t> bytes;
    // An unreadable file leaves the entry's old record in place.
    if (ReadWholeFile(fileName, bytes)) PutRecord(index, LoadRecord(device, bytes.data(), bytes.size(), filter, mipFilter));
}

TextureData* PolyObj::AppendLoaded(Device* device, const uint8_t* bytes, size_t count, uint32_t filter,
                                   uint32_t mipFilter)
{
    TextureData* record = LoadRecord(device, bytes, count, filter, mipFilter);
    if (record) textures.push_back(record);
    return record;
}

TextureData* PolyObj::AppendLoadedFromFile(Device* device, const std::string& fileName, uint32_t filter,
                                           uint32_t mipFilter)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) return nullptr;
    return AppendLoaded(device, bytes.data(), bytes.size(), filter, mipFilter);
}
