// Text output: the typewriter that shows a message a character at a time,
// the redraw of the whole page from the working text, and the layout of a
// whole message without drawing (the skip to the next unread page).
//
// A message is the text of an 'S' line, every byte XOR-ed with the line's
// key: 2-byte characters; a pair beginning with FE is a control; 00 00 ends
// the message for the look-ahead; FF FF N ruby... M base... is a ruby group
// (N small characters above M base characters).

#include <algorithm>

#include "text/CTextWin.h"

namespace {

constexpr uint8_t kControl = 0xFE;
constexpr uint8_t kRuby = 0xFF;

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The pitch of ruby characters over their base: the base width shared out.
int32_t RubyPitch(int32_t advance, size_t baseCount, size_t rubyCount)
{
    // A group without ruby characters has no pitch; nothing is spaced by it.
    if (rubyCount == 0) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(advance) * static_cast<int64_t>(baseCount) /
                                static_cast<int64_t>(rubyCount));
}

} // namespace

void CTextWin::FinishMessage()
{
    TextState& s = state;
    PlaceWaitIcon(fontSizeMinusOne, fontSize);
    NewTextLine();
    AppendTriplet(kControl, kControl);
    if (s.pageLines > lineLimit) EnterClickWait();
    if (s.penY + fontSize + lineGap >= s.bottom) {
        GrowDirtyRect();
        s.penX = s.left;
        EnterClickWait();
    }
    s.position = 0;
}

void CTextWin::ReadRubyGroup(const ScriptLine& line, int32_t end, std::string& ruby, std::string& base)
{
    TextState& s = state;
    AppendTriplet(kRuby, kRuby);
    s.position += 2;
    // The counts are kept to the characters the message holds.
    for (std::string* part : {&ruby, &base}) {
        const int32_t available = std::max(0, (end - (s.position + 1)) / 2);
        const int32_t count = std::min<int32_t>(ReadLineByte(line, s.position), available);
        s.workingText.push_back(static_cast<char>(count));
        s.position += 1;
        for (int32_t k = 0; k < count; ++k) {
            uint8_t c0 = 0, c1 = 0;
            ReadLineChar(line, s.position, c0, c1);
            part->push_back(static_cast<char>(c0));
            part->push_back(static_cast<char>(c1));
            AppendTriplet(c0, c1);
            s.position += 2;
        }
    }
}

void CTextWin::DrawRubyGroup(const TextSurface& surface, int32_t pitch, const std::string& ruby, const std::string& base)
{
    const auto m = static_cast<int32_t>(base.size() / 2);
    DrawRubyText(pitch, m, ruby, surface);
    for (size_t k = 0; k + 1 < base.size(); k += 2) {
        DrawCharAt(surface, static_cast<uint8_t>(base[k]), static_cast<uint8_t>(base[k + 1]));
        // The group's cells join the area that the next clear empties.
        GrowDirtyRect();
        state.penX += fontSizeMinusOne + characterGap;
    }
}

void CTextWin::TypeRubyGroup(const TextSurface& surface, const ScriptLine& line, int32_t end, int& result)
{
    TextState& s = state;
    const int32_t start = s.position;
    const size_t mark = s.workingText.size();
    std::string ruby, base;
    ReadRubyGroup(line, end, ruby, base);
    const auto m = static_cast<int32_t>(base.size() / 2);
    const int32_t pitch = RubyPitch(characterGap + fontSizeMinusOne, base.size() / 2, ruby.size() / 2);
    const auto draw = [&] {
        DrawRubyGroup(surface, pitch, ruby, base);
        s.characterShown = 1;
    };
    if (s.penX + (m + 1) * fontSizeMinusOne < s.right) {
        draw();
    } else if (s.pageLines < lineLimit) {
        GrowDirtyRect();
        NewTextLine();
        draw();
    } else if (s.pageLines == 0) {
        // A page of one line has nothing to wait for: the group starts it.
        s.penX = s.left;
        draw();
    } else {
        // No line left: the page ends as for a character, and the group is
        // read again at the start of the next page.
        s.workingText.resize(mark);
        s.position = start;
        PlaceWaitIcon(fontSizeMinusOne, fontSize);
        s.penX = s.left;
        EnterClickWait();
        result = 1;
    }
}

void CTextWin::TypeCharacter(const TextSurface& surface, CDraw& compositor, const ScriptLine& line, int32_t end,
                             int32_t frameTime, int& result)
{
    TextState& s = state;
    const int32_t p = s.position;
    uint8_t c0 = 0, c1 = 0;
    ReadLineChar(line, p, c0, c1);
    if (p == 0 && s.fitTestArmed == 1 && FitsOnPage(compositor, line) == 1) {
        accumulator = Wrap(int64_t{accumulator} - frameTime);
        result = 1;
        return;
    }
    s.fitTestArmed = 1;
    CheckWaitCharacter(c0, c1);
    if (s.pageLines >= lineLimit && s.pageLines > 0 && NextCharBreaks(line) != 0) {
        // The next character may not begin a line, and no line is left: the
        // page waits for the reader before this character starts the next.
        PlaceWaitIcon(fontSizeMinusOne, fontSize);
        EnterClickWait();
        s.fitTestArmed = 0;
        accumulator = Wrap(int64_t{accumulator} - frameTime);
        result = 1;
        return;
    }
    if (NextCharStep(line, compositor) != 0) {
        accumulator = Wrap(int64_t{accumulator} - frameTime);
        result = 1;
        return;
    }
    DrawCharAt(surface, c0, c1);
    GrowDirtyRect();
    AppendTriplet(c0, c1);
    s.characterShown = 1;

    const int32_t lineStep = fontSize + lineGap;
    if (s.penX + 2 * fontSizeMinusOne < s.right) {
        if (p + 3 < end) {
            s.position += 2;
            s.penX += fontSizeMinusOne + characterGap;
            return;
        }
        PlaceWaitIcon(fontSizeMinusOne, fontSize);
        NewTextLine();
        AppendTriplet(kControl, kControl);
        if (s.pageLines > lineLimit) EnterClickWait();
        if (s.penY + lineStep >= s.bottom) {
            s.penX = s.left;
            EnterClickWait();
        }
        s.position = 0;
        result = 0;
        return;
    }
    // The line is full; it wraps without a line break in the working text.
    if (s.penY + lineStep >= s.bottom) {
        s.penX = s.left;
        EnterClickWait();
    }
    if (s.pageLines < lineLimit) {
        NewTextLine();
        if (p + 3 >= end) {
            PlaceWaitIcon(fontSizeMinusOne, fontSize);
            s.position = 0;
            result = 0;
        } else {
            s.position += 2;
            if (fastSkip != 1) result = 1;
        }
        return;
    }
    PlaceWaitIcon(fontSizeMinusOne, fontSize);
    s.penX = s.left;
    EnterClickWait();
    // The page is full. A message whose last character this was ends with
    // it; finishing it after the click would start the next page a line down.
    if (p + 3 >= end) {
        s.position = 0;
        result = 0;
        return;
    }
    s.position += 2;
    result = 1;
}

int CTextWin::StepTextOutput(CDraw& compositor, plat::Window*, ScriptLine& line, int32_t frameTime, int32_t)
{
    TextState& s = state;
    if (outputSuppressed == 1) return 0;
    if (s.clickWait == 1 && fastSkip == 0) return 1;
    accumulator = Wrap(int64_t{accumulator} + frameTime);
    if (accumulator < characterDelay && fastSkip == 0) return 1;
    // Time beyond the delay is dropped.
    accumulator = 0;
    if (!line.IsText()) {
        s.position = 0;
        return 0;
    }
    if (dirtyRect.top == 0) {
        dirtyRect.top = s.top - fontSizeMinusOne / 2 - 2;
        dirtyRect.left = s.left - 2;
    }
    const int32_t end = line.length - 1;
    history.pageAdded = 0;
    history.voiceAdded = 0;
    // A position from a damaged record starts the message over.
    if (s.position < 0) s.position = 0;
    if (s.position >= end) {
        FinishMessage();
        return 0;
    }
    const TextSurface surface = LockTextSurface();
    int result = -1;
    for (;;) {
        if (s.position >= end) {
            // A ruby group ended the message.
            FinishMessage();
            result = 0;
            break;
        }
        lineKey = static_cast<uint8_t>(line.key);
        uint8_t c0 = 0, c1 = 0;
        ReadLineChar(line, s.position, c0, c1);
        if (c0 == kRuby && c1 == kRuby)
            TypeRubyGroup(surface, line, end, result);
        else
            TypeCharacter(surface, compositor, line, end, frameTime, result);
        if (result != -1) break;
        if (instantText != 1 && fastSkip != 1 && characterDelay != 0) break;
    }
    UnlockTextSurface(surface);
    UploadTextSurface();
    return result == 0 ? 0 : 1;
}

int CTextWin::LayoutMessageAtOnce(CDraw& compositor, plat::Window*, ScriptLine& line, int32_t frameTime, int32_t)
{
    TextState& s = state;
    if (!line.IsText()) {
        s.position = 0;
        return 0;
    }
    const int32_t end = line.length - 1;
    history.pageAdded = 0;
    history.voiceAdded = 0;
    if (s.position < 0) s.position = 0;
    lineKey = static_cast<uint8_t>(line.key);
    const int32_t advance = fontSizeMinusOne + characterGap;
    const int32_t lineStep = fontSize + lineGap;
    auto endOfMessage = [&] {
        PlaceWaitIcon(fontSizeMinusOne, fontSize);
        NewTextLine();
        AppendTriplet(kControl, kControl);
        if (s.penY + lineStep >= s.bottom) s.penX = s.left;
        s.position = 0;
        return 0;
    };
    // A line that is full: a new line while the page has lines left (the
    // wait icon and the message over when it ends there), else the wait
    // icon on the full page.
    enum class LineBreak { kNewLine, kMessageEnds, kPageFull };
    const auto breakLine = [&] {
        if (s.pageLines >= lineLimit) {
            PlaceWaitIcon(fontSizeMinusOne, fontSize);
            s.penX = s.left;
            return LineBreak::kPageFull;
        }
        NewTextLine();
        if (s.position + 3 < end) return LineBreak::kNewLine;
        PlaceWaitIcon(fontSizeMinusOne, fontSize);
        s.position = 0;
        return LineBreak::kMessageEnds;
    };
    for (int64_t units = 0; units * 2 < end; ++units) {
        // A ruby group may have ended the message.
        if (s.position >= end) return endOfMessage();
        const int32_t p = s.position;
        uint8_t c0 = 0, c1 = 0;
        ReadLineChar(line, p, c0, c1);
        if (c0 == kRuby && c1 == kRuby) {
            std::string ruby, base;
            ReadRubyGroup(line, end, ruby, base);
            const auto m = static_cast<int32_t>(base.size() / 2);
            if (s.penX + (m + 1) * fontSizeMinusOne >= s.right && breakLine() == LineBreak::kMessageEnds) return 0;
            s.penX += m * advance;
            s.characterShown = 1;
            continue;
        }
        if (p == 0 && s.fitTestArmed == 1 && FitsOnPage(compositor, line) == 1) {
            accumulator = Wrap(int64_t{accumulator} - frameTime);
            return 1;
        }
        s.fitTestArmed = 1;
        if (NextCharStep(line, compositor) != 0) {
            accumulator = Wrap(int64_t{accumulator} - frameTime);
            return 1;
        }
        AppendTriplet(c0, c1);
        s.characterShown = 1;
        if (p + 3 >= end) return endOfMessage();
        s.position += 2;
        if (s.penX + 2 * (edgeWidth + fontSizeMinusOne) >= s.right) {
            if (s.penY + lineStep >= s.bottom) s.penX = s.left;
            switch (breakLine()) {
            case LineBreak::kMessageEnds: return 0;
            case LineBreak::kNewLine:
                if (fastSkip != 1) return 1;
                break;
            case LineBreak::kPageFull: return 1;
            }
        } else {
            s.penX += advance;
        }
    }
    return 0;
}

int CTextWin::DrawMessage(CDraw&, plat::Window*)
{
    TextState& s = state;
    const std::string text = s.workingText;
    const auto length = static_cast<int64_t>(text.size());
    if (length > 0) {
        s.penX = s.left;
        s.penY = s.top;
        s.pageLines = 0;
        s.lineCount = 0;
    }
    const TextSurface surface = LockTextSurface();
    if (dirtyRect.top == 0 || dirtyRect.top >= s.penY) {
        dirtyRect.top = s.penY - fontSizeMinusOne / 2 - 2;
        dirtyRect.left = s.penX - 2;
    }
    const int32_t advance = fontSizeMinusOne + characterGap;
    const int32_t lineStep = fontSize + lineGap;
    const int32_t rightReserve = 2 * edgeWidth;
    const auto byteAt = [&](int64_t i) { return i < length ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0; };
    const auto endPage = [&] {
        if (s.iconAtPageEnd == 1) PlaceWaitIcon(fontSizeMinusOne, fontSize);
        NewTextPage();
    };
    int32_t reserve = 0;
    bool afterBreak = false;
    int64_t i = 0;
    while (i + 2 < length) {
        const uint8_t c0 = byteAt(i), c1 = byteAt(i + 2);
        if (c0 == kRuby && c1 == kRuby) {
            i += 3;
            // Counts of 128 and more read as none.
            std::string parts[2];
            for (std::string& part : parts) {
                const auto count = static_cast<int8_t>(byteAt(i));
                i += 1;
                for (int32_t k = 0; k < count && i + 2 < length; ++k, i += 3) {
                    part.push_back(static_cast<char>(byteAt(i)));
                    part.push_back(static_cast<char>(byteAt(i + 2)));
                }
            }
            const auto m = static_cast<int32_t>(parts[1].size() / 2);
            const int32_t pitch = RubyPitch(advance, parts[1].size() / 2, parts[0].size() / 2);
            if (s.penX + (m + 1) * fontSizeMinusOne + reserve >= s.right) {
                GrowDirtyRect();
                if (s.pageLines < lineLimit) {
                    NewTextLine();
                } else {
                    PlaceWaitIcon(fontSizeMinusOne, fontSize);
                    s.penX = s.left;
                    if (s.pageLines != 0) {
                        s.clickWait = 1;
                        s.pageEnd = 1;
                        characterDelay = configuredCharacterDelay;
                    }
                }
            }
            DrawRubyGroup(surface, pitch, parts[0], parts[1]);
            continue;
        }
        if (c0 == kControl || c1 == kControl) {
            i += 3;
            GrowDirtyRect();
            // A line break right after a line break is an empty message.
            if (afterBreak) continue;
            ++s.pageLines;
            ++s.lineCount;
            s.penX = s.left;
            s.penY += lineStep;
            afterBreak = true;
            if (s.pageLines > lineLimit) {
                NewTextPage();
                break;
            }
            if (s.penY + lineStep >= s.bottom) {
                endPage();
                break;
            }
            continue;
        }
        i += 3;
        if (s.iconAtPageEnd == 1) PlaceWaitIcon(fontSizeMinusOne, fontSize);
        DrawCharAt(surface, c0, c1);
        GrowDirtyRect();
        reserve = rightReserve;
        afterBreak = false;
        if (s.penX + 2 * fontSizeMinusOne + rightReserve < s.right) {
            s.penX += advance;
            continue;
        }
        s.penX = s.left;
        GrowDirtyRect();
        if (s.penY + lineStep >= s.bottom || s.pageLines >= lineLimit) {
            endPage();
            break;
        }
        ++s.pageLines;
        ++s.lineCount;
        s.penY += lineStep;
    }
    UnlockTextSurface(surface);
    UploadTextSurface();
    s.penX += advance;
    return 1;
}
