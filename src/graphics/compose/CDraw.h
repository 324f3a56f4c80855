#pragma once
// The 2D compositor. Stand-in until the compositor lands: it keeps the
// fields that the shell and the executive read and draws nothing itself.

#include <cstdint>
#include <vector>

#include "common/CData.h"

class D3DScene;
class LZW;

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
    // The layer preparation before the scene draws a play frame.
    void PrepareFrame(LZW& archive);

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
    int32_t dragLayer = -1;
    std::vector<LayerDrag> layerDrags;
    std::vector<int32_t> idList;
};
