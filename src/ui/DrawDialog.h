#pragma once
// The settings dialog's keys and display page: the message window's
// transparency, the question before quitting and the roles of the Ctrl,
// Shift and Space keys.

#include <array>
#include <cstdint>

namespace plat {
class DialogModel;
} // namespace plat

class DrawDialog {
public:
    void Attach(plat::DialogModel& model);
    void OnInitDialog(plat::DialogModel& model);
    void UpdateTransparencyText(plat::DialogModel& model);
    void OnCommand(plat::DialogModel& model, int32_t id);

    int32_t additionalDataPresent = 0;
    int32_t additionalData = 0;
    int32_t confirmQuit = 1;
    int32_t transparency = 0;
    // 0 skip read text, 1 skip all, 2 next page, 3 toggle auto mode.
    std::array<int32_t, 3> roles{0, 1, 2};  // Ctrl, Shift, Space
    double lastShownPercentage = -1.0;
};
