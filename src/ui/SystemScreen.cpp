// The settings screen's widgets: the fixed layout built from the picture
// list, the per-frame placement and the release.

#include "ui/SystemScreen.h"

#include "archive/LZW.h"
#include "graphics/compose/CDraw.h"
#include "graphics/render/D3DScene.h"
#include "text/CTextWin.h"

namespace {

// Indexes into the picture list.
enum Picture : size_t {
    // Index 0 of the list is never loaded here. kPictureCount is one past the last index, so
    // Build's release loop covers indexes 1 to 12.
    kPage1Background = 1,
    kKnob = 2,
    kPage1Track = 3,
    kCloseHover = 4,
    kCloseIdle = 5,
    kSwitchOn = 6,
    kSwitchOff = 7,
    kPage0Background = 8,
    kTransparencyTrack = 9,
    kPage0Track = 10,
    kPage1TabHighlight = 11,
    kPage0TabHighlight = 12,
    kPictureCount = 13,
};

struct Point {
    int32_t x, y;
};

// Each margin is passed as both margins of a slider: 19 on page 0 and 18 on page 1.
constexpr int32_t kPage0Margin = 19;
constexpr int32_t kPage1Margin = 18;
// The range of every volume slider. A voice knob holds 5000 minus the stored attenuation, so the
// default 1000 puts the knob at 4000.
constexpr int32_t kVolumeRange = 5000;

// The five page-0 switches, in the order SyncFromSettings fills them: effects on, skip effects on
// advance, the window background flag, the outline flag and auto mode.
constexpr Point kPage0Toggles[] = {{494, 209}, {729, 532}, {375, 580}, {375, 630}, {729, 580}};
// One entry per radio group, in PageGroup order: display (two buttons), Ctrl, Shift and Space
// (four buttons each) and skip scope (two buttons).
const std::vector<std::vector<Point>> kPage0Groups = {
    {{492, 115}, {652, 115}},
    {{334, 387}, {416, 387}, {502, 387}, {625, 387}},
    {{334, 438}, {416, 438}, {502, 438}, {625, 438}},
    {{334, 483}, {416, 483}, {502, 483}, {625, 483}},
    {{493, 163}, {653, 163}},
};
// Voice slider k and voice switch k sit at these coordinates and belong to character k + 1.
constexpr int32_t kVoiceSliderX = 519;
constexpr int32_t kVoiceSliderY[] = {305, 407, 513, 628};
constexpr int32_t kVoiceToggleX = 705;
constexpr int32_t kVoiceToggleY[] = {241, 348, 449, 558};
// The effect slider first, then the music slider. ReleaseOnPage1 tells them apart by this index.
constexpr Point kSoundSliders[] = {{112, 303}, {112, 406}};
// The sound switches in SoundToggle order, so that index i matches the case of the same value in
// ApplySoundToggle.
constexpr Point kSoundToggles[] = {{352, 164}, {352, 240}, {352, 347}, {381, 477}, {381, 556}};
constexpr Point kCloseButton = {915, 700};
// Only the page-0 tab highlight is moved. The page-1 highlight keeps its default position.
constexpr Point kPage0TabHighlightAt = {880, 0};

} // namespace

// Every character starts at the default attenuation of 1000. voiceOff_ is zero-filled, so every
// voice starts on.
SystemScreen::SystemScreen() { voiceVolume_.fill(kDefaultCharacterVolume); }

SystemScreen::~SystemScreen() { ReleaseWidgets(); }

void SystemScreen::Attach(LZW* archive, CDraw* compositor, Sound* sound, CTextWin* textWindow, D3DScene* scene,
                          uint32_t startTick)
{
    // Replaces every part, the scene included. Nothing is built until Build is called.
    parts_ = Parts{archive, compositor, sound, textWindow, scene, startTick};
}

const CPicture* SystemScreen::LoadListPicture(size_t index)
{
    // Returns null when there is no archive, the index is outside the id list, or the load fails.
    // Callers pass that null on to Create.
    if (!parts_.archive || index >= pictureIds_.size()) return nullptr;
    const int32_t id = pictureIds_[index];
    if (!parts_.archive->LoadPicture(id, 0, 0)) return nullptr;
    return parts_.archive->GetPicture(id);
}

void SystemScreen::ReleaseListPicture(size_t index)
{
    if (parts_.archive && index < pictureIds_.size()) parts_.archive->ReleasePicture(pictureIds_[index]);
}

// Build can be called again. The widgets from an earlier build are released first.
void SystemScreen::Build()
{
    // ReleaseWidgets forgets the scene, so it is kept here and given back. Without this, the check
    // that follows would stop every build.
    D3DScene* scene = parts_.scene;
    ReleaseWidgets();
    parts_.scene = scene;
    if (!parts_.scene || !parts_.compositor || !parts_.textWindow) return;
    parts_.scene->ClearSystemScreenObjects();
    BuildPage0();
    BuildPage1();
    // Runs after both pages exist, so that every widget takes its value from the current settings.
    SyncFromSettings();
    // After both pages are made, every list picture they used, index 1 through 12, is released
    // from the archive's cache.
    for (size_t i = kPage1Background; i < kPictureCount; ++i) ReleaseListPicture(i);
    // Hit rectangles for the tabs, in screen pixels. OnLButtonDown tests them before any widget.
    page0TabRect_ = plat::Rect{15, 65, 165, 115};
    page1TabRect_ = plat::Rect{860, 65, 1000, 115};
}

void SystemScreen::BuildPage0()
{
    CDraw& compositor = *parts_.compositor;
    D3DScene& scene = *parts_.scene;
    const CTextWin& text = *parts_.textWindow;

    background0_.Make(compositor, LoadListPicture(kPage0Background), 1);
    background0_.AppendTo(scene);
    ReleaseListPicture(kPage0Background);

    struct SliderSpec {
        size_t track;
        int32_t range, value;
        Point at;
    };
    // In PageSlider order: transparency from 0 to 255, text speed from 0 to 100 and the auto-mode
    // delay from 0 to 250. The last two share the page-0 track picture.
    const SliderSpec sliders[] = {{kTransparencyTrack, 255, text.windowAlpha, {519, 304}},
                                  {kPage0Track, 100, text.characterDelay, {140, 304}},
                                  {kPage0Track, 250, text.autoModeDelay, {519, 674}}};
    for (size_t i = 0; i < 3; ++i) {
        const SliderSpec& s = sliders[i];
        auto slider = std::make_unique<ScreenSlider>();
        // Page-0 sliders use direction 1. Every page-1 slider uses direction 0.
        SetUpSlider(*slider, s.track, s.range, s.value, 1, kPage0Margin, s.at.x, s.at.y);
        pageSliders_[i] = std::move(slider);
    }

    for (const Point& at : kPage0Toggles) pageToggles_.push_back(NewSwitch(at.x, at.y));
    for (const auto& buttons : kPage0Groups) {
        auto group = std::make_unique<ScreenButtonGroup>();
        // The group is created with its off and on pictures and its button count before the button
        // positions are added.
        group->Create(compositor, LoadListPicture(kSwitchOff), LoadListPicture(kSwitchOn),
                      static_cast<int32_t>(buttons.size()));
        for (const Point& at : buttons) group->AddPosition(at.x, at.y);
        group->AppendTo(scene);
        groups_.push_back(std::move(group));
    }
}

void SystemScreen::SetUpSlider(ScreenSlider& slider, size_t track, int32_t range, int32_t value, int32_t direction,
                               int32_t margin, int32_t x, int32_t y)
{
    // The track and knob pictures are loaded again for each slider. Build releases them only once
    // all widgets are made.
    slider.Create(*parts_.compositor, LoadListPicture(track), LoadListPicture(kKnob), range, value, direction, margin,
                  margin);
    slider.SetPosition(x, y);
    slider.AppendTo(*parts_.scene);
}

std::unique_ptr<ScreenButton> SystemScreen::NewSwitch(int32_t x, int32_t y)
{
    auto toggle = std::make_unique<ScreenButton>();
    toggle->Create(*parts_.compositor, LoadListPicture(kSwitchOff), LoadListPicture(kSwitchOn));
    toggle->SetPosition(x, y);
    toggle->AppendTo(*parts_.scene);
    return toggle;
}

void SystemScreen::BuildPage1()
{
    CDraw& compositor = *parts_.compositor;
    D3DScene& scene = *parts_.scene;

    background1_.Make(compositor, LoadListPicture(kPage1Background), 1);
    background1_.AppendTo(scene);

    for (int32_t k = 0; k < 4; ++k) {
        // The slider's id k is the voice number ReleaseOnPage1 plays as the sample for character k
        // + 1.
        auto slider = std::make_unique<ScreenSlider>(k);
        // Stored attenuation is turned into a knob value, for example 5000 - 1000 = 4000.
        SetUpSlider(*slider, kPage1Track, kVolumeRange, kVolumeRange - voiceVolume_[static_cast<size_t>(k + 1)], 0,
                    kPage1Margin, kVoiceSliderX, kVoiceSliderY[k]);
        voiceSliders_.push_back(std::move(slider));
    }
    for (int32_t k = 0; k < 4; ++k) {
        auto toggle = NewSwitch(kVoiceToggleX, kVoiceToggleY[k]);
        // State 1 means the character's voices are off. Any value other than 1 shows as 0.
        toggle->SetState(voiceOff_[static_cast<size_t>(k + 1)] == 1 ? 1 : 0);
        voiceToggles_.push_back(std::move(toggle));
    }
    for (const Point& at : kSoundSliders) {
        auto slider = std::make_unique<ScreenSlider>();
        // Sound sliders start at 0. SyncFromSettings then sets them from the Sound object's
        // volumes.
        SetUpSlider(*slider, kPage1Track, kVolumeRange, 0, 0, kPage1Margin, at.x, at.y);
        soundSliders_.push_back(std::move(slider));
    }
    for (const Point& at : kSoundToggles) soundToggles_.push_back(NewSwitch(at.x, at.y));

    auto close = std::make_unique<ScreenButton>();
    // The close button's second look is the hover picture. OnMouseMove sets its state to 1 under
    // the pointer, and OnLButtonUp closes the screen on that state.
    close->Create(compositor, LoadListPicture(kCloseIdle), LoadListPicture(kCloseHover));
    close->SetPosition(kCloseButton.x, kCloseButton.y);
    close->AppendTo(scene);
    commonButtons_.push_back(std::move(close));

    page1Tab_ = std::make_unique<ScreenButton>();
    // A tab gets no first look, and only its second look is put in the scene. It shows only while
    // its state is 1.
    page1Tab_->Create(compositor, nullptr, LoadListPicture(kPage1TabHighlight));
    page1Tab_->AppendLookBTo(scene);
    page0Tab_ = std::make_unique<ScreenButton>();
    page0Tab_->Create(compositor, nullptr, LoadListPicture(kPage0TabHighlight));
    page0Tab_->SetPosition(kPage0TabHighlightAt.x, kPage0TabHighlightAt.y);
    page0Tab_->AppendLookBTo(scene);
}

void SystemScreen::Draw()
{
    if (page_ == 0) {
        background0_.Place(0, 0, 0);
        // The page-0 slider array can hold nulls after a release, so each entry is checked. The
        // vectors only hold made widgets.
        for (auto& s : pageSliders_)
            if (s) s->Place();
        for (auto& t : pageToggles_) t->PlaceToggle();
        for (auto& g : groups_) g->Place();
        if (page0Tab_) page0Tab_->Place();
    } else {
        background1_.Place(0, 0, 0);
        for (auto& s : voiceSliders_) s->Place();
        for (auto& t : voiceToggles_) t->PlaceToggle();
        for (auto& s : soundSliders_) s->Place();
        for (auto& t : soundToggles_) t->PlaceToggle();
        if (page1Tab_) page1Tab_->Place();
    }
    // The close button is placed on both pages.
    for (auto& b : commonButtons_) b->Place();
}

void SystemScreen::ReleaseWidgets()
{
    // The scene may go before the screen: it is forgotten with the widgets
    // and given again at the next set-up.
    if (parts_.scene) parts_.scene->ClearSystemScreenObjects();
    parts_.scene = nullptr;
    background0_.Release();
    background1_.Release();
    // The array keeps its three slots, now null, which makes Built() false.
    for (auto& s : pageSliders_) s.reset();
    voiceSliders_.clear();
    commonButtons_.clear();
    voiceToggles_.clear();
    soundSliders_.clear();
    soundToggles_.clear();
    pageToggles_.clear();
    groups_.clear();
    page1Tab_.reset();
    page0Tab_.reset();
}

int32_t SystemScreen::CharacterVoiceOff(int32_t character) const
{
    // Characters outside the table read as voice on.
    if (character < 0 || character >= kCharacters) return 0;
    return voiceOff_[static_cast<size_t>(character)];
}

int32_t SystemScreen::CharacterVoiceVolume(int32_t character) const
{
    if (character < 0 || character >= kCharacters) return kDefaultCharacterVolume;
    return voiceVolume_[static_cast<size_t>(character)];
}

void SystemScreen::SetCharacterVoice(int32_t character, int32_t off, int32_t volume)
{
    // Characters outside the table are ignored, with no error.
    if (character < 0 || character >= kCharacters) return;
    voiceOff_[static_cast<size_t>(character)] = off;
    voiceVolume_[static_cast<size_t>(character)] = volume;
}
