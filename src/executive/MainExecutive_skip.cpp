// Skip, auto and wait modes: the fast skip over read text, the scripted
// skips to the next choice and to the next unread page, auto mode with its
// timing and its mark in the window title, and the waits of the script.

#include "archive/CAnimation.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }


} // namespace

void MainExecutive::StartFastSkipIfAllowed()
{
    if (readMarks.currentLineRead != 1 && skipModes.skipUnreadAllowed == 0) return;
    skipModes.skipping = 1;
    textWindow.skipInEffect = 1;
    EndClickWait();
}

void MainExecutive::StopSkip()
{
    skipModes.skipping = 0;
    textWindow.skipInEffect = 0;
    // The page typed fast while the skip ran waits for its click again.
    textWindow.fastSkip = 0;
    const auto it = archive.animationCache.find(archive.textWindowAnimation);
    textWindow.waitIcon = it == archive.animationCache.end() ? nullptr : it->second.get();
}

void MainExecutive::EndClickWait()
{
    if (textWindow.state.clickWait) ClearWaitIconFlag(textWindow.waitIcon);
}

void MainExecutive::FinishSkip()
{
    if (playerSettings.bgmEnabled) sound.StartBgm(sound.bgmNumber);
    ShowSkippedChanges();
    CTextWin& t = textWindow;
    if (t.windowShown) {
        t.Initialize(compositor, windowHandle, archive, scene.get());
        playerSettings.pageSettingA = t.faceIndex[0];
        playerSettings.pageSettingB = t.faceIndex[1];
        playerSettings.pageSettingC = t.faceIndex[2];
        t.windowShown = 1;
        ShowMessageFace(0);
        RefreshTextWindow();
        if (!t.state.workingText.empty()) {
            t.state.clickWait = 1;
            t.state.pageEnd = 1;
            t.characterDelay = t.configuredCharacterDelay;
        }
    } else {
        HideTextWindow();
    }
    skipModes.skipToChoice = 2;
    skipModes.skipToUnread = 2;
    skipModes.scriptSkipAllowed = 0;
}

namespace {

// The layer's current image as the layer command selects it: pictures
// first, then clips.
int32_t ImageSelection(const LayerRecord& layer)
{
    return layer.clipMode == 1 ? static_cast<int32_t>(layer.pictureIds.size()) + layer.imageIndex : layer.imageIndex;
}

SkipRecord RecordOf(const LayerRecord& layer)
{
    return SkipRecord{layer.id, ImageSelection(layer), layer.key, layer.colourMode};
}

} // namespace

void MainExecutive::ShowSkippedChanges()
{
    CDraw& c = compositor;
    // A skip only places the layers it changes (their placements stay
    // unshown) and drops the transitions of the other commands; their
    // capture-armed mark went with the first dropped transition, so a held
    // capture or a queued change counts as well.
    bool changed = c.TransitionArmed() || c.SourceCaptured() || c.ChangesPending();
    std::vector<SkipRecord> shown;
    c.ForEachPlacement([&](SpritePlacement& p) {
        if (p.shown != 0 || p.layer < 0 || p.layer >= c.LayerCount()) return;
        changed = true;
        if (p.changeMode != 1) shown.push_back(RecordOf(*c.Layer(p.layer)));
        // What the layer showed before the skip goes.
        c.ClearLayer(p, &archive);
    });
    if (!changed) return;
    c.FinishSkipPass(archive);
    PutLayersBack(shown);
    c.BaseLayer().transitionType = 0;
    c.SetTransitionLayer(c.BaseLayerIndex());
    c.CaptureTransitionSource(archive, windowHandle, 0);
    StartTransition(0);
}

void MainExecutive::PutLayersBack(const std::vector<SkipRecord>& records)
{
    CDraw& c = compositor;
    for (const SkipRecord& r : records) {
        LayerRecord* layer = r.layer >= 0 && r.layer < c.LayerCount() ? c.Layer(r.layer) : nullptr;
        if (!layer) continue;
        GetAnimationFrameImage(*layer, r.image);
        layer->SelectKeyPoint(r.key);
        layer->transitionType = 0;
        layer->colourMode = r.colourMode;
        c.SetRebuildAction(0);
        RebuildForChange(*layer, 0);
        layer->shown = 1;
        layer->imageChanged = layer->keyChanged = layer->previousClipMode = 0;
        ResetLayerWobble(*layer);
    }
}

void MainExecutive::UpdateWindowTitle()
{
    CTextWin& t = textWindow;
    compositor.UpdateClickableMap(t.currentButtonMap, archive, t.autoMode, t.windowShown);
    if (t.autoMode == 0) {
        t.savedAutoMode = 0;
    } else {
        t.autoMode = t.savedAutoMode = 1;
        StopSkip();
    }
    t.autoSaved = 0;
    if (windowHandle) windowHandle->SetTitle(WindowCaptionText());
    t.autoClock = 0;
}

void MainExecutive::ToggleAutoMode()
{
    textWindow.autoMode = textWindow.autoMode ? 0 : 1;
    UpdateWindowTitle();
}

int MainExecutive::TickAutoMode(int32_t milliseconds)
{
    CTextWin& t = textWindow;
    if (t.autoMode != 1 || engineMode != kModePlay) return 0;
    t.autoClock = Wrap(int64_t{t.autoClock} + milliseconds);
    if (VoiceActive()) return 0;
    // Three bytes a character: a page of n new characters waits 3n / 2
    // delays after its text is complete.
    const uint32_t pending = (static_cast<uint32_t>(t.state.workingText.size()) -
                              static_cast<uint32_t>(t.state.autoModeCharacters)) >> 1;
    if (static_cast<int64_t>(pending) * t.autoModeDelay >= t.autoClock) return 0;
    EndClickWait();
    t.autoClock = 0;
    if (t.state.clickWait && !t.state.pageEnd) t.state.autoModeCharacters = static_cast<int32_t>(t.state.workingText.size());
    return 1;
}

void MainExecutive::TickCountdown()
{
    waits.waitRemaining = Wrap(int64_t{waits.waitRemaining} - frameClock.frameDelta);
    if (waits.waitRemaining >= 1) return;
    waits.countdownActive = 0;
    waits.waitRemaining = 0;
}

// --- Commands -------------------------------------------------------------

void MainExecutive::OpWait()
{
    waits.waitRemaining = ReadIntArg("");
    waits.countdownActive = 1;
}

void MainExecutive::OpWaitForInputEvent()
{
    for (int32_t& line : jumps.inputEventArgs) line = ReadIntArg("");
    waits.inputEventWait = 1;
    CTextWin& t = textWindow;
    if (!skipModes.skipping && !t.skipInEffect) EndClickWait();
    t.AcknowledgeClick();
}

void MainExecutive::OpWaitForClickOrTimeout()
{
    jumps.inputEventArgs[0] = ReadIntArg("");
    jumps.inputEventArgs[1] = ReadIntArg("");
    const int32_t ms = ReadIntArg("");
    waits.inputEventWait = 1;
    jumps.timerJumpTarget = skipModes.skipping ? 0 : ms;
    jumps.timerJumpLine = 0;
    CTextWin& t = textWindow;
    if (!skipModes.skipping && !t.skipInEffect) EndClickWait();
    t.AcknowledgeClick();
}

void MainExecutive::OpFastSkipIfAllowed() { StartFastSkipIfAllowed(); }

void MainExecutive::OpSkipOn()
{
    readMarks.currentLineRead = 1;
    skipModes.scriptSkipAllowed = 1;
}

void MainExecutive::OpSkipOff() { skipModes.scriptSkipAllowed = 0; }
void MainExecutive::OpLockMenuInput() { menuScript.menuInputLocked = 1; }
void MainExecutive::OpUnlockMenuInput() { menuScript.menuInputLocked = 0; }
void MainExecutive::OpSetNoMoreChoices() { skipModes.noMoreChoices = 1; }

std::string MainExecutive::TitleCaption() const { return Cp932ToUtf8(windowTitle); }

void MainExecutive::OpAskSkipToNextChoice()
{
    if (!windowHandle) return;
    if (skipModes.noMoreChoices == 1) {
        windowHandle->MessageBox("以降に選択肢がありません。", TitleCaption(), plat::MB_OK | plat::MB_ICONQUESTION);
        return;
    }
    if (windowHandle->MessageBox("次の選択肢まで進みますか？", TitleCaption(),
                                 plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    if (suspendedChoice.popupSuspendState) return;
    skipModes.skipToChoice = 1;
    skipModes.scriptSkipAllowed = 1;
}

void MainExecutive::OpAskSkipToUnread()
{
    if (!windowHandle ||
        windowHandle->MessageBox("次の未読ページ及び選択肢まで進みますか？", TitleCaption(),
                                 plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    if (!suspendedChoice.popupSuspendState && readMarks.lastClickRead == 1) {
        skipModes.skipToUnread = 1;
        skipModes.scriptSkipAllowed = 1;
    } else {
        OpResumeFontSize();
    }
}

void MainExecutive::OpAskSkipToNextChoiceB()
{
    if (!windowHandle ||
        windowHandle->MessageBox("次の選択肢まで進みますか？", TitleCaption(), plat::MB_YESNO | plat::MB_ICONQUESTION) !=
            plat::IDYES)
        return;
    if (suspendedChoice.popupSuspendState) return;
    CTextWin& t = textWindow;
    CDraw& c = compositor;
    skipModes.skipToChoiceFilter = 1;
    t.state.clickWait = 0;
    // Text lines pass without output until the choice: nothing could answer
    // a page's click wait while the input is ignored.
    t.outputSuppressed = 1;
    const bool windowWasShown = TakeDownTextWindowMap();
    if (windowWasShown) {
        t.NewTextPage();
        t.PushPageToBacklog();
        t.ClearTextSurface();
    }
    // What is on screen now comes back at the choice. A layer already
    // queued for hiding is on its way out and stays out.
    skipModes.skipSavedList.clear();
    c.ForEachPlacement([&](const SpritePlacement& p) {
        if (p.level >= c.LevelCount() - 1 || p.changeMode == 1 || p.layer < 0 || p.layer >= c.LayerCount()) return;
        skipModes.skipSavedList.push_back(RecordOf(*c.Layer(p.layer)));
    });
    ClearScreenLayers(0, windowWasShown);
    sound.StopBgm();
    sound.PauseCurrentStream();
}

void MainExecutive::OpEndSkipToChoice() { EndSkipToChoice(); }

void MainExecutive::EndSkipToChoice()
{
    if (!skipModes.skipToChoiceFilter) return;
    skipModes.skipToChoiceFilter = 0;
    textWindow.outputSuppressed = 0;
    sound.RestartCurrentStream(MusicFromArchive());
    if (playerSettings.bgmEnabled) sound.StartBgm(sound.bgmNumber);
    PutLayersBack(skipModes.skipSavedList);
    skipModes.skipSavedList.clear();
    // The page that waited when the skip began was passed without its
    // click: it ends now, so that the story after the choice starts a page
    // of its own.
    if (textWindow.state.pageEnd) {
        OpClearTextPage();
        textWindow.state.pageEnd = 0;
    }
    ShowTextWindowMap(0);
    compositor.SetTransitionLayer(compositor.BaseLayerIndex());
    StartTransition(0);
}

void MainExecutive::AbandonSkipToChoice()
{
    skipModes.skipToChoiceFilter = 0;
    textWindow.outputSuppressed = 0;
    skipModes.skipSavedList.clear();
}

void MainExecutive::SkipResetScreen()
{
    const int32_t type = ReadIntArg("");
    if (motions.timelineId != kNotGiven) {
        motions.timeline.ReleaseImages();
        motions.timelineId = kNotGiven;
    }
    CTextWin& t = textWindow;
    if (t.windowShown) {
        GGClickableMap* page = t.currentButtonMap;
        const int32_t kept = page ? page->transition : 0;
        compositor.TakeDownClickableMap(page, archive, windowHandle, kNotGiven);
        if (page) page->transition = kept;
        t.windowShown = 0;
    }
    compositor.HideAllLayers(&archive, type);
    skipModes.skipSavedList.clear();
    motions.layerClipsRunning = 0;
    motions.wobbleActive = 0;
}

void MainExecutive::OpEndSkipModes()
{
    StopSkip();
    if (skipModes.skipToChoice == 1 || skipModes.skipToUnread == 1) FinishSkip();
    skipModes.skipToChoice = 0;
    skipModes.skipToUnread = 0;
}

void MainExecutive::OpSysStop()
{
    StopSkip();
    if (windowHandle) windowHandle->MessageBox("sys_stop 止まります", TitleCaption(), plat::MB_ICONINFORMATION);
}

void MainExecutive::OpRestoreAutoMode()
{
    CTextWin& t = textWindow;
    if (t.autoSaved == 1) {
        t.autoMode = t.savedAutoMode;
        t.autoSaved = 0;
    }
    t.menuScript = 0;
    suspendedChoice.resumePopupRequest = 1;
    skipModes.scriptSkipAllowed = 0;
    menuScript.menuInputLocked = 0;
    if (menuScript.inMenuScript == 1) OpRestoreClips();
}

void MainExecutive::OpToggleAutoMode()
{
    textWindow.autoMode = textWindow.savedAutoMode;
    ToggleAutoMode();
}
