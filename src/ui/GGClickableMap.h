#pragma once
// A clickable map. Stand-in until the clickable maps land.

#include <cstdint>
#include <vector>

#include "common/CData.h"
#include "common/GrowBuffer.h"

class GGClickableMap : public CData {
public:
    void Store() override { ClearRecord(); }
    void Restore() override {}
    // Fills the map from the bytes of its archive entry.
    int Load(const GrowBuffer&) { return 0; }
    int32_t ownLayer = -1;
    int32_t entryNumber = -1;
};
