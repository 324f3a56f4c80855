#pragma once
// An ordered list of rectangles with their bounds; the hit test answers the
// first rectangle, in the order added, that holds the point.

#include <cstdint>
#include <vector>

struct HitRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int32_t x, int32_t y) const { return left <= x && x < right && top <= y && y < bottom; }
    bool operator==(const HitRect&) const = default;
};

class HitRegion {
public:
    static constexpr int32_t kLimit = 9999;

    void Add(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Clear();
    int32_t HitTest(int32_t x, int32_t y) const;

    static HitRect MergeBounds(const HitRect& bounds, const HitRect& r, int32_t rightLimit, int32_t bottomLimit);

    std::vector<HitRect> rectangles;
    HitRect bounds;
};
