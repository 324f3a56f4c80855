#include "text/CTextWin.h"

void CTextWin::Initialize(CDraw&, plat::Window*, LZW&, D3DScene*) {}

void CTextWin::EnterClickWait()
{
    if (lineCount <= 0) return;
    clickWait = 1;
    pageClearAfterWait = 1;
    textSpeed = configuredTextSpeed;
}

void CTextWin::ReleaseGraphics() { screenQuad = nullptr; }

void CTextWin::ListFonts() {}
