// Scripts run through the real tick and dispatcher: variables, arrays,
// tables, slots, waits, if blocks, script errors and the command table.

#include <set>

#include "ScriptHarness.h"
#include "executive/NumberSlots.h"
#include "support/ExecutiveAccess.h"

using executive_access::Modes;

using executive_access::MachineOf;

using executive_access::MenuScriptOf;

using executive_access::ReadMarksOf;

using executive_access::VariablesOf;

using executive_access::WaitsOf;

using namespace support;
using ScriptRun = ScriptHarness;

namespace {

// CP932 full-width digits of a decimal number.
std::string FullWidth(const std::string& digits)
{
    // Each digit becomes two bytes, 0x82 and then 0x4F plus the digit. So "7" gives 0x82 0x56 and
    // "1234" gives eight bytes. A '-' becomes its own fixed two-byte pair.
    std::string out;
    for (char c : digits) {
        if (c == '-') {
            out += "\x81\x7C";
        } else {
            out.push_back('\x82');
            out.push_back(static_cast<char>(0x4F + (c - '0')));
        }
    }
    return out;
}

// Builds the encoded line that PlainText reads back: an 'S' in byte 0, then each text byte XORed
// with a key equal to the text length modulo 256, and a length that counts the 'S'. For "ab" the
// key is 2, the bytes are 'a'^2 and 'b'^2, and the length is 3.
ScriptLine TextLine(const std::string& text)
{
    ScriptLine line;
    line.data[0] = 'S';
    line.key = static_cast<int32_t>(text.size() & 0xFF);
    for (size_t i = 0; i < text.size(); ++i)
        line.data[1 + i] = static_cast<uint8_t>(text[i]) ^ static_cast<uint8_t>(line.key);
    line.length = static_cast<int32_t>(text.size() + 1);
    return line;
}

} // namespace

// Each case writes its own variable, 10 through 18, so one failing case does not hide the others.
// The expected values show 32-bit wraparound: a product of 2^32 wraps to 0 and INT32_MIN divided
// by -1 stays INT32_MIN. Division truncates toward zero, and division by zero gives 0.
TEST_F(ScriptRun, ArithmeticWrapsAndDividesTowardZero)
{
    struct Case {
        Opcode code;
        int32_t a, b, expected;
    } cases[] = {
        {Opcode::AddVariables, 2, 3, 5},
        {Opcode::AddVariables, INT32_MAX, 1, INT32_MIN},
        {Opcode::SubtractVariables, INT32_MIN, 1, INT32_MAX},
        {Opcode::MultiplyVariables, 65536, 65536, 0},
        {Opcode::MultiplyVariables, -3, 7, -21},
        {Opcode::DivideVariables, 7, -2, -3},
        {Opcode::DivideVariables, 0, 5, 0},
        {Opcode::DivideVariables, 5, 0, 0},
        {Opcode::DivideVariables, INT32_MIN, -1, INT32_MIN},
    };
    ScriptWriter w;
    for (size_t i = 0; i < std::size(cases); ++i)
        w.Command(cases[i].code, {A(10 + static_cast<int32_t>(i)), N(cases[i].a), N(cases[i].b)});
    // Set before Start, which loads the script but does not touch the variables that SetUp zeroed,
    // so the two commands added below read 4.
    VariablesOf(ex).gameVariables[90] = 4;
    w.Command(Opcode::AddVariables, {A(40), A(90), N(1)}).Command(Opcode::LetVariable, {A(41), A(90)});
    Start(w);
    // One line runs each tick: the nine case lines, then the AddVariables and the LetVariable that
    // read variable 90.
    Run(static_cast<int>(std::size(cases)) + 2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Var(10 + static_cast<int32_t>(i)), cases[i].expected) << "case " << i;
    EXPECT_EQ(Var(40), 5) << "a variable operand stands for its value";
    EXPECT_EQ(Var(41), 4);
}

TEST_F(ScriptRun, OneIdSpaceReachesFlagsGameGlobalAndLocalVariables)
{
    // Ids map onto banks by range. Id -3 reaches seenPictures[3], 100 is game variable 100 (kNV),
    // and 101 through 150 are global variables 1 through 50. Ids above kNV + kGV are locals, so
    // 151 is Local(1).
    Start(ScriptWriter()
              .Command(Opcode::LetVariable, {A(-3), N(11)})
              .Command(Opcode::LetVariable, {A(100), N(12)})
              .Command(Opcode::LetVariable, {A(101), N(13)})
              .Command(Opcode::LetVariable, {A(150), N(14)})
              .Command(Opcode::LetVariable, {A(151), N(15)})
              .Command(Opcode::DeclareLocal, {N(1)})
              .Command(Opcode::DeclareLocal, {N(2)})
              .Command(Opcode::LetVariable, {A(151), N(16)})
              .Command(Opcode::LetVariable, {A(152), N(17)})
              .Command(Opcode::LetVariable, {A(153), N(18)}));
    // The first five lines run, up to the write to 151, which comes before any local is declared.
    Run(5);
    EXPECT_EQ(ex.archive.seenPictures[3], 11);
    EXPECT_EQ(VariablesOf(ex).gameVariables[100], 12);
    EXPECT_EQ(VariablesOf(ex).globalVariables[1], 13);
    EXPECT_EQ(VariablesOf(ex).globalVariables[50], 14);
    EXPECT_TRUE(VariablesOf(ex).localVariables.empty()) << "without locals id 151 reaches nothing";
    // The two DeclareLocal lines and the three writes follow. The write to 153 lies beyond the two
    // declared locals, leaves no entry and reads back as 0.
    Run(5);
    EXPECT_EQ(VariablesOf(ex).localVariableCount, 2);
    EXPECT_EQ(VariablesOf(ex).localVariables, (std::map<int32_t, int32_t>{{1, 16}, {2, 17}}));
    EXPECT_EQ(Var(153), 0);
    EXPECT_EQ(Var(Local(1)), 16);
}

TEST_F(ScriptRun, ArraysAndTablesReadZeroOutOfRangeAndIgnoreWrites)
{
    // Variables 11, 22 and 23 start at 99, so the zeros expected below show that the out-of-range
    // reads wrote 0 rather than leaving the variable alone.
    VariablesOf(ex).gameVariables[90] = 7;
    VariablesOf(ex).gameVariables[11] = 99;
    VariablesOf(ex).gameVariables[22] = 99;
    VariablesOf(ex).gameVariables[23] = 99;
    (*VariablesOf(ex).arrays[3])[1] = 1;
    // Table 0 holds two lists of two. A lookup's second argument picks the position inside a list
    // and its third picks the list, so (1, 1) reads 4, (1, 0) reads 2, and position 2 equals the
    // column count.
    MachineOf(ex).nestedTable.push_back(std::make_unique<NestedRecord>(NestedRecord{2, 2, {{1, 2}, {3, 4}}}));
    // Array 9 lies beyond the kAV arrays that Prepare creates. CopyArray takes the destination
    // first, so {2, 1} copies array 1 into array 2, and {1, -1} empties array 1.
    Start(ScriptWriter()
              .Command(Opcode::ArraySet, {N(1), N(5), N(50)})
              .Command(Opcode::ArraySet, {N(1), A(90), N(60)})
              .Command(Opcode::ArrayGet, {N(1), N(5), A(10)})
              .Command(Opcode::ArrayGet, {N(9), N(5), A(11)})
              .Command(Opcode::ArraySet, {N(9), N(1), N(1)})
              .Command(Opcode::CopyArray, {N(2), N(1)})
              .Command(Opcode::CopyArray, {N(3), N(3)})
              .Command(Opcode::CopyArray, {N(1), N(-1)})
              .Command(Opcode::TableLookup, {N(0), N(1), N(1), N(20)})
              .Command(Opcode::TableLookup, {N(0), N(1), N(0), A(21)})
              .Command(Opcode::TableLookup, {N(0), N(2), N(0), N(22)})
              .Command(Opcode::TableLookup, {N(5), N(0), N(0), N(23)}));
    // One tick runs each of the twelve lines.
    Run(12);
    EXPECT_EQ(Var(10), 50);
    EXPECT_EQ(Var(11), 0) << "a missing array reads 0";
    EXPECT_EQ(VariablesOf(ex).arrays.count(9), 0u) << "and is not created by a write";
    EXPECT_EQ(*VariablesOf(ex).arrays[2], (std::map<int32_t, int32_t>{{5, 50}, {7, 60}}));
    EXPECT_TRUE(VariablesOf(ex).arrays[3]->empty()) << "copying an array onto itself empties it";
    EXPECT_TRUE(VariablesOf(ex).arrays[1]->empty()) << "source -1 empties the destination";
    EXPECT_EQ(Var(20), 4);
    EXPECT_EQ(Var(21), 2) << "an 'A' destination is the variable id itself";
    EXPECT_EQ(Var(22), 0) << "column equal to the column count";
    EXPECT_EQ(Var(23), 0) << "no such table";
}

TEST_F(ScriptRun, RandomNumbersComeFromTheCompositorsGenerator)
{
    // Both generators start from seed 42, so the reference replays the same draws that the
    // script's Random commands make.
    ex.compositor.Random().Seed(42);
    RandomGenerator reference;
    reference.Seed(42);
    Start(ScriptWriter()
              .Command(Opcode::Random, {A(1), N(7), N(7)})
              .Command(Opcode::Random, {A(2), N(5), N(9)})
              .Command(Opcode::Random, {A(3), N(10), N(5)}));
    Run(3);
    EXPECT_EQ(Var(1), 7) << "high equal to low";
    // Consuming the draw made for low equal to high keeps the reference in step for the second
    // command.
    reference.Next(0);  // which still draws
    // For low 5 and high 9 the span passed to Next is 4, so the result stays within 5 to 9.
    EXPECT_EQ(Var(2), static_cast<int32_t>(5 + reference.Next(4)));
    EXPECT_GE(Var(2), 5);
    EXPECT_LE(Var(2), 9);
    // For low 10 and high 5 the span 5 - 10 is taken as unsigned, 0xFFFFFFFB, and adding 10 wraps
    // around 32 bits.
    EXPECT_EQ(Var(3), static_cast<int32_t>(10u + reference.Next(0xFFFFFFFBu))) << "high below low wraps";
}

TEST_F(ScriptRun, InterpolationAndSlots)
{
    ScriptWriter w;
    // Interpolate takes destination, start, end, total and step. Step 1 of 3 from 0 to 100 gives
    // 33, from 100 to 0 gives 66, and a total of 0 gives INT32_MIN.
    w.Command(Opcode::Interpolate, {A(30), N(0), N(100), N(3), N(1)})
        .Command(Opcode::Interpolate, {A(31), N(100), N(0), N(3), N(1)})
        .Command(Opcode::Interpolate, {A(32), N(0), N(100), N(0), N(1)});
    // The text "abn3cd" holds the control n3 at byte 2, an even position, so it is replaced by
    // slot 3, which the first store fills with 1234. Slot 4 is preset to 77 to show that variable
    // id -1 writes nothing.
    w.Command(Opcode::LetVariable, {A(1), N(1234)})
        .Command(Opcode::StoreVariableToSlot, {N(3), A(1)})
        .Command(Opcode::StoreVariableToSlot, {N(4), A(-1)})
        .Command(Opcode::StoreVariableToSlot, {N(12), A(1)})
        .Text(std::string("ab") + "n3" + "cd");
    VariablesOf(ex).numberSlots[4] = 77;
    Start(w);
    // Three interpolation lines, then five more: the LetVariable, the three stores and the text
    // line.
    Run(3 + 5);
    EXPECT_EQ(Var(30), 33);
    EXPECT_EQ(Var(31), 66);
    EXPECT_EQ(Var(32), INT32_MIN) << "a total of 0";
    EXPECT_EQ(VariablesOf(ex).numberSlots[3], 1234);
    EXPECT_EQ(VariablesOf(ex).numberSlots[4], 77) << "variable id -1 leaves the slot";
    EXPECT_EQ(PlainText(PositionOf(ex).currentLine), "ab" + FullWidth("1234") + "cd");
    // Replacing the two bytes n3 with eight grows the text by 6. The length goes from 7 (the 'S'
    // plus six bytes) to 13, and the key moves by the same 6, from 6 to 12.
    EXPECT_EQ(PositionOf(ex).currentLine.length, 7 + 6);
    EXPECT_EQ(PositionOf(ex).currentLine.key, 6 + 6);
}

TEST(NumberSlots, ControlsAtUnitStartsBecomeFullWidthDigits)
{
    // SubstituteNumberSlots is called directly here, on lines built by TextLine, without the
    // executive.
    NumberSlotArray slots{};
    slots[0] = -5;
    slots[1] = 1;
    slots[2] = 22;
    slots[3] = 1234;
    slots[5] = 7;
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"n3", FullWidth("1234")},
        {"n1xyn2", FullWidth("1") + "xy" + FullWidth("22")},
        {"xn5y", "xn5y"},  // at an odd byte position: no control
        {"n5", FullWidth("7")},
        {"nx", FullWidth("-5")},  // no digit: slot 0
        {"abn", "abn"},           // a control cut off by the end of the line
    };
    // A control is an 'n' at an even byte position followed by one more byte. A digit there picks
    // that slot and any other byte picks slot 0, so "nx" gives slot 0's -5. "xn5y" (the n at byte
    // 1) and "abn" (no byte after the n) stay as they are.
    for (const Case& c : cases) {
        ScriptLine line = TextLine(c.text);
        const int32_t length = line.length, key = line.key;
        SubstituteNumberSlots(line, slots);
        EXPECT_EQ(PlainText(line), c.expected) << c.text;
        // Growth is the number of bytes gained: "n1xyn2" grows from 6 to 8 bytes, and the key must
        // move by the same amount modulo 256.
        const int32_t growth = static_cast<int32_t>(c.expected.size() - c.text.size());
        EXPECT_EQ(line.length, length + growth) << c.text;
        EXPECT_EQ(line.key, (key + growth) & 0xFF) << c.text;
    }
    // A replacement that would not fit the line is left undone.
    slots[0] = 123456789;
    ScriptLine full = TextLine(std::string(1018, 'a') + "n0n5");
    SubstituteNumberSlots(full, slots);
    EXPECT_EQ(PlainText(full), std::string(1018, 'a') + "n0n5");
}

TEST_F(ScriptRun, PacingWaitsOnTheTickCounterFromTheLastMarkWithoutHoldingTheFrames)
{
    // Variable 60 holds the 10 ms for the WaitFromMark that takes its time from a variable.
    VariablesOf(ex).gameVariables[60] = 10;
    Start(ScriptWriter()
              .Command(Opcode::WaitFromMark, {N(50)})
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::WaitFromMark, {N(0)})
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::WaitFromMark, {N(-5)})
              .Command(Opcode::WaitFromMark, {A(60)})
              .Command(Opcode::LetVariable, {A(3), N(1)})
              .Command(Opcode::WaitFromMark, {N(1000000)}));
    // The mark starts at the virtual clock's current tick. The sleep total is kept so the end of
    // the test can show that no frame slept.
    WaitsOf(ex).startTick = static_cast<int32_t>(clock.now.load());
    const uint64_t before = clock.sleptMs;
    Run(3);
    EXPECT_EQ(Var(1), 0) << "held while 50 ms have not passed";
    // Exactly 50 ms is not enough. The wait ends only once more than 50 ms separate the counter
    // from the mark.
    clock.Advance(50);
    Run(1);
    EXPECT_EQ(Var(1), 0) << "until more than 50 ms have passed";
    clock.Advance(1);
    // Two ticks: one for the wait to end and one for the LetVariable.
    Run(2);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(WaitsOf(ex).startTick, static_cast<int32_t>(clock.now.load())) << "the mark moves";
    Run(3);
    EXPECT_EQ(Var(2), 0) << "0 ms: until the counter moved past the mark";
    // Even a 0 ms wait needs the counter to move at least 1 past the mark.
    clock.Advance(1);
    Run(2);
    EXPECT_EQ(Var(2), 1);
    // After 100 ms both the -5 ms wait and the 10 ms wait from variable 60 have passed, so the
    // three lines run in three ticks.
    clock.Advance(100);
    Run(3);
    EXPECT_EQ(Var(3), 1) << "a negative time and a time that has passed wait for nothing";
    // The long wait starts here, then fifty ticks pass without the clock moving, and pacingWait
    // still holds the full time.
    Run(1);
    Run(50);
    EXPECT_EQ(WaitsOf(ex).pacingWait, 1000000) << "a long time is waited frame by frame";
    EXPECT_EQ(clock.sleptMs, before) << "the frames never sleep";
}

TEST_F(ScriptRun, IfBlocksSkipToTheirMarkers)
{
    // Variable 8 is the one the If strings name as V10. It is set to 3 so the first string test is
    // true and the second false.
    VariablesOf(ex).gameVariables[8] = 3;
    Start(ScriptWriter()
              .Command(Opcode::IfCompare, {N(5), Op('['), N(5), N(7)})  // true
              .Command(Opcode::LetVariable, {A(1), N(1)})
              .Command(Opcode::JumpToMarker, {N(7)})                       // else: on to the end marker
              .Command(Opcode::LetVariable, {A(2), N(1)})
              .Command(Opcode::EndBlock, {N(7)})
              .Command(Opcode::IfCompare, {N(4), Op(']'), N(5), N(8)})  // false
              .Command(Opcode::LetVariable, {A(3), N(1)})
              .Command(Opcode::EndBlock, {N(99)})                     // another marker is passed over
              .Command(Opcode::JumpToMarker, {N(8)})
              .Command(Opcode::LetVariable, {A(4), N(1)})
              .Command(Opcode::EndBlock, {N(8)})
              .Command(Opcode::If, {S("if(V10==3)"), N(9)})     // V10 is variable 8
              .Command(Opcode::LetVariable, {A(5), N(1)})
              .Command(Opcode::EndBlock, {N(9)})
              .Command(Opcode::If, {S("if(V10==4)"), N(6)})
              .Command(Opcode::LetVariable, {A(6), N(1)})
              .Command(Opcode::EndBlock, {N(6)})
              .Command(Opcode::LetVariable, {A(7), N(1)}));
    // Twelve lines run. The true compare runs its block and its else jumps to end marker 7. The
    // false compare lands after the JumpToMarker with its marker 8 and runs the else branch. The
    // false If without an else skips past EndBlock 6 to the last line.
    Run(12);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 0);
    EXPECT_EQ(Var(3), 0);
    EXPECT_EQ(Var(4), 1);
    EXPECT_EQ(Var(5), 1);
    EXPECT_EQ(Var(6), 0);
    EXPECT_EQ(Var(7), 1);
    EXPECT_EQ(PositionOf(ex).blockDepth, 1) << "the end marker after a false if without else does not run";
}

TEST_F(ScriptRun, ScriptErrorShowsItsBoxOnceAndStopsTheScript)
{
    ScriptWriter filler;
    for (int i = 0; i < 16; ++i) filler.Command(Opcode::LetVariable, {A(1), N(1)});
    filler.Command(Opcode::DeclareLocal, {A(1)});
    struct Case {
        const char* name;
        ScriptWriter script;
        int32_t scriptNumber;
        int ticks;
        std::string message;
    } cases[] = {
        {"array index", ScriptWriter().Command(Opcode::ArraySet, {N(1), S("x"), N(1)}), 0, 1,
         "ArraySet 第１引数読み取り不可 file 0, line 1"},
        {"array value", ScriptWriter().Command(Opcode::ArraySet, {N(1), N(1), S("x")}), 0, 1,
         "ArraySet 第2引数読み取り不可 file 0, line 1"},
        {"array get index", ScriptWriter().Command(Opcode::ArrayGet, {N(1), S("x"), A(1)}), 0, 1,
         "ArrayGet 第１引数読み取り不可 file 0, line 1"},
        {"'A' where 'N' stands", filler, 3, 17, " file 3, line 17"},
        {"line ends early", ScriptWriter().Command(Opcode::LetVariable, {A(1)}), 0, 1, " file 0, line 1"},
        {"operator", ScriptWriter().Command(Opcode::IfCompare, {N(1), Op('&'), N(1), N(1)}), 0, 1,
         "err file 0, line 1"},
        {"else at depth 0", ScriptWriter().Command(Opcode::JumpToMarker, {N(1)}), 0, 1, "err file 0, line 1"},
    };
    // Each case resets the box list, the running flag and the block depth, which an earlier case's
    // error could have changed. SwitchScriptFile then loads the case's script from memory through
    // ScriptExecutive::LoadScriptFile.
    for (Case& c : cases) {
        window.boxes.clear();
        ex.running = 1;
        PositionOf(ex).blockDepth = 0;
        Add(c.scriptNumber, c.script);
        ex.SwitchScriptFile(c.scriptNumber);
        // Three ticks past the failing line show that the box appears only once and that the
        // stopped script runs nothing more.
        Run(c.ticks + 3);
        ASSERT_EQ(window.boxes.size(), 1u) << c.name;
        EXPECT_EQ(window.boxes[0].text, c.message) << c.name;
        EXPECT_EQ(window.boxes[0].caption, "エラー") << c.name;
        EXPECT_EQ(window.boxes[0].style, plat::MB_ICONEXCLAMATION) << c.name;
        EXPECT_EQ(ex.running, 0) << c.name;
    }
}

TEST_F(ScriptRun, ReadFlagsMarkLinesAndMenuScriptLinesStayUnread)
{
    ex.textWindow.outputSuppressed = 1;  // text lines pass at once
    // The jump sends the script back so the same text line runs a second time.
    Start(ScriptWriter().Text("a").Command(Opcode::JumpToLine, {N(0)}));
    Run(1);
    // Read flags are kept per line number, here in table 0.
    EXPECT_EQ(ReadMarksOf(ex).readFlagTables[0]->Flag(1), 1);
    EXPECT_EQ(ReadMarksOf(ex).currentLineRead, 0);
    Run(2);
    EXPECT_EQ(PositionOf(ex).currentLineNumber, 1);
    EXPECT_EQ(ReadMarksOf(ex).currentLineRead, 1) << "the second time the line was read before";
    EXPECT_EQ(ReadMarksOf(ex).displayReadFlag, 1);
    MenuScriptOf(ex).inMenuScript = 1;
    Run(1);
    EXPECT_EQ(ReadMarksOf(ex).displayReadFlag, 0);
    EXPECT_EQ(ReadMarksOf(ex).readFlagTables[0]->Flag(2), 0) << "a menu script's line counts as unread afterwards";
}

TEST_F(ScriptRun, SkippingToTheNextChoiceFiltersCommands)
{
    // With filtering on and text output suppressed, the text line and the filtered commands pass
    // without drawing, while the LetVariable runs.
    Modes::SetFiltering(ex.modes, true);
    ex.textWindow.outputSuppressed = 1;
    Start(ScriptWriter()
              .Text("x")
              .Command(Opcode::ShowTextWindow, {N(0)})
              .Command(Opcode::LetVariable, {A(1), N(5)})
              .Layer({N(0), N(1)})
              .Command(Opcode::PlayVoice, {N(1), N(1)}));
    Run(5);
    EXPECT_EQ(ex.textWindow.windowShown, 1) << "13 only marks the window as shown";
    EXPECT_EQ(Var(1), 5) << "other commands run";
    // Opcode{113} has no command in the table checked below, yet the filter still takes it. The
    // filter returns 1 for each op it takes and 0 for those left to run.
    for (Opcode op : {Opcode::TextLine, Opcode::MaskTransition, Opcode::PlayVoice, Opcode::PlayAnimation, Opcode{113},
                      Opcode::LayerCommand})
        EXPECT_EQ(ex.FilterOpWhileSkippingToChoice(Code(op)), 1) << Code(op);
    for (Opcode op : {Opcode::LetVariable, Opcode::Wait, Opcode::If})
        EXPECT_EQ(ex.FilterOpWhileSkippingToChoice(Code(op)), 0) << Code(op);
    // The return value is ignored; the call is made for its effect of clearing windowShown.
    ex.FilterOpWhileSkippingToChoice(Code(Opcode::HideTextWindow));
    EXPECT_EQ(ex.textWindow.windowShown, 0);
}

TEST_F(ScriptRun, TextLinesGoToAChoiceBeingCollected)
{
    // An open choice of kind 1 makes the window collect text lines as items.
    WaitsOf(ex).choiceOpen = 1;
    ex.textWindow.state.choiceKind = 1;
    Start(ScriptWriter().Text("item"));
    Run(1);
    EXPECT_EQ(MachineOf(ex).args.lineDone, 1) << "the window takes the line";
    ex.textWindow.choiceWindow.shown = 1;
    // Start sets lineDone back to 1, so the 0 after two ticks shows that the line was left undone
    // once the choice window was shown.
    Start(ScriptWriter().Text("item"));
    Run(2);
    EXPECT_EQ(MachineOf(ex).args.lineDone, 0) << "a shown choice leaves the line to the text step";
}

// The table by number: the codes are the scripts' own, so a name that
// stands for the wrong number shows here.
TEST(CommandTable, BuiltCommandsAndCodesWithoutCommand)
{
    // Every code from -1 through 165 is sorted by CommandStateOf. Codes that are neither Built nor
    // None go into neither set.
    std::set<int32_t> built, none;
    for (int32_t code = -1; code <= 165; ++code) {
        const CommandState s = MainExecutive::CommandStateOf(code);
        if (s == CommandState::Built) built.insert(code);
        if (s == CommandState::None) none.insert(code);
    }
    EXPECT_EQ(built, (std::set<int32_t>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30, 34, 54, 62, 74, 76, 77, 124,
                                        125, 137, 139, 143, 144, 145, 146, 147, 161,
                                        // sound commands
                                        43, 44, 45, 46, 97, 98, 109, 114, 131, 132, 138, 150, 158,
                                        // pictures, transitions and effects
                                        16, 25, 26, 27, 32, 35, 39, 47, 48, 49, 66, 67, 68, 69, 79, 103, 104,
                                        105, 106, 110, 111, 112, 115, 120, 121, 122, 123, 148, 149, 151, 152,
                                        155, 156, 162, 163, 164, 165,
                                        // message window
                                        13, 24, 29, 51, 52, 53, 55, 56, 57, 59, 60, 61, 70, 71, 80, 81, 82, 83, 84,
                                        87, 95,
                                        // skip, auto and wait modes
                                        31, 50, 58, 75, 100, 101, 102, 107, 108, 116, 117, 118, 119, 126, 130, 153,
                                        154,
                                        // the settings screen and the history panel
                                        157, 159,
                                        // choices and selection pages
                                        17, 18, 19, 21, 22, 23, 28, 33, 36, 37, 40, 41, 42, 65, 90, 91, 92, 93, 94,
                                        96, 127, 128, 129, 134, 135, 136,
                                        // the file player and its music
                                        72, 73, 99,
                                        // saving and loading
                                        63, 64, 85, 86}));
    EXPECT_EQ(none, (std::set<int32_t>{12, 14, 15, 20, 38, 78, 88, 89, 113, 133, 140, 141, 142, 160}));
    EXPECT_EQ(MainExecutive::CommandStateOf(Code(Opcode::LayerCommand)), CommandState::Built);
    // The codes just outside the scanned range are None.
    EXPECT_EQ(MainExecutive::CommandStateOf(166), CommandState::None);
    EXPECT_EQ(MainExecutive::CommandStateOf(-2), CommandState::None);
}

TEST_F(ScriptRun, AVoiceHoldsTheScriptAndAVoiceWithoutSoundEndsAtOnce)
{
    Start(ScriptWriter().Command(Opcode::LetVariable, {A(1), N(1)}).Command(Opcode::LetVariable, {A(2), N(1)}));
    // With voiceBlocksScript set, two ticks pass without the first LetVariable running.
    ex.sound.voiceBlocksScript = 1;
    Run(2);
    EXPECT_EQ(Var(1), 0);
    ex.sound.voiceBlocksScript = 0;
    // A voice that counts as playing without a sound: the window waits for
    // a click and the voice's flags are cleared.
    ex.sound.voicePlaying = 1;
    ex.sound.voiceStarted = 1;
    ex.textWindow.state.pageLines = 1;
    // A single tick ends the voice that has no sound.
    Run(1);
    EXPECT_EQ(ex.sound.voicePlaying, 0);
    EXPECT_EQ(ex.sound.voiceStarted, 0);
    EXPECT_EQ(ex.textWindow.state.clickWait, 1);
    EXPECT_EQ(Var(1), 0) << "the click wait holds the next command";
}

TEST_F(ScriptRun, AVoiceStaysWithItsPageForTheReplayAndTheHistory)
{
    // PlayVoice takes voice number 0 and speaker 2, and ReplayVoice plays the page's voice again.
    Start(ScriptWriter()
              .Command(Opcode::PlayVoice, {N(0), N(2)})
              .Command(Opcode::ReplayVoice)
              .Command(Opcode::LetVariable, {A(1), N(1)}));
    Run(1);
    // Setting the last voice to -1 shows that the values read after the next two ticks come from
    // the replay, not from the first play.
    ex.sound.lastVoiceNumber = ex.sound.lastVoiceSpeaker = -1;
    Run(2);
    EXPECT_EQ(ex.sound.lastVoiceNumber, 0) << "the replay plays the page's voice";
    EXPECT_EQ(ex.sound.lastVoiceSpeaker, 2);

    // Pushing a page with text into the backlog stores the page's voice number and speaker with
    // it. They are read back by page index 0.
    ex.textWindow.state.workingText = "\x82\xA0";
    ex.textWindow.PushPageToBacklog();
    ASSERT_EQ(ex.textWindow.history.voices.size(), 1u);
    EXPECT_EQ(ex.textWindow.history.GetPageVoice(0), 0);
    EXPECT_EQ(ex.textWindow.history.GetPageSpeaker(0), 2);
}
