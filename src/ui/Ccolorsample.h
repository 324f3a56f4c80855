#pragma once
// The preview of the settings dialog's text page: sample characters in the
// chosen fonts, the upper half in white and the lower half in the text
// colour, with the outline and shadow copies in the shadow colour, on grey.

#include <cstdint>
#include <string>
#include <vector>

#include "text/CTextWin.h"

namespace plat {
class DialogCanvas;
class DialogModel;
} // namespace plat

class Ccolorsample {
public:
    // Colours are 0x00BBGGRR.
    static constexpr uint32_t kGrey = 0x808080;
    static constexpr uint32_t kWhite = 0xFFFFFF;

    // Stores both colours and asks the control for a repaint (when the
    // dialog runs).
    void SetColors(uint32_t text, uint32_t shadow);
    // The control in a running dialog: painted by this sample.
    void Bind(plat::DialogModel* model, int32_t controlId);
    void OnPaint(plat::DialogCanvas& canvas) const;
    // The sample pieces once, in the colour, over grey.
    void DrawSampleText(uint32_t colour, plat::DialogCanvas& canvas) const;

    uint32_t textColour = 0;
    uint32_t shadowColour = 0;
    // The message window's font list; an index outside it takes the
    // default face.
    std::vector<FontRecord> fontRecords;
    int32_t hiraganaFont = 0, katakanaFont = 0, kanjiFont = 0;
    int32_t defaultFace = 0;
    int32_t fontHeight = 24;
    int32_t outline = 0;
    int32_t shadow = 0;

private:
    // The face (UTF-8) of a font index.
    std::string FaceOf(int32_t index) const;

    plat::DialogModel* model_ = nullptr;
    int32_t controlId_ = -1;
};
