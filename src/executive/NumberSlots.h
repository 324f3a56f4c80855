#pragma once
// Number slots in text lines: the two-byte control 'n' followed by a digit
// d stands for the value of slot d, shown in full-width digits.

#include <array>
#include <cstdint>

#include "common/ScriptLine.h"

using NumberSlotArray = std::array<int32_t, 10>;

// Replaces every slot control of a text line ('S' line, text XOR-ed with its
// key). Controls are looked for at 2-byte units from the first text byte; a
// replacement that would not fit the line is left undone.
void SubstituteNumberSlots(ScriptLine& line, const NumberSlotArray& slots);
