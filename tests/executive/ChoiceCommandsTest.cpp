// Choices, selection pages and the reader's input through the real tick:
// the four kinds of choice window answered by digit keys, clicks and
// cancels, the menu scripts of the right button, the wheel and the window's
// buttons with the choice suspended and shown again, and selection pages
// with their page keys and marked buttons.

#include "../text/TextFixture.h"
#include "ScriptHarness.h"
#include "support/ClickMapWriter.h"
#include "support/CompositorAccess.h"
#include "support/ExecutiveAccess.h"

using executive_access::MenuScriptOf;

using executive_access::ClickablesOf;

using executive_access::JumpsOf;

using executive_access::SuspendedChoiceOf;
using executive_access::WaitsOf;

namespace {

using namespace compositor_access;

using support::A;
using support::N;
using support::Op;
using support::ScriptWriter;

// The test font and text settings are loaded before the text window is initialised. The screen is
// fixed at 1024 x 768, so centred positions can be worked out from it.
class ChoiceCommands : public ScriptHarness {
protected:
    void SetUp() override
    {
        ScriptHarness::SetUp();
        plat::fonts::UseFontFile(kTestFont);
        SetTextSettings(ex.archive);
        t.Initialize(ex.compositor, &window, ex.archive, nullptr);
        ScreenOf(ex.compositor).width = 1024;
        ScreenOf(ex.compositor).height = 768;
        // -1 leaves right clicks and the wheel without a menu script unless a test names one.
        JumpsOf(ex).rightClickScript = JumpsOf(ex).wheelScript = -1;
    }
    void TearDown() override { plat::fonts::UseFontFile(""); }

    // Items with their values: a value command, then the item's text line.
    static ScriptWriter& Items(ScriptWriter& w, Opcode valueCode, std::initializer_list<int32_t> values)
    {
        // One value command per item, each followed by a one-character text line, so n values add
        // 2n script lines; the value opcode matches the kind of window opened before.
        for (int32_t v : values) w.Command(valueCode, {N(v)}).Text(Sjis("あ"));
        return w;
    }
    // The spec passes through ClickMapEntry's bytes and GGClickableMap::Load. pageIndex is the
    // page's place in clickablePages, so the first page added is page 0, the number the selection
    // commands open. The vector owns the page; the returned pointer lives as long as it does.
    GGClickableMap* AddPage(const support::ClickMapSpec& spec)
    {
        const support::Bytes bytes = support::ClickMapEntry(spec);
        GrowBuffer b(256);
        b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
        auto page = std::make_unique<GGClickableMap>();
        page->Load(b);
        page->pageIndex = static_cast<int32_t>(ClickablesOf(ex).clickablePages.size());
        return ClickablesOf(ex).clickablePages.emplace_back(std::move(page)).get();
    }
    // Buttons one under the other, 100 x 50 from the origin, valued 11, 12...
    static support::ClickMapSpec Buttons(int n)
    {
        support::ClickMapSpec spec;
        for (int i = 0; i < n; ++i) {
            support::ButtonSpec b;
            // Rects are left, top, right, bottom. With n = 3 the buttons span y 0-50, 50-100 and
            // 100-150, valued 11, 12 and 13, so a click at y = 70 hits the second.
            b.rect = {0, 50 * i, 100, 50 * i + 50};
            b.value = 11 + i;
            spec.buttons.push_back(b);
        }
        return spec;
    }

    CTextWin& t = ex.textWindow;
};

TEST_F(ChoiceCommands, ATextChoiceHoldsTheScriptUntilADigitKeyAnswersIt)
{
    ScriptWriter w;
    w.Command(Opcode::OpenChoiceKind1);
    Items(w, Opcode::SetChoiceParam, {5, 6})
        .Command(Opcode::WaitChoiceToVariable, {A(1), N(-1)})
        .Command(Opcode::LetVariable, {A(2), N(1)});
    Start(w);
    Run(8);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1);
    EXPECT_EQ(t.choiceWindow.values, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(t.choiceHitRegion.rectangles.size(), 2u);
    EXPECT_EQ(Var(2), 0) << "the script waits for the answer";
    // Keys count items from 0. Key 2 asks for a third item of two and is ignored, while key 1
    // picks the second, value 6.
    ex.OnSelectKey(2);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1) << "a digit beyond the items does nothing";
    ex.OnSelectKey(1);
    EXPECT_EQ(Var(1), 6);
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 0);
    EXPECT_TRUE(t.choiceWindow.items.empty());
    EXPECT_EQ(t.choiceWindow.resultMode, 0);
    EXPECT_EQ(t.state.waitIconRestart, 1);
    Run(2);
    EXPECT_EQ(Var(2), 1);
}

TEST_F(ChoiceCommands, AJumpChoiceGoesToTheLineOfTheClickedItem)
{
    ScriptWriter w;
    w.Command(Opcode::OpenChoiceKind2);
    Items(w, Opcode::SetChoiceParamB, {6, 7})
        .Command(Opcode::WaitChoice, {N(-1)})
        .Command(Opcode::LetVariable, {A(1), N(10)})
        .Command(Opcode::LetVariable, {A(2), N(20)});
    Start(w);
    Run(8);
    ASSERT_EQ(ex.engineMode, kModeChoice);
    ex.OnSelectClick(500, 500);
    EXPECT_EQ(ex.engineMode, kModeChoice) << "a click beside the items";
    ex.OnSelectClick(105, 140);
    EXPECT_EQ(ex.engineMode, kModePlay);
    Run(3);
    EXPECT_EQ(Var(1), 0) << "line 6 was jumped over";
    EXPECT_EQ(Var(2), 20);
}

TEST_F(ChoiceCommands, ThePopupIsCentredFromItsFrameOrStandsWhereItWasPut)
{
    // The 200 x 100 frame is centred on 1024 x 768, giving ((1024 - 200) / 2, (768 - 100) / 2) =
    // (412, 334). The box starts 23 left and 24 above that, its right edge is 412 + 200 = 612, and
    // items are a quarter of the frame's height, 25, apart.
    CPicture frame;
    frame.width = 200;
    frame.height = 100;
    t.popupWindow.framePicture = &frame;
    ScriptWriter w;
    w.Command(Opcode::OpenPopupKind3, {N(9999), N(9999), N(9999)});
    Items(w, Opcode::SetPopupKind3Param, {1});
    w.Command(Opcode::SetPopupKind3Param2, {N(5)})
        .Text(Sjis("い"))
        .Command(Opcode::WaitPopupKind3ToVariable, {A(3), N(0)})
        .Command(Opcode::LetVariable, {A(4), N(1)});
    Start(w);
    Run(1);
    EXPECT_TRUE(ex.modes.ScriptSkipAllowed()) << "nothing interrupts the collection";
    Run(5);
    const PopupWindow& p = t.popupWindow;
    EXPECT_EQ(p.sizeValue, 24);
    EXPECT_EQ(p.values, (std::vector<int32_t>{1, 1})) << "the cancel command starts an item with the last value";
    EXPECT_EQ(p.cancelValue, 5);
    EXPECT_EQ(p.textX, 412);
    EXPECT_EQ(p.textY, 334);
    EXPECT_EQ(p.boxX, 412 - 23);
    EXPECT_EQ(p.boxY, 334 - 24);
    EXPECT_EQ(p.boxRight, 612);
    EXPECT_EQ(p.itemSpacing, 100 / 4);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_FALSE(ex.modes.ScriptSkipAllowed());
    EXPECT_EQ(t.state.clickWait, 1);
    // The popup has a cancel value, so a cancel answers 5 into Var(3). The computed size is then
    // dropped for the next popup.
    ex.CancelChoice(0, 0);
    EXPECT_EQ(Var(3), 5);
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(p.sizeComputed, 0);

    // Given a y of 100 the popup is not placed automatically. The 9999 x is kept as it stands, and
    // the third argument 2 gives a size of 44 instead of 24.
    Start(ScriptWriter().Command(Opcode::OpenPopupKind3, {N(9999), N(100), N(2)}));
    Run(1);
    EXPECT_EQ(p.autoPosition, 0);
    EXPECT_EQ(p.boxX, 9999);
    EXPECT_EQ(p.boxY, 100);
    EXPECT_EQ(p.sizeValue, 44);
}

TEST_F(ChoiceCommands, ButtonChoicesStandInAColumnOfStripsCentredOnTheGamesScreen)
{
    for (int32_t id : {90, 91}) {
        auto picture = std::make_unique<CPicture>();
        picture->id = id;
        picture->width = 300;
        picture->height = 60;
        ex.archive.pictureCache[id] = std::move(picture);
    }
    const SelectpopWindow& s = t.selectpopWindow;
    // For 1024 x 768: (1024 - 300) / 2 = 362 and (768 - 210) / 2 - 80 = 199. For 800 x 600: 250
    // and 115.
    struct Case {
        int32_t width, height;
        int32_t x0, y0;
    } cases[] = {
        // (W - 300) / 2 and (H - 3 x 70) / 2 - 80.
        {1024, 768, 362, 199},
        {800, 600, 250, 115},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ScreenOf(ex.compositor).width = c.width;
        ScreenOf(ex.compositor).height = c.height;
        t.selectpopWindow.pictureId1 = 90;
        t.selectpopWindow.pictureId2 = 91;
        ScriptWriter w;
        w.Command(Opcode::OpenPopupKind4, {N(0), N(0), N(9999)});
        Items(w, Opcode::SetPopupKind4Param, {1, 2, 3}).Command(Opcode::WaitPopupKind4ToVariable, {A(8), N(0)});
        Start(w);
        Run(8);
        EXPECT_EQ(s.originX, c.x0);
        EXPECT_EQ(s.originY, c.y0);
        EXPECT_EQ(s.positions,
                  (std::vector<std::pair<int32_t, int32_t>>{{c.x0, c.y0}, {c.x0, c.y0 + 70}, {c.x0, c.y0 + 140}}));
        EXPECT_EQ(t.choiceHitRegion.rectangles[1], (plat::Rect{c.x0, c.y0 + 70, c.x0 + 300, c.y0 + 130}));
        // The strips are 70 apart and 60 high. The point (x0 + 38, y0 + 81) lies in the second
        // strip, y0 + 70 to y0 + 130, and answers its value 2.
        ex.OnSelectClick(c.x0 + 38, c.y0 + 81);
        EXPECT_EQ(Var(8), 2);
        EXPECT_EQ(s.itemCount, 0);
    }

    ScriptWriter twelve;
    twelve.Command(Opcode::OpenPopupKind4, {N(0), N(0), N(9999)});
    Items(twelve, Opcode::SetPopupKind4Param, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        .Command(Opcode::WaitPopupKind4ToVariable, {A(8), N(0)});
    // Twelve strips need 12 x 70 = 840 pixels, more than the 600 left by the last case. Keys count
    // from 0, so key 11 is the twelfth item.
    Start(twelve);
    Run(26);
    EXPECT_EQ(s.originY, 0) << "(600 - 840) / 2 - 80 is clamped";
    ex.OnSelectKey(12);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1) << "Alt+3 is the 13th item";
    ex.OnSelectKey(11);
    EXPECT_EQ(Var(8), 12);
}

TEST_F(ChoiceCommands, ARightClickOpensTheMenuAndTheChoiceComesBack)
{
    JumpsOf(ex).rightClickScript = 5;
    Add(5, ScriptWriter().Command(Opcode::LetVariable, {A(4), N(1)}).Command(Opcode::ReturnFromMenuScript));
    ScriptWriter w;
    w.Command(Opcode::OpenChoiceKind1);
    Items(w, Opcode::SetChoiceParam, {1, 2})
        .Command(Opcode::WaitChoiceToVariable, {A(1), N(0)})
        .Command(Opcode::LetVariable, {A(2), N(1)});
    Start(w);
    Run(6);
    ASSERT_EQ(ex.engineMode, kModeChoice);
    // The choice has no cancel value, so the cancel acts as a right click. The choice is suspended
    // and menu script 5 is entered, with the engine back in play mode.
    ex.CancelChoice(0, 0);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 5) << "no cancel value: a right click";
    EXPECT_EQ(SuspendedChoiceOf(ex).popupSuspendState, 1);
    EXPECT_EQ(ex.engineMode, kModePlay);
    Run(4);
    EXPECT_EQ(Var(4), 1);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1);
    EXPECT_EQ(t.choiceWindow.values, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(t.hoveredChoice, 0) << "with its colour selector";
    Run(2);
    EXPECT_EQ(Var(2), 0) << "and the script waits again";
    // Key 0 picks the first item, value 1, and the line after the wait then sets Var(2).
    ex.OnSelectKey(0);
    Run(4);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 1);
}

TEST_F(ChoiceCommands, ResumedDuringTheHistoryPanelTheChoiceWaitsForThePanel)
{
    ScriptWriter w;
    w.Command(Opcode::OpenChoiceKind1);
    Items(w, Opcode::SetChoiceParam, {1});
    Start(w.Command(Opcode::WaitChoiceToVariable, {A(1), N(0)}));
    Run(4);
    ex.SuspendPopup();
    ex.engineMode = kModeHistoryPanel;
    // Resumed while the history panel is open, the choice stays closed and the panel records
    // choice mode to return to. Leaving the panel reopens the choice with its one item.
    ex.ResumePopup();
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 0);
    EXPECT_EQ(ex.screens.historyPanel.ReturnMode(), kModeChoice);
    ex.LeavePanelAndReshowPopup();
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(WaitsOf(ex).choiceOpen, 1);
    EXPECT_EQ(t.choiceWindow.items.size(), 1u);
}

TEST_F(ChoiceCommands, APageAnswersByPageKeysButtonsAndMarkedButtonsOnly)
{
    support::ClickMapSpec spec = Buttons(3);
    // Only PageUp has a value. PageDown (key 1) is ignored and PageUp (key 0) answers 4 into
    // Var(5).
    spec.pageUpValue = 4;
    AddPage(spec);
    Start(ScriptWriter()
              .Command(Opcode::OpenSelectionWindow, {N(0), A(5), N(9999)})
              .Command(Opcode::LetVariable, {A(6), N(1)}));
    Run(3);
    EXPECT_EQ(ex.engineMode, kModeChoice);
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1);
    EXPECT_EQ(Var(6), 0);
    ex.OnPageKey(1);
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1) << "no PageDown value";
    ex.OnPageKey(0);
    EXPECT_EQ(Var(5), 4);
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(ClickablesOf(ex).currentClickablePage, nullptr);
    Run(2);
    EXPECT_EQ(Var(6), 1);

    // The first button of page 0 is marked before the page opens answering into Var(7). Key 1, the
    // unmarked second button, is ignored; the click at (50, 20) lands in the first button and
    // answers 11.
    Start(ScriptWriter()
              .Command(Opcode::MarkSelectionItem, {N(0), N(1)})
              .Command(Opcode::OpenSelectionWindowValue, {N(0), N(7), N(9999)}));
    Run(2);
    EXPECT_EQ(ClickablesOf(ex).clickablePages[0]->buttons[0].mark, 1) << "items are counted from 1";
    EXPECT_EQ(WaitsOf(ex).markedPageChoice, 1);
    ex.OnSelectKey(1);
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 1) << "an unmarked button";
    ex.OnSelectClick(50, 20);
    EXPECT_EQ(Var(7), 11);
    EXPECT_EQ(WaitsOf(ex).markedPageChoice, 0);
    EXPECT_EQ(ClickablesOf(ex).clickablePages[0]->buttons[0].mark, 0) << "the page's buttons are reset";
}

TEST_F(ChoiceCommands, ACancelledMarkedPageLeavesTheNextPageOpenToEveryButton)
{
    support::ClickMapSpec spec = Buttons(2);
    spec.cancelValue = 9;
    AddPage(spec);
    Start(ScriptWriter()
              .Command(Opcode::MarkSelectionItem, {N(0), N(1)})
              .Command(Opcode::OpenSelectionWindowValue, {N(0), N(7), N(9999)})
              .Command(Opcode::OpenSelectionWindow, {N(0), A(8), N(9999)}));
    Run(2);
    // The cancel answers the page's cancel value, 9. The ordinary page opened next accepts the
    // unmarked second button, so the marked state ended with the cancel.
    ex.CancelChoice(-1, -1);
    EXPECT_EQ(Var(7), 9);
    EXPECT_EQ(ex.engineMode, kModePlay);
    Run(2);
    ASSERT_EQ(WaitsOf(ex).clickableChoiceShown, 1);
    ex.OnSelectClick(50, 70);
    EXPECT_EQ(Var(8), 12) << "an unmarked button of an ordinary page answers";
    EXPECT_EQ(WaitsOf(ex).clickableChoiceShown, 0);
}

TEST_F(ChoiceCommands, TheWheelTurnsThePageOrOpensItsScriptOnce)
{
    JumpsOf(ex).wheelScript = 5;
    Add(5, ScriptWriter().Command(Opcode::LetVariable, {A(4), N(1)}));
    Start(ScriptWriter()
              .Command(Opcode::ShowTextWindow)
              .Text(Sjis("ああ"))
              .Command(Opcode::WaitClick)
              .Text(Sjis("いい"))
              .Command(Opcode::WaitClick));
    Run(6);
    ASSERT_EQ(t.state.clickWait, 1);
    ASSERT_EQ(t.state.pageEnd, 1);
    // A negative delta turns the waiting page as a click would, storing it as the first history
    // entry.
    ex.OnMouseWheel(-120);
    EXPECT_EQ(t.state.clickWait, 0) << "towards the reader the page turns";
    EXPECT_EQ(t.history.pageTexts.size(), 1u);

    ex.OnMouseWheel(120);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0) << "away without a click wait: nothing";
    Run(3);
    ASSERT_EQ(t.state.clickWait, 1);
    // At the second click wait, +120 calls wheel script 5, pushing one frame. With that script
    // running, a further +120 pushes no other frame even after the click wait is restored by hand.
    ex.OnMouseWheel(120);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 5);
    EXPECT_EQ(PositionOf(ex).callStack.size(), 1u);
    EXPECT_TRUE(ex.modes.AutoModeAside());
    t.state.clickWait = 1;
    ex.OnMouseWheel(120);
    EXPECT_EQ(PositionOf(ex).callStack.size(), 1u) << "the wheel script is not entered twice";
}

TEST_F(ChoiceCommands, RightClicksDoNothingDuringAScriptedSkipOrALock)
{
    JumpsOf(ex).rightClickScript = 5;
    Add(5, ScriptWriter().Command(Opcode::LetVariable, {A(4), N(1)}));
    Start(ScriptWriter().Command(Opcode::LetVariable, {A(1), N(1)}));
    Run(1);
    // The first right click is blocked by the allowed script skip and the second by
    // menuInputLocked; only the third, with both cleared, enters script 5.
    ex.modes.AllowScriptSkip(true);
    ex.OnRightClick();
    ex.modes.AllowScriptSkip(false);
    MenuScriptOf(ex).menuInputLocked = 1;
    ex.OnRightClick();
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0);
    MenuScriptOf(ex).menuInputLocked = 0;
    ex.OnRightClick();
    EXPECT_EQ(PositionOf(ex).scriptNumber, 5);
    EXPECT_TRUE(ex.modes.AutoModeAside());
}

TEST_F(ChoiceCommands, WindowButtonsReactByTheirAutoModeCondition)
{
    support::ClickMapSpec spec = Buttons(1);
    spec.buttons[0].autoCondition = 2;
    spec.buttons[0].scriptId = 7;
    const support::Bytes bytes = support::ClickMapEntry(spec);
    GrowBuffer b(256);
    b.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    t.buttonMaps[0].Load(b);
    t.currentButtonMap = &t.buttonMaps[0];
    t.windowPictureMode = 2;
    Add(7, ScriptWriter().Command(Opcode::LetVariable, {A(4), N(1)}));
    Start(ScriptWriter().Command(Opcode::ShowTextWindow, {N(9999)}).Text(Sjis("ああ")).Command(Opcode::WaitClick));
    Run(6);
    ASSERT_EQ(t.state.clickWait, 1);
    // The click at (10, 10) lands on the one button. The return value is 0 when the button does
    // not react, 1 when it starts its script, and 2 when a click during the menu script only
    // advances.
    EXPECT_EQ(ex.OnLeftClick(10, 10), 0) << "only while auto mode is on";
    EXPECT_EQ(MenuScriptOf(ex).menuInputLocked, 0);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0);
    ex.modes.LoadAutoMode(true);
    EXPECT_EQ(ex.OnLeftClick(10, 10), 1);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 7);
    EXPECT_EQ(t.menuScript, 1);
    EXPECT_FALSE(ex.modes.AutoMode()) << "the menu script runs without auto mode";
    EXPECT_TRUE(ex.modes.SavedAutoMode());
    EXPECT_EQ(MenuScriptOf(ex).menuInputLocked, 1);
    EXPECT_EQ(t.state.clickWait, 0) << "the button's script runs at once";
    t.state.clickWait = 1;
    EXPECT_EQ(ex.OnLeftClick(10, 10), 2) << "during the menu script a click only advances";
}

TEST_F(ChoiceCommands, TheFirstClickOnAWaitingAnimationOnlyEndsTheWait)
{
    ArchiveAnimationOf(ex.compositor).state = ArchiveAnimation::kPreloading;
    JumpsOf(ex).clickJumpLine = 3;
    EXPECT_EQ(ex.OnLeftClick(1, 1), 0);
    EXPECT_EQ(ex.compositor.ArchiveAnimationPlayback().state, ArchiveAnimation::kFinished);
    EXPECT_EQ(JumpsOf(ex).clickJumpLine, 3);
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::LetVariable, {A(3), N(1)})
              .Command(Opcode::LetVariable, {A(4), N(1)}));
    ex.OnLeftClick(1, 1);
    EXPECT_EQ(JumpsOf(ex).clickJumpLine, -1) << "the second click is handled";
    Run(2);
    EXPECT_EQ(Var(4), 1);
    EXPECT_EQ(Var(1), 0);
}

TEST_F(ChoiceCommands, ReturningToTheTitleIsAskedFirst)
{
    // The fake window gives this answer to the next message box it shows.
    window.answers.push_back(plat::IDNO);
    Start(ScriptWriter().Command(Opcode::AskReturnToTitle).Command(Opcode::LetVariable, {A(1), N(1)}));
    Run(2);
    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text, "タイトル画面に戻りますか？");
    EXPECT_EQ(Var(1), 1) << "no: the script goes on";
}

} // namespace
