/*
 * Checks how CommandArgs reads a script line's fields from its byte buffer. ReadCommandCode sorts
 * a line into a command code, a layer line or a text line, and sets lineDone when the code is the
 * line's last field. The Push*Arg readers take the typed field at the line's position and append
 * it to numbers, strings, variables or operators, returning 1. A field of another kind, or one cut
 * short by the line's length, returns 0 and leaves the position where it was. A read that reaches
 * the end of the line sets lineDone.
 */
#include <gtest/gtest.h>

#include "executive/CommandArgs.h"
#include "support/ScriptWriter.h"

using namespace support;

namespace {

// Copies the bytes into a fresh ScriptLine and sets its length to match; the cuts below rely on
// the position starting at 0.
ScriptLine LineOf(const std::vector<uint8_t>& body)
{
    ScriptLine line;
    std::copy(body.begin(), body.end(), line.data);
    line.length = static_cast<int32_t>(body.size());
    return line;
}

// Encodes the operands back to back with no leading 'M', so the line reads as operands without a
// command code.
std::vector<uint8_t> Operands(std::initializer_list<Operand> ops)
{
    std::vector<uint8_t> out;
    for (const Operand& op : ops) ScriptWriter::AppendOperand(out, op);
    return out;
}

} // namespace

TEST(CommandArgs, CommandCodes)
{
    // doneAfter is 1 only where nothing follows the code: a command with no operands, or the bare
    // "M$" layer marker.
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        int32_t code;
        int32_t doneAfter;
    } cases[] = {
        {"command with operands", ScriptWriter::CommandBody(Opcode::LetVariable, {A(1), N(2)}),
         Code(Opcode::LetVariable), 0},
        {"code is the last field", ScriptWriter::CommandBody(Opcode::EndPage, {}), Code(Opcode::EndPage), 1},
        {"layer line", {'M', '$'}, Code(Opcode::LayerCommand), 1},
        {"text line", {'S', 'a', 'b'}, Code(Opcode::TextLine), 0},
        {"other kind after M", {'M', '?', 'N', 1, 0, 0, 0}, Code(Opcode::TextLine), 0},
        {"code field cut short", {'M', '#', 'N', 1, 0}, 0, 0},
        {"operand left by a command", Operands({N(4)}), Code(Opcode::TextLine), 0},
    };
    for (const Case& c : cases) {
        CommandArgs args;
        // Each case starts from 0, so the value checked afterwards is the one the read itself
        // left.
        args.lineDone = 0;
        ScriptLine line = LineOf(c.body);
        EXPECT_EQ(args.ReadCommandCode(line), c.code) << c.name;
        EXPECT_EQ(args.lineDone, c.doneAfter) << c.name;
    }
}

TEST(CommandArgs, OperandFieldsAndTheLinesEnd)
{
    // Two length fields whose high bytes do not count.
    std::vector<uint8_t> body{'S', 3, 0, 0, 0, 'a', 'b', 'c', 'S', 5, 1, 0, 0, 1, 2, 3, 4, 5};
    const auto rest = Operands({N(5), A(7), Op('!'), Op('&')});
    body.insert(body.end(), rest.begin(), rest.end());
    ScriptLine line = LineOf(body);
    CommandArgs args;
    args.lineDone = 0;
    // Each stored string holds its four length bytes and then the text: 4 + 3 = 7 for "abc". The
    // second field's 1 in the next length byte is ignored, so 5 bytes are read rather than 261,
    // giving 4 + 5 = 9.
    ASSERT_EQ(args.PushStringArg(line), 1);
    ASSERT_EQ(args.PushStringArg(line), 1);
    EXPECT_EQ(args.strings[0].size(), 7u);
    EXPECT_EQ(args.strings[1].size(), 9u);
    // A failed read does not consume the field, so the number read next still finds the 'N'.
    EXPECT_EQ(args.PushAddressArg(line), 0) << "an 'N' field is no variable";
    EXPECT_EQ(args.PushNumberArg(line), 1);
    EXPECT_EQ(args.PushAddressArg(line), 1);
    EXPECT_EQ(args.numbers, (std::vector<int32_t>{5}));
    EXPECT_EQ(args.variables, (std::vector<int32_t>{7}));
    EXPECT_EQ(args.PushOperatorArg(line), 1);
    EXPECT_EQ(args.lineDone, 0);
    // The failed read of the line's last field still sets lineDone.
    EXPECT_EQ(args.PushOperatorArg(line), 0) << "'&' is no operator";
    EXPECT_EQ(args.operators, (std::vector<char>{'!'}));
    EXPECT_EQ(args.lineDone, 1) << "the read that reaches the end finishes the line";

    // Fields cut short by the line's length count as fields of another kind.
    struct Cut {
        const char* name;
        std::vector<uint8_t> body;
    } cuts[] = {
        {"number", {'N', 1, 0, 0}},
        {"string length", {'S', 3, 0}},
        {"string text", {'S', 9, 0, 0, 0, 'a', 'b'}},
    };
    for (const Cut& c : cuts) {
        ScriptLine cut = LineOf(c.body);
        // A nonzero byte just past the length would change the result if a reader looked beyond
        // the line.
        cut.data[c.body.size()] = 0x55;  // bytes behind the length are never read
        CommandArgs a;
        EXPECT_EQ(a.PushNumberArg(cut) + a.PushStringArg(cut), 0) << c.name;
        EXPECT_EQ(cut.pos, 0) << c.name;
    }
}
