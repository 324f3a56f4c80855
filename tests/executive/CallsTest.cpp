// Jumps, calls and returns across scripts, the call list, the event and
// timer jumps, the return to the title and the menu script's return.

#include "ScriptHarness.h"
#include "support/ExecutiveAccess.h"

using executive_access::Modes;

using executive_access::JumpsOf;

using executive_access::CallListOf;
using executive_access::VariablesOf;

using executive_access::SuspendedChoiceOf;
using executive_access::WaitsOf;

using namespace support;
using Calls = ScriptHarness;

TEST_F(Calls, CallAndReturnResumeTheCallerWithItsLocals)
{
    Start(ScriptWriter()
              .Command(Opcode::DeclareLocal, {N(1)})
              .Command(Opcode::LetVariable, {A(Local(1)), N(42)})
              .Command(Opcode::CallScript, {N(5)})
              .Command(Opcode::LetVariable, {A(2), A(Local(1))}));
    Add(5, ScriptWriter()
               .Command(Opcode::DeclareLocal, {N(1)})
               .Command(Opcode::LetVariable, {A(Local(1)), N(7)})
               .Command(Opcode::LetVariable, {A(3), A(Local(1))})
               .Command(Opcode::Return));
    Run(3);
    ASSERT_EQ(PositionOf(ex).callStack.size(), 1u);
    EXPECT_EQ(PositionOf(ex).callStack.back().lineIndex, 3) << "the line after the call";
    EXPECT_EQ(PositionOf(ex).scriptNumber, 5);
    EXPECT_TRUE(VariablesOf(ex).localVariables.empty()) << "the callee starts with no locals";
    Run(5);
    EXPECT_EQ(Var(3), 7);
    // Var(2) reads the caller's local 1. Getting 42 rather than the callee's 7 shows that the
    // caller's locals were put back on return and were never shared with the callee.
    EXPECT_EQ(Var(2), 42);
    EXPECT_TRUE(PositionOf(ex).callStack.empty());
    EXPECT_EQ(VariablesOf(ex).localVariableCount, 1);
}

TEST_F(Calls, ACalledScriptThatEndsReturnsAndTheCallerKeepsItsLocals)
{
    Start(ScriptWriter()
              .Command(Opcode::DeclareLocal, {N(1)})
              .Command(Opcode::LetVariable, {A(Local(1)), N(42)})
              .Command(Opcode::CallScript, {N(6)})
              .Command(Opcode::LetVariable, {A(2), A(Local(1))}));
    Add(6, ScriptWriter().Command(Opcode::LetVariable, {A(3), N(1)}));
    Run(5);
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0);
    EXPECT_EQ(Var(3), 1);
    EXPECT_EQ(Var(2), 42);
}

TEST_F(Calls, TheEndOfTheStartScriptRestartsScriptZeroAtItsSecondLine)
{
    Start(ScriptWriter()
              .Command(Opcode::AddVariables, {A(1), A(1), N(1)})
              .Command(Opcode::AddVariables, {A(2), A(2), N(1)}));
    VariablesOf(ex).localVariables[1] = 5;
    VariablesOf(ex).localVariableCount = 1;
    Run(4);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 2);
    EXPECT_TRUE(VariablesOf(ex).localVariables.empty());
    EXPECT_EQ(VariablesOf(ex).localVariableCount, 0);
}

TEST_F(Calls, JumpsToScriptsAndLines)
{
    Start(ScriptWriter()
              .Command(Opcode::JumpToScript, {N(0)})
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::JumpToScriptLine, {N(7), N(1)}));
    Add(7, ScriptWriter()
               .Command(Opcode::LetVariable, {A(2), N(9)})
               .Command(Opcode::LetVariable, {A(3), N(1)})
               .Command(Opcode::JumpToScript, {N(8)}));
    Add(8, ScriptWriter()
               .Command(Opcode::LetVariable, {A(4), N(1)})
               .Command(Opcode::JumpToScript, {N(99)})
               .Command(Opcode::LetVariable, {A(5), N(1)}));
    Run(8);
    EXPECT_EQ(Var(1), 1) << "a jump to the running script does nothing";
    EXPECT_EQ(Var(2), 0) << "11 enters at the given line";
    EXPECT_EQ(Var(3), 1);
    EXPECT_EQ(Var(4), 1);
    EXPECT_EQ(Var(5), 1) << "a jump to a missing script leaves the running one";
    EXPECT_EQ(PositionOf(ex).scriptNumber, 8);

    // Jump to a line: at the line count the script ends; beyond, or below
    // 0, the script starts again at its first line.
    struct Case {
        // The JumpToLine target; the script has two lines, so 2 equals its line count.
        int32_t line;
        int32_t counted;
    } cases[] = {{99, 2}, {-1, 2}, {2, 1}, {0, 2}};
    for (const Case& c : cases) {
        VariablesOf(ex).gameVariables[1] = 0;
        Start(
            ScriptWriter().Command(Opcode::AddVariables, {A(1), A(1), N(1)}).Command(Opcode::JumpToLine, {N(c.line)}));
        Run(3);
        EXPECT_EQ(Var(1), c.counted) << c.line;
    }
}

TEST_F(Calls, JumpToLineLoopsUntilTheConditionFails)
{
    Start(ScriptWriter()
              .Command(Opcode::AddVariables, {A(1), A(1), N(1)})
              .Command(Opcode::IfCompare, {A(1), Op('<'), N(3), N(1)})
              .Command(Opcode::JumpToLine, {N(0)})
              .Command(Opcode::EndBlock, {N(1)})
              .Command(Opcode::LetVariable, {A(2), N(5)}));
    Run(9);
    EXPECT_EQ(Var(1), 3);
    EXPECT_EQ(Var(2), 5);
    EXPECT_EQ(PositionOf(ex).blockDepth, 3);
}

TEST_F(Calls, CallListCallsItsScriptsInTurn)
{
    // Ten slots; -1 marks an empty one.
    CallListOf(ex).callList = {5, 8, -1, -1, -1, -1, -1, -1, -1, -1};
    Start(ScriptWriter()
              .Command(Opcode::CallNextInList, {A(1)})
              .Command(Opcode::CallNextInList, {A(2)})
              .Command(Opcode::CallNextInList, {A(3)}));
    Add(5, ScriptWriter().Command(Opcode::LetVariable, {A(10), N(5)}));
    Add(8, ScriptWriter().Command(Opcode::LetVariable, {A(11), N(8)}));
    Run(5);
    // Each call writes a result. It is 1 after calling script 5 with entry 8 still ahead, 9999
    // after calling script 8 with only -1 ahead, and 0 when the third call finds -1 and calls
    // nothing.
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 9999) << "the next entry is empty";
    EXPECT_EQ(Var(3), 0);
    EXPECT_EQ(Var(10), 5);
    EXPECT_EQ(Var(11), 8);

    struct Case {
        const char* name;
        int32_t index, listSwitch;
    } cases[] = {{"read to its end", 10, 0}, {"switched off", 0, -1}};
    for (const Case& c : cases) {
        CallListOf(ex).callList.fill(5);
        CallListOf(ex).callListIndex = c.index;
        CallListOf(ex).callListSwitch = c.listSwitch;
        VariablesOf(ex).gameVariables[4] = 7;
        Start(ScriptWriter().Command(Opcode::CallNextInList, {A(4)}));
        Run(1);
        EXPECT_EQ(Var(4), 0) << c.name;
        EXPECT_TRUE(PositionOf(ex).callStack.empty()) << c.name;
    }
}

TEST_F(Calls, TimeoutAndInputEventsJumpToTheirLines)
{
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::LetVariable, {A(3), N(1)})
              .Command(Opcode::LetVariable, {A(4), N(1)}));
    Run(1);
    WaitsOf(ex).inputEventWait = 1;
    // By the cases below, the entries are the lines for a left click, a right click, the wheel
    // towards the user and the wheel away: 2, 3, 0 and 1.
    JumpsOf(ex).inputEventArgs = {2, 3, 0, 1};
    JumpsOf(ex).timerJumpTarget = 3000;
    JumpsOf(ex).timerJumpLine = 0;
    // Each tick adds the 1000 ms frame delta. Two ticks reach 2000 of the 3000 ms, and two more
    // reach the timeout.
    ex.frameClock.frameDelta = 1000;
    Run(2);
    EXPECT_EQ(WaitsOf(ex).inputEventWait, 1) << "2000 of 3000 ms";
    Run(2);
    EXPECT_EQ(WaitsOf(ex).inputEventWait, 0);
    EXPECT_EQ(Var(4), 1) << "the timeout line";
    EXPECT_EQ(Var(2), 0);

    struct Case {
        const char* name;
        int32_t timeout;
        uint32_t message;
        int32_t delta;
        int32_t line;
    } cases[] = {
        {"a right click during a timeout is the click", 500, 517, 0, 2},
        {"right click", -1, 517, 0, 3},
        {"wheel towards the user", -1, 522, -120, 0},
        {"wheel away", -1, 522, 120, 1},
        {"left click", -1, 514, 0, 2},
    };
    for (const Case& c : cases) {
        // Each input jump moves the cursor to its line, ends the wait and disarms the timer by
        // setting its target to -1, whether or not a timeout was set.
        WaitsOf(ex).inputEventWait = 1;
        JumpsOf(ex).timerJumpTarget = c.timeout;
        ex.JumpOnInputEvent(c.message, c.delta);
        EXPECT_EQ(ex.archive.script.Cursor(), c.line) << c.name;
        EXPECT_EQ(WaitsOf(ex).inputEventWait, 0) << c.name;
        EXPECT_EQ(JumpsOf(ex).timerJumpTarget, -1) << c.name;
    }
}

// ReturnToTitle runs from script 2 with each kind of state planted, so one step shows what is
// reset and what survives.
TEST_F(Calls, ReturnToTitleResetsTheGameButKeepsFlagsAndGlobals)
{
    Add(0, ScriptWriter().Command(Opcode::LetVariable, {A(6), N(1)}));
    Add(2, ScriptWriter().Command(Opcode::ReturnToTitle));
    ex.SwitchScriptFile(2);
    VariablesOf(ex).gameVariables[5] = 3;
    VariablesOf(ex).globalVariables[2] = 4;
    ex.archive.seenPictures[3] = 1;
    PositionOf(ex).callStack.push_back(CallFrame{});
    VariablesOf(ex).localVariables[1] = 1;
    VariablesOf(ex).localVariableCount = 1;
    (*VariablesOf(ex).arrays[1])[0] = 5;
    PositionOf(ex).blockDepth = 2;
    Modes::SetSkipping(ex.modes, true);
    Run(1);
    EXPECT_EQ(VariablesOf(ex).gameVariables[5], 0);
    EXPECT_EQ(VariablesOf(ex).globalVariables[2], 4);
    EXPECT_EQ(ex.archive.seenPictures[3], 1);
    EXPECT_TRUE(PositionOf(ex).callStack.empty());
    EXPECT_TRUE(VariablesOf(ex).localVariables.empty());
    EXPECT_EQ(VariablesOf(ex).arrays.size(), 3u);
    EXPECT_TRUE(VariablesOf(ex).arrays[1]->empty());
    EXPECT_EQ(PositionOf(ex).blockDepth, 0);
    EXPECT_FALSE(ex.modes.Skipping());
    EXPECT_EQ(PositionOf(ex).scriptNumber, 0);
    Run(1);
    EXPECT_EQ(Var(6), 1) << "the title script runs from its first line";
}

TEST_F(Calls, MenuScriptReturnResumesTheInterruptedLineWithItsLocals)
{
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::LetVariable, {A(3), N(1)}));
    Add(9, ScriptWriter()
               .Command(Opcode::DeclareLocal, {N(2)})
               .Command(Opcode::LetVariable, {A(Local(2)), N(5)})
               .Command(Opcode::ReturnFromMenuScript));
    Run(2);
    // The menu entry: a frame on the interrupted line; the locals stay.
    CallFrame frame;
    frame.scriptNumber = 0;
    frame.lineIndex = 1;
    PositionOf(ex).callStack.push_back(frame);
    VariablesOf(ex).localVariables[1] = 11;
    VariablesOf(ex).localVariableCount = 1;
    ex.SwitchScriptFile(9);
    VariablesOf(ex).gameVariables[2] = 0;
    // The three steps run the menu script's DeclareLocal, its assignment and ReturnFromMenuScript,
    // which leaves a request to show the suspended choice again.
    Run(3);
    EXPECT_EQ(SuspendedChoiceOf(ex).resumePopupRequest, 1);
    Run(2);
    EXPECT_EQ(Var(2), 1) << "the interrupted line runs again";
    EXPECT_EQ(Var(3), 0);
    // The menu script's local 2 is added beside the interrupted local 1 instead of replacing the
    // set. Both come back and the count becomes 2.
    EXPECT_EQ(VariablesOf(ex).localVariables, (std::map<int32_t, int32_t>{{1, 11}, {2, 5}}));
    EXPECT_EQ(VariablesOf(ex).localVariableCount, 2);
}
