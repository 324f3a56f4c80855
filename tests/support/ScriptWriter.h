#pragma once
// Builds compiled script entries: records of a u32 length and a body. Text
// lines ('S') are scrambled with their length's low byte; command lines
// ("M#") carry a code and operands; layer lines ("M$") carry operands only.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "executive/Opcode.h"

namespace support {

struct Operand {
    enum class Kind { Number, Variable, String, Operator };
    Kind kind = Kind::Number;
    int32_t value = 0;
    std::string text;
};

inline Operand N(int32_t v) { return Operand{Operand::Kind::Number, v, {}}; }
inline Operand A(int32_t id) { return Operand{Operand::Kind::Variable, id, {}}; }
inline Operand S(std::string_view text) { return Operand{Operand::Kind::String, 0, std::string(text)}; }
inline Operand Op(char c) { return Operand{Operand::Kind::Operator, static_cast<unsigned char>(c), {}}; }

class ScriptWriter {
public:
    // A message line; the text is CP932 bytes.
    ScriptWriter& Text(std::string_view text);
    // A command line. Commands are written by name, so that a script cannot
    // carry a bare number by mistake.
    ScriptWriter& Command(Opcode op, std::initializer_list<Operand> operands = {});
    ScriptWriter& Command(Opcode op, const std::vector<Operand>& operands);
    ScriptWriter& Layer(std::initializer_list<Operand> operands);
    // A record whose body is given as is (hostile or unusual records).
    ScriptWriter& Raw(const std::vector<uint8_t>& body);
    // Length field and bytes given separately: the length may lie.
    ScriptWriter& RawWithLength(uint32_t declaredLength, const std::vector<uint8_t>& bytes);

    // The body of a command line alone, as a line holds it.
    static std::vector<uint8_t> CommandBody(Opcode op, const std::vector<Operand>& operands);
    // The same with the code as a number, for a script that carries a code no
    // command has on purpose (written with Raw).
    static std::vector<uint8_t> CommandBodyWithCode(int32_t code, const std::vector<Operand>& operands);
    static void AppendOperand(std::vector<uint8_t>& out, const Operand& op);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Build() const { return bytes_; }
    size_t RecordCount() const { return records_; }

private:
    void Record(const std::vector<uint8_t>& body);
    std::vector<uint8_t> bytes_;
    size_t records_ = 0;
};

void AppendU32(std::vector<uint8_t>& out, uint32_t v);

} // namespace support
