// A command line read field by field, a text line's number slots, then the
// executive's stored record read from the rest of the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "executive/CommandArgs.h"
#include "executive/ExecutiveRecord.h"
#include "executive/NumberSlots.h"

namespace {

class RecordPart : public CData {
public:
    void Store() override {}
    void Restore() override {}
};

void Check(bool ok)
{
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The line's length is the first two bytes read little-endian, cut to the line's capacity and
    // to the bytes left: bytes 0x10 0x01 ask for 272, and a 100-byte input gives 98.
    const size_t lineLength = std::min<size_t>({static_cast<size_t>(data[0] | data[1] << 8), ScriptLine::kCapacity, size - 2});
    ScriptLine line;
    std::memcpy(line.data, data + 2, lineLength);
    line.length = static_cast<int32_t>(lineLength);

    CommandArgs args;
    args.ReadCommandCode(line);
    // The loop ends on a round where none of the four readers advances; after each round the read
    // position must still lie inside the line.
    for (int progress = 1; progress;) {
        progress = args.PushNumberArg(line) + args.PushAddressArg(line) + args.PushStringArg(line) +
                   args.PushOperatorArg(line);
        Check(line.pos >= 0 && line.pos <= line.length);
    }

    // Slot substitution reads the line from its start, not from where the argument readers
    // stopped.
    line.pos = 0;
    if (line.IsText()) {
        NumberSlotArray slots{};
        // Each slot gets i times 123456789, wrapped to 32 bits, so the slots hold large, distinct
        // and sometimes negative numbers.
        for (size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<int32_t>(i * 123456789u);
        SubstituteNumberSlots(line, slots);
        Check(line.length >= 1 && line.length <= ScriptLine::kCapacity);
    }

    RecordPart part;
    const size_t rest = size - 2 - lineLength;
    // The record is the rest of the input, capped at 1 MiB so that its length fits the int32_t
    // argument.
    part.LoadRecord(data + 2 + lineLength, static_cast<int32_t>(std::min<size_t>(rest, 1 << 20)));
    ExecutiveRecord record;
    RecordShape shape;
    shape.arrayCount = 3;
    shape.pageButtonCounts = {2, 5};
    ReadExecutiveRecord(part, record, shape);
    Check(record.currentLine.length >= 0 && record.currentLine.length <= ScriptLine::kCapacity);
    Check(record.currentLine.pos >= 0 && record.currentLine.pos <= record.currentLine.length);
    Check(record.pendingLine.length >= 0 && record.pendingLine.length <= ScriptLine::kCapacity);
    Check(IsKnownEngineMode(record.engineMode));
    Check(record.arrays.size() == 2);

    // Whatever record the reader accepted is written back into the emptied part.
    part.ClearRecord();
    WriteExecutiveRecord(part, record);
    return 0;
}
