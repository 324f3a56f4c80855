// The executive's stored record: round trip, layout, records without the
// last array, and hostile records.

#include "ScriptHarness.h"
#include "common/ByteReader.h"
#include "support/ExecutiveAccess.h"

using executive_access::MachineOf;
using executive_access::PageTextOf;

using executive_access::MotionsOf;

using executive_access::ClickablesOf;

using executive_access::SaveStateOf;

using executive_access::VariablesOf;

using executive_access::WaitsOf;

using namespace support;
using Record = ScriptHarness;

namespace {

// Builds a script from the raw command body, splits it into lines, resets to the start and returns
// the first line.
ScriptLine LineFromBody(const std::vector<uint8_t>& body)
{
    ScriptFile f;
    ScriptWriter w;
    w.Raw(body);
    const auto bytes = w.Build();
    f.SplitLines(bytes.data(), static_cast<int32_t>(bytes.size()));
    f.ResetAfterLoad();
    ScriptLine line;
    f.CurrentLine(line);
    return line;
}

// The same for a line of text; a text line carries a key that the round trip must keep.
ScriptLine TextScriptLine(const std::string& text)
{
    ScriptFile f;
    const auto bytes = ScriptWriter().Text(text).Build();
    f.SplitLines(bytes.data(), static_cast<int32_t>(bytes.size()));
    f.ResetAfterLoad();
    ScriptLine line;
    f.CurrentLine(line);
    return line;
}

// Two clickable pages of three buttons each; the record refers to the current page by its place in
// this list, so a loading executive needs the same pages.
void AddPages(MainExecutive& e)
{
    for (int i = 0; i < 2; ++i) {
        auto page = std::make_unique<GGClickableMap>();
        page->buttons.resize(3);
        ClickablesOf(e).clickablePages.push_back(std::move(page));
    }
}

// Store writes the record into the executive's buffer; this copies its bytes out.
std::vector<uint8_t> Stored(MainExecutive& e)
{
    e.Store();
    return std::vector<uint8_t>(e.buffer.data, e.buffer.data + e.buffer.size);
}

// Loading takes LoadRecord followed by Restore.
void Load(MainExecutive& e, const std::vector<uint8_t>& record)
{
    e.LoadRecord(record.data(), static_cast<int32_t>(record.size()));
    e.Restore();
}

// Compares the whole fixed-size data buffer, bytes past the length included, as well as length,
// position and key.
bool SameLine(const ScriptLine& a, const ScriptLine& b)
{
    return a.length == b.length && a.pos == b.pos && a.key == b.key &&
           std::equal(a.data, a.data + ScriptLine::kCapacity, b.data);
}

} // namespace

// Sets nearly every stored field away from its default, stores, loads into a second executive and
// checks that each field comes back.
TEST_F(Record, RoundTripsTheExecutivesState)
{
    AddPages(ex);
    PositionOf(ex).currentLine = LineFromBody(ScriptWriter::CommandBody(Opcode::LetVariable, {A(1), N(5)}));
    PositionOf(ex).currentLine.pos = 7;
    PositionOf(ex).pendingLine = TextScriptLine("hello");
    // The first field is the script number and the second the line index, the fields the checks
    // below read back; the braced pairs are the frame's locals.
    CallFrame outer{2, 5, 3, 1, 1, {{1, 10}}};
    CallFrame inner{4, 9, 0, 2, 2, {{1, 20}, {2, 21}}};
    PositionOf(ex).callStack = {outer, inner};
    PositionOf(ex).blockDepth = 3;
    VariablesOf(ex).gameVariables[7] = -7;
    VariablesOf(ex).gameVariables[100] = 100;
    VariablesOf(ex).localVariables = {{1, 5}, {2, 6}};
    VariablesOf(ex).localVariableCount = 2;
    (*VariablesOf(ex).arrays[1])[0] = 11;
    (*VariablesOf(ex).arrays[2])[-4] = 22;
    (*VariablesOf(ex).arrays[3])[9] = 33;
    MotionsOf(ex).trackedObjectsActive = 1;
    ex.engineMode = kModeChoice;
    PositionOf(ex).scriptNumber = 4;
    WaitsOf(ex).choiceOpen = 1;
    MachineOf(ex).args.lineDone = 0;
    // Start comes after the fields above, so the script number and lineDone are set again after it
    // to be the values stored.
    Start(ScriptWriter().Command(Opcode::EndPage).Command(Opcode::EndPage).Command(Opcode::EndPage));
    PositionOf(ex).scriptNumber = 4;
    MachineOf(ex).args.lineDone = 0;
    ex.archive.script.SeekLine(2);
    WaitsOf(ex).clickableChoiceShown = 1;
    // Page 1 is stored by its place in the list, so the loaded pointer must be the second
    // executive's own page 1.
    ClickablesOf(ex).currentClickablePage = ClickablesOf(ex).clickablePages[1].get();
    ClickablesOf(ex).clickablePages[1]->resultVariable = 12;
    ClickablesOf(ex).clickablePages[1]->buttons[0].mark = 1;
    ClickablesOf(ex).clickablePages[1]->buttons[2].mark = 1;
    WaitsOf(ex).markedPageChoice = 1;
    ClickablesOf(ex).clickablePlacement.layer = 4;
    ClickablesOf(ex).clickablePlacement.x = 100;
    ClickablesOf(ex).clickablePlacement.changeMode = 1;
    PageTextOf(ex).textMode = 1;
    VariablesOf(ex).numberSlots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MotionsOf(ex).timelineId = 7;
    const auto record = Stored(ex);

    // A separate executive readied by the fixture and given the same pages, so nothing is shared
    // with ex but the record.
    ScriptExecutive other;
    Prepare(other);
    AddPages(other);
    Load(other, record);
    EXPECT_TRUE(SameLine(PositionOf(other).currentLine, PositionOf(ex).currentLine));
    EXPECT_TRUE(SameLine(PositionOf(other).pendingLine, PositionOf(ex).pendingLine)) << "a text line gets its key back";
    ASSERT_EQ(PositionOf(other).callStack.size(), 2u);
    EXPECT_EQ(PositionOf(other).callStack[0].scriptNumber, 2);
    EXPECT_EQ(PositionOf(other).callStack[0].locals, outer.locals);
    EXPECT_EQ(PositionOf(other).callStack[1].lineIndex, 9);
    EXPECT_EQ(PositionOf(other).callStack[1].locals, inner.locals);
    EXPECT_EQ(PositionOf(other).callStack[1].localCount, 2);
    EXPECT_EQ(PositionOf(other).blockDepth, 3);
    EXPECT_EQ(VariablesOf(other).gameVariables, VariablesOf(ex).gameVariables);
    EXPECT_EQ(VariablesOf(other).localVariables, VariablesOf(ex).localVariables);
    EXPECT_EQ(VariablesOf(other).localVariableCount, 2);
    for (int32_t id = 1; id <= 3; ++id) EXPECT_EQ(*VariablesOf(other).arrays[id], *VariablesOf(ex).arrays[id]) << id;
    EXPECT_EQ(MotionsOf(other).trackedObjectsActive, 1);
    EXPECT_EQ(other.engineMode, kModeChoice);
    EXPECT_EQ(PositionOf(other).scriptNumber, 4);
    EXPECT_EQ(WaitsOf(other).choiceOpen, 1);
    EXPECT_EQ(MachineOf(other).args.lineDone, 0);
    EXPECT_EQ(SaveStateOf(other).restoredCursorIndex, 2);
    EXPECT_EQ(WaitsOf(other).clickableChoiceShown, 1);
    ASSERT_EQ(ClickablesOf(other).currentClickablePage, ClickablesOf(other).clickablePages[1].get());
    EXPECT_EQ(ClickablesOf(other).currentClickablePage->resultVariable, 12);
    EXPECT_EQ(WaitsOf(other).markedPageChoice, 1);
    EXPECT_EQ(ClickablesOf(other).currentClickablePage->buttons[0].mark, 1);
    // Button 1 was never marked, so only the marks that were set come back.
    EXPECT_EQ(ClickablesOf(other).currentClickablePage->buttons[1].mark, 0);
    EXPECT_EQ(ClickablesOf(other).currentClickablePage->buttons[2].mark, 1);
    EXPECT_EQ(ClickablesOf(other).clickablePlacement.layer, 4);
    EXPECT_EQ(ClickablesOf(other).clickablePlacement.x, 100);
    EXPECT_EQ(ClickablesOf(other).clickablePlacement.changeMode, 1);
    EXPECT_EQ(PageTextOf(other).textMode, 1);
    EXPECT_EQ(VariablesOf(other).numberSlots, VariablesOf(ex).numberSlots);
    EXPECT_EQ(MotionsOf(other).timelineId, 7);
}

// Stores a mostly default executive with a few known values and reads the record back as a date
// string followed by 32-bit integers.
TEST_F(Record, LayoutOfTheFields)
{
    VariablesOf(ex).gameVariables = {{0, 0}, {1, 9}};
    PositionOf(ex).callStack.push_back(CallFrame{2, 5, 0, 1, 1, {{3, 4}}});
    PositionOf(ex).blockDepth = 1;
    (*VariablesOf(ex).arrays[1])[0] = 7;
    (*VariablesOf(ex).arrays[3])[1] = 8;
    const auto record = Stored(ex);

    ByteReader r(record.data(), record.size());
    // The date is a length-prefixed string.
    uint32_t dateLength = 0;
    ASSERT_TRUE(r.ReadU32(dateLength));
    std::string date(dateLength, '\0');
    ASSERT_TRUE(r.ReadBytes(date.data(), dateLength));
    // Year, a comma, then month/day hour:minute.
    ASSERT_EQ(date.size(), 16u) << date;
    // For "yyyy,mm/dd hh:mm", positions 0-3 are the year, 4 the comma, 5-6 the month, 7 the slash,
    // 8-9 the day, 10 the space, 11-12 the hour, 13 the colon and 14-15 the minutes; every other
    // position must be a digit.
    for (size_t i = 0; i < date.size(); ++i) {
        const char separator = i == 4 ? ',' : i == 7 ? '/' : i == 10 ? ' ' : i == 13 ? ':' : '\0';
        if (separator)
            EXPECT_EQ(date[i], separator) << date;
        else
            EXPECT_TRUE(date[i] >= '0' && date[i] <= '9') << date;
    }

    // Counts precede their entries: two game variables as index/value pairs, array 1 with one
    // entry, array 2 empty, and array 3 written after the timeline, at the very end.
    const std::vector<int32_t> expected{
        0, 0,                    // current line: key, length
        0,                       // pending line length
        0,                       // decode position
        1, 2, 5, 0, 1, 1, 1, 3, 4,  // one frame with one local
        1,                       // block depth
        2, 0, 0, 1, 9,           // game variables
        0, 0,                    // local count, locals
        1, 0, 7,                 // array 1
        0,                       // array 2
        0, 0, 0, 0, 1, 0,        // tracked, mode, script, choice, done, cursor
        0,                       // pictures
        0,                       // page shown
        32, -1, -1, 0, 0, -1, 0, -1, -1,  // placement
        0,                       // text mode
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // number slots
        9999,                    // timeline
        1, 1, 8,                 // the last array, behind the fields
    };
    std::vector<int32_t> actual;
    int32_t v = 0;
    while (r.ReadI32(v)) actual.push_back(v);
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(r.AtEnd());
}

// A record cut off before array 3 restores every array before it and leaves array 3's value in
// memory alone.
TEST_F(Record, ARecordWithoutTheLastArrayKeepsIt)
{
    (*VariablesOf(ex).arrays[3])[1] = 8;
    auto record = Stored(ex);
    // Three 4-byte integers come off the end: array 3's count, index and value.
    record.resize(record.size() - 12);  // count, index and value of array 3
    (*VariablesOf(ex).arrays[3])[1] = 5;
    (*VariablesOf(ex).arrays[2])[1] = 5;
    Load(ex, record);
    EXPECT_EQ(*VariablesOf(ex).arrays[3], (std::map<int32_t, int32_t>{{1, 5}}));
    EXPECT_TRUE(VariablesOf(ex).arrays[2]->empty()) << "the arrays before it are read";
}

// The first command runs before the store with lineDone cleared; after the load and the seek to
// the restored cursor, running on must not add to variable 1 again, while the second command still
// sets variable 2.
TEST_F(Record, ACommandThatRanDoesNotRunAgainAfterALoad)
{
    Start(ScriptWriter().Command(Opcode::AddVariables, {A(1), A(1), N(1)}).Command(Opcode::LetVariable, {A(2), N(6)}));
    Run(1);
    ASSERT_EQ(Var(1), 1);
    MachineOf(ex).args.lineDone = 0;  // the line was not yet finished when the game was stored
    const auto record = Stored(ex);
    Load(ex, record);
    ex.archive.script.SeekLine(SaveStateOf(ex).restoredCursorIndex);
    Run(2);
    EXPECT_EQ(Var(1), 1);
    EXPECT_EQ(Var(2), 6);
}

// Feeds malformed records and checks that lines stay within capacity, positions within their line,
// the engine mode known and the call stack at most one frame.
TEST_F(Record, HostileRecordsLoadSafely)
{
    AddPages(ex);
    // Writes each value as one 4-byte integer.
    auto ints = [](std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> out;
        for (uint32_t v : values) AppendU32(out, v);
        return out;
    };
    // Date, empty current line, no pending line, 
    const auto head = ints({0, 3, 0, 0, 0});
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The largest 32-bit value, used for counts and lengths no buffer could hold.
    const uint32_t huge = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge date", ints({huge})},
        {"huge current line", ints({0, 3, huge, 0, 0})},
        {"long line", join(join(ints({0, 3, 2000}), std::vector<uint8_t>(2000, 'M')), ints({0, 5000}))},
        {"huge pending line", join(ints({0, 0, 0}), ints({huge}))},
        {"huge frame count", join(head, ints({huge, 1, 2}))},
        {"huge frame locals", join(head, ints({1, 0, 0, 0, 0, 0, huge, 1}))},
        {"huge variable count",
         join(head, ints({0, 0, huge, 5, 1, 0xFFFFFFFBu, 2, 1000, 3}))},
        {"huge picture count", join(head, ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, huge}))},
        {"unknown mode and page beyond the list",
         join(head, ints({0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 99, 1, 1, huge}))},
        {"marks cut short", join(head, ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 5, 1, 1}))},
    };
    // The mode and current page are reset before each case, so no case's result is left over from
    // the one before.
    for (const Case& c : cases) {
        ex.engineMode = kModePlay;
        ClickablesOf(ex).currentClickablePage = nullptr;
        Load(ex, c.bytes);
        EXPECT_LE(PositionOf(ex).currentLine.length, ScriptLine::kCapacity) << c.name;
        EXPECT_GE(PositionOf(ex).currentLine.pos, 0) << c.name;
        EXPECT_LE(PositionOf(ex).currentLine.pos, PositionOf(ex).currentLine.length) << c.name;
        EXPECT_LE(PositionOf(ex).pendingLine.length, ScriptLine::kCapacity) << c.name;
        EXPECT_TRUE(IsKnownEngineMode(ex.engineMode)) << c.name;
        EXPECT_LE(PositionOf(ex).callStack.size(), 1u) << c.name;
    }
    // The last case is "marks cut short": its page is still chosen even though its marks run out.
    EXPECT_EQ(ClickablesOf(ex).currentClickablePage, ClickablesOf(ex).clickablePages[1].get()) << "marks cut short";

    // Game variables only within 0..NV; the unknown mode reads 0; a page
    // beyond the list leaves the current page.
    Load(ex, cases[6].bytes);
    EXPECT_EQ(VariablesOf(ex).gameVariables[5], 1);
    EXPECT_EQ(VariablesOf(ex).gameVariables.count(1000), 0u);
    EXPECT_EQ(VariablesOf(ex).gameVariables.count(-5), 0u);
    // Starting from the choice mode and no page shows that the unknown mode becomes kModePlay and
    // that the page beyond the list leaves the page unset.
    ex.engineMode = kModeChoice;
    ClickablesOf(ex).currentClickablePage = nullptr;
    Load(ex, cases[8].bytes);
    EXPECT_EQ(ex.engineMode, kModePlay);
    EXPECT_EQ(ClickablesOf(ex).currentClickablePage, nullptr);

    // Every prefix of a full record loads.
    PositionOf(ex).callStack.push_back(CallFrame{1, 2, 3, 4, 1, {{1, 1}}});
    ClickablesOf(ex).currentClickablePage = ClickablesOf(ex).clickablePages[0].get();
    WaitsOf(ex).clickableChoiceShown = 1;
    WaitsOf(ex).markedPageChoice = 1;
    const auto full = Stored(ex);
    // Every length from empty up to the whole record is loaded; the ASSERT stops at the first
    // length n that leaves the position past its line.
    for (size_t n = 0; n <= full.size(); ++n) {
        Load(ex, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        ASSERT_LE(PositionOf(ex).currentLine.pos, PositionOf(ex).currentLine.length) << n;
    }
}
