// Skips used as a player uses them, and what comes after: each kind of skip
// into each kind of choice, the fast skip let go, the return to the title
// during a skip, the music a skip stopped. Each path ends where the plain
// path (clicking through, answering with the digit keys) also arrives, and
// must show and do the same there.
#include "PathPlayer.h"

#include "platform/window/Messages.h"
#include "support/ExecutiveAccess.h"

using namespace plat;
using namespace path_game;

namespace {

class SkipPaths : public PathTest {
protected:
    // Plays the story to its end once, so that its lines are read, and
    // starts it again.
    void ReadEverythingOnce()
    {
        PlayTo(kLastPage);
        Click(500, 300);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 300)) << "the title after the last page";
        Quit();
        ASSERT_TRUE(Start());
    }
    // The stop that follows a choice answered with its first item.
    static Stop After(Stop choice)
    {
        switch (choice) {
        case kTextChoice: return kAfterText;
        case kPopupChoice: return kPage5;
        case kPlainPopup: return kPage6;
        case kStripChoice: return kPage7;
        case kJumpChoice: return kAfterJump;
        case kSelectionPage: return kPage8;
        case kMarkedPage: return kPage9;
        case kVariablePopup: return kLastPage;
        default: return kStopCount;
        }
    }
    // The page before a choice.
    static Stop Before(Stop choice) { return static_cast<Stop>(choice - 1); }
    // Answers the choice as the plain path does and waits for the next stop.
    void AnswerAndExpectNext(Stop choice, const char* how)
    {
        ASSERT_EQ(StopNow(), choice) << how;
        Answer(choice == kMarkedPage ? 1 : 0);
        EXPECT_TRUE(FramesUntil([&] { return StopNow() == After(choice); }, 300))
            << how << ": the story goes on after the choice (waits at " << StopNow() << ", text \"" << PageText()
            << "\")";
    }
};

TEST_F(SkipPaths, ThePlainPathPlaysEveryStopAndReturnsToTheTitle)
{
    if (!Start()) return;
    for (int s = kTitle; s < kStopCount; ++s) {
        PlayTo(static_cast<Stop>(s));
        ASSERT_FALSE(HasFailure()) << "stop " << s;
    }
    EXPECT_EQ(Variable(kFirstAnswer), 1);
    EXPECT_EQ(Variable(kPopupAnswer), 1);
    EXPECT_EQ(Variable(kStripAnswer), 1);
    EXPECT_EQ(Variable(kPageAnswer), 2) << "the marked page answers with its second button";
    EXPECT_EQ(Variable(kJumpAnswer), 0) << "the first item jumps past the line of the second";
    EXPECT_EQ(Variable(kPlainPopupAnswer), 1);
    Click(500, 300);
    EXPECT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 300));
}

// The fast skip over read text, held on the page before the choice and let
// go at the choice: the choice answers as on the plain path, and the page
// after it is typed and waits for a click.
TEST_F(SkipPaths, AFastSkipLetGoAtAChoiceLeavesTheNextPageWaiting)
{
    if (!Start()) return;
    ReadEverythingOnce();
    PlayTo(kPage3);
    KeyDown(VK_CONTROL);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTextChoice; }, 100));
    Frames(20);
    KeyUp(VK_CONTROL);
    ASSERT_EQ(StopNow(), kTextChoice);
    Answer(1);
    EXPECT_TRUE(FramesUntil([&] { return StopNow() == kAfterText || PageText() == "下を選んだページ"; }, 300));
    Frames(30);
    EXPECT_EQ(PageText(), "下を選んだページ") << "only the chosen branch, and it waits";
    EXPECT_EQ(Ex().textWindow.state.clickWait, 1);
}

// Each scripted skip, asked for on the page before each kind of choice, ends
// at the choice: the choice answers as on the plain path and the story goes
// on after it.
TEST_F(SkipPaths, EverySkipEndsAtEveryKindOfChoice)
{
    if (!Start()) return;
    ReadEverythingOnce();
    struct Case {
        Button skip;
        const char* name;
    };
    for (const Case c : {Case{kSkipToChoice, "skip to the next choice"}, Case{kSkipToUnread, "skip to unread"},
                         Case{kSkipFiltered, "skip to the next choice, filtered"}}) {
        for (Stop choice : {kTextChoice, kPopupChoice, kPlainPopup, kStripChoice, kJumpChoice, kSelectionPage,
                            kMarkedPage, kVariablePopup}) {
            PlayTo(Before(choice));
            if (HasFatalFailure()) return;
            ClickButton(c.skip);
            const std::string how = std::string(c.name) + " into choice " + std::to_string(choice);
            ASSERT_TRUE(FramesUntil([&] { return StopNow() == choice; }, 400)) << how;
            AnswerAndExpectNext(choice, how.c_str());
            if (HasFatalFailure()) return;
        }
        // Round to the start for the next kind of skip.
        PlayTo(kLastPage);
        Click(500, 300);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 300));
    }
}

// Auto mode switched on the page before each kind of choice turns the pages
// to the choice, waits there, and the choice answers as on the plain path.
TEST_F(SkipPaths, AutoModeWaitsAtEveryKindOfChoice)
{
    if (!Start()) return;
    for (Stop choice : {kTextChoice, kPopupChoice, kPlainPopup, kStripChoice, kJumpChoice, kSelectionPage, kMarkedPage,
                        kVariablePopup}) {
        PlayTo(Before(choice));
        if (HasFatalFailure()) return;
        Key(VK_END);
        ASSERT_TRUE(Ex().modes.AutoMode());
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == choice; }, 600)) << "auto mode into choice " << choice;
        Frames(100);
        EXPECT_EQ(StopNow(), choice) << "auto mode waits for the answer";
        Key(VK_END);
        AnswerAndExpectNext(choice, "after auto mode");
        if (HasFailure()) return;
    }
}

// A skip that meets the return to the title ends there: the title is shown
// and takes clicks as after a plain play.
TEST_F(SkipPaths, TheReturnToTheTitleEndsEverySkip)
{
    if (!Start()) return;
    ReadEverythingOnce();
    for (Button skip : {kSkipToChoice, kSkipToUnread, kSkipFiltered}) {
        PlayTo(kLastPage);
        ClickButton(skip);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 400)) << "skip button " << skip;
        Click(500, 300);
        EXPECT_TRUE(FramesUntil([&] { return StopNow() == kPage1; }, 300))
            << "after skip button " << skip << " the title takes a click";
        if (HasFailure()) return;
    }
}

// Skip mode C stops the file player's music while it skips; the choice
// that ends it brings the music back.
TEST_F(SkipPaths, TheFilteredSkipGivesTheMusicBackAtTheChoice)
{
    if (!Start()) return;
    PlayTo(kPage1);
    ASSERT_EQ(FileMusicPlaying(), 0);
    ClickButton(kSkipFiltered);
    ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTextChoice; }, 400));
    Frames(5);
    EXPECT_EQ(FileMusicPlaying(), 0);
}

// A skip asked for while a choice waits (the window button suspends the
// choice) does nothing after its question: the choice comes back and
// answers as before.
TEST_F(SkipPaths, ASkipAskedForAtAChoiceLeavesTheChoice)
{
    if (!Start()) return;
    ReadEverythingOnce();
    for (Button skip : {kSkipToChoice, kSkipToUnread, kSkipFiltered}) {
        PlayTo(kTextChoice);
        ClickButton(skip);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTextChoice; }, 100)) << "skip button " << skip;
        Frames(10);
        EXPECT_EQ(Ex().modes.SkipToChoice(), 0) << "skip button " << skip;
        EXPECT_EQ(Ex().modes.SkipToUnread(), 0) << "skip button " << skip;
        EXPECT_FALSE(Ex().modes.Filtering()) << "skip button " << skip;
        AnswerAndExpectNext(kTextChoice, "after a skip asked for at the choice");
        if (HasFailure()) return;
        PlayTo(kLastPage);
        Click(500, 300);
        ASSERT_TRUE(FramesUntil([&] { return StopNow() == kTitle; }, 300));
    }
}

} // namespace
