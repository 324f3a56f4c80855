// The game area's window: toolkit input becomes messages with the Windows
// numbering; positions are the window's logical pixels, as every window size.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/window/QtGameWindow.h"

#include "platform/sys/Moments.h"

namespace plat::qt {

// Maps by offset from the first key of each range, which relies on Qt's digit, letter and function
// key codes running in order. For example, Qt::Key_7 gives 0x37, or 0x67 with the keypad flag,
// Qt::Key_C gives 0x43 and Qt::Key_F5 gives 0x74. A key outside the table gives 0, which callers
// take as no message.
uint32_t VirtualKeyFromQt(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<uint32_t>(key - Qt::Key_0)
                      : VK_0 + static_cast<uint32_t>(key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + static_cast<uint32_t>(key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

bool SendKeyMessage(const QKeyEvent& e, const MessageSink& sink)
{
    const uint32_t vk = VirtualKeyFromQt(e.key(), e.modifiers() & Qt::KeypadModifier);
    if (vk == 0) return false;
    // The Alt key itself stays a plain key message, so only other keys held with Alt become
    // WM_SYSKEYDOWN or WM_SYSKEYUP.
    const bool alt = (e.modifiers() & Qt::AltModifier) && vk != VK_MENU;
    const bool down = e.type() == QEvent::KeyPress;
    // Qt repeats key releases with auto-repeat; Windows sends only downs.
    if (!down && e.isAutoRepeat()) return true;
    const uint32_t msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    // A repeated down sets bit 30, which marks the key as already down. Every message carries a
    // repeat count of 1.
    const int64_t l = e.isAutoRepeat() ? (int64_t{1} << 30) | 1 : 1;
    sink(msg, vk, l);
    return true;
}

namespace {

// Builds the wParam flags in the Windows layout: left 0x01, right 0x02, Shift 0x04, Ctrl 0x08 and
// middle 0x10. A left drag with Ctrl held gives 0x09.
uint64_t MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    uint64_t w = 0;
    if (buttons & Qt::LeftButton) w |= 0x0001;
    if (buttons & Qt::RightButton) w |= 0x0002;
    if (mods & Qt::ShiftModifier) w |= 0x0004;
    if (mods & Qt::ControlModifier) w |= 0x0008;
    if (buttons & Qt::MiddleButton) w |= 0x0010;
    return w;
}

// One counter for the whole process. fd stays -1 while no file was named, but frames is counted
// either way.
struct FrameCounter {
    int fd = -1;
    uint64_t frames = 0;
};

FrameCounter& Counter()
{
    static FrameCounter c;
    return c;
}

} // namespace

void CountFrameShown()
{
    FrameCounter& c = Counter();
    // The moment is noted once, when the count goes from 0 to 1.
    if (++c.frames == 1) sys::NoteMoment("first-frame");
    if (c.fd < 0) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%llu\n", static_cast<unsigned long long>(c.frames));
    // The count only grows, so the new text always covers the old one.
    if (n > 0) (void)::pwrite(c.fd, text, static_cast<size_t>(n), 0);
}

// The window and its context both get this format, and EnsureContext gives up on a context that
// comes back below 3.3.
QSurfaceFormat GameSurfaceFormat()
{
    QSurfaceFormat fmt;
    fmt.setVersion(3, 3);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    fmt.setAlphaBufferSize(0);
    fmt.setSwapInterval(1);
    fmt.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return fmt;
}

// The surface type and format must be set here, before MakeCurrent's create() makes the native
// window from them.
GameWindow::GameWindow(MessageSink sink) : sink_(std::move(sink))
{
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(GameSurfaceFormat());
}

// Rounds to the nearest device pixel: 1001 logical pixels at a ratio of 1.5 give 1501.5, so 1502.
int32_t GameWindow::PixelWidth() const { return static_cast<int32_t>(width() * devicePixelRatio() + 0.5); }
int32_t GameWindow::PixelHeight() const { return static_cast<int32_t>(height() * devicePixelRatio() + 0.5); }

bool GameWindow::WindowShown() const
{
    // A child window keeps its own exposure when its top-level window is
    // minimised, so the top-level window is asked.
    return !topLevel_ || (topLevel_->isExposed() && !(topLevel_->windowStates() & Qt::WindowMinimized));
}

// probe_ lets one frame count as seen while the toolkit still takes the game area as hidden,
// matching the test in SwapBuffers.
bool GameWindow::IsExposed() const { return WindowShown() && (isExposed() || probe_); }

void GameWindow::WindowChanged()
{
    MarkContentLost();
    settleUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
}

// The base is asked on every call, before the settle time is checked, so its answer is never
// skipped by short-circuiting.
bool GameWindow::TakeContentLost()
{
    const bool lost = GameSurface::TakeContentLost();
    return lost || std::chrono::steady_clock::now() < settleUntil_;
}

// Mouse, wheel and key events end here with true; leave, expose, resize and move events also go on
// to QWindow::event.
bool GameWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        // Positions are relative to the game area in logical pixels; MakeLParam keeps 16 bits of
        // each.
        const QPoint p = me->position().toPoint();
        const int64_t l = MakeLParam(p.x(), p.y());
        const uint64_t w = MouseKeyFlags(me->buttons(), me->modifiers());
        const bool left = me->button() == Qt::LeftButton;
        const bool right = me->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseMove) sink_(WM_MOUSEMOVE, w, l);
        else if (e->type() == QEvent::MouseButtonPress) {
            if (left) sink_(WM_LBUTTONDOWN, w, l);
            if (right) sink_(WM_RBUTTONDOWN, w, l);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            if (left) sink_(WM_LBUTTONUP, w, l);
            if (right) sink_(WM_RBUTTONUP, w, l);
        } else {
            // A double click arrives as press, release, double click, release.
            if (left) sink_(WM_LBUTTONDBLCLK, w, l);
            // The messages have no right double click, so the second right press comes as a plain
            // down.
            if (right) sink_(WM_RBUTTONDOWN, w, l);
        }
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        const int delta = we->angleDelta().y();
        // Only vertical turns are sent, so a horizontal-only scroll is dropped here.
        if (delta == 0) return true;
        const QPoint g = we->globalPosition().toPoint();
        // The delta rides in the high word as 16 bits, and WheelDelta gets its sign back: -120 is
        // stored as 0xFF88 and read back as -120. Unlike the other mouse messages, the position is
        // global.
        const uint64_t w = (static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16) |
                           MouseKeyFlags(we->buttons(), we->modifiers());
        sink_(WM_MOUSEWHEEL, w, MakeLParam(g.x(), g.y()));
        return true;
    }
    case QEvent::Leave:
        // The pointer leaving is sent as a non-client move at -1,-1, which MakeLParam stores as
        // 0xFFFF in each half.
        sink_(WM_NCMOUSEMOVE, 0, MakeLParam(-1, -1));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys normally reach the program through the main window's key
        // filter; one sent straight to this window is taken here.
        SendKeyMessage(*static_cast<QKeyEvent*>(e), sink_);
        return true;
    case QEvent::Expose:
        // What the window showed may be gone: the next frames are shown whole.
        WindowChanged();
        // An expose that hides the window still starts the settle time but asks for no paint.
        if (isExposed()) sink_(WM_PAINT, 0, 0);
        break;
    case QEvent::Resize:
    case QEvent::Move:
        WindowChanged();
        break;
    default:
        break;
    }
    return QWindow::event(e);
}

} // namespace plat::qt

namespace plat {

// Any earlier file is closed first. An empty path, or a failed open, leaves fd at -1, so frames
// are only counted. O_TRUNC clears the old text, but the count goes on from its total.
void CountFramesInto(const std::string& path)
{
    qt::FrameCounter& c = qt::Counter();
    if (c.fd >= 0) ::close(c.fd);
    c.fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

} // namespace plat
