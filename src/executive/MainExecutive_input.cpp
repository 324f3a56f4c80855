// The reader's input besides the left click: the right button and the
// wheel with their menu scripts, the page keys, the Home key, clicks and
// digit keys on an open choice or page, hover feedback, the voice of a
// history line, and the sprites of the message window's map taken down and
// placed back around a button's action.

#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/ModelObj.h"
#include "platform/window/Messages.h"

void MainExecutive::OnRightClick()
{
    // If an archive-animation wait takes the right click, the click does nothing more.
    if (compositor.EndArchiveAnimationWait()) return;
    // A pending click jump is taken once and then cleared.
    if (jumps.clickJumpLine != -1) {
        JumpToLineIndex(jumps.clickJumpLine);
        jumps.clickJumpLine = -1;
        return;
    }
    // A voice that holds up the script is stopped and the music goes back to its own volume. This
    // happens before the blocking checks below, so it works even when the rest of the click is
    // ignored.
    if (sound.voiceBlocksScript == 1 && sound.voicePlaying) {
        sound.StopVoice();
        sound.SetBgmVolume(sound.bgmVolume);
    }
    // While any of these states holds, the right click has no further effect.
    if (modes.ScriptSkipAllowed() || waits.waitStateActive || menuScript.menuInputLocked || waits.filePlayerWaiting || modes.ScriptedSkip() ||
        compositor.MovingObjectsBlocking() || modes.Filtering())
        return;
    // A script waiting for input receives the click as a right-button release with no wheel delta.
    if (waits.inputEventWait) {
        JumpOnInputEvent(plat::WM_RBUTTONUP, -1);
        return;
    }
    ShowRestOfPage();
    // The right-click menu opens only when one is set and is not the script already running, no
    // transition runs, and the reader is not skipping.
    if (jumps.rightClickScript == -1 || jumps.rightClickScript == position.scriptNumber || compositor.TransitionRunning() ||
        modes.Skipping())
        return;
    EnterInputMenuScript(jumps.rightClickScript);
}

void MainExecutive::OnMouseWheel(int32_t delta)
{
    CTextWin& t = textWindow;
    // A menu script in the text window, or filtering, blocks the wheel entirely.
    if (modes.ScriptSkipAllowed() || modes.ScriptedSkip() || t.menuScript == 1 || modes.Filtering())
        return;
    if (waits.inputEventWait) {
        JumpOnInputEvent(plat::WM_MOUSEWHEEL, delta);
        return;
    }
    // Only the low 16 bits are read as a signed delta. A negative value turns the page; for
    // example, 0xFF88 reads as -120. Any other value goes on to the wheel menu.
    if (static_cast<int16_t>(delta) < 0) {
        ShowRestOfPage();
        // At a page end that waits for a click, the page is cleared and both flags are reset, as a
        // click would do. The click wait itself is ended only when not skipping.
        if (t.state.pageEnd && t.state.clickWait) {
            if (!modes.Skipping()) EndClickWait();
            OpClearTextPage();
            t.state.pageEnd = 0;
            t.state.clickWait = 0;
        }
        // With voiceSkipAtPageTurn set to 1, a playing voice stops and the music goes back to its
        // own volume.
        if (sound.voiceSkipAtPageTurn == 1 && sound.voicePlaying) {
            sound.StopVoice();
            sound.SetBgmVolume(sound.bgmVolume);
        }
        return;
    }
    // The wheel menu opens only during a click wait, and never over itself.
    if (jumps.wheelScript == -1 || jumps.wheelScript == position.scriptNumber || !t.state.clickWait) return;
    EnterInputMenuScript(jumps.wheelScript);
}

void MainExecutive::EnterInputMenuScript(int32_t script)
{
    SuspendPopup();
    // The return line is one before the current one, so the waiting command runs again when the
    // menu returns.
    EnterMenuScript(script, position.currentLineNumber - 1);
    EndClickWait();
    textWindow.AcknowledgeClick();
    modes.PutAutoModeAside();
}

void MainExecutive::OnPageKey(int32_t key)
{
    if (modes.ScriptSkipAllowed() || menuScript.menuInputLocked) return;
    // On an open clickable page, key 1 picks the page-down value and any other key the page-up
    // value. A value of -1 means the key gives no answer.
    if (waits.clickableChoiceShown && !compositor.TransitionRunning()) {
        GGClickableMap* page = clickables.currentClickablePage;
        if (!page) return;
        const int32_t value = key == 1 ? page->pageDownValue : page->pageUpValue;
        if (value == -1) return;
        // Storing the result and clearing the page state ends the choice and goes back to play
        // mode.
        SetVariable(page->resultVariable, value);
        engineMode = kModePlay;
        waits.clickableChoiceShown = 0;
        clickables.currentClickablePage = nullptr;
        waits.markedPageChoice = 0;
        return;
    }
    // Key 1 is ignored while a choice is open; other keys go on to the wheel.
    if (waits.choiceOpen && key == 1) return;
    // Both keys act as the wheel turned away from the reader.
    OnMouseWheel(key);
}

void MainExecutive::OnHomeKey()
{
    CTextWin& t = textWindow;
    if (modes.ScriptSkipAllowed()) return;
    // During a transition the Home key only stops fast skip.
    if (compositor.TransitionRunning()) {
        modes.StopFastSkip();
        return;
    }
    // A script waiting for input is sent a left-button release, and handling still goes on below.
    if (waits.inputEventWait) JumpOnInputEvent(plat::WM_LBUTTONUP, -1);
    // A waited plain move is finished by placing the object at once.
    if (WaitedPlainMoveRuns()) {
        PositionAnimatedObject();
        modes.StopFastSkip();
        return;
    }
    ShowRestOfPage();
    CloseSkippableFile();
    // Without a shown window waiting for a click, the key advances as a click would, after fast
    // skip is stopped.
    if (!t.windowShown || !t.state.clickWait) {
        modes.StopFastSkip();
        AdvanceOnClick();
        return;
    }
    if (t.menuScript) {
        AdvanceOnClick();
        return;
    }
    // The Home key acts on the third button, wherever the pointer is.
    constexpr int32_t kHomeButton = 2;
    const GGClickableMap* map = t.currentButtonMap;
    // Only in window picture mode 2, with at least three buttons, does the key press a button.
    if (!map || t.windowPictureMode != 2 || map->buttons.size() <= kHomeButton) return;
    // A button disabled during a choice ignores the key while a choice is open.
    if (map->buttons[kHomeButton].disabledWhileChoice && waits.choiceOpen) return;
    ActivateWindowButton(kHomeButton, false);
}

void MainExecutive::AnswerPage(int32_t k)
{
    GGClickableMap* page = clickables.currentClickablePage;
    if (!page || k < 0 || static_cast<size_t>(k) >= page->buttons.size()) return;
    const BottonGG& b = page->buttons[static_cast<size_t>(k)];
    // On a marked page, only buttons with mark 1 can be answered.
    if (waits.markedPageChoice && b.mark != 1) return;
    // A value of -1 leaves the result variable untouched.
    if (b.value != -1) SetVariable(page->resultVariable, b.value);
    // A snapshot button builds the save image and scans the slots before its menu script starts,
    // and flags that a menu script is running.
    if (b.snapshot) {
        BuildSaveImage();
        ScanSaveSlots();
        menuScript.inMenuScript = 1;
    }
    const int32_t script = b.scriptId;
    SuspendPopup();
    if (script != -1) {
        // The script returns to the line after the waiting command.
        EnterMenuScript(script, position.currentLineNumber);
        textWindow.menuScript = 1;
    }
    // The page choice ends whether or not a script was entered.
    EndPageChoice(*page);
}

void MainExecutive::OnSelectClick(int32_t x, int32_t y)
{
    CTextWin& t = textWindow;
    // The text choice, the clickable page and the history row are each tested in turn; none of
    // them returns early.
    if (waits.choiceOpen) {
        const int32_t i = t.choiceHitRegion.HitTest(x, y);
        CSelectWin* w = t.ActiveChoiceWindow();
        // The hit index must also fall within the window's values before it is answered.
        if (i != -1 && w && w->shown && static_cast<size_t>(i) < w->values.size())
            AnswerChoice(*w, w->values[static_cast<size_t>(i)], false);
    }
    if (waits.clickableChoiceShown && !compositor.TransitionRunning() && clickables.currentClickablePage) {
        const int32_t k = HitMapButton(*clickables.currentClickablePage, x, y, waits.markedPageChoice);
        if (k != -1) AnswerPage(k);
    }
    if (!t.historyBrowsing) return;
    const int32_t i = t.choiceHitRegion.HitTest(x, y);
    // The row needs both a voice entry and a speaker entry.
    if (i < 0 || static_cast<size_t>(i) >= t.historyRowVoices.size() ||
        static_cast<size_t>(i) >= t.historyRowSpeakers.size())
        return;
    PlayBacklogVoice(t.historyRowVoices[static_cast<size_t>(i)], t.historyRowSpeakers[static_cast<size_t>(i)], true);
}

void MainExecutive::PlayBacklogVoice(int32_t voice, int32_t character, bool rememberVoice)
{
    CTextWin& t = textWindow;
    // With the voice switched off, or a skip in effect, nothing plays and voiceDeferred is set
    // instead.
    if (sound.voiceSwitch == 0 || t.skipInEffect) {
        sound.voiceDeferred = 1;
        return;
    }
    // Only callers that pass true change the remembered voice number; the speaker is recorded
    // every time.
    if (rememberVoice) sound.lastVoiceNumber = voice;
    sound.lastVoiceSpeaker = character;
    if (!archive.LoadVoice(voice, sound.fileImage)) {
        // The tick finds a voice without a buffer and ends it.
        sound.voicePlaying = 1;
        return;
    }
    // The character's volume from the system screen is stored negated as the voice volume.
    sound.voiceVolume = -screens.systemScreen.CharacterVoiceVolume(character);
    if (sound.LoadChannel(Sound::kChannelVoice, SoundName::Voice(voice))) sound.PlayVoice();
    // If no text is in progress, the history page being browsed is put in and the backlog page is
    // redrawn after ShowMessageFace(0).
    if (t.state.workingText.empty()) {
        t.state.workingText = t.history.GetPageText(t.history.browseIndex);
        ShowMessageFace(0);
        t.RefreshBacklogPage();
    }
}

void MainExecutive::OnSelectKey(int32_t index)
{
    if (modes.ScriptSkipAllowed()) return;
    CTextWin& t = textWindow;
    // The index is checked against the hit region's rectangles, and again against the window's
    // values.
    if (waits.choiceOpen && index >= 0 && static_cast<size_t>(index) < t.choiceHitRegion.rectangles.size()) {
        CSelectWin* w = t.ActiveChoiceWindow();
        if (w && static_cast<size_t>(index) < w->values.size())
            AnswerChoice(*w, w->values[static_cast<size_t>(index)], true);
    }
    GGClickableMap* page = clickables.currentClickablePage;
    // For the clickable page, the index is bounded by the count of its update region's rectangles;
    // AnswerPage bounds it again by its buttons.
    if (waits.clickableChoiceShown && !compositor.TransitionRunning() && page && index >= 0 &&
        static_cast<size_t>(index) < page->updateRegion.rectangles.size())
        AnswerPage(index);
}

void MainExecutive::OnChoiceMouseMove(plat::Window*, int32_t x, int32_t y)
{
    if (modes.ScriptSkipAllowed()) return;
    CTextWin& t = textWindow;
    // onScreen needs the point to lie inside the screen's width and height.
    const bool onScreen = x >= 0 && y >= 0 && x < compositor.Screen().width && y < compositor.Screen().height;
    CSelectWin* w = t.ActiveChoiceWindow();
    if (w && w->shown) {
        // Choice kind 4 hovers through its item quads; every other kind goes through the text
        // choice.
        if (t.state.choiceKind != 4) {
            t.HoverTextChoice(x, y);
        } else {
            SelectpopWindow& s = t.selectpopWindow;
            const int32_t i = t.choiceHitRegion.HitTest(x, y);
            // Quads change only when the hit index differs from the hovered one. The hit quad's
            // first instance gets texture 1 and the rest get 0, so a miss (-1) sets every quad to
            // 0.
            if (i != s.hovered) {
                for (size_t j = 0; j < s.itemQuads.size(); ++j)
                    if (!s.itemQuads[j]->instances.empty())
                        s.itemQuads[j]->instances[0]->textureIndex = static_cast<int32_t>(j) == i ? 1 : 0;
                if (onScreen) t.HoverChoice(x, y);
            }
        }
    }
    if (waits.clickableChoiceShown && onScreen) UpdateChoiceHover(x, y);
}

void MainExecutive::UpdateChoiceHover(int32_t x, int32_t y)
{
    GGClickableMap* page = clickables.currentClickablePage;
    if (!page || compositor.TransitionRunning()) return;
    const int32_t k = HitMapButton(*page, x, y, waits.markedPageChoice);
    const int changed = compositor.UpdateClickableMapHover(page, archive, &motions.layerClipsRunning, k, kButtonHover,
                                                           waits.markedPageChoice, modes.AutoMode());
    // The hover sound plays only when UpdateClickableMapHover reports a change, so it sounds on a
    // change of hover, not on every move.
    if (!changed || k < 0 || static_cast<size_t>(k) >= page->buttons.size()) return;
    const BottonGG& b = page->buttons[static_cast<size_t>(k)];
    // On a marked page an unmarked button stays silent.
    if (b.hoverSound != -1 && (!waits.markedPageChoice || b.mark == 1)) PlaySe(b.hoverSound);
}

void MainExecutive::OnMessageButtonsHover(int32_t x, int32_t y)
{
    CTextWin& t = textWindow;
    // Button hover is live only while the window shows and waits for a click, with no menu script,
    // no transition and no script skip.
    if (modes.ScriptSkipAllowed() || !t.windowShown || compositor.TransitionRunning() || !t.state.clickWait ||
        t.menuScript)
        return;
    GGClickableMap* map = t.currentButtonMap;
    if (!map || t.windowPictureMode != 2) return;
    int32_t k = -1;
    if (x >= 0 && y >= 0) {
        // A map without a hit picture tests its rectangles. One with a hit picture tests the
        // picture, which needs both coordinates above zero. Negative coordinates leave k at -1.
        if (map->hitPictureEntry == -1) k = map->updateRegion.HitTest(x, y);
        else if (x > 0 && y > 0) k = map->HitTest(x, y, 0);
    }
    if (k >= 0 && static_cast<size_t>(k) < map->buttons.size()) {
        const BottonGG& b = map->buttons[static_cast<size_t>(k)];
        // A button that is disabled during an open choice, or whose auto condition fails, returns
        // before any hover state changes.
        if ((b.disabledWhileChoice && waits.choiceOpen) || !AutoConditionMet(b)) return;
    }
    // pointerOutside is updated only for maps with a non-empty window rectangle.
    if (!map->windowRect.IsEmpty()) map->pointerOutside = map->windowRect.Contains(x, y) ? 0 : 1;
    const int changed = compositor.UpdateClickableMapHover(map, archive, &motions.layerClipsRunning, k, kButtonHover, 0,
                                                           modes.AutoMode());
    if (changed && k >= 0 && static_cast<size_t>(k) < map->buttons.size() &&
        map->buttons[static_cast<size_t>(k)].hoverSound != -1)
        PlaySe(map->buttons[static_cast<size_t>(k)].hoverSound);
}

namespace {

// A layer's sprite off every level; a clip layer's pictures let go.
void TakeSpriteOff(CDraw& c, LZW& archive, LayerRecord& layer)
{
    c.RemoveSpriteOnAnyLevel(layer.GetCurrentImageId(1), layer.id);
    if (layer.clipMode == 1) {
        c.ReleaseLayerClipPictures(archive, layer);
        layer.clip.Reset();
    }
    layer.shown = 0;
}

} // namespace

void MainExecutive::TakeDownClickableSprites()
{
    // The click wait ends before any sprite goes, whether or not a map is present.
    EndClickWait();
    CTextWin& t = textWindow;
    CDraw& c = compositor;
    if (const GGClickableMap* map = t.currentButtonMap; map && t.windowPictureMode == 2) {
        // Button and extra layers are taken down only when shown is 1; the map's own layer is
        // taken down whatever its flag.
        for (const BottonGG& b : map->buttons)
            if (LayerRecord* layer = c.Layer(b.layer); layer && layer->shown == 1) TakeSpriteOff(c, archive, *layer);
        if (LayerRecord* own = c.Layer(map->ownLayer)) TakeSpriteOff(c, archive, *own);
        for (int32_t index : map->extraLayers)
            if (LayerRecord* layer = c.Layer(index); layer && layer->shown == 1) TakeSpriteOff(c, archive, *layer);
    }
    // With a choice of kind 3 or 4 open, the sprite at the clickable placement is removed too.
    if (waits.choiceOpen && (t.state.choiceKind == 3 || t.state.choiceKind == 4))
        c.RemoveSpriteOnAnyLevel(clickables.clickablePlacement.pictureId,
                                 clickables.clickablePlacement.layer);
}

void MainExecutive::ReplaceClickablePageSprites()
{
    CTextWin& t = textWindow;
    GGClickableMap* map = t.currentButtonMap;
    if (!map || t.windowPictureMode != 2) return;
    // The object track steps even when the window is hidden; only the re-placing below needs the
    // window shown.
    StepCurrentObjectTrack();
    if (!t.windowShown) return;
    CDraw& c = compositor;
    // The map's hover is updated with no button hit and the fixed state before the layers are
    // marked shown.
    c.UpdateClickableMapHover(map, archive, &motions.layerClipsRunning, -1, kButtonFixed, 0, modes.AutoMode());
    for (const BottonGG& b : map->buttons)
        if (LayerRecord* layer = c.Layer(b.layer)) layer->shown = 1;
    const auto placeAgain = [&](LayerRecord& layer) {
        // A layer whose key is -1 has no point to return to and is left as it is.
        if (layer.key == -1) return;
        const auto [x, y] = layer.KeyPoint(layer.key);
        SpritePlacement placed;
        // The sprite goes back at the key's point and level, with the layer's current image.
        c.PlaceSprite(placed, &archive, layer.GetCurrentImageId(1), x, y, layer.LevelOf(layer.key), layer.id, 1, -1, -1);
        layer.shown = 1;
    };
    if (LayerRecord* own = c.Layer(map->ownLayer)) placeAgain(*own);
    for (int32_t index : map->extraLayers)
        if (LayerRecord* layer = c.Layer(index)) placeAgain(*layer);
}
