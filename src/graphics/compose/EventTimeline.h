#pragma once
// The executive's effect object: the one screen-wide particle effect, fifty
// copies of a small picture that rise from below the screen, drift sideways
// and fade out, respawning until the effect stops.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

class CDraw;
class D3DScene;
class LZW;
class Sound;

class EventTimeline {
public:
    EventTimeline() = default;
    ~EventTimeline();
    EventTimeline(const EventTimeline&) = delete;
    EventTimeline& operator=(const EventTimeline&) = delete;

    // Frees the particles, takes their quad out of the scene and empties the
    // picture list; the effect kind stays.
    void ReleaseImages();

    LZW* archive = nullptr;
    CDraw* compositor = nullptr;
    Sound* sound = nullptr;
    // The value lists of kinds 0 to 3 and the kind-2 variables' values.
    std::vector<int32_t> kind0, kind1, kind2, kind3, kind2Values;
    // The archive's (kind, value) pairs, kept for the whole run.
    std::vector<std::pair<int32_t, int32_t>> pairs;
    uint32_t startTick = 0, lastTick = 0, currentTick = 0;
    int32_t frameTime = 0;
    D3DScene* scene = nullptr;
    // The kind-0 values: the first is the particle picture.
    std::vector<int32_t> pictures;
    int32_t effectKind = 9999;
    std::unique_ptr<ModelObj> particles;
    std::unique_ptr<TextureData> particleTexture;
    int32_t particleCount = 0;
    // Per particle: x, y, z; and dx, rise, life.
    std::vector<float> positions, motions;
};
