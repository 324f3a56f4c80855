/*
 * Tests how ScriptFile splits a script entry into length-prefixed records built by ScriptWriter,
 * and how its cursor walks them. Split runs SplitLines and then ResetAfterLoad. AllLines reads
 * from the current line until the file-end sentinel. The cases check record order, skipped empty
 * records, text records kept with their key, forward-only seeking, and bounded reads of damaged or
 * oversized records.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/ScriptFile.h"
#include "support/ScriptWriter.h"

using support::A;
using support::N;
using support::ScriptWriter;

namespace {

std::vector<ScriptLine> AllLines(ScriptFile& f)
{
    std::vector<ScriptLine> out;
    ScriptLine line;
    // The loop stops on the sentinel line rather than on a count, so the sentinel itself never
    // enters the result.
    for (f.CurrentLine(line); !line.Equals(kFileEndText); f.NextLine(line)) out.push_back(line);
    return out;
}

ScriptFile Split(const std::vector<uint8_t>& bytes)
{
    ScriptFile f;
    f.SplitLines(bytes.data(), static_cast<int32_t>(bytes.size()));
    f.ResetAfterLoad();
    return f;
}

} // namespace

TEST(ScriptFile, SplitsRecordsInOrderAndSkipsEmptyOnes)
{
    ScriptWriter w;
    w.Command(Opcode::LetVariable, {A(1), N(5)})
        .Raw({})
        .Command(Opcode::AddVariables, {A(2), N(1), N(2)})
        .Command(Opcode::JumpToLine, {N(0)});
    ScriptFile f = Split(w.Build());
    auto lines = AllLines(f);
    // The empty Raw record leaves no line, so four records give three lines.
    ASSERT_EQ(lines.size(), 3u);
    const auto first = ScriptWriter::CommandBody(Opcode::LetVariable, {A(1), N(5)});
    EXPECT_EQ(lines[0].length, static_cast<int32_t>(first.size()));
    EXPECT_EQ(0, std::memcmp(lines[0].data, first.data(), first.size()));
    EXPECT_EQ(lines[1].data[7], 'A');
    EXPECT_EQ(lines[2].data[2], 'N');
}

TEST(ScriptFile, TextRecordKeepsScrambledBytesAndKey)
{
    std::string text(298, '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(0x81 + i % 50);
    ScriptWriter w;
    w.Text(text);
    ScriptFile f = Split(w.Build());
    auto lines = AllLines(f);
    ASSERT_EQ(lines.size(), 1u);
    const ScriptLine& l = lines[0];
    EXPECT_EQ(l.data[0], 'S');
    EXPECT_EQ(l.key, 0x2A);
    EXPECT_EQ(l.length, 298 + 1);  // L - 4 with L = 298 + 5
    // Each kept byte is the source byte XORed with the key, so the splitter does not undo the
    // scrambling.
    for (size_t i = 0; i < text.size(); ++i) {
        ASSERT_EQ(l.data[1 + i], static_cast<uint8_t>(text[i]) ^ 0x2A) << i;
    }
}

TEST(ScriptFile, EmptyEntryYieldsFileEndAtOnce)
{
    ScriptFile f = Split({});
    ScriptLine line;
    f.CurrentLine(line);
    EXPECT_TRUE(line.Equals("<File End>"));
    // An empty entry starts on the sentinel, whose length is its ten characters.
    EXPECT_EQ(line.length, 10);
}

TEST(ScriptFile, SeekLineMovesOnlyForwardAndWithinTheFile)
{
    ScriptWriter w;
    for (int i = 0; i < 5; ++i) w.Command(Opcode::JumpToLine, {N(i)});
    ScriptFile f = Split(w.Build());
    f.SeekLine(3);
    // Seeking forward within the count moves the cursor straight to that line.
    EXPECT_EQ(f.Cursor(), 3);
    f.SeekLine(1);  // backwards: ignored
    EXPECT_EQ(f.Cursor(), 3);
    f.SeekLine(6);  // beyond the end: ignored
    EXPECT_EQ(f.Cursor(), 3);
    f.SeekLine(5);  // exactly the count: the end
    ScriptLine line;
    f.CurrentLine(line);
    EXPECT_TRUE(line.Equals(kFileEndText));
    f.NextLine(line);  // never moves past the end
    EXPECT_EQ(f.Cursor(), 5);
}

TEST(ScriptFile, HostileRecordsNeverReadOrWritePastTheirBounds)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t expectedLines;
        int32_t firstLength;
        bool cutShort;  // the split stopped before the entry's end
    };
    // Writes one record whose declared length may disagree with its body; each damaged case is
    // built from this.
    auto record = [](uint32_t declared, std::vector<uint8_t> body) {
        ScriptWriter w;
        w.RawWithLength(declared, body);
        return w.Build();
    };
    std::vector<uint8_t> longCommand(3000, 'N');
    longCommand[0] = 'M';
    longCommand[1] = '#';
    std::vector<uint8_t> longText(2000, 0x41);
    longText[0] = 'S';
    std::vector<uint8_t> damagedAfterTwo = ScriptWriter().Text("one").Text("two").Build();
    for (uint8_t b : record(100, {'M', 1})) damagedAfterTwo.push_back(b);
    // A declared length past the entry's end drops that record and sets CutShort, while lines
    // before it stay. Text("one") is the 'S' marker plus three bytes, hence a first length of 4.
    // Bodies longer than a line are capped at 1024 bytes. Empty entries and empty records give no
    // line and are not cut short.
    const Case cases[] = {
        {"text body shorter than its header", record(3, {'S', 9, 0}), 1, 1, false},
        {"text body of one byte", record(1, {'S'}), 1, 1, false},
        {"length past the end of the entry", record(100, ScriptWriter::CommandBody(Opcode::JumpToLine, {})), 0, 0,
         true},
        {"length field cut short", {5, 0}, 0, 0, true},
        {"two lines, then a length past the end", damagedAfterTwo, 2, 4, true},
        {"command longer than a line", record(3000, longCommand), 1, 1024, false},
        {"text longer than a line", record(2000, longText), 1, 1024, false},
        {"an empty entry", {}, 0, 0, false},
        {"only empty records", record(0, {}), 0, 0, false},
    };
    for (const Case& c : cases) {
        ScriptFile f = Split(c.bytes);
        EXPECT_EQ(f.CutShort(), c.cutShort) << c.name;
        auto lines = AllLines(f);
        ASSERT_EQ(lines.size(), c.expectedLines) << c.name;
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].length, c.firstLength) << c.name;
        }
    }
}

TEST(ScriptFile, AGoodRecordAfterAnOversizedOneIsStillRead)
{
    std::vector<uint8_t> big(1500, 'x');
    big[0] = 'M';
    ScriptWriter w;
    // The 1500-byte record is kept as one capped line, and the splitter still lands on the next
    // record's start, so the following command is read whole.
    w.Raw(big).Command(Opcode::DivideVariables, {A(1), N(2), N(3)});
    ScriptFile f = Split(w.Build());
    auto lines = AllLines(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].data[0], 'M');
    EXPECT_EQ(lines[1].data[3], 7);
}
