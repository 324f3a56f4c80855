#pragma once
// A clickable map. Stand-in until the clickable maps land.

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/CPicture.h"
#include "common/CData.h"
#include "common/GrowBuffer.h"

// One button of a clickable map.
struct BottonGG {
    int32_t layer = -1;
    int32_t mark = 0;
};

class GGClickableMap : public CData {
public:
    void Store() override { ClearRecord(); }
    void Restore() override {}
    // Back to the start states (stand-in: nothing to reset yet).
    void Reset() {}
    // Fills the map from the bytes of its archive entry.
    int Load(const GrowBuffer&) { return 0; }
    int32_t ownLayer = -1;
    int32_t entryNumber = -1;
    int32_t resultVariable = -1;
    int32_t transition = 0;
    int32_t hoverUpdateRequest = 0;
    std::vector<BottonGG> buttons;
    // The key picture: its entry in table 'o' (-1 none) and, once loaded, the
    // picture, owned by the map.
    int32_t hitPictureEntry = -1;
    std::unique_ptr<CPicture> hitPicture;
};
