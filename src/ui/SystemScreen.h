#pragma once
// The in-game settings screen (engine mode 5): a full-screen picture with
// two pages of sprite widgets. Page 0 holds the text and display settings
// (window transparency, text speed, auto-mode delay, five switches, the
// display mode, the roles of Ctrl, Shift and Space and the skip scope); page
// 1 the sound (four character voices with their switches, the effect and
// music volumes and five sound switches). It is built once, at its first
// opening, from thirteen pictures of the archive, and only the frame of mode
// 5 draws it.
//
// Page-0 widgets are written back by the executive when the screen closes;
// page-1 widgets act on the sound object as soon as they are released.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/ScreenWidgets.h"

class CDraw;
class CPicture;
class CTextWin;
class D3DScene;
class LZW;
class Sound;

class SystemScreen {
public:
    // Per-character voice settings are kept for this many characters.
    static constexpr int32_t kCharacters = 20;
    static constexpr int32_t kDefaultCharacterVolume = 1000;

    // The executive's settings the screen shows, copied in before the build
    // and at every opening.
    struct SettingCopies {
        int32_t noEffects = 0, confirmQuit = 1, skipEffectsOnAdvance = 1;
        int32_t ctrlKeyAction = 0, shiftKeyAction = 1, spaceKeyAction = 2;
        int32_t fullscreen = 0;
        // 0 skips read text only, 1 all text.
        int32_t skipUnreadAllowed = 0;
        int32_t showAllLayers = 0;
        int32_t autoMode = 0;
        int32_t voiceEnabled = 1, seEnabled = 1, bgmEnabled = 1;
        // A sound switch the screen keeps but does not show.
        int32_t furtherSwitch = 1;
        // The voice stops when the page advances.
        int32_t voiceStopsOnAdvance = 0;
    };

    // The page-0 sliders.
    enum PageSlider : size_t { kTransparency = 0, kTextSpeed = 1, kAutoModeDelay = 2 };
    // The page-0 radio groups.
    enum PageGroup : size_t { kDisplayGroup = 0, kCtrlGroup = 1, kShiftGroup = 2, kSpaceGroup = 3, kSkipScopeGroup = 4 };
    // The sound switches of page 1.
    enum SoundToggle : size_t { kVoiceOn = 0, kEffectsOn = 1, kMusicOn = 2, kVoiceStops = 3, kDucking = 4 };

    SystemScreen();
    ~SystemScreen();
    SystemScreen(const SystemScreen&) = delete;
    SystemScreen& operator=(const SystemScreen&) = delete;

    // The parts the screen reads and changes; none is owned.
    void Attach(LZW* archive, CDraw* compositor, Sound* sound, CTextWin* textWindow, D3DScene* scene,
                uint32_t startTick);
    void SetCopies(const SettingCopies& copies) { copies_ = copies; }
    const SettingCopies& Copies() const { return copies_; }
    // The picture ids, in the order of the archive's pairs of type 0; index
    // 0 (the particle picture) is not used here.
    void SetPictures(std::vector<int32_t> ids) { pictureIds_ = std::move(ids); }
    const std::vector<int32_t>& Pictures() const { return pictureIds_; }

    // Makes every widget and files its quads in the scene's settings-screen
    // list. A picture that cannot be loaded leaves its look empty.
    void Build();
    // Places what the page shown draws in the coming frame.
    void Draw();
    // Every widget from the current settings.
    void SyncFromSettings();
    void ReleaseWidgets();

    void OnMouseMove(int32_t x, int32_t y);
    void OnLButtonDown(int32_t x, int32_t y);
    // 1 when the screen is to close (the close button released), else 0.
    int OnLButtonUp();

    // The widgets exist (the screen was built on a device).
    bool Built() const { return pageSliders_[kTransparency] != nullptr; }
    int32_t SavedMode() const { return savedMode_; }
    void SetSavedMode(int32_t mode) { savedMode_ = mode; }
    int32_t Page() const { return page_; }

    // What the controls say, read when the screen closes.
    int32_t SliderValue(PageSlider which);
    // The player moved the slider's knob since the screen opened.
    bool SliderMoved(PageSlider which) const;
    size_t PageToggleCount() const { return pageToggles_.size(); }
    int32_t PageToggleOn(size_t i) const;
    // The button of the group that is on, or -1.
    int32_t GroupSelection(PageGroup group) const;
    int32_t SoundToggleOn(SoundToggle which) const;

    // Per character: 1 when its voices are off, and the attenuation of its
    // voice (a positive number of hundredths of a decibel). Characters
    // outside the table read as on at the default volume.
    int32_t CharacterVoiceOff(int32_t character) const;
    int32_t CharacterVoiceVolume(int32_t character) const;
    void SetCharacterVoice(int32_t character, int32_t off, int32_t volume);

    // Where the widgets are, for the input routing's tests and the player's
    // eye: the knob of a page-0 slider and of the voice and sound sliders.
    const ScreenSlider* PageSliderAt(PageSlider which) const { return pageSliders_[which].get(); }
    const ScreenSlider* VoiceSlider(size_t k) const { return k < voiceSliders_.size() ? voiceSliders_[k].get() : nullptr; }
    const ScreenSlider* SoundSlider(size_t k) const { return k < soundSliders_.size() ? soundSliders_[k].get() : nullptr; }

private:
    // The picture of list index i, loaded through the archive; null when
    // there is none.
    const CPicture* LoadListPicture(size_t index);
    void ReleaseListPicture(size_t index);
    void BuildPage0();
    void BuildPage1();
    // A slider made of its track and the knob, placed and on the scene.
    void SetUpSlider(ScreenSlider& slider, size_t track, int32_t range, int32_t value, int32_t direction,
                     int32_t margin, int32_t x, int32_t y);
    // An on/off switch, placed and on the scene.
    std::unique_ptr<ScreenButton> NewSwitch(int32_t x, int32_t y);
    // The release on page 1: voices, their switches, the sound sliders and
    // switches. True when it ends there (a sample that cannot be heard, or
    // a sound slider let go).
    bool ReleaseOnPage1();
    void ApplySoundToggle(size_t which, int32_t on);

    // What the screen works on.
    struct Parts {
        LZW* archive = nullptr;
        CDraw* compositor = nullptr;
        Sound* sound = nullptr;
        CTextWin* textWindow = nullptr;
        D3DScene* scene = nullptr;
        uint32_t startTick = 0;
    } parts_;
    SettingCopies copies_;
    std::vector<int32_t> pictureIds_;

    // The two page backgrounds.
    WidgetQuad background0_, background1_;
    int32_t savedMode_ = 0;
    int32_t page_ = 0;
    std::array<std::unique_ptr<ScreenSlider>, 3> pageSliders_;
    std::array<int32_t, kCharacters> voiceOff_{};
    std::array<int32_t, kCharacters> voiceVolume_{};
    std::vector<std::unique_ptr<ScreenSlider>> voiceSliders_;
    std::vector<std::unique_ptr<ScreenButton>> commonButtons_;
    std::vector<std::unique_ptr<ScreenButton>> voiceToggles_;
    std::unique_ptr<ScreenButton> page1Tab_, page0Tab_;
    std::vector<std::unique_ptr<ScreenSlider>> soundSliders_;
    std::vector<std::unique_ptr<ScreenButton>> soundToggles_;
    std::vector<std::unique_ptr<ScreenButton>> pageToggles_;
    std::vector<std::unique_ptr<ScreenButtonGroup>> groups_;
    plat::Rect page0TabRect_, page1TabRect_;
};
