#pragma once
// Runs dialogs without widgets: records each template and lets the test act
// as the user through a callback on the model.

#include <functional>
#include <optional>
#include <vector>

#include "platform/dialog/Dialog.h"

namespace plat {

class FakeDialogHost final : public DialogHost {
public:
    FakeDialogHost() { InstallDialogHost(this); }
    ~FakeDialogHost() override { InstallDialogHost(nullptr); }

    int32_t RunModal(Window* owner, const DialogTemplate& tmpl, DialogModel& model) override
    {
        runs.push_back(tmpl);
        model.Attach(tmpl);
        if (model.onInit) model.onInit(model);
        lastTexts = model.Texts();
        if (user) user(model);
        if (!model.ended) model.Click(1);
        if (!model.ended) model.End(1);
        (void)owner;
        return model.endResult;
    }

    bool ChooseColour(Window*, uint32_t& colour, std::array<uint32_t, 16>& custom) override
    {
        ++colourRuns;
        shownCustom = custom;
        if (!chosenColour) return false;
        colour = *chosenColour;
        return true;
    }

    std::vector<DialogTemplate> runs;
    std::map<int32_t, std::string> lastTexts;
    // Acts as the user; when it ends nothing, OK is pressed.
    std::function<void(DialogModel&)> user;
    // The colour chooser's answer: a colour (OK), or none (Cancel).
    std::optional<uint32_t> chosenColour;
    int colourRuns = 0;
    std::array<uint32_t, 16> shownCustom{};
};

} // namespace plat
