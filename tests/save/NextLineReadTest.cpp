// The read flag of the line after the current one, which a click on a
// button of the message window asks for.

#include "executive/ScriptHarness.h"
#include "support/ExecutiveAccess.h"

using executive_access::ReadMarksOf;

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

using NextLineRead = ScriptHarness;

} // namespace

// One of three lines is run, so the current line number is 1 and the line asked about is entry 2
// of table 0. That entry starts at 0, so the first check returns 0. Setting it to 1 makes the
// check return 1 and also leaves 1 in displayReadFlag.
TEST_F(NextLineRead, TheNextLineOfTheRunningScript)
{
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::LetVariable, {A(1), N(2)})
              .Command(Opcode::LetVariable, {A(1), N(3)}));
    Run(1);
    ASSERT_EQ(PositionOf(ex).currentLineNumber, 1);
    EXPECT_EQ(ex.CheckNextLineRead(), 0);
    (*ReadMarksOf(ex).readFlagTables[0])[2] = 1;
    EXPECT_EQ(ex.CheckNextLineRead(), 1);
    EXPECT_EQ(ReadMarksOf(ex).displayReadFlag, 1);
}

TEST_F(NextLineRead, AtTheEndOfACalledScriptTheLineAfterTheCall)
{
    Add(1, ScriptWriter().Command(Opcode::LetVariable, {A(1), N(1)}));
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::CallScript, {N(1)})
              .Command(Opcode::LetVariable, {A(3), N(1)}));
    Run(3);
    ASSERT_EQ(PositionOf(ex).scriptNumber, 1);
    ASSERT_EQ(PositionOf(ex).callStack.size(), 1u);
    // The caller's frame holds the call's line index, so the line after the call is that index
    // plus one. The callee's table still has size 1 afterwards, and the test reads that as proof
    // it was not asked.
    const int32_t after = PositionOf(ex).callStack.back().lineIndex + 1;
    (*ReadMarksOf(ex).readFlagTables[0])[after] = 1;
    EXPECT_EQ(ex.CheckNextLineRead(), 1) << "the caller's file, the line after the call";
    EXPECT_EQ(ReadMarksOf(ex).readFlagTables[1]->Size(), 1u) << "the callee's table is not asked";
}

TEST_F(NextLineRead, AtTheEndOfTheStartScriptNothingChanges)
{
    Start(ScriptWriter().Command(Opcode::LetVariable, {A(1), N(1)}));
    Run(1);
    // The flag is set to 1 beforehand, and table 0 keeps size 1 afterwards. At the end of the
    // start script the check returns the flag as it stood and looks no line up.
    ReadMarksOf(ex).displayReadFlag = 1;
    EXPECT_EQ(ex.CheckNextLineRead(), 1);
    EXPECT_EQ(ReadMarksOf(ex).readFlagTables[0]->Size(), 1u) << "no line was looked up";
}

TEST_F(NextLineRead, AScriptWithoutATableIsNotLookedUp)
{
    Add(20, ScriptWriter().Command(Opcode::LetVariable, {A(1), N(1)}).Command(Opcode::LetVariable, {A(1), N(2)}));
    Start(ScriptWriter().Command(Opcode::JumpToScript, {N(20)}));
    Run(3);
    ASSERT_EQ(PositionOf(ex).scriptNumber, 20);
    // There are ten read-flag tables, so script 20 is past the last index, 9. The preset 0 comes
    // back unchanged, and the count of tables stays 10.
    ReadMarksOf(ex).displayReadFlag = 0;
    EXPECT_EQ(ex.CheckNextLineRead(), 0);
    EXPECT_EQ(ReadMarksOf(ex).readFlagTables.size(), 10u);
}
