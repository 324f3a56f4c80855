#pragma once
// The application: the executive, the main window, the main loop and the
// frame procedures, and the routing of window messages by engine mode.

#include <cstdint>
#include <memory>
#include <string>

#include "app/CMainWnd.h"
#include "app/CPelwyneDlg.h"
#include "executive/MainExecutive.h"
#include "graphics/render/D3DScene.h"
#include "platform/window/Window.h"

class CPelwyneApp {
public:
    using FrameProcedure = void (*)(CPelwyneApp&);

    CPelwyneApp();
    ~CPelwyneApp();
    CPelwyneApp(const CPelwyneApp&) = delete;
    CPelwyneApp& operator=(const CPelwyneApp&) = delete;

    // The command line: an optional number, read as a decimal integer.
    void SetCommandLine(const std::string& text) { commandLine = text; }
    // The game folder (the archives); the executable's folder by default.
    // Kept from the root, so that the save folder the player is shown is
    // one that can be found again.
    void SetGameFolder(const std::string& folder);

    // The whole run: start-up, then the main loop until the quit message.
    // Returns false in every case, as the start hook does.
    bool InitInstance();
    // Start-up steps 1 to 20; false when start-up ended early.
    bool StartUp();
    // One pass of the main loop; false when WM_QUIT was taken.
    bool RunOnePass();
    // Sleeps until the next frame is due, handling messages as they come;
    // false when WM_QUIT was taken. Frames follow the display's refresh.
    bool WaitForNextFrame();
    // Milliseconds from one frame to the next.
    double FramePeriodMs();
    // The program's exit status after the run: not 0 when the start failed
    // (its message has been shown).
    int ExitStatus() const;
    // The largest game width or height the program takes.
    static constexpr int32_t kMaxScreenSide = 16384;

    void RenderFrame();
    void Shutdown();
    void PumpGraphEvents(plat::Window* window, uint64_t wParam, int64_t lParam);

    static void DrawPlayFrame(CPelwyneApp& app);
    static void DrawBareFrame(CPelwyneApp& app);
    static void DrawSlotListFrame(CPelwyneApp& app);
    static void DrawSystemScreenFrame(CPelwyneApp& app);
    static void DrawScrollPanelFrame(CPelwyneApp& app);

    // Input routing by engine mode.
    void DispatchWindowMessage(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnPlayInput(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnChoiceInput(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnSlotListInput(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    // The slot screen closed after a save or a load into the play frame.
    void CloseSlotScreenAfterChoice();
    void OnSystemScreenInput(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnScrollPanelInput(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void HandleCommonMessage(plat::Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
    void OnMenuCommand(plat::Window* window, uint32_t id);
    void MapMouseToGame();
    // The pointer of a mouse message, in the game's pixels.
    void PointAt(int64_t lParam);
    // The left button of the play and choice screens: a press records where
    // it fell; a release gives false when it only ends a double click that
    // another screen handled (leftButtonState 2), else points at it.
    void PressLeftButton(int64_t lParam);
    bool TakeLeftRelease(int64_t lParam);
    void DragLayer(int32_t dy);
    void OnCtrlDown();
    void OnCtrlUp();
    void OnShiftDown();
    void OnShiftUp();
    void OnSpaceDown();
    void OnSpaceUp();
    void BeginSkipRead();
    void EndSkipRead();
    void BeginSkipAll();
    void EndSkipAll();

    // Screen modes and full screen.
    void EnumerateDisplayModes();
    int EnterFullscreen();
    int EnterFullscreenMode(int32_t bitsPerPixel);
    int ApplyScreenMode(int32_t bitsPerPixel);
    void ToggleFullscreen();

    // Shows a box on the main window captioned with the window title.
    int MessageBox(const std::string& text, uint32_t style);

    MainExecutive executive;
    int32_t mouseX = 0, mouseY = 0;
    int32_t menuBarHeight = 0;
    int32_t menuBarRevealed = 0;
    TickMessage loopMessage;
    plat::Rect windowRectBeforeFullscreen;
    int32_t integralScale = 0;
    CPelwyneDlg aboutDialog;
    Vec3 cameraEye;
    FrameProcedure frameProcedure = nullptr;
    int32_t leftButtonState = 0;
    int32_t pressX = 0, pressY = 0;

    // Folders whose games keep their saves in the user's data folder.
    std::vector<std::string> systemProgramFolders = DefaultSystemProgramFolders();

    // The main window; it lives for the whole run.
    CMainWnd mainWindow;
    std::string commandLine;

private:
    // Takes every queued message and hands it on; false at WM_QUIT.
    bool PumpMessages();
    // Runs a part of a pass; a script error in it is handled as the tick
    // handles one.
    template <typename Part> void Guarded(Part part);

    bool startupFailed_ = false;
    // The tick at which the next frame is due, and the part of a
    // millisecond the period adds beyond it.
    bool framesStarted_ = false;
    uint32_t nextFrameTick_ = 0;
    double frameCarryMs_ = 0.0;
    // Ends a start that failed after its message: the window goes, nothing
    // is saved.
    void EndStartUp();
    void HeldKeyDown(int32_t action);
    void HeldKeyUp(int32_t action);
};
