// The commands of the skips and auto mode (the modes themselves are the
// ReaderModes'), auto mode's timing, and the waits of the script.

#include "archive/CAnimation.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace {

// Keeps only the low 32 bits of v, so a result outside the int32 range wraps instead of
// overflowing: Wrap(int64_t{5} - 20) is -15.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }


} // namespace

// Returns 1 when auto mode ends the click wait this frame, and only in play mode with auto mode
// on. The clock is advanced before the voice check, so the time a voice plays already counts
// toward the page's wait once the voice ends.
int MainExecutive::TickAutoMode(int32_t milliseconds)
{
    CTextWin& t = textWindow;
    if (!modes.AutoMode() || engineMode != kModePlay) return 0;
    modes.AddAutoClock(milliseconds);
    if (VoiceActive()) return 0;
    // Three bytes a character: a page of n new characters waits 3n / 2
    // delays after its text is complete.
    const uint32_t pending = (static_cast<uint32_t>(t.state.workingText.size()) -
                              static_cast<uint32_t>(t.state.autoModeCharacters)) >> 1;
    // Example: 40 bytes of working text with 10 already counted gives pending 15; with a delay of
    // 100 the wait ends once the clock passes 1500.
    if (static_cast<int64_t>(pending) * t.autoModeDelay >= modes.AutoClock()) return 0;
    EndClickWait();
    modes.ResetAutoClock();
    // In a mid-page click wait, the text so far is marked as counted, so the next wait measures
    // only the characters added after it.
    if (t.state.clickWait && !t.state.pageEnd) t.state.autoModeCharacters = static_cast<int32_t>(t.state.workingText.size());
    return 1;
}

void MainExecutive::TickCountdown()
{
    // A wait of 10 with a 16 ms frame becomes -6, which is below 1, so the countdown ends and the
    // wait is set back to 0.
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
    // One operand is read for each entry of the argument array, in order.
    for (int32_t& line : jumps.inputEventArgs) line = ReadIntArg("");
    waits.inputEventWait = 1;
    CTextWin& t = textWindow;
    // The click wait is ended only when no skip is running; the click is acknowledged either way.
    if (!modes.Skipping() && !t.skipInEffect) EndClickWait();
    t.AcknowledgeClick();
}

void MainExecutive::OpWaitForClickOrTimeout()
{
    jumps.inputEventArgs[0] = ReadIntArg("");
    jumps.inputEventArgs[1] = ReadIntArg("");
    const int32_t ms = ReadIntArg("");
    waits.inputEventWait = 1;
    // The timeout in ms becomes the timer's target, or 0 while skipping; the jump line starts
    // again at 0.
    jumps.timerJumpTarget = modes.Skipping() ? 0 : ms;
    jumps.timerJumpLine = 0;
    CTextWin& t = textWindow;
    if (!modes.Skipping() && !t.skipInEffect) EndClickWait();
    t.AcknowledgeClick();
}

// Fast skip is started with whether the current line is marked as read.
void MainExecutive::OpFastSkipIfAllowed() { modes.StartFastSkip(readMarks.currentLineRead == 1); }

void MainExecutive::OpSkipOn()
{
    // The current line counts as read before script skipping is allowed.
    readMarks.currentLineRead = 1;
    modes.AllowScriptSkip(true);
}

void MainExecutive::OpSkipOff() { modes.AllowScriptSkip(false); }
void MainExecutive::OpLockMenuInput() { menuScript.menuInputLocked = 1; }
void MainExecutive::OpUnlockMenuInput() { menuScript.menuInputLocked = 0; }
void MainExecutive::OpSetNoMoreChoices() { modes.SetNoMoreChoices(true); }

std::string MainExecutive::TitleCaption() const { return Cp932ToUtf8(windowTitle); }

void MainExecutive::OpAskSkipToNextChoice()
{
    // Without a window no question is asked and no skip starts.
    if (!windowHandle) return;
    // With no choices left, only an OK box is shown and nothing is skipped.
    if (modes.NoMoreChoices()) {
        windowHandle->MessageBox("以降に選択肢がありません。", TitleCaption(), plat::MB_OK | plat::MB_ICONQUESTION);
        return;
    }
    if (windowHandle->MessageBox("次の選択肢まで進みますか？", TitleCaption(),
                                 plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    // A choice put aside for the menu script stays the next choice.
    if (suspendedChoice.popupSuspendState) return;
    modes.StartSkipToChoice();
}

void MainExecutive::OpAskSkipToUnread()
{
    if (!windowHandle ||
        windowHandle->MessageBox("次の未読ページ及び選択肢まで進みますか？", TitleCaption(),
                                 plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    // The skip to unread starts only when no choice is put aside and the last clicked page was
    // read; otherwise the font size that was put aside is restored instead.
    if (!suspendedChoice.popupSuspendState && readMarks.lastClickRead == 1) {
        modes.StartSkipToUnread();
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
    modes.StartFilteredSkip();
}

void MainExecutive::OpEndSkipToChoice() { modes.EndFilteredSkip(); }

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
        // The page's transition is put back after the take-down, so the map keeps the value it had
        // whatever the take-down did to it.
        const int32_t kept = page ? page->transition : 0;
        compositor.TakeDownClickableMap(page, archive, windowHandle, kNotGiven);
        if (page) page->transition = kept;
        t.windowShown = 0;
    }
    // The type operand, read before anything is taken down, is passed on to the layer hiding.
    compositor.HideAllLayers(&archive, type);
    modes.ForgetPutAsideLayers();
    motions.layerClipsRunning = 0;
    motions.wobbleActive = 0;
}

void MainExecutive::OpEndSkipModes() { modes.EndSkips(); }

void MainExecutive::OpSysStop()
{
    modes.StopFastSkip();
    if (windowHandle) windowHandle->MessageBox("sys_stop 止まります", TitleCaption(), plat::MB_ICONINFORMATION);
}

void MainExecutive::OpRestoreAutoMode()
{
    // Leaving a menu script: auto mode comes back, the window's menu flag clears, the suspended
    // choice popup is asked to reopen, and script skip and the input lock end. Clips come back
    // only when inside a menu script.
    modes.BringAutoModeBack();
    textWindow.menuScript = 0;
    suspendedChoice.resumePopupRequest = 1;
    modes.AllowScriptSkip(false);
    menuScript.menuInputLocked = 0;
    if (menuScript.inMenuScript == 1) OpRestoreClips();
}

void MainExecutive::OpToggleAutoMode() { modes.ToggleFromSaved(); }
