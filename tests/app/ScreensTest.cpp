// The settings screen and the history panel opened by the script and used
// through the window's messages: what closing the screen takes over, the
// panel's wheel, a voiced row, and the way back.
#include "AppHarness.h"
#include "support/AudioFixtures.h"
#include "support/ExecutiveAccess.h"
#include "support/ScreensGame.h"
#include "support/ScriptWriter.h"

using executive_access::PlayerSettingsOf;

using namespace plat;

namespace {

int64_t At(int32_t x, int32_t y) { return static_cast<int64_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x)); }
uint64_t Wheel(int16_t delta) { return static_cast<uint64_t>(static_cast<uint16_t>(delta)) << 16; }

class Screens : public AppHarness {
protected:
    // A game whose start script opens the settings screen, then shows text.
    void SetUp() override
    {
        AppHarness::SetUp();
        support::ArchiveFolder folder;
        folder.main.records[0] = "Ostrevane\xFE";
        folder.main.records[1] = support::SettingsRecord({{"W:", 1024}, {"H:", 768}, {"L:", 60}, {"F:", 24}});
        folder.main.records[7] = support::PanelPictureIds();
        support::AddScreenPictures(folder);
        folder.Add('v', support::ScreenPicturePairs());
        folder.Add('j', support::DemoVoice());
        support::ScriptWriter start;
        start.Command(Opcode::OpenSystemScreen);
        start.Text("\x82\xA0");
        folder.AddScript(0, start.Bytes());
        folder.Write(game.Path());
        ASSERT_TRUE(app->StartUp());
    }
    void Send(uint32_t message, uint64_t wParam, int64_t lParam) { app->DispatchWindowMessage(&Win(), message, wParam, lParam); }
    void ClickAt(int32_t x, int32_t y)
    {
        Send(WM_MOUSEMOVE, 0, At(x, y));
        Send(WM_LBUTTONDOWN, 0, At(x, y));
        Send(WM_LBUTTONUP, 0, At(x, y));
        RunPasses(1);
    }
    MainExecutive& Ex() { return app->executive; }
};

// The screen and its pictures are made when it first opens, by the script
// or by a load of a record taken while it was open, not at start-up.
TEST_F(Screens, TheSettingsScreenIsBuiltAtItsFirstOpening)
{
    const SystemScreen& screen = Ex().screens.systemScreen;
    EXPECT_FALSE(screen.Built()) << "nothing of it at start-up";
    const ExecutiveRecord beforeOpening = MainExecutive::TestAccess::Record(Ex());
    RunPasses(3);
    ASSERT_EQ(Ex().engineMode, kModeSystemScreen);
    ASSERT_TRUE(screen.Built());
    ASSERT_NE(screen.PageSliderAt(SystemScreen::kTextSpeed), nullptr);

    // A record taken with the screen open, applied where the screen is not
    // made (as after a start that never opened it), shows it built.
    ExecutiveRecord onScreen = MainExecutive::TestAccess::Record(Ex());
    Send(WM_RBUTTONUP, 0, At(10, 10));
    ASSERT_EQ(Ex().engineMode, kModePlay);
    Ex().screens.systemScreen.ReleaseWidgets();
    ASSERT_FALSE(screen.Built());
    MainExecutive::TestAccess::ApplyRecord(Ex(), beforeOpening);
    EXPECT_FALSE(screen.Built()) << "a record of another mode leaves it unmade";
    MainExecutive::TestAccess::ApplyRecord(Ex(), onScreen);
    EXPECT_EQ(Ex().engineMode, kModeSystemScreen);
    EXPECT_TRUE(screen.Built());
}

TEST_F(Screens, TheSettingsScreenOpensFromTheScriptAndItsChangesStandWhenItCloses)
{
    Ex().textWindow.characterDelay = 1000;  // beyond the screen's scale of 100
    RunPasses(3);
    ASSERT_EQ(Ex().engineMode, kModeSystemScreen);
    Send(WM_TIMER, 1, 0);
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawSystemScreenFrame);
    RunPasses(1);
    EXPECT_EQ(Ex().textWindow.state.workingText, "") << "no script step while the screen is open";

    Send(WM_RBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(Ex().engineMode, kModePlay);
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame);
    EXPECT_EQ(Ex().textWindow.characterDelay, 1000) << "opening and closing leave the text speed alone";

    // Again: the text speed knob dragged to 20 (offset 59), auto mode and
    // the Ctrl key's role chosen, closed by the close button.
    Ex().OpOpenSystemScreen();
    Send(WM_TIMER, 1, 0);
    RunPasses(1);
    const int32_t knobX = 140 + 199;  // the right stop: the speed is beyond the scale
    Send(WM_LBUTTONDOWN, 0, At(knobX + 5, 310));
    Send(WM_MOUSEMOVE, 0, At(knobX + 5 - 140, 310));
    Send(WM_LBUTTONUP, 0, At(knobX + 5 - 140, 310));
    RunPasses(1);
    ClickAt(729 + 3, 580 + 3);    // auto mode
    ClickAt(416 + 3, 387 + 3);    // Ctrl: skip all
    ClickAt(915 + 10, 700 + 10);  // close
    EXPECT_EQ(Ex().engineMode, kModePlay);
    EXPECT_EQ(Ex().textWindow.characterDelay, 20);
    EXPECT_EQ(Ex().textWindow.configuredCharacterDelay, 20);
    EXPECT_EQ(Ex().textWindow.instantText, 0);
    EXPECT_TRUE(Ex().modes.AutoMode());
    EXPECT_NE(Win().title.find("（オートモード）"), std::string::npos);
    EXPECT_EQ(PlayerSettingsOf(Ex()).ctrlKeyAction, 1);
    EXPECT_EQ(PlayerSettingsOf(Ex()).shiftKeyAction, 1);
}

TEST_F(Screens, ThePanelScrollsPlaysARowsVoiceAndGoesBack)
{
    RunPasses(3);
    Send(WM_RBUTTONUP, 0, 0);  // out of the settings screen
    TextBacklog& h = Ex().textWindow.history;
    for (int i = 0; i < 20; ++i) {
        h.pageAdded = h.voiceAdded = 0;
        h.AddPage("\x82" "0" "\xA0", 30);
        h.AddVoice(i == 10 ? 0 : -1, 3);
    }
    Ex().OpOpenPanelScreen();
    ASSERT_EQ(Ex().engineMode, kModeHistoryPanel);
    ScrollPanel& panel = Ex().screens.historyPanel;
    EXPECT_EQ(panel.ScrollOffset(), 512);
    Send(WM_MOUSEWHEEL, Wheel(120), At(500, 300));
    EXPECT_EQ(panel.ScrollOffset(), 448) << "a notch away from the user: a row up";
    Send(WM_MOUSEWHEEL, Wheel(-120), At(500, 300));
    EXPECT_EQ(panel.ScrollOffset(), 512) << "a notch towards the user: a row down";
    RunPasses(1);  // the frame places the rows

    // Row 10 lies at 10 x 64 - 512 = 128.
    Ex().sound.lastVoiceNumber = -1;
    Send(WM_LBUTTONDOWN, 0, At(100, 130));
    EXPECT_EQ(Ex().sound.lastVoiceNumber, 0) << "the row's page voice";
    EXPECT_EQ(Ex().sound.lastVoiceSpeaker, 3);

    Send(WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(Ex().engineMode, kModePlay);
    EXPECT_EQ(app->frameProcedure, &CPelwyneApp::DrawPlayFrame);
    EXPECT_EQ(Ex().scene->PanelObject(1), nullptr);
}

} // namespace
