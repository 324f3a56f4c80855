// The settings dialog as the Tab key and the menu open it: the settings
// copied into its pages, and after it closes either the volumes its sound
// page changed put back (Cancel) or every page's values applied (OK); and
// the key help.

#include <cstring>

#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

// Command id that the toggle lambda in ApplyDisplaySettings sends as a WM_COMMAND message; the
// switch itself is done by the window's command handling.
constexpr uint32_t kCmdFullscreen = 0x8004;
// The colour sample's text height.
constexpr int32_t kSampleFontHeight = 24;

uint32_t Rgb(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF) << 16;
}

// What the sound page can change while the dialog is open.
struct HeardVolumes {
    // Snapshot for the Cancel path; the saved* fields matter only while loop SE or background
    // voice is lowered, when the level lives there instead of in the live volume.
    int32_t bgm, voice, se, loopSe, savedLoopSe, bgVoice, savedBgVoice;
};

} // namespace

// Must run before each DoModal: the pages are members that outlive each opening and would
// otherwise show the values left from the previous one.
void MainExecutive::FillSettingsDialog()
{
    TabDialog& d = screens.settingsDialog;
    CTextWin& t = textWindow;

    CVolumeSet& v = d.volume;
    // Positions are filled with the negated volumes; the dialog hands them back in volume form for
    // ApplySettingsDialog to compare directly.
    v.bgmPosition = -sound.bgmVolume;
    v.voicePosition = -sound.voiceVolume;
    v.sePosition = -sound.seVolume;
    v.bgVoicePosition = -sound.bgVoiceVolume;
    v.voiceOn = playerSettings.voiceEnabled;
    v.seOn = playerSettings.seEnabled;
    v.bgmOn = playerSettings.bgmEnabled;
    v.bgVoiceOn = sound.bgVoiceSwitch;
    v.voiceSkipAtPageTurn = sound.voiceSkipAtPageTurn;
    v.duckDuringVoice = sound.duckSwitch;
    // With these pointers the sound page can change volumes while the dialog is still open, which
    // is why RunSettingsDialog has to restore them on Cancel.
    v.sound = &sound;
    v.archive = &archive;

    TextDialog& x = d.text;
    x.textSpeed = t.characterDelay;
    x.autoMode = modes.AutoMode() ? 1 : 0;
    x.autoModeDelay = t.autoModeDelay;
    x.skipEffects = playerSettings.skipEffectsOnAdvance;
    x.skipScope = modes.SkipUnreadAllowed() ? 1 : 0;
    x.fonts = {playerSettings.pageSettingA, playerSettings.pageSettingB, playerSettings.pageSettingC};
    x.outline = t.outlineFlag;
    x.protectBackground = t.backgroundFlag;
    x.textColour = t.textColor;
    x.shadowColour = t.outlineColor;
    x.textCustom = t.colourTableA;
    x.shadowCustom = t.colourTableB;
    x.defaultTextColour = Rgb(archive.Setting(kSetFR), archive.Setting(kSetFG), archive.Setting(kSetFB));
    x.defaultShadowColour = Rgb(archive.Setting(kSetBR), archive.Setting(kSetBG), archive.Setting(kSetBB));
    // Cleared first, or every opening would append the face names again.
    x.faceList.clear();
    for (const std::string& name : t.faceNames) x.faceList.push_back(Cp932ToUtf8(name));
    x.defaultFaceIndex = t.DefaultFaceIndex();
    x.sample.fontRecords = t.fontRecords;
    x.sample.fontHeight = kSampleFontHeight;

    DrawDialog& k = d.draw;
    k.confirmQuit = playerSettings.confirmQuit;
    k.transparency = t.windowAlpha;
    k.roles = {playerSettings.ctrlKeyAction, playerSettings.shiftKeyAction, playerSettings.spaceKeyAction};
    k.additionalDataPresent = archive.dialogSettings[0];
    k.additionalData = archive.dialogSettings[1];

    DXorGDIDlog& o = d.output;
    o.noEffects = playerSettings.noEffects;
    o.fullscreen = screenModes.fullscreen;
    o.scalingMode = screenModes.fullscreenMethod;
    o.refreshRateIndex = screenModes.refreshRateChoice;
    o.refreshRates = screenModes.refreshRates;
    o.filterIndex = screenModes.screenFilter;
    o.scene = scene.get();
    plat::DisplayMode mode;
    // The best size is left as it was unless a window exists and the display mode query succeeds.
    if (windowHandle && windowHandle->GetCurrentDisplayMode(mode)) {
        o.bestWidth = mode.width;
        o.bestHeight = mode.height;
    }
}

void MainExecutive::RunSettingsDialog()
{
    if (engineMode == kModeSystemScreen) return;
    FillSettingsDialog();
    // Taken after filling and before DoModal, so it holds the volumes as they were before the
    // sound page could touch them.
    const HeardVolumes before{sound.bgmVolume,     sound.voiceVolume,   sound.seVolume,          sound.loopSeVolume,
                              sound.savedLoopSeVolume, sound.bgVoiceVolume, sound.savedBgVoiceVolume};
    const int32_t result = screens.settingsDialog.DoModal(windowHandle);
    if (result == TabDialog::kCancel) {
        // What the sound page played with goes back as it was, all four.
        if (sound.bgmVolume != before.bgm) {
            // BGM volume lives in the sound state, the file player and the ducked level, so all
            // three are reset together.
            sound.SetBgmVolume(before.bgm);
            filePlayer.SetVolume(before.bgm);
            sound.UpdateDuckedBgmVolume();
        }
        sound.voiceVolume = before.voice;
        sound.seVolume = before.se;
        // While loop SE is lowered the value goes to the saved level, as in ApplySettingsDialog;
        // otherwise the live level is set again only if it moved.
        if (sound.loopSeLowered) sound.savedLoopSeVolume = before.savedLoopSe;
        else if (sound.loopSeVolume != before.loopSe) sound.SetLoopSeVolume(before.loopSe);
        if (sound.bgVoiceLowered) sound.savedBgVoiceVolume = before.savedBgVoice;
        else if (sound.bgVoiceVolume != before.bgVoice) sound.SetBgVoiceVolume(before.bgVoice);
        return;
    }
    // Results other than kOk and kCancel change nothing.
    if (result == TabDialog::kOk) ApplySettingsDialog();
}

// Runs only after kOk; most values are compared with the current state first, so unchanged ones
// cause no audio call or redraw.
void MainExecutive::ApplySettingsDialog()
{
    const TabDialog& d = screens.settingsDialog;
    CTextWin& t = textWindow;
    const CVolumeSet& v = d.volume;

    // Volumes: the page's fields hold volumes again.
    if (sound.bgmVolume != v.bgmPosition) {
        sound.SetBgmVolume(v.bgmPosition);
        filePlayer.SetVolume(v.bgmPosition);
        sound.UpdateDuckedBgmVolume();
    }
    if (sound.voiceVolume != v.voicePosition) sound.voiceVolume = v.voicePosition;
    if (sound.bgVoiceVolume != v.bgVoicePosition) {
        // A lowered background voice gets the new level in its saved field instead of live.
        if (sound.bgVoiceLowered) sound.savedBgVoiceVolume = v.bgVoicePosition;
        else sound.SetBgVoiceVolume(v.bgVoicePosition);
    }
    if (sound.seVolume != v.sePosition) {
        // The trackbar was moved but its sample could not be played.
        sound.seVolume = v.sePosition;
        // The SE slider also drives loop SE, following the same lowered rule as background voice.
        if (sound.loopSeLowered) sound.savedLoopSeVolume = v.sePosition;
        else sound.SetLoopSeVolume(v.sePosition);
    }
    // The assignment inside the call stores the new flag and passes it on in one step.
    if (v.voiceOn != playerSettings.voiceEnabled) SetVoiceEnabled(playerSettings.voiceEnabled = v.voiceOn);
    if (v.seOn != playerSettings.seEnabled) {
        SetSeEnabled(playerSettings.seEnabled = v.seOn);
        SetLoopSeEnabled(v.seOn);
    }
    if (v.bgmOn != playerSettings.bgmEnabled) {
        playerSettings.bgmEnabled = v.bgmOn;
        sound.musicSwitch = v.bgmOn;
        SetBgmEnabled(v.bgmOn);
    }
    if (v.bgVoiceOn != sound.bgVoiceSwitch) SetBgVoiceEnabled(v.bgVoiceOn);
    sound.duckSwitch = v.duckDuringVoice;
    sound.voiceSkipAtPageTurn = v.voiceSkipAtPageTurn;
    playerSettings.confirmQuit = d.draw.confirmQuit;
    playerSettings.noEffects = d.output.noEffects;

    ApplyDisplaySettings();

    playerSettings.ctrlKeyAction = d.draw.roles[0];
    playerSettings.shiftKeyAction = d.draw.roles[1];
    playerSettings.spaceKeyAction = d.draw.roles[2];

    const TextDialog& x = d.text;
    if (x.textSpeed != t.characterDelay) {
        t.characterDelay = t.configuredCharacterDelay = x.textSpeed;
        // Speed 0 turns instant text on; any other speed, e.g. 30, turns it off.
        t.instantText = x.textSpeed == 0 ? 1 : 0;
    }
    if (x.autoModeDelay != t.autoModeDelay) t.autoModeDelay = x.autoModeDelay;
    // Compared as booleans since the page holds 0 or 1; a visible text window has its face and
    // contents redrawn to match the new mode.
    if ((x.autoMode != 0) != modes.AutoMode()) {
        modes.SetAutoMode(x.autoMode != 0);
        if (t.windowShown) {
            ShowMessageFace(0);
            RefreshTextWindow();
        }
    }
    t.colourTableA = x.textCustom;
    t.colourTableB = x.shadowCustom;
    modes.SetSkipUnreadAllowed(x.skipScope != 0);

    // ApplyTextLook compares the page against textWindow and playerSettings, so it must run before
    // those fields are written; the colour tables set above are outside its check.
    ApplyTextLook();

    playerSettings.skipEffectsOnAdvance = x.skipEffects;
    archive.dialogSettings[0] = d.draw.additionalDataPresent;
    archive.dialogSettings[1] = d.draw.additionalData;
}

void MainExecutive::ApplyDisplaySettings()
{
    const DXorGDIDlog& o = screens.settingsDialog.output;
    const auto toggle = [this] {
        if (windowHandle) windowHandle->SendMessage(plat::WM_COMMAND, kCmdFullscreen, 0);
    };
    // The toggle command keeps the full-screen flag itself (and leaves it
    // as it is while a transition defers the switch).
    if (screenModes.fullscreen != o.fullscreen) {
        // Stored before the toggle, so the re-entry check below sees no difference and no second
        // toggle follows.
        if (o.fullscreen) {
            screenModes.refreshRateChoice = o.refreshRateIndex;
            screenModes.fullscreenMethod = o.scalingMode;
        }
        toggle();
    }
    // Only the re-entry branch below sets this flag, so it is reset first on every apply.
    screenModes.displayModeChange = 0;
    if (screenModes.fullscreen == 1 &&
        (o.refreshRateIndex != screenModes.refreshRateChoice || o.scalingMode != screenModes.fullscreenMethod)) {
        // Full screen is entered anew with the new values.
        screenModes.fullscreen = 0;
        // Flag and compositor are put to windowed first, so the toggle below acts as a switch into
        // full screen.
        compositor.SetFullscreen(0);
        // 1 when the old or the new scaling method is 0: old 0 to new 2 gives 1, old 1 to new 2
        // gives 0.
        screenModes.displayModeChange = screenModes.fullscreenMethod == 0 || o.scalingMode == 0 ? 1 : 0;
        screenModes.refreshRateChoice = o.refreshRateIndex;
        screenModes.fullscreenMethod = o.scalingMode;
        toggle();
    }
    // Stored even while windowed, so screenModes matches the page afterwards.
    screenModes.refreshRateChoice = o.refreshRateIndex;
    screenModes.fullscreenMethod = o.scalingMode;

    // A negative index keeps the current filter; a new one rebuilds the screen target at the
    // current view size when a scene exists.
    if (o.filterIndex >= 0 && o.filterIndex != screenModes.screenFilter) {
        screenModes.screenFilter = o.filterIndex;
        if (scene)
            scene->CreateScreenTarget(screenModes.screenFilter, compositor.Screen().viewWidth,
                                      compositor.Screen().viewHeight);
    }
}

void MainExecutive::ApplyTextLook()
{
    const TabDialog& d = screens.settingsDialog;
    const TextDialog& x = d.text;
    CTextWin& t = textWindow;
    const std::array<int32_t, 3> fonts = x.fonts;
    const bool fontsChanged = fonts != std::array<int32_t, 3>{playerSettings.pageSettingA, playerSettings.pageSettingB, playerSettings.pageSettingC};
    // Cut to one byte, so 300 would become 44 in every comparison below.
    const auto alpha = static_cast<uint8_t>(d.draw.transparency);
    // The colour tables are not checked here, so changing only them redraws nothing.
    if (!fontsChanged && x.outline == t.outlineFlag && x.protectBackground == t.backgroundFlag &&
        alpha == t.windowAlpha && x.textColour == t.textColor && x.shadowColour == t.outlineColor)
        return;
    if (fontsChanged) t.FreeGlyphCaches();
    if (alpha != t.windowAlpha) {
        t.windowAlpha = alpha;
        if (t.currentButtonMap && t.windowPictureMode == 2) {
            t.currentButtonMap->alpha = alpha;
            compositor.ApplyClickableMapAlpha(t.currentButtonMap, 0);
        }
    }
    playerSettings.pageSettingA = fonts[0];
    playerSettings.pageSettingB = fonts[1];
    playerSettings.pageSettingC = fonts[2];
    t.outlineFlag = x.outline;
    t.backgroundFlag = x.protectBackground;
    t.textColor = x.textColour;
    t.outlineColor = x.shadowColour;
    // Fonts are rebuilt only while the text window is shown and no choice waits; otherwise the new
    // choices are just recorded.
    if (t.windowShown && engineMode != kModeChoice) {
        t.faceIndex = fonts;
        t.CreateTextFonts(windowHandle, t.textSize);
        if (!t.state.workingText.empty()) {
            EndClickWait();
            RefreshTextWindow();
            StepCurrentObjectTrack();
        }
    }
    // A shown clickable choice page is shown again, taking the new alpha only while the text
    // window is visible, and choice mode is restored.
    if (waits.clickableChoiceShown && clickables.currentClickablePage) {
        if (t.windowShown) clickables.currentClickablePage->alpha = alpha;
        compositor.ShowClickableMap(clickables.currentClickablePage, archive, &motions.layerClipsRunning, windowHandle,
                                    clickables.currentClickablePage->transition, waits.markedPageChoice);
        engineMode = kModeChoice;
    }
}

void MainExecutive::RunKeyHelpDialog() { screens.keyHelpDialog.DoModal(windowHandle); }
