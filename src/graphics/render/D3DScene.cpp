#include "graphics/render/D3DScene.h"

#include <cmath>

#include "platform/window/Window.h"

// Stand-in until the renderer lands: it checks that the game surface has an
// OpenGL 3.3 context and clears it to black every frame.

D3DScene::~D3DScene() = default;

HRESULT D3DScene::InitDirect3D(plat::Window* window, int32_t, int32_t width, int32_t height)
{
    window_ = window;
    plat::GameSurface* surface = window ? window->Surface() : nullptr;
    if (!surface || !surface->MakeCurrent()) {
        errorText = "Direct3Dデバイスの作成に失敗しました。";
        return E_FAIL;
    }
    // A 90-degree vertical field of view that shows height pixels at the
    // camera distance.
    cameraDistance = static_cast<float>(height) * 0.5f / std::tan(3.14159265f / 8.f) * 1.0f;
    outputRect.width = width;
    outputRect.height = height;
    outputRect.right = width;
    outputRect.bottom = height;
    return S_OK;
}

void D3DScene::SetCamera(const Vec3& eye, const Vec3& up, const Vec3& lookAt)
{
    cameraEye = eye;
    cameraUp = up;
    cameraLookAt = lookAt;
}

void D3DScene::SetDirectionalLight(float, float, float, float, float, float) {}

static HRESULT ClearFrame(plat::Window* window, HRESULT status)
{
    if (status == D3DERR_DEVICELOST) return status;
    if (plat::GameSurface* s = window ? window->Surface() : nullptr) s->ClearBlack();
    return S_OK;
}

HRESULT D3DScene::RenderFrameDirect() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderFrameViaScreenTarget() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderSystemScreenDirect() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderSystemScreenViaTarget() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderSlotScreenDirect() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderSlotScreenViaTarget() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderPanelScreenDirect() { return ClearFrame(window_, status); }
HRESULT D3DScene::RenderPanelScreenViaTarget() { return ClearFrame(window_, status); }

HRESULT D3DScene::TestCooperativeLevel() { return status == D3DERR_DEVICELOST ? D3DERR_DEVICENOTRESET : S_OK; }
HRESULT D3DScene::Reset() { return S_OK; }
void D3DScene::ResetDevice(int32_t, int32_t) {}
void D3DScene::CreateScreenTarget(int32_t, int32_t, int32_t) {}
void D3DScene::DestroyScreenTarget() {}
void D3DScene::ClearScreenObjects() {}

bool LoadDirect3DLibraries(plat::Window* window)
{
    plat::GameSurface* s = window ? window->Surface() : nullptr;
    return s && s->MakeCurrent();
}
