// GL calls of the game surface; epoxy comes first so that Qt's headers do
// not pull in a second set of GL declarations.
#include <epoxy/gl.h>

#include <QOpenGLContext>
#include <QScreen>
#include <QWidget>
#include <QSurfaceFormat>

#include "platform/window/QtGameWindow.h"

namespace plat::qt {

bool GameWindow::EnsureContext()
{
    if (context_) return true;
    if (contextFailed_) return false;
    auto ctx = std::make_unique<QOpenGLContext>();
    ctx->setFormat(GameSurfaceFormat());
    if (!ctx->create()) {
        contextFailed_ = true;
        return false;
    }
    const QSurfaceFormat got = ctx->format();
    if (got.majorVersion() < 3 || (got.majorVersion() == 3 && got.minorVersion() < 3)) {
        contextFailed_ = true;
        return false;
    }
    context_ = std::move(ctx);
    return true;
}

bool GameWindow::MakeCurrent()
{
    if (!EnsureContext()) return false;
    if (!handle()) create();
    return context_->makeCurrent(this);
}

void GameWindow::DoneCurrent()
{
    if (context_) context_->doneCurrent();
}

bool GameWindow::HasContext() const { return context_ != nullptr; }

void GameWindow::SwapBuffers()
{
    // The main loop keeps the pace of the display; a frame is shown only
    // when it changed, so nothing here waits.
    if (!context_ || !(isExposed() || probe_)) {
        // Not shown now: the frame must be shown once the window is seen.
        MarkContentLost();
        return;
    }
    probe_ = false;
    context_->swapBuffers(this);
    CountFrameShown();
}

void GameWindow::SkipFrame()
{
    // On Wayland the toolkit takes the game area as hidden when the
    // compositor's frame callback comes late, and as seen again only when a
    // later callback comes while the window around it counts as seen. Late
    // callbacks of both at once (a slow compositor, large surfaces) leave
    // the game area hidden for good though the window is shown: no frame is
    // presented, so no callback is asked for again. So, while the game area
    // counts as hidden, the window around it is painted again every half
    // second, which tells whether it is seen (a minimised window gets no
    // callback and soon counts as hidden itself), and a quarter of a second
    // later, while it still counts as seen and waits for nothing, one whole
    // frame is presented anyway: its callback shows the game area again. A
    // late callback costs frames, never the picture.
    using namespace std::chrono;
    if (isExposed() || !topLevelWidget_) return;
    const auto now = steady_clock::now();
    const auto since = now - windowPaintedAt_;
    if (since >= milliseconds(500)) {
        if (WindowShown()) {
            topLevelWidget_->update();
            windowPaintedAt_ = now;
            probedSincePaint_ = false;
        }
    } else if (since >= milliseconds(250) && !probedSincePaint_ && WindowShown()) {
        probedSincePaint_ = true;
        probe_ = true;
        MarkContentLost();
    }
}

void GameWindow::ClearBlack()
{
    if (!MakeCurrent()) return;
    // The graphics device keeps its own state in this context: clear the
    // window itself and leave the device's bindings as they were.
    GLint framebuffer = 0, viewport[4] = {};
    GLfloat colour[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context_->defaultFramebufferObject());
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, PixelWidth(), PixelHeight());
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers();
    MarkContentLost();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

void* GameWindow::GetProcAddress(const char* name)
{
    if (!context_) return nullptr;
    return reinterpret_cast<void*>(context_->getProcAddress(name));
}

GameWindow::~GameWindow()
{
    if (context_) {
        context_->doneCurrent();
        context_.reset();
    }
}

double GameWindow::RefreshRateHz() const
{
    const QScreen* s = screen();
    const double hz = s ? s->refreshRate() : 60.0;
    return hz > 1 ? hz : 60.0;
}

} // namespace plat::qt
