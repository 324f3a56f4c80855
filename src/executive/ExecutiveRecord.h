#pragma once
// The executive's stored record inside every save image: the script
// position with the current and pending lines, the call stack, the block
// depth, game and local variables, arrays, the engine mode, the loaded
// pictures, the current selection page, the number slots and the timeline.
//
// Reading is bounded by the record: each field is taken only when it lies
// inside it, so a short record leaves the remaining fields as they were,
// and every counted loop stops when the record runs out.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/CData.h"
#include "common/ScriptLine.h"

// One frame of the script call stack.
struct CallFrame {
    int32_t scriptNumber = 0;
    int32_t lineIndex = 0;
    int32_t textPosition = 0;
    int32_t blockDepth = 0;
    int32_t localCount = 0;
    std::map<int32_t, int32_t> locals;
};

struct RecordPicture {
    int32_t id = -1, x = 0, y = 0, referenceCount = 0;
};

using VariableMap = std::map<int32_t, int32_t>;

struct ExecutiveRecord {
    std::string date;
    // Key, length, bytes and decode 
    ScriptLine currentLine;
    // Length and bytes; a text line's key is not stored.
    ScriptLine pendingLine;
    // Bottom frame first.
    std::vector<CallFrame> callStack;
    int32_t blockDepth = 0;
    std::vector<std::pair<int32_t, int32_t>> gameVariables;
    int32_t localCount = 0;
    VariableMap locals;
    // Entry k is the array with id k + 1, for the ids 1 to N - 1.
    std::vector<VariableMap> arrays;
    // The array with id N follows the last field, so that records without
    // it still load.
    std::optional<VariableMap> lastArray;
    int32_t trackedObjectsActive = 0;
    int32_t engineMode = 0;
    int32_t scriptNumber = 0;
    int32_t choiceOpen = 0;
    int32_t lineDone = 0;
    int32_t cursorIndex = 0;
    std::vector<RecordPicture> pictures;
    int32_t pageShown = 0;
    int32_t pageEntry = -1, pageResultVariable = -1, pageMarkedOnly = -1;
    std::optional<std::vector<int32_t>> buttonMarks;
    // A sprite placement's stored fields: all but its object pointer.
    std::array<int32_t, 8> placement{};
    int32_t textMode = 0;
    std::array<int32_t, 10> numberSlots{};
    int32_t timelineId = 0;
};

struct RecordShape {
    // N: the number of arrays.
    int32_t arrayCount = 0;
    // The number of buttons of each clickable page, by page index.
    std::vector<int32_t> pageButtonCounts;
};

// Appends the record to the part's buffer (which the caller cleared).
void WriteExecutiveRecord(CData& out, const ExecutiveRecord& record);
// Reads a record over `record`. The two lines, the call stack, the locals
// and the arrays 1 to N - 1 are emptied before they are read; every other
// field keeps its value where the record ends early. Line lengths are capped at a line's capacity, decode
// positions at the line's length, an unknown engine mode reads as 0.
void ReadExecutiveRecord(CData& in, ExecutiveRecord& record, const RecordShape& shape);

// The engine modes a record may hold.
bool IsKnownEngineMode(int32_t mode);
