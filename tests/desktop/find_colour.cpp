// Finds a colour in a screenshot: prints the bounding box of the pixels
// within a small distance of it ("x y width height"), or "none"; with a
// region, only inside it.
//   find_colour SHOT.png RED GREEN BLUE [X Y WIDTH HEIGHT]
#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "ColourBox.h"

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
    QRect region = image.rect();
    if (argc == 9) region = QRect(std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8]));
    const QRect box = ColourBox(image, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), region);
    if (box.isEmpty()) {
        std::printf("none\n");
        return 1;
    }
    std::printf("%d %d %d %d\n", box.x(), box.y(), box.width(), box.height());
    return 0;
}
