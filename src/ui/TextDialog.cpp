/*
 * Runs the text page of the settings dialog. Attach binds the sample to the page and routes the
 * page's controls to OnCommand. It then fills the font combos and copies the fields into the
 * controls. Each click changes the fields at once and refreshes the sample, while the slider
 * values are read back by TabDialog::OnOk.
 */
#include "ui/TextDialog.h"

#include <cstdio>

#include "platform/dialog/Dialog.h"

namespace {

// These are the text page's control ids; TabDialog::OnOk reads the speed and delay sliders and the
// three font combos by these numbers.
enum Control : int32_t {
    kSpeedSlider = 1009,
    kDelaySlider = 1010,
    kSpeedText = 1039,
    kDelayText = 1040,
    kAutoModeCheck = 1013,
    kSkipEffectsCheck = 1014,
    kReadOnlyRadio = 1023,
    kAllTextRadio = 1024,
    kHiraganaCombo = 1027,
    kKatakanaCombo = 1042,
    kKanjiCombo = 1043,
    kOutlineCheck = 1038,
    kProtectCheck = 1044,
    kTextColourButton = 1053,
    kShadowColourButton = 1054,
    kSample = 1055,
    kDefaultsButton = 1029,
};

constexpr int32_t kFontCombos[3] = {kHiraganaCombo, kKatakanaCombo, kKanjiCombo};
constexpr int32_t kLargestSpeed = 1000;
constexpr int32_t kLargestDelay = 250;

} // namespace

// Binds the sample to this page's sample control and routes each button, and each font combo, to
// OnCommand with its own id; every scroll refreshes the slider labels.
void TextDialog::Attach(plat::DialogModel& model, plat::Window* owner)
{
    owner_ = owner;
    sample.Bind(&model, kSample);
    for (int32_t id : {kAutoModeCheck, kSkipEffectsCheck, kReadOnlyRadio, kAllTextRadio, kOutlineCheck, kProtectCheck,
                       kTextColourButton, kShadowColourButton, kDefaultsButton})
        model.OnClick(id, [this, id](plat::DialogModel& m) { OnCommand(m, id); });
    for (int32_t id : kFontCombos) model.OnSelect(id, [this, id](plat::DialogModel& m) { OnCommand(m, id); });
    model.OnScroll([this](plat::DialogModel& m, int32_t, plat::ScrollCode) { UpdateSliderTexts(m); });
    OnInitDialog(model);
}

void TextDialog::OnInitDialog(plat::DialogModel& model)
{
    // Fills all three font combos from faceList before SetControls selects entries in them.
    for (int32_t id : kFontCombos) model.SetItems(id, faceList);
    SetControls(model);
}

void TextDialog::SetControls(plat::DialogModel& model)
{
    model.SetRange(kSpeedSlider, 0, kLargestSpeed);
    model.SetRange(kDelaySlider, 0, kLargestDelay);
    model.SetValue(kSpeedSlider, textSpeed);
    model.SetValue(kDelaySlider, autoModeDelay);
    model.SetValue(kAutoModeCheck, autoMode ? 1 : 0);
    model.SetValue(kSkipEffectsCheck, skipEffects ? 1 : 0);
    model.SetValue(kOutlineCheck, outline ? 1 : 0);
    model.SetValue(kProtectCheck, protectBackground ? 1 : 0);
    model.SetValue(kReadOnlyRadio, skipScope == 0 ? 1 : 0);
    model.SetValue(kAllTextRadio, skipScope == 1 ? 1 : 0);
    // A face the list does not hold (a font since removed) shows the
    // default face.
    for (size_t k = 0; k < fonts.size(); ++k) {
        // An index below 0 or past faceList's end, such as 5 when there are three faces, is
        // replaced in the field itself.
        if (fonts[k] < 0 || static_cast<size_t>(fonts[k]) >= faceList.size()) fonts[k] = defaultFaceIndex;
        model.SetValue(kFontCombos[k], fonts[k]);
    }
    // -1 matches no slider value in the ranges set above, so both labels are rewritten.
    lastShownSpeed = lastShownDelay = -1;
    UpdateSliderTexts(model);
    ApplyPreview();
}

void TextDialog::OnCommand(plat::DialogModel& model, int32_t id)
{
    // Any nonzero value becomes 0, and 0 becomes 1.
    const auto flip = [](int32_t& v) { v = v ? 0 : 1; };
    switch (id) {
    // Switches and radios change the fields at once; the slider values are not read back here.
    case kAutoModeCheck: flip(autoMode); break;
    case kSkipEffectsCheck: flip(skipEffects); break;
    case kProtectCheck: flip(protectBackground); break;
    case kReadOnlyRadio: skipScope = 0; break;
    case kAllTextRadio: skipScope = 1; break;
    case kOutlineCheck:
        flip(outline);
        ApplyPreview();
        break;
    case kHiraganaCombo:
    case kKatakanaCombo:
    case kKanjiCombo: {
        // Maps the combo id to its fonts slot: hiragana 0, katakana 1, kanji 2.
        const size_t k = id == kHiraganaCombo ? 0 : id == kKatakanaCombo ? 1 : 2;
        fonts[k] = model.Value(id);
        ApplyPreview();
        break;
    }
    case kTextColourButton:
        ChooseColour(textColour, textCustom);
        ApplyPreview();
        break;
    case kShadowColourButton:
        ChooseColour(shadowColour, shadowCustom);
        ApplyPreview();
        break;
    case kDefaultsButton:
        // Resets the fields but leaves the custom colour tables as they are; SetControls then
        // pushes the fields back into the controls and the sample.
        textSpeed = 0;
        autoModeDelay = kDefaultDelay;
        autoMode = 0;
        skipEffects = 1;
        skipScope = 0;
        fonts.fill(defaultFaceIndex);
        furtherSwitch1 = 1;
        furtherSwitch2 = 0;
        outline = 1;
        protectBackground = 0;
        textColour = defaultTextColour;
        shadowColour = defaultShadowColour;
        SetControls(model);
        break;
    default: break;
    }
}

void TextDialog::ChooseColour(uint32_t& colour, std::array<uint32_t, 16>& custom)
{
    plat::DialogHost* host = plat::CurrentDialogHost();
    // Works on a copy, so a missing host or a false return leaves colour unchanged.
    uint32_t chosen = colour;
    if (host && host->ChooseColour(owner_, chosen, custom)) colour = chosen;
}

void TextDialog::UpdateSliderTexts(plat::DialogModel& model)
{
    char text[64];
    const int32_t speed = model.Value(kSpeedSlider);
    // A label is rewritten only when its value changed; %04d shows a speed of 250 as 0250.
    if (speed != lastShownSpeed) {
        lastShownSpeed = speed;
        std::snprintf(text, sizeof text, "%04d ミリ秒", speed);
        model.SetText(kSpeedText, text);
    }
    const int32_t delay = model.Value(kDelaySlider);
    if (delay != lastShownDelay) {
        lastShownDelay = delay;
        std::snprintf(text, sizeof text, "%03d ミリ秒/１文字", delay);
        model.SetText(kDelayText, text);
    }
}

void TextDialog::ApplyPreview()
{
    // Called after each font, outline or colour change and from SetControls.
    sample.hiraganaFont = fonts[0];
    sample.katakanaFont = fonts[1];
    sample.kanjiFont = fonts[2];
    sample.defaultFace = defaultFaceIndex;
    sample.outline = outline;
    sample.shadow = furtherSwitch2;
    sample.SetColors(textColour, shadowColour);
}
