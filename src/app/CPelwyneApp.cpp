#include "app/CPelwyneApp.h"

#include <climits>
#include <cstdio>

#include "app/MenuResource.h"
#include "common/NumberStrings.h"
#include "common/ScriptException.h"
#include "graphics/render/D3DScene.h"
#include "platform/gfx/Device.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Files.h"
#include "platform/sys/Moments.h"
#include "platform/sys/Resources.h"

using namespace plat;

CPelwyneApp::CPelwyneApp() : mainWindow(*this) {}

CPelwyneApp::~CPelwyneApp()
{
    // The window goes before the executive; its timer goes with it, and
    // the movies stop posting to it.
    if (mainWindow.Exists()) mainWindow.Get()->KillTimer(1);
    executive.ReleaseMovies();
    executive.windowHandle = nullptr;
}

void CPelwyneApp::SetGameFolder(const std::string& folder) { executive.programFolder = sys::AbsolutePath(folder); }

int CPelwyneApp::MessageBox(const std::string& text, uint32_t style)
{
    Window* w = mainWindow.Get();
    if (!w) return IDOK;
    return w->MessageBox(text, Cp932ToUtf8(executive.windowTitle), style);
}

bool CPelwyneApp::InitInstance()
{
    if (StartUp()) {
        while (RunOnePass() && WaitForNextFrame()) {
        }
    }
    return false;
}

int CPelwyneApp::ExitStatus() const
{
    // A start that ended early, or whose initialisation posted the close,
    // is a failure for whoever started the program.
    return startupFailed_ || executive.startupComplete != 1 ? 1 : 0;
}

void CPelwyneApp::EndStartUp()
{
    startupFailed_ = true;
    mainWindow.DestroyWindow();
}

bool CPelwyneApp::StartUp()
{
    // Steps 2 to 5: the window with menu 130 at (50, 50), sized (1024, 768);
    // the client area is fitted to the game size below.
    std::vector<MenuItemSpec> menu;
    ParseMenuResource(sys::FindResource("menu130.txt").Text(), menu);
    if (!mainWindow.Create("ostrevane", 50, 50, 1024, 768, menu)) {
        startupFailed_ = true;
        return false;
    }
    Window* window = mainWindow.Get();

    if (!commandLine.empty()) executive.commandLineScript = ParseLeadingInt(commandLine);

    sys::NoteMoment("window-made");
    executive.Initialize(window);
    sys::NoteMoment("archive-open");
    if (executive.startupComplete != 1) {
        // The executive has shown why; the run ends here, with no question
        // and nothing written.
        EndStartUp();
        return false;
    }

    // Every size below is taken from the game's screen; one that cannot be
    // a screen (zero, negative or beyond any texture) ends the start here.
    const int32_t gameW = executive.archive.Setting(kSetW);
    const int32_t gameH = executive.archive.Setting(kSetH);
    if (gameW < 1 || gameH < 1 || gameW > kMaxScreenSide || gameH > kMaxScreenSide) {
        char text[256];
        std::snprintf(text, sizeof text, "ゲームの画面サイズ (W: %d, H: %d) が正しくありません。", gameW, gameH);
        MessageBox(text, MB_ICONEXCLAMATION);
        EndStartUp();
        return false;
    }

    const sys::ResourceBytes icon = sys::FindResource("icon254.png");
    if (icon.Found()) window->SetIcon(icon.data, icon.size);

    window->CheckMenuItem(static_cast<uint32_t>(executive.TextSpeedMenuItem()), true);

    const Rect outer = window->GetWindowRect();
    const Rect client = window->GetClientRect();
    window->MoveWindow(outer.left, outer.top, gameW + (outer.Width() - client.Width()),
                       gameH + (outer.Height() - client.Height()));

    window->Show();
    window->FillClientBlack(executive.compositor.Screen().width, executive.compositor.Screen().height);
    menuBarHeight = window->MenuBarHeight();
    window->SetTitle(executive.WindowCaptionText());
    executive.frameClock.frameTick = static_cast<int32_t>(sys::GetTickCount());

    if (!window->ToolkitReady()) {
        MessageBox(WindowSystemName() + "の初期化に失敗しました", MB_ICONEXCLAMATION);
        EndStartUp();
        return false;
    }

    executive.saveFolder = ChooseSaveFolder(executive.programFolder, sys::DataHomeFolder(), systemProgramFolders);
    if (CreateDirectoryPath(executive.saveFolder)) {
        MessageBox("セーブデータは\n\"" + executive.saveFolder + "\"\nに保存されます。", MB_ICONINFORMATION);
    }
    executive.OpenSaveFolder();

    if (!LoadDirect3DLibraries(window)) {
        MessageBox(std::string(gfx::GraphicsLibraryName()) + "が見つかりませんでした。", MB_ICONINFORMATION);
        EndStartUp();
        return false;
    }

    // The game's own size is the scene's coordinate space and back buffer.
    sys::NoteMoment("window-shown");
    executive.StartDevices(window, gameW, gameH);
    sys::NoteMoment("devices");
    switch (executive.screenModes.screenFilter) {
    case kDeviceStartNoScene:
        MessageBox(Cp932ToUtf8(executive.errorText), MB_ICONEXCLAMATION);
        EndStartUp();
        return false;
    case kDeviceStartWarning:
        MessageBox(Cp932ToUtf8(executive.errorText), MB_ICONINFORMATION);
        executive.screenModes.screenFilter = 0;
        break;
    case kDeviceStartNoSound:
        MessageBox(Cp932ToUtf8(executive.errorText), MB_ICONINFORMATION);
        break;
    default:
        break;
    }
    if (executive.scene) executive.screenModes.screenFilter = executive.scene->bestFilter;

    if (!executive.ReadGlobalSave()) {
        // A damaged global save ends the start; nothing is written.
        EndStartUp();
        return false;
    }

    EnumerateDisplayModes();
    if (executive.screenModes.fullscreen == 1 && !EnterFullscreen()) executive.screenModes.fullscreen = 0;

    frameProcedure = &CPelwyneApp::DrawPlayFrame;
    sys::NoteMoment("started");
    return true;
}

bool CPelwyneApp::RunOnePass()
{
    MainExecutive& ex = executive;
    const uint32_t t = sys::GetTickCount();
    ex.frameClock.frameTick = static_cast<int32_t>(t);
    if (static_cast<int32_t>(t) > ex.frameClock.previousFrameTick)
        ex.frameClock.frameDelta =
            static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(ex.frameClock.previousFrameTick));
    else
        ex.frameClock.frameDelta = 10;
    ex.frameClock.previousFrameTick = static_cast<int32_t>(t);
    if (ex.FinishSaveWrites()) CloseSlotScreenAfterChoice();

    if (ex.engineMode != kModeAnimation) {
        ex.Tick(mainWindow.Get(), &loopMessage);
    } else {
        int clicked = 0;
        if (ex.AnimationClickable() == 1 &&
            (loopMessage.message == WM_LBUTTONDOWN || loopMessage.message == WM_LBUTTONUP))
            clicked = 1;
        if (clicked) loopMessage.message = 0;
        int r = 0;
        Guarded([&] { r = ex.StepAnimationPlayback(clicked); });
        frameProcedure = r != 0 ? &CPelwyneApp::DrawBareFrame : &CPelwyneApp::DrawPlayFrame;
    }

    Guarded([this] { RenderFrame(); });
    return PumpMessages();
}

template <typename Part> void CPelwyneApp::Guarded(Part part)
{
    // The tick handles its own script errors; what runs outside it (the
    // archive animation's step, the input handlers, the frame) may load a
    // picture that cannot be decoded as well: handled the same way, never
    // the end of the program.
    try {
        part();
    } catch (const ScriptException& e) {
        executive.HandleScriptError(e);
    }
}

bool CPelwyneApp::PumpMessages()
{
    Window* window = mainWindow.Get();
    if (!window) return false;
    Message m;
    while (window->PeekMessage(m)) {
        if (m.message == WM_QUIT) return false;
        loopMessage = TickMessage{m.message, m.wParam, m.lParam};
        Guarded([&] { mainWindow.WindowProc(m); });
    }
    return true;
}

double CPelwyneApp::FramePeriodMs()
{
    // The display's refresh, or 60 Hz where it cannot be known.
    const GameSurface* surface = mainWindow.Exists() ? mainWindow.Get()->Surface() : nullptr;
    const double hz = surface ? surface->RefreshRateHz() : 0.0;
    return 1000.0 / (hz >= 1.0 && hz <= 1000.0 ? hz : 60.0);
}

bool CPelwyneApp::WaitForNextFrame()
{
    Window* window = mainWindow.Get();
    if (!window) return false;
    // Frames are due one display period apart, the fractions of a
    // millisecond carried over; a frame that took longer than a period is
    // followed at once, without making up for the time lost. Messages are
    // handled the moment they come, so that what a click or a key does is
    // drawn by the very next frame.
    const uint32_t now = sys::GetTickCount();
    if (!framesStarted_) {
        framesStarted_ = true;
        nextFrameTick_ = now;
        frameCarryMs_ = 0.0;
    }
    frameCarryMs_ += FramePeriodMs();
    const auto step = static_cast<uint32_t>(frameCarryMs_);
    frameCarryMs_ -= step;
    nextFrameTick_ += step;
    if (static_cast<int32_t>(now - nextFrameTick_) > 0) {
        nextFrameTick_ = now;
        frameCarryMs_ = 0.0;
    }
    for (;;) {
        if (!PumpMessages()) return false;
        const auto left = static_cast<int32_t>(nextFrameTick_ - sys::GetTickCount());
        if (left <= 0) return true;
        window->WaitMessage(static_cast<uint32_t>(left));
    }
}

void CPelwyneApp::RenderFrame()
{
    if (!mainWindow.Exists()) return;
    // Nothing is drawn while the game area cannot be seen; drawing goes on
    // with the first frame after it is shown again.
    if (GameSurface* surface = mainWindow.Get()->Surface(); surface && !surface->IsExposed()) {
        surface->SkipFrame();
        return;
    }
    D3DScene* scene = executive.scene.get();
    if (scene && scene->status == D3DERR_DEVICELOST) {
        // Regain the device; a reset that fails stays lost and is tried
        // again on the next pass, after the messages were pumped.
        executive.ReleaseWindowGraphics();
        if (scene->TestCooperativeLevel() == D3DERR_DEVICENOTRESET && Succeeded(scene->Reset())) {
            executive.CreateWindowGraphics();
            scene->status = S_OK;
        } else {
            sys::Sleep(10);
        }
        return;
    }
    executive.UpdateMovieFrames();
    if (frameProcedure) frameProcedure(*this);
}

namespace {

void SetFrameCamera(CPelwyneApp& app)
{
    if (!app.executive.scene) return;
    app.executive.scene->SetCamera(app.cameraEye, Vec3{0.f, 1.f, 0.f},
                                   Vec3{0.f, 0.f, app.executive.compositor.LevelZeroDepth()});
}

// The special screens show the whole back buffer, or the whole screen
// target's view in full screen, whatever part of it a shake or a zoom of the
// play screen was showing.
void SetScreenPresentSource(MainExecutive& ex)
{
    const CDraw& c = ex.compositor;
    ex.scene->outputSource = plat::Rect{0, 0, ex.screenModes.fullscreen ? c.Screen().viewWidth : c.Screen().width,
                                        ex.screenModes.fullscreen ? c.Screen().viewHeight : c.Screen().height};
}

using SceneRender = HRESULT (D3DScene::*)();

// The scene shown: through the screen target in full screen, straight to
// the window otherwise.
void RenderScene(MainExecutive& ex, SceneRender viaTarget, SceneRender direct)
{
    D3DScene& scene = *ex.scene;
    (scene.*(ex.screenModes.fullscreen ? viaTarget : direct))();
}

// A frame without the layers: what the mode draws for itself, then the
// scene; the special screens show the whole picture.
template <typename DrawMode>
void DrawModeFrame(CPelwyneApp& app, DrawMode drawMode, bool wholePicture, SceneRender viaTarget, SceneRender direct)
{
    MainExecutive& ex = app.executive;
    if (!ex.scene) return;
    SetFrameCamera(app);
    drawMode(ex);
    if (wholePicture) SetScreenPresentSource(ex);
    RenderScene(ex, viaTarget, direct);
}

} // namespace

void CPelwyneApp::DrawPlayFrame(CPelwyneApp& app)
{
    MainExecutive& ex = app.executive;
    if (ex.modes.Filtering() || ex.renderFrozen || !ex.scene) return;
    SetFrameCamera(app);
    ex.compositor.PrepareLayerDraw();
    RenderScene(ex, &D3DScene::RenderFrameViaScreenTarget, &D3DScene::RenderFrameDirect);
}

void CPelwyneApp::DrawBareFrame(CPelwyneApp& app)
{
    DrawModeFrame(app, [](MainExecutive&) {}, false, &D3DScene::RenderFrameViaScreenTarget,
                  &D3DScene::RenderFrameDirect);
}

void CPelwyneApp::DrawSlotListFrame(CPelwyneApp& app)
{
    DrawModeFrame(app, [](MainExecutive& ex) { ex.screens.slotList.Draw(); }, true,
                  &D3DScene::RenderSlotScreenViaTarget, &D3DScene::RenderSlotScreenDirect);
}

void CPelwyneApp::DrawSystemScreenFrame(CPelwyneApp& app)
{
    DrawModeFrame(app, [](MainExecutive& ex) { ex.screens.systemScreen.Draw(); }, true,
                  &D3DScene::RenderSystemScreenViaTarget, &D3DScene::RenderSystemScreenDirect);
}

void CPelwyneApp::DrawScrollPanelFrame(CPelwyneApp& app)
{
    DrawModeFrame(app, [](MainExecutive& ex) { ex.screens.historyPanel.Draw(); }, true,
                  &D3DScene::RenderPanelScreenViaTarget, &D3DScene::RenderPanelScreenDirect);
}

void CPelwyneApp::PumpGraphEvents(Window*, uint64_t, int64_t lParam)
{
    // lParam names a movie by its id; one that is gone by now is ignored.
    if (lParam < INT32_MIN || lParam > INT32_MAX) return;
    executive.HandleMovieEvents(static_cast<int32_t>(lParam));
}

void CPelwyneApp::Shutdown()
{
    if (Window* w = mainWindow.Get()) w->DestroyMenu();
    // The display mode is never changed, so leaving full screen needs no
    // restore of the display settings.
    executive.WriteGlobalSave();
    // The last writes end before the program does, and a failure is told.
    executive.WaitForSaveWrites();
    executive.FinishSaveWrites();
}
