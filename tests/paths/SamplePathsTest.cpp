// The sample game played as a new player plays it, along the steps with
// which the faults of using its features one after another were first
// seen: a held skip into the choice, the skip to unread, a quick save and
// load before a window button, full screen at the choice, the history after
// a skip, and auto mode switched off.
#include "PathPlayer.h"

#include <filesystem>

#include "platform/window/Messages.h"

using namespace plat;

namespace {

// The sample's window buttons, by their centres.
constexpr int32_t kButtonY = 745;
constexpr int32_t kQuickSaveX = 588 + 38, kQuickLoadX = 672 + 38, kSkipToUnreadX = 756 + 38, kHistoryX = 840 + 38;

const char kChoicePage[] = "どこへ行ってみましょうか。マウスか数字キーで選んでください。";
const char kSecondBranch[] = "川のほとりで、水の音をしばらく聞いていました。";

class SamplePaths : public PathTest {
protected:
    void WriteGame(const std::string& folder) override
    {
        std::filesystem::copy(OSTREVANE_DEMO_GAME_DIR, folder, std::filesystem::copy_options::recursive);
    }
    bool Waiting() { return (Ex().engineMode == kModePlay && Ex().textWindow.state.clickWait) || Ex().engineMode == kModeChoice; }
    bool AtChoice() { return Ex().engineMode == kModeChoice; }
    // Clicks on to the page with the text (or the choice), at most `pages`
    // pages on.
    bool ReadTo(const std::function<bool()>& there, int pages = 40)
    {
        for (int i = 0; i < pages; ++i) {
            if (!FramesUntil([&] { return Waiting(); }, 600)) return false;
            Frames(2);
            if (there()) return true;
            if (AtChoice()) Answer(0);
            else Click(500, 300);
            Frames(3);
        }
        return false;
    }
    bool ReadToPage(const std::string& text) { return ReadTo([&] { return PageText() == text; }); }
    // Plays the story to its end once (the pages are read) and starts again.
    void ReadEverythingOnce()
    {
        ASSERT_TRUE(ReadToPage("おしまい。"));
        Quit();
        ASSERT_TRUE(Start());
    }
};

TEST_F(SamplePaths, ACtrlSkipIntoTheChoiceLeavesTheChosenBranchWaiting)
{
    if (!Start()) return;
    ReadEverythingOnce();
    ASSERT_TRUE(ReadTo([&] { return PageText().rfind("メッセージは", 0) == 0; }));
    KeyDown(VK_CONTROL);
    Frames(50);
    KeyUp(VK_CONTROL);
    ASSERT_TRUE(FramesUntil([&] { return AtChoice(); }, 100));
    Answer(1);
    ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 300));
    Frames(30);
    EXPECT_EQ(PageText(), kSecondBranch);
    EXPECT_EQ(Ex().textWindow.state.clickWait, 1);
    Click(500, 300);
    EXPECT_TRUE(FramesUntil([&] { return PageText() == "川面に、灯りがゆらゆらと映っています。"; }, 300))
        << "the next click turns the page as on the plain path";
}

TEST_F(SamplePaths, TheSkipToUnreadReachesAChoiceThatAnswersKeysAndClicks)
{
    if (!Start()) return;
    ReadEverythingOnce();
    for (bool byClick : {false, true}) {
        ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 600));
        Click(kSkipToUnreadX, kButtonY);
        ASSERT_TRUE(FramesUntil([&] { return AtChoice(); }, 600)) << "the skip ends at the choice";
        Frames(5);
        if (byClick) {
            const auto& items = Ex().textWindow.choiceHitRegion.rectangles;
            ASSERT_GE(items.size(), 2u);
            MoveTo((items[1].left + items[1].right) / 2, (items[1].top + items[1].bottom) / 2);
            Click((items[1].left + items[1].right) / 2, (items[1].top + items[1].bottom) / 2);
        } else {
            Answer(1);
        }
        EXPECT_TRUE(FramesUntil([&] { return PageText() == kSecondBranch; }, 300)) << (byClick ? "a click" : "a key");
        ASSERT_TRUE(ReadToPage("おしまい。"));
        Click(500, 300);
    }
}

TEST_F(SamplePaths, AfterAQuickLoadTheButtonsAnswerAndReadingIsMarked)
{
    if (!Start()) return;
    ASSERT_TRUE(ReadTo([&] { return AtChoice(); }));
    const int plainRead = ReadLines();
    Quit();
    std::filesystem::remove(game.File("gsave00.dat"));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 600));
    Click(kQuickSaveX, kButtonY);
    Frames(20);
    Click(500, 300);
    ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 600));
    Click(500, 300);
    ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 600));
    Click(kQuickLoadX, kButtonY);
    ASSERT_TRUE(FramesUntil([&] { return PageText().rfind("ようこそ", 0) == 0 && Waiting(); }, 300));
    Frames(10);
    Click(kHistoryX, kButtonY);
    EXPECT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeHistoryPanel; }, 60)) << "the history button answers";
    Post(WM_RBUTTONUP, 0, MakeLParam(500, 300));
    ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModePlay; }, 60));
    ASSERT_TRUE(ReadTo([&] { return AtChoice(); }));
    EXPECT_EQ(ReadLines(), plainRead) << "the pages read after the load are marked read";
}

TEST_F(SamplePaths, FullScreenAtTheChoiceKeepsItsItems)
{
    if (!Start()) return;
    ASSERT_TRUE(ReadTo([&] { return AtChoice(); }));
    Frames(10);
    const std::vector<uint8_t> windowed = Screen();
    AltEnter();
    Frames(10);
    AltEnter();
    Frames(10);
    EXPECT_EQ(Difference(windowed, Screen()), "");
}

// The history once the story has gone on past the choice: after a held
// skip into the choice it holds the pages the plain path holds, each with
// its own voice, and nothing of the scene comes through the open panel.
TEST_F(SamplePaths, TheHistoryAfterASkipHoldsThePlainPathsPagesAndNothingOverThePanel)
{
    if (!Start()) return;
    const auto readPastTheChoice = [&] {
        ASSERT_TRUE(FramesUntil([&] { return AtChoice(); }, 600));
        Answer(1);
        ASSERT_TRUE(ReadToPage("川面に、灯りがゆらゆらと映っています。"));
    };
    ASSERT_TRUE(ReadTo([&] { return AtChoice(); }));
    readPastTheChoice();
    const std::vector<std::string> plainPages = Ex().textWindow.history.pageTexts;
    const std::vector<int32_t> plainVoices = Ex().textWindow.history.voices;
    ASSERT_TRUE(ReadToPage("おしまい。"));
    Quit();
    ASSERT_TRUE(Start());

    ASSERT_TRUE(ReadTo([&] { return PageText().rfind("メッセージは", 0) == 0; }));
    KeyDown(VK_CONTROL);
    Frames(50);
    KeyUp(VK_CONTROL);
    readPastTheChoice();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Ex().textWindow.history.pageTexts, plainPages);
    EXPECT_EQ(Ex().textWindow.history.voices, plainVoices);
    Click(kHistoryX, kButtonY);
    ASSERT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeHistoryPanel; }, 60));
    Frames(20);
    // The figure blinks every two to seven seconds under the panel: nothing
    // of it may come through.
    const std::vector<uint8_t> panel = Screen();
    for (int i = 0; i < 500; ++i) {
        Frame();
        ASSERT_EQ(Difference(panel, Screen()), "") << "frame " << i << " of the open panel";
    }
}

TEST_F(SamplePaths, EndingAutoModeLeavesTheButtonsAsTheyWere)
{
    if (!Start()) return;
    ASSERT_TRUE(FramesUntil([&] { return Waiting(); }, 600));
    MoveTo(500, 100);
    Frames(5);
    const auto buttons = [&] {
        const std::vector<uint8_t> s = Screen();
        return std::vector<uint8_t>(s.begin() + 725 * 1024 * 4, s.begin() + 765 * 1024 * 4);
    };
    const std::vector<uint8_t> before = buttons();
    Key(VK_END);
    Frames(2);
    Key(VK_END);
    Frames(5);
    EXPECT_EQ(Difference(before, buttons()), "");
}

} // namespace
