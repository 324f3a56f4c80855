#pragma once
// The settings dialog's text page: text speed, auto mode and its delay, the
// skip settings, the three fonts, the outline and the background box, with
// a sample that follows every change.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/Ccolorsample.h"

namespace plat {
class DialogModel;
class Window;
} // namespace plat

class TextDialog {
public:
    static constexpr int32_t kDefaultDelay = 125;

    void Attach(plat::DialogModel& model, plat::Window* owner);
    void OnInitDialog(plat::DialogModel& model);
    void SetControls(plat::DialogModel& model);
    void OnCommand(plat::DialogModel& model, int32_t id);
    void UpdateSliderTexts(plat::DialogModel& model);
    // The sample follows the fonts, the outline and the colours.
    void ApplyPreview();

    int32_t textSpeed = 0;
    int32_t autoModeDelay = kDefaultDelay;
    int32_t autoMode = 0;
    int32_t skipEffects = 1;
    // 0 the skip passes read text only, 1 all text.
    int32_t skipScope = 0;
    std::array<int32_t, 3> fonts{};  // hiragana, katakana and alphanumeric, kanji
    int32_t defaultFaceIndex = 0;
    std::vector<std::string> faceList;  // UTF-8
    int32_t furtherSwitch1 = 1, furtherSwitch2 = 0;
    int32_t outline = 1;
    int32_t protectBackground = 0;
    int32_t lastShownSpeed = -1, lastShownDelay = -1;
    uint32_t textColour = 0, shadowColour = 0;
    std::array<uint32_t, 16> textCustom{}, shadowCustom{};
    uint32_t defaultTextColour = 0, defaultShadowColour = 0;
    Ccolorsample sample;

private:
    void ChooseColour(uint32_t& colour, std::array<uint32_t, 16>& custom);
    plat::Window* owner_ = nullptr;
};
