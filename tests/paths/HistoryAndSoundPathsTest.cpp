// The history and the sound after the reader's modes: the history panel
// opened at a choice reached by a skip shows what it shows after the plain
// path (the pages, their voice marks, nothing of the scene over it), and
// the file player's music is lowered under a voice and given back at its
// end.
#include "PathPlayer.h"

#include <map>

#include "platform/window/Messages.h"

using namespace plat;
using namespace path_game;

namespace {

class HistoryAndSoundPaths : public PathTest {
protected:
    struct Panel {
        std::vector<std::string> pages;
        std::vector<int32_t> voices;
        std::vector<uint8_t> screen;
    };
    // Opens the history panel with its button and takes what it shows.
    Panel OpenHistory()
    {
        Panel panel;
        const TextBacklog& h = Ex().textWindow.history;
        panel.pages = h.pageTexts;
        panel.voices = h.voices;
        ClickButton(kHistory);
        EXPECT_TRUE(FramesUntil([&] { return Ex().engineMode == kModeHistoryPanel; }, 60));
        Frames(5);
        panel.screen = Screen();
        return panel;
    }
    void ReadEverythingOnce()
    {
        PlayTo(kLastPage);
        Click(500, 300);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 300));
        Quit();
        ASSERT_TRUE(Start());
    }
};

// The fast skip passes the same pages as reading: the panel shows what it
// shows after the plain path. The scripted skips pass their pages without
// output, or lay them out at once; every page they leave in the history has
// its own voice.
TEST_F(HistoryAndSoundPaths, TheHistoryAfterASkipIsTheHistoryAfterReading)
{
    if (!Start()) return;
    ReadEverythingOnce();
    PlayTo(kTextChoice);
    const Panel plain = OpenHistory();
    Quit();
    std::map<std::string, int32_t> voiceOf;
    for (size_t i = 0; i < plain.pages.size(); ++i) voiceOf[plain.pages[i]] = plain.voices[i];
    ASSERT_EQ(voiceOf.size(), 4u);

    struct Case {
        const char* name;
        std::function<void()> skip;
        bool samePages;
    };
    const Case cases[] = {
        {"the held Ctrl key", [&] {
             KeyDown(VK_CONTROL);
             FramesUntil([&] { return StopNow() == kTextChoice; }, 300);
             KeyUp(VK_CONTROL);
         }, true},
        {"skip to the next choice", [&] { ClickButton(kSkipToChoice); }, false},
        {"skip to unread", [&] { ClickButton(kSkipToUnread); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Start());
        PlayTo(kTitle);
        c.skip();
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTextChoice; }, 400)) << c.name;
        Frames(5);
        const Panel skipped = OpenHistory();
        ASSERT_EQ(skipped.pages.size(), skipped.voices.size()) << c.name;
        for (size_t i = 0; i < skipped.pages.size(); ++i) {
            ASSERT_EQ(voiceOf.count(skipped.pages[i]), 1u) << c.name << ": a page the plain path has, row " << i;
            EXPECT_EQ(skipped.voices[i], voiceOf[skipped.pages[i]]) << c.name << ": the voice of row " << i;
        }
        if (c.samePages) {
            EXPECT_EQ(skipped.pages, plain.pages) << c.name;
            EXPECT_EQ(Difference(plain.screen, skipped.screen), "") << c.name;
        }
        Quit();
    }
}

TEST_F(HistoryAndSoundPaths, FileMusicIsLoweredUnderAVoiceAndGivenBackAtItsEnd)
{
    if (!Start()) return;
    Ex().sound.duckSwitch = 1;
    PlayTo(kTitle);
    Click(500, 300);
    // The page's voice starts with the page, over the music the title
    // started.
    ASSERT_TRUE(FramesUntil([&] { return Ex().sound.voicePlaying == 1; }, 200));
    Frames(10);
    ASSERT_EQ(FileMusicPlaying(), 0);
    EXPECT_EQ(Ex().sound.bgm->Volume(), Ex().sound.duckedBgmVolume);
    ASSERT_TRUE(FramesUntil([&] { return Ex().sound.voicePlaying == 0; }, 400));
    Frames(2);
    EXPECT_EQ(Ex().sound.bgm->Volume(), Ex().sound.bgmVolume);
}

} // namespace

