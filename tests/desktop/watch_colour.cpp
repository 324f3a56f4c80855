// Watches the X screen for a while: grabs it every INTERVAL ms for
// DURATION ms and prints, for each grab, when it was taken (milliseconds
// since the epoch, as `date +%s%3N` gives them) and the bounding box of the
// colour's pixels ("ms x y width height", or "ms none"). Run with the X
// display in DISPLAY and no scale factor.
//   watch_colour DURATION_MS INTERVAL_MS RED GREEN BLUE
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "ColourBox.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: watch_colour DURATION_MS INTERVAL_MS RED GREEN BLUE\n");
        return 2;
    }
    const long duration = std::atol(argv[1]), interval = std::atol(argv[2]);
    const int r = std::atoi(argv[3]), g = std::atoi(argv[4]), b = std::atoi(argv[5]);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || interval <= 0) return 2;
    QElapsedTimer clock;
    clock.start();
    for (long next = 0; next < duration; next += interval) {
        const qint64 wait = next - clock.elapsed();
        if (wait > 0) QThread::msleep(static_cast<unsigned long>(wait));
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const QRect box = ColourBox(shot, r, g, b, shot.rect());
        if (box.isEmpty()) std::printf("%lld none\n", static_cast<long long>(at));
        else std::printf("%lld %d %d %d %d\n", static_cast<long long>(at), box.x(), box.y(), box.width(), box.height());
        std::fflush(stdout);
    }
    return 0;
}
