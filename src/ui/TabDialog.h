#pragma once
// The settings dialog: a tab control over its four pages (sound, text, keys
// and display, picture output). The pages keep their fields between runs;
// OK reads the trackbars and combo boxes back into them, so that after
// either button the sound fields hold volumes (0 to -5000) again, which the
// executive compares with the volumes it had before.

#include <cstdint>

#include "ui/CVolumeSet.h"
#include "ui/DXorGDIDlog.h"
#include "ui/DrawDialog.h"
#include "ui/TextDialog.h"

namespace plat {
class DialogModel;
class Window;
} // namespace plat

class TabDialog {
public:
    enum Result : int32_t { kNone = 0, kOk = 1, kCancel = 2 };
    enum Tab : int32_t { kSoundTab = 0, kTextTab = 1, kKeysTab = 2, kOutputTab = 3 };

    // Runs the dialog modally; the result (1 OK, 2 Cancel; -1 when no
    // dialog can be shown).
    int32_t DoModal(plat::Window* owner);

    CVolumeSet volume;
    TextDialog text;
    DrawDialog draw;
    DXorGDIDlog output;
    int32_t result = kNone;
    // The tab shown when the dialog opens; the last one shown.
    int32_t currentTab = kSoundTab;

private:
    void OnInitDialog(plat::DialogModel& model);
    void OnSelChangeTab(plat::DialogModel& model);
    void OnOk(plat::DialogModel& model);
    void OnCancel(plat::DialogModel& model);
    void ShowPage(int32_t tab);

    // The pages' models while the dialog runs.
    plat::DialogModel* pages_[4] = {};
    plat::Window* owner_ = nullptr;
};
