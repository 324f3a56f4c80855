#pragma once
// The message window. Stand-in until the message window lands: the fields
// that the shell and the executive read, and the history panel member.

#include <cstdint>
#include <string>
#include <vector>

#include "common/CData.h"
#include "common/ScriptLine.h"
#include "ui/ChoiceWindows.h"
#include "ui/ScrollPanel.h"

class CDraw;
class D3DScene;
class GGClickableMap;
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

    // The typewriter step: 0 when the line is complete or no text line.
    // Stand-in: every line is complete at once.
    int StepTextOutput(CDraw& compositor, plat::Window* window, ScriptLine& line, int32_t frameTime,
                       int32_t voiceActive);
    // The whole message at once (skip mode B): 0 when the line is finished.
    // Stand-in: finished at once.
    int LayoutMessageAtOnce(CDraw& compositor, plat::Window* window, ScriptLine& line, int32_t frameTime,
                            int32_t voiceActive);
    // Starts a new, empty page.
    void NewTextPage();
    // Puts the finished page into the history (stand-in: there is no
    // history yet) and empties the page text.
    void PushPageToBacklog();
    // Resets the text-settings records (stand-in: none yet).
    void ResetTextSettings();
    // Puts the text key words back to their construction values (stand-in:
    // none yet).
    void ResetTextKeys();

    struct TextBacklog {
        void Clear() {}
    } history;

    int32_t windowShown = 0;
    // The layers of the window's clickable map are shown.
    int32_t clickableLayersShown = 1;
    int32_t redrawRequest = 0;
    int32_t lineCount = 0;
    int32_t clickWait = 0;
    int32_t pageClearAfterWait = 0;
    int32_t textSpeed = 0;
    int32_t configuredTextSpeed = 0;
    int32_t autoMode = 0;
    int32_t menuScript = 0;
    // 2 while the window is shown.
    int32_t windowState = 0;
    int32_t pageEnd = 0;
    int32_t suppressClickWait = 0;
    int32_t outputHappened = 0;
    int32_t fastForwardPage = 0;
    int32_t skipInEffect = 0;
    int32_t instantText = 0;
    int32_t lastVoiceId = -1;
    int32_t lastVoiceCharacter = -1;
    int32_t savedClickWait = 0;
    int32_t savedTextSpeed = 0;
    int32_t autoClock = 0;
    int32_t savedAutoMode = 0;
    int32_t autoSaved = 0;
    // The typewriter's byte position within the current text line.
    int32_t textPosition = 0;
    // 1 to 4: the kind of the choice being collected.
    int32_t choiceKind = 0;
    // The screen quad is placed again on the next tick.
    int32_t quadPlacement = 0;
    GGClickableMap* currentPage = nullptr;
    CSelectWin choiceWindow;
    PopupWindow popupWindow;
    SelectpopWindow selectpopWindow;
    uint32_t textColor = 0;
    uint32_t shadowColor = 0;
    std::vector<std::string> fontList;
    std::string pageText;
    std::string savedPageText;
    void* screenQuad = nullptr;
    ScrollPanel historyPanel;
};
