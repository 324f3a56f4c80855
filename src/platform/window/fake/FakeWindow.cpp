/*
 * Stands in for the real window in tests, keeping in public fields what the program did to it.
 * Posted messages go into a queue guarded by a mutex. PostAt holds messages back until the
 * installed clock reaches their tick; PeekMessage and WaitMessage first move the due ones into the
 * queue through Arrive. WaitMessage sleeps on the clock only as long as the nearest scheduled
 * message or the wait allows. MessageBox records each box and answers from a scripted list.
 * UseFakeWindows installs a factory that remembers the window it last made.
 */
#include "platform/window/fake/FakeWindow.h"

#include <algorithm>

#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/Clock.h"

namespace plat {

bool FakeWindow::Create(const std::string& t, int32_t x, int32_t y, int32_t width, int32_t height,
                        const std::vector<MenuItemSpec>& m)
{
    // A second Create fails and leaves title, menu and rectangle as they were.
    if (created) return false;
    created = true;
    title = t;
    menu = m;
    // Rect holds corners, not a size: x=10, y=20, 800 by 600 gives {10, 20, 810, 620}.
    windowRect = Rect{x, y, x + width, y + height};
    return true;
}

void FakeWindow::Destroy()
{
    if (!created) return;
    // WM_DESTROY reaches the procedure while the window still counts as created; a window never
    // created sends nothing.
    Send(WM_DESTROY);
    created = false;
    destroyed = true;
    timers.clear();
}

Rect FakeWindow::GetClientRect() const
{
    if (fullScreen) return Rect{0, 0, windowRect.Width(), windowRect.Height()};
    // Windowed, the frame is taken off: a 1024 by 768 window has a 1016 by 718 client area with
    // the default frame sizes.
    return Rect{0, 0, windowRect.Width() - frameWidth, windowRect.Height() - frameHeight};
}

void FakeWindow::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height)
{
    windowRect = Rect{x, y, x + width, y + height};
}

void FakeWindow::SetFullScreen(bool on)
{
    // Asking again for the state already set returns early, so normalRect is not overwritten with
    // the full-screen rectangle.
    if (on == fullScreen) return;
    fullScreen = on;
    if (on) {
        normalRect = windowRect;
        windowRect = Rect{0, 0, currentMode.width, currentMode.height};
    } else {
        windowRect = normalRect;
    }
}

void FakeWindow::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(Message{message, wParam, lParam});
}

void FakeWindow::PostAt(uint32_t tick, uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::lock_guard<std::mutex> g(lock_);
    scheduled_.push_back(Scheduled{tick, Message{message, wParam, lParam}});
}

void FakeWindow::Arrive(uint32_t now)
{
    // Ticks wrap; one is due when it is not ahead of now.
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        // The signed difference survives wrap: tick 0xFFFFFFFE at now 3 gives -5 and is due, while
        // tick 5 at now 0xFFFFFFFE gives 7 and waits.
        if (static_cast<int32_t>(it->tick - now) <= 0) {
            queue_.push_back(it->message);
            it = scheduled_.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeWindow::WaitMessage(uint32_t milliseconds)
{
    ++waits;
    sys::Clock& clock = sys::CurrentClock();
    uint32_t wait = milliseconds;
    {
        std::lock_guard<std::mutex> g(lock_);
        Arrive(clock.TickCount());
        // A message already queued ends the wait at once, without moving the clock.
        if (!queue_.empty()) return;
        const uint32_t now = clock.TickCount();
        // The wait shrinks to the nearest scheduled tick: a message for 1050 at now 1000 turns a
        // 100 ms wait into 50.
        for (const Scheduled& m : scheduled_) wait = std::min(wait, m.tick - now);
    }
    // Sleeps with the lock released, so other threads can post during the wait.
    clock.SleepMs(wait);
    waitedMs += wait;
    std::lock_guard<std::mutex> g(lock_);
    Arrive(clock.TickCount());
}

bool FakeWindow::PeekMessage(Message& out)
{
    std::lock_guard<std::mutex> g(lock_);
    // Due scheduled messages also arrive here, so a loop that only peeks still receives them.
    Arrive(sys::CurrentClock().TickCount());
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
}

int FakeWindow::MessageBox(const std::string& text, const std::string& caption, uint32_t style)
{
    boxes.push_back(FakeMessageBox{text, caption, style});
    // The default is IDYES when the low four style bits are MB_YESNO and IDOK otherwise; scripted
    // answers take precedence, in order.
    int answer = (style & 0x0F) == MB_YESNO ? IDYES : IDOK;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer;
}

bool FakeWindow::GetCurrentDisplayMode(DisplayMode& out) const
{
    if (!hasDisplayMode) return false;
    out = currentMode;
    return true;
}

void FakeWindow::Send(uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (proc_) proc_(Message{message, wParam, lParam});
}

void FakeWindow::DispatchAll()
{
    Message m;
    // The procedure runs without the lock held, so messages it posts are taken in this same loop.
    while (PeekMessage(m)) {
        if (proc_) proc_(m);
    }
}

std::vector<Message> FakeWindow::TakeQueue()
{
    std::lock_guard<std::mutex> g(lock_);
    // Scheduled messages that are not yet due stay scheduled.
    std::vector<Message> out(queue_.begin(), queue_.end());
    queue_.clear();
    return out;
}

FakeWindow*& LastFakeWindow()
{
    static FakeWindow* last = nullptr;
    return last;
}

void UseFakeWindows()
{
    InstallWindowFactory([] {
        auto w = std::make_unique<FakeWindow>();
        // Does not own the window; the pointer is only valid while the returned window lives.
        LastFakeWindow() = w.get();
        return std::unique_ptr<Window>(std::move(w));
    });
}

std::unique_ptr<gfx::Direct3D> FakeGameSurface::CreateDirect3D()
{
    if (!hasContext) return nullptr;
    auto d3d = std::make_unique<gfx::FakeDirect3D>();
    // Does not own the device; it lets a test look at what was drawn.
    lastDirect3D = d3d.get();
    return d3d;
}

} // namespace plat
