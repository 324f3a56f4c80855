#pragma once
// The settings dialog's picture output page: picture effects, full screen,
// the screen filter and what the renderer says of the video device.

#include <cstdint>
#include <string>
#include <vector>

class D3DScene;
namespace plat {
class DialogModel;
} // namespace plat

class DXorGDIDlog {
public:
    void Attach(plat::DialogModel& model);
    void OnInitDialog(plat::DialogModel& model);
    void OnCommand(plat::DialogModel& model, int32_t id);

    int32_t noEffects = 0;
    int32_t direct3DScalingChosen = 0;
    int32_t refreshRateIndex = 0;
    int32_t scalingMode = 1;
    int32_t fullscreen = 0;
    std::vector<int32_t> refreshRates;
    // The filter chosen; negative: the renderer's status when it cannot be
    // used.
    int32_t filterIndex = 0;
    std::string deviceText;
    int32_t bestWidth = 0, bestHeight = 0;
    // What the renderer says of the device; null when there is none.
    const D3DScene* scene = nullptr;
};
