#pragma once
// The lines of the one running script and a cursor over them.

#include <cstdint>
#include <vector>

#include "common/ScriptLine.h"

inline constexpr const char* kFileEndText = "<File End>";

class ScriptFile {
public:
    ScriptFile() = default;

    // Replaces all lines with those of a compiled script entry. Records whose
    // length runs past the entry end the split; bodies longer than a line are
    // cut to what a line holds. Returns the number of lines.
    int32_t SplitLines(const uint8_t* data, int32_t length, int32_t unused = 0);
    // Whether the last split stopped at a damaged record before the entry's
    // end: a length that runs past it, or one cut short.
    bool CutShort() const { return cutShort_; }
    // Sets the end line to "<File End>" and the cursor to line 0: what the
    // loader does after a split.
    void ResetAfterLoad();

    void SeekLine(int32_t n);
    void NextLine(ScriptLine& out);
    void CurrentLine(ScriptLine& out) const;

    int32_t Cursor() const { return cursor; }
    int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
    const std::vector<ScriptLine>& Lines() const { return lines; }

    ScriptLine endLine;

private:
    std::vector<ScriptLine> lines;
    int32_t cursor = 0;
    bool cutShort_ = false;
};
