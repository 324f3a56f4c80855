// The message-window commands: show and hide the window, new pages, click
// waits, the two layouts, the history pages, the font size of menu scripts
// and the save title; the device objects of the text, and the helpers that
// redraw the window and step its click-wait icon.

#include "archive/CAnimation.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/sys/Moments.h"

namespace {

constexpr int32_t kTextLayer = 50;

} // namespace

// Needs a scene with a device. The window's graphics are made at the compositor's screen size and
// redrawn, the transition targets are made at the same size, and only then are the page and any
// open choice drawn again onto them.
void MainExecutive::CreateWindowGraphics()
{
    if (!scene || !scene->Device()) return;
    const int32_t w = compositor.Screen().width, h = compositor.Screen().height;
    textWindow.CreateGraphics(w, h, compositor.LevelZeroDepth());
    RefreshTextWindow();
    compositor.RecreateTransitionTargets(w, h);
    ShowPageAgain();
}

void MainExecutive::ShowPageAgain()
{
    CTextWin& t = textWindow;
    // The page's text and an open choice went with the graphics that held
    // them (full screen on or off, a lost device): they are drawn again as
    // they stood, whatever the window's picture.
    if (t.historyBrowsing == 0 && !t.state.workingText.empty()) {
        t.ClearTextSurface();
        t.DrawMessage(compositor, windowHandle);
    }
    if (waits.choiceOpen) ReshowOpenChoice();
}

void MainExecutive::ReleaseWindowGraphics()
{
    // No text quad means no graphics were made, so there is nothing to release.
    if (!textWindow.textQuad) return;
    textWindow.TakeDownGraphics();
    if (scene) {
        scene->ClearScreenObjects();
        scene->DestroyScreenTarget();
        // The panel's frozen picture goes with the device's objects.
        if (engineMode == kModeHistoryPanel) screens.historyPanel.ReleaseBackdrop();
    }
}

// The message window's screen quad at the origin: drawn in the coming frame.
void MainExecutive::PlaceTextWindowQuad() { textWindow.PlaceScreenQuad(compositor.LevelZeroDepth()); }

void MainExecutive::RefreshTextWindow()
{
    CTextWin& t = textWindow;
    // A pending font size is applied first so the redraw below uses it.
    if (t.fontChangePending == 1) t.CreateTextFonts(windowHandle, t.pendingFontSize);
    // The window is redrawn only in picture mode 2, outside history browsing, and when it is shown
    // or a layout is remembered; the surface is cleared even when there is no text.
    if (t.windowPictureMode == 2 && t.historyBrowsing == 0 && (t.windowShown || t.state.rememberedLayout != -1)) {
        t.ClearTextSurface();
        if (!t.state.workingText.empty()) t.DrawMessage(compositor, windowHandle);
    }
}

void MainExecutive::ShowMessageFace(int readTransition)
{
    CTextWin& t = textWindow;
    // The transition operand is read only in picture mode 2 with readTransition set, and otherwise
    // stays unread; kNotGiven shows the map without starting a transition.
    if (t.windowPictureMode == 2 && readTransition) {
        const int32_t transition = ReadValueArg();
        ShowTextWindowMap(transition);
        if (transition != kNotGiven) StartTransition(transition);
    }
    TakeFontSelections();
}

void MainExecutive::ShowTextWindowMap(int32_t transition)
{
    CTextWin& t = textWindow;
    // The map is shown, brought in line with auto mode and the shown flag, and then given the
    // window's alpha.
    compositor.ShowClickableMap(t.currentButtonMap, archive, &motions.layerClipsRunning, windowHandle, transition, 0);
    compositor.UpdateClickableMap(t.currentButtonMap, archive, modes.AutoMode(), t.windowShown);
    if (t.currentButtonMap) {
        t.currentButtonMap->alpha = t.windowAlpha;
        compositor.ApplyClickableMapAlpha(t.currentButtonMap, 0);
    }
    t.windowShown = 1;
}

void MainExecutive::TakeFontSelections()
{
    CTextWin& t = textWindow;
    const std::array<int32_t, 3> chosen{playerSettings.pageSettingA, playerSettings.pageSettingB, playerSettings.pageSettingC};
    // A first face of -1 means nothing was chosen; unchanged faces keep the current fonts and
    // glyph caches.
    if (chosen == t.faceIndex || playerSettings.pageSettingA == -1) return;
    t.faceIndex = chosen;
    // Glyphs of the old faces must not be blended any more.
    t.FreeGlyphCaches();
    t.CreateTextFonts(windowHandle, t.textSize);
}

int32_t MainExecutive::TextSpeedMenuItem()
{
    // 0 means unset: the item falls back to 0x800D and that value is stored.
    if (playerSettings.textSpeedMenuId == 0) playerSettings.textSpeedMenuId = 0x800D;
    return playerSettings.textSpeedMenuId;
}

void MainExecutive::SetTextSpeedFromMenu(int32_t menuId)
{
    CTextWin& t = textWindow;
    // For example, 0x8009 sets both delays to 10 with instant text off, and 0x800B sets them to 0
    // with instant text on; an unknown id changes nothing.
    switch (menuId) {
    case 0x8008: t.configuredCharacterDelay = t.characterDelay = 50; t.instantText = 0; break;
    case 0x8009: t.configuredCharacterDelay = t.characterDelay = 10; t.instantText = 0; break;
    case 0x800B: t.configuredCharacterDelay = t.characterDelay = 0; t.instantText = 1; break;
    case 0x800D: t.configuredCharacterDelay = t.characterDelay = 0; t.instantText = 0; break;
    default: break;
    }
}

void MainExecutive::ClearWaitIconFlag(CAnimation* icon)
{
    if (icon && icon->placed == 1) icon->placed = 0;
}

void MainExecutive::StepCurrentObjectTrack()
{
    // The wait icon moves only while its restart flag is 1 and the icon exists.
    if (textWindow.state.waitIconRestart == 1 && textWindow.waitIcon) StepObjectTrack(*textWindow.waitIcon);
}

void MainExecutive::StepObjectTrack(CAnimation& animation)
{
    // When Step reports a change, the animation's picture is shown and the animation is marked
    // placed; a placed animation is moved to its position every frame.
    if (animation.Step(frameClock.frameDelta)) {
        if (animation.display) animation.display->ShowPicture(animation.pictureId);
        animation.placed = 1;
    }
    if (animation.placed && animation.display) animation.display->MoveTo(animation.x, animation.y, animation.depth);
}

// --- Commands -------------------------------------------------------------

void MainExecutive::OpShowTextWindow()
{
    CTextWin& t = textWindow;
    // The window's faces are copied into the player's settings first, so the TakeFontSelections
    // call inside ShowMessageFace finds them equal and keeps the fonts.
    playerSettings.pageSettingA = t.faceIndex[0];
    playerSettings.pageSettingB = t.faceIndex[1];
    playerSettings.pageSettingC = t.faceIndex[2];
    t.FileScreenQuads();
    t.windowShown = 1;
    // During a scripted skip the face is not shown and the transition operand is not read.
    if (!modes.ScriptedSkip()) ShowMessageFace(1);
}

void MainExecutive::OpClearTextPage()
{
    CTextWin& t = textWindow;
    // The new page is started before it is pushed to the backlog, and voiceStarted is cleared for
    // the new page.
    t.NewTextPage();
    t.PushPageToBacklog();
    sound.voiceStarted = 0;
    if (t.windowShown && !modes.ScriptedSkip()) ShowMessageFace(0);
    t.ClearTextSurface();
}

void MainExecutive::OpHideTextWindow()
{
    if (!textWindow.windowShown) return;
    textWindow.windowShown = 0;
    HideTextWindow();
}

void MainExecutive::OpHistoryPageBack() { ShowHistoryPage(textWindow.HistoryBack()); }
void MainExecutive::OpHistoryPageForward() { ShowHistoryPage(textWindow.HistoryForward()); }

void MainExecutive::ShowHistoryPage(int moved)
{
    // 0 means the history could not move, so nothing changes and browsing is not entered.
    if (!moved) return;
    textWindow.historyBrowsing = 1;
    textWindow.RefreshBacklogPage();
}

void MainExecutive::OpWaitIconRestartOff() { textWindow.state.waitIconRestart = 0; }
void MainExecutive::OpWaitIconRestartOn() { textWindow.state.waitIconRestart = 1; }

void MainExecutive::OpSuspendFontSize()
{
    CTextWin& t = textWindow;
    // A pending font size is put aside: the fonts go back to textSize, and fontRestorePending
    // records this for OpResumeFontSize, which recreates them at pendingFontSize.
    if (t.fontChangePending == 1) {
        t.fontChangePending = 0;
        t.CreateTextFonts(windowHandle, t.textSize);
        t.fontRestorePending = 1;
    }
    t.SaveTextState();
}

void MainExecutive::OpRefreshTextWindow() { RefreshTextWindow(); }

void MainExecutive::OpResumeFontSize()
{
    CTextWin& t = textWindow;
    if (t.fontRestorePending == 1) {
        t.fontChangePending = 1;
        t.CreateTextFonts(windowHandle, t.pendingFontSize);
        t.fontRestorePending = 0;
        ShowMessageFace(0);
    }
    t.RestoreTextState();
    RefreshTextWindow();
}

void MainExecutive::OpSetTitleLine()
{
    const std::string& field = ReadStringArg("");
    // The field holds its four length bytes, then the text scrambled with
    // the length's low byte.
    const auto key = static_cast<uint8_t>(field.empty() ? 0 : field[0]);
    // A first byte of 0, or an empty field, clears the title and reads no further.
    if (key == 0) {
        saving.saveTitle.clear();
        return;
    }
    // Up to key bytes after the four-byte head are XORed with key and appended, stopping at the
    // field's end: a 6-byte field whose first byte is 5 appends 2 characters.
    for (size_t i = 0; i < key && 4 + i < field.size(); ++i)
        saving.saveTitle.push_back(static_cast<char>(static_cast<uint8_t>(field[4 + i]) ^ key));
}

void MainExecutive::OpIgnoreString() { ReadStringArg(""); }

void MainExecutive::OpNewPageKeepFace()
{
    CTextWin& t = textWindow;
    t.NewTextPage();
    // On top of NewTextPage, pageEnd and the working text are cleared, and the face is shown
    // without reading a transition.
    t.state.pageEnd = 0;
    t.state.workingText.clear();
    ShowMessageFace(0);
}

void MainExecutive::OpWaitClick()
{
    CTextWin& t = textWindow;
    // SkipToUnread 0 gives a normal click wait, none for a page without lines, and resets the
    // character delay to the configured one. With 1, the skip finishes when the display-read flag
    // is 0 outside a menu script, and the page is cleared otherwise. Any other value clears the
    // page.
    if (modes.SkipToUnread() == 0) {
        if (t.state.pageLines == 0) return;
        t.state.clickWait = 1;
        t.state.pageEnd = 1;
        archive.ReleaseScratch();
        plat::sys::NoteMoment("page-wait");
        if (t.characterDelay != t.configuredCharacterDelay) t.characterDelay = t.configuredCharacterDelay;
    } else if (modes.SkipToUnread() == 1) {
        if (readMarks.displayReadFlag == 0 && menuScript.inMenuScript == 0)
            modes.FinishSkip();
        else
            OpClearTextPage();
    } else {
        OpClearTextPage();
    }
}

void MainExecutive::OpWaitClickKeepPage()
{
    CTextWin& t = textWindow;
    // There is no wait for a page without lines; the page stays, and its end flag is not set.
    if (t.state.pageLines == 0) return;
    t.state.clickWait = 1;
    t.characterDelay = t.configuredCharacterDelay;
}

void MainExecutive::OpQuit()
{
    if (windowHandle) windowHandle->PostMessage(plat::WM_CLOSE);
}

void MainExecutive::OpenTextWindowWithLayout(int32_t layout)
{
    CTextWin& t = textWindow;
    // A shown window's map is taken down before the layout changes; a hidden window is initialized
    // and its faces are copied into the settings so TakeFontSelections keeps them.
    if (t.windowShown) {
        compositor.TakeDownClickableMap(t.currentButtonMap, archive, windowHandle, kNotGiven);
    } else {
        t.Initialize(compositor, windowHandle, archive, scene.get());
        playerSettings.pageSettingA = t.faceIndex[0];
        playerSettings.pageSettingB = t.faceIndex[1];
        playerSettings.pageSettingC = t.faceIndex[2];
    }
    TakeFontSelections();
    if (layout == 1) {
        t.UseSecondLayout();
    } else {
        t.UseFirstLayout();
    }
    pageText.textMode = layout;
    // The transition operand is read after the layout is set; kNotGiven starts no transition.
    const int32_t transition = ReadValueArg();
    compositor.ShowClickableMap(t.currentButtonMap, archive, &motions.layerClipsRunning, windowHandle, transition, 0);
    compositor.UpdateClickableMap(t.currentButtonMap, archive, modes.AutoMode(), t.windowShown);
    t.windowShown = 1;
    if (transition != kNotGiven) StartTransition(transition);
}

void MainExecutive::OpOpenTextWindowA() { OpenTextWindowWithLayout(1); }
void MainExecutive::OpOpenTextWindowB() { OpenTextWindowWithLayout(0); }

void MainExecutive::OpTextModeOn()
{
    // The layout in use is remembered so OpTextModeRestore can go back to it.
    textWindow.state.rememberedLayout = textWindow.state.layout;
    textWindow.UseSecondLayout();
    pageText.textMode = 1;
}

void MainExecutive::OpTextModeOff()
{
    textWindow.state.rememberedLayout = textWindow.state.layout;
    textWindow.UseFirstLayout();
    pageText.textMode = 0;
}

void MainExecutive::OpTextModeRestore()
{
    TextState& s = textWindow.state;
    // -1 means nothing is remembered. A remembered layout other than 0 or 1 is stored, but no
    // layout is applied; the memory is then cleared so a second restore does nothing.
    if (s.rememberedLayout == -1) return;
    s.layout = s.rememberedLayout;
    if (s.layout == 0) {
        textWindow.UseFirstLayout();
        pageText.textMode = 0;
    } else if (s.layout == 1) {
        textWindow.UseSecondLayout();
        pageText.textMode = 1;
    }
    s.rememberedLayout = -1;
}
