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

// The five sets in the order the scene holds them, by the object kinds that
// select them: kind 6, kind 4 (screen quads), kind 3 (world quads), kind
// 1000, kinds 1/2/5. No drawable has kind 6, 1000, 1, 2 or 5; what those sets
// were meant for is unknown.
inline constexpr int kLayerSetCount = 5;
inline constexpr int kUnusedKind6Set = 0, kScreenQuadSet = 1, kWorldQuadSet = 2, kUnusedKind1000Set = 3,
                     kUnusedKinds125Set = 4;
inline constexpr int32_t kPremadeLayers = 60;

using LayerSets = std::array<LayerSet, kLayerSetCount>;
using LayerCounts = std::array<int32_t, kLayerSetCount>;
