/*
 * Appends script records to bytes_, each a little-endian u32 body length and the body, and counts
 * them in records_. Text, Command, Layer and Raw all pass through Record; RawWithLength writes its
 * own length field, which can disagree with the bytes. AppendOperand encodes each operand as a tag
 * byte and a u32, strings followed by their XOR-ed bytes. Each builder returns the writer, so
 * calls chain.
 */
#include "support/ScriptWriter.h"

namespace support {

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 24));
}

void ScriptWriter::Record(const std::vector<uint8_t>& body)
{
    AppendU32(bytes_, static_cast<uint32_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    ++records_;
}

ScriptWriter& ScriptWriter::Text(std::string_view text)
{
    // The full size is written as the length, but only its low byte is the XOR key: a 300-byte
    // text is scrambled with 44.
    std::vector<uint8_t> body{'S'};
    AppendU32(body, static_cast<uint32_t>(text.size()));
    const uint8_t key = static_cast<uint8_t>(text.size());
    for (char c : text) body.push_back(static_cast<uint8_t>(c) ^ key);
    Record(body);
    return *this;
}

void ScriptWriter::AppendOperand(std::vector<uint8_t>& out, const Operand& op)
{
    switch (op.kind) {
    case Operand::Kind::Number:
    // Operators share the number tag, their value being the character code, so Op('+') writes 'N'
    // and 43.
    case Operand::Kind::Operator:
        out.push_back('N');
        AppendU32(out, static_cast<uint32_t>(op.value));
        break;
    case Operand::Kind::Variable:
        out.push_back('A');
        AppendU32(out, static_cast<uint32_t>(op.value));
        break;
    case Operand::Kind::String: {
        out.push_back('S');
        // Here the length field and the key are both the size's low byte, and only that many
        // characters follow.
        const uint8_t n = static_cast<uint8_t>(op.text.size());
        AppendU32(out, n);
        for (size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(op.text[i]) ^ n);
        break;
    }
    }
}

std::vector<uint8_t> ScriptWriter::CommandBodyWithCode(int32_t code, const std::vector<Operand>& operands)
{
    // The code goes first as an ordinary number operand right after the "M#" marker, before the
    // caller's operands.
    std::vector<uint8_t> body{'M', '#'};
    AppendOperand(body, N(code));
    for (const Operand& op : operands) AppendOperand(body, op);
    return body;
}

std::vector<uint8_t> ScriptWriter::CommandBody(Opcode op, const std::vector<Operand>& operands)
{
    return CommandBodyWithCode(Code(op), operands);
}

ScriptWriter& ScriptWriter::Command(Opcode op, std::initializer_list<Operand> operands)
{
    return Command(op, std::vector<Operand>(operands));
}

ScriptWriter& ScriptWriter::Command(Opcode op, const std::vector<Operand>& operands)
{
    Record(CommandBody(op, operands));
    return *this;
}

ScriptWriter& ScriptWriter::Layer(std::initializer_list<Operand> operands)
{
    std::vector<uint8_t> body{'M', '$'};
    for (const Operand& op : operands) AppendOperand(body, op);
    Record(body);
    return *this;
}

ScriptWriter& ScriptWriter::Raw(const std::vector<uint8_t>& body)
{
    Record(body);
    return *this;
}

ScriptWriter& ScriptWriter::RawWithLength(uint32_t declaredLength, const std::vector<uint8_t>& bytes)
{
    // Bypasses Record so the declared length need not match bytes.size(); it still counts as one
    // record.
    AppendU32(bytes_, declaredLength);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    ++records_;
    return *this;
}

} // namespace support
