// The left click and the Enter key in play: the rest of a message shown at
// once while it is typed, and the page turned at a click wait.

#include "executive/MainExecutive.h"
#include "platform/window/Messages.h"

int MainExecutive::OnLeftClick(int32_t, int32_t)
{
    CTextWin& t = textWindow;
    if (scriptSkipAllowed || skipToChoiceFilter) return 0;
    if (clickJumpLine != -1) {
        JumpToLineIndex(clickJumpLine);
        clickJumpLine = -1;
        return 0;
    }
    if (compositor.transitionRunning) {
        StopSkip();
        return 0;
    }
    if (inputEventWait) JumpOnInputEvent(plat::WM_LBUTTONUP, -1);
    if (compositor.movingObjectsBlocking) {
        StopSkip();
        return 0;
    }
    if (!t.state.clickWait && t.windowShown && !sound.bgmFading) t.characterDelay = 0;
    if (!t.windowShown || !t.state.clickWait) {
        StopSkip();
        AdvanceOnClick();
        return 0;
    }
    // The window's buttons answer a click once its maps can be hit; a click
    // anywhere else turns the page.
    AdvanceOnClick();
    return 2;
}

void MainExecutive::AdvanceOnClick()
{
    CTextWin& t = textWindow;
    t.autoClock = 0;
    if (engineMode != kModePlay) return;
    if (sound.voiceSkipAtPageTurn == 1 && sound.voicePlaying) {
        sound.StopVoice();
        sound.SetBgmVolume(sound.bgmVolume);
    }
    ClearPageOnAdvance();
}

void MainExecutive::ClearPageOnAdvance()
{
    CTextWin& t = textWindow;
    if (!t.state.pageEnd || !t.state.clickWait) return;
    if (!skipping && !t.fastSkip) EndClickWait();
    OpClearTextPage();
    t.state.pageEnd = 0;
    t.state.clickWait = 0;
}
