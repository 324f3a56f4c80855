/*
 * Keeps rectangles in the order they were added, together with a running union clamped to 0
 * through kLimit. The hit test checks that union first, then returns the index of the first
 * rectangle that holds the point.
 */
#include "records/HitRegion.h"

#include <algorithm>

plat::Rect HitRegion::MergeBounds(const plat::Rect& b, const plat::Rect& r, int32_t rightLimit,
                                  int32_t bottomLimit)
{
    plat::Rect m{std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                 std::max(b.bottom, r.bottom)};
    if (m.left < 0) m.left = 0;
    if (m.top < 0) m.top = 0;
    // Only right and bottom are capped at the limits; left and top are floored at 0.
    if (m.right > rightLimit) m.right = rightLimit;
    if (m.bottom > bottomLimit) m.bottom = bottomLimit;
    return m;
}

void HitRegion::Add(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const plat::Rect r{left, top, right, bottom};
    bounds = MergeBounds(bounds, r, kLimit, kLimit);
    rectangles.push_back(r);
}

void HitRegion::Clear()
{
    bounds = plat::Rect{};
    rectangles.clear();
}

int32_t HitRegion::HitTest(int32_t x, int32_t y) const
{
    // This is a quick reject. Because the union is clamped, a point beyond 0 to kLimit never hits,
    // even if a rectangle reaches there.
    if (!bounds.Contains(x, y)) return -1;
    for (size_t i = 0; i < rectangles.size(); ++i)
        if (rectangles[i].Contains(x, y)) return static_cast<int32_t>(i);
    return -1;
}
