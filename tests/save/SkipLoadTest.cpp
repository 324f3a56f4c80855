// A game loaded while the skip to the next choice (AskSkipToNextChoiceB)
// runs: the save image does not carry the skip, so the loaded game is not in
// it.

#include "SaveGame.h"
#include "support/ExecutiveAccess.h"

using executive_access::Modes;

using executive_access::WaitsOf;

using support::A;
using support::N;
using support::ScriptWriter;

TEST_F(SaveGame, AGameLoadedDuringTheSkipToTheNextChoiceIsNotSkipped)
{
    ScriptWriter start;
    start.Layer({N(0), N(1), N(0), N(1), N(0), N(0), N(0)});            // layer 0 shown
    start.Command(Opcode::OpenSelectionWindow, {N(0), A(3), N(9999)});  // the snapshot point
    start.Command(Opcode::QuickSave);
    start.Layer({N(1), N(1), N(0), N(1), N(0), N(0), N(0)});            // layer 1 shown
    start.Command(Opcode::AskSkipToNextChoiceB);
    start.Layer({N(0), N(0), N(0), N(0)});                              // layer 0 hidden
    start.Command(Opcode::QuickLoad);
    start.Command(Opcode::EndSkipToChoice);
    start.Command(Opcode::LetVariable, {A(9), N(1)});
    Start({{0, start}});
    MainExecutive& ex = Ex();
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; }));
    // The skip and the load the first time, neither the second.
    Win().answers = {plat::IDYES, plat::IDYES, plat::IDNO, plat::IDNO};
    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.modes.Filtering(); }));
    ASSERT_TRUE(RunUntil([&] { return WaitsOf(ex).clickableChoiceShown == 1; })) << "loaded: the page waits again";
    EXPECT_FALSE(ex.modes.Filtering());
    EXPECT_EQ(ex.textWindow.outputSuppressed, 0) << "its text is shown";
    EXPECT_TRUE(Modes::PutAside(ex.modes).empty());
    EXPECT_EQ(ex.compositor.Layer(0)->shown, 1);
    EXPECT_EQ(ex.compositor.Layer(1)->shown, 0);

    Click(50, 25);
    ASSERT_TRUE(RunUntil([&] { return ex.GetVariable(9) == 1; }));
    EXPECT_EQ(ex.compositor.Layer(0)->shown, 0) << "hidden, and not brought back from before the load";
    EXPECT_EQ(ex.compositor.Layer(1)->shown, 1);
}
