#pragma once
// Builds clickable-map entries ('e' entries and the message window's two
// map images): 32-bit little-endian words in the order the map reads them.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/ArchiveWriter.h"

namespace support {

struct ButtonSpec {
    int32_t layer = -1;
    // Left, top, right, bottom (the top is the key of a key-picture map).
    std::array<int32_t, 4> rect{};
    // (image index, key) pairs of the hover, normal, fixed and auto states.
    std::array<std::vector<std::pair<int32_t, int32_t>>, 4> entries;
    int32_t value = -1, scriptId = -1, snapshot = 0, disabledWhileChoice = 0, startSelected = 0, hoverSound = -1,
            autoCondition = 0;
};

struct ClickMapSpec {
    int32_t ownLayer = -1;
    std::vector<int32_t> extraLayers, unusedList2, unusedList3;
    std::vector<ButtonSpec> buttons;
    std::vector<int32_t> tail;
    // Left, top, right, bottom.
    std::array<int32_t, 4> windowRect{};
    int32_t cancelValue = -1, pageUpValue = -1, pageDownValue = -1, hitPictureEntry = -1;
};

Bytes ClickMapEntry(const ClickMapSpec& spec);

} // namespace support
