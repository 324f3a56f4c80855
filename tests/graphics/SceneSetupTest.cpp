/*
 * Checks how D3DScene sets itself up against a FakeDirect3D that each case configures through the
 * callback of InitFakeScene. The cases cover four things: the presentation parameters, camera,
 * layers, shaders and render states a capable adapter yields; the result and error text of each
 * failing check; the fallbacks a weaker adapter still passes; and how the vendor is named. A last
 * case shows that the window path of InitDirect3D only succeeds once LoadDirect3DLibraries has
 * succeeded for that window. Error texts are held as CP932 bytes and compared as UTF-8.
 */
#include "GraphicsFixtures.h"
#include "platform/sys/Cp932.h"
#include "platform/window/fake/FakeWindow.h"

using namespace gfx;

namespace {

// errorText holds CP932 bytes, so it is converted before being compared with the UTF-8 literals
// below.
std::string Text(const D3DScene& s) { return Cp932ToUtf8(s.errorText); }

TEST(SceneSetup, ReadyDeviceTakesItsAnswersFromTheAdapter)
{
    D3DScene scene;
    FakeDirect3D* adapter = nullptr;
    // The callback keeps the adapter's address so its log of device creations can be read once
    // initialisation has returned.
    ASSERT_EQ(InitFakeScene(scene, [&](FakeDirect3D& d) { adapter = &d; }), S_OK);
    EXPECT_EQ(scene.adapterText, " : Fake adapter fake.drv 1.2.3.4\n");
    EXPECT_EQ(scene.vendorText, "NVIDIA Corporation");
    EXPECT_EQ(scene.presentParams.multiSampleType, 4u);
    EXPECT_EQ(scene.presentParams.multiSampleQuality, 1u);
    EXPECT_EQ(scene.presentParams.autoDepthStencilFormat, Format::D32);
    EXPECT_EQ(scene.presentParams.windowed, 1);
    EXPECT_EQ(scene.presentParams.backBufferWidth, 1024u) << "the back buffer has the scene's size";
    EXPECT_EQ(scene.presentParams.backBufferHeight, 768u);
    EXPECT_EQ(scene.bestFilter, 2);
    // 0.7853982 is pi/4 radians.
    EXPECT_FLOAT_EQ(scene.fieldOfView, 0.7853982f);
    // The value matches half the 768-pixel height over the tangent of half the field of view: 384
    // / tan(0.3927) = 384 / 0.41421 ≈ 927.06.
    EXPECT_NEAR(scene.cameraDistance, 927.058f, 0.001f);
    EXPECT_EQ(scene.maxLayerKey, 60);
    // Every layer set holds maxLayerKey entries, and the last of set 0 has key 59, so keys 0 to 59
    // sit at their own index.
    for (const LayerSet& set : scene.layerSets) ASSERT_EQ(set.size(), 60u);
    EXPECT_EQ(scene.layerSets[0][59]->key, 59);
    EXPECT_TRUE(scene.crossfadeShader && scene.vertexAlphaShader && scene.maskShader && scene.mosaicShader);
    EXPECT_EQ(scene.outputDest.right, 1024);
    // The trial device, then the scene's own.
    ASSERT_EQ(adapter->creations.size(), 2u);
    FakeDevice& d = Fake(scene);
    EXPECT_EQ(d.GetRenderState(RS_CULLMODE), CULL_CCW);
    EXPECT_EQ(d.GetRenderState(RS_LIGHTING), 1u);
    EXPECT_EQ(d.GetRenderState(RS_ALPHATESTENABLE), 1u) << "the scene's own list: transparent texels write no depth";
    EXPECT_EQ(d.GetRenderState(RS_ALPHAREF), 1u);
    EXPECT_EQ(d.GetRenderState(RS_ALPHAFUNC), CMP_GREATER);
    // -0.408248 is -1/sqrt(6) to five places.
    EXPECT_NEAR(d.GetLight().direction.x, -0.408248f, 1e-5f);
    Matrix projection;
    d.GetTransform(TS_PROJECTION, projection);
    // A default-constructed Matrix is the comparison point, so any projection written at device
    // start differs from it.
    EXPECT_NE(projection, Matrix{}) << "the camera transforms are set at device start";
}

TEST(SceneSetup, FailuresStopWithTheirTextsInOrder)
{
    // Each case breaks one check, so the expected result and text show which check stopped setup;
    // the later entries return warnings or S_FALSE rather than E_FAIL.
    struct Case {
        const char* what;
        void (*configure)(FakeDirect3D&);
        HRESULT result;
        const char* text;
    } cases[] = {
        {"display mode", [](FakeDirect3D& d) { d.displayModeFails = true; }, E_FAIL,
         "ディスプレイモードの取得に失敗しました。"},
        {"no depth format", [](FakeDirect3D& d) { d.depthFormats.clear(); }, E_FAIL,
         "デバイスは必要な深度バッファをサポートしていません。\n[DepthStencil Format Err]"},
        {"pixel shader 1.4", [](FakeDirect3D& d) { d.caps.pixelShaderVersion = ShaderVersion(1, 4); }, E_FAIL,
         "デバイスはPixel Shader 2.0をサポートしていません。\nこのソフトウェアの動作にはPixel Shader "
         "2.0以上のビデオデバイス機能が必要です。\n[Pixel Shader Err]"},
        {"square only", [](FakeDirect3D& d) { d.caps.textureCaps = TEXTURECAPS_SQUAREONLY; }, E_FAIL,
         "デバイスのテクスチャ制限ではテクスチャを生成できません。\n[SQUARE ONLY TEXTURE Err]"},
        {"no device",
         [](FakeDirect3D& d) {
             // Refusing every vertex-processing flag for both device types leaves no combination
             // that can create a device.
             for (DeviceType t : {DeviceType::Hal, DeviceType::Ref})
                 for (uint32_t b : {kCreateHardwareVertexProcessing, kCreateSoftwareVertexProcessing,
                                    kCreateMixedVertexProcessing})
                     d.refused.insert({t, b});
         },
         E_FAIL, "OpenGL 3.3 のデバイスの作成に失敗しました。"},
        {"no vertex shaders and no device",
         [](FakeDirect3D& d) {
             // With vertex shader version 0 the trial uses the second list; refusing its one
             // entry, Ref with hardware and pure flags, exhausts it, so the vertex shader text is
             // reported instead of the device text.
             d.caps.vertexShaderVersion = 0;
             d.refused.insert({DeviceType::Hal, kCreateSoftwareVertexProcessing});
             d.refused.insert({DeviceType::Ref, kCreateHardwareVertexProcessing | kCreatePureDevice});
         },
         E_FAIL,
         "デバイスはVertex Shader 1.0をサポートしていません。\nこのソフトウェアの動作にはVertex Shader "
         "1.0以上のビデオデバイス機能が必要です。\n[Vertex Shader Err]"},
        {"texture size", [](FakeDirect3D& d) { d.caps.maxTextureHeight = 1024; d.caps.maxTextureWidth = 2048; },
         E_PENDING_WARNING,
         "デバイスのテクスチャサイズ制限では\n大きなサイズのテクスチャを生成できません。\nソフトウェアが正しく動作しない可能性があります。"},
        {"texture memory", [](FakeDirect3D& d) { d.availableTextureMem = 268435456u - 100000u; }, E_PENDING_WARNING,
         "使用可能なビデオメモリが規定の\n最低容量(256M)を下回っています。\nソフトウェアが正しく動作しない可能性があります。"},
        {"effect", [](FakeDirect3D& d) { d.brokenShaders.insert(PixelEffect::RuleMask); }, S_FALSE,
         "シェーダーの作成に失敗しました。\nデバイスはPixel Shader 2.0またはVertex Shader 1.0をサポートしていません。"},
    };
    for (const Case& c : cases) {
        D3DScene scene;
        // A fresh scene for each case keeps an earlier case's error text from carrying over.
        EXPECT_EQ(InitFakeScene(scene, c.configure), c.result) << c.what;
        EXPECT_EQ(Text(scene), c.text) << c.what;
    }

    D3DScene none;
    // The five-argument call with a null first argument fails with its own text, without any
    // adapter being configured.
    EXPECT_EQ(none.InitDirect3D(nullptr, nullptr, 0, 1024, 768), E_FAIL);
    EXPECT_EQ(Text(none), "OpenGL 3.3オブジェクトの作成に失敗しました。");
}

TEST(SceneSetup, WeakerAdaptersStillGetADevice)
{
    D3DScene plain;
    // Each setting is one step down: no multisample types gives type 0, D16 as the only depth
    // format is taken, filter caps of 0 give bestFilter -1. Exactly 256 << 20 bytes and
    // 2048-square textures sit at the limits, so no warning is raised and the result stays S_OK.
    ASSERT_EQ(InitFakeScene(plain, [](FakeDirect3D& d) {
                  d.multiSampleTypes.clear();
                  d.depthFormats = {Format::D16};
                  d.availableTextureMem = 256u << 20;
                  d.caps.maxTextureWidth = d.caps.maxTextureHeight = 2048;
                  d.caps.textureFilterCaps = 0;
              }),
              S_OK);
    EXPECT_EQ(plain.presentParams.multiSampleType, 0u);
    EXPECT_EQ(plain.presentParams.autoDepthStencilFormat, Format::D16);
    EXPECT_EQ(plain.bestFilter, -1);

    // Below vertex shader 1.0 the trial takes the second list; the scene's
    // device is still the first that step 11 makes.
    D3DScene old;
    FakeDirect3D* adapter = nullptr;
    ASSERT_EQ(InitFakeScene(old, [&](FakeDirect3D& d) {
                  adapter = &d;
                  d.caps.vertexShaderVersion = 0;
                  d.refused.insert({DeviceType::Hal, kCreateSoftwareVertexProcessing});
                  d.refused.insert({DeviceType::Hal, kCreateHardwareVertexProcessing});
              }),
              S_OK);
    // Refused attempts are logged too: the trial's Hal/software attempt is refused and
    // Ref/hardware|pure from the second list succeeds; the scene's own device then has
    // Hal/hardware refused and takes Hal/mixed.
    const std::vector<std::pair<DeviceType, uint32_t>> expected = {
        {DeviceType::Hal, kCreateSoftwareVertexProcessing},
        {DeviceType::Ref, kCreateHardwareVertexProcessing | kCreatePureDevice},
        {DeviceType::Hal, kCreateHardwareVertexProcessing},
        {DeviceType::Hal, kCreateMixedVertexProcessing}};
    EXPECT_EQ(adapter->creations, expected);

    // A PerfHUD adapter answers the checks as the reference device.
    D3DScene hud;
    ASSERT_EQ(InitFakeScene(hud, [](FakeDirect3D& d) {
                  // The extra adapter carries a different description and vendor number, yet the
                  // texts below are still built from adapter 0.
                  d.adapters.push_back(AdapterIdentifier{"NVIDIA PerfHUD", "x", 0, 0x8086});
              }),
              S_OK);
    EXPECT_EQ(hud.vendorText, "NVIDIA Corporation") << "the texts describe adapter 0";
}

TEST(SceneSetup, AVendorOutsideTheTableIsNamedByItsDriverElseByItsNumber)
{
    D3DScene scene;
    ASSERT_EQ(InitFakeScene(scene,
                            [](FakeDirect3D& d) {
                                // A vendor number of 0 matches no table entry, so the driver
                                // string becomes the vendor text.
                                d.adapters[0].vendorId = 0;
                                d.adapters[0].driver = "Mesa";
                            }),
              S_OK);
    EXPECT_EQ(scene.vendorText, "Mesa");
    D3DScene nameless;
    ASSERT_EQ(InitFakeScene(nameless,
                            [](FakeDirect3D& d) {
                                // With the driver string empty too, the number is printed as four
                                // uppercase hexadecimal digits after the fixed prefix.
                                d.adapters[0].vendorId = 0x1AF4;
                                d.adapters[0].driver.clear();
                            }),
              S_OK);
    EXPECT_EQ(nameless.vendorText, "Unknown VendorId: 0x1AF4");
}

TEST(SceneSetup, TheWindowPathNeedsTheGraphicsLibraryFirst)
{
    plat::FakeWindow window;
    window.Create("t", 0, 0, 1024, 768, {});
    D3DScene early;
    // Before LoadDirect3DLibraries the four-argument window path fails at startup and stores the
    // startup text.
    EXPECT_EQ(early.InitDirect3D(&window, 0, 1024, 768), E_FAIL);
    EXPECT_EQ(Text(early), "OpenGL 3.3の起動に失敗しました。");

    ASSERT_TRUE(LoadDirect3DLibraries(&window));
    D3DScene scene;
    EXPECT_EQ(scene.InitDirect3D(&window, 0, 1024, 768), S_OK);
    // After a successful load the window's surface has been handed the Direct3D object the scene
    // used.
    ASSERT_NE(window.surface.lastDirect3D, nullptr);

    // Without a context the load reports failure, and a scene started afterwards fails as well.
    window.surface.hasContext = false;
    EXPECT_FALSE(LoadDirect3DLibraries(&window));
    D3DScene none;
    EXPECT_EQ(none.InitDirect3D(&window, 0, 1024, 768), E_FAIL);
}

} // namespace
