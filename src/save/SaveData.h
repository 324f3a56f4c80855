#pragma once
// Save data. Stand-ins until the save subsystem lands.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class SlotPage {
public:
    void Clear();
    std::string label;
    std::vector<std::string> paths, titles, statusLines, previews;
    std::vector<int32_t> states, slotNumbers;
    int32_t filesFound = 0;
    int32_t usableSlots = 0;
    int32_t newestSlot = -1;
    std::vector<int32_t> layout;
    std::string layoutName;
};

void ParseSlotPageLayout(SlotPage& page, std::string_view layoutText);

class SlotList {
public:
    SlotPage pages[2];
    int32_t mouseX = 0, mouseY = 0;
    void Draw() {}
    void ReleaseImages() {}
    void DragThumb() {}
    void GrabThumb() {}
    int HitTest() { return 0; }
    int32_t Select() { return -1; }
    void ScrollByWheel(int32_t) {}
};

class GlobalSaveStamp {};

// The read flags of the lines of one script file.
class ReadFlagTable {
public:
    std::map<int32_t, uint8_t> flags;
};
