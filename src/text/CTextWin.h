#pragma once
// The message window. Stand-in until the message window lands: the fields
// that the shell and the executive read, and the history panel member.

#include <cstdint>
#include <string>
#include <vector>

#include "common/CData.h"
#include "ui/ScrollPanel.h"

class CDraw;
class D3DScene;
class LZW;
namespace plat {
class Window;
}

class CTextWin : public CData {
public:
    CTextWin() = default;
    ~CTextWin() override = default;

    void Store() override { ClearRecord(); }
    void Restore() override {}

    void Initialize(CDraw& compositor, plat::Window* window, LZW& archive, D3DScene* scene);
    // Lists the font families that hold Japanese into fontList.
    void ListFonts();
    // Puts a window with text into the click wait with a page clear to follow.
    void EnterClickWait();
    // Releases the window's device objects (quad and textures).
    void ReleaseGraphics();

    int32_t windowShown = 0;
    int32_t redrawRequest = 0;
    int32_t lineCount = 0;
    int32_t clickWait = 0;
    int32_t pageClearAfterWait = 0;
    int32_t textSpeed = 0;
    int32_t configuredTextSpeed = 0;
    int32_t autoMode = 0;
    int32_t menuScript = 0;
    uint32_t textColor = 0;
    uint32_t shadowColor = 0;
    std::vector<std::string> fontList;
    std::string pageText;
    std::string savedPageText;
    void* screenQuad = nullptr;
    ScrollPanel historyPanel;
};
