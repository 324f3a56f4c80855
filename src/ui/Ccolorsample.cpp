/*
 * Draws a font and colour preview in a dialog control. Bind registers the paint handler, and
 * SetColors stores the colours and invalidates the control. Each paint draws the same sample
 * twice, white on the top half and the text colour on the bottom. The sample uses the faces chosen
 * for hiragana, katakana and kanji.
 */
#include "ui/Ccolorsample.h"

#include <cstring>

#include "platform/dialog/Dialog.h"
#include "platform/sys/Cp932.h"

void Ccolorsample::SetColors(uint32_t text, uint32_t shadowCopy)
{
    textColour = text;
    shadowColour = shadowCopy;
    if (model_) model_->Invalidate(controlId_);
}

void Ccolorsample::Bind(plat::DialogModel* model, int32_t controlId)
{
    model_ = model;
    controlId_ = controlId;
    if (model_) model_->OnPaint(controlId, [this](plat::DialogCanvas& canvas) { OnPaint(canvas); });
}

std::string Ccolorsample::FaceOf(int32_t index) const
{
    const auto valid = [this](int32_t i) { return i >= 0 && static_cast<size_t>(i) < fontRecords.size(); };
    // An index outside the font list falls back to defaultFace. If that is also out of range, the
    // face is empty.
    if (!valid(index)) index = defaultFace;
    if (!valid(index)) return {};
    const FontRecord& r = fontRecords[static_cast<size_t>(index)];
    // The face name is read up to its first zero or the end of the array, whichever comes first.
    return Cp932ToUtf8(std::string(r.faceName, strnlen(r.faceName, sizeof r.faceName)));
}

void Ccolorsample::OnPaint(plat::DialogCanvas& canvas) const
{
    // The upper half shows the sample in white, the lower half in the text
    // colour; each half is drawn whole and clipped to its part.
    const int32_t w = canvas.Width(), h = canvas.Height();
    canvas.SetClip(plat::Rect{0, 0, w, h / 2});
    DrawSampleText(kWhite, canvas);
    canvas.SetClip(plat::Rect{0, h / 2, w, h});
    DrawSampleText(textColour, canvas);
    canvas.SetClip(plat::Rect{});
}

void Ccolorsample::DrawSampleText(uint32_t colour, plat::DialogCanvas& canvas) const
{
    // Each call fills the whole canvas; the clip that OnPaint sets confines it to one half.
    canvas.FillRect(plat::Rect{0, 0, canvas.Width(), canvas.Height()}, kGrey);
    const plat::CanvasFont hiragana{FaceOf(hiraganaFont), fontHeight, 400};
    const plat::CanvasFont katakana{FaceOf(katakanaFont), fontHeight, 400};
    const plat::CanvasFont kanji{FaceOf(kanjiFont), fontHeight, 400};
    // The brackets are symbols: the katakana and alphanumeric font's.
    const std::pair<const char*, const plat::CanvasFont*> pieces[] = {
        {"「", &katakana}, {"ぁあ", &hiragana}, {"ア１２", &katakana}, {"文字", &kanji}, {"】", &katakana}};
    int32_t x = 0;
    for (const auto& [text, font] : pieces) {
        // The shadow is drawn one pixel right of and below the text, which sits at y 3.
        if (shadow == 1) canvas.DrawText(x + 1, 4, text, *font, shadowColour);
        if (outline == 1) {
            // The outline draws the shadow colour at six offsets around the text position.
            const int32_t around[6][2] = {{1, 4}, {1, 3}, {0, 4}, {-1, 3}, {0, 2}, {-1, 2}};
            for (const auto& d : around) canvas.DrawText(x + d[0], d[1], text, *font, shadowColour);
        }
        canvas.DrawText(x, 3, text, *font, colour);
        // Each piece starts where the previous one ended, measured in its own font.
        x += canvas.TextWidth(text, *font);
    }
}
