/*
 * Binds the sound page's trackbars and check boxes to the fields, keeping each position and switch
 * in step with its control. Check box clicks toggle their field. Letting go of a trackbar passes
 * the new position, negated, to the sound object and plays a sample where one exists. The defaults
 * button resets every field, refreshes the controls and applies the default music volume.
 */
#include "ui/CVolumeSet.h"

#include "audio/Sound.h"
#include "platform/dialog/Dialog.h"
#include "ui/SoundPreview.h"

namespace {

enum Control : int32_t {
    kBgmSlider = 1009,
    kSeSlider = 1010,
    kVoiceSlider = 1011,
    kBgVoiceSlider = 1057,
    kBgmCheck = 1013,
    kSeCheck = 1014,
    kVoiceCheck = 1015,
    kVoiceSkipCheck = 1025,
    kDuckCheck = 1038,
    kBgVoiceCheck = 1044,
    kDefaultsButton = 1029,
};

// Upper end of every trackbar's range, set each time SetControls runs.
constexpr int32_t kLargestPosition = 5000;

} // namespace

void CVolumeSet::Attach(plat::DialogModel& model)
{
    for (int32_t id : {kBgmCheck, kSeCheck, kVoiceCheck, kVoiceSkipCheck, kDuckCheck, kBgVoiceCheck, kDefaultsButton})
        model.OnClick(id, [this, id](plat::DialogModel& m) { OnCommand(m, id); });
    // All scroll events arrive here; only the end of a drag acts.
    model.OnScroll([this](plat::DialogModel& m, int32_t id, plat::ScrollCode code) { OnHScroll(m, id, code); });
    SetControls(model);
}

void CVolumeSet::SetControls(plat::DialogModel& model) const
{
    const std::pair<int32_t, int32_t> sliders[] = {
        {kBgmSlider, bgmPosition}, {kSeSlider, sePosition}, {kVoiceSlider, voicePosition}, {kBgVoiceSlider, bgVoicePosition}};
    for (const auto& [id, position] : sliders) {
        model.SetRange(id, 0, kLargestPosition);
        model.SetValue(id, position);
    }
    const std::pair<int32_t, int32_t> checks[] = {{kBgmCheck, bgmOn},           {kSeCheck, seOn},
                                                  {kVoiceCheck, voiceOn},       {kBgVoiceCheck, bgVoiceOn},
                                                  {kVoiceSkipCheck, voiceSkipAtPageTurn}, {kDuckCheck, duckDuringVoice}};
    // Any nonzero field shows as checked.
    for (const auto& [id, on] : checks) model.SetValue(id, on ? 1 : 0);
}

void CVolumeSet::OnCommand(plat::DialogModel& model, int32_t id)
{
    const auto flip = [](int32_t& v) { v = v ? 0 : 1; };
    switch (id) {
    case kBgmCheck: flip(bgmOn); break;
    case kSeCheck: flip(seOn); break;
    case kVoiceCheck: flip(voiceOn); break;
    case kVoiceSkipCheck: flip(voiceSkipAtPageTurn); break;
    case kDuckCheck: flip(duckDuringVoice); break;
    case kBgVoiceCheck: flip(bgVoiceOn); break;
    case kDefaultsButton:
        bgmPosition = voicePosition = sePosition = bgVoicePosition = kDefaultPosition;
        voiceOn = seOn = bgmOn = bgVoiceOn = 1;
        voiceSkipAtPageTurn = 0;
        // The sound object's own start value: ducking acts only at 1.
        duckDuringVoice = Sound::kDuckSwitchDefault;
        SetControls(model);
        // The music volume is the position negated, so the default 1000 becomes -1000.
        if (sound) ApplyMusicVolume(*sound, -kDefaultPosition);
        break;
    default: break;
    }
}

void CVolumeSet::OnHScroll(plat::DialogModel& model, int32_t id, plat::ScrollCode code)
{
    if (code == plat::ScrollCode::EndTrack) PreviewSlider(model, id);
}

void CVolumeSet::PreviewSlider(plat::DialogModel& model, int32_t id)
{
    const int32_t position = model.Value(id);
    switch (id) {
    case kBgmSlider:
        // Each case returns at once when the position has not moved, so letting go without a
        // change plays nothing.
        if (position == bgmPosition) return;
        // The music position is recorded even when there is no sound object.
        if (sound) ApplyMusicVolume(*sound, -position);
        bgmPosition = position;
        break;
    case kSeSlider:
        if (position == sePosition) return;
        // Effect and voice positions change only when the sample plays. A failed preview keeps the
        // old position, so a later release tries again.
        if (sound && archive && PreviewEffectVolume(*sound, *archive, -position)) sePosition = position;
        break;
    case kVoiceSlider:
        if (position == voicePosition) return;
        if (!sound || !archive) return;
        // Any voice that is playing is stopped before the new volume is set and the sample is
        // played.
        sound->StopVoice();
        sound->voiceVolume = -position;
        if (PlayVoiceSample(*sound, *archive, 0)) voicePosition = position;
        break;
    case kBgVoiceSlider:
        if (position == bgVoicePosition) return;
        if (sound) {
            if (sound->bgVoiceOn) sound->RestartBgVoiceIfEnded();
            // While the background voice is lowered, the new volume goes to the saved value
            // instead of the live one.
            if (sound->bgVoiceLowered) sound->savedBgVoiceVolume = -position;
            else sound->SetBgVoiceVolume(-position);
        }
        bgVoicePosition = position;
        break;
    default: break;
    }
}
