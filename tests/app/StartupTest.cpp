/*
 * Drives CPelwyneApp's start-up and run loop against the harness's fake window, clock, device and
 * folders. A start that fails for lack of archives, of an OpenGL context or of a usable game size
 * must show a box, destroy the window and end with a nonzero exit status; the first case also
 * checks that nothing is written. A good start sizes the client area to the game, starts the timer
 * and builds the menu. Further tests cover the frame clock, the quit question, the number read
 * from the command line and the script it names, full screen and back, and passes made while the
 * window cannot be seen.
 */
#include "AppHarness.h"

#include <string>
#include <vector>

#include "graphics/render/D3DScene.h"
#include "platform/gfx/fake/FakeDevice.h"
#include "platform/sys/Log.h"
#include "support/ArchiveWriter.h"
#include "support/ExecutiveAccess.h"
#include "support/ScriptWriter.h"

using executive_access::MachineOf;
using executive_access::PositionOf;

using executive_access::PlayerSettingsOf;

using namespace plat;

TEST_F(AppHarness, FolderWithoutArchivesShowsTheStartErrorAndClosesWithoutQuestionOrFiles)
{
    std::vector<std::string> log;
    // The sink captures each log line by reference into the local vector, so it is cleared again
    // before the vector goes out of scope.
    plat::sys::SetLogSink([&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(app->StartUp());
    plat::sys::SetLogSink(nullptr);
    // The box and the terminal name the folder and why it is no game.
    ASSERT_EQ(Win().boxes.size(), 1u);
    // The box joins the message and the folder's reason with a newline. The log line puts the
    // box's caption first and joins all three with ": ".
    EXPECT_EQ(Win().boxes[0].text,
              "ファイルを開けませんでした。 err 00\n" + game.Path() + ": not a game folder (no Arc00.dat)");
    EXPECT_EQ(log, std::vector<std::string>{"初期起動エラー 1: ファイルを開けませんでした。 err 00: " + game.Path() +
                                            ": not a game folder (no Arc00.dat)"});
    EXPECT_EQ(Win().boxes[0].caption, "初期起動エラー 1");
    EXPECT_EQ(Win().boxes[0].style, MB_ICONSTOP);
    EXPECT_EQ(app->executive.startupComplete, 0);
    EXPECT_EQ(app->executive.running, 0);
    EXPECT_FALSE(Win().shown);

    EXPECT_EQ(Win().boxes.size(), 1u) << "no quit question after a failed start";
    EXPECT_TRUE(Win().destroyed);
    EXPECT_TRUE(game.List().empty()) << "nothing may be written";
    EXPECT_TRUE(dataHome.List().empty());
}

TEST_F(AppHarness, SuccessfulStartSizesTheClientAreaAndStartsTheTimer)
{
    app->SetCommandLine("");
    StartGame();
    EXPECT_TRUE(Win().boxes.empty());
    EXPECT_EQ(app->executive.startupComplete, 1);
    EXPECT_EQ(MachineOf(app->executive).startupStage, 4);
    const Rect client = Win().GetClientRect();
    EXPECT_EQ(client.Width(), 1024);
    EXPECT_EQ(client.Height(), 768);
    EXPECT_TRUE(Win().shown);
    EXPECT_EQ(Win().timers.at(1), 100u);
    EXPECT_EQ(PlayerSettingsOf(app->executive).textSpeedMenuId, 0x800D);
    EXPECT_EQ(app->executive.saveFolder, game.Path());
    EXPECT_NE(app->executive.scene, nullptr);
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame);
    // The menu bar: quit, settings with the screen submenu, help.
    ASSERT_EQ(Win().menu.size(), 3u);
    EXPECT_EQ(Win().menu[0].text, "終了(&F)");
    EXPECT_EQ(Win().menu[0].children.at(0).id, 0x8003u);
    // The second entry of menu 1 holds the screen submenu, whose first item is 0x8004.
    EXPECT_EQ(Win().menu[1].children.at(1).children.at(0).id, 0x8004u);
    EXPECT_TRUE(Win().menu[2].rightJustified);
    EXPECT_EQ(Win().menu[2].children.at(0).id, 0x8022u);
}

TEST_F(AppHarness, MissingGraphicsDeviceEndsTheStartWithItsMessage)
{
    WriteMinimalGame(game);
    // The window exists only after Create, so make the surface fail through
    // the factory.
    InstallWindowFactory([] {
        auto w = std::make_unique<FakeWindow>();
        w->surface.hasContext = false;
        LastFakeWindow() = w.get();
        return std::unique_ptr<Window>(std::move(w));
    });
    // A new app is made after the factory is installed and is pointed at the game folder written
    // above, so that its start reaches the graphics device.
    app = std::make_unique<CPelwyneApp>();
    app->SetGameFolder(game.Path());
    EXPECT_FALSE(app->StartUp());
    ASSERT_FALSE(Win().boxes.empty());
    EXPECT_EQ(Win().boxes.back().text, "OpenGL 3.3が見つかりませんでした。");
    EXPECT_EQ(Win().boxes.back().style, MB_ICONINFORMATION);
    EXPECT_TRUE(Win().destroyed);
    EXPECT_NE(app->ExitStatus(), 0);
}

TEST_F(AppHarness, FrameDeltaIsTenWhenTheCounterDidNotGrow)
{
    StartGame();
    MainExecutive& ex = app->executive;
    clock.Set(10000);
    app->RunOnePass();
    clock.Set(10016);
    app->RunOnePass();
    // Going from 10000 to 10016 gives 16. The next pass at the same tick shows no growth, and 10
    // is used instead.
    EXPECT_EQ(ex.frameClock.frameDelta, 16);
    app->RunOnePass();  // same tick
    EXPECT_EQ(ex.frameClock.frameDelta, 10);
    clock.Set(0x80000005u);  // the signed comparison fails across the sign change
    app->RunOnePass();
    // 0x80000005 read as a signed 32-bit value lies far below 10016, so it also counts as no
    // growth.
    EXPECT_EQ(ex.frameClock.frameDelta, 10);
}

TEST_F(AppHarness, CloseAsksAndOnlyYesCloses)
{
    StartGame();
    // Each close asks. With IDNO the window stays and RunPasses gives false. With IDYES through
    // menu command 0x8003 the window is destroyed and RunPasses gives true, after a second box.
    Win().answers = {IDNO};
    Win().PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(RunPasses(3));
    ASSERT_EQ(Win().boxes.size(), 1u);
    EXPECT_EQ(Win().boxes[0].text, "終了しますか？");
    EXPECT_EQ(Win().boxes[0].style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_FALSE(Win().destroyed);

    Win().answers = {IDYES};
    Win().PostMessage(WM_COMMAND, 0x8003, 0);
    EXPECT_TRUE(RunPasses(3));
    EXPECT_EQ(Win().boxes.size(), 2u);
    EXPECT_TRUE(Win().destroyed);
    EXPECT_TRUE(Win().menu.empty()) << "the menu goes with the shutdown";
}

TEST_F(AppHarness, CloseWithoutQuestionWhenTheSettingIsOff)
{
    StartGame();
    // With confirmQuit at 0, a WM_CLOSE ends the run with no box at all.
    PlayerSettingsOf(app->executive).confirmQuit = 0;
    Win().PostMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunPasses(3));
    EXPECT_TRUE(Win().boxes.empty());
}

TEST_F(AppHarness, CommandLineNumberIsReadAsTheStartScript)
{
    struct Case {
        const char* line;
        int32_t number;
    } cases[] = {{"", 0}, {"12abc", 12}, {"  -3", -3}, {"x", 0}, {"99999999999", INT32_MAX}};
    for (const Case& c : cases) {
        CPelwyneApp a;
        a.SetGameFolder(game.Path());
        a.SetCommandLine(c.line);
        // Whether StartUp succeeds is not checked; only the number it recorded is.
        a.StartUp();
        EXPECT_EQ(a.executive.commandLineScript, c.number) << c.line;
    }
}

// The script the command line names is entered before the start script's
// first line, as its subroutine: when it returns, the start script runs
// from the top.
TEST_F(AppHarness, TheCommandLineScriptRunsAsASubroutineOfTheStartScript)
{
    support::ArchiveFolder folder;
    folder.main.records[0] = "Ostrevane\xFE";
    folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}, {"NV:", 10}, {"GV:", 10}});
    support::ScriptWriter start, five;
    // Script 0 sets variable 1 to 1 and shows text. Script 5 sets variable 2 to 2 and returns, so
    // each variable tells which script ran.
    start.Command(Opcode::LetVariable, {support::A(1), support::N(1)});
    start.Text("\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD");
    five.Command(Opcode::LetVariable, {support::A(2), support::N(2)});
    five.Command(Opcode::Return);
    folder.AddScript(0, start.Bytes());
    folder.AddScript(5, five.Bytes());
    folder.Write(game.Path());
    app->SetCommandLine("5");
    ASSERT_TRUE(app->StartUp());
    MainExecutive& ex = app->executive;
    // Right after StartUp one frame is on the call stack, that of script 0 from which script 5 was
    // entered, and the call counter is at 1.
    ASSERT_EQ(PositionOf(ex).callStack.size(), 1u);
    EXPECT_EQ(PositionOf(ex).callStack.back().scriptNumber, 0);
    EXPECT_EQ(MachineOf(ex).callCounter, 1);
    // Passes of 16 ms each, at most 50, until the start script sets variable 1.
    for (int i = 0; i < 50 && ex.GetVariable(1) != 1; ++i) {
        clock.Advance(16);
        ASSERT_TRUE(app->RunOnePass());
    }
    EXPECT_EQ(ex.GetVariable(2), 2) << "the named script ran";
    EXPECT_EQ(ex.GetVariable(1), 1) << "then the start script";
    EXPECT_TRUE(PositionOf(ex).callStack.empty());
}

namespace {
// A minimal game of the given screen size.
void WriteGameOfSize(const support::TempDir& dir, int32_t w, int32_t h)
{
    support::ArchiveFolder game = support::MinimalGame();
    // Record 1 of the minimal game is replaced by settings with the given W and H and an L of 60.
    game.main.records[1] = support::SettingsRecord({{"W:", w}, {"H:", h}, {"L:", 60}});
    game.Write(dir.Path());
}
} // namespace

TEST_F(AppHarness, StartsThatEndEarlyExitWithAFailureAndAPlayedRunWithZero)
{
    // No archives: the start error, and the start-up fails.
    EXPECT_FALSE(app->StartUp());
    ASSERT_FALSE(Win().boxes.empty());
    EXPECT_EQ(Win().boxes.back().caption.rfind("初期起動エラー ", 0), 0u);
    EXPECT_TRUE(Win().destroyed);
    EXPECT_NE(app->ExitStatus(), 0);

    // A run that starts and is closed by the player.
    app = std::make_unique<CPelwyneApp>();
    // The second run needs a fresh app, pointed again at the harness's game folder.
    app->SetGameFolder(game.Path());
    StartGame();
    PlayerSettingsOf(app->executive).confirmQuit = 0;
    Win().PostMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunPasses(3));
    EXPECT_EQ(app->ExitStatus(), 0);
}

TEST_F(AppHarness, GameSizeThatCannotBeAScreenIsRefusedAtStart)
{
    struct Case {
        int32_t w, h;
    } cases[] = {{0, 768}, {1024, 0}, {20000, 768}};
    for (const Case& c : cases) {
        support::TempDir dir;
        WriteGameOfSize(dir, c.w, c.h);
        app = std::make_unique<CPelwyneApp>();
        app->SetGameFolder(dir.Path());
        EXPECT_FALSE(app->StartUp()) << c.w << "x" << c.h;
        ASSERT_FALSE(Win().boxes.empty());
        EXPECT_EQ(Win().boxes.back().text,
                  "ゲームの画面サイズ (W: " + std::to_string(c.w) + ", H: " + std::to_string(c.h) + ") が正しくありません。");
        EXPECT_EQ(Win().boxes.back().style, MB_ICONEXCLAMATION);
        EXPECT_TRUE(Win().destroyed);
        EXPECT_NE(app->ExitStatus(), 0);
        EXPECT_EQ(app->executive.scene, nullptr) << "no device is started for it";
    }
}

TEST_F(AppHarness, TheGamesOwnSizeIsTheScenesSpaceAndBackBufferAlsoAfterFullScreen)
{
    WriteGameOfSize(game, 800, 600);
    ASSERT_TRUE(app->StartUp());
    D3DScene* scene = app->executive.scene.get();
    ASSERT_NE(scene, nullptr);
    const auto expectWindowed = [&](const char* when) {
        EXPECT_EQ(scene->sceneWidth, 800) << when;
        EXPECT_EQ(scene->sceneHeight, 600) << when;
        EXPECT_EQ(scene->presentParams.backBufferWidth, 800u) << when;
        EXPECT_EQ(scene->presentParams.backBufferHeight, 600u) << when;
        const Rect client = Win().GetClientRect();
        EXPECT_EQ(client.Width(), 800) << when;
        EXPECT_EQ(client.Height(), 600) << when;
    };
    expectWindowed("at the start");
    app->ToggleFullscreen();
    ASSERT_EQ(app->executive.screenModes.fullscreen, 1);
    EXPECT_TRUE(Win().fullScreen);
    // 1920 x 1080: the view fits the display's height.
    EXPECT_EQ(scene->presentParams.backBufferWidth, 1440u);
    // 1080 / 600 = 1.8, and 800 x 1.8 gives the width of 1440.
    EXPECT_EQ(scene->presentParams.backBufferHeight, 1080u);
    app->ToggleFullscreen();
    expectWindowed("after full screen and back");
}

TEST_F(AppHarness, NothingIsDrawnWhileTheGameAreaCannotBeSeen)
{
    StartGame();
    auto* device = static_cast<gfx::FakeDevice*>(app->executive.scene->Device());
    FakeGameSurface& surface = Win().surface;
    RunPasses(2);
    ASSERT_FALSE(device->presents.empty());

    device->ClearLog();
    // With exposed false the surface cannot be seen. Five passes must present nothing, yet each is
    // counted as skipped.
    surface.exposed = false;
    RunPasses(5);
    EXPECT_TRUE(device->presents.empty()) << "minimised: no frame";
    EXPECT_EQ(surface.skippedFrames, 5) << "each pass still takes a frame's time";
    EXPECT_EQ(app->executive.frameClock.frameDelta, 16) << "the game goes on meanwhile";

    surface.exposed = true;
    RunPasses(1);
    EXPECT_EQ(device->presents.size(), 1u) << "drawing resumes with the next frame";
}
