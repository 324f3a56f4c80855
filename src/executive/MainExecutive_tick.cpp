// The per-frame tick, the script step, the fetch and activation of lines.

#include "common/ScriptException.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "executive/NumberSlots.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"

namespace {

// Command id posted with WM_COMMAND when a transition has finished and hands over a deferred
// screen switch.
constexpr uint32_t kCmdFullscreen = 0x8004;

} // namespace

// Runs one frame. The checks run in a fixed order, and the first activity that holds the script
// ends the tick, so the script steps only when nothing ahead of it waits.
void MainExecutive::Tick(plat::Window* window, TickMessage* message)
{
    // Stored first so that every call below, including the error handler, uses this frame's window
    // and message.
    windowHandle = window;
    loopMessage = message;
    // A ScriptException from any step goes to HandleScriptError, and the remaining steps wait for
    // the next tick.
    try {
        if (!running) return;
        CDraw& c = compositor;
        // The frame after a transition has shown its last step: the screens'
        // targets it drew with go until the next one.
        c.ReleaseIdleTransitionTargets();
        // The text quad is drawn in every frame in which it is placed: while
        // the window is shown, and while a page pins it.
        if ((textWindow.quadPlacement || textWindow.windowShown) && !modes.Filtering())
            PlaceTextWindowQuad();
        // A pending popup resume takes the whole tick. The request is cleared after ResumePopup,
        // so it runs once.
        if (suspendedChoice.resumePopupRequest) {
            ResumePopup();
            suspendedChoice.resumePopupRequest = 0;
            return;
        }
        if (motions.timelineId != kNotGiven && !waits.choiceOpen) {
            const uint32_t now = plat::sys::GetTickCount();
            // The unsigned difference still gives a small value across a counter wrap: lastTick
            // 1000 and now 1016 give 16. The timeline does not step while a choice is open.
            motions.timeline.frameTime = static_cast<int32_t>(now - motions.timeline.lastTick);
            motions.timeline.lastTick = motions.timeline.startTick = motions.timeline.currentTick = now;
            UpdateParticles(motions.timeline);
        }
        // Layer clips step only when no transition is running or armed and no screen effect runs.
        // The returned flag goes to both copies, so a false result ends the clips.
        if (motions.layerClipsRunning && !c.TransitionRunning() && !c.TransitionArmed() && !c.ScreenEffectRunning() &&
            !modes.SkipToUnread())
            motions.layerClipsRunning = motions.layerClipsRunningCopy =
                c.AdvanceLayerClips(archive, dirtyRects, frameClock.frameDelta, windowHandle);
        // Sprite offsets step under the same conditions, and they also pause while a choice is
        // open.
        if (motions.wobbleActive == 1 && !c.TransitionRunning() && !c.TransitionArmed() && !waits.choiceOpen &&
            !c.ScreenEffectRunning() && !modes.SkipToUnread())
            motions.wobbleActive = c.StepSpriteOffsets(archive, dirtyRects, frameClock.frameDelta, windowHandle);
        // A sound step that reports true ends the tick before any of the waits below is checked.
        if (TickSound()) return;

        // At most one of the blocking activities runs; each holds the script.
        if (engineMode == kModeSlotList) return;
        // A file-player wait holds the script until playback ends, then clears itself and lets the
        // tick go on.
        if (waits.filePlayerWaiting) {
            if (!FilePlayerEnded()) return;
            waits.filePlayerWaiting = 0;
        }
        // Moving objects update in every tick, but only blocking ones hold the script.
        if (c.MovingObjectsActive() && !waits.choiceOpen) {
            UpdateMovingObjects();
            if (c.MovingObjectsBlocking()) return;
        }
        // A wait state or a countdown takes the whole tick: it is stepped and nothing after it
        // runs.
        if (waits.waitStateActive) {
            StepWaitState();
            return;
        }
        if (waits.countdownActive) {
            TickCountdown();
            return;
        }
        if (waits.pacingWait >= 0 && StepPacing()) return;
        // A skip that has just ended (2) shows what it skipped: the
        // transition its end started runs.
        const bool skipRuns = modes.ScriptedSkipRunning();
        // While a scripted skip runs, a screen effect is stopped instead of stepped. Either way
        // the tick ends here.
        if (c.ScreenEffectRunning()) {
            if (!skipRuns)
                c.TickScreenEffect(frameClock.frameDelta);
            else
                c.StopScreenEffect();
            return;
        }
        if (c.TransitionRunning()) {
            if (!skipRuns) c.Render(archive, frameClock.frameDelta);
            else c.DropTransition();
            // The work below runs only in the tick in which the transition has finished, whether
            // it was rendered to its end or dropped.
            if (c.TransitionRunning()) return;
            c.UpdateClickableMap(textWindow.currentButtonMap, archive, modes.AutoMode(), textWindow.windowShown);
            if (c.TakeDeferredScreenSwitch()) {
                // Posted rather than sent: the loop handles it before the
                // next tick, still in the frame in which the transition ended.
                if (windowHandle) windowHandle->PostMessage(plat::WM_COMMAND, kCmdFullscreen, 0);
            }
            return;
        }
        // Tracked objects do not step either while this holds.
        if (VoiceMustEndFirst() || engineMode == kModeSystemScreen) return;
        if (motions.trackedObjectsActive) StepTrackedObjects();
        // During an input-event wait, only a pending timer jump (target other than -1) advances.
        if (waits.inputEventWait == 1) {
            if (jumps.timerJumpTarget != -1) TickTimerJump(frameClock.frameDelta);
            return;
        }
        if (waits.clickableChoiceShown) return;
        // A line is fetched only after the previous one reported done. Skips at 2 are settled just
        // before the step, so that state lasts exactly until here.
        if (machine.args.lineDone) FetchScriptLine();
        modes.SettleFinishedSkips();
        StepScript();
    } catch (const ScriptException& e) {
        HandleScriptError(e);
    }
}

// Activates a fetched line. It then either outputs the line's text, handles a click wait, or
// executes the line's command.
void MainExecutive::StepScript()
{
    ActivatePendingLine();
    if (waits.choiceOpen) PlacePopupModels();
    CTextWin& t = textWindow;
    // A fast skip passes a page's click wait at once.
    if (modes.Skipping() && t.state.clickWait) {
        AdvanceOnClick();
        return;
    }
    if (!waits.choiceOpen && !modes.ScriptedSkip()) {
        const int32_t voice = VoiceActive();
        // StepTextOutput returning 0 marks the line done, so the next tick fetches the next line.
        if (t.StepTextOutput(compositor, windowHandle, position.currentLine, frameClock.frameDelta, voice) == 0) {
            machine.args.lineDone = 1;
        } else {
            if (!t.state.fitTestArmed) t.EnterClickWait();
            if (t.state.characterShown) {
                t.state.characterShown = 0;
                // Auto mode counts frame time only on frames that showed a character, with no
                // voice and no input-event wait.
                if (modes.AutoMode() && !voice && !waits.inputEventWait) modes.AddAutoClock(frameClock.frameDelta);
            }
        }
    }
    // While a click wait holds, these are checked in order: fast display, then a queued voice,
    // then auto mode's timer.
    if (t.state.clickWait) {
        if (t.fastSkip) return;
        if (PlayQueuedVoice()) return;
        // Auto mode ends the wait and clears a finished page, except in choice mode, where the
        // wait stays.
        if (TickAutoMode(frameClock.frameDelta) == 1) {
            if (engineMode == kModeChoice) return;
            t.state.clickWait = 0;
            if (t.state.pageEnd) OpClearTextPage();
            t.state.pageEnd = 0;
            return;
        }
        if (!VoiceStarted()) StepCurrentObjectTrack();
        if (GGClickableMap* page = t.currentButtonMap; page && page->hoverUpdateRequest) {
            page->hoverUpdateRequest = 0;
            compositor.UpdateClickableMapHover(page, archive, &motions.layerClipsRunning, -1, 1, waits.markedPageChoice,
                                               modes.AutoMode());
        }
        return;
    }
    // With no click wait, the current line's command code is read and executed.
    ExecuteCommand(machine.args.ReadCommandCode(position.currentLine));
}

// Reads the line at the script cursor into the pending line and moves the cursor on.
// ActivatePendingLine makes that line current in the next step.
void MainExecutive::FetchScriptLine()
{
    ScriptFile& file = archive.script;
    file.CurrentLine(position.pendingLine);
    // The file-end text ends a script. A call returns to its caller; at the top level the skips
    // end, script 0 is switched to and all locals are dropped.
    if (position.pendingLine.Equals(kFileEndText)) {
        if (!position.callStack.empty()) {
            // The caller keeps the locals its frame gave back.
            ReturnFromCall();
        } else {
            modes.EndFor(ReaderModes::End::ScriptEnd);
            SwitchScriptFile(0);
            scriptVariables.localVariables.clear();
            scriptVariables.localVariableCount = 0;
        }
    }
    // Cleared so that the old line's command cannot run again before the pending line is
    // activated.
    position.currentLine.Zero();
    ScriptLine passed;
    file.NextLine(passed);
}

void MainExecutive::ActivatePendingLine()
{
    // An empty pending line (length 0) leaves the current line in place.
    if (position.pendingLine.length == 0) return;
    position.currentLine = position.pendingLine;
    position.pendingLine.Zero();
    // Slots are replaced at activation, so the text shows the values the slots hold at that
    // moment.
    if (position.currentLine.IsText()) SubstituteNumberSlots(position.currentLine, scriptVariables.numberSlots);

    position.currentLineNumber = archive.script.Cursor();
    // The read-flag table is picked by script number. A number with no table makes the line count
    // as unread (0).
    ReadFlagTable* table =
        position.scriptNumber >= 0 && static_cast<size_t>(position.scriptNumber) < readMarks.readFlagTables.size()
            ? readMarks.readFlagTables[static_cast<size_t>(position.scriptNumber)].get()
            : nullptr;
    const int32_t read = table ? (*table)[position.currentLineNumber] : 0;
    machine.args.lineDone = 0;
    // A running fast skip goes on over a read line and may stop at an unread one.
    modes.PassLine(read == 1);
    readMarks.currentLineRead = read;
    readMarks.displayReadFlag = menuScript.inMenuScript == 1 ? 0 : read;
    if (modes.ScriptSkipAllowed()) readMarks.currentLineRead = 1;
    // A line run by a menu or button script counts as unread afterwards.
    if (table) (*table)[position.currentLineNumber] = menuScript.inMenuScript == 1 ? 0 : 1;
}

void MainExecutive::HideTextWindow()
{
    CTextWin& t = textWindow;
    if (!modes.ScriptedSkip() && t.windowPictureMode == 2) {
        OpEndPage();
        // The transition argument is read only on this path.
        const int32_t transition = ReadValueArg();
        GGClickableMap* page = t.currentButtonMap;
        // The page's own transition is saved and restored around the take-down and the transition
        // start.
        const int32_t savedTransition = page ? page->transition : 0;
        compositor.TakeDownClickableMap(page, archive, windowHandle, transition);
        if (transition != kNotGiven) StartTransition(transition);
        if (page) page->transition = savedTransition;
    }
    t.windowShown = 0;
}
