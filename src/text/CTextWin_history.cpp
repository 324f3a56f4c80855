// The message history: pages enter it when they end, the browse position
// moves back and forward, and a screenful of history pages is drawn inside
// the message window, voiced pages in the highlight colour and clickable to
// hear their voice again.

#include "text/CTextWin.h"

#include "graphics/render/TextureData.h"

#include <algorithm>
#include <cstdint>

namespace {

// History text is stored in three-byte units, with the character bytes first and third. A control
// byte in either of those places is a line break.
constexpr uint8_t kControl = 0xFE;
// Two of these, in the first and third bytes of one unit, open a ruby group.
constexpr uint8_t kRuby = 0xFF;
// The history page's area in the window: from y = 25 down to 529.
constexpr int32_t kHistoryTop = 25;
constexpr int32_t kHistoryBottom = 529;
// The fit count stops once the running height reaches this value.
constexpr int32_t kHistoryFitLimit = 530;
constexpr int32_t kHistoryDirtyBottom = 540;
// Separator lines end here, or at the surface's width if that is smaller.
constexpr int32_t kSeparatorRight = 900;
// A history panel row: its text from y = 10 down to 184, lines font size + 5
// apart.
constexpr int32_t kRowTop = 10;
constexpr int32_t kRowBottom = 184;
constexpr int32_t kRowLineGap = 5;

} // namespace

void CTextWin::PushPageToBacklog()
{
    TextState& s = state;
    // The voice is recorded only when AddPage accepts the page. The page voice is then reset, and
    // the text is kept as the previous page before it is cleared.
    if (history.AddPage(s.workingText, s.usedHeight)) history.AddVoice(s.pageVoice, s.pageVoiceCharacter);
    s.pageVoice = -1;
    s.previousPageText = s.workingText;
    s.workingText.clear();
}

int CTextWin::HistoryBack()
{
    const auto n = static_cast<int64_t>(history.pageTexts.size());
    const int64_t next = static_cast<int64_t>(history.browseIndex) + 1;
    // browseIndex grows toward older pages. It stays below the page count, but it still grows when
    // the history is empty.
    if (next < n || n == 0) history.browseIndex = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
    const std::string text = history.GetPageText(history.browseIndex);
    if (text.empty()) return 0;
    state.workingText = text;
    return 1;
}

int CTextWin::HistoryForward()
{
    // 0 is the newest position, and the index never goes below it.
    if (history.browseIndex > 0 && !history.pageTexts.empty()) --history.browseIndex;
    const std::string text = history.GetPageText(history.browseIndex);
    if (text.empty()) return 0;
    state.workingText = text;
    return 1;
}

void CTextWin::RefreshBacklogPage()
{
    // When not browsing and the window is not both hidden and without a remembered layout, the
    // wait icon flags are cleared.
    if (historyBrowsing == 1) {
        RenderBacklogPage();
    } else if (!(windowShown == 0 && state.rememberedLayout == -1)) {
        state.waitIconPlaced = 0;
        state.iconAtPageEnd = 0;
    }
}

// historyRowVoices and historyRowSpeakers are filled in the same order as the hit rectangles, so a
// hit index picks the page's voice and speaker.
void CTextWin::RenderBacklogPage()
{
    TextState& s = state;
    const uint32_t remembered = textColor;
    s.penX = s.left;
    s.penY = kHistoryTop;
    s.pageLines = s.lineCount = 0;
    const auto n = static_cast<int64_t>(history.pageTexts.size());
    if (n == 0) return;
    choiceHitRegion.Clear();
    historyRowVoices.clear();
    historyRowSpeakers.clear();

    // How many of the newest pages fit.
    int64_t k = 0, stoppedAt = 0;
    int64_t sum = kHistoryTop;
    for (int64_t j = n - 1; j >= 0; --j) {
        const int32_t height = static_cast<size_t>(j) < history.pageHeights.size() ? history.pageHeights[static_cast<size_t>(j)] : 0;
        // Each page needs its height plus half a font size. With fontSize 24 and heights 200 and
        // 250: 25 + 200 + 12 = 237, then 499, so both fit. A further page of 100 gives 611 >= 530,
        // so fitting stops there.
        const int64_t next = sum + height + fontSize / 2;
        if (next >= kHistoryFitLimit) {
            stoppedAt = j;
            break;
        }
        sum = next;
        ++k;
    }
    // With 10 pages, 2 that fit and browseIndex 3, drawing starts at page 5 and goes on until
    // full. When shown exceeds n, drawing starts at page 0.
    const int64_t shown = k + history.browseIndex;
    int64_t first = 0;
    if (shown < n) {
        first = n - shown;
    } else if (shown == n) {
        // When the browse position reaches the oldest page exactly, browseIndex is set to the
        // index where fitting stopped.
        history.browseIndex = static_cast<int32_t>(stoppedAt);
    }

    ClearTextSurface();
    const TextSurface surface = LockTextSurface();
    // The dirty rectangle covers the whole history area, 5 pixels past each side.
    dirtyRect = plat::Rect{s.left - 5, 0, s.right + 5, kHistoryDirtyBottom};

    const int32_t lineStep = lineGap + fontSize;
    std::vector<int32_t> separators;
    bool full = false;
    for (int64_t page = first; page < n && !full; ++page) {
        const std::string& text = history.pageTexts[static_cast<size_t>(page)];
        const int32_t voice = static_cast<size_t>(page) < history.voices.size() ? history.voices[static_cast<size_t>(page)] : -1;
        const int32_t speaker =
            static_cast<size_t>(page) < history.speakers.size() ? history.speakers[static_cast<size_t>(page)] : -1;
        textColor = voice == -1 ? remembered : highlightColor;
        const int32_t x0 = s.penX, y0 = s.penY;
        // Returns true once the next line would pass kHistoryBottom. A voiced page that is cut
        // short still gets its hit rectangle.
        full = DrawHistoryText(surface, text, HistoryLines{lineStep, kHistoryBottom});
        if (full) textColor = remembered;
        if (voice != -1) {
            // The rectangle runs from the page's first pen position to the layout's right edge and
            // ends a line gap above the pen.
            choiceHitRegion.Add(x0, y0, s.right, s.penY - lineGap);
            historyRowVoices.push_back(voice);
            historyRowSpeakers.push_back(speaker);
        }
        if (full) break;
        // Each separator sits at the pen after its page, followed by the same half-font gap that
        // the fit count allowed for.
        separators.push_back(s.penY);
        s.penY += fontSize / 2;
    }

    // A half-transparent white line between pages.
    for (const int32_t y : separators) {
        // Rows outside 0..767 or outside the surface are skipped.
        if (y >= 768 || y < 0 || y >= surface.height || !surface.bits) continue;
        uint8_t* row = surface.bits + static_cast<ptrdiff_t>(y) * surface.pitch;
        for (int32_t x = std::max(0, s.left); x < kSeparatorRight && x < surface.width; ++x) {
            uint8_t* p = row + static_cast<ptrdiff_t>(x) * 4;
            p[0] = p[1] = p[2] = 255;
            p[3] = 128;
        }
    }
    UnlockTextSurface(surface);
    UploadTextSurface();
    textColor = remembered;
}

// Reads units of three bytes, with bytes i and i + 2 forming a character, and returns true when
// the next line would pass lines.bottom. A ruby group is a marker unit, then a count byte and that
// many ruby units, then a count byte and that many base units.
bool CTextWin::DrawHistoryText(const TextSurface& surface, const std::string& text, const HistoryLines& lines)
{
    TextState& s = state;
    const int32_t advance = characterGap + fontSizeMinusOne;
    // Whether one more line (two for a ruby group) would pass the bottom.
    const int32_t lineSize = lineGap + fontSize;
    const int32_t margin = 2 * edgeWidth;
    const auto length = static_cast<int64_t>(text.size());
    const auto byteAt = [&](int64_t i) { return i < length ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0; };
    bool afterBreak = false;
    for (int64_t i = 0; i + 2 < length;) {
        const uint8_t c0 = byteAt(i), c1 = byteAt(i + 2);
        if (c0 == kRuby && c1 == kRuby) {
            i += 3;
            std::string parts[2];
            for (std::string& part : parts) {
                const uint8_t count = byteAt(i);
                i += 1;
                for (int32_t c = 0; c < count && i + 2 < length; ++c, i += 3) {
                    part.push_back(static_cast<char>(byteAt(i)));
                    part.push_back(static_cast<char>(byteAt(i + 2)));
                }
            }
            const auto m = static_cast<int32_t>(parts[1].size() / 2);
            const auto rubyCount = static_cast<int32_t>(parts[0].size() / 2);
            // The ruby is spread over the base width. For example, advance 24, 2 base characters
            // and 3 ruby characters give a pitch of 16.
            const int32_t pitch = rubyCount ? advance * m / rubyCount : 0;
            // The whole group moves to a new line when the base plus one more character would not
            // fit. The page ends there only once lineLimit lines are used and two more lines would
            // pass the bottom.
            if (s.right <= (m + 1) * fontSizeMinusOne + s.penX + margin) {
                s.penX = s.left;
                if (s.pageLines >= lineLimit && s.penY + 2 * lineSize > lines.bottom) return true;
                s.penY += lines.step;
                ++s.pageLines;
                ++s.lineCount;
            }
            const int32_t keepInstant = instantText;
            // instantText is 1 while the group is drawn and is put back afterwards.
            instantText = 1;
            DrawRubyText(pitch, m, parts[0], surface);
            for (size_t b = 0; b + 1 < parts[1].size(); b += 2) {
                DrawCharAt(surface, static_cast<uint8_t>(parts[1][b]), static_cast<uint8_t>(parts[1][b + 1]));
                s.penX += advance;
            }
            instantText = keepInstant;
            continue;
        }
        i += 3;
        if (c0 == kControl || c1 == kControl) {
            // A run of control units gives only one line break.
            if (afterBreak) continue;
            afterBreak = true;
            s.penX = s.left;
            s.penY += lines.step;
            ++s.pageLines;
            ++s.lineCount;
            if (s.penY + lineSize > lines.bottom) return true;
            continue;
        }
        afterBreak = false;
        DrawCharAt(surface, c0, c1);
        // After a character, the pen wraps when the next one would not fit inside the right
        // margin. This wrap does not count lines.
        if (s.penX + 2 * fontSizeMinusOne + margin < s.right) {
            s.penX += advance;
        } else {
            s.penX = s.left;
            s.penY += lines.step;
            if (s.penY + lineSize > lines.bottom) return true;
        }
    }
    return false;
}

void CTextWin::RenderHistoryEntry(const TextSurface& surface, size_t page)
{
    // A page out of range draws nothing. Otherwise the row's limits and a line step of font size +
    // 5 are used.
    if (page >= history.pageTexts.size()) return;
    state.penX = state.left;
    DrawHistoryText(surface, history.pageTexts[page], HistoryLines{fontSize + kRowLineGap, kRowBottom});
}

std::vector<std::unique_ptr<TextureData>> CTextWin::BuildHistoryList(gfx::Device* device, int32_t rowWidth,
                                                                     int32_t rowHeight)
{
    std::vector<std::unique_ptr<TextureData>> rows;
    if (!device || rowWidth <= 0 || rowHeight <= 0) return rows;
    // The panel may open over a page that is still to be continued: its pen
    // must be where it was when the panel closes.
    TextState& s = state;
    const int32_t keptX = s.penX, keptY = s.penY, keptLines = s.pageLines, keptCount = s.lineCount;
    // One texture per page, row i for page i. A row whose texture cannot be made or locked is
    // still added, so the indices stay aligned.
    for (size_t i = 0; i < history.pageTexts.size(); ++i) {
        s.penY = kRowTop;
        s.pageLines = s.lineCount = 0;
        auto row = std::make_unique<TextureData>();
        if (Succeeded(row->CreateBlank(device, static_cast<uint32_t>(rowWidth), static_cast<uint32_t>(rowHeight)))) {
            row->imageInfo.width = static_cast<uint32_t>(rowWidth);
            row->imageInfo.height = static_cast<uint32_t>(rowHeight);
            gfx::LockedRect lr;
            if (Succeeded(row->texture->LockRect(0, lr, nullptr, 0))) {
                // The surface is clamped to both the requested size and the created texture's
                // size.
                const TextSurface surface{lr.bits, lr.pitch, std::min<int32_t>(rowWidth, static_cast<int32_t>(row->desc.width)),
                                          std::min<int32_t>(rowHeight, static_cast<int32_t>(row->desc.height))};
                RenderHistoryEntry(surface, i);
                row->texture->UnlockRect(0);
            }
        }
        rows.push_back(std::move(row));
    }
    // The pen and line counts return to their values from before the panel was built.
    s.penX = keptX;
    s.penY = keptY;
    s.pageLines = keptLines;
    s.lineCount = keptCount;
    return rows;
}
