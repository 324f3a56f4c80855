#pragma once
// The game executive: all game state, and every long-lived part of the
// system, owned by value.

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/LZW.h"
#include "audio/Sound.h"
#include "common/CData.h"
#include "common/GrowBuffer.h"
#include "common/ScriptLine.h"
#include "executive/CommandArgs.h"
#include "executive/ExecutiveRecord.h"
#include "executive/LayerMovieHost.h"
#include "executive/Opcode.h"
#include "executive/ReaderModes.h"
#include "graphics/compose/CDraw.h"
#include "graphics/compose/EventTimeline.h"
#include "records/ButtonGroup.h"
#include "records/GGClickableMap.h"
#include "save/GlobalSave.h"
#include "save/ReadFlagTable.h"
#include "save/SaveImage.h"
#include "save/SaveWriter.h"
#include "save/SlotList.h"
#include "text/CTextWin.h"
#include "text/ChoiceWindows.h"
#include "ui/CValueDialog.h"
#include "ui/ScrollPanel.h"
#include "ui/TabDialog.h"
#include "ui/helpkey.h"
#include "ui/SystemScreen.h"

class CAnimation;
class ScriptException;
class D3DScene;
struct TickMessage;
namespace plat {
class Window;
}

// Engine modes.
enum EngineMode : int32_t {
    kModePlay = 0,
    kModeChoice = 1,
    kModeSlotList = 2,
    kModeAnimation = 3,
    kModeSystemScreen = 5,
    kModeHistoryPanel = 6,
};

// Status of the device start, left in the screen filter until replaced by the
// device's best filter.
enum DeviceStartStatus : int32_t {
    kDeviceStartNoScene = -2,
    kDeviceStartWarning = -3,
    kDeviceStartNoSound = -4,
};

// What the command table holds for a code.
enum class CommandState { None, Built };

// Where the script engine stands: the running script, the line being run
// (with its index, which the read flags use) and the line read ahead, the
// call frames and the depth of if blocks.
struct ScriptPosition {
    int32_t scriptNumber = 0;
    ScriptLine currentLine;
    ScriptLine pendingLine;
    int32_t currentLineNumber = 0;
    std::deque<CallFrame> callStack;
    int32_t blockDepth = 0;
};

// The screen modes: full screen with its method and refresh rate, the
// display's rates, the rectangle full screen covers, and the filter of the
// screen target.
struct ScreenModeState {
    int32_t fullscreen = 0;
    int32_t fullscreenMethod = 1;
    // An index into the display's refresh rates.
    int32_t refreshRateChoice = 0;
    std::vector<int32_t> refreshRates;
    // Full screen is entered anew for a change of display mode.
    int32_t displayModeChange = 0;
    plat::Rect fullscreenWindowRect;
    int32_t screenFilter = 0;
};

// The main loop's frame clock: the tick of this frame, of the one before,
// and the milliseconds between them that every step advances by.
struct FrameClock {
    int32_t frameDelta = 0;
    int32_t frameTick = 0;
    int32_t previousFrameTick = 0;
};

// What holds the page: an open choice or a shown selection page (its value
// form answering only to marked buttons), the blocking layer motion, the
// countdown, the wait state, the waits for an input event and for the
// played file, the time left of a timed wait, opcode 143's pacing wait, and
// an archive animation that takes clicks or plays.
struct PageWaits {
    int32_t choiceOpen = 0;
    int32_t clickableChoiceShown = 0;
    int32_t markedPageChoice = 0;
    // The blocking layer motion (-1 none) and the placement its steps made.
    int32_t motionLayer = -1;
    SpritePlacement motionPlacement;
    int32_t countdownActive = 0;
    int32_t waitStateActive = 0;
    int32_t inputEventWait = 0;
    int32_t filePlayerWaiting = 0;
    int32_t waitRemaining = 0;
    // Opcode 143's wait: the milliseconds that must pass from the pacing
    // mark (startTick) before the script goes on; -1 none.
    int32_t pacingWait = -1;
    int32_t startTick = 0;
    int32_t animationClickable = 0;
    // An archive animation plays (engine mode 3).
    int32_t animationPlaying = 0;
};

// A choice put aside while a menu script runs: an open choice (its kind, the
// hovered item, copies of the three choice windows) or a shown selection
// page (its index), and the request to bring one back.
struct SuspendedChoice {
    int32_t popupSuspendState = 0;
    int32_t suspendedKind = 0, savedColourSelector = -1;
    CSelectWin choiceBackup;
    PopupWindow popupBackup;
    SelectpopWindow selectpopBackup;
    int32_t popupSuspended = 0, suspendedMode = 0;
    int32_t resumePopupRequest = 0;
};

// The player's settings, kept in the global save: the text speed's menu
// item, the voice, effect and music switches, the font faces, the voice-stops
// switch of the settings screen, effects skipped on advance or off, the
// question before quitting, and what Ctrl, Shift and Space do.
struct PlayerSettings {
    int32_t textSpeedMenuId = 0;
    int32_t voiceEnabled = 1;
    int32_t seEnabled = 1;
    int32_t bgmEnabled = 1;
    // The player's font faces for hiragana, katakana and kanji (indexes into
    // the message window's face list).
    int32_t pageSettingA = 0, pageSettingB = 0, pageSettingC = 0;
    int32_t systemScreenSetting = 0;
    // Shown on the system screen and kept in the global save; its role is
    // unknown.
    int32_t systemScreenSetting2 = 1;
    int32_t skipEffectsOnAdvance = 1;
    int32_t noEffects = 0;
    int32_t confirmQuit = 1;
    int32_t ctrlKeyAction = 0, shiftKeyAction = 1, spaceKeyAction = 2;
};

// The dialogs and screens the executive opens over the game: the value
// dialog, the settings dialog, the key help, the settings screen, the
// history panel and the slot screen.
struct ExecutiveScreens {
    CValueDialog valueDialog;
    TabDialog settingsDialog;
    helpkey keyHelpDialog;
    SystemScreen systemScreen;
    ScrollPanel historyPanel;
    SlotList slotList;
};

// The script's variables: the game, global and local banks with their
// sizes, the arrays by id, and the ten number slots.
struct ScriptVariables {
    std::map<int32_t, int32_t> gameVariables;
    std::map<int32_t, int32_t> globalVariables;
    std::map<int32_t, int32_t> localVariables;
    int32_t gameVariableCount = 0;
    int32_t globalVariableCount = 0;
    int32_t localVariableCount = 0;
    std::map<int32_t, std::unique_ptr<std::map<int32_t, int32_t>>> arrays;
    std::array<int32_t, 10> numberSlots{};
};

// The call list, kept in the global save: ten script ids (-1 empty), their
// read index and the switch (-1 off).
struct CallList {
    std::array<int32_t, 10> callList{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t callListIndex = 0;
    int32_t callListSwitch = 0;
};

// Saving and loading: the save image of the last snapshot point with its
// version, the launch count and stamp of the global save, the variable that
// a save or load from the slot screen sets to 1, whether a snapshot was
// taken (until a load), the title's keys of the global save and the named
// entries it carries, the save's title, and the cursor index of the last
// restored record, for the save loader.
struct SaveState {
    GrowBuffer saveImage{60000};
    int32_t saveVersion = 0;
    int32_t launchCount = 0;
    GlobalSaveStamp globalSaveStamp;
    int32_t slotResultVariable = -1;
    int32_t snapshotTaken = 0;
    GlobalSaveKeys globalSaveKeys;
    std::vector<NamedEntry> namedEntries;
    std::string saveTitle;
    int32_t restoredCursorIndex = 0;
    // The global save was there but could not be read: it is not written
    // over in this run.
    bool globalSaveKept = false;
};

// What the reader has read: a read-flag table a script, whether the current
// line was read, the read flag of the line after it, and that of the line
// the last click ended.
struct ReadMarks {
    std::vector<std::unique_ptr<ReadFlagTable>> readFlagTables;
    int32_t currentLineRead = 0;
    int32_t displayReadFlag = 0;
    int32_t lastClickRead = 0;
};

// Where input and time send the script: the lines an input event jumps to
// (by the click, the right click, the wheel down and up; a timed wait ends
// at the right click's), the milliseconds counted toward a timed jump and
// the count that ends it (-1 none), the line a click jumps to (-1 none), and
// the menu scripts of the right click and the wheel.
struct InputJumps {
    std::array<int32_t, 4> inputEventArgs{};
    int32_t timerJumpLine = -1, timerJumpTarget = -1;
    int32_t clickJumpLine = -1;
    int32_t rightClickScript = 0;
    int32_t wheelScript = 0;
};

// The script machine's own state: the start-up stage reached (shown in the
// start-up error's caption), the current line's arguments, the depth of
// script calls, and the archive's nested number tables.
struct ScriptMachine {
    int32_t startupStage = 0;
    CommandArgs args;
    int32_t callCounter = 0;
    std::vector<std::unique_ptr<NestedRecord>> nestedTable;
};

// The message window's text mode (0 or 1, following the layout for the
// tick) and the auxiliary text, which the text command that takes a string
// only reads past: nothing sets it.
struct PageTextState {
    int32_t textMode = 0;
    std::string auxiliaryText;
};

// What picture commands keep between lines: the sprites the stash command
// put aside, and the row buffer of the row-buffer command (the bytes and the
// row pointers, bottom-up; both empty when absent).
struct PictureStores {
    std::vector<SpritePlacement> stashedSprites;
    std::vector<uint8_t> pngRowBlock;
    std::vector<uint8_t*> pngRows;
};

// Menu scripts: whether one runs now, and the lock that turns clicks, the
// right click and the wheel away while a window button's action or the
// script's lock command holds it.
struct MenuScriptState {
    int32_t inMenuScript = 0;
    int32_t menuInputLocked = 0;
};

// The message window's clickable map: the archive's pages of it (owned) and
// the one in use, where its sprite was placed, the button groups read at
// start-up and the group the open choice uses.
struct ClickableMapState {
    std::vector<std::unique_ptr<GGClickableMap>> clickablePages;
    GGClickableMap* currentClickablePage = nullptr;
    SpritePlacement clickablePlacement;
    std::vector<ButtonGroup> buttonGroups;
    ButtonGroup buttonGroup;
};

// What moves on screen besides the layers' own motions: whether the layers'
// clips run (and the copy a menu script puts back), the event timeline with
// its id, the wobble (1 on, 2 held) and whether object tracks step.
struct ScreenMotions {
    int32_t layerClipsRunning = 0;
    int32_t layerClipsRunningCopy = 0;
    EventTimeline timeline;
    int32_t timelineId = 9999;
    int32_t wobbleActive = 0;
    int32_t trackedObjectsActive = 0;
};

class MainExecutive : public CData, private ReaderModes::Host {
public:
    MainExecutive();
    ~MainExecutive() override;
    MainExecutive(const MainExecutive&) = delete;
    MainExecutive& operator=(const MainExecutive&) = delete;

    // The executive's stored record.
    void Store() override;
    void Restore() override;

    // One-time set-up; catches its own script exceptions.
    void Initialize(plat::Window* window);
    int StartDevices(plat::Window* window, int32_t width, int32_t height);
    void InitSystemScreen();
    // Builds the settings screen unless it was built (on a device).
    void PrepareSystemScreen();
    void ReleaseWindowGraphics();
    void CreateWindowGraphics();
    void SetWindowTitleFromString(const std::string& text);
    void AddDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // The text shown in the window's title bar (auto mode adds its mark).
    std::string WindowCaptionText() const;

    // The per-frame tick.
    void Tick(plat::Window* window, struct TickMessage* loopMessage);
    void HideTextWindow();

    // What the dispatcher does with a command code.
    int FilterOpWhileSkippingToChoice(int32_t code);
    static CommandState CommandStateOf(int32_t code);

    // Variables: one id space over flags, game, global and local variables.
    void SetVariable(int32_t id, int32_t value);
    int32_t GetVariable(int32_t id);

    // Script 
    void SwitchScriptFile(int32_t n);
    void JumpOnInputEvent(uint32_t message, int32_t wheelDelta);

    // Command bodies.
    void JumpToLine();
    void CallScript();
    void JumpToScriptLine();
    void ReturnToTitle();
    void ArraySet();
    void ArrayGet();

    // Operations of other parts that the script engine calls.
    void ResumePopup();
    void StartTransition(int32_t type);
    // Auto mode's step while a page waits: 1 when the page turns.
    int TickAutoMode(int32_t milliseconds);
    // Sound commands and switches.
    void PlayVoiceWithCharacter(int32_t voice, int32_t character);
    void PlaySe(int32_t effect);
    void SetLoopSeEnabled(int32_t v);
    // The stored menu settings in force: the text speed, and the voice,
    // effect and music switches. The global save's reader calls it.
    void ApplyMenuSettings();
    // The layer command and layer motion.
    void PositionAnimatedObject();
    // Picture, background and transition commands.
    void BaseLayerTransition(int32_t type);
    // Effect, animation, timeline and screenshot commands.
    // The name the screenshot of that local time gets.
    static std::string ScreenshotName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                      int32_t second);
    // Archive-animation playback (mode 3): non-zero while it draws itself.
    int StepAnimationPlayback(int clicked);
    // A script error (a picture that cannot be decoded among them) wherever
    // it came up: shown in a box, the script stops and an archive animation
    // ends; the program goes on.
    void HandleScriptError(const ScriptException& e);

    // Movies. The newest frames of the layers' movies and of a played file
    // into their textures, once a frame before drawing.
    void UpdateMovieFrames();
    // The events a movie posted to the window, by its id.
    void HandleMovieEvents(int32_t movieId);
    // Every movie player stops and the window hears no more of them (before
    // the window or the sound device goes).
    void ReleaseMovies();

    // Global save.
    int ReadGlobalSave();
    void WriteGlobalSave();

    // What the application's routing asks of the page: a choice is open; an
    // archive animation takes clicks (1).
    int32_t ChoiceOpen() const { return waits.choiceOpen; }
    // The line being run was read before (or a script lets it count so).
    bool CurrentLineRead() const { return readMarks.currentLineRead == 1; }
    int32_t AnimationClickable() const { return waits.animationClickable; }
    // The player's settings in force.
    const PlayerSettings& Settings() const { return playerSettings; }
    // The text speed's menu item to check: the stored one, or the default
    // item, which becomes the stored one, when none is.
    int32_t TextSpeedMenuItem();

    // Input, called by the application's routing.
    int OnLeftClick(int32_t x, int32_t y);
    void OnRightClick();
    void OnMouseWheel(int32_t delta);
    void OnMessageButtonsHover(int32_t x, int32_t y);
    void OnPageKey(int32_t direction);
    void OnSelectKey(int32_t index);
    void OnSelectClick(int32_t x, int32_t y);
    void OnChoiceMouseMove(plat::Window* window, int32_t x, int32_t y);
    void CancelChoice(int32_t x, int32_t y);
    void OnHomeKey();
    void RunSettingsDialog();
    void RunKeyHelpDialog();
    int SaveOrLoadSlot();
    void ServiceSound();
    void LeaveScreenMode();
    void HandleSystemScreenInput();
    // The settings screen (opcode 157) and the history panel (opcode 159).
    void OpOpenSystemScreen();
    void OpOpenPanelScreen();
    void PlayHoverVoice(int32_t index);
    void LeavePanelAndReshowPopup();
    void RedrawTextWindow();
    // The page's text and an open choice drawn again after the window's
    // graphics were made anew.
    void ShowPageAgain();

    // Choices and selection pages.
    void BuildPopupWindow();
    void BuildSelectpopWindow();
    // 1 when an open choice or a shown page was put aside for a menu script.
    int SuspendPopup();
    // The open choice's window shown again as it stood (after a menu
    // script, the history panel or new graphics).
    void ReshowOpenChoice();

    // Saving and loading (MainExecutive_save.cpp): the save image of the
    // current state at a snapshot point; the slot screen (opcodes 63 and
    // 64); quick save and quick load (opcodes 85 and 86); the slot scan; a
    // loaded image applied; the read flag of the line after the current one
    // (also its result).
    void BuildSaveImage();
    void QuickSave();
    void QuickLoad();
    void ScanSaveSlots();
    int32_t CheckNextLineRead();
    // The save folder chosen, before anything is read from it or written:
    // the temporary files of writes that a crash or a kill cut off go.
    void OpenSaveFolder();
    // Save files are written off the frame's thread. Each pass reports what
    // became of the writes finished since the last: a failed slot or quick
    // save with its message, a failed global save on stderr; a finished
    // slot save completes the save screen's save (its message, its result
    // variable). 1 when that closes the slot screen.
    int FinishSaveWrites();
    // True while the save screen's save is being written; the screen takes
    // no input meanwhile.
    bool SlotSaveWriting() const { return saveWriter.Pending(SaveWriter::Kind::Slot); }
    // Returns once every save file handed over is written (at the end of
    // the run; tests).
    void WaitForSaveWrites() { saveWriter.WaitUntilWritten(); }

    // Devices, folders and mode.
    std::unique_ptr<D3DScene> scene;
    ScreenModeState screenModes;
    // The reader's modes: the skips and auto mode.
    ReaderModes modes{*this};
    std::string programFolder;
    std::string saveFolder;
    int32_t engineMode = kModePlay;
    int32_t previousMode = kModePlay;

    // Owned parts.
    LZW archive;
    CDraw compositor;
    CTextWin textWindow;
    Sound sound;
    MediaPlayer filePlayer;
    ExecutiveScreens screens;
    // Where the layers' movies play their sound and send their events.
    LayerMovieHost movieHost{*this};

    // Run state.
    int32_t running = 0;
    plat::Window* windowHandle = nullptr;
    FrameClock frameClock;
    std::deque<plat::Rect> dirtyRects;
    std::string windowTitle;

    // Further members.
    int32_t startupComplete = 0;
    int32_t commandLineScript = 0;
    int32_t mouseReset = 0;
    std::string errorText;
    int32_t renderFrozen = 0;

    // The main loop's message record, stored by every tick.
    TickMessage* loopMessage = nullptr;

    // Tests reach the private state through this; the program does not.
    struct TestAccess;
    friend struct TestAccess;

protected:
    // The one place a script is loaded into the archive's script file; 1 or
    // 0. Tests serve scripts from memory through it.
    virtual int LoadScriptFile(int32_t id);

private:
    ScriptPosition position;
    PageWaits waits;
    SuspendedChoice suspendedChoice;
    PlayerSettings playerSettings;
    ScriptVariables scriptVariables;
    CallList calls;
    SaveState saving;
    // Writes save files off the frame's thread; its end waits for the last.
    SaveWriter saveWriter;
    ReadMarks readMarks;
    InputJumps jumps;
    ClickableMapState clickables;
    ScreenMotions motions;
    MenuScriptState menuScript;
    ScriptMachine machine;
    PageTextState pageText;
    PictureStores pictureStores;

    // What the reader's modes do to the other parts.
    void SetFastDisplay(bool on) override;
    void SetSkipInEffect(bool on) override;
    void SetTextOutputSuppressed(bool on) override;
    void EndClickWait() override;
    void ShowSkippedChanges() override;
    std::vector<SkipRecord> PutScreenAside() override;
    void PutScreenBack(const std::vector<SkipRecord>& layers) override;
    bool StopMusicForSkip() override;
    void RestartMusicAfterSkip(bool fileMusic) override;
    void ShowAutoMode(bool on) override;

    void InitializeStages(plat::Window* window);
    // The settings screen gets the parts it works on and the settings.
    void AttachSystemScreen();
    // The settings dialog: its pages filled from the settings, and what OK
    // applies, in its order.
    void FillSettingsDialog();
    void ApplySettingsDialog();
    void ApplyDisplaySettings();
    void ApplyTextLook();
    [[noreturn]] void ThrowArgumentError(const char* label) const;
    // A V operand's value: the literal, or the variable's value.
    int32_t ReadValueArg(const char* label = "");
    // The false branch of an if: past the first line "M#" 9 or 10 with the
    // marker. With elseToo false only a 10 line stops, and the cursor stays
    // on it.
    void SkipToMarker(int32_t marker, bool elseToo);
    void PushCallFrame(int32_t lineIndex);
    void RecreateArrays();
    std::map<int32_t, int32_t>* FindArray(int32_t id);
    ExecutiveRecord CaptureRecord() const;
    void ApplyRecord(const ExecutiveRecord& record);
    using CommandHandler = void (MainExecutive::*)();
    static const CommandHandler* CommandTable();
    // A text line (an item's text while a choice is open) and a jump to
    // another script's start.
    void OpTextLine();
    void OpJumpToScript();
    // The window takes the executive's font selections when they changed.
    void TakeFontSelections();
    // What a skip to a choice or to unread changed is rebuilt and shown
    // with a plain transition.
    void ShowSkippedLayers();
    // Layers shown again at once from their records: image, key and filter.
    void PutLayersBack(const std::vector<SkipRecord>& records);
    // A history page moved to is shown in the window.
    void ShowHistoryPage(int moved);
    // The message window's map shown with the transition, its buttons by
    // auto mode, at the window's alpha.
    void ShowTextWindowMap(int32_t transition);
    // The message window's map taken down at once when the window is shown
    // (its own transition kept); whether it was.
    bool TakeDownTextWindowMap();
    // Every placed layer hidden under a captured screen with the
    // transition, the overlay kept on top, clips, wobble and the particle
    // effect stopped: the screen reset and the start of skip mode C.
    void ClearScreenLayers(int32_t type, bool windowTakenDown);
    // Opcodes 80 and 81: the window opened with layout 1 or 0.
    void OpenTextWindowWithLayout(int32_t layout);
    // The end of a click wait by a click or the wheel: the page is cleared
    // when it ended.
    void ClearPageOnAdvance();
    // Opens a choice of the kind with its result mode; the popups read
    // their position and size step.
    void OpenChoice(int32_t kind, int32_t resultMode, Opcode opcode);
    // The reader's answer (or a cancel) with the value: stored or jumped
    // to, the choice's objects released and the window closed.
    void AnswerChoice(CSelectWin& window, int32_t value, bool byKey);
    // Page n shown to wait for a button; the value form answers only to
    // marked buttons.
    void OpenSelectionPage(int32_t n, int32_t result, int32_t transition, bool valueForm);
    // Button k of the current page chosen by a click or a digit key.
    void AnswerPage(int32_t k);
    // The page answered or cancelled: closed, and the script runs on.
    void EndPageChoice(GGClickableMap& page);
    // The button of a map under the point: by the map's rectangles, or by
    // its key picture (marked buttons only when asked).
    static int32_t HitMapButton(const GGClickableMap& map, int32_t x, int32_t y, int32_t markedOnly);
    // A button's auto-mode condition holds.
    bool AutoConditionMet(const BottonGG& button) const;
    // A waited layer motion of kind 1 (a plain move) runs.
    bool WaitedPlainMoveRuns() const;
    // The rest of the page shown at once while it is typed.
    void ShowRestOfPage();
    // A voice of the browsed history (a line's, or its page's) played at
    // the reader's asking, unless voices are off or skipped; an empty page
    // shows the history page again. The line's voice is remembered as the
    // current one.
    void PlayBacklogVoice(int32_t voice, int32_t character, bool rememberVoice);
    // A played file that may be cut short (loop mode 1 or 2) is closed.
    void CloseSkippableFile();
    // A button of the message window's map activated (a click or the Home
    // key): pressed, the snapshot or the sprites again, auto mode put aside,
    // the choice suspended and the button's script entered.
    int ActivateWindowButton(int32_t k, bool byClick);
    // A menu script entered over the interrupted line (the caller's locals
    // stay shared), the click wait ended.
    void EnterMenuScript(int32_t script, int32_t lineIndex);
    // The right click's or the wheel's menu script entered over the current
    // line: the popup suspended, the click acknowledged, auto mode put aside.
    void EnterInputMenuScript(int32_t script);
    // The kind-3 frame and the kind-4 item quads out of the scene and freed.
    void ReleaseChoiceObjects();
    void OpEndBlock();

    // Saving and loading helpers (MainExecutive_save.cpp).
    // Reads a save file whole and checks it; false when it cannot be read
    // or is damaged (nothing of the running game changed).
    bool ReadSaveFile(const std::string& path, std::vector<uint8_t>& bytes);
    // The checked file becomes the save image.
    void TakeLoadedFile(const std::vector<uint8_t>& bytes);
    // What the executive's record depends on: the number of arrays, the
    // buttons of each selection page.
    RecordShape RecordShapeOfGame() const;
    // The image's records fit this game: every part reads its record whole,
    // and the script numbers it names exist.
    bool ImageFitsGame(const SaveImageView& view);
    // Hands the save image to the writer for a file; false (nothing
    // written) when there is no image yet.
    bool WriteSaveImage(const std::string& path, SaveWriter::Kind kind);
    // The save screen's or a quick save's failure told to the player.
    void ShowSaveFailed();
    void TearDownForLoad();
    void RebuildAfterLoad(int32_t runningStream);
    void ApplyToneCurve();
    // The global save's fields to and from the executive and its parts.
    GlobalSave CaptureGlobalSave();
    void ApplyGlobalSave(const GlobalSave& save, const GlobalSaveRead& read, std::vector<ReadFlagTable>& tables);

    // The tick's upkeep of the sound, the file player and the frame's quads
    // (MainExecutive_services.cpp).
    int TickSound();
    int VoiceMustEndFirst();
    int VoiceActive();
    int VoiceStarted();
    int PlayQueuedVoice();
    int FilePlayerEnded();
    void StopVoiceForTitle();
    void PlaceTextWindowQuad();
    void PlacePopupModels();
    void ResetLayersForTitle();
    std::vector<RecordPicture> LoadedPictures() const;
    void ReloadPicture(const RecordPicture& picture);

    // Effects are suppressed: fast skip with effects skipped, or effects
    // off.
    bool EffectsSuppressed() const;
    void HideLayer(LayerRecord& layer);
    void ShowLayer(LayerRecord& layer);
    void RebuildForChange(LayerRecord& layer, int32_t changeMode);
    void ApplyLayerChange(LayerRecord& layer, int32_t changeMode, int32_t variant);
    // One frame of a layer's motion with the picture and level it is placed
    // with; 1 when it ended.
    int StepMotionOfFrame(LayerRecord& layer, int32_t& picture, int32_t& level);
    // The start of a screen effect unless effects are suppressed.
    bool ScreenEffectsAllowed() const;

    // Set-up and teardown.
    void PreloadButtonGroups();
    void FreeScreenTarget();
    // The caption of the message boxes: the window title.
    std::string TitleCaption() const;

    // The per-frame tick.
    void StepScript();
    void FetchScriptLine();
    void ActivatePendingLine();

    // The dispatcher and the typed operand readers of the command bodies.
    // A field of another kind throws ScriptException "%s file %d, line %d"
    // with the label, the script number and the line number.
    void ExecuteCommand(int32_t code);
    int32_t ReadIntArg(const char* label);
    int32_t ReadVariableArg(const char* label);
    const std::string& ReadStringArg(const char* label);
    // 0 when a literal was read, 1 when a variable id.
    int ReadIntOrVariableArg(const char* label);

    // Script 
    // Runs line n of the running script next.
    void JumpToLineIndex(int32_t n);
    void ReturnFromCall();
    void TickTimerJump(int32_t milliseconds);

    // Command bodies.
    void OpLetVariable();
    void OpArithVariable();
    void OpIfCompare();
    void OpJumpToMarker();
    void OpEndPage();
    void OpWriteGlobalSave();
    void OpReturn();
    void OpReturnFromMenuScript();
    void OpReturnFromMenuScriptAndReset();
    void OpDeclareLocal();
    void OpTableLookup();
    void OpIf();
    void OpWaitFromMark();
    void OpStoreVariableToSlot();
    void OpInterpolate();
    void OpRandom();
    void OpCopyArray();
    void OpCallNextInList();
    void OpLineEnd();

    // Operations of other parts that the script engine calls.
    void UpdateMovingObjects();
    void StepWaitState();
    void TickCountdown();
    // Opcode 143's wait: 1 while its time has not passed; at its end the
    // pacing mark moves to now.
    int StepPacing();
    void StepTrackedObjects();
    void AdvanceOnClick();
    void StepCurrentObjectTrack();
    // Steps a frame animation; a changed frame gets its texture and the
    // animation is placed from then on.
    void StepObjectTrack(CAnimation& animation);

    // Message-window commands and helpers.
    void OpShowTextWindow();
    void OpClearTextPage();
    void OpHideTextWindow();
    void OpHistoryPageBack();
    void OpHistoryPageForward();
    void OpWaitIconRestartOff();
    void OpWaitIconRestartOn();
    void OpSuspendFontSize();
    void OpRefreshTextWindow();
    void OpResumeFontSize();
    void OpSetTitleLine();
    void OpIgnoreString();
    void OpNewPageKeepFace();
    void OpWaitClick();
    void OpWaitClickKeepPage();
    void OpQuit();
    void OpOpenTextWindowA();
    void OpOpenTextWindowB();
    void OpTextModeOn();
    void OpTextModeOff();
    void OpTextModeRestore();
    // Shows the window's map (reading a transition) when asked; renews the
    // fonts when the font selections changed.
    void ShowMessageFace(int readTransition);
    // Renews the fonts of the chosen size and redraws the message text.
    void RefreshTextWindow();
    void SetTextSpeedFromMenu(int32_t menuId);
    void ClearWaitIconFlag(CAnimation* icon);

    // Skip, auto and wait modes.
    void OpWait();
    void OpWaitForInputEvent();
    void OpWaitForClickOrTimeout();
    void OpFastSkipIfAllowed();
    void OpSkipOn();
    void OpSkipOff();
    void OpLockMenuInput();
    void OpUnlockMenuInput();
    void OpAskSkipToNextChoice();
    void OpSetNoMoreChoices();
    void OpAskSkipToUnread();
    void OpAskSkipToNextChoiceB();
    void OpEndSkipToChoice();
    void OpEndSkipModes();
    void OpSysStop();
    void OpRestoreAutoMode();
    void OpToggleAutoMode();
    void OpRestoreClips();
    void OpStopBgm();

    // Sound commands and switches.
    void OpPlayVoice();
    void OpPlayVoicePlain();
    void OpReplayVoice();
    void OpStopVoice();
    void OpPlaySe();
    void OpStopSe();
    void OpLoopSe();
    void OpPlayBgVoice();
    void OpPlayBgm();
    void OpFadeOutBgm();
    void OpPlayLineVoice();
    void OpPlayStream();
    void OpPlayStreamFadeIn();
    void OpStopStream();
    void SetVoiceEnabled(int32_t v);
    void SetSeEnabled(int32_t v);
    void SetBgmEnabled(int32_t v);
    void SetBgVoiceEnabled(int32_t v);
    // Reads music track n into a stream's file image through the archive.
    Sound::MusicLoader MusicFromArchive();
    void SkipLayerCommand();
    void SkipResetScreen();

    // The layer command and layer motion.
    void OpLayerCommand();
    void SetupLayerMotion(int32_t index, int32_t subcommand);
    void StartLayerMotion(LayerRecord& layer, int32_t image, int32_t fromKey, int32_t toKey, int32_t duration);
    int StepLayerMotion(LayerRecord& layer, int32_t dt);
    void SetLayerWobble(int32_t index);
    void ResetLayerWobble(LayerRecord& layer);

    // Picture, background and transition commands.
    void RedrawBaseLayerWithTransition(LayerRecord& layer);
    void OpMaskTransition();
    void OpHideLevels();
    void OpShowLevels();
    void OpShowLevelsAtOnce();
    void OpBaseLayerTransitionWithValue();
    void OpBaseLayerTransition();
    void OpSetOverlayPicture();
    void OpResetScreen();
    void OpSetBackgroundColor();
    void OpFillScreen();
    void OpQueryLayer();
    void OpStashSprite();
    void OpRestoreStashedSprites();
    void OpStopAnimation();
    void OpShowClickableLayers();
    void OpHideClickableLayers();
    void OpSetClickJumpLine();
    void OpClearClickJumpLine();
    void OpSaveAndStopClips();
    void OpSetSpareDrawFlag();
    void OpClearSpareDrawFlag();
    void OpFreezeDrawing();
    void OpUnfreezeDrawing();

    // Effect, animation, timeline and screenshot commands.
    void OpFlash();
    void OpShake();
    void OpColorFlash();
    void OpZoomPulse();
    void OpSetToneCurve();
    void OpPauseWobble();
    void OpResumeWobble();
    void OpWaitForMotions();
    void OpStartTimeline();
    void OpPlayAnimation();
    void OpPlayMovie();
    void OpTakeScreenshot();
    void OpPreparePngRowBuffer();
    // Reads its two operands and does nothing else; its role is unknown.
    void OpNoEffect165();
    void RestartParticleEffect();

    // The executive's settings as the settings screen shows them.
    SystemScreen::SettingCopies SystemScreenCopies() const;
    void UpdateChoiceHover(int32_t x, int32_t y);

    // Choices and selection pages.
    void OpOpenChoiceKind1();
    void OpOpenChoiceKind2();
    void OpSetChoiceParam();
    void OpWaitChoiceToVariable();
    void OpWaitChoice();
    void OpOpenPopupKind3();
    void OpOpenPopupKind3Alt();
    void OpOpenPopupKind3Ex();
    void OpSetPopupKind3Param();
    void OpSetPopupKind3ParamFromValue();
    // Sets the kind-3 popup's cancel value.
    void OpSetPopupKind3Param2();
    void OpWaitPopupKind3ToVariable();
    void OpWaitPopupKind3();
    void OpWaitPopupKind3VariableOnly();
    void OpOpenPopupKind4();
    void OpSetPopupKind4Param();
    void OpWaitPopupKind4ToVariable();
    // The wait of a popup with a result variable: the variable and the
    // hovered item read, the page in choice mode, a running skip finished.
    void WaitOnPopupToVariable(int32_t& resultVariable);
    void OpOpenSelectionWindow();
    void OpOpenSelectionWindowValue();
    void OpMarkSelectionItem();
    void OpShowSelectionWindow();
    void OpCloseSelectionWindow();
    void OpAskReturnToTitle();
    // Takes the sprites of the message window's map (and a popup's
    // highlight) off the compositor, and places them back.
    void TakeDownClickableSprites();
    void ReplaceClickablePageSprites();
    // Removes a placed sprite and, when asked, redraws the message window;
    // the removal's result, or -1 when the placement has no picture.
    int32_t RedrawMessageWindow(const SpritePlacement& placement, int redraw);

    // Saving and loading: the slot screen (opcodes 63 and 64), and a loaded
    // image applied.
    void OpenSaveScreen();
    void OpenLoadScreen();
    void OpenSlotScreen();
    void ApplyLoadedImage();

    // Loads the archive's type table into the executive's table list.
    void LoadTypeTTableAtStart();
    // Enters the command-line script as a subroutine of the start script.
    void EnterStartupScript(int32_t id);

    // The code of the command being run (the arithmetic commands share one
    // body).
    int32_t commandCode = 0;
};

// The message last taken by the main loop (the part the tick reads).
struct TickMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};
