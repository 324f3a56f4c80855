// Finds a colour in a screenshot: prints the bounding box of the pixels
// within a small distance of it ("x y width height"), or "none"; with a
// region, only inside it.
//   find_colour SHOT.png RED GREEN BLUE [X Y WIDTH HEIGHT]
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 9) {
        std::fprintf(stderr, "usage: find_colour SHOT.png RED GREEN BLUE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QImage image;
    if (!image.load(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "find_colour: cannot read %s\n", argv[1]);
        return 2;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const int r = std::atoi(argv[2]), g = std::atoi(argv[3]), b = std::atoi(argv[4]);
    // Scaled pictures are filtered at their edges only; inside they keep the
    // colour within a step or two.
    constexpr int kTolerance = 6;
    QRect region = image.rect();
    if (argc == 9)
        region &= QRect(std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8]));
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = row[x];
            if (std::abs(qRed(p) - r) > kTolerance || std::abs(qGreen(p) - g) > kTolerance ||
                std::abs(qBlue(p) - b) > kTolerance)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        std::printf("none\n");
        return 1;
    }
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
    return 0;
}
