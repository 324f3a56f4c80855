#pragma once
// The one scene: the graphics device, the camera and its light, the five
// layer sets through which every drawable reaches the screen, the four
// pixel effects, the screen target of full-screen display, the tone table,
// the device status and the last error text.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/render/LayerSet.h"
#include "graphics/render/PolyObj.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GfxMath.h"
#include "platform/gfx/Results.h"

namespace plat {
class Window;
class GameSurface;
}

using Vec3 = gfx::Vec3;

class D3DScene {
public:
    // Object kinds that choose a layer set.
    static constexpr int32_t kKindScreenQuad = 4;
    static constexpr int32_t kKindWorldQuad = 3;
    // Vertex layouts set before the sets are drawn.
    static constexpr uint32_t kFvfKind1000 = 0x1D2;
    static constexpr uint32_t kFvfKind3 = 0x352;
    static constexpr uint32_t kFvfKind4 = 0x144;

    D3DScene();
    ~D3DScene();
    D3DScene(const D3DScene&) = delete;
    D3DScene& operator=(const D3DScene&) = delete;

    // Sets the device up for the window's game surface. E_FAIL when it
    // cannot (errorText says why); S_FALSE when an effect did not build;
    // E_PENDING_WARNING when it works with too little texture memory or
    // size; S_OK otherwise.
    HRESULT InitDirect3D(plat::Window* window, int32_t fullscreen, int32_t width, int32_t height);
    // The same from step 2 on, with the adapter object given (null: it
    // could not be made).
    HRESULT InitDirect3D(std::unique_ptr<gfx::Direct3D> adapter, plat::GameSurface* surface, int32_t fullscreen,
                         int32_t width, int32_t height);
    void ReleaseInterfaces();

    void SetCamera(const Vec3& eye, const Vec3& up, const Vec3& lookAt);
    void SetupCameraTransforms();
    HRESULT SetDirectionalLight(float dx, float dy, float dz, float r, float g, float b);

    // Layer sets.
    void AddObjectToLayer(PolyObj* object, int32_t kind, int32_t layer);
    void RemoveObject(PolyObj* object, int32_t kind);
    void ClearLayerSets();
    void CopyLayerSetsTo(RenderTargetScene* target);
    std::unique_ptr<RenderStateStep> NewRenderStateStep(StateFunction function);
    void AttachDefaultRenderStates(PolyObj* object);
    void DrawLayerSet(const LayerSet& set);
    void DrawObject(PolyObj* object);
    Vec3* ScreenToWorld(Vec3* out, const Vec3* in);

    // Frames.
    HRESULT RenderFrameDirect();
    HRESULT RenderFrameViaScreenTarget();
    void ClearAndPresent(uint32_t argb);
    // The frames of the settings, slot and history screens. They draw their
    // screen's own objects instead of the layer sets: directly into the back
    // buffer, or through the screen target as the full-screen play frame.
    HRESULT RenderSystemScreenDirect();
    HRESULT RenderSystemScreenViaTarget();
    HRESULT RenderSlotScreenDirect();
    HRESULT RenderSlotScreenViaTarget();
    HRESULT RenderPanelScreenDirect();
    HRESULT RenderPanelScreenViaTarget();

    // The objects of those screens. The scene owns none of them: each screen
    // makes and frees its own and files them here. Slots are numbered from
    // 1, slot-screen objects 1 to 8 and panel objects 1 to 5; a slot outside
    // that range is ignored, and null empties a slot.
    void ClearSystemScreenObjects() { screenObjects_.systemScreen.clear(); }
    void AddSystemScreenObject(PolyObj* object);
    const std::vector<PolyObj*>& SystemScreenObjects() const { return screenObjects_.systemScreen; }
    void SetSlotScreenObject(int32_t slot, PolyObj* object);
    PolyObj* SlotScreenObject(int32_t slot) const;
    void SetPanelObject(int32_t slot, PolyObj* object);
    PolyObj* PanelObject(int32_t slot) const;
    // One off-screen pass of the sets copied into the target: 1 when drawn,
    // 0 when the target could not be switched to.
    int32_t RenderToTarget(RenderTargetScene* target);

    // The device's state: S_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    HRESULT TestCooperativeLevel();
    // Resets the device with the stored presentation parameters (device-loss
    // recovery) and makes the screen target again when one was in use.
    HRESULT Reset();
    // A back buffer of width x height (display switch).
    HRESULT ResetDevice(int32_t width, int32_t height);
    void CreateScreenTarget(int32_t filter, int32_t width, int32_t height);
    void DestroyScreenTarget();
    void SetScreenFilter(int32_t filter);
    // The first 2304 bytes: three blocks of 256 pixels (blue, green, red)
    // give the red, green and blue tables; bytes beyond size leave their
    // entries as they were.
    void SetToneCurve(const uint8_t* pixels, size_t size);
    // The window graphics' objects are taken out by their owners; the scene
    // holds nothing of them.
    void ClearScreenObjects() {}

    gfx::Device* Device() const { return device_.get(); }

    gfx::Caps caps;
    gfx::PresentParameters presentParams;
    gfx::Matrix projection, view;
    gfx::Light light;
    Vec3 lightDirection;
    float fieldOfView = 0.f;
    float cameraDistance = 0.f;
    float aspectRatio = 0.f;
    float nearPlane = 1.f;
    float farPlane = 4000.f;
    LayerSets layerSets;
    int32_t maxLayerKey = 0;
    uint32_t clearColor = 0xFF000000u;
    int32_t nextObjectId = 0;
    uint32_t frameTime = 0;
    Vec3 cameraEye, viewDirection, cameraLookAt, cameraUp;
    int32_t stepCounter = -1;
    int32_t sceneHeight = 0;
    int32_t sceneWidth = 0;
    LayerCounts objectCounts{};
    std::shared_ptr<gfx::PixelShader> crossfadeShader, vertexAlphaShader, maskShader, mosaicShader;
    // The present rectangles: the part of the back buffer shown, and where
    // in the window it goes.
    plat::Rect outputSource, outputDest;
    plat::Rect windowModeRect;
    int32_t bestFilter = -1;
    HRESULT status = S_OK;
    std::unique_ptr<RenderTargetScene> screenTarget;
    std::unique_ptr<RHWObj> screenQuad;
    std::string errorText;  // CP932
    std::string adapterText;
    std::string vendorText;
    std::vector<uint8_t> colourTable;
    // The scene's own state list (wrap addressing, plain texture
    // coordinates, alpha test), set on the device at set-up and after every
    // reset, so that transparent texels write no depth.
    std::vector<std::unique_ptr<RenderStateStep>> defaultSteps;

private:
    // The special screens' objects, filled by their screens.
    struct ScreenObjects {
        std::vector<PolyObj*> systemScreen;
        std::array<PolyObj*, 8> slotScreen{};
        std::array<PolyObj*, 5> panel{};
    };
    // One object of a special screen: every marked instance, or only the
    // first when it is marked.
    void DrawScreenObject(PolyObj* object, bool everyInstance);
    // A frame into the back buffer: cleared to the colour, the contents
    // drawn between the scene's begin and end, presented.
    HRESULT RenderDirect(uint32_t clear, const std::function<void()>& contents);
    // A frame through the screen target: the contents drawn into it after a
    // clear to the colour given, then the target as one quad over the view.
    HRESULT RenderViaScreenTarget(uint32_t targetClear, const std::function<void()>& contents);
    void DrawSystemScreenObjects();
    void DrawSlotScreenObjects();
    void DrawPanelObjects();

    HRESULT Fail(const std::string& utf8, HRESULT hr);
    void ApplyDeviceDefaults();
    void DrawSets(const LayerSets& sets, const LayerCounts& counts);
    LayerSet* SetOfKind(int32_t kind, int32_t** count);
    HRESULT PresentFrame();

    std::unique_ptr<gfx::Direct3D> direct3D_;
    std::unique_ptr<gfx::Device> device_;
    // Whether a frame with pictures was presented (a moment for the
    // start-up's measuring script).
    bool pictureShown_ = false;
    plat::GameSurface* surface_ = nullptr;
    // The last screen target made, to make it again after a device reset.
    bool screenTargetWanted_ = false;
    int32_t screenTargetFilter_ = 0, screenTargetWidth_ = 0, screenTargetHeight_ = 0;
    ScreenObjects screenObjects_;
};

// Tests that the graphics device can be used at all (an OpenGL 3.3 context
// on the window's game surface); false when it cannot.
bool LoadDirect3DLibraries(plat::Window* window);
