/*
 * Decodes tagged operand fields from a ScriptLine at its pos and collects them into CommandArgs'
 * lists. Each reader checks the tag and the bytes left before it moves pos. The push helpers
 * append the value and set lineDone once pos reaches the line's length, so the dispatcher fetches
 * a new line. ReadCommandCode is read first, and the operand pushes follow it.
 */
#include "executive/CommandArgs.h"

#include "common/ByteReader.h"

namespace {

// Bytes of the line from pos to its length; 0 when pos lies outside.
int32_t BytesLeft(const ScriptLine& line)
{
    // The length is capped at the data's capacity, so a damaged length cannot let a read run past
    // the array.
    const int32_t length = line.length < ScriptLine::kCapacity ? line.length : ScriptLine::kCapacity;
    if (line.pos < 0 || line.pos >= length) return 0;
    return length - line.pos;
}

int ReadTaggedInt(ScriptLine& line, uint8_t tag, int32_t& value)
{
    // A field is a tag byte and a 4-byte value, 5 bytes in all.
    if (BytesLeft(line) < 5 || line.data[line.pos] != tag) return 0;
    value = static_cast<int32_t>(LoadU32LE(line.data + line.pos + 1));
    line.pos += 5;
    return 1;
}

bool IsOperatorChar(int32_t v)
{
    return v == '<' || v == '>' || v == '=' || v == '!' || v == '[' || v == ']';
}

} // namespace

int CommandArgs::ReadNumberOperand(ScriptLine& line, int32_t& value)
{
    return ReadTaggedInt(line, kTagNumber, value);
}

int CommandArgs::ReadAddressOperand(ScriptLine& line, int32_t& value)
{
    return ReadTaggedInt(line, kTagAddress, value);
}

int CommandArgs::ReadStringOperand(ScriptLine& line, std::string& out)
{
    const int32_t left = BytesLeft(line);
    if (left < 5 || line.data[line.pos] != kTagString) return 0;
    // Only the low byte of the length field counts.
    const int32_t n = line.data[line.pos + 1];
    // For example, a length byte of 3 needs 8 bytes left: the tag, 4 length bytes and 3 text
    // bytes.
    if (left < 5 + n) return 0;
    // Copies from pos + 1, that is the length field and the text, 4 + n bytes.
    out.append(reinterpret_cast<const char*>(line.data + line.pos + 1), static_cast<size_t>(4 + n));
    line.pos += 5 + n;
    return 1;
}

template <typename T>
int CommandArgs::PushOperand(ScriptLine& line, std::vector<T>& list, int (*read)(ScriptLine&, T&))
{
    T v{};
    if (!read(line, v)) return 0;
    list.push_back(std::move(v));
    // lineDone is only ever set here, never cleared.
    FinishWhenAtEnd(line);
    return 1;
}

int CommandArgs::PushNumberArg(ScriptLine& line) { return PushOperand(line, numbers, ReadNumberOperand); }

int CommandArgs::PushAddressArg(ScriptLine& line) { return PushOperand(line, variables, ReadAddressOperand); }

int CommandArgs::PushStringArg(ScriptLine& line) { return PushOperand(line, strings, ReadStringOperand); }

int CommandArgs::PushOperatorArg(ScriptLine& line)
{
    int32_t v = 0;
    if (!ReadNumberOperand(line, v)) return 0;
    FinishWhenAtEnd(line);
    // A number that is no operator character has already been consumed, and lineDone may already
    // be set, when 0 is returned.
    if (!IsOperatorChar(v)) return 0;
    operators.push_back(static_cast<char>(v));
    return 1;
}

int32_t CommandArgs::ReadCommandCode(ScriptLine& line)
{
    // pos is left unmoved, so the caller sees the same bytes again.
    if (BytesLeft(line) < 2 || line.data[line.pos] != kTagCommand) return kTextLineCode;
    const uint8_t kind = line.data[line.pos + 1];
    if (kind == kTagLayer) {
        line.pos += 2;
        // A layer line is marked done at once, and nothing after "M$" is read here.
        lineDone = 1;
        return kLayerCommandCode;
    }
    if (kind != kTagOrdinary) return kTextLineCode;
    line.pos += 2;
    int32_t code = 0;
    // If no 'N' field follows, 0 is returned with pos already 2 bytes further on.
    if (!ReadNumberOperand(line, code)) return 0;
    FinishWhenAtEnd(line);
    return code;
}
