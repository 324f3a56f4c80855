#pragma once
// A window without a window: a message queue, a record of what the program
// did to its window, and scripted answers for message boxes.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace gfx {
class FakeDirect3D;
}

namespace plat {

class FakeGameSurface final : public GameSurface {
public:
    bool MakeCurrent() override { return hasContext; }
    void DoneCurrent() override {}
    void SwapBuffers() override { ++swaps; }
    bool HasContext() const override { return hasContext; }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    double DevicePixelRatio() const override { return pixelRatio; }
    int32_t PixelWidth() const override { return static_cast<int32_t>(width * pixelRatio); }
    int32_t PixelHeight() const override { return static_cast<int32_t>(height * pixelRatio); }
    double RefreshRateHz() const override { return refreshHz; }
    bool IsExposed() const override { return exposed; }
    void SkipFrame() override { ++skippedFrames; }
    void ClearBlack() override
    {
        ++clears;
        MarkContentLost();
    }
    void* GetProcAddress(const char*) override { return nullptr; }
    // A recording device that draws nothing; null without a context.
    std::unique_ptr<gfx::Direct3D> CreateDirect3D() override;

    bool hasContext = true;
    bool exposed = true;
    gfx::FakeDirect3D* lastDirect3D = nullptr;
    int32_t width = 1024, height = 768;
    double pixelRatio = 1.0;
    double refreshHz = 60.0;
    int swaps = 0, clears = 0, skippedFrames = 0;
};

struct FakeMessageBox {
    std::string text;
    std::string caption;
    uint32_t style = 0;
};

class FakeWindow final : public Window {
public:
    void SetWindowProc(WindowProc proc) override { proc_ = std::move(proc); }
    void SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) override { Send(message, wParam, lParam); }
    bool Create(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                const std::vector<MenuItemSpec>& menu) override;
    void Destroy() override;
    bool IsCreated() const override { return created; }
    void SetTitle(const std::string& t) override { title = t; }
    void SetIcon(const uint8_t*, size_t size) override { iconBytes = size; }
    bool ToolkitReady() const override { return toolkitReady; }
    Rect GetWindowRect() const override { return windowRect; }
    Rect GetClientRect() const override;
    void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Show() override { shown = true; }
    void BringToTop() override {}
    void FillClientBlack(int32_t, int32_t) override { ++blackFills; }
    // Full screen covers the current display mode; off, the window has the
    // rectangle it had before.
    void SetFullScreen(bool on) override;
    void SetMenuBarVisible(bool v) override { menuBarVisible = v; }
    void DestroyMenu() override { menu.clear(); }
    void CheckMenuItem(uint32_t id, bool checked) override { checkedItems[id] = checked; }
    int32_t MenuBarHeight() const override { return menuBarHeight; }
    void PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool PeekMessage(Message& out) override;
    // On the installed clock: moves it on to the first message posted for
    // a time within the wait (PostAt), or to the wait's end.
    void WaitMessage(uint32_t milliseconds) override;
    void SetTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
    void KillTimer(uint32_t id) override { timers.erase(id); }
    int MessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
    bool GetCurrentDisplayMode(DisplayMode& out) const override;
    std::vector<DisplayMode> EnumerateDisplayModes() const override { return modes; }
    GameSurface* Surface() override { return created ? (drawOn ? drawOn : &surface) : nullptr; }
    void EnterModal() override { ++modalDepth; }
    void LeaveModal() override { --modalDepth; }

    // Posts the message when the clock reaches the tick (a wait that passes
    // it ends there).
    void PostAt(uint32_t tick, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    // Delivers a message straight to the window procedure.
    void Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    // Takes every queued message and sends it, as the program's loop would.
    void DispatchAll();
    std::vector<Message> TakeQueue();

    bool created = false;
    bool toolkitReady = true;
    size_t iconBytes = 0;
    bool destroyed = false;
    bool shown = false;
    bool fullScreen = false;
    Rect normalRect;
    bool menuBarVisible = true;
    std::string title;
    std::vector<MenuItemSpec> menu;
    Rect windowRect;
    int32_t frameWidth = 8;     // left + right border
    int32_t frameHeight = 50;   // caption + menu + bottom border
    int32_t menuBarHeight = 20;
    int blackFills = 0;
    int waits = 0;
    uint64_t waitedMs = 0;
    int modalDepth = 0;
    std::map<uint32_t, uint32_t> timers;
    std::map<uint32_t, bool> checkedItems;
    std::vector<FakeMessageBox> boxes;
    // Answers for the next boxes, in order; IDYES/IDOK once they run out.
    std::deque<int> answers;
    bool hasDisplayMode = true;
    DisplayMode currentMode{1920, 1080, 32, 60};
    std::vector<DisplayMode> modes{{1920, 1080, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
    FakeGameSurface surface;
    // A surface that really draws (a headless one, for pixel tests) in
    // place of the one above; not owned.
    GameSurface* drawOn = nullptr;

private:
    // Moves the messages whose time has come into the queue.
    void Arrive(uint32_t now);

    WindowProc proc_;
    std::mutex lock_;
    std::deque<Message> queue_;
    struct Scheduled {
        uint32_t tick;
        Message message;
    };
    std::vector<Scheduled> scheduled_;
};

// Installs a factory that hands out FakeWindows and remembers the last one.
FakeWindow*& LastFakeWindow();
void UseFakeWindows();

} // namespace plat
