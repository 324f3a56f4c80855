// The scene's construction, device set-up, camera and light.
#include "graphics/render/D3DScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/render/RHWObj.h"
#include "graphics/render/RenderStates.h"
#include "graphics/render/RenderTargetScene.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Window.h"

using namespace gfx;

namespace {

// Set when the graphics library was found usable at start-up.
bool g_libraryLoaded = false;

} // namespace

// Each step runs only when the one before succeeded. The result is kept in g_libraryLoaded, which
// the window overload of InitDirect3D checks first, so this must run before that call.
bool LoadDirect3DLibraries(plat::Window* window)
{
    plat::GameSurface* s = window ? window->Surface() : nullptr;
    g_libraryLoaded = s && s->MakeCurrent() && s->CreateDirect3D() != nullptr;
    return g_libraryLoaded;
}

D3DScene::D3DScene() : colourTable(768, 0) {}

// Interfaces are released first. Then every layer in every set is deleted, because the sets hold
// owning raw pointers.
D3DScene::~D3DScene()
{
    ReleaseInterfaces();
    for (LayerSet& set : layerSets) {
        for (DrawLayer* layer : set) delete layer;
        set.clear();
    }
    // The quad first: it looks at the records in its texture list.
    // The quad shows the target: it goes first.
    screenQuad.reset();
    screenTarget.reset();
}

// Releases in reverse of the order InitDirect3D creates them: the four shaders, then the device,
// then the adapter object.
void D3DScene::ReleaseInterfaces()
{
    crossfadeShader.reset();
    vertexAlphaShader.reset();
    maskShader.reset();
    mosaicShader.reset();
    device_.reset();
    direct3D_.reset();
}

// Stores the message converted from UTF-8 to CP932 in errorText and returns hr unchanged, so each
// failing step can return through it in one line.
HRESULT D3DScene::Fail(const std::string& utf8, HRESULT hr)
{
    errorText = Utf8ToCp932(utf8);
    return hr;
}

HRESULT D3DScene::InitDirect3D(plat::Window* window, int32_t fullscreen, int32_t width, int32_t height)
{
    if (!g_libraryLoaded) return Fail(std::string(GraphicsLibraryName()) + "の起動に失敗しました。", E_FAIL);
    plat::GameSurface* surface = window ? window->Surface() : nullptr;
    // A null window or surface passes a null adapter on, which the other overload reports as a
    // failed adapter object.
    return InitDirect3D(surface ? surface->CreateDirect3D() : nullptr, surface, fullscreen, width, height);
}

HRESULT D3DScene::InitDirect3D(std::unique_ptr<Direct3D> adapter, plat::GameSurface* surface, int32_t fullscreen,
                               int32_t width, int32_t height)
{
    // 2. The adapter object and the texts that describe adapter 0.
    direct3D_ = std::move(adapter);
    surface_ = surface;
    if (!direct3D_) return Fail(std::string(GraphicsLibraryName()) + "オブジェクトの作成に失敗しました。", E_FAIL);
    AdapterIdentifier id;
    if (Succeeded(direct3D_->GetAdapterIdentifier(0, 0, id))) {
        char text[512];
        const uint64_t v = id.driverVersion;
        // The 64-bit driver version prints as four 16-bit fields from high to low:
        // 0x0006000E000C0100 prints 6.14.12.256.
        std::snprintf(text, sizeof text, " : %s %s %d.%d.%d.%d\n", id.description.c_str(), id.driver.c_str(),
                      static_cast<int>((v >> 48) & 0xFFFF), static_cast<int>((v >> 32) & 0xFFFF),
                      static_cast<int>((v >> 16) & 0xFFFF), static_cast<int>(v & 0xFFFF));
        adapterText = text;
        switch (id.vendorId) {
        case 0x10DE: vendorText = "NVIDIA Corporation"; break;
        case 0x1002: vendorText = "ATI Technologies Inc."; break;
        case 0x102B: vendorText = "Matrox Electronic Systems Ltd."; break;
        case 0x121A: vendorText = "3dfx Interactive Inc"; break;
        case 0x5333: vendorText = "S3 Graphics Co., Ltd."; break;
        case 0x8086: vendorText = "Intel Corporation"; break;
        default: {
            // Not in the table (every OpenGL driver here): the driver's own
            // name for its maker says more than a number.
            char unknown[48];
            std::snprintf(unknown, sizeof unknown, "Unknown VendorId: 0x%04X", id.vendorId);
            // Ids outside the table use the driver name. Only an empty driver name leaves the
            // hexadecimal id text.
            vendorText = id.driver.empty() ? unknown : id.driver;
        }
        }
    }

    // 3. The display mode.
    DisplayMode mode;
    if (Failed(direct3D_->GetAdapterDisplayMode(0, mode))) return Fail("ディスプレイモードの取得に失敗しました。", E_FAIL);

    // 4. Presentation parameters.
    presentParams = PresentParameters{};
    presentParams.backBufferCount = 1;
    // Windowed mode uses the requested size, kept at least 1 by 1. Full screen always asks for
    // 1024 by 768, while sceneWidth and sceneHeight still take the requested size.
    if (fullscreen == 0) {
        // The back buffer has the scene's size, the game's, whatever the
        // window's client area measures; presenting scales it to the window.
        presentParams.windowed = 1;
        presentParams.backBufferWidth = static_cast<uint32_t>(std::max(width, 1));
        presentParams.backBufferHeight = static_cast<uint32_t>(std::max(height, 1));
    } else {
        presentParams.windowed = 0;
        presentParams.backBufferWidth = 1024;
        presentParams.backBufferHeight = 768;
    }
    // The back buffer takes the format of the adapter's current display mode.
    presentParams.backBufferFormat = mode.format;
    presentParams.swapEffect = SWAPEFFECT_DISCARD;
    presentParams.enableAutoDepthStencil = 1;
    presentParams.autoDepthStencilFormat = Format::D16;
    sceneWidth = width;
    sceneHeight = height;

    // 5. The adapter the checks ask.
    uint32_t checkAdapter = 0;
    DeviceType checkType = DeviceType::Hal;
    // The first adapter whose description contains PerfHUD moves the format checks of steps 6 and
    // 8 to that adapter with the reference type. Device creation below always uses adapter 0.
    for (uint32_t a = 0; a < direct3D_->GetAdapterCount(); ++a) {
        AdapterIdentifier ai;
        if (Succeeded(direct3D_->GetAdapterIdentifier(a, 0, ai)) && ai.description.find("PerfHUD") != std::string::npos) {
            checkAdapter = a;
            checkType = DeviceType::Ref;
            break;
        }
    }

    // 6. Multisampling: the highest type the back buffer takes.
    for (uint32_t type = 16; type >= 1; --type) {
        uint32_t quality = 0;
        // Types are tried from 16 down, and the first one accepted ends the loop. If none is
        // accepted, multiSampleType keeps the value PresentParameters{} gave it.
        if (Succeeded(direct3D_->CheckDeviceMultiSampleType(checkAdapter, checkType, presentParams.backBufferFormat,
                                                            true, type, &quality))) {
            presentParams.multiSampleType = type;
            // A reported count of 4 quality levels stores 3. A count of 0 stores 0 rather than
            // wrapping.
            presentParams.multiSampleQuality = quality ? quality - 1 : 0;
            presentParams.swapEffect = SWAPEFFECT_DISCARD;
            break;
        }
    }

    // 7. The window and one present per display refresh.
    presentParams.deviceWindow = surface;
    presentParams.presentationInterval = PRESENT_INTERVAL_ONE;

    // 8. The depth format.
    bool depthFound = false;
    // The first accepted format, deepest first, replaces the D16 set in step 4. With none
    // accepted, initialisation fails.
    for (Format f : {Format::D32, Format::D24X8, Format::D16}) {
        if (Succeeded(direct3D_->CheckDeviceFormat(checkAdapter, checkType, presentParams.backBufferFormat,
                                                   kUsageDepthStencil, ResourceType::Surface, f))) {
            presentParams.autoDepthStencilFormat = f;
            depthFound = true;
            break;
        }
    }
    if (!depthFound)
        return Fail("デバイスは必要な深度バッファをサポートしていません。\n[DepthStencil Format Err]", E_FAIL);

    // 9. What adapter 0 can do.
    Caps adapterCaps;
    // These capability checks read adapter 0 with the hardware type, whichever adapter the format
    // checks asked.
    direct3D_->GetDeviceCaps(0, DeviceType::Hal, adapterCaps);
    // Only the low 16 bits of the version word are compared.
    if ((adapterCaps.pixelShaderVersion & 0xFFFF) < ShaderVersion(2, 0))
        return Fail("デバイスはPixel Shader 2.0をサポートしていません。\n"
                    "このソフトウェアの動作にはPixel Shader 2.0以上のビデオデバイス機能が必要です。\n"
                    "[Pixel Shader Err]",
                    E_FAIL);
    if (adapterCaps.textureCaps & TEXTURECAPS_SQUAREONLY)
        return Fail("デバイスのテクスチャ制限ではテクスチャを生成できません。\n[SQUARE ONLY TEXTURE Err]", E_FAIL);

    // 10. A trial device; the first combination that works ends the trial.
    using Combination = std::pair<DeviceType, uint32_t>;
    // Vertex shader support decides which creation combinations are tried and which message a
    // total failure shows.
    const bool vertexShaders = (adapterCaps.vertexShaderVersion & 0xFFFF) >= ShaderVersion(1, 0);
    const std::vector<Combination> trial =
        vertexShaders ? std::vector<Combination>{{DeviceType::Hal, kCreateHardwareVertexProcessing},
                                                 {DeviceType::Hal, kCreateSoftwareVertexProcessing},
                                                 {DeviceType::Ref, kCreateSoftwareVertexProcessing}}
                      : std::vector<Combination>{{DeviceType::Hal, kCreateSoftwareVertexProcessing},
                                                 {DeviceType::Ref, kCreateHardwareVertexProcessing | kCreatePureDevice}};
    bool trialMade = false;
    for (const Combination& c : trial) {
        std::unique_ptr<gfx::Device> d;
        // Each trial device lives only inside its iteration and is destroyed at its end. The trial
        // shows that some combination works before the kept device is made.
        if (Succeeded(direct3D_->CreateDevice(0, c.first, surface, c.second, presentParams, d)) && d) {
            trialMade = true;
            break;
        }
    }
    if (!trialMade) {
        if (vertexShaders) return Fail(std::string(GraphicsLibraryName()) + " のデバイスの作成に失敗しました。", E_FAIL);
        return Fail("デバイスはVertex Shader 1.0をサポートしていません。\n"
                    "このソフトウェアの動作にはVertex Shader 1.0以上のビデオデバイス機能が必要です。\n"
                    "[Vertex Shader Err]",
                    E_FAIL);
    }

    // 11. The scene's device.
    DeviceType madeType = DeviceType::Hal;
    // The hardware type is tried first, then the reference type. Within each, hardware, mixed and
    // then software vertex processing are tried. The inner break leaves only the inner loop, so
    // the check below ends the outer one.
    for (DeviceType type : {DeviceType::Hal, DeviceType::Ref}) {
        for (uint32_t behaviour :
             {kCreateHardwareVertexProcessing, kCreateMixedVertexProcessing, kCreateSoftwareVertexProcessing}) {
            if (Succeeded(direct3D_->CreateDevice(0, type, surface, behaviour, presentParams, device_)) && device_) {
                madeType = type;
                break;
            }
            // Clearing after a failed attempt keeps the device_ checks true only for a success.
            device_.reset();
        }
        if (device_) break;
    }
    if (!device_) return Fail(std::string(GraphicsLibraryName()) + " のデバイスの作成に失敗しました。", E_FAIL);

    // 12. The device's capabilities and the best magnification filter.
    direct3D_->GetDeviceCaps(0, madeType, caps);
    const uint32_t filterBits[4] = {FILTERCAPS_MAGFPOINT, FILTERCAPS_MAGFLINEAR, FILTERCAPS_MAGFANISOTROPIC,
                                    FILTERCAPS_MAGFGAUSSIANQUAD};
    // bestFilter ends as the index of the last supported entry. Point and linear support gives 1,
    // and anisotropic support gives 2 even without linear.
    for (int i = 0; i < 4; ++i)
        if (caps.textureFilterCaps & filterBits[i]) bestFilter = i;

    // 13, 14 and the scene's own state list.
    for (int preset : {6, 4, 5}) defaultSteps.push_back(NewRenderStateStep(RenderStatePreset(preset)));
    light = Light{};
    lightDirection = Vec3{-0.5f, -0.5f, 1.f};
    // White light; only the red, green and blue parts reach SetDirectionalLight.
    light.diffuse = Color4{1.f, 1.f, 1.f, 0.f};
    ApplyDeviceDefaults();

    // 15. The lens: one world unit covers one pixel of the scene height at
    // the camera distance.
    fieldOfView = static_cast<float>(3.14159265358979323846 / 4.0);
    const float halfHeight = static_cast<float>(height) * 0.5f;
    // 0.3926990926 is half the quarter-pi field of view, so the distance is half the height over
    // tan(fov/2). A height of 768 gives 384 / 0.41421, about 927.1.
    const float tangent = static_cast<float>(std::tan(static_cast<double>(0.39269909262657166f)));
    cameraDistance = halfHeight / tangent;
    // A zero height gives an aspect of 0 instead of a division by zero.
    aspectRatio = height ? static_cast<float>(width) / static_cast<float>(height) : 0.f;
    // The camera of the device start, so that a capture before the first
    // frame has its transforms.
    SetCamera(Vec3{0.f, 0.f, 0.f}, Vec3{0.f, 1.f, 0.f}, Vec3{0.f, 0.f, cameraDistance});
    SetupCameraTransforms();

    // 16. The five layer sets with their 60 layers.
    for (int32_t key = 0; key < kPremadeLayers; ++key)
        for (int s : {kUnusedKind6Set, kScreenQuadSet, kWorldQuadSet, kUnusedKind1000Set, kUnusedKinds125Set}) {
            auto* layer = new DrawLayer();
            layer->key = key;
            layerSets[static_cast<size_t>(s)].push_back(layer);
        }
    maxLayerKey = kPremadeLayers;
    objectCounts.fill(0);

    // 18 (before the effects, so that a scene without them presents too).
    outputSource = outputDest = plat::Rect{0, 0, width, height};
    windowModeRect = Rect{0, 0, width, height};
    // status is S_OK from here on, so the returns for a missing shader or a warning below still
    // leave a scene with a device.
    status = S_OK;

    // 17. The four effects.
    const std::pair<std::shared_ptr<PixelShader>*, PixelEffect> shaders[] = {
        {&crossfadeShader, PixelEffect::Crossfade}, {&vertexAlphaShader, PixelEffect::VertexAlpha},
        {&maskShader, PixelEffect::RuleMask}, {&mosaicShader, PixelEffect::Mosaic}};
    // Shaders are made in table order. The first failure returns S_FALSE at once, leaving that
    // slot and any later ones empty.
    for (const auto& [slot, effect] : shaders) {
        *slot = device_->CreatePixelShader(EffectShaderCode(effect));
        if (!*slot)
            return Fail("シェーダーの作成に失敗しました。\n"
                        "デバイスはPixel Shader 2.0またはVertex Shader 1.0をサポートしていません。",
                        S_FALSE);
    }

    // 19. Warnings about small textures or little texture memory.
    if (adapterCaps.maxTextureWidth < 2048 || adapterCaps.maxTextureHeight < 2048)
        return Fail("デバイスのテクスチャサイズ制限では\n大きなサイズのテクスチャを生成できません。\n"
                    "ソフトウェアが正しく動作しない可能性があります。",
                    E_PENDING_WARNING);
    // The free texture memory is rounded down to a whole MiB by clearing its low 20 bits, then
    // compared with 256 MiB. Only the first warning that applies is reported.
    if ((device_->GetAvailableTextureMem() & ~0xFFFFFu) < 268435456u)
        return Fail("使用可能なビデオメモリが規定の\n最低容量(256M)を下回っています。\n"
                    "ソフトウェアが正しく動作しない可能性があります。",
                    E_PENDING_WARNING);
    return S_OK;
}

// The states of set-up: kept across device resets, which would otherwise
// return them to the device's defaults.
void D3DScene::ApplyDeviceDefaults()
{
    // Without a device, nothing is applied.
    if (!device_) return;
    device_->SetRenderState(RS_CULLMODE, CULL_CCW);
    device_->SetRenderState(RS_ZENABLE, 1);
    device_->SetRenderState(RS_ZWRITEENABLE, 1);
    device_->SetRenderState(RS_DITHERENABLE, 1);
    // The light is rebuilt from the stored direction and colour, so a reset keeps whatever
    // SetDirectionalLight last set.
    SetDirectionalLight(lightDirection.x, lightDirection.y, lightDirection.z, light.diffuse.r, light.diffuse.g,
                        light.diffuse.b);
    // Steps without a function are skipped. Each one gets the device, no object, and itself.
    for (auto& step : defaultSteps)
        if (step->function) step->function(device_.get(), nullptr, step.get());
    SetupCameraTransforms();
}

void D3DScene::SetCamera(const Vec3& eye, const Vec3& up, const Vec3& lookAt)
{
    cameraEye = eye;
    cameraUp = up;
    cameraLookAt = lookAt;
    // viewDirection is look-at minus eye and is not normalized: for the start camera it is (0, 0,
    // cameraDistance).
    viewDirection = Vec3{lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z};
}

void D3DScene::SetupCameraTransforms()
{
    if (!device_) return;
    // Both matrices are kept in fields as well as sent to the device. Without a device, neither is
    // recomputed.
    projection = MatrixPerspectiveFovLH(fieldOfView, aspectRatio, nearPlane, farPlane);
    device_->SetTransform(TS_PROJECTION, projection);
    view = MatrixLookAtLH(cameraEye, cameraLookAt, cameraUp);
    device_->SetTransform(TS_VIEW, view);
}

HRESULT D3DScene::SetDirectionalLight(float dx, float dy, float dz, float r, float g, float b)
{
    if (!device_) return E_FAIL;
    light.type = LIGHT_DIRECTIONAL;
    light.diffuse.r = r;
    light.diffuse.g = g;
    light.diffuse.b = b;
    lightDirection = Vec3{dx, dy, dz};
    light.range = 100.f;
    light.attenuation0 = 0.f;
    light.attenuation1 = 1.f;
    light.attenuation2 = 0.f;
    // The vector is normalized for the device, while lightDirection keeps the raw input that
    // ApplyDeviceDefaults passes back in.
    const Vec3 n = Vec3Normalize(lightDirection);
    light.direction = n;
    light.position = n;
    device_->SetLight(0, light);
    device_->LightEnable(0, true);
    // Returns the result of enabling lighting; the results of the light calls above are not
    // checked.
    return device_->SetRenderState(RS_LIGHTING, 1);
}

// Having no device reads as a lost device.
HRESULT D3DScene::TestCooperativeLevel() { return device_ ? device_->TestCooperativeLevel() : D3DERR_DEVICELOST; }

HRESULT D3DScene::Reset()
{
    if (!device_) return E_FAIL;
    // Resets with the present parameters as they currently stand.
    const HRESULT hr = device_->Reset(presentParams);
    if (Failed(hr)) return hr;
    ApplyDeviceDefaults();
    // The screen target is made again only when it was wanted and is now gone. Its result does not
    // change what Reset returns.
    if (screenTargetWanted_ && !screenTarget)
        CreateScreenTarget(screenTargetFilter_, screenTargetWidth_, screenTargetHeight_);
    return hr;
}

HRESULT D3DScene::ResetDevice(int32_t width, int32_t height)
{
    if (!device_) return E_FAIL;
    // Negative sizes clamp to 0. Only the back buffer changes; sceneWidth, sceneHeight and the
    // camera keep their values.
    presentParams.backBufferWidth = static_cast<uint32_t>(std::max(width, 0));
    presentParams.backBufferHeight = static_cast<uint32_t>(std::max(height, 0));
    // Clearing this flag stops Reset from making the screen target again.
    screenTargetWanted_ = false;
    const HRESULT hr = device_->Reset(presentParams);
    // Defaults are applied only after a successful reset.
    if (Succeeded(hr)) ApplyDeviceDefaults();
    return hr;
}
