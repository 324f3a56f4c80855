#pragma once
// The drawable object: one textured quad drawn once for each of its marked
// instances, with a texture list, render-state steps that run before every
// draw, and a one-shot pixel effect.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/TextureFiles.h"

class PolyObj;
class TextureData;
struct RenderStateStep;

using StateFunction = void (*)(gfx::Device* device, PolyObj* object, RenderStateStep* step);

// One numbered render-state preset attached to a drawable.
struct RenderStateStep {
    int32_t id = 0;
    StateFunction function = nullptr;
    uint32_t stage = 0;
};

// The one-shot effect of a drawable.
enum ShaderEffect : int32_t {
    kEffectNone = -1,
    kEffectVertexAlpha = 0,
    kEffectCrossfade = 2,
    kEffectRuleMask = 3,
    kEffectMosaic = 4,
};

// One drawn instance: position, scale, rotations, pivot, alpha, texture
// index, the world matrix built from them and the per-frame draw mark.
class PolyMATRIX {
public:
    PolyMATRIX() { Init(); }
    virtual ~PolyMATRIX() = default;

    void Init();
    void SetScale(float x, float y, float z);
    void SetPosition(float x, float y, float z);
    void SetRotY(float angle);
    void SetRotZ(float angle);
    void SetPivot(float x, float y, float z);
    // World = scale, pivot, rotations X/Y/Z, inverse pivot, translation, of
    // what was set since the last build; then the marks are cleared (bit 2
    // of the draw flag keeps them for one more build).
    virtual void BuildWorldMatrix();

    float posX = 0.f, posY = 0.f, posZ = 0.f;
    float angleX = 0.f, angleY = 0.f, angleZ = 0.f;
    int32_t scaleSet = 0, translationSet = 0, rotXSet = 0, rotYSet = 0, rotZSet = 0;
    int32_t pivotSet = 0;
    gfx::Matrix scale, translation, rotX, rotY, rotZ;
    float alpha = 1.f;
    int32_t textureIndex = 0;
    gfx::Matrix pivot, inversePivot;
    float eyeLength = 0.f, viewLength = 0.f, upLength = 0.f;
    gfx::Matrix world;
    uint8_t drawFlag = 0;  // 1: draw in the coming frame; 2: keep the set flags one more build

private:
    // Keeps the angle; a non-zero one also sets the axis's matrix and marks
    // it for the next build.
    void SetRotation(float angle, float& storedAngle, gfx::Matrix& matrix, int32_t& set,
                     gfx::Matrix (*rotation)(float));
};

class PolyObj {
public:
    PolyObj() = default;
    virtual ~PolyObj();
    PolyObj(const PolyObj&) = delete;
    PolyObj& operator=(const PolyObj&) = delete;

    virtual HRESULT CreateWithTexture(gfx::Device* device, TextureData* record);
    virtual HRESULT CreateFromImageInMemory(gfx::Device* device, const uint8_t* bytes, size_t count);
    // A mesh file; this build reads no mesh format, so it fails after
    // letting go of what the object held.
    virtual HRESULT CreateFromFile(gfx::Device* device, const std::string& fileName);
    virtual void Draw(gfx::Device* device, uint32_t frameTime) = 0;
    virtual void AddTextureFromMemory(gfx::Device* device, const uint8_t* bytes, size_t count, int32_t index) = 0;
    virtual void AddTextureFromFile(gfx::Device* device, const std::string& fileName, int32_t index) = 0;

    // Grows the instance list to n (new ones transparent, texture 0) and the
    // texture list to the instance count; never shrinks.
    void SetMatrixCount(int32_t n);
    void AddTexture(TextureData* record) { textures.push_back(record); }
    void ClearTextures() { textures.clear(); }
    // Lets go of the loaded records (kinds 2 and 5), the steps and the
    // instances.
    void ResetContents();
    void ApplyShaderEffect(gfx::Device* device);

    // The texture record at the index, or null when outside the list.
    TextureData* TextureAt(int32_t index) const;
    // Takes a freshly made texture into a new owned record (kind 2).
    TextureData* MakeLoadedRecord(std::shared_ptr<gfx::Texture> t, const gfx::ImageInfo& info);

    std::shared_ptr<gfx::VertexBuffer> vertexBuffer;
    uint32_t materialCount = 0;
    std::vector<TextureData*> textures;
    std::vector<std::unique_ptr<RenderStateStep>> steps;
    int32_t instanceCount = 0;
    std::vector<std::unique_ptr<PolyMATRIX>> instances;
    PolyMATRIX* currentInstance = nullptr;
    int32_t blendEnabled = 1;
    int32_t sourceBlend = gfx::BLEND_SRCALPHA, destBlend = gfx::BLEND_INVSRCALPHA;
    int32_t cullMode = gfx::CULL_CCW;
    int32_t layerEntryId = 0;
    int32_t noTexture = 0;
    int32_t preTransformed = 0;
    float fitDivisor = 0.f;
    int32_t cameraUnchanged = 1;
    uint8_t screenPlaced = 0;
    float lastAlpha = 1.f;
    float effectParameter = -1.f;
    float mosaicParameter = 0.f;
    int32_t effectTextureA = -1, effectTextureB = -1;
    int32_t effect = kEffectNone;
    std::shared_ptr<gfx::PixelShader> crossfadeShader, vertexAlphaShader, maskShader, mosaicShader;

protected:
    void ReleaseOwned();
    // The cull state and the steps, run before every draw.
    void ApplyStates(gfx::Device* device);
    // The draw protocol's beginning: cull state, steps, effect.
    void BeginDraw(gfx::Device* device);
    // Its end: the effect goes back to none.
    void EndDraw(gfx::Device* device);
    // Runs write over the four locked vertices; false when there is no
    // buffer or it cannot be locked.
    template <typename Write>
    bool WriteVertices(Write&& write)
    {
        void* data = nullptr;
        if (!vertexBuffer || Failed(vertexBuffer->Lock(0, 0, &data, 0))) return false;
        write(static_cast<uint8_t*>(data));
        vertexBuffer->Unlock();
        return true;
    }
    // Writes the vertex diffuse alpha when the instance alpha changed.
    void WriteQuadAlpha(uint32_t stride, uint32_t diffuseOffset);
    // Makes the four-vertex buffer of the layout when there is none.
    HRESULT EnsureVertexBuffer(gfx::Device* device, uint32_t fvf);
    // A new owned record of a texture made from a picture file at its own
    // size; null when the bytes are no readable picture.
    TextureData* LoadRecord(gfx::Device* device, const uint8_t* bytes, size_t count, uint32_t filter,
                            uint32_t mipFilter);
    // Puts a loaded record into entry index, growing the list as needed.
    void PutRecord(int32_t index, TextureData* record);
    // The add operations of the quads: entry index gets the picture of the
    // bytes or of the file, loaded with the quad's filters.
    void AddLoaded(gfx::Device* device, const uint8_t* bytes, size_t count, int32_t index, uint32_t filter,
                   uint32_t mipFilter);
    void AddLoadedFromFile(gfx::Device* device, const std::string& fileName, int32_t index, uint32_t filter,
                           uint32_t mipFilter);
    // Appends a record of the picture in the bytes (or the file); null when
    // it cannot be read.
    TextureData* AppendLoaded(gfx::Device* device, const uint8_t* bytes, size_t count, uint32_t filter,
                              uint32_t mipFilter);
    TextureData* AppendLoadedFromFile(gfx::Device* device, const std::string& fileName, uint32_t filter,
                                      uint32_t mipFilter);
};

// Byte value of an alpha: 255 at 1 and above, 0 at 0 and below, else
// alpha * 255 + 0.5 truncated.
uint8_t AlphaByte(float alpha);
