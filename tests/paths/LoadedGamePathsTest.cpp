// What a load brings back that the game before the load had running too:
// the particles over a selection page, and auto mode's timing of the loaded
// page. The story is the path game's with pages of its own.
#include "PathPlayer.h"

#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "support/ExecutiveAccess.h"

using namespace plat;
using namespace path_game;
using support::A;
using support::N;
using support::ScriptWriter;

namespace {

const char kShortPage[] = "短いページ";
const char kLongStart[] = "長いページの前半、ここでいちど止まってから続きを出します。";
const char kLongEnd[] = "それから後半、こちらも長めのことばを並べておきます。";
const char kSelectionText[] = "粒の舞うなかで選ぶ";
const char kLastText[] = "おわりのページ";

// A short page, the particles over a selection page, a long page that
// stops once halfway, and a last page. The title names no first layout for
// the message window, so that a load does not lay the window out anew (which
// starts auto mode's count of the page afresh by itself).
ScriptWriter Story()
{
    ScriptWriter w;
    w.Command(Opcode::ShowTextWindow, {N(0)});
    w.Layer({N(0), N(1), N(0), N(1), N(0), N(9999), N(0)});
    w.Command(Opcode::BaseLayerTransition, {N(3)});
    w.Text(Utf8ToCp932(kShortPage));
    w.Command(Opcode::WaitClick);
    w.Command(Opcode::StartTimeline, {N(1)});
    w.Text(Utf8ToCp932(kSelectionText));
    w.Command(Opcode::WaitClick);
    w.Command(Opcode::OpenSelectionWindow, {N(kQuickSavePage), A(kPageAnswer), N(9999)});
    w.Text(Utf8ToCp932(kLongStart));
    w.Command(Opcode::WaitClickKeepPage);
    w.Text(Utf8ToCp932(kLongEnd));
    w.Command(Opcode::WaitClick);
    w.Text(Utf8ToCp932(kLastText));
    w.Command(Opcode::WaitClick);
    w.Command(Opcode::ReturnToTitle);
    return w;
}

class LoadedGamePaths : public PathTest {
protected:
    void WriteGame(const std::string& folder) override { path_game::Write(folder, Story(), -1); }

    bool Waits(const char* text) { return Ex().textWindow.state.clickWait == 1 && PageText() == text; }
    bool AtSelectionPage()
    {
        return Ex().engineMode == kModeChoice && executive_access::WaitsOf(Ex()).clickableChoiceShown == 1;
    }
    // Clicks on through the pages that end until the condition holds.
    bool ReadTo(const std::function<bool()>& there)
    {
        const TextState& page = Ex().textWindow.state;
        for (int i = 0; i < 1000 && !::testing::Test::HasFatalFailure(); ++i) {
            if (there()) return true;
            if (Ex().engineMode == kModePlay && page.clickWait && page.pageEnd) Click(500, 100);
            else Frame();
        }
        return there();
    }
    void Press(Button b)
    {
        ClickButton(b);
        Frames(20);
    }
    const EventTimeline& Particles() { return executive_access::MotionsOf(Ex()).timeline; }
};

TEST_F(LoadedGamePaths, ASelectionPageSavedWithParticlesLoadsWithThemMoving)
{
    if (!Start()) return;
    ASSERT_TRUE(ReadTo([&] { return AtSelectionPage(); }));
    Frames(5);
    ASSERT_NE(Particles().particles, nullptr) << "the particles run on the plain path";
    const auto [saveX, saveY] = PageButtonCentre(0);
    Click(saveX, saveY);
    ASSERT_TRUE(FramesUntil([&] { return Waits(kLongStart); }, 300)) << "the page's save goes on with the story";
    Press(kQuickLoad);
    ASSERT_TRUE(FramesUntil([&] { return AtSelectionPage(); }, 120));
    // New particles start below the screen's bottom edge.
    Frames(20);
    ASSERT_NE(Particles().particles, nullptr) << "the particles come back with the load";
    EXPECT_EQ(executive_access::MotionsOf(Ex()).timelineId, 1);
    const std::vector<float> before = Particles().positions;
    const std::vector<uint8_t> screen = Screen();
    Frames(3);
    EXPECT_NE(Particles().positions, before) << "the particles move";
    EXPECT_NE(Difference(screen, Screen()), "") << "and are seen moving";
}

// A save of a short page, loaded in auto mode from the end of a long page
// that stopped once halfway: the short page turns after its own delay.
TEST_F(LoadedGamePaths, AutoModeTurnsALoadedPageAfterItsOwnDelay)
{
    if (!Start()) return;
    ASSERT_TRUE(ReadTo([&] { return Waits(kShortPage); }));
    Press(kQuickSave);
    ASSERT_TRUE(ReadTo([&] { return AtSelectionPage(); }));
    const auto [answerX, answerY] = PageButtonCentre(1);
    Click(answerX, answerY);
    ASSERT_TRUE(FramesUntil([&] { return Waits(kLongStart); }, 300));
    Key(VK_END);
    ASSERT_TRUE(Ex().modes.AutoMode());
    const std::string whole = std::string(kLongStart) + kLongEnd;
    ASSERT_TRUE(FramesUntil([&] { return Waits(whole.c_str()); }, 600)) << "auto mode turns the half page";

    ClickButton(kQuickLoad);
    ASSERT_TRUE(FramesUntil([&] { return Waits(kShortPage); }, 60));
    ASSERT_TRUE(Ex().modes.AutoMode());
    // The page waits half its bytes' worth of delays: three bytes a
    // character and three for its line's end.
    const size_t bytes = Ex().textWindow.state.workingText.size();
    ASSERT_EQ(bytes, 3 * (5 + 1u));
    const int32_t delay = static_cast<int32_t>(bytes / 2) * Ex().textWindow.autoModeDelay;
    int32_t waited = 0;
    while (Waits(kShortPage) && waited < 4 * delay) {
        Frame();
        waited += 20;
    }
    EXPECT_GE(waited, delay) << "the page waits its delay";
    EXPECT_LE(waited, delay + 40) << "and turns after it";
}

} // namespace
