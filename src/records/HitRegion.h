#pragma once
// An ordered list of rectangles with their bounds; the hit test answers the
// first rectangle, in the order added, that holds the point.

#include <cstdint>
#include <vector>

#include "platform/Rect.h"

class HitRegion {
public:
    static constexpr int32_t kLimit = 9999;

    void Add(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Clear();
    int32_t HitTest(int32_t x, int32_t y) const;

    static plat::Rect MergeBounds(const plat::Rect& bounds, const plat::Rect& r, int32_t rightLimit,
                                  int32_t bottomLimit);

    std::vector<plat::Rect> rectangles;
    plat::Rect bounds;
};
