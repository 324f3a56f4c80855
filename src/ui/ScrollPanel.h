#pragma once
// The history panel. Its geometry comes from the title settings; the rest
// arrives with the message window.

#include <cstdint>
#include <string_view>

class ScrollPanel {
public:
    // The first ten bytes: five numbers of two bytes each (hi, lo), hi read
    // as a signed byte; 0xFF counts as 0. A shorter text leaves the missing
    // numbers as they were.
    void ParseGeometry(std::string_view text);

    void OnMouseMove() {}
    int32_t OnLButtonDown() { return -1; }
    void EndDrag() {}
    void ReleaseImages() {}
    void OnMouseWheel(int32_t) {}

    int32_t layout[5] = {};
    int32_t mouseX = 0, mouseY = 0;
    int32_t returnMode = 0;
    void* model = nullptr;
    void* renderTarget = nullptr;
};
