#pragma once
// The main window: every message goes first to the application, then to the
// window's own handling of WM_CLOSE and WM_DESTROY.

#include <memory>

#include "platform/window/Window.h"

class CPelwyneApp;

class CMainWnd {
public:
    explicit CMainWnd(CPelwyneApp& app) : app_(app) {}

    // Creates the platform window and routes its messages here.
    bool Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                const std::vector<plat::MenuItemSpec>& menu);
    void WindowProc(const plat::Message& m);
    void OnClose();
    void OnDestroy();
    // Destroys the window (WM_DESTROY is sent through WindowProc).
    void DestroyWindow();

    plat::Window* Get() const { return window_.get(); }
    bool Exists() const { return window_ && window_->IsCreated(); }

private:
    CPelwyneApp& app_;
    std::unique_ptr<plat::Window> window_;
};
