// Page layout in fixed cells: the pen arithmetic, new lines and pages, the
// dirty rectangle, the trial layout that tells whether a message still fits
// on the page, the click-wait icon's place and the Japanese line-break
// lists (characters that may not begin a line, characters after which the
// typewriter pauses).
//
//   advance     = font size - 1 + character gap   (pen step per character)
//   line step   = font size + line gap
//   right reserve = 2 x edge width

#include <cstring>
#include <string_view>

#include "archive/CAnimation.h"
#include "text/CTextWin.h"

namespace {

constexpr uint8_t kControl = 0xFE;
constexpr int32_t kIconWidth = 32;

// Appends the 2-byte characters of the string after its key to the list.
void ParseRuleString(const std::string& text, const char* key, std::string& list)
{
    const size_t found = text.find(key);
    const int64_t start = (found == std::string::npos ? -1 : static_cast<int64_t>(found)) + 3;
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t i = start; i < length; i += 2) {
        const auto c0 = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
        // The byte after the last one is the string's terminating zero.
        const uint8_t c1 = i + 1 < length ? static_cast<uint8_t>(text[static_cast<size_t>(i + 1)]) : 0;
        if (c1 == kControl) continue;
        if (c0 == 0) continue;
        list.push_back(static_cast<char>(c0));
        if (c1 != 0) list.push_back(static_cast<char>(c1));
    }
}

bool PairIn(const std::string& list, uint8_t c0, uint8_t c1)
{
    bool found = false;
    for (size_t j = 0; j < list.size(); j += 2) {
        const auto a = static_cast<uint8_t>(list[j]);
        // An odd last byte pairs with the list's terminating zero.
        const uint8_t b = j + 1 < list.size() ? static_cast<uint8_t>(list[j + 1]) : 0;
        if (a == c0 && b == c1) found = true;
    }
    return found;
}

} // namespace

uint8_t CTextWin::ReadLineByte(const ScriptLine& line, int32_t p) const
{
    // The message is data[1] .. data[length - 1]; nothing beyond it is read.
    const int64_t at = 1 + static_cast<int64_t>(p);
    if (p < 0 || at >= line.length || at >= ScriptLine::kCapacity) return 0;
    return static_cast<uint8_t>(line.data[at] ^ static_cast<uint8_t>(line.key));
}

void CTextWin::ReadLineChar(const ScriptLine& line, int32_t p, uint8_t& c0, uint8_t& c1) const
{
    c0 = ReadLineByte(line, p);
    c1 = ReadLineByte(line, p + 1);
}

void CTextWin::AppendTriplet(uint8_t c0, uint8_t c1)
{
    state.workingText.push_back(static_cast<char>(c0));
    state.workingText.push_back('0');
    state.workingText.push_back(static_cast<char>(c1));
}

void CTextWin::ParseLineBreakRules(std::string ah, std::string al, std::string wc)
{
    // Taken anew each time: a second set-up must not add the lists again.
    lineStartList1.clear();
    lineStartList2.clear();
    waitCharacterList.clear();
    ParseRuleString(ah, "AH:", lineStartList1);
    ParseRuleString(al, "AL:", lineStartList2);
    ParseRuleString(wc, "WC:", waitCharacterList);
}

int CTextWin::CharBreakClass(uint8_t c0, uint8_t c1) const
{
    int result = 0;
    if (PairIn(lineStartList1, c0, c1)) result = 1;
    if (PairIn(lineStartList2, c0, c1)) result = 2;
    return result;
}

void CTextWin::CheckWaitCharacter(uint8_t c0, uint8_t c1)
{
    if (waitCharacterList.empty()) return;
    const char pair[2] = {static_cast<char>(c0), static_cast<char>(c1)};
    if (std::string_view(waitCharacterList).find(std::string_view(pair, 2)) != std::string_view::npos)
        accumulator = static_cast<int32_t>(static_cast<uint32_t>(characterDelay) * static_cast<uint32_t>(-10));
}

void CTextWin::NewTextPage()
{
    TextState& s = state;
    if (s.penY - s.top > 0) s.usedHeight = s.penY - s.top;
    s.pageLines = s.lineCount = 0;
    s.iconAtPageEnd = 0;
    s.autoModeCharacters = 0;
    s.penY = s.top;
    s.penX = s.left;
    s.pageEnd = 1;
}

void CTextWin::NewTextLine()
{
    TextState& s = state;
    s.penX = s.left;
    s.penY += fontSize + lineGap;
    ++s.pageLines;
    ++s.lineCount;
}

void CTextWin::GrowDirtyRect()
{
    const int32_t x = state.penX + fontSizeMinusOne;
    const int32_t y = state.penY + fontSize + 2 * edgeWidth + lineGap;
    if (dirtyRect.right < x) dirtyRect.right = x + 5;
    if (dirtyRect.bottom < y) dirtyRect.bottom = y + 2;
}

void CTextWin::PlaceWaitIcon(int32_t width, int32_t)
{
    const int32_t layout = state.layout;
    if (layout != 0 && layout != 1) return;
    int32_t x = 0, y = 0;
    const FixedIcon& fixed = fixedWaitIcon[static_cast<size_t>(layout)];
    if (fixed.flag == 1) {
        x = fixed.x;
        y = fixed.y;
    } else {
        const int32_t after = state.penX + characterGap + width + 2 * edgeWidth;
        if (after + kIconWidth >= state.right) {
            x = state.left;
            y = state.penY + fontSize + lineGap;
        } else {
            x = after;
            y = state.penY;
        }
    }
    if (waitIcon) {
        waitIcon->x = x;
        waitIcon->y = y;
        waitIcon->Reset();
    }
    state.waitIconPlaced = 1;
}

int CTextWin::FitsOnPage(CDraw&, const ScriptLine& line)
{
    const TextState& s = state;
    const int32_t end = line.length - 1;
    const int32_t lineStep = fontSize + lineGap;
    const int32_t reserve = 2 * edgeWidth;
    int32_t x = s.penX, y = s.penY, n = s.pageLines;
    if (ReadLineByte(line, 0) < 0x80) return 0;
    for (int32_t i = 0;;) {
        if (i + 2 >= end) return 0;
        uint8_t a = 0, b = 0;
        ReadLineChar(line, i + 2, a, b);
        if (a == kControl || b == kControl) return 0;
        i += 2;
        const int32_t next = y + lineStep;
        if (next >= s.bottom) {
            state.fitTestArmed = 0;
            return 1;
        }
        if (x + reserve + 2 * fontSizeMinusOne < s.right) {
            x += fontSizeMinusOne + characterGap;
        } else {
            if (n >= lineLimit) {
                state.fitTestArmed = 0;
                return 1;
            }
            x = s.left;
            y = next;
            ++n;
        }
        if (ReadLineByte(line, i) < 0x80) return 0;
    }
}

int CTextWin::NextCharBreaks(const ScriptLine& line) const
{
    const TextState& s = state;
    uint8_t a = 0, b = 0;
    ReadLineChar(line, s.position + 2, a, b);
    if (a == 0 && b == 0) return 0;
    if (a == kControl) return 0;
    const int k = CharBreakClass(a, b);
    if (k == 0) return 0;
    // The current and the next character both fit on this line.
    if (s.penX + 2 * (fontSizeMinusOne + characterGap) < s.right) return 0;
    return k;
}

int CTextWin::NextCharStep(const ScriptLine& line, CDraw&)
{
    TextState& s = state;
    const int k = NextCharBreaks(line);
    if (k == 0) return 0;
    // The current character must not end this line: the next one may not
    // begin the following one.
    if (s.pageLines >= lineLimit) {
        NewTextPage();
        s.pageEnd = 0;
        PushPageToBacklog();
        s.fitTestArmed = 0;
        return k;
    }
    ++s.lineCount;
    s.penY += fontSize + lineGap;
    s.penX = s.left;
    ++s.pageLines;
    AppendTriplet(kControl, kControl);
    return 0;
}

void CTextWin::TakeLayout(int which, int32_t layout)
{
    const plat::Rect& r = layoutRect[static_cast<size_t>(which)];
    state.top = r.top;
    state.left = r.left;
    state.right = r.right;
    state.bottom = r.bottom;
    currentButtonMap = &buttonMaps[static_cast<size_t>(which)];
    state.layout = layout;
    lineLimit = which == 0 ? lineLimit0 : lineLimit1;
}

void CTextWin::UseSecondLayout()
{
    TakeLayout(1, 1);
    NewTextPage();
    PushPageToBacklog();
    state.pageEnd = 0;
}

void CTextWin::UseFirstLayout()
{
    // The pen goes to the corner of the layout in force until now.
    NewTextPage();
    TakeLayout(0, 0);
    PushPageToBacklog();
    state.pageEnd = 0;
}
