#include "text/CTextWin.h"

#include "common/Cp932.h"
#include "platform/fonts/Fonts.h"

void CTextWin::Initialize(CDraw&, plat::Window*, LZW&, D3DScene*) {}

void CTextWin::EnterClickWait()
{
    if (lineCount <= 0) return;
    clickWait = 1;
    pageClearAfterWait = 1;
    textSpeed = configuredTextSpeed;
}

void CTextWin::ReleaseGraphics() { screenQuad = nullptr; }

void CTextWin::ListFonts()
{
    // Face names are game text: kept in CP932 like every other.
    for (const std::string& family : plat::fonts::ListJapaneseFamilies()) fontList.push_back(Utf8ToCp932(family));
}

int CTextWin::StepTextOutput(CDraw&, plat::Window*, ScriptLine&, int32_t, int32_t) { return 0; }

int CTextWin::LayoutMessageAtOnce(CDraw&, plat::Window*, ScriptLine&, int32_t, int32_t)
{
    textPosition = 0;
    return 0;
}

void CTextWin::NewTextPage()
{
    lineCount = 0;
    pageText.clear();
    pageEnd = 0;
    clickWait = 0;
}

void CTextWin::PushPageToBacklog() { pageText.clear(); }

void CTextWin::ResetTextSettings() {}

void CTextWin::ResetTextKeys() {}
