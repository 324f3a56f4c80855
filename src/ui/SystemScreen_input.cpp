// The settings screen while it is open: what each widget shows, and how the
// mouse moves knobs, flips switches, chooses in the radio groups, turns the
// page and closes the screen. Sound changes take effect on release.

#include "archive/LZW.h"
#include "audio/Sound.h"
#include "platform/sys/Clock.h"
#include "text/CTextWin.h"
#include "ui/SoundPreview.h"
#include "ui/SystemScreen.h"

namespace {

// Must match the range used by SystemScreen.cpp. A sound slider holds volume + 5000, and a voice
// slider holds 5000 minus the attenuation.
constexpr int32_t kVolumeRange = 5000;
// The characters of the voice sliders and switches: slider k belongs to
// character k + 1. The fourth switch carries characters 5 to 18 with it.
constexpr int32_t kFirstCarriedCharacter = 5;
constexpr int32_t kLastCarriedCharacter = 18;
// After the music is switched back on, the caller is blocked for this many milliseconds.
constexpr uint32_t kMusicResumeWaitMs = 100;

// Slider or switch k maps to character k + 1, so no widget reads or writes character 0.
int32_t CharacterOf(size_t k) { return static_cast<int32_t>(k) + 1; }

} // namespace

void SystemScreen::SyncFromSettings()
{
    const SettingCopies& c = copies_;
    // The page-0 sliders and switches are set only when a text window is attached. The groups and
    // page 1 are set either way.
    if (const CTextWin* text = parts_.textWindow) {
        const int32_t values[] = {text->windowAlpha, text->characterDelay, text->autoModeDelay};
        for (size_t i = 0; i < pageSliders_.size(); ++i)
            if (pageSliders_[i]) pageSliders_[i]->SetValue(values[i]);
        // The first switch is the inverse of noEffects, so noEffects 0 shows the switch on.
        const int32_t switches[] = {1 - c.noEffects, c.skipEffectsOnAdvance, text->backgroundFlag, text->outlineFlag,
                                    c.autoMode};
        for (size_t i = 0; i < pageToggles_.size() && i < 5; ++i) pageToggles_[i]->SetState(switches[i]);
    }
    const auto pick = [this](PageGroup g, int32_t value) {
        // A group index past the groups made is skipped.
        if (g < groups_.size()) groups_[g]->Select(static_cast<size_t>(value));
    };
    // Any nonzero fullscreen value selects button 1.
    pick(kDisplayGroup, c.fullscreen ? 1 : 0);
    pick(kCtrlGroup, c.ctrlKeyAction);
    pick(kShiftGroup, c.shiftKeyAction);
    pick(kSpaceGroup, c.spaceKeyAction);
    // Only a value of exactly 1 selects button 1. Any other value selects button 0.
    pick(kSkipScopeGroup, c.skipUnreadAllowed == 1 ? 1 : 0);

    for (size_t k = 0; k < voiceToggles_.size(); ++k)
        voiceToggles_[k]->SetState(CharacterVoiceOff(CharacterOf(k)) == 1 ? 1 : 0);
    for (size_t k = 0; k < voiceSliders_.size(); ++k)
        voiceSliders_[k]->SetValue(kVolumeRange - CharacterVoiceVolume(CharacterOf(k)));

    // All sound switches are cleared first. Only values of exactly 1 turn them on, so a value of 2
    // shows as off.
    for (auto& t : soundToggles_) t->SetState(0);
    const int32_t duck = parts_.sound ? parts_.sound->duckSwitch : 0;
    const int32_t sounds[] = {c.voiceEnabled, c.seEnabled, c.bgmEnabled, c.voiceStopsOnAdvance, duck};
    for (size_t i = 0; i < soundToggles_.size() && i < 5; ++i)
        if (sounds[i] == 1) soundToggles_[i]->SetState(1);
    if (parts_.sound) {
        // The reverse of ReleaseOnPage1: a seVolume of -1000 puts the knob at 4000.
        if (!soundSliders_.empty()) soundSliders_[0]->SetValue(parts_.sound->seVolume + kVolumeRange);
        if (soundSliders_.size() > 1) soundSliders_[1]->SetValue(parts_.sound->bgmVolume + kVolumeRange);
    }
}

void SystemScreen::OnMouseMove(int32_t x, int32_t y)
{
    if (page_ == 0) {
        for (auto& s : pageSliders_)
            if (s) s->Drag(x);
        for (auto& g : groups_) g->UpdateHover(x, y);
        // The tab highlight shows only while the pointer is over it.
        if (page0Tab_) page0Tab_->SetState(page0Tab_->Contains(x, y) ? 1 : 0);
    } else {
        for (auto& s : voiceSliders_) s->Drag(x);
        for (auto& s : soundSliders_) s->Drag(x);
        if (page1Tab_) page1Tab_->SetState(page1Tab_->Contains(x, y) ? 1 : 0);
    }
    // The close button's hover state is kept on both pages. OnLButtonUp reads it.
    for (auto& b : commonButtons_) b->SetState(b->Contains(x, y) ? 1 : 0);
}

void SystemScreen::OnLButtonDown(int32_t x, int32_t y)
{
    // A page change leaves no switch pressed: the release that follows must
    // not flip a switch of the page now shown.
    const auto turnTo = [this](int32_t page) {
        page_ = page;
        for (auto* list : {&pageToggles_, &voiceToggles_, &soundToggles_})
            for (auto& t : *list) t->SetPressed(false);
    };
    // A tab turns the page only from the other page. A click on the tab already shown falls
    // through to the widgets.
    if (page0TabRect_.Contains(x, y) && page_ == 1) {
        turnTo(0);
        return;
    }
    if (page1TabRect_.Contains(x, y) && page_ == 0) {
        turnTo(1);
        return;
    }
    if (page_ == 0) {
        for (auto& s : pageSliders_)
            if (s && s->KnobContains(x, y)) s->StartDrag(x);
        // Each switch is pressed only when it is under the pointer, so any earlier press is
        // cleared.
        for (auto& t : pageToggles_) t->SetPressed(t->Contains(x, y));
        for (auto& g : groups_) g->UpdateHover(x, y);
    } else {
        for (auto& s : voiceSliders_)
            if (s->KnobContains(x, y)) {
                s->StartDrag(x);
                break;
            }
        for (auto& t : voiceToggles_) t->SetPressed(t->Contains(x, y));
        for (auto& s : soundSliders_)
            if (s->KnobContains(x, y)) {
                s->StartDrag(x);
                break;
            }
        for (auto& t : soundToggles_) t->SetPressed(t->Contains(x, y));
    }
    for (auto& b : commonButtons_) b->SetState(b->Contains(x, y) ? 1 : 0);
}

int SystemScreen::OnLButtonUp()
{
    if (page_ == 0) {
        if (auto& a = pageSliders_[kTransparency]) {
            a->StopDrag();
            // The returned value is not kept. The executive reads the sliders through SliderValue
            // when the screen closes.
            a->GetValue();
        }
        for (size_t i = kTextSpeed; i <= kAutoModeDelay; ++i)
            if (pageSliders_[i]) pageSliders_[i]->StopDrag();
        for (auto& t : pageToggles_)
            if (t->Pressed()) t->SetState(t->State() == 1 ? 0 : 1);
        for (auto& g : groups_) g->ApplyStates();
    } else if (ReleaseOnPage1()) {
        return 0;
    }
    for (auto& b : commonButtons_)
        if (b->State() == 1) return 1;
    return 0;
}

bool SystemScreen::ReleaseOnPage1()
{
    Sound* sound = parts_.sound;
    LZW* archive = parts_.archive;

    // A voice volume is heard at once with the character's sample voice.
    for (size_t k = 0; k < voiceSliders_.size(); ++k) {
        ScreenSlider& slider = *voiceSliders_[k];
        // Only a slider being dragged takes effect.
        if (!slider.Dragging()) continue;
        const int32_t v = slider.GetValue();
        // With v = 4000, the Sound object's voice volume becomes -1000 and the character's stored
        // attenuation becomes 1000.
        if (sound) sound->voiceVolume = v - kVolumeRange;
        voiceVolume_[static_cast<size_t>(CharacterOf(k))] = kVolumeRange - v;
        // On a failed sample, only this slider's drag stops. Later sliders and every switch are
        // left for the next release.
        if (!sound || !archive || !PlayVoiceSample(*sound, *archive, slider.Id())) {
            slider.StopDrag();
            return true;
        }
    }
    for (auto& s : voiceSliders_) s->StopDrag();

    for (size_t k = 0; k < voiceToggles_.size(); ++k) {
        ScreenButton& toggle = *voiceToggles_[k];
        if (!toggle.Pressed()) continue;
        toggle.SetState(toggle.State() == 1 ? 0 : 1);
        const auto flip = [this](int32_t c) { voiceOff_[static_cast<size_t>(c)] = voiceOff_[static_cast<size_t>(c)] ? 0 : 1; };
        flip(CharacterOf(k));
        // Switch index 3 belongs to character 4. Characters 5 to 18 are flipped one by one, each
        // against its own state, so they need not all end the same.
        if (k == 3)
            for (int32_t c = kFirstCarriedCharacter; c <= kLastCarriedCharacter; ++c) flip(c);
    }

    for (size_t i = 0; i < soundSliders_.size(); ++i) {
        if (!soundSliders_[i]->Dragging()) continue;
        // The knob value is turned back into a volume, for example 4000 - 5000 = -1000.
        const int32_t volume = soundSliders_[i]->GetValue() - kVolumeRange;
        if (sound && i == 0 && archive) PreviewEffectVolume(*sound, *archive, volume);
        if (sound && i == 1) ApplyMusicVolume(*sound, volume);
        // The first dragged sound slider stops all sound-slider drags and ends the release. Sound
        // switches pressed this time are not flipped.
        for (auto& s : soundSliders_) s->StopDrag();
        return true;
    }

    for (size_t i = 0; i < soundToggles_.size(); ++i) {
        ScreenButton& toggle = *soundToggles_[i];
        if (!toggle.Pressed()) continue;
        toggle.SetState(toggle.State() == 1 ? 0 : 1);
        // The switch's new state is passed on, not its old one.
        ApplySoundToggle(i, toggle.State());
    }
    return false;
}

void SystemScreen::ApplySoundToggle(size_t which, int32_t on)
{
    Sound* sound = parts_.sound;
    if (!sound) return;
    switch (which) {
    case kVoiceOn: sound->voiceSwitch = on; break;
    case kEffectsOn: sound->seSwitch = on; break;
    case kMusicOn:
        sound->musicSwitch = on;
        if (on == 1) {
            LZW* archive = parts_.archive;
            if (archive)
                sound->ResumeBgm([archive](int32_t n, GrowBuffer& image) { return archive->LoadMusic(n, image); });
            plat::sys::Sleep(kMusicResumeWaitMs);
        } else {
            // Switching off stops the stream at once, with no wait.
            sound->StopStream();
        }
        break;
    case kVoiceStops: sound->voiceSkipAtPageTurn = on; break;
    case kDucking: sound->duckSwitch = on; break;
    default: break;
    }
}

int32_t SystemScreen::SliderValue(PageSlider which)
{
    // Reads 0 while the screen is not built.
    return pageSliders_[which] ? pageSliders_[which]->GetValue() : 0;
}

bool SystemScreen::SliderMoved(PageSlider which) const
{
    return pageSliders_[which] && pageSliders_[which]->Moved();
}

int32_t SystemScreen::PageToggleOn(size_t i) const
{
    return i < pageToggles_.size() ? pageToggles_[i]->State() : 0;
}

int32_t SystemScreen::GroupSelection(PageGroup group) const
{
    // Reads -1 when the group was never made.
    return group < groups_.size() ? groups_[group]->Selected() : -1;
}

int32_t SystemScreen::SoundToggleOn(SoundToggle which) const
{
    return which < soundToggles_.size() ? soundToggles_[which]->State() : 0;
}
