#include "graphics/compose/CDraw.h"

#include "archive/LZW.h"

void CDraw::Init(LZW& archive)
{
    screenWidth = archive.Setting(kSetW);
    screenHeight = archive.Setting(kSetH);
}

void CDraw::CreateBackBuffer(int32_t width, int32_t height, int32_t, int32_t levels)
{
    screenWidth = width;
    screenHeight = height;
    displayWidthA = displayWidthB = width;
    displayHeightA = displayHeightB = height;
    levelCount = levels;
}

void CDraw::PrepareFrame(LZW&) {}
