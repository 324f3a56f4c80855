#pragma once
// The decoded operands of the current command, and the readers that take
// them from the current line's tagged fields. Every read stays inside the
// line: a field that the line's length cuts short counts as a field of
// another kind.

#include <cstdint>
#include <string>
#include <vector>

#include "common/ScriptLine.h"
#include "executive/Opcode.h"

// Field tags of a command line.
inline constexpr uint8_t kTagNumber = 'N';
inline constexpr uint8_t kTagAddress = 'A';
inline constexpr uint8_t kTagString = 'S';
inline constexpr uint8_t kTagCommand = 'M';
inline constexpr uint8_t kTagOrdinary = '#';
inline constexpr uint8_t kTagLayer = '$';

// The command code of a layer line ("M$"), and of a line that is no command.
inline constexpr int32_t kLayerCommandCode = Code(Opcode::LayerCommand);
inline constexpr int32_t kTextLineCode = Code(Opcode::TextLine);

class CommandArgs {
public:
    void Clear()
    {
        numbers.clear();
        variables.clear();
        strings.clear();
    }

    // The raw field readers: 1 when the field at pos has the tag (and lies
    // wholly inside the line), with pos moved past it; else 0 and nothing
    // changes.
    static int ReadNumberOperand(ScriptLine& line, int32_t& value);
    static int ReadAddressOperand(ScriptLine& line, int32_t& value);
    // Appends the 4 length bytes and the n text bytes, still scrambled.
    static int ReadStringOperand(ScriptLine& line, std::string& out);

    // Read a field and append it to its list; 1, or 0 when the tag differs.
    int PushNumberArg(ScriptLine& line);
    int PushAddressArg(ScriptLine& line);
    int PushStringArg(ScriptLine& line);
    // Reads an 'N' field and keeps it when it is one of the six operator
    // characters < > = ! [ ]; 0 otherwise.
    int PushOperatorArg(ScriptLine& line);

    // The command code at pos: -1 for a byte other than 'M' (a text line, or
    // the operand at which a command left its line), the code of "M#", 9999
    // for "M$" (which finishes the line).
    int32_t ReadCommandCode(ScriptLine& line);

    std::vector<int32_t> numbers;
    std::vector<int32_t> variables;
    // Not emptied by the dispatcher: the command that reads operators
    // empties it itself.
    std::vector<char> operators;
    std::vector<std::string> strings;
    // The current line is done: the next tick fetches the next one.
    int32_t lineDone = 1;

private:
    // The field read by `read` appended to the list.
    template <typename T>
    int PushOperand(ScriptLine& line, std::vector<T>& list, int (*read)(ScriptLine&, T&));
    void FinishWhenAtEnd(const ScriptLine& line)
    {
        if (line.pos == line.length) lineDone = 1;
    }
};
