#pragma once
// A group of screen buttons loaded at start-up from a 'd' entry.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Rect.h"
#include "records/HitRegion.h"

using Position = std::pair<int32_t, int32_t>;

struct ButtonGroupRecord {
    std::vector<int32_t> picturesA, picturesB, picturesC;
    std::vector<Position> positionsA, positionsB, positionsC;
    std::vector<plat::Rect> rectangles;
    int32_t value = 0;
};

class ButtonGroup {
public:
    ButtonGroup() = default;

    // Empties the lists (not the hit region) and restores the defaults.
    void Clear();
    // Reads the entry's bytes as consecutive signed 32-bit little-endian
    // numbers. Reading stops at the end of the entry: false when the entry
    // ended before its counts were satisfied (what was read stays).
    bool ReadFromInts(const uint8_t* bytes, size_t length);

    HitRegion hitRegion;
    std::vector<ButtonGroupRecord> buttons;
    std::vector<int32_t> pictureIds;
    std::vector<Position> picturePositions;
    int32_t backgroundPicture = -1;
    int32_t backgroundX = 0, backgroundY = 0;
    int32_t loadValue = -1;
    std::vector<int32_t> allPictureIds;
    int32_t entryNumber = -1;
};
