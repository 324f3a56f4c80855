// The left click and the Enter key in play: the rest of a message shown at
// once while it is typed, the page turned at a click wait, and the buttons
// of the message window's map.

#include "executive/MainExecutive.h"
#include "platform/window/Messages.h"

// True only while a wait state is active and its motion layer exists with motion kind 1.
// OnLeftClick then swallows the click, and AdvanceOnClick positions the object instead of turning
// the page.
bool MainExecutive::WaitedPlainMoveRuns() const
{
    if (!waits.waitStateActive) return false;
    const LayerRecord* layer = compositor.Layer(waits.motionLayer);
    return layer && layer->motion.kind == 1;
}

void MainExecutive::ShowRestOfPage()
{
    const CTextWin& t = textWindow;
    // A zero delay shows the rest of the message at once. Nothing changes at a click wait, while
    // the file player waits, with the window hidden or while the BGM fades.
    if (!t.state.clickWait && !waits.filePlayerWaiting && t.windowShown && !sound.bgmFading) textWindow.characterDelay = 0;
}

int32_t MainExecutive::HitMapButton(const GGClickableMap& map, int32_t x, int32_t y, int32_t markedOnly)
{
    if (map.hitPictureEntry == -1) return map.updateRegion.HitTest(x, y);
    return map.HitTest(x, y, markedOnly);
}

bool MainExecutive::AutoConditionMet(const BottonGG& b) const
{
    // Condition 1 lets the button act only outside auto mode, 2 only in it, and any other value
    // always.
    switch (b.autoCondition) {
    case 1: return !modes.AutoMode();
    case 2: return modes.AutoMode();
    default: return true;
    }
}

// Returns 0 when the click is used up or ignored, 2 when a click wait in the shown window ends in
// a page turn, and 1 when a window button is pressed.
int MainExecutive::OnLeftClick(int32_t x, int32_t y)
{
    CTextWin& t = textWindow;
    // An animation that waited for this click: it is all the click does.
    if (compositor.EndArchiveAnimationWait()) return 0;
    if (modes.ScriptSkipAllowed() || modes.Filtering()) return 0;
    if (jumps.clickJumpLine != -1) {
        JumpToLineIndex(jumps.clickJumpLine);
        jumps.clickJumpLine = -1;
        return 0;
    }
    if (compositor.TransitionRunning()) {
        modes.StopFastSkip();
        return 0;
    }
    if (waits.inputEventWait) JumpOnInputEvent(plat::WM_LBUTTONUP, -1);
    if (WaitedPlainMoveRuns() || compositor.MovingObjectsBlocking()) {
        modes.StopFastSkip();
        return 0;
    }
    ShowRestOfPage();
    CloseSkippableFile();
    // With no click wait ClearPageOnAdvance returns at once, so the page stays as it is; the auto
    // clock, the voice and the skippable file are still handled.
    if (!t.windowShown || !t.state.clickWait) {
        modes.StopFastSkip();
        AdvanceOnClick();
        return 0;
    }
    if (t.menuScript) {
        AdvanceOnClick();
        return 2;
    }
    const GGClickableMap* map = t.currentButtonMap;
    int32_t k = -1;
    if (map && t.windowPictureMode == 2) {
        if (map->hitPictureEntry == -1) k = map->updateRegion.HitTest(x, y);
        else if (x > 0 && y > 0) k = map->HitTest(x, y, 0);
    }
    // A null map leaves k at -1, so the test stops before map is read.
    if (k < 0 || static_cast<size_t>(k) >= map->buttons.size()) {
        AdvanceOnClick();
        return 2;
    }
    readMarks.displayReadFlag = CheckNextLineRead();
    // The lock holds while the button acts and ends with OpUnlockMenuInput at the menu script's
    // return; CancelChoice ignores input while it holds.
    menuScript.menuInputLocked = 1;
    const BottonGG& b = map->buttons[static_cast<size_t>(k)];
    if ((b.disabledWhileChoice && waits.choiceOpen) || !AutoConditionMet(b)) {
        menuScript.menuInputLocked = 0;
        return 0;
    }
    return ActivateWindowButton(k, true);
}

void MainExecutive::EnterMenuScript(int32_t script, int32_t lineIndex)
{
    // The menu script shares the interrupted script's locals; its return
    // runs the interrupted line again.
    CallFrame frame;
    frame.scriptNumber = position.scriptNumber;
    frame.lineIndex = lineIndex;
    frame.textPosition = textWindow.state.position;
    frame.blockDepth = position.blockDepth;
    frame.locals = scriptVariables.localVariables;
    frame.localCount = scriptVariables.localVariableCount;
    position.callStack.push_back(std::move(frame));
    SwitchScriptFile(script);
}

int MainExecutive::ActivateWindowButton(int32_t k, bool byClick)
{
    CTextWin& t = textWindow;
    const BottonGG& b = t.currentButtonMap->buttons[static_cast<size_t>(k)];
    const int32_t script = b.scriptId;
    const int32_t snapshot = b.snapshot;
    compositor.ClickClickableMap(t.currentButtonMap, archive, k, t.windowPictureMode);
    // A snapshot button builds the save image and sets inMenuScript, which OpReturnFromMenuScript
    // answers with OpRestoreClips.
    if (snapshot) {
        BuildSaveImage();
        menuScript.inMenuScript = 1;
        if (byClick) {
            OpSaveAndStopClips();
            readMarks.lastClickRead = readMarks.displayReadFlag;
        }
    } else if (byClick) {
        TakeDownClickableSprites();
        ReplaceClickablePageSprites();
    }
    // Auto mode is put aside until OpReturnFromMenuScript brings it back, and an open choice or
    // page is suspended for the menu script.
    modes.PutAutoModeAside();
    SuspendPopup();
    // A button naming no script, or the running one, enters no menu script.
    if (script != -1 && script != position.scriptNumber) {
        EndClickWait();
        EnterMenuScript(script, position.currentLineNumber - 1);
        t.menuScript = 1;
        t.AcknowledgeClick();
    }
    return 1;
}

void MainExecutive::AdvanceOnClick()
{
    if (WaitedPlainMoveRuns()) {
        PositionAnimatedObject();
        return;
    }
    modes.ResetAutoClock();
    if (engineMode != kModePlay) return;
    // With voiceSkipAtPageTurn at 1, the page turn cuts the voice and sets the BGM to its stored
    // volume.
    if (sound.voiceSkipAtPageTurn == 1 && sound.voicePlaying) {
        sound.StopVoice();
        sound.SetBgmVolume(sound.bgmVolume);
    }
    CloseSkippableFile();
    ClearPageOnAdvance();
}

void MainExecutive::ClearPageOnAdvance()
{
    CTextWin& t = textWindow;
    if (!t.state.pageEnd || !t.state.clickWait) return;
    // The click wait is ended only outside skipping and fast skip; the page and both flags are
    // cleared either way.
    if (!modes.Skipping() && !t.fastSkip) EndClickWait();
    OpClearTextPage();
    t.state.pageEnd = 0;
    t.state.clickWait = 0;
}
