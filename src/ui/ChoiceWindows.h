#pragma once
// The choice windows. Stand-ins until the choice windows land.

#include <cstdint>
#include <string>
#include <vector>

#include "common/CData.h"
#include "common/ScriptLine.h"

class CSelectWin : public CData {
public:
    void Store() override { ClearRecord(); }
    void Restore() override {}
    // Takes a text line as an item (stand-in: the line is not kept).
    void AddItemFromLine(const ScriptLine&) {}
    void Reset()
    {
        items.clear();
        values.clear();
        cancelValue = -1;
        shown = 0;
    }
    int32_t shown = 0;
    std::vector<std::string> items;
    std::vector<int32_t> values;
    int32_t cancelValue = -1;
};

class PopupWindow : public CSelectWin {};
class SelectpopWindow : public CSelectWin {};
