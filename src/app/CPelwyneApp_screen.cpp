// Full screen: the display mode is never changed; the window manager lays
// the window over the display and the game picture is scaled into a centred
// view. Every size here is in the desktop's logical pixels.
#include "app/CPelwyneApp.h"

#include <algorithm>
#include <cmath>

#include "graphics/render/D3DScene.h"
#include "platform/sys/Clock.h"

using namespace plat;

namespace {

// Waits in 10 ms steps until the device answers one of the wanted states,
// giving up after five seconds so that a device that never recovers cannot
// hang the switch.
void WaitForDevice(D3DScene* scene, bool acceptNotReset)
{
    if (!scene) return;
    for (int i = 0; i < 500; ++i) {
        const HRESULT hr = scene->TestCooperativeLevel();
        if (hr == S_OK || (acceptNotReset && hr == D3DERR_DEVICENOTRESET)) return;
        sys::Sleep(10);
    }
}

} // namespace

void CPelwyneApp::EnumerateDisplayModes()
{
    Window* window = mainWindow.Get();
    if (!window) return;
    const int32_t w = executive.archive.Setting(kSetW);
    const int32_t h = executive.archive.Setting(kSetH);
    for (const DisplayMode& m : window->EnumerateDisplayModes()) {
        if (m.width != w || m.height != h) continue;
        if (m.bitsPerPixel != 24 && m.bitsPerPixel != 32 && m.bitsPerPixel != 16) continue;
        if (m.refreshRate == 0) continue;
        auto& rates = executive.screenModes.refreshRates;
        if (std::find(rates.begin(), rates.end(), m.refreshRate) == rates.end()) rates.push_back(m.refreshRate);
    }
}

int CPelwyneApp::EnterFullscreen()
{
    if (EnterFullscreenMode(32)) return 1;
    if (EnterFullscreenMode(24)) return 1;
    MessageBox("対応する画面モードが検出されませんでした。\n"
               "「システム設定」内の「画像出力設定」でフルスクリーン表示の設定を変更してください。",
               MB_ICONINFORMATION);
    return 0;
}

int CPelwyneApp::EnterFullscreenMode(int32_t bitsPerPixel)
{
    integralScale = 0;
    return ApplyScreenMode(bitsPerPixel);
}

int CPelwyneApp::ApplyScreenMode(int32_t)
{
    Window* window = mainWindow.Get();
    if (!window) return 0;
    MainExecutive& ex = executive;
    CDraw& c = ex.compositor;

    if (ex.screenModes.displayModeChange == 1) window->Show();
    DisplayMode mode;
    if (!window->GetCurrentDisplayMode(mode)) return 0;
    const int32_t sw = mode.width, sh = mode.height;
    if (windowRectBeforeFullscreen.IsEmpty()) windowRectBeforeFullscreen = window->GetWindowRect();

    const double aspect = static_cast<double>(sw) / sh;
    const int32_t W = c.Screen().width, H = c.Screen().height;
    int32_t vw = 0, vh = 0, left = 0, top = 0;
    if (aspect <= 1.25) {
        vw = sw;
        vh = static_cast<int32_t>(sw / (4.0 / 3.0));
        left = 0;
        top = (sh - vh) / 2;
    } else if (W == 1280) {
        vw = sw;
        vh = static_cast<int32_t>(static_cast<double>(sw) / 1280 * H);
        left = 0;
        top = (sh - vh) / 2;
    } else {
        // Widths up to 800 and 1024 fit the display's height; so does every
        // other width, which would otherwise get no view at all.
        vh = sh;
        vw = static_cast<int32_t>(static_cast<double>(sh) / H * W);
        top = 0;
        left = (sw - vw) / 2;
    }
    // On displays a little wider than 5:4 but narrower than the game, or
    // less wide than a wide game, the fitted side would reach past the
    // display: fit the other side instead, so the whole game stays visible.
    if (vw > sw) {
        vw = sw;
        vh = static_cast<int32_t>(static_cast<double>(sw) / W * H);
        left = 0;
        top = (sh - vh) / 2;
    }
    if (vh > sh) {
        vh = sh;
        vw = static_cast<int32_t>(static_cast<double>(sh) / H * W);
        top = 0;
        left = (sw - vw) / 2;
    }
    c.SetFullscreenView(sw, sh, plat::Rect{left, top, left + vw, top + vh});

    ex.AddDirtyRect(0, 0, sw, sh);
    ex.screenModes.fullscreenWindowRect = plat::Rect{0, 0, sw, sh};
    window->SetMenuBarVisible(false);
    window->SetFullScreen(true);
    window->FillClientBlack(sw, sh);
    if (c.Screen().scaleX == std::floor(c.Screen().scaleX)) integralScale = 1;
    window->BringToTop();

    if (D3DScene* scene = ex.scene.get()) {
        scene->outputSource = plat::Rect{0, 0, vw, vh};
        scene->outputDest = plat::Rect{left, top, left + vw, top + vh};
    }
    c.RebaseScreenEffect(plat::Rect{0, 0, vw, vh});
    ex.ReleaseWindowGraphics();
    WaitForDevice(ex.scene.get(), true);
    if (ex.scene) ex.scene->ResetDevice(vw, vh);
    WaitForDevice(ex.scene.get(), false);
    ex.CreateWindowGraphics();
    if (ex.scene) ex.scene->CreateScreenTarget(ex.screenModes.screenFilter, vw, vh);
    return 1;
}

void CPelwyneApp::ToggleFullscreen()
{
    MainExecutive& ex = executive;
    CDraw& c = ex.compositor;
    if (c.TransitionRunning()) {
        c.ToggleDeferredScreenSwitch();
        return;
    }
    ex.screenModes.fullscreen = ex.screenModes.fullscreen ? 0 : 1;
    c.SetFullscreen(ex.screenModes.fullscreen);
    if (ex.screenModes.fullscreen == 1) {
        if (!EnterFullscreen()) ex.screenModes.fullscreen = 0;
        return;
    }
    Window* window = mainWindow.Get();
    if (D3DScene* scene = ex.scene.get()) {
        scene->outputSource = scene->outputDest = plat::Rect{0, 0, c.Screen().width, c.Screen().height};
    }
    c.RebaseScreenEffect(plat::Rect{0, 0, c.Screen().width, c.Screen().height});
    ex.ReleaseWindowGraphics();
    WaitForDevice(ex.scene.get(), true);
    if (ex.scene) ex.scene->ResetDevice(c.Screen().width, c.Screen().height);
    WaitForDevice(ex.scene.get(), false);
    ex.CreateWindowGraphics();
    // The window system shows the game area's last picture until the next
    // one, cut by the window's new size while it gives the window back. So
    // the page at the window's size goes to the game area's top left corner
    // while the game area still covers the display, black around it, and
    // again once the game area has its windowed size: never is the
    // full-screen picture shown in the window.
    RenderFrame();
    if (window) {
        window->SetFullScreen(false);
        RenderFrame();
        window->SetMenuBarVisible(true);
        const Rect& r = windowRectBeforeFullscreen;
        window->MoveWindow(r.left, r.top, r.Width(), r.Height());
    }
    integralScale = 0;
}
