#pragma once
// Private to the Qt backend: the OpenGL window of the game area and the
// translation of toolkit input into window messages.

#include <QSurfaceFormat>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/window/Window.h"

class QKeyEvent;
class QWidget;
class QOpenGLContext;

namespace plat::qt {

using MessageSink = std::function<void(uint32_t, uint64_t, int64_t)>;

class GameWindow final : public QWindow, public GameSurface {
public:
    explicit GameWindow(MessageSink sink);
    ~GameWindow() override;

    // The top-level window that holds the game area, and its widget: the
    // game area is seen only while that window is.
    void SetTopLevel(QWindow* topLevel, QWidget* widget)
    {
        topLevel_ = topLevel;
        topLevelWidget_ = widget;
    }

    bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override;
    bool HasContext() const override;
    int32_t Width() const override { return width(); }
    int32_t Height() const override { return height(); }
    double DevicePixelRatio() const override { return devicePixelRatio(); }
    int32_t PixelWidth() const override;
    int32_t PixelHeight() const override;
    double RefreshRateHz() const override;
    bool IsExposed() const override;
    void SkipFrame() override;
    bool TakeContentLost() override;
    // The window system changed the window (shown, resized, moved,
    // activated): for a moment, every frame is shown whole.
    void WindowChanged();
    void ClearBlack() override;
    void* GetProcAddress(const char* name) override;

protected:
    bool event(QEvent* e) override;

private:
    bool EnsureContext();
    // The window that holds the game area is shown (not minimised, not
    // hidden).
    bool WindowShown() const;

    MessageSink sink_;
    QWindow* topLevel_ = nullptr;
    QWidget* topLevelWidget_ = nullptr;
    // While the toolkit takes the game area as hidden (SkipFrame): when the
    // window around it was last painted again, whether a frame was asked
    // for since, and a frame asked for, to be presented anyway.
    std::chrono::steady_clock::time_point windowPaintedAt_{};
    bool probedSincePaint_ = false;
    bool probe_ = false;
    // Until then, frames are shown whole: a window manager finishes moving
    // and sizing a window a moment after it says so, and what was shown in
    // between may be lost without a word.
    std::chrono::steady_clock::time_point settleUntil_{};
    std::unique_ptr<QOpenGLContext> context_;
    bool contextFailed_ = false;
};

// The OpenGL format of the game area: 3.3 core, double-buffered, with depth
// and stencil, swapping with the display's refresh.
QSurfaceFormat GameSurfaceFormat();

// Translates a key event's key into a virtual key code; 0 when none.
uint32_t VirtualKeyFromQt(int key, bool keypad);
// Sends the key message of a key event; false when the key has none.
bool SendKeyMessage(const QKeyEvent& e, const MessageSink& sink);

// Counts a frame shown, for the file named by CountFramesInto.
void CountFrameShown();

} // namespace plat::qt
