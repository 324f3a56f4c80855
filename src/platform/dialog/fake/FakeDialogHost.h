#pragma once
// Runs dialogs without widgets: records each template and lets the test act
// as the user through a callback on the model.

#include <functional>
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
        if (model.onInit) model.onInit(model);
        lastTexts = model.texts;
        if (user) user(model);
        if (!model.ended) model.End(1);
        (void)owner;
        return model.endResult;
    }

    std::vector<DialogTemplate> runs;
    std::map<int32_t, std::string> lastTexts;
    // Acts as the user; when it ends nothing, the dialog ends with OK.
    std::function<void(DialogModel&)> user;
};

} // namespace plat
