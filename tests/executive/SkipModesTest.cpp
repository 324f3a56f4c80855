// The scripted skips through the real tick on the compositor's test game:
// the skip to the next choice with its command filter (153, 154), and the
// ends of the skips to the next choice and to unread text, which show what
// the skip changed.

#include "CompositorScript.h"
#include "support/ExecutiveAccess.h"

using executive_access::Modes;

namespace {

using support::A;
using support::N;
using support::ScriptWriter;

class SkipModes : public CompositorScript {
protected:
    void SetUp() override
    {
        CompositorScript::SetUp();
        InitTextWindow();
    }

    // Ticks until the engine waits for a choice; the ticks it took, or -1.
    int UntilChoice(int limit = 200)
    {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (ex.engineMode == kModeChoice) return i;
        }
        return -1;
    }
    bool Drawn(int32_t i)
    {
        const SpritePlacement p = ex.compositor.FindSpriteByLayer(i);
        return L(i).shown == 1 && L(i).quad && p.layer == i && p.shown == 1 && Alpha(i) == 1.f;
    }
    int32_t PlacedX(int32_t i) { return ex.compositor.FindSpriteByLayer(i).x; }

    CTextWin& t = ex.textWindow;
};

// Layers 0 and 3 are shown, then skip mode C runs: the text, the page wait
// and the layer commands pass without a trace on screen, the variable
// command runs, and the text choice ends the skip with the layers as the
// commands left them.
TEST_F(SkipModes, TheSkipToTheNextChoiceStopsThereWithTheLayersAsTheScriptLeftThem)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    Show(w, 3, 1, 0, 0);
    w.Command(Opcode::AskSkipToNextChoiceB);
    w.Text(Sjis("ああ"));
    Show(w, 1, 1, 0, 3);
    Hide(w, 3, 3);
    Show(w, 0, 2, 1, 3);
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    w.Command(Opcode::WaitClick);
    w.Command(Opcode::OpenChoiceKind1)
        .Command(Opcode::SetChoiceParam, {N(5)})
        .Text(Sjis("い"))
        .Command(Opcode::WaitChoiceToVariable, {A(2), N(-1)});
    Start(w);
    window.answers.push_back(plat::IDYES);
    Run(1);
    Frames(1);
    Run(1);
    Frames(1);
    ASSERT_TRUE(Drawn(0) && Drawn(3));
    Run(1);
    EXPECT_TRUE(ex.modes.Filtering());
    EXPECT_EQ(t.outputSuppressed, 1);
    ASSERT_EQ(Modes::PutAside(ex.modes).size(), 2u);
    Frames(1);
    EXPECT_EQ(L(0).quad, nullptr) << "the screen is emptied at once";
    EXPECT_EQ(L(3).shown, 0);

    ASSERT_GT(UntilChoice(), 0);
    EXPECT_FALSE(ex.modes.Filtering());
    EXPECT_EQ(t.outputSuppressed, 0);
    EXPECT_EQ(Var(1), 1) << "commands outside the filter run";
    EXPECT_TRUE(Modes::PutAside(ex.modes).empty());
    Frames(2);
    EXPECT_TRUE(Drawn(0));
    EXPECT_EQ(PlacedX(0), 300) << "at the key of its last command";
    EXPECT_EQ(L(0).imageIndex, 2);
    EXPECT_TRUE(Drawn(1)) << "shown during the skip";
    EXPECT_EQ(L(3).shown, 0) << "hidden during the skip";
    EXPECT_EQ(L(3).quad, nullptr);
    EXPECT_EQ(t.windowShown, 1);
    EXPECT_FALSE(ex.compositor.TransitionRunning());
    EXPECT_FALSE(ex.compositor.SourceCaptured());
    for (const std::string& page : t.history.pageTexts)
        EXPECT_EQ(page.find(Triplets(Sjis("ああ"))), std::string::npos) << "skipped text is not shown";
}

TEST_F(SkipModes, OpcodeOneFiftyFourEndsTheSkipWhereItStands)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    w.Command(Opcode::AskSkipToNextChoiceB);
    w.Command(Opcode::EndSkipToChoice);
    w.Command(Opcode::LetVariable, {A(1), N(1)});
    Start(w);
    window.answers.push_back(plat::IDNO);
    Run(1);
    Frames(1);
    Run(1);
    EXPECT_FALSE(ex.modes.Filtering()) << "no is the answer";
    Start(w);
    Run(1);
    Frames(1);
    Run(1);
    EXPECT_TRUE(ex.modes.Filtering());
    EXPECT_GT(Until(1), 0);
    EXPECT_FALSE(ex.modes.Filtering());
    Frames(2);
    EXPECT_TRUE(Drawn(0));
}

// Skip mode A places the layers it changes without drawing them and drops
// the transitions; the waiting popup command ends the skip and shows them.
TEST_F(SkipModes, TheEndOfTheSkipToTheNextChoiceShowsWhatTheSkipChanged)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 0);
    Show(w, 3, 1, 0, 0);
    w.Command(Opcode::AskSkipToNextChoice);
    Show(w, 1, 1, 0, 3);
    Hide(w, 3, 3);
    Show(w, 0, 2, 1, 3);
    w.Command(Opcode::HideLevels, {N(3)});
    w.Command(Opcode::OpenPopupKind3, {N(100), N(100), N(9999)})
        .Command(Opcode::SetPopupKind3Param, {N(1)})
        .Text(Sjis("あ"))
        .Command(Opcode::WaitPopupKind3ToVariable, {A(1), N(0)});
    Start(w);
    Run(1);
    Frames(1);
    Run(1);
    Frames(1);
    window.answers.push_back(plat::IDYES);
    ASSERT_GT(UntilChoice(), 0);
    EXPECT_EQ(ex.modes.SkipToChoice(), 2);
    Frames(3);
    EXPECT_TRUE(Drawn(0));
    EXPECT_EQ(PlacedX(0), 300);
    EXPECT_TRUE(Drawn(1));
    EXPECT_EQ(L(3).quad, nullptr) << "hidden during the skip";
    EXPECT_EQ(L(3).shown, 0);
    EXPECT_FALSE(ex.compositor.SourceCaptured()) << "the captured screen of a dropped transition has gone";
    EXPECT_FALSE(ex.compositor.ChangesPending());
}

// A skip mode that comes on while a flip runs drops it; the layers that the
// flip hid for its render of the new screen are shown again.
TEST_F(SkipModes, ADroppedFlipLeavesItsLayersShown)
{
    ScriptWriter w;
    Show(w, 0, 1, 0, 5);
    Hide(w, 0, 0);
    Start(w);
    Run(1);
    Frames(3);
    ASSERT_TRUE(ex.compositor.TransitionRunning());
    ASSERT_EQ(L(0).shown, 0) << "hidden while the flip shows its render";
    Modes::SetSkipToUnread(ex.modes, 1);
    Frames(1);
    EXPECT_FALSE(ex.compositor.TransitionRunning());
    EXPECT_EQ(L(0).shown, 1);
    EXPECT_FALSE(ex.compositor.SourceCaptured());
    Modes::SetSkipToUnread(ex.modes, 0);
    Run(1);
    Frames(2);
    EXPECT_EQ(L(0).quad, nullptr) << "the hide finds the layer shown";
}

} // namespace
