#include "graphics/compose/CDraw.h"

#include "archive/LZW.h"

void UpdateParticles() {}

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

void CDraw::RecreateTransitionTargets(int32_t, int32_t) {}

int CDraw::AdvanceLayerClips(LZW&, std::deque<DirtyRect>&, int32_t, CTextWin&, plat::Window*) { return 0; }
int CDraw::StepSpriteOffsets(LZW&, std::deque<DirtyRect>&, int32_t, CTextWin&, plat::Window*) { return 0; }
void CDraw::TickScreenEffect(int32_t) { screenEffectRunning = 0; }
void CDraw::Render(LZW&, int32_t)
{
    transitionRunning = 0;
    pendingTransition = 0;
}
void CDraw::UpdateClickableMap(GGClickableMap*, LZW&, CTextWin&) {}
int CDraw::UpdateClickableMapHover(GGClickableMap*, LZW&, int32_t*, int32_t, int32_t, int32_t, int32_t) { return 0; }
void CDraw::TakeDownClickableMap(GGClickableMap*, LZW&, CTextWin&, plat::Window*, int32_t) {}
