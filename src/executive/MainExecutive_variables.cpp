// Variables, arrays, number tables, number slots and the numeric commands.

#include <cmath>

#include "executive/MainExecutive.h"
#include "platform/sys/Clock.h"

namespace {

// Keeps the low 32 bits as a two's-complement int32: 2147483647 + 1 = 2147483648 becomes
// -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

} // namespace

// The id space: id < 0 the flag -id; 0..NV game variables; NV+1..NV+GV the
// global variable id-NV; then, while there are locals, the local variable
// id-NV-GV up to the local count. Ids above reach nothing.
void MainExecutive::SetVariable(int32_t id, int32_t value)
{
    // Example with nv 100, gv 50 and 3 locals: id 120 sets global 20, id 152 sets local 2, and id
    // 154 sets nothing. Global and local indexes start at 1.
    const int64_t nv = scriptVariables.gameVariableCount, gv = scriptVariables.globalVariableCount, locals = scriptVariables.localVariableCount;
    if (id < 0) {
        // -id is formed in 64 bits, so id -5 writes flag 5.
        archive.seenPictures[Wrap(-int64_t{id})] = value;
    } else if (id <= nv) {
        scriptVariables.gameVariables[id] = value;
    } else if (id <= nv + gv) {
        scriptVariables.globalVariables[static_cast<int32_t>(id - nv)] = value;
    } else if (locals > 0 && id <= nv + gv + locals) {
        scriptVariables.localVariables[static_cast<int32_t>(id - nv - gv)] = value;
    }
}

// Uses the same ranges as SetVariable; an id beyond them reads 0.
int32_t MainExecutive::GetVariable(int32_t id)
{
    const int64_t nv = scriptVariables.gameVariableCount, gv = scriptVariables.globalVariableCount, locals = scriptVariables.localVariableCount;
    if (id < 0) return archive.seenPictures[Wrap(-int64_t{id})];
    if (id <= nv) return scriptVariables.gameVariables[id];
    if (id <= nv + gv) return scriptVariables.globalVariables[static_cast<int32_t>(id - nv)];
    if (locals > 0 && id <= nv + gv + locals) return scriptVariables.localVariables[static_cast<int32_t>(id - nv - gv)];
    return 0;
}

std::map<int32_t, int32_t>* MainExecutive::FindArray(int32_t id)
{
    auto it = scriptVariables.arrays.find(id);
    return it == scriptVariables.arrays.end() ? nullptr : it->second.get();
}

// Rebuilds arrays 1 to the kSetAV count as empty maps, then fills them from the archive. A count
// of 0 or less leaves no arrays.
void MainExecutive::RecreateArrays()
{
    scriptVariables.arrays.clear();
    const int32_t count = archive.Setting(kSetAV);
    for (int32_t i = 1; i <= count; ++i) scriptVariables.arrays[i] = std::make_unique<std::map<int32_t, int32_t>>();
    LoadTypeTTableAtStart();
}

void MainExecutive::OpLetVariable()
{
    const int32_t dest = ReadVariableArg("");
    SetVariable(dest, ReadValueArg());
}

void MainExecutive::OpArithVariable()
{
    const int32_t dest = ReadVariableArg("");
    const int32_t a = ReadValueArg();
    const int32_t b = ReadValueArg();
    int32_t result = 0;
    // Sums, differences and products are computed in 64 bits and then wrapped; the default case
    // divides.
    switch (static_cast<Opcode>(commandCode)) {
    case Opcode::AddVariables: result = Wrap(int64_t{a} + b); break;
    case Opcode::SubtractVariables: result = Wrap(int64_t{a} - b); break;
    case Opcode::MultiplyVariables: result = Wrap(int64_t{a} * b); break;
    default:
        // A zero operand gives 0, so nothing is divided by zero. INT32_MIN / -1 gives INT32_MIN.
        // Any other quotient truncates toward zero, so -7 / 2 is -3.
        if (a == 0 || b == 0)
            result = 0;
        else if (a == INT32_MIN && b == -1)
            result = INT32_MIN;
        else
            result = a / b;
        break;
    }
    SetVariable(dest, result);
}

void MainExecutive::OpDeclareLocal()
{
    const int32_t key = ReadIntArg("");
    // The key is set to 0, and the count grows by one with each declaration, whether or not the
    // key was there before.
    scriptVariables.localVariables[key] = 0;
    scriptVariables.localVariableCount = Wrap(int64_t{scriptVariables.localVariableCount} + 1);
}

void MainExecutive::ArraySet()
{
    const int32_t id = ReadIntArg("");
    const int32_t index = ReadValueArg("ArraySet 第１引数読み取り不可");
    const int32_t value = ReadValueArg("ArraySet 第2引数読み取り不可");
    // An unknown array id drops the value. The map takes any int32 index.
    if (auto* a = FindArray(id)) (*a)[index] = value;
}

void MainExecutive::ArrayGet()
{
    const int32_t id = ReadIntArg("");
    const int32_t index = ReadValueArg("ArrayGet 第１引数読み取り不可");
    const int32_t dest = ReadVariableArg("");
    auto* a = FindArray(id);
    // The map's operator[] inserts a 0 entry for an index that was never set.
    SetVariable(dest, a ? (*a)[index] : 0);
}

void MainExecutive::OpCopyArray()
{
    const int32_t destId = ReadIntArg("");
    const int32_t sourceId = ReadIntArg("");
    auto* dest = FindArray(destId);
    if (!dest) return;
    // The destination is emptied first. A source of -1, the destination itself or an unknown
    // source leaves it empty.
    dest->clear();
    if (sourceId == -1 || sourceId == destId) return;
    if (const auto* source = FindArray(sourceId)) *dest = *source;
}

void MainExecutive::OpTableLookup()
{
    const int32_t table = ReadIntArg("");
    const int32_t column = ReadValueArg();
    const int32_t row = ReadValueArg();
    // The destination is the literal, or the variable id itself.
    const int32_t dest = ReadIntOrVariableArg("") == 0 ? machine.args.numbers.back() : machine.args.variables.back();
    int32_t value = 0;
    // A table, column or row out of range, or an empty table slot, gives 0.
    if (table >= 0 && static_cast<size_t>(table) < machine.nestedTable.size() && machine.nestedTable[static_cast<size_t>(table)]) {
        const NestedRecord& t = *machine.nestedTable[static_cast<size_t>(table)];
        if (column >= 0 && column < t.columns && row >= 0 && row < t.rows &&
            static_cast<size_t>(row) < t.values.size() &&
            static_cast<size_t>(column) < t.values[static_cast<size_t>(row)].size())
            value = t.values[static_cast<size_t>(row)][static_cast<size_t>(column)];
    }
    SetVariable(dest, value);
}

void MainExecutive::OpWaitFromMark()
{
    const int32_t ms = ReadValueArg();
    // The script is paced against the tick counter; frames and messages go
    // on meanwhile, so a long time cannot hold the program.
    waits.pacingWait = ms;
    // A negative ms clears the wait at once and moves the mark to now.
    StepPacing();
}

// Returns 1 while the time since waits.startTick is at most pacingWait. With startTick 1000 and
// 500 ms, now 1500 still waits and 1501 ends the wait. When the wait ends, or none is set, the
// mark moves to now, so the next wait counts from there.
int MainExecutive::StepPacing()
{
    const uint32_t now = plat::sys::GetTickCount();
    // The unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    if (waits.pacingWait >= 0 && now - static_cast<uint32_t>(waits.startTick) <= static_cast<uint32_t>(waits.pacingWait)) return 1;
    waits.pacingWait = -1;
    waits.startTick = static_cast<int32_t>(now);
    return 0;
}

void MainExecutive::OpStoreVariableToSlot()
{
    const int32_t slot = ReadIntArg("");
    const int32_t id = ReadVariableArg("");
    // A variable id of -1 or a slot outside the array is ignored.
    if (id == -1 || slot < 0 || slot >= static_cast<int32_t>(scriptVariables.numberSlots.size())) return;
    scriptVariables.numberSlots[static_cast<size_t>(slot)] = GetVariable(id);
}

void MainExecutive::OpInterpolate()
{
    const int32_t dest = ReadVariableArg("");
    const double start = ReadValueArg();
    const double end = ReadValueArg();
    const double total = ReadValueArg();
    const double current = ReadValueArg();
    // Computed in doubles: start 0, end 100, total 4 and current 1 give 25; end 10, total 3 and
    // current 1 give 3.33, truncated to 3.
    const double q = std::trunc(start + (end - start) * current / total);
    // A zero total gives infinity or NaN. That, or any result outside int32, is stored as
    // INT32_MIN.
    const bool inRange = std::isfinite(q) && q >= -2147483648.0 && q <= 2147483647.0;
    SetVariable(dest, inRange ? static_cast<int32_t>(q) : INT32_MIN);
}

void MainExecutive::OpRandom()
{
    const int32_t dest = ReadVariableArg("");
    const int32_t low = ReadValueArg();
    const int32_t high = ReadValueArg();
    // The unsigned difference wraps instead of going negative when high is below low.
    const uint32_t n = static_cast<uint32_t>(high) - static_cast<uint32_t>(low);
    // A range of 0 still draws, so the sequence stays in step, and gives 0.
    const uint32_t r = compositor.NextRandom(n);
    SetVariable(dest, static_cast<int32_t>(static_cast<uint32_t>(low) + r));
}

// The arrays' first contents, from the archive's array table.
void MainExecutive::LoadTypeTTableAtStart()
{
    std::map<int32_t, std::map<int32_t, int32_t>*> lists;
    // Raw pointers into the maps, which stay owned by the arrays' unique_ptrs.
    for (const auto& [id, a] : scriptVariables.arrays) lists[id] = a.get();
    archive.LoadKeyedLists(lists);
}
