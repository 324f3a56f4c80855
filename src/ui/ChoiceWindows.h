#pragma once
// The choice windows. Stand-ins until the choice windows land.

#include <cstdint>
#include <string>
#include <vector>

#include "common/CData.h"

class CSelectWin : public CData {
public:
    void Store() override { ClearRecord(); }
    void Restore() override {}
    std::vector<std::string> items;
    std::vector<int32_t> values;
    int32_t cancelValue = -1;
};

class PopupWindow : public CSelectWin {};
class SelectpopWindow : public CSelectWin {};
