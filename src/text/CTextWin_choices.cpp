// The choice items drawn into the message window's text texture: the text
// choices with one hit rectangle per item, the button choices centred on
// their buttons, and the highlight of the item under the pointer.

#include <algorithm>

#include "archive/CPicture.h"
#include "text/CTextWin.h"

namespace {

// Marks a line end inside an item. It is tested against either byte of a two-byte character, so a
// pair with it in either place starts a new line instead of being drawn.
constexpr uint8_t kItemLineEnd = 0xFE;

} // namespace

// Kinds 1 and 2 share the text choice window, 3 is the popup and 4 the select popup. Any other
// kind gives null, and then the callers draw nothing and report no hover.
CSelectWin* CTextWin::ActiveChoiceWindow()
{
    switch (state.choiceKind) {
    case 1:
    case 2: return &choiceWindow;
    case 3: return &popupWindow;
    case 4: return &selectpopWindow;
    default: return nullptr;
    }
}

// Draws every item from the pen in state and leaves the pen one spacing below the last item. With
// addRects, one hit rectangle per item goes into choiceHitRegion in item order, so a hit index is
// an item index. When surface.bits is null no glyph is drawn, but the pen, the rectangles and the
// dirty rectangle still move.
void CTextWin::DrawChoiceItems(const TextSurface& surface, CSelectWin& w, int32_t lineStartX, bool addRects,
                               bool centred)
{
    const uint32_t current = textColor;
    const int32_t buttonWidth = centred && selectpopWindow.picture1 ? selectpopWindow.picture1->width : 0;
    const int32_t buttonHeight = centred && selectpopWindow.picture1 ? selectpopWindow.picture1->height : 0;
    // Text items drawn one under the other: without a spacing of their own
    // they stand a line apart rather than on top of each other.
    const int32_t spacing = w.itemSpacing != 0 || centred ? w.itemSpacing : fontSize + lineGap;
    for (size_t i = 0; i < w.items.size(); ++i) {
        const bool isHovered = static_cast<int32_t>(i) == w.hovered;
        if (!centred) {
            // Only text items are recoloured. While a hover index is set and no menu script runs,
            // the hovered item takes the highlight colour and the others the second colour.
            // Otherwise the hovered item keeps the current colour and the others are dimmed.
            if (hoveredChoice != -1 && menuScript == 0) textColor = isHovered ? highlightColor : secondTextColor;
            else textColor = isHovered ? current : dimTextColor;
        }
        const std::string& text = w.items[i];
        int32_t offsetY = 0;
        if (centred) {
            // An item has two bytes per character. For example, a button 200 wide, a 6-byte item
            // and fontSizeMinusOne 23 move the pen right by (200 - 3 * 23) / 2 = 65. A button 40
            // high with font size 24 lowers it by 8.
            const int64_t characters = static_cast<int64_t>(text.size() / 2);
            state.penX += static_cast<int32_t>((buttonWidth - characters * fontSizeMinusOne) / 2);
            offsetY = (buttonHeight - fontSize) / 2;
            state.penY += offsetY;
        }
        const int32_t x0 = state.penX, y0 = state.penY;
        int32_t right = state.penX;
        for (size_t k = 0; k < text.size();) {
            const auto c0 = static_cast<uint8_t>(text[k]);
            const auto c1 = k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) : uint8_t{0};
            if (c0 == kItemLineEnd || c1 == kItemLineEnd) {
                // Only one byte is skipped here, so an end byte as the item's last byte stops the
                // loop without a new line.
                if (++k >= text.size()) break;
                state.penY += fontSize;
                state.penX = lineStartX;
                continue;
            }
            if (surface.bits) {
                // The background box is switched off for each item glyph and put back right after
                // it.
                const int32_t background = backgroundFlag;
                backgroundFlag = 0;
                DrawCharAt(surface, c0, c1);
                backgroundFlag = background;
            }
            state.penX += characterGap + fontSizeMinusOne;
            right = std::max(right, state.penX);
            k += 2;
        }
        // The rectangle runs from the item's first pen position to the pen after its last
        // character, one font size below its last line.
        if (addRects) choiceHitRegion.Add(x0, y0, state.penX, state.penY + fontSize);
        // The drawn items are part of the text area that a clear takes away.
        dirtyRect.right = std::max(dirtyRect.right, right + 5);
        dirtyRect.bottom = std::max(dirtyRect.bottom, state.penY + fontSize + 2 * edgeWidth + lineGap + 2);
        state.penX = lineStartX;
        // offsetY is taken back, so button items move down by their own spacing alone.
        state.penY += spacing - offsetY;
    }
    textColor = current;
}

void CTextWin::DrawChoices()
{
    const uint32_t colour = textColor;
    // A new page puts the pen at the layout's top left. Only the popup kind then moves it to that
    // window's text position.
    NewTextPage();
    CSelectWin* w = ActiveChoiceWindow();
    if (!w) return;
    if (state.choiceKind == 3) {
        state.penX = popupWindow.textX;
        state.penY = popupWindow.textY;
    }
    const int32_t lineStartX = state.penX;
    // Items are drawn only when the redraw flag is set, and the hit rectangles are rebuilt at the
    // same time.
    if (w->redraw) {
        w->redraw = 0;
        choiceHitRegion.Clear();
        const TextSurface surface = LockTextSurface();
        DrawChoiceItems(surface, *w, lineStartX, true, false);
        UnlockTextSurface(surface);
        UploadTextSurface();
    }
    // The pen ends two edge widths and one font size below the pen left by the items.
    state.penY += 2 * edgeWidth + fontSize;
    textColor = colour;
    w->shown = 1;
}

void CTextWin::DrawSelectpopChoices()
{
    const uint32_t colour = textColor;
    NewTextPage();
    SelectpopWindow& w = selectpopWindow;
    state.penX = w.textX;
    state.penY = w.textY;
    if (w.redraw) {
        w.redraw = 0;
        choiceHitRegion.Clear();
        const TextSurface surface = LockTextSurface();
        // The items are centred on the select popup's button picture and start from its text
        // position.
        DrawChoiceItems(surface, w, w.textX, false, true);
        UnlockTextSurface(surface);
        UploadTextSurface();
    }
    state.penY += 2 * edgeWidth + fontSize;
    textColor = colour;
    w.shown = 1;
}

int CTextWin::HoverTextChoice(int32_t x, int32_t y)
{
    // This index is compared with the stored hover to decide whether anything has to be redrawn.
    const int32_t h = choiceHitRegion.HitTest(x, y);
    CSelectWin* w = ActiveChoiceWindow();
    if (!w) return 0;
    switch (state.choiceKind) {
    case 3:
        state.penX = popupWindow.textX;
        state.penY = popupWindow.textY;
        break;
    case 4:
        state.penX = selectpopWindow.textX;
        state.penY = selectpopWindow.textY;
        break;
    // For kinds 1 and 2 only the pen's height goes back to the layout top. Its x stays where the
    // last draw left it and becomes the line start.
    default: state.penY = state.top; break;
    }
    // The item under the pointer is unchanged, so nothing is redrawn. The result only says whether
    // the pointer is over an item (1) or not (0).
    if (h == w->hovered) {
        w->redraw = 0;
        return h != -1 ? 1 : 0;
    }
    // The old drawing is taken away first, so that no glyph is blended
    // over itself.
    ClearTextSurface();
    const TextSurface surface = LockTextSurface();
    // The new index is stored before drawing so that DrawChoiceItems colours from it. No
    // rectangles are added, so the earlier ones stay in use.
    w->hovered = h;
    w->redraw = 1;
    DrawChoiceItems(surface, *w, state.penX, false, false);
    UnlockTextSurface(surface);
    UploadTextSurface();
    if (state.choiceKind == 3) {
        // The popup box's extent is added to the dirty rectangle, so the whole box counts as
        // drawn.
        dirtyRect.right = std::max(dirtyRect.right, popupWindow.boxRight);
        dirtyRect.bottom = std::max(dirtyRect.bottom, popupWindow.boxBottom);
    }
    return h != -1 ? 1 : 0;
}

int CTextWin::HoverChoice(int32_t x, int32_t y)
{
    SelectpopWindow& w = selectpopWindow;
    state.penX = w.textX;
    state.penY = w.textY;
    // Only the hover index and the redraw flag change here. The items are redrawn by the next
    // DrawSelectpopChoices.
    w.hovered = choiceHitRegion.HitTest(x, y);
    w.redraw = 1;
    return w.hovered != -1 ? 1 : 0;
}

void CTextWin::ClearHoverIndex()
{
    // While menu script 1 runs, the hover index is kept.
    if (menuScript != 1) hoveredChoice = -1;
}
