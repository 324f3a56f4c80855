#pragma once
// The 2D compositor. Stand-in until the compositor lands: it keeps the
// fields that the shell and the executive read and draws nothing itself.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "archive/CPicture.h"
#include "common/CData.h"
#include "graphics/render/RandomGenerator.h"

class CTextWin;
class D3DScene;
class GGClickableMap;
class LZW;
namespace plat {
class Window;
}

// A rectangle handed to the compositor's clip and wobble steps.
struct DirtyRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One frame of the particle effect of the running timeline.
void UpdateParticles();

struct LayerDrag {
    int32_t offsetX = 0, offsetY = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class CDraw : public CData {
public:
    CDraw() = default;
    ~CDraw() override = default;

    void Store() override { ClearRecord(); }
    void Restore() override {}

    void Init(LZW& archive);
    void CreateBackBuffer(int32_t width, int32_t height, int32_t unused, int32_t levels);
    // The source and destination targets of transitions (width x height,
    // opaque white) and the overlay quad over them, made anew for the device.
    void RecreateTransitionTargets(int32_t width, int32_t height);
    // The layer preparation before the scene draws a play frame.
    void PrepareFrame(LZW& archive);

    // Stand-ins of the per-frame steps: the clips and the wobble end at once
    // (result 0), a screen effect or a transition ends in its first frame.
    int AdvanceLayerClips(LZW& archive, std::deque<DirtyRect>& dirtyRects, int32_t frameDelta,
                          CTextWin& textWindow, plat::Window* window);
    int StepSpriteOffsets(LZW& archive, std::deque<DirtyRect>& dirtyRects, int32_t frameDelta,
                          CTextWin& textWindow, plat::Window* window);
    void TickScreenEffect(int32_t milliseconds);
    void Render(LZW& archive, int32_t milliseconds);
    void UpdateClickableMap(GGClickableMap* map, LZW& archive, CTextWin& textWindow);
    int UpdateClickableMapHover(GGClickableMap* map, LZW& archive, int32_t* clipsRunning, int32_t hover,
                                int32_t newState, int32_t markedOnly, int32_t autoMode);
    void TakeDownClickableMap(GGClickableMap* map, LZW& archive, CTextWin& textWindow, plat::Window* window,
                              int32_t transition);

    // A new picture of value in decimal (0 for values at or below 0), cut from
    // a strip of the ten digit glyphs 0 to 9 side by side, each strip width /
    // 10 wide. It is not cached: id -1, flags 7.
    static std::unique_ptr<CPicture> BuildNumberPicture(const CPicture& strip, int32_t value);

    D3DScene* scene = nullptr;
    float cameraDistance = 0.f;
    int32_t screenWidth = 1024, screenHeight = 768;
    int32_t levelCount = 0;
    int32_t displayWidthA = 1024, displayHeightA = 768;
    int32_t displayWidthB = 1024, displayHeightB = 768;
    int32_t displayOffsetX = 0, displayOffsetY = 0;
    double scaleX = 1.0, scaleY = 1.0;
    int32_t fullscreenCopy = 0;
    int32_t deferredToggle = 0;
    int32_t transitionRunning = 0;
    int32_t pendingTransition = 0;
    int32_t screenEffectRunning = 0;
    int32_t movingObjectsActive = 0;
    int32_t movingObjectsBlocking = 0;
    RandomGenerator random;
    int32_t dragLayer = -1;
    // The picture of the tone curve in force; -1 none.
    int32_t toneTableId = -1;
    std::vector<LayerDrag> layerDrags;
    std::vector<int32_t> idList;
};
