// The floor of the start-up and memory figures (scripts/measure-startup.sh,
// scripts/measure-memory.sh): a minimal OpenGL program that opens a window
// of the game's size with the same kind of context as the game surface
// (3.3 core), clears it and shows it, then waits to be ended. With
// OSTREVANE_MOMENTS=file it notes "main" and "first-frame" there as the
// program does.
//
//   bench_window_floor [WIDTH HEIGHT]   (default 1024 x 768)

#include <epoxy/gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>

#include <cstdlib>
#include <string>

#include "platform/sys/Moments.h"

namespace {

class ClearedWindow : public QWindow {
public:
    explicit ClearedWindow(const QSurfaceFormat& format)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFormat(format);
        context_.setFormat(format);
        context_.create();
    }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (!isExposed() || !context_.makeCurrent(this)) return;
        glClearColor(0.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        context_.swapBuffers(this);
        if (!shown_) plat::sys::NoteMoment("first-frame");
        shown_ = true;
    }

private:
    QOpenGLContext context_;
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (const char* moments = std::getenv("OSTREVANE_MOMENTS"); moments && moments[0]) {
        plat::sys::WriteMomentsInto(moments);
        plat::sys::NoteMoment("main");
    }
    const int w = argc > 2 ? std::atoi(argv[1]) : 1024;
    const int h = argc > 2 ? std::atoi(argv[2]) : 768;
    QGuiApplication app(argc, argv);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    ClearedWindow window(format);
    window.resize(w, h);
    window.show();
    return app.exec();
}
