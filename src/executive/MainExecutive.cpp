/*
 * Builds and tears down the executive. Initialize runs the startup stages, and any ScriptException
 * among them becomes a log line, an error box and a close request. StartDevices creates the
 * Direct3D scene and hands it to the compositor and the text window. The destructor releases
 * movies, tables and images before it frees the scene. machine.startupStage records how far
 * startup got and appears in the error caption. Settings read from the archive size the variable
 * tables, arrays, read flags and button data.
 */
#include "executive/MainExecutive.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "common/GameSettings.h"
#include "common/ScriptException.h"
#include "graphics/render/D3DScene.h"
#include "platform/sound/SoundDevice.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Files.h"
#include "platform/sys/Log.h"
#include "platform/window/Window.h"

MainExecutive::MainExecutive()
    : programFolder(plat::sys::ExecutableFolder())
{
    waits.startTick = static_cast<int32_t>(plat::sys::GetTickCount());
    jumps.rightClickScript = 0;
    jumps.wheelScript = 0;
}

MainExecutive::~MainExecutive()
{
    ReleaseMovies();
    // The timer is killed only while the window still exists.
    if (windowHandle && windowHandle->IsCreated()) windowHandle->KillTimer(1);
    readMarks.readFlagTables.clear();
    clickables.clickablePages.clear();
    scriptVariables.arrays.clear();
    machine.nestedTable.clear();
    screens.systemScreen.ReleaseWidgets();
    // The slot screen's and the panel's objects are filed in the scene,
    // which goes next.
    screens.slotList.ReleaseImages();
    screens.historyPanel.ReleaseImages();
    // The scene goes last, after the images filed in it have been released.
    FreeScreenTarget();
}

void MainExecutive::SetWindowTitleFromString(const std::string& text)
{
    windowTitle = WindowTitleOfRecord(text);
}

std::string MainExecutive::WindowCaptionText() const
{
    const std::string title = Cp932ToUtf8(windowTitle);
    // The caption is the title converted from CP932 to UTF-8, with a suffix added while auto mode
    // is on.
    if (!modes.AutoMode()) return title;
    return title + "（オートモード）";
}

void MainExecutive::AddDirtyRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The last two values are far edges, not sizes: x 10, y 20, width 30, height 40 gives {10, 20,
    // 40, 60}.
    dirtyRects.push_back(plat::Rect{x, y, x + width, y + height});
}

void MainExecutive::Initialize(plat::Window* window)
{
    windowHandle = window;
    try {
        InitializeStages(window);
    } catch (const ScriptException& e) {
        char caption[50];
        // The caption carries the stage reached; snprintf truncates it to the 50-byte buffer.
        std::snprintf(caption, sizeof caption, "初期起動エラー %d", machine.startupStage);
        // The terminal gets the box's text too, on one line.
        std::string line = e.what();
        // Each newline becomes ": " and the search resumes at that spot; the replacement has no
        // newline, so the loop moves forward.
        for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at)) line.replace(at, 1, ": ");
        plat::sys::LogWarning(std::string(caption) + ": " + line);
        if (window) window->MessageBox(e.what(), caption, plat::MB_ICONSTOP);
        startupComplete = 0;
        if (window) window->PostMessage(plat::WM_CLOSE);
        running = 0;
    }
}

void MainExecutive::InitializeStages(plat::Window* window)
{
    machine.startupStage = 1;
    running = 1;
    archive.startupScriptNumber = commandLineScript;
    archive.window = window;
    engineMode = kModePlay;
    waits.choiceOpen = 0;
    waits.clickableChoiceShown = 0;
    waits.markedPageChoice = 0;
    position.scriptNumber = 0;
    position.blockDepth = 0;

    archive.OpenArchivesAndStartScript(programFolder);
    SetWindowTitleFromString(archive.windowTitleText);
    saving.saveVersion = archive.Setting(kSetVR);
    pageText.textMode = archive.Setting(kSetGM);

    compositor.Init(archive);

    archive.ReadBgmFileNames();
    archive.ReadMediaFileNames();
    compositor.LoadHiddenLevels(archive);

    sound.SetBgmFileList(archive.musicFileNames, programFolder);
    filePlayer.SetFileList(archive.mediaFileNames, programFolder);
    const GameSettings gameSettings = GameSettings::LoadFromFolder(programFolder);
    sound.ApplySettings(gameSettings);
    saving.globalSaveKeys = GlobalSaveKeys::FromSettings(gameSettings);
    sound.CreateDirectSound(window);
    filePlayer.SetOutput(sound.device.get());
    movieHost.AttachWindow(window);
    compositor.SetMovieHost(&movieHost);
    // Music files and the file player answer a media library that cannot
    // start a player as the movies do, with one box for the two of them.
    const auto told = std::make_shared<bool>(false);
    // The shared flag lets only the first failure, from either source, show a box: std::exchange
    // sets it and returns the old value, so later calls return at once.
    const auto tellOnce = [this, told] {
        if (std::exchange(*told, true)) return;
        movieHost.ReportMovieFailure();
    };
    sound.onMediaLibraryFailure = tellOnce;
    filePlayer.onLibraryFailure = tellOnce;

    sound.SetStreams(archive.TableSize('u'));

    sound.fadeTimerStep = 100;
    // Timer 1 runs at the same step of 100 as fadeTimerStep; the destructor kills this same id.
    if (window) window->SetTimer(1, 100);

    compositor.CreateBackBuffer(archive.Setting(kSetW), archive.Setting(kSetH), archive.PictureCacheCount(),
                                archive.Setting(kSetL));

    screens.slotList.Page(0).ParseSlotPageLayout(archive.slotPageLayout);
    screens.slotList.Page(1).ParseSlotPageLayout(archive.slotPageLayout);
    screens.historyPanel.ParsePictureIds(archive.panelGeometry);

    PreloadButtonGroups();

    frameClock.frameDelta = 0;
    motions.trackedObjectsActive = 0;
    waits.waitRemaining = 0;
    waits.countdownActive = 0;
    waits.waitStateActive = 0;
    waits.inputEventWait = 0;
    waits.filePlayerWaiting = 0;
    suspendedChoice.popupSuspendState = 0;
    suspendedChoice.popupSuspended = 0;
    menuScript.inMenuScript = 0;
    playerSettings.pageSettingA = playerSettings.pageSettingB = playerSettings.pageSettingC = 0;
    waits.motionLayer = -1;
    waits.animationClickable = -1;
    machine.startupStage = 4;
    startupComplete = 1;

    textWindow.ListFonts();

    // Red goes in the low byte, green in the next, blue in the third, each masked to 8 bits; (255,
    // 128, 0) gives 0x0080FF.
    auto rgb = [](int32_t r, int32_t g, int32_t b) {
        return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
               static_cast<uint32_t>(b & 0xFF) << 16;
    };
    textWindow.textColor = rgb(archive.Setting(kSetFR), archive.Setting(kSetFG), archive.Setting(kSetFB));
    textWindow.outlineColor = rgb(archive.Setting(kSetBR), archive.Setting(kSetBG), archive.Setting(kSetBB));

    const int32_t scripts = archive.TableSize('a');
    for (int32_t i = 0; i < scripts; ++i) readMarks.readFlagTables.push_back(std::make_unique<ReadFlagTable>());

    scriptVariables.globalVariableCount = archive.Setting(kSetGV);
    for (int32_t i = 0; i < scriptVariables.globalVariableCount; ++i) scriptVariables.globalVariables[i] = 0;
    scriptVariables.gameVariableCount = archive.Setting(kSetNV);
    // Global variables are cleared for indices 0 to count - 1, game variables for 0 to count
    // inclusive.
    for (int32_t i = 0; i <= scriptVariables.gameVariableCount; ++i) scriptVariables.gameVariables[i] = 0;

    jumps.rightClickScript = archive.Setting(kSetRC);
    jumps.wheelScript = archive.Setting(kSetWH);

    archive.LoadNestedTable(machine.nestedTable);

    const int32_t arrayCount = archive.Setting(kSetAV);
    // Arrays get ids 1 to AV, matching the record's array ids; index 0 is not filled here.
    for (int32_t i = 1; i <= arrayCount; ++i) {
        scriptVariables.arrays[i] = std::make_unique<std::map<int32_t, int32_t>>();
    }

    LoadTypeTTableAtStart();
    archive.LoadPairLists(motions.timeline.pairs);

    machine.callCounter = 0;
    // A startup script number of 0 means no script is entered.
    if (archive.startupScriptNumber != 0) EnterStartupScript(archive.startupScriptNumber);
}

int MainExecutive::StartDevices(plat::Window* window, int32_t width, int32_t height)
{
    // Once a scene exists, further calls change nothing and report success.
    if (scene) return 1;
    scene = std::make_unique<D3DScene>();
    const HRESULT hr = scene->InitDirect3D(window, 0, width, height);
    // Only E_FAIL drops the scene and returns before anything is attached to it.
    if (hr == E_FAIL) {
        screenModes.screenFilter = kDeviceStartNoScene;
        errorText = scene->errorText;
        scene.reset();
        return 0;
    }
    // The camera sits at the origin, looking along +z out to the scene's camera distance, with +y
    // up.
    const float d = scene->cameraDistance;
    scene->cameraEye = Vec3{0.f, 0.f, 0.f};
    scene->cameraLookAt = Vec3{0.f, 0.f, d};
    scene->cameraUp = Vec3{0.f, 1.f, 0.f};
    scene->SetDirectionalLight(0.f, 0.f, 1.f, 1.f, 1.f, 1.f);
    scene->SetCamera(Vec3{0.f, 0.f, 0.f}, Vec3{0.f, 1.f, 0.f}, Vec3{0.f, 0.f, d});

    compositor.AttachScene(scene.get());

    textWindow.Initialize(compositor, window, archive, scene.get());
    CreateWindowGraphics();

    // A pending warning keeps the scene fully attached; a return of 0 means screenFilter and
    // errorText hold a notice.
    if (hr == E_PENDING_WARNING) {
        screenModes.screenFilter = kDeviceStartWarning;
        errorText = scene->errorText;
        return 0;
    }
    // Checked after the scene is attached, so the scene stays in place when sound is missing.
    if (!sound.HasDevice()) {
        // The notice names the sound output this system has.
        screenModes.screenFilter = kDeviceStartNoSound;
        errorText = Utf8ToCp932(std::string(plat::sound::SystemOutputName()) +
                                "が初期化できませんでした。\n"
                                "サウンドカードまたはスピーカー等が正しく接続されているか確認してください。");
        return 0;
    }
    return 1;
}

void MainExecutive::PreloadButtonGroups()
{
    const int32_t groups = archive.TableSize('d');
    for (int32_t n = 0; n < groups; ++n) {
        // buttonGroup serves as scratch space: it is cleared, filled with group n, then copied
        // into buttonGroups, and cleared again after the loop so that no group is left in it.
        clickables.buttonGroup.Clear();
        archive.LoadButtonGroup(n, clickables.buttonGroup, -1);
        clickables.buttonGroups.push_back(clickables.buttonGroup);
    }
    clickables.buttonGroup.Clear();
    const int32_t maps = archive.TableSize('e');
    for (int32_t n = 0; n < maps; ++n) {
        // One clickable map is made and loaded for each entry of table 'e', in table order.
        const auto& map = clickables.clickablePages.emplace_back(std::make_unique<GGClickableMap>());
        archive.LoadClickMap(n, *map);
    }
}

void MainExecutive::FreeScreenTarget()
{
    scene.reset();
    // Nothing may reach the scene once it is gone.
    compositor.AttachScene(nullptr);
    textWindow.scene = nullptr;
}
