// What the reader's modes do to the other parts: the message window's fast
// display and output, the click wait, the screen a skip puts aside and
// shows again, the music it stops, and auto mode's caption and buttons.

#include "archive/CAnimation.h"
#include "executive/MainExecutive.h"
#include "platform/window/Window.h"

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

void MainExecutive::SetFastDisplay(bool on) { textWindow.fastSkip = on ? 1 : 0; }

void MainExecutive::SetSkipInEffect(bool on)
{
    textWindow.skipInEffect = on ? 1 : 0;
    if (on) return;
    const auto it = archive.animationCache.find(archive.textWindowAnimation);
    textWindow.waitIcon = it == archive.animationCache.end() ? nullptr : it->second.get();
}

void MainExecutive::SetTextOutputSuppressed(bool on) { textWindow.outputSuppressed = on ? 1 : 0; }

void MainExecutive::EndClickWait()
{
    if (textWindow.state.clickWait) ClearWaitIconFlag(textWindow.waitIcon);
}

void MainExecutive::ShowSkippedChanges()
{
    if (playerSettings.bgmEnabled) sound.StartBgm(sound.bgmNumber);
    ShowSkippedLayers();
    CTextWin& t = textWindow;
    if (!t.windowShown) {
        HideTextWindow();
        return;
    }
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
}

void MainExecutive::ShowSkippedLayers()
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

std::vector<SkipRecord> MainExecutive::PutScreenAside()
{
    CTextWin& t = textWindow;
    CDraw& c = compositor;
    t.state.clickWait = 0;
    const bool windowWasShown = TakeDownTextWindowMap();
    if (windowWasShown) {
        t.NewTextPage();
        t.PushPageToBacklog();
        t.ClearTextSurface();
    }
    // What is on screen now comes back at the choice. A layer already
    // queued for hiding is on its way out and stays out.
    std::vector<SkipRecord> aside;
    c.ForEachPlacement([&](const SpritePlacement& p) {
        if (p.level >= c.LevelCount() - 1 || p.changeMode == 1 || p.layer < 0 || p.layer >= c.LayerCount()) return;
        aside.push_back(RecordOf(*c.Layer(p.layer)));
    });
    ClearScreenLayers(0, windowWasShown);
    return aside;
}

void MainExecutive::PutScreenBack(const std::vector<SkipRecord>& layers)
{
    PutLayersBack(layers);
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

bool MainExecutive::StopMusicForSkip()
{
    const bool filePlayed = sound.bgmPlaying == 1;
    sound.StopBgm();
    sound.PauseCurrentStream();
    return filePlayed;
}

void MainExecutive::RestartMusicAfterSkip(bool fileMusic)
{
    sound.RestartCurrentStream(MusicFromArchive());
    if (fileMusic && playerSettings.bgmEnabled) sound.StartBgm(sound.bgmNumber);
}

void MainExecutive::ShowAutoMode(bool on)
{
    CTextWin& t = textWindow;
    compositor.UpdateClickableMap(t.currentButtonMap, archive, on ? 1 : 0, t.windowShown);
    if (windowHandle) windowHandle->SetTitle(WindowCaptionText());
}
