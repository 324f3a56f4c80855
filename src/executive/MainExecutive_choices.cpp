// The reader's choices: the commands that open a choice window, give its
// items their values, wait for the answer and build the popups; the answer
// and the cancel; the selection pages shown as clickable maps; the
// suspension of an open choice or page while a menu script runs, and its
// return.

#include <algorithm>

#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"
#include "platform/window/Window.h"

namespace {

// The gap between stacked selectpop items, and the offset of their hit strips.
constexpr int32_t kItemGap = 10;

GGClickableMap* PageAt(const std::vector<std::unique_ptr<GGClickableMap>>& pages, int32_t n)
{
    // Null for a negative or too large index, which callers treat as no page.
    return n >= 0 && static_cast<size_t>(n) < pages.size() ? pages[static_cast<size_t>(n)].get() : nullptr;
}

} // namespace

// --- Opening, items and waiting ----------------------------------------------

void MainExecutive::OpenChoice(int32_t kind, int32_t resultMode, Opcode opcode)
{
    CTextWin& t = textWindow;
    const bool popup =
        opcode == Opcode::OpenPopupKind3 || opcode == Opcode::OpenPopupKind3Alt || opcode == Opcode::OpenPopupKind3Ex;
    // Nothing may interrupt the collection of a popup's items.
    if (popup) OpSkipOn();
    waits.choiceOpen = 1;
    modes.EndFilteredSkip();
    // Only kinds 1 and 2 clear the text page; kinds 3 and 4 read a box position and a size step.
    if (kind == 1 || kind == 2) OpClearTextPage();
    t.state.choiceKind = kind;
    CSelectWin* window = t.ActiveChoiceWindow();
    window->resultMode = resultMode;
    if (kind >= 3) {
        int32_t x = ReadIntArg("");
        int32_t y = ReadIntArg("");
        const int32_t step = ReadIntArg("");
        // The size is computed in unsigned arithmetic, so it wraps rather than overflows: textSize
        // 20 with step 2 gives 40. An absent step keeps textSize.
        window->sizeValue = step == kNotGiven ? t.textSize
                                              : static_cast<int32_t>(static_cast<uint32_t>(t.textSize) +
                                                                     10u * static_cast<uint32_t>(step));
        if (kind == 3) {
            PopupWindow& p = t.popupWindow;
            // With x and y both absent, the box is centred later by BuildPopupWindow, which
            // replaces the zeros written here.
            p.autoPosition = x == kNotGiven && y == kNotGiven ? 1 : 0;
            if (p.autoPosition) x = y = 0;
            p.boxX = x;
            p.boxY = y;
        } else {
            t.selectpopWindow.boxX = x;
            t.selectpopWindow.boxY = y;
        }
        if (opcode == Opcode::OpenPopupKind3Ex) t.hoveredChoice = ReadIntArg("");
    }
    EndClickWait();
    t.state.waitIconRestart = 0;
}

// resultMode 1 stores the answer in a variable, and 2 jumps to the answer as a line index, as
// AnswerChoice does.
void MainExecutive::OpOpenChoiceKind1() { OpenChoice(1, 1, Opcode::OpenChoiceKind1); }
void MainExecutive::OpOpenChoiceKind2() { OpenChoice(2, 2, Opcode::OpenChoiceKind2); }
void MainExecutive::OpOpenPopupKind3() { OpenChoice(3, 1, Opcode::OpenPopupKind3); }
void MainExecutive::OpOpenPopupKind3Alt() { OpenChoice(3, 2, Opcode::OpenPopupKind3Alt); }
void MainExecutive::OpOpenPopupKind3Ex() { OpenChoice(3, 1, Opcode::OpenPopupKind3Ex); }
void MainExecutive::OpOpenPopupKind4() { OpenChoice(4, 1, Opcode::OpenPopupKind4); }

namespace {

void PendItem(CSelectWin& window, int32_t value)
{
    // Only the value and its flag are stored; no item is added in this method.
    window.pendingValue = value;
    window.newItemPending = 1;
}

} // namespace

void MainExecutive::OpSetChoiceParam() { PendItem(textWindow.choiceWindow, ReadIntArg("")); }
void MainExecutive::OpSetPopupKind3Param() { PendItem(textWindow.popupWindow, ReadIntArg("")); }
void MainExecutive::OpSetPopupKind4Param() { PendItem(textWindow.selectpopWindow, ReadIntArg("")); }

void MainExecutive::OpSetPopupKind3ParamFromValue()
{
    const int32_t value = ReadIntArg("");
    // The second argument is read only to move past it; its value is dropped.
    ReadIntOrVariableArg("");
    PendItem(textWindow.popupWindow, value);
}

void MainExecutive::OpSetPopupKind3Param2()
{
    PopupWindow& p = textWindow.popupWindow;
    // A cancel value of -1 makes CancelChoice act as a right click instead of answering.
    p.cancelValue = ReadIntArg("");
    p.newItemPending = 1;
}

void MainExecutive::OpWaitChoiceToVariable()
{
    textWindow.choiceWindow.resultVariable = ReadVariableArg("");
    OpWaitChoice();
}

void MainExecutive::OpWaitChoice()
{
    CTextWin& t = textWindow;
    t.hoveredChoice = ReadIntArg("");
    // A choice without items has nothing to wait for: the script goes on.
    if (t.choiceWindow.items.empty()) {
        waits.choiceOpen = 0;
        engineMode = kModePlay;
        return;
    }
    // Choice mode and the click wait hold until AnswerChoice sets play mode and clears the wait.
    engineMode = kModeChoice;
    modes.EndFor(ReaderModes::End::Choice);
    RedrawTextWindow();
    // The script waits for the answer, as it does for the popups.
    t.state.clickWait = 1;
}

void MainExecutive::WaitOnPopupToVariable(int32_t& resultVariable)
{
    // resultVariable is the window's own field, passed by reference.
    resultVariable = ReadVariableArg("");
    textWindow.hoveredChoice = ReadIntArg("");
    engineMode = kModeChoice;
    modes.EndFor(ReaderModes::End::Choice);
}

void MainExecutive::OpWaitPopupKind3ToVariable()
{
    WaitOnPopupToVariable(textWindow.popupWindow.resultVariable);
    BuildPopupWindow();
    // OpenChoice switched skip on for these popups while their items were read; it ends once the
    // popup is built.
    OpSkipOff();
}

void MainExecutive::OpWaitPopupKind3()
{
    textWindow.hoveredChoice = ReadIntArg("");
    engineMode = kModeChoice;
    modes.EndFor(ReaderModes::End::Choice);
    BuildPopupWindow();
    OpSkipOff();
}

void MainExecutive::OpWaitPopupKind3VariableOnly()
{
    textWindow.popupWindow.resultVariable = ReadVariableArg("");
    engineMode = kModeChoice;
    modes.EndFor(ReaderModes::End::Choice);
    BuildPopupWindow();
    OpSkipOff();
}

void MainExecutive::OpWaitPopupKind4ToVariable()
{
    WaitOnPopupToVariable(textWindow.selectpopWindow.resultVariable);
    // Kind 4 was not opened with skip on, so none is switched off here.
    BuildSelectpopWindow();
}

void MainExecutive::RedrawTextWindow()
{
    // Kind 4 draws its stacked items; kinds 1 to 3 share DrawChoices.
    if (textWindow.state.choiceKind == 4) textWindow.DrawSelectpopChoices();
    else textWindow.DrawChoices();
}

// --- The popups --------------------------------------------------------------

void MainExecutive::BuildPopupWindow()
{
    CTextWin& t = textWindow;
    PopupWindow& p = t.popupWindow;
    // An empty popup closes the choice, but the box is still built and the click wait is set.
    if (p.items.empty()) {
        waits.choiceOpen = 0;
        engineMode = kModePlay;
    }
    const int32_t lines = p.ComputeBoxSize(t.fontSizeMinusOne, t.fontSize);
    const int32_t w = p.framePicture ? p.framePicture->width : 0;
    const int32_t h = p.framePicture ? p.framePicture->height : 0;
    if (p.autoPosition) {
        // The box is centred on the screen: a 400 by 300 frame on an 800 by 600 screen puts the
        // text at 200, 150. With 4 lines, the spacing is 300 / 6 = 50.
        p.textX = (compositor.Screen().width - w) / 2;
        p.textY = (compositor.Screen().height - h) / 2;
        p.boxX = p.textX - t.fontSizeMinusOne;
        p.boxY = p.textY - t.fontSize;
        p.boxRight = p.textX + w;
        p.boxBottom = p.textY + h;
        p.itemSpacing = h / (lines + 2);
    }
    // The texture and quad are made once, only with a scene and a frame picture; the quad is filed
    // again on every build.
    if (!p.frameQuad && scene && p.framePicture) {
        p.frameTexture.reset(compositor.NewTextureOf(*p.framePicture));
        p.frameQuad = compositor.NewPopupQuad(p.frameTexture.get());
    }
    compositor.FilePopupQuad(p.frameQuad.get());
    RedrawTextWindow();
    t.state.clickWait = 1;
    t.state.waitIconRestart = 0;
}

void MainExecutive::BuildSelectpopWindow()
{
    CTextWin& t = textWindow;
    SelectpopWindow& s = t.selectpopWindow;
    CDraw& c = compositor;
    // Running layer motions end at once at their targets.
    for (int32_t index : c.MovingLayers()) {
        LayerRecord* layer = c.Layer(index);
        if (!layer) continue;
        LayerMotion& m = layer->motion;
        m.moving = 0;
        m.currentX = static_cast<float>(m.toX);
        m.currentY = static_cast<float>(m.toY);
        layer->shown = 1;
        layer->keyChanged = 0;
        // Each layer is redrawn at its target with the level of its current key.
        const int32_t level = layer->LevelOf(layer->key);
        compositor.FitLayerQuad(*layer, level);
        SpritePlacement placed;
        c.PlaceSprite(placed, &archive, layer->GetCurrentImageId(1), m.toX, m.toY, level, layer->id, 1, -1, -1);
    }
    c.StopMovingObjects();

    if (s.items.empty()) {
        waits.choiceOpen = 0;
        engineMode = kModePlay;
    }
    // The window is initialised again, and its three face indices are copied to the player
    // settings.
    t.Initialize(compositor, windowHandle, archive, scene.get());
    playerSettings.pageSettingA = t.faceIndex[0];
    playerSettings.pageSettingB = t.faceIndex[1];
    playerSettings.pageSettingC = t.faceIndex[2];

    const auto count = static_cast<int32_t>(s.items.size());
    // Both pictures load on every build; a failed load leaves a null picture and a zero-sized
    // item.
    s.picture2 = archive.LoadPicture(s.pictureId2, 0, 0) ? archive.GetPicture(s.pictureId2) : nullptr;
    s.picture1 = archive.LoadPicture(s.pictureId1, 0, 0) ? archive.GetPicture(s.pictureId1) : nullptr;
    const int32_t w = s.picture1 ? s.picture1->width : 0, h = s.picture1 ? s.picture1->height : 0;
    // The column is centred on the game's own screen, which is the scene's
    // space whatever the game's size.
    const int32_t x0 = (compositor.Screen().width - w) / 2;
    // With a 40-high item, 3 items and a 600-high screen, pitch is 50 and y0 = (600 - 150) / 2 -
    // 80 = 145. A negative result becomes 0.
    const int32_t y0 = std::max<int32_t>((compositor.Screen().height - (h + kItemGap) * count) / 2 - 80, 0);
    const int32_t pitch = h + kItemGap;
    t.choiceHitRegion.Clear();
    if (scene) {
        // Textures are made once and kept; the item quads are rebuilt each time, after the old
        // ones are unfiled.
        if (!s.normalTexture && s.picture1) s.normalTexture.reset(c.NewTextureOf(*s.picture1));
        if (!s.highlightTexture && s.picture2) s.highlightTexture.reset(c.NewTextureOf(*s.picture2));
    }
    for (const auto& quad : s.itemQuads) c.UnfileQuad(quad.get());
    s.itemQuads.clear();
    if (scene && s.normalTexture) {
        for (int32_t k = 0; k < count; ++k) {
            std::unique_ptr<ModelObj> quad = c.NewPopupQuad(s.normalTexture.get());
            // A quad that fails is skipped, so itemQuads may be shorter than the item count.
            if (!quad) continue;
            quad->AddTexture(s.highlightTexture.get());
            c.FilePopupQuad(quad.get());
            s.itemQuads.push_back(std::move(quad));
        }
    }
    s.originX = x0;
    s.originY = y0;
    s.textX = x0;
    // The text sits a tenth of the height difference above the picture: h 40 with fontSize 20
    // raises it by 2.
    s.textY = y0 - (h - t.fontSize) / 10;
    s.firstRight = x0 + w;
    s.firstBottom = y0 + h;
    s.itemSpacing = pitch;
    RedrawTextWindow();
    s.positions.clear();
    // One strip an item, the highlight picture's size at the bottom of its
    // pitch, moved to the column's origin.
    const CPicture none;
    std::vector<plat::Rect> strips;
    AddStripsToRegion(0, count * pitch, count, 0, s.picture2 ? *s.picture2 : none, 0, strips);
    for (const plat::Rect& r : strips) {
        // Hit rectangles and model positions share the same top-left, lifted by kItemGap, so
        // PlacePopupModels puts each item where it is hit.
        const int32_t left = r.left + x0, top = r.top + y0 - kItemGap;
        t.choiceHitRegion.Add(left, top, r.right + x0, r.bottom + y0 - kItemGap);
        s.positions.emplace_back(left, top);
    }
    s.itemCount = count;
    s.built = 1;
    t.state.clickWait = 1;
    t.state.waitIconRestart = 0;
}

void MainExecutive::PlacePopupModels()
{
    const PopupWindow& p = textWindow.popupWindow;
    // Only a popup answering into a variable places its frame. Item quads and positions are paired
    // up to the shorter list.
    if (p.resultMode == 1 && p.frameQuad) compositor.PlacePopupQuad(*p.frameQuad, p.boxX, p.boxY);
    const SelectpopWindow& s = textWindow.selectpopWindow;
    for (size_t i = 0; i < s.itemQuads.size() && i < s.positions.size(); ++i)
        compositor.PlacePopupQuad(*s.itemQuads[i], s.positions[i].first, s.positions[i].second);
}

void MainExecutive::ReleaseChoiceObjects()
{
    PopupWindow& p = textWindow.popupWindow;
    // Quads are unfiled before the images they use are released.
    compositor.UnfileQuad(p.frameQuad.get());
    SelectpopWindow& s = textWindow.selectpopWindow;
    for (const auto& quad : s.itemQuads) compositor.UnfileQuad(quad.get());
    p.ReleaseImages();
    s.ReleaseImages();
}

// --- Answer and cancel -------------------------------------------------------

void MainExecutive::AnswerChoice(CSelectWin& w, int32_t value, bool byKey)
{
    CTextWin& t = textWindow;
    t.ClearHoverIndex();
    // Any other resultMode neither sets a variable nor jumps.
    if (w.resultMode == 1) SetVariable(w.resultVariable, value);
    else if (w.resultMode == 2) JumpToLineIndex(value);
    // The popups' objects go with the choice, whichever way it answers.
    ReleaseChoiceObjects();
    // The full screen is marked dirty before the text surface is cleared.
    t.dirtyRect = plat::Rect{0, 0, compositor.Screen().width, compositor.Screen().height};
    t.ClearTextSurface();
    const int32_t kind = t.state.choiceKind;
    if (kind == 3) t.popupWindow.sizeComputed = 0;
    // The message window is redrawn for kind 4, and for kind 3 only when answered by key.
    if (kind == 4 || (byKey && kind == 3)) RedrawMessageWindow(clickables.clickablePlacement, 1);
    w.resultMode = 0;
    engineMode = kModePlay;
    waits.choiceOpen = 0;
    w.Reset();
    // A keyed answer during a click wait records the click as clicked before the wait is cleared.
    if (byKey && t.state.clickWait) t.state.clicked = 1;
    t.state.clickWait = 0;
    OpClearTextPage();
    t.state.pageEnd = 0;
    OpWaitIconRestartOn();
}

void MainExecutive::CancelChoice(int32_t, int32_t)
{
    // Ignored while a window button's menu script holds the input lock or a wait state runs.
    if (menuScript.menuInputLocked || waits.waitStateActive) return;
    if (waits.choiceOpen) {
        if (CSelectWin* w = textWindow.ActiveChoiceWindow()) {
            // Without a cancel value, the right-click handling takes over.
            if (w->cancelValue == -1) OnRightClick();
            else AnswerChoice(*w, w->cancelValue, false);
        }
    }
    GGClickableMap* page = clickables.currentClickablePage;
    // An open page is cancelled only when no transition runs and it has a cancel value.
    if (waits.clickableChoiceShown && !compositor.TransitionRunning() && page && page->cancelValue != -1) {
        SetVariable(page->resultVariable, page->cancelValue);
        EndPageChoice(*page);
    }
}

void MainExecutive::EndPageChoice(GGClickableMap& page)
{
    page.ClosePage();
    engineMode = kModePlay;
    waits.clickableChoiceShown = 0;
    page.shown = 0;
    clickables.currentClickablePage = nullptr;
    // The next page reacts to every button again.
    waits.markedPageChoice = 0;
}

// --- Selection pages ---------------------------------------------------------

void MainExecutive::OpenSelectionPage(int32_t n, int32_t result, int32_t transition, bool valueForm)
{
    GGClickableMap* page = PageAt(clickables.clickablePages, n);
    if (!page) return;
    // A page is a choice: every skip ends at it.
    modes.EndFor(ReaderModes::End::Choice);
    CTextWin& t = textWindow;
    clickables.currentClickablePage = page;
    page->resultVariable = result;
    page->transition = transition;
    // The value form loads the key picture again every time.
    if (page->hitPictureEntry != -1 && (valueForm || !page->hitPicture)) archive.LoadPictureEntry(*page);
    waits.clickableChoiceShown = 1;
    page->shown = 1;
    // The page takes the message window's alpha when the window is shown.
    if (t.windowShown) page->alpha = t.windowAlpha;
    // The value form turns markedPageChoice on for ShowClickableMap; EndPageChoice turns it off.
    if (valueForm) waits.markedPageChoice = 1;
    compositor.ShowClickableMap(page, archive, &motions.layerClipsRunning, windowHandle, transition, waits.markedPageChoice);
    // The transition starts only when one is given and either the value form or a captured source
    // allows it.
    if (transition != kNotGiven && (valueForm || compositor.SourceCaptured())) StartTransition(transition);
    engineMode = kModeChoice;
    if (!valueForm && t.historyBrowsing) t.quadPlacement = 1;
}

void MainExecutive::OpOpenSelectionWindow()
{
    // n and result are read into locals first, so the arguments are read in script order and the
    // transition last.
    const int32_t n = ReadIntArg("");
    const int32_t result = ReadVariableArg("");
    OpenSelectionPage(n, result, ReadIntArg(""), false);
}

void MainExecutive::OpOpenSelectionWindowValue()
{
    const int32_t n = ReadIntArg("");
    // The value form takes the result as a plain integer, where OpOpenSelectionWindow takes a
    // variable.
    const int32_t result = ReadIntArg("");
    OpenSelectionPage(n, result, ReadIntArg(""), true);
}

void MainExecutive::OpMarkSelectionItem()
{
    const int32_t n = ReadIntArg("");
    const int32_t item = ReadIntArg("");
    GGClickableMap* page = PageAt(clickables.clickablePages, n);
    // item is 1-based: 1 marks buttons[0], and 0 or a value past the last button is ignored.
    if (!page || item < 1 || static_cast<size_t>(item) > page->buttons.size()) return;
    page->buttons[static_cast<size_t>(item - 1)].mark = 1;
}

void MainExecutive::OpShowSelectionWindow()
{
    const int32_t n = ReadIntArg("");
    const int32_t transition = ReadIntArg("");
    GGClickableMap* page = PageAt(clickables.clickablePages, n);
    if (!page) return;
    clickables.currentClickablePage = page;
    page->transition = transition;
    // The page becomes current, is taken down with the transition and then closed; the transition
    // starts only when one is given.
    compositor.TakeDownClickableMap(page, archive, windowHandle, transition);
    if (transition != kNotGiven) StartTransition(transition);
    page->ClosePage();
}

void MainExecutive::OpCloseSelectionWindow()
{
    std::vector<int32_t> placed;
    for (int32_t id : clickables.buttonGroup.allPictureIds) {
        if (const SpritePlacement* p =
                compositor.FindSpriteIf([id](const SpritePlacement& s) { return s.pictureId == id; })) {
            // The placement is copied because RedrawMessageWindow removes the very sprite p points
            // to.
            const SpritePlacement copy = *p;
            RedrawMessageWindow(copy, 1);
            placed.push_back(id);
        }
    }
    // Pictures are released after the loop, only for the ids that had a sprite.
    for (int32_t id : placed) archive.ReleasePicture(id);
    clickables.buttonGroup.Clear();
    waits.clickableChoiceShown = 0;
}

int32_t MainExecutive::RedrawMessageWindow(const SpritePlacement& placement, int redraw)
{
    // Returns -1 without a picture, and RemoveSprite's result otherwise. With redraw, the face, a
    // pending font change and the backlog page are refreshed.
    if (!placement.picture) return -1;
    const int32_t removed = compositor.RemoveSprite(placement);
    if (redraw) {
        ShowMessageFace(0);
        CTextWin& t = textWindow;
        if (t.fontChangePending == 1) t.CreateTextFonts(windowHandle, t.pendingFontSize);
        t.RefreshBacklogPage();
    }
    return removed;
}

// --- Suspension --------------------------------------------------------------

int MainExecutive::SuspendPopup()
{
    CTextWin& t = textWindow;
    // An open choice is saved whole: the hover index, the three windows and the kind. The method
    // returns 1 when it suspended a choice or a page, and 0 when nothing was open.
    if (waits.choiceOpen) {
        suspendedChoice.savedColourSelector = t.hoveredChoice;
        suspendedChoice.choiceBackup.CopyFrom(t.choiceWindow);
        suspendedChoice.popupBackup.CopyFrom(t.popupWindow);
        suspendedChoice.selectpopBackup.CopyFrom(t.selectpopWindow);
        suspendedChoice.suspendedKind = t.state.choiceKind;
        suspendedChoice.popupSuspendState = 1;
        waits.choiceOpen = 0;
        engineMode = kModePlay;
        RedrawMessageWindow(clickables.clickablePlacement, 1);
        // Item quads come off the screen and the windows are reset, so the menu script starts with
        // no choice showing.
        for (const auto& quad : t.selectpopWindow.itemQuads) compositor.UnfileQuad(quad.get());
        t.dirtyRect = plat::Rect{0, 0, compositor.Screen().width, compositor.Screen().height};
        t.ClearTextSurface();
        t.choiceWindow.Reset();
        t.popupWindow.Reset();
        t.selectpopWindow.Reset();
        t.popupWindow.sizeComputed = 0;
        t.selectpopWindow.built = 0;
        // A pending click wait is kept as clicked; OpReturnFromMenuScript turns it back into a
        // wait.
        if (t.state.clickWait) t.state.clicked = 1;
        t.state.clickWait = 0;
        return 1;
    }
    if (GGClickableMap* page = clickables.currentClickablePage; waits.clickableChoiceShown && page) {
        // Only the page's index is saved; ResumePopup finds the page again through it.
        suspendedChoice.suspendedMode = page->pageIndex;
        suspendedChoice.popupSuspended = 1;
        if (t.windowShown) page->alpha = t.windowAlpha;
        if (t.state.clickWait) t.state.clicked = 1;
        t.state.clickWait = 0;
        return 1;
    }
    return 0;
}

void MainExecutive::ReshowOpenChoice()
{
    CTextWin& t = textWindow;
    const int32_t kind = t.state.choiceKind;
    // Kinds 3 and 4 are rebuilt, which redraws them; the other kinds are only redrawn.
    if (CSelectWin* w = t.ActiveChoiceWindow()) w->redraw = 1;
    // The box is measured again: its spacing may have gone with a reset.
    if (kind == 3) t.popupWindow.sizeComputed = 0;
    if (kind == 3) BuildPopupWindow();
    else if (kind == 4) BuildSelectpopWindow();
    else RedrawTextWindow();
}

void MainExecutive::ResumePopup()
{
    CTextWin& t = textWindow;
    menuScript.inMenuScript = 0;
    // The choice window always comes back; the popup and selectpop backups come back only for
    // their own kind.
    if (suspendedChoice.popupSuspendState) {
        t.state.choiceKind = suspendedChoice.suspendedKind;
        t.hoveredChoice = suspendedChoice.savedColourSelector;
        t.choiceWindow.CopyFrom(suspendedChoice.choiceBackup);
        if (suspendedChoice.suspendedKind == 3) t.popupWindow.CopyFrom(suspendedChoice.popupBackup);
        if (suspendedChoice.suspendedKind == 4) t.selectpopWindow.CopyFrom(suspendedChoice.selectpopBackup);
        suspendedChoice.popupSuspendState = 0;
        // With the history panel open, the choice is not shown: the panel returns to choice mode,
        // and LeavePanelAndReshowPopup reshows it.
        if (engineMode == kModeHistoryPanel) {
            screens.historyPanel.SetReturnMode(kModeChoice);
        } else {
            waits.choiceOpen = 1;
            engineMode = kModeChoice;
            RefreshTextWindow();
            ReshowOpenChoice();
            t.state.clickWait = 1;
        }
    }
    if (suspendedChoice.popupSuspended) {
        // An index no longer in range leaves the current page as it is, yet the flag is still
        // cleared.
        if (GGClickableMap* page = PageAt(clickables.clickablePages, suspendedChoice.suspendedMode))
            clickables.currentClickablePage = page;
        suspendedChoice.popupSuspended = 0;
    }
}

void MainExecutive::LeavePanelAndReshowPopup()
{
    CTextWin& t = textWindow;
    // Movies resume for any mode; the choice is reshown only when the panel was returning to it.
    engineMode = screens.historyPanel.ReturnMode();
    SetCachedMoviesRunning(archive, 1);
    if (engineMode != kModeChoice) return;
    waits.choiceOpen = 1;
    RefreshTextWindow();
    ReshowOpenChoice();
    t.state.clickWait = 1;
}

void MainExecutive::OpAskReturnToTitle()
{
    if (!windowHandle) return;
    // Nothing happens without a window; only a yes answer returns to the title.
    if (windowHandle->MessageBox("タイトル画面に戻りますか？", TitleCaption(),
                                 plat::MB_YESNO | plat::MB_ICONINFORMATION) == plat::IDYES)
        ReturnToTitle();
}
