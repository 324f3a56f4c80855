#pragma once
// The one scene: device, camera, layer sets, screen target.

#include <cstdint>
#include <string>

#include "common/Results.h"

namespace plat {
class Window;
}

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
};

class D3DScene {
public:
    D3DScene() = default;
    ~D3DScene();
    D3DScene(const D3DScene&) = delete;
    D3DScene& operator=(const D3DScene&) = delete;

    // Sets the device up for the window. E_FAIL when it cannot (errorText
    // says why); E_PENDING_WARNING when it works with too little texture
    // memory or size; S_OK otherwise.
    HRESULT InitDirect3D(plat::Window* window, int32_t fullscreen, int32_t width, int32_t height);
    void SetCamera(const Vec3& eye, const Vec3& up, const Vec3& lookAt);
    void SetDirectionalLight(float dx, float dy, float dz, float r, float g, float b);

    HRESULT RenderFrameDirect();
    HRESULT RenderFrameViaScreenTarget();
    HRESULT RenderSystemScreenDirect();
    HRESULT RenderSystemScreenViaTarget();
    HRESULT RenderSlotScreenDirect();
    HRESULT RenderSlotScreenViaTarget();
    HRESULT RenderPanelScreenDirect();
    HRESULT RenderPanelScreenViaTarget();

    // The device's state: S_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    HRESULT TestCooperativeLevel();
    // Resets the device with the stored presentation parameters.
    HRESULT Reset();
    void ResetDevice(int32_t width, int32_t height);
    void CreateScreenTarget(int32_t filter, int32_t width, int32_t height);
    void DestroyScreenTarget();
    void ClearScreenObjects();

    HRESULT status = S_OK;
    std::string errorText;
    float cameraDistance = 0.f;
    Vec3 cameraEye, cameraLookAt, cameraUp;
    int32_t bestFilter = 1;
    struct OutputRect {
        int32_t x = 0, y = 0, width = 0, height = 0;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    } outputRect;
    void* panelSlot = nullptr;

private:
    plat::Window* window_ = nullptr;
};

// Tests that the graphics device can be used at all (an OpenGL 3.3 context
// on the window's game surface); false when it cannot.
bool LoadDirect3DLibraries(plat::Window* window);
