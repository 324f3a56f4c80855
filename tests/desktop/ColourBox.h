#pragma once
// The bounding box of the pixels of one colour in a picture, for the
// desktop checks' helpers.

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

// The box of the pixels within a small distance of (r, g, b) inside
// `region`; empty when there are none. `image` is in Format_RGB32.
inline QRect ColourBox(const QImage& image, int r, int g, int b, QRect region)
{
    // Scaled pictures are filtered at their edges only; inside they keep the
    // colour within a step or two.
    constexpr int kTolerance = 6;
    region &= image.rect();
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
    if (right < 0) return QRect();
    return QRect(left, top, right - left + 1, bottom - top + 1);
}
