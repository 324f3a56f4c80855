#pragma once
// The main window, its message queue, menu, timers, message boxes and the
// display information: what the engine needs of the windowing system.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "platform/window/Messages.h"

namespace gfx {
class Direct3D;
}

namespace plat {

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    int32_t refreshRate = 60;
};

// One menu entry: a popup (with children) or a command item. Texts UTF-8.
struct MenuItemSpec {
    std::string text;
    uint32_t id = 0;
    bool popup = false;
    bool rightJustified = false;
    std::vector<MenuItemSpec> children;
};

// The OpenGL surface of the game area: a 3.3 core context used on the UI
// thread only.
//
// Sizes are in the desktop's logical pixels, the unit of window sizes, mouse
// positions and presentation rectangles; only the framebuffer counts device
// pixels, the logical size times the device pixel ratio (the desktop's
// scale).
class GameSurface {
public:
    virtual ~GameSurface() = default;
    virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
    virtual void SwapBuffers() = 0;
    virtual bool HasContext() const = 0;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual double DevicePixelRatio() const { return 1.0; }
    // The framebuffer's size in device pixels.
    virtual int32_t PixelWidth() const = 0;
    virtual int32_t PixelHeight() const = 0;
    virtual double RefreshRateHz() const = 0;
    // False while nothing of the surface can be seen (the window minimised,
    // hidden or on another workspace): a frame drawn then is wasted.
    virtual bool IsExposed() const { return true; }
    // Stands for a frame that is not drawn (the surface cannot be seen).
    virtual void SkipFrame() {}
    // True once after what the surface shows was lost (shown again, resized,
    // painted over): the next present shows the whole frame, also where it
    // did not change.
    virtual bool TakeContentLost()
    {
        const bool lost = contentLost_;
        contentLost_ = false;
        return lost;
    }
    void MarkContentLost() { contentLost_ = true; }
    // Clears the surface to black and shows it (what the window shows until
    // something draws).
    virtual void ClearBlack() = 0;
    // The surface's GL function loader; null without a context.
    virtual void* GetProcAddress(const char* name) = 0;
    // The framebuffer that stands for the window in its context (0 for a
    // window on the screen).
    virtual uint32_t FramebufferId() const { return 0; }
    // The graphics adapter that draws on this surface; null when none can be
    // made.
    virtual std::unique_ptr<gfx::Direct3D> CreateDirect3D();

private:
    bool contentLost_ = false;
};

using WindowProc = std::function<void(const Message&)>;

class Window {
public:
    virtual ~Window() = default;

    // Every message taken from the queue and every message sent at once
    // (WM_DESTROY, timer messages during a modal box) goes through it.
    virtual void SetWindowProc(WindowProc proc) = 0;

    // Creates the window (hidden) with the title, its outer position and
    // size, and the menu.
    virtual bool Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                        const std::vector<MenuItemSpec>& menu) = 0;
    // Sends WM_DESTROY through the window procedure and removes the window.
    virtual void Destroy() = 0;
    virtual bool IsCreated() const = 0;

    virtual void SetTitle(const std::string& title) = 0;
    // The small icon, from an image file's bytes.
    virtual void SetIcon(const uint8_t* imageFile, size_t size) = 0;
    // False when the toolkit under the window could not start its services.
    virtual bool ToolkitReady() const = 0;
    virtual Rect GetWindowRect() const = 0;
    virtual Rect GetClientRect() const = 0;
    // Outer position and size.
    virtual void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Show() = 0;
    virtual void BringToTop() = 0;
    virtual void FillClientBlack(int32_t width, int32_t height) = 0;
    // Full screen through the window manager: on, the window covers the
    // display it is on (once the window manager has done it); off, it
    // returns to the size and place it had, the game area at its windowed
    // size at once. A place given (MoveWindow) before the window manager has
    // framed the window again is taken once it has.
    virtual void SetFullScreen(bool on) = 0;
    virtual void SetMenuBarVisible(bool visible) = 0;

    virtual void DestroyMenu() = 0;
    virtual void CheckMenuItem(uint32_t id, bool checked) = 0;
    virtual int32_t MenuBarHeight() const = 0;

    // Thread-safe.
    virtual void PostMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) = 0;
    // Runs the message through the window procedure at once, on the calling
    // (UI) thread; it has been handled when this returns.
    virtual void SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) = 0;
    // Takes the next message off the queue without waiting; false when none.
    virtual bool PeekMessage(Message& out) = 0;
    // Sleeps until a message is in the queue or the milliseconds have passed,
    // whichever comes first; the toolkit's own events are handled meanwhile.
    virtual void WaitMessage(uint32_t milliseconds) = 0;

    // Timer messages keep coming while a modal box or dialog is open: they
    // are then sent straight to the window procedure.
    virtual void SetTimer(uint32_t id, uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t id) = 0;

    // A modal box on the window; returns IDOK, IDYES or IDNO.
    virtual int MessageBox(const std::string& text, const std::string& caption, uint32_t style) = 0;

    // The current mode of the display the window is on, its size in logical
    // pixels; false when unknown.
    virtual bool GetCurrentDisplayMode(DisplayMode& out) const = 0;
    virtual std::vector<DisplayMode> EnumerateDisplayModes() const = 0;

    // The game area; null before Create.
    virtual GameSurface* Surface() = 0;

    // Marks the window busy in a modal loop of its own (dialogs built by the
    // dialog layer), so that timers are delivered straight away.
    virtual void EnterModal() = 0;
    virtual void LeaveModal() = 0;
};

// The window factory the program uses; tests install a fake one.
using WindowFactory = std::function<std::unique_ptr<Window>()>;
void InstallWindowFactory(WindowFactory factory);
std::unique_ptr<Window> CreateMainWindow();

// The toolkit: started once by the program before any window exists.
// False when it cannot start (no display).
bool StartToolkit(int& argc, char** argv);
bool ToolkitRunning();
// Installs the toolkit's window factory.
void UseToolkitWindows();
// What the toolkit runs on, for messages: its name and the display system.
std::string WindowSystemName();
// After every frame shown on a game surface, the number of frames shown so
// far is written into this file, so that checks from outside can tell
// whether the program draws.
void CountFramesInto(const std::string& path);

} // namespace plat
