/*
 * Wraps the platform main window: Create builds it and points its message procedure at WindowProc,
 * which gives each message to the application before handling WM_CLOSE and WM_DESTROY itself.
 * Closing after a complete start asks for confirmation, releases playback, shuts the application
 * down, then destroys the window; destruction stops all sound.
 */
#include "app/CMainWnd.h"

#include "app/CPelwyneApp.h"

using namespace plat;

bool CMainWnd::Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                      const std::vector<MenuItemSpec>& menu)
{
    window_ = CreateMainWindow();
    if (!window_) return false;
    window_->SetWindowProc([this](const Message& m) { WindowProc(m); });
    if (!window_->Create(title, x, y, width, height, menu)) {
        // Dropped, so Exists and Get report no window after a failed creation.
        window_.reset();
        return false;
    }
    return true;
}

void CMainWnd::WindowProc(const Message& m)
{
    app_.DispatchWindowMessage(window_.get(), m.message, m.wParam, m.lParam);
    switch (m.message) {
    case WM_CLOSE: OnClose(); break;
    case WM_DESTROY: OnDestroy(); break;
    default: break;
    }
}

void CMainWnd::OnClose()
{
    MainExecutive& ex = app_.executive;
    if (ex.startupComplete == 1) {
        if (ex.Settings().confirmQuit != 0 && app_.MessageBox("終了しますか？", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ex.filePlayer.ReleaseIfPlaying();
        app_.Shutdown();
    }
    DestroyWindow();
}

void CMainWnd::OnDestroy()
{
    app_.executive.sound.StopAll();
}

void CMainWnd::DestroyWindow()
{
    if (!window_ || !window_->IsCreated()) return;
    window_->Destroy();
    app_.executive.windowHandle = nullptr;
}
