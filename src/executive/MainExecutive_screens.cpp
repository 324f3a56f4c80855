// The in-game settings screen and the history panel as the script opens
// them, the settings screen's changes taken over when it closes, and a
// history row's voice played again.

#include "executive/MainExecutive.h"

#include "graphics/render/D3DScene.h"
#include "platform/sys/Clock.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

constexpr uint32_t kCmdFullscreen = 0x8004;

} // namespace

SystemScreen::SettingCopies MainExecutive::SystemScreenCopies() const
{
    SystemScreen::SettingCopies c;
    c.noEffects = playerSettings.noEffects;
    c.confirmQuit = playerSettings.confirmQuit;
    c.skipEffectsOnAdvance = playerSettings.skipEffectsOnAdvance;
    c.ctrlKeyAction = playerSettings.ctrlKeyAction;
    c.shiftKeyAction = playerSettings.shiftKeyAction;
    c.spaceKeyAction = playerSettings.spaceKeyAction;
    c.fullscreen = screenModes.fullscreen;
    c.skipUnreadAllowed = modes.SkipUnreadAllowed() ? 1 : 0;
    c.showAllLayers = compositor.ExclusionSwitch();
    c.autoMode = modes.AutoMode() ? 1 : 0;
    c.voiceEnabled = playerSettings.voiceEnabled;
    c.seEnabled = playerSettings.seEnabled;
    c.bgmEnabled = playerSettings.bgmEnabled;
    c.furtherSwitch = playerSettings.systemScreenSetting2;
    // The live switch: the settings dialog changes it too.
    c.voiceStopsOnAdvance = sound.voiceSkipAtPageTurn;
    return c;
}

void MainExecutive::AttachSystemScreen()
{
    screens.systemScreen.Attach(&archive, &compositor, &sound, &textWindow, scene.get(), plat::sys::GetTickCount());
    screens.systemScreen.SetCopies(SystemScreenCopies());
}

void MainExecutive::InitSystemScreen()
{
    AttachSystemScreen();
    std::vector<int32_t> pictures;
    for (const auto& [kind, value] : motions.timeline.pairs)
        if (kind == 0) pictures.push_back(value);
    screens.systemScreen.SetPictures(std::move(pictures));
    screens.systemScreen.Build();
}

void MainExecutive::PrepareSystemScreen()
{
    // The screen's widgets and their thirteen pictures are made at its first
    // opening, not at start-up, where they would hold the first picture back
    // and stay in memory for a screen that may never be opened.
    if (screens.systemScreen.Built() || !scene) return;
    InitSystemScreen();
}

void MainExecutive::OpOpenSystemScreen()
{
    PrepareSystemScreen();
    AttachSystemScreen();
    screens.systemScreen.SyncFromSettings();
    screens.systemScreen.SetSavedMode(engineMode);
    engineMode = kModeSystemScreen;
}

void MainExecutive::HandleSystemScreenInput()
{
    SystemScreen& s = screens.systemScreen;
    CTextWin& t = textWindow;
    // Without its widgets the screen showed nothing and changed nothing.
    if (!s.Built()) return;

    // The text speed is taken only when the player moved its slider: its
    // scale ends at 100 while the speed may be set up to 1000 elsewhere.
    if (s.SliderMoved(SystemScreen::kTextSpeed)) {
        const int32_t speed = s.SliderValue(SystemScreen::kTextSpeed);
        if (speed != t.characterDelay) {
            t.characterDelay = speed;
            t.configuredCharacterDelay = speed;
            t.instantText = speed == 0 ? 1 : 0;
        }
    }
    t.autoModeDelay = s.SliderValue(SystemScreen::kAutoModeDelay);
    const auto alpha = static_cast<uint8_t>(s.SliderValue(SystemScreen::kTransparency));
    if (alpha != t.windowAlpha) {
        t.windowAlpha = alpha;
        if (t.currentButtonMap) {
            t.currentButtonMap->alpha = alpha;
            compositor.ApplyClickableMapAlpha(t.currentButtonMap, 0);
        }
    }

    const size_t toggles = s.PageToggleCount();
    if (toggles > 0) playerSettings.noEffects = s.PageToggleOn(0) == 1 ? 0 : 1;
    if (toggles > 1) playerSettings.skipEffectsOnAdvance = s.PageToggleOn(1);
    if (toggles > 2) t.backgroundFlag = s.PageToggleOn(2);
    if (toggles > 3) t.outlineFlag = s.PageToggleOn(3);
    if (toggles > 4) modes.SetAutoMode(s.PageToggleOn(4) == 1);
    else modes.SetAutoMode(modes.AutoMode());
    if (t.windowShown) {
        ShowMessageFace(0);
        RefreshTextWindow();
    }
    RefreshTextWindow();
    StepCurrentObjectTrack();

    const std::pair<SystemScreen::PageGroup, int32_t*> roles[] = {{SystemScreen::kCtrlGroup, &playerSettings.ctrlKeyAction},
                                                                  {SystemScreen::kShiftGroup, &playerSettings.shiftKeyAction},
                                                                  {SystemScreen::kSpaceGroup, &playerSettings.spaceKeyAction}};
    for (const auto& [group, role] : roles)
        if (const int32_t chosen = s.GroupSelection(group); chosen != -1) *role = chosen;
    if (const int32_t scope = s.GroupSelection(SystemScreen::kSkipScopeGroup); scope != -1)
        modes.SetSkipUnreadAllowed(scope == 1);

    playerSettings.voiceEnabled = s.SoundToggleOn(SystemScreen::kVoiceOn);
    playerSettings.seEnabled = s.SoundToggleOn(SystemScreen::kEffectsOn);
    playerSettings.bgmEnabled = s.SoundToggleOn(SystemScreen::kMusicOn);
    playerSettings.systemScreenSetting = sound.voiceSkipAtPageTurn = s.SoundToggleOn(SystemScreen::kVoiceStops);
    sound.duckSwitch = s.SoundToggleOn(SystemScreen::kDucking);

    const int32_t wanted = s.GroupSelection(SystemScreen::kDisplayGroup) == 1 ? 1 : 0;
    if (wanted != screenModes.fullscreen && windowHandle)
        windowHandle->SendMessage(plat::WM_COMMAND, kCmdFullscreen, 0);
}

void MainExecutive::OpOpenPanelScreen()
{
    screens.historyPanel.SetReturnMode(engineMode);
    engineMode = kModeHistoryPanel;
    screens.historyPanel.LoadPictures(archive);
    SetCachedMoviesRunning(archive, 0);
    screens.historyPanel.ShowHistory(compositor, textWindow);
    screens.historyPanel.CaptureBackdrop(compositor);
}

void MainExecutive::PlayHoverVoice(int32_t index)
{
    // A panel row is a history page: its voice is the page's.
    const TextBacklog& h = textWindow.history;
    if (index < 0 || static_cast<size_t>(index) >= h.voices.size() || static_cast<size_t>(index) >= h.speakers.size())
        return;
    PlayVoiceWithCharacter(h.voices[static_cast<size_t>(index)], h.speakers[static_cast<size_t>(index)]);
}

// Back from the slot screen to the mode it was opened in, with the page it
// hid and the movies running again.
void MainExecutive::LeaveScreenMode()
{
    engineMode = previousMode;
    textWindow.menuScript = 0;
    if (textWindow.state.workingText.empty()) textWindow.state.workingText = textWindow.savedPageText;
    SetCachedMoviesRunning(archive, 1);
}
