// Saving and loading: the save image built at a snapshot point, the slot
// screen's save and load, quick save and quick load, and a loaded image
// applied to the running game. The file formats live in src/save; here the
// executive hands them its parts and takes them back.
//
// Every save file is written whole beside the old one and renamed over it,
// so a failed save leaves the old file as it was; a file to be loaded is
// read and checked whole before anything of the running game changes.

#include <algorithm>

#include "common/ByteReader.h"
#include "common/ScriptFile.h"
#include "common/Sentinels.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/ModelObj.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/window/Window.h"

namespace {

constexpr char kSaveFailedText[] = "セーブ失敗しました\nファイルに書き込めません";
constexpr char kSavedText[] = "セーブしました";
constexpr char kLoadFailedText[] = "ロード失敗しました\nファイルを開けません";
constexpr char kNoQuickSaveText[] = "クイックセーブデータが見つかりません";
constexpr char kAskLoadText[] = "ロードしますか？";

// A record on its own, for reading one without a part.
class RecordBuffer final : public CData {
public:
    void Store() override {}
    void Restore() override {}
};

// A part's record restored into a part of the same kind made for the test:
// whole when no field lay beyond its end.
template <typename Part, typename RestoreFn>
bool RestoresWhole(const SaveImageView::Span& record, RestoreFn restore)
{
    Part part;
    part.LoadRecord(record.data, record.size);
    restore(part);
    return part.readOffset <= part.buffer.size;
}

// The stream that the sound record marks as running (run and keep both
// set), the first of them; -1 when none.
int32_t RunningStream(const SaveImageView::Span& record, size_t streams)
{
    constexpr int32_t kFirstStreamFlags = 24;
    for (size_t k = 0; k < streams; ++k) {
        const int64_t at = kFirstStreamFlags + 8 * static_cast<int64_t>(k);
        if (at + 8 > record.size) break;
        if (LoadU32LE(record.data + at) == 1 && LoadU32LE(record.data + at + 4) == 1) return static_cast<int32_t>(k);
    }
    return -1;
}

} // namespace

// --- The image --------------------------------------------------------------

void MainExecutive::BuildSaveImage()
{
    CTextWin& t = textWindow;
    compositor.CaptureScreenToBuffer();
    std::string preview;
    if (!t.state.workingText.empty()) {
        preview = PagePreview(t.state.workingText);
    } else if (waits.choiceOpen == 1) {
        if (CSelectWin* open = t.ActiveChoiceWindow()) preview = ChoicePreview(open->items);
    }
    SaveImageWriter image(saving.saveImage, static_cast<uint32_t>(saving.saveVersion), compositor.Thumbnail().data,
                          compositor.Thumbnail().size, saving.saveTitle, preview);
    Store();
    image.Append(*this);
    sound.Store();
    image.Append(sound);
    t.Store();
    image.Append(t);
    t.choiceWindow.Store();
    image.Append(t.choiceWindow);
    t.popupWindow.Store();
    image.Append(t.popupWindow);
    t.popupWindow.StoreExtra();
    image.Append(t.popupWindow);
    t.selectpopWindow.Store();
    image.Append(t.selectpopWindow);
    t.selectpopWindow.StoreExtra();
    image.Append(t.selectpopWindow);
    // The window's buttons are not part of the scene the record keeps.
    TakeDownClickableSprites();
    compositor.Store();
    image.Append(compositor);
    ReplaceClickablePageSprites();
    saving.snapshotTaken = 1;
}

bool MainExecutive::WriteSaveImage(const std::string& path, SaveWriter::Kind kind)
{
    // Before the first snapshot point there is nothing to save; an empty
    // file would only destroy the slot's old save.
    if (saving.saveImage.size <= 0) {
        plat::sys::LogWarning("nothing to save before the first snapshot point: " + path);
        return false;
    }
    saveWriter.Write(path, std::vector<uint8_t>(saving.saveImage.data, saving.saveImage.data + saving.saveImage.size),
                     kind);
    return true;
}

void MainExecutive::ShowSaveFailed()
{
    if (windowHandle) windowHandle->MessageBox(kSaveFailedText, TitleCaption(), plat::MB_ICONSTOP);
}

int MainExecutive::FinishSaveWrites()
{
    int closeScreen = 0;
    for (const SaveWriter::Outcome& done : saveWriter.TakeOutcomes()) {
        using plat::sys::WriteOutcome;
        const char* what = done.kind == SaveWriter::Kind::Global ? "global save: "
                           : done.kind == SaveWriter::Kind::Quick ? "quick save: "
                                                                  : "save: ";
        // A file in place whose folder could not be flushed is saved all
        // the same; stderr says what is not yet certain.
        if (done.result == WriteOutcome::WrittenNotDurable)
            plat::sys::LogWarning(std::string(what) + "saved, not yet known to be on the disk: " + done.error);
        const bool saved = done.result != WriteOutcome::NotWritten;
        if (!saved) plat::sys::LogWarning(what + done.error);
        if (done.kind == SaveWriter::Kind::Quick && !saved) ShowSaveFailed();
        if (done.kind != SaveWriter::Kind::Slot || engineMode != kModeSlotList) continue;
        if (!saved) {
            ShowSaveFailed();
            continue;
        }
        SetVariable(saving.slotResultVariable, 1);
        if (windowHandle) windowHandle->MessageBox(kSavedText, TitleCaption(), plat::MB_ICONINFORMATION);
        LeaveScreenMode();
        closeScreen = 1;
    }
    return closeScreen;
}

RecordShape MainExecutive::RecordShapeOfGame() const
{
    RecordShape shape;
    shape.arrayCount = static_cast<int32_t>(scriptVariables.arrays.size());
    for (const auto& page : clickables.clickablePages)
        shape.pageButtonCounts.push_back(page ? static_cast<int32_t>(page->buttons.size()) : 0);
    return shape;
}

bool MainExecutive::ImageFitsGame(const SaveImageView& view)
{
    // The executive's record: whole, and naming only scripts of this game.
    RecordBuffer executive;
    const SaveImageView::Span& own = view.Record(SaveRecord::Executive);
    executive.LoadRecord(own.data, own.size);
    ExecutiveRecord record;
    ReadExecutiveRecord(executive, record, RecordShapeOfGame());
    if (executive.readOffset > executive.buffer.size) return false;
    const auto scripts = static_cast<int32_t>(readMarks.readFlagTables.size());
    const auto known = [&](int32_t script) { return script >= 0 && script < scripts; };
    if (!known(record.scriptNumber)) return false;
    for (const CallFrame& frame : record.callStack)
        if (!known(frame.scriptNumber)) return false;

    using Span = SaveImageView::Span;
    const Span& popup = view.Record(SaveRecord::PopupExtra);
    const Span& selectpop = view.Record(SaveRecord::SelectpopExtra);
    return RestoresWhole<Sound>(view.Record(SaveRecord::Sound), [](Sound& p) { p.Restore(); }) &&
           RestoresWhole<CTextWin>(view.Record(SaveRecord::TextWindow), [](CTextWin& p) { p.Restore(); }) &&
           RestoresWhole<CSelectWin>(view.Record(SaveRecord::SelectWin), [](CSelectWin& p) { p.Restore(); }) &&
           RestoresWhole<PopupWindow>(view.Record(SaveRecord::PopupBase), [](PopupWindow& p) { p.Restore(); }) &&
           RestoresWhole<PopupWindow>(popup, [](PopupWindow& p) { p.RestoreExtra(); }) &&
           RestoresWhole<SelectpopWindow>(view.Record(SaveRecord::SelectpopBase),
                                          [](SelectpopWindow& p) { p.Restore(); }) &&
           RestoresWhole<SelectpopWindow>(selectpop, [](SelectpopWindow& p) { p.RestoreExtra(); }) &&
           RestoresWhole<CDraw>(view.Record(SaveRecord::Compositor), [](CDraw& p) { p.Restore(); });
}

bool MainExecutive::ReadSaveFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    // A save of this file still being written is read as it will be.
    saveWriter.WaitUntilWritten([&](const std::string& written) { return written == path; });
    auto file = plat::sys::ReadWholeFile(path);
    if (!file || file->size() > static_cast<size_t>(INT32_MAX)) {
        plat::sys::LogWarning("cannot read the save file " + path);
        return false;
    }
    // The file may have changed since the scan found it usable.
    const auto view = ParseSaveImage(file->data(), file->size());
    if (!view || view->version != static_cast<uint32_t>(saving.saveVersion) || !ImageFitsGame(*view)) {
        plat::sys::LogWarning("the save file " + path + " is damaged");
        return false;
    }
    bytes = std::move(*file);
    return true;
}

void MainExecutive::TakeLoadedFile(const std::vector<uint8_t>& bytes)
{
    saving.saveImage.Clear();
    saving.saveImage.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// --- Slots ----------------------------------------------------------------

void MainExecutive::OpenSaveFolder()
{
    // Only our own temporary files beside the names of our save files go;
    // the folder may be the game's and hold anything else.
    for (const std::string& name : plat::sys::ListFolder(saveFolder)) {
        if (!IsSaveFileName(plat::sys::TemporaryFileTarget(name))) continue;
        const std::string path = plat::sys::JoinPath(saveFolder, name);
        if (plat::sys::RemoveFile(path)) plat::sys::LogWarning("removed an unfinished save file: " + path);
    }
}

void MainExecutive::ScanSaveSlots()
{
    // The slots are listed as the saves handed to the writer leave them.
    const std::string global = plat::sys::JoinPath(saveFolder, kGlobalSaveFileName);
    saveWriter.WaitUntilWritten([&](const std::string& path) { return path != global; });
    ScanSlotPages(screens.slotList.Page(0), screens.slotList.Page(1), screens.slotList.IsLoadScreen(), saveFolder,
                  static_cast<uint32_t>(saving.saveVersion));
    // Only the slot screen draws the thumbnails.
    if (engineMode != kModeSlotList) screens.slotList.DropThumbnails();
}

int MainExecutive::SaveOrLoadSlot()
{
    const int32_t selected = screens.slotList.SelectedIndex();
    const SlotEntry* slot = selected == -1 ? nullptr : screens.slotList.SelectedPage().Entry(selected);
    if (!slot) {
        LeaveScreenMode();
        return 1;
    }
    const std::string caption = TitleCaption();
    if (!screens.slotList.IsLoadScreen()) {
        // The screen stays open while the file is written; the save ends in
        // FinishSaveWrites, with its message.
        if (!WriteSaveImage(slot->path, SaveWriter::Kind::Slot)) ShowSaveFailed();
        return 0;
    }
    if (slot->state != kSlotUsable) return 0;
    std::vector<uint8_t> bytes;
    if (!ReadSaveFile(slot->path, bytes)) {
        if (windowHandle) windowHandle->MessageBox(kLoadFailedText, caption, plat::MB_ICONSTOP);
        return 0;
    }
    TakeLoadedFile(bytes);
    SetVariable(saving.slotResultVariable, 1);
    LeaveScreenMode();
    ApplyLoadedImage();
    return 1;
}

void MainExecutive::QuickSave()
{
    screens.slotList.SetLoadScreen(false);
    ScanSaveSlots();
    const std::string path = SlotFileName(saveFolder, 1, ChooseQuickSaveSlot(saveFolder));
    // A success is silent; a failure says so, now or when the writer tells.
    if (!WriteSaveImage(path, SaveWriter::Kind::Quick)) ShowSaveFailed();
}

void MainExecutive::QuickLoad()
{
    screens.slotList.SetLoadScreen(true);
    ScanSaveSlots();
    const std::string caption = TitleCaption() + " （クイックロード）";
    const SlotPage& quick = screens.slotList.Page(1);
    const SlotEntry* newest = quick.Entry(quick.Newest());
    if (!newest || !plat::sys::FileExists(newest->path)) {
        if (windowHandle) windowHandle->MessageBox(kNoQuickSaveText, caption, plat::MB_ICONINFORMATION);
        return;
    }
    if (!windowHandle ||
        windowHandle->MessageBox(kAskLoadText, caption, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES)
        return;
    std::vector<uint8_t> bytes;
    // The player asked for the load: a file that went or is damaged says so.
    if (!ReadSaveFile(newest->path, bytes)) {
        windowHandle->MessageBox(kLoadFailedText, caption, plat::MB_ICONSTOP);
        return;
    }
    TakeLoadedFile(bytes);
    ApplyLoadedImage();
}

// --- The slot screen --------------------------------------------------------

void MainExecutive::OpenSaveScreen()
{
    saving.slotResultVariable = ReadVariableArg("");
    screens.slotList.SetLoadScreen(false);
    sound.SwitchStream(0);
    OpenSlotScreen();
}

void MainExecutive::OpenLoadScreen()
{
    saving.slotResultVariable = ReadVariableArg("");
    CTextWin& t = textWindow;
    t.Initialize(compositor, windowHandle, archive, scene.get());
    playerSettings.pageSettingA = t.faceIndex[0];
    playerSettings.pageSettingB = t.faceIndex[1];
    playerSettings.pageSettingC = t.faceIndex[2];
    screens.slotList.SetLoadScreen(true);
    sound.SwitchStream(0);
    OpenSlotScreen();
}

void MainExecutive::OpenSlotScreen()
{
    previousMode = engineMode;
    engineMode = kModeSlotList;
    SetCachedMoviesRunning(archive, 0);
    const SlotLayout& layout = screens.slotList.Page(0).Layout();
    std::array<const CPicture*, kSlotScreenPictures> pictures{};
    const bool withPictures = layout.pictureIds[0] != -1;
    if (withPictures)
        for (size_t k = 0; k < pictures.size(); ++k)
            if (archive.LoadPicture(layout.pictureIds[k], 0, 0)) pictures[k] = archive.GetPicture(layout.pictureIds[k]);
    ScanSaveSlots();
    screens.slotList.Build(
        scene.get(), pictures, [this](const CPicture& p) { return compositor.NewTextureOf(p); }, &archive);
    // The textures made from them stay; the pictures go, and so does what
    // the archive kept for reading them.
    if (withPictures)
        for (int32_t id : layout.pictureIds) archive.ReleasePicture(id);
    archive.ReleaseScratch();
}

// --- Applying a loaded image ------------------------------------------------

void MainExecutive::ApplyLoadedImage()
{
    const auto view = ParseSaveImage(saving.saveImage.data, static_cast<size_t>(std::max(saving.saveImage.size, 0)));
    if (!view) return;
    const int32_t runningStream = RunningStream(view->Record(SaveRecord::Sound), sound.streams.size());
    TearDownForLoad();
    // The loaded game is in no skip, and the menu script that asked for the
    // load (a window button's) is over: its return never runs, so what it
    // holds ends here (lines are marked read again, the buttons answer).
    modes.EndFor(ReaderModes::End::Load);
    textWindow.menuScript = 0;
    menuScript.inMenuScript = 0;
    menuScript.menuInputLocked = 0;
    suspendedChoice.resumePopupRequest = 0;

    saving.saveTitle = view->title;
    CTextWin& t = textWindow;
    const auto load = [&](CData& part, SaveRecord record) {
        const SaveImageView::Span& r = view->Record(record);
        part.LoadRecord(r.data, r.size);
    };
    load(*this, SaveRecord::Executive);
    Restore();
    if (pageText.textMode == 1) t.UseSecondLayout();
    else if (pageText.textMode == 0) t.UseFirstLayout();
    t.state.previousPageText.clear();
    // The sound record waits until the scene is back.
    load(sound, SaveRecord::Sound);
    load(t, SaveRecord::TextWindow);
    t.Restore();
    t.ClearTextSurface();
    load(t.choiceWindow, SaveRecord::SelectWin);
    t.choiceWindow.Restore();
    load(t.popupWindow, SaveRecord::PopupBase);
    t.popupWindow.Restore();
    load(t.popupWindow, SaveRecord::PopupExtra);
    t.popupWindow.RestoreExtra();
    load(t.selectpopWindow, SaveRecord::SelectpopBase);
    t.selectpopWindow.Restore();
    load(t.selectpopWindow, SaveRecord::SelectpopExtra);
    t.selectpopWindow.RestoreExtra();
    load(compositor, SaveRecord::Compositor);
    compositor.Restore();
    RebuildAfterLoad(runningStream);
}

void MainExecutive::TearDownForLoad()
{
    CTextWin& t = textWindow;
    CDraw& c = compositor;
    if (GGClickableMap* map = t.currentButtonMap; map && t.windowPictureMode == 2) {
        // The map is built again after the load; its transition stays.
        const int32_t kept = map->transition;
        c.ReshowClickableMap(map, archive, windowHandle, kNotGiven);
        map->transition = kept;
        c.ApplyPendingItems(archive);
    }
    ReleaseChoiceObjects();
    c.ClearForLoad(archive);
    c.ClearSceneLayers();
    t.FileScreenQuads();
    c.FileOverlay();
    t.ClearTextSurface();
    c.HideOverlay();
    motions.layerClipsRunning = motions.layerClipsRunningCopy = 0;
    if (motions.timelineId != kNotGiven) {
        motions.timeline.ReleaseImages();
        motions.timelineId = kNotGiven;
    }
    // Every stream stops (its worker gone) before the record's replaces it.
    for (const auto& stream : sound.streams) {
        stream->Stop();
        stream->LowerPriority();
    }
    sound.StopVoice();
    sound.StopSe();
    sound.StopLoopSe();
    sound.StopBgVoice();
    for (int32_t id = 0; id < archive.PictureCacheCount(); ++id) archive.ReleasePicture(id);
}

void MainExecutive::ApplyToneCurve()
{
    const int32_t id = compositor.ToneTableId();
    if (id == -1 || !scene || !archive.LoadPicture(id, 0, 0)) return;
    if (const CPicture* p = archive.GetPicture(id)) compositor.SetToneCurve(*p);
    archive.ReleasePicture(id);
}

void MainExecutive::RebuildAfterLoad(int32_t runningStream)
{
    CTextWin& t = textWindow;
    CDraw& c = compositor;
    ApplyToneCurve();
    c.ClearToBackground();
    if (LoadScriptFile(position.scriptNumber)) archive.script.SeekLine(saving.restoredCursorIndex);
    motions.layerClipsRunning = c.RebuildLayersAfterLoad(archive).clipsRunning ? 1 : 0;
    c.RebuildSpritesAfterLoad(archive, c.AlternativeSwitch() == 0 ? 1 : 0);
    t.Initialize(c, windowHandle, archive, scene.get());
    playerSettings.pageSettingA = t.faceIndex[0];
    playerSettings.pageSettingB = t.faceIndex[1];
    playerSettings.pageSettingC = t.faceIndex[2];
    if (!waits.clickableChoiceShown && t.windowShown && t.windowPictureMode == 2) {
        c.ShowClickableMap(t.currentButtonMap, archive, &motions.layerClipsRunning, windowHandle, kNotGiven, 0);
        c.UpdateClickableMap(t.currentButtonMap, archive, modes.AutoMode(), t.windowShown);
    }
    t.state.clicked = 0;
    PopupWindow& popup = t.popupWindow;
    popup.framePicture = archive.LoadPicture(popup.framePictureId, 0, 0) ? archive.GetPicture(popup.framePictureId)
                                                                         : nullptr;
    SelectpopWindow& strip = t.selectpopWindow;
    strip.picture1 = archive.LoadPicture(strip.pictureId1, 0, 0) ? archive.GetPicture(strip.pictureId1) : nullptr;

    sound.Restore();
    // Numbers from the file that name nothing of this game are none.
    const auto known = [](int32_t n, size_t count) { return n >= 0 && static_cast<size_t>(n) < count ? n : -1; };
    sound.currentStream = known(sound.currentStream, sound.streams.size());
    sound.bgmNumber = known(sound.bgmNumber, sound.bgmPaths.size());
    if (sound.loopSeOn == 1) {
        if (sound.loopSeSwitch == 1) SetLoopSeEnabled(1);
    } else {
        sound.StopLoopSe();
    }
    if (sound.bgVoiceOn == 1) {
        if (sound.bgVoiceSwitch == 1) SetBgVoiceEnabled(1);
    } else {
        sound.StopBgVoice();
    }
    if (sound.musicSwitch == 1 && runningStream != -1) sound.RestartStream(runningStream, MusicFromArchive());

    GGClickableMap* page = clickables.currentClickablePage;
    if (!waits.clickableChoiceShown) {
        t.CreateTextFonts(windowHandle, t.textSize);
        // The icon's place is in no record: a page that waits for its click
        // has it put after its last character again while it is drawn, or it
        // would stay where the page before the load left it.
        const int32_t iconAtPageEnd = t.state.iconAtPageEnd;
        if (t.state.clickWait == 1) t.state.iconAtPageEnd = 1;
        RefreshTextWindow();
        t.state.iconAtPageEnd = iconAtPageEnd;
        // The choice comes back as after a menu script: a popup's box is
        // measured again, since the record keeps the box as measured but its
        // spacing is worked out from the item lines only while it measures.
        if (waits.choiceOpen) ReshowOpenChoice();
        if (motions.layerClipsRunning && !c.TransitionRunning() && !c.TransitionArmed() && !waits.choiceOpen)
            motions.layerClipsRunning = motions.layerClipsRunningCopy =
                c.AdvanceLayerClips(archive, dirtyRects, frameClock.frameDelta, windowHandle);
        suspendedChoice.popupSuspended = suspendedChoice.popupSuspendState = 0;
        saving.snapshotTaken = 0;
        t.characterDelay = t.configuredCharacterDelay;
        OpUnlockMenuInput();
        c.RenderNoTransition(archive);
        ApplyToneCurve();
    } else if (page) {
        page->transition = kNotGiven;
        if (page->hitPictureEntry != -1) archive.LoadPictureEntry(*page);
        if (t.windowShown) page->alpha = t.windowAlpha;
        for (BottonGG& b : page->buttons) {
            if (waits.markedPageChoice == 1 && b.mark != 1) continue;
            b.state = kButtonNormal;
            if (LayerRecord* layer = c.Layer(b.layer)) layer->shown = 0;
        }
        c.ShowClickableMap(page, archive, &motions.layerClipsRunning, windowHandle, kNotGiven, waits.markedPageChoice);
        engineMode = kModeChoice;
        suspendedChoice.popupSuspended = 0;
        if (t.state.clickWait) {
            t.state.clicked = 1;
            t.state.clickWait = 0;
        }
        c.RenderNoTransition(archive);
    }
    // The particles were taken down with the old game; a record that keeps
    // them running brings them back over a page or a selection window alike.
    RestartParticleEffect();
}
