#pragma once
// The scene's sets of drawable objects: each set a list of layers, each
// layer keyed 60 minus its layer number and holding objects in the order
// they were added. Objects belong to their creators.

#include <array>
#include <cstdint>
#include <vector>

class PolyObj;

struct DrawLayer {
    std::vector<PolyObj*> objects;
    int32_t key = -1;
};

using LayerSet = std::vector<DrawLayer*>;

// The five sets in the order the scene holds them: kind 6, kind 4 (screen
// quads), kind 3 (world quads), kind 1000, kinds 1/2/5.
inline constexpr int kLayerSetCount = 5;
inline constexpr int kSetKind6 = 0, kSetKind4 = 1, kSetKind3 = 2, kSetKind1000 = 3, kSetKind125 = 4;
inline constexpr int32_t kPremadeLayers = 60;

using LayerSets = std::array<LayerSet, kLayerSetCount>;
using LayerCounts = std::array<int32_t, kLayerSetCount>;
