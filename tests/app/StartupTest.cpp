#include "AppHarness.h"

using namespace plat;

TEST_F(AppHarness, FolderWithoutArchivesShowsTheStartErrorAndClosesWithoutQuestionOrFiles)
{
    ASSERT_TRUE(app->StartUp());
    ASSERT_EQ(Win().boxes.size(), 1u);
    EXPECT_EQ(Win().boxes[0].text, "ファイルを開けませんでした。 err 00");
    EXPECT_EQ(Win().boxes[0].caption, "初期起動エラー 1");
    EXPECT_EQ(Win().boxes[0].style, MB_ICONSTOP);
    EXPECT_EQ(app->executive.startupComplete, 0);
    EXPECT_EQ(app->executive.running, 0);
    EXPECT_FALSE(Win().shown);

    EXPECT_TRUE(RunPasses(5));  // the posted close ends the run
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
    EXPECT_EQ(app->executive.startupStage, 4);
    const Rect client = Win().GetClientRect();
    EXPECT_EQ(client.Width(), 1024);
    EXPECT_EQ(client.Height(), 768);
    EXPECT_TRUE(Win().shown);
    EXPECT_EQ(Win().timers.at(1), 100u);
    EXPECT_EQ(app->executive.textSpeedMenuId, 0x800D);
    EXPECT_EQ(app->executive.saveFolder, game.Path());
    EXPECT_NE(app->executive.scene, nullptr);
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame);
    // The menu bar: quit, settings with the screen submenu, help.
    ASSERT_EQ(Win().menu.size(), 3u);
    EXPECT_EQ(Win().menu[0].text, "終了(&F)");
    EXPECT_EQ(Win().menu[0].children.at(0).id, 0x8003u);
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
    app = std::make_unique<CPelwyneApp>();
    app->SetGameFolder(game.Path());
    EXPECT_FALSE(app->StartUp());
    ASSERT_FALSE(Win().boxes.empty());
    EXPECT_EQ(Win().boxes.back().text, "DirectX9 (D3DX9_43.dll)が見つかりませんでした。");
    EXPECT_EQ(Win().boxes.back().style, MB_ICONINFORMATION);
    EXPECT_TRUE(Win().destroyed);
}

TEST_F(AppHarness, FrameDeltaIsTenWhenTheCounterDidNotGrow)
{
    StartGame();
    MainExecutive& ex = app->executive;
    clock.Set(10000);
    app->RunOnePass();
    clock.Set(10016);
    app->RunOnePass();
    EXPECT_EQ(ex.frameDelta, 16);
    app->RunOnePass();  // same tick
    EXPECT_EQ(ex.frameDelta, 10);
    clock.Set(0x80000005u);  // the signed comparison fails across the sign change
    app->RunOnePass();
    EXPECT_EQ(ex.frameDelta, 10);
}

TEST_F(AppHarness, CloseAsksAndOnlyYesCloses)
{
    StartGame();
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
    app->executive.confirmQuit = 0;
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
        a.StartUp();
        EXPECT_EQ(a.executive.commandLineScript, c.number) << c.line;
    }
}
