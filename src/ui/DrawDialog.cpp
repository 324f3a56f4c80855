/*
 * Binds the keys and display page to a dialog model. Attach registers handlers for the two
 * checkboxes, the twelve key-role radios and slider scrolling, then OnInitDialog loads the
 * controls from the fields. Clicks go to OnCommand, which toggles a checkbox field or records a
 * role; scrolling only refreshes the percentage label.
 */
#include "ui/DrawDialog.h"

#include <cstdio>

#include "platform/dialog/Dialog.h"

namespace {

enum Control : int32_t {
    kAdditionalDataCheck = 1013,
    kConfirmQuitCheck = 1014,
    kTransparencySlider = 1009,
    kPercentText = 1039,
};

// The first radio button of the Ctrl, Shift and Space rows; four a row.
constexpr int32_t kRoleRows[3] = {1064, 1068, 1072};
constexpr int32_t kRoles = 4;
// The slider's top value; UpdateTransparencyText divides by the same 255.
constexpr int32_t kLargestTransparency = 255;

} // namespace

void DrawDialog::Attach(plat::DialogModel& model)
{
    model.OnClick(kAdditionalDataCheck, [this](plat::DialogModel& m) { OnCommand(m, kAdditionalDataCheck); });
    model.OnClick(kConfirmQuitCheck, [this](plat::DialogModel& m) { OnCommand(m, kConfirmQuitCheck); });
    for (int32_t first : kRoleRows)
        for (int32_t id = first; id < first + kRoles; ++id)
            model.OnClick(id, [this, id](plat::DialogModel& m) { OnCommand(m, id); });
    // Any scroll event on any control, whatever its code, just refreshes the label.
    model.OnScroll([this](plat::DialogModel& m, int32_t, plat::ScrollCode) { UpdateTransparencyText(m); });
    OnInitDialog(model);
}

void DrawDialog::OnInitDialog(plat::DialogModel& model)
{
    // Without additional data the checkbox is hidden, though its value is still set below.
    if (additionalDataPresent == 0) model.Show(kAdditionalDataCheck, false);
    model.SetValue(kAdditionalDataCheck, additionalData ? 1 : 0);
    model.SetValue(kConfirmQuitCheck, confirmQuit ? 1 : 0);
    model.SetRange(kTransparencySlider, 0, kLargestTransparency);
    model.SetValue(kTransparencySlider, transparency);
    // Resetting the cache forces the call below to write the label.
    lastShownPercentage = -1.0;
    UpdateTransparencyText(model);
    // Row r's radio k has id kRoleRows[r] + k, and only the one equal to roles[r] is checked.
    for (size_t row = 0; row < roles.size(); ++row)
        for (int32_t k = 0; k < kRoles; ++k) model.SetValue(kRoleRows[row] + k, roles[row] == k ? 1 : 0);
}

void DrawDialog::UpdateTransparencyText(plat::DialogModel& model)
{
    const int32_t position = model.Value(kTransparencySlider);
    if (static_cast<double>(position) == lastShownPercentage) return;
    // Truncates: position 128 gives 128 / 255 * 100 = 50.19, shown as 50.
    const auto percent = static_cast<int32_t>(position / 255.0 * 100.0);
    lastShownPercentage = percent;
    char text[32];
    std::snprintf(text, sizeof text, "%d ％", percent);
    model.SetText(kPercentText, text);
}

void DrawDialog::OnCommand(plat::DialogModel&, int32_t id)
{
    if (id == kAdditionalDataCheck) additionalData = additionalData ? 0 : 1;
    else if (id == kConfirmQuitCheck) confirmQuit = confirmQuit ? 0 : 1;
    // An id inside a row's range sets that row's role to its offset: 1069 is 1068 + 1, so Shift's
    // role becomes 1.
    for (size_t row = 0; row < roles.size(); ++row)
        if (id >= kRoleRows[row] && id < kRoleRows[row] + kRoles) roles[row] = id - kRoleRows[row];
}
