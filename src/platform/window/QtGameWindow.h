#pragma once
// Private to the Qt backend: the OpenGL window of the game area.

#include <QWindow>

#include <chrono>
#include <functional>

#include "platform/window/Window.h"

class QOpenGLContext;

namespace plat::qt {

class GameWindow final : public QWindow, public GameSurface {
public:
    using Sink = std::function<void(uint32_t, uint64_t, int64_t)>;

    explicit GameWindow(Sink sink);
    ~GameWindow() override;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override;
    bool HasContext() const override;
    int32_t PixelWidth() const override;
    int32_t PixelHeight() const override;
    double RefreshRateHz() const override;
    void ClearBlack() override;
    void* GetProcAddress(const char* name) override;

protected:
    bool event(QEvent* e) override;

private:
    bool EnsureContext();

    Sink sink_;
    QOpenGLContext* context_ = nullptr;
    bool contextFailed_ = false;
    std::chrono::steady_clock::time_point lastSwap_{};
};

// Translates a key event's key into a virtual key code; 0 when none.
uint32_t VirtualKeyFromQt(int key, bool keypad);

} // namespace plat::qt
