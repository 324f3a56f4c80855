// The message window's record: construction, the text states, the click
// wait and the text window record of the save image.
//
// The text window record, 32-bit little-endian numbers and strings as a u32
// byte count and the bytes:
//   window shown; the page text (the working text while the fit test is
//   armed, else the previous page's); page end; position; choice kind;
//   layout; wait icon restart; page voice; page voice character; hovered
//   choice; font change pending; font restore pending; pending font size;
//   the history page count P, then P times voice, voice character, text,
//   page height (oldest first); the dirty rectangle's top, left, bottom,
//   right.

#include "text/CTextWin.h"

#include <algorithm>
#include <cstring>

#include "archive/CAnimation.h"
#include "graphics/render/RHWObj.h"
#include "graphics/render/TextureData.h"
#include "platform/fonts/Fonts.h"

void CopyFontRecord(FontRecord& destination, const FontRecord& source)
{
    destination.height = source.height;
    destination.width = source.width;
    destination.escapement = source.escapement;
    destination.orientation = source.orientation;
    destination.weight = source.weight;
    destination.italic = source.italic;
    destination.underline = source.underline;
    destination.strikeOut = source.strikeOut;
    destination.charSet = source.charSet;
    destination.outPrecision = source.outPrecision;
    destination.clipPrecision = source.clipPrecision;
    destination.quality = source.quality;
    destination.pitchAndFamily = source.pitchAndFamily;
    std::memset(destination.faceName, 0, sizeof destination.faceName);
    const size_t n = strnlen(source.faceName, sizeof source.faceName - 1);
    std::memcpy(destination.faceName, source.faceName, n);
}

void TextState::ClearStrings()
{
    workingText.clear();
    previousPageText.clear();
}

void TextState::CopyFrom(const TextState& other)
{
    const int32_t keep = usedHeight;
    *this = other;
    usedHeight = keep;
}

CTextWin::CTextWin() = default;

CTextWin::~CTextWin()
{
    for (auto& f : firstFonts) f.reset();
    for (auto& f : drawingFonts) f.reset();
    rubyFont.reset();
    textContextFont = nullptr;
    FreeGlyphCaches();
    ReleaseGraphics();
}

void CTextWin::SaveTextState()
{
    if (!state.workingText.empty()) savedPageText = state.workingText;
    state.fitTestArmed = 1;
    savedState.CopyFrom(state);
}

void CTextWin::RestoreTextState()
{
    history.browseIndex = -1;
    state.CopyFrom(savedState);
    historyBrowsing = 0;
}

void CTextWin::AcknowledgeClick()
{
    if (state.clickWait == 1) state.clicked = 1;
    state.clickWait = 0;
}

void CTextWin::EnterClickWait()
{
    if (state.pageLines == 0) return;
    state.clickWait = 1;
    state.pageEnd = 1;
    characterDelay = configuredCharacterDelay;
}

void TextState::ResetTextSettings()
{
    lastLineKey = 0;
    position = pageLines = lineCount = penX = penY = 0;
    ClearStrings();
    choiceKind = clickWait = pageEnd = 0;
    fitTestArmed = waitIconPlaced = characterShown = iconAtPageEnd = 0;
    waitIconRestart = 1;
    layout = rememberedLayout = pageVoice = pageVoiceCharacter = -1;
    autoModeCharacters = 0;
    clicked = 0;
}

void CTextWin::Store()
{
    ClearRecord();
    PutInt(windowShown);
    PutString(state.fitTestArmed == 1 ? state.workingText : state.previousPageText);
    PutInt(state.pageEnd);
    PutInt(state.position);
    PutInt(state.choiceKind);
    PutInt(state.layout);
    PutInt(state.waitIconRestart);
    PutInt(state.pageVoice);
    PutInt(state.pageVoiceCharacter);
    PutInt(hoveredChoice);
    PutInt(fontChangePending);
    PutInt(fontRestorePending);
    PutInt(pendingFontSize);
    PutUInt(static_cast<uint32_t>(history.pageTexts.size()));
    for (size_t i = 0; i < history.pageTexts.size(); ++i) {
        PutInt(i < history.voices.size() ? history.voices[i] : -1);
        PutInt(i < history.speakers.size() ? history.speakers[i] : -1);
        PutString(history.pageTexts[i]);
        PutInt(i < history.pageHeights.size() ? history.pageHeights[i] : 0);
    }
    PutInt(dirtyRect.top);
    PutInt(dirtyRect.left);
    PutInt(dirtyRect.bottom);
    PutInt(dirtyRect.right);
}

namespace {

// A count read from the record: the bytes it names are read as far as the
// record goes, and the read position moves past all of them.
std::string ReadCountedBytes(CData& record, uint32_t n)
{
    const uint32_t available = static_cast<uint32_t>(record.Remaining());
    std::string bytes(std::min(n, available), '\0');
    record.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Advance over the part that lies beyond the record as well.
    record.readOffset = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(record.readOffset) + (n - bytes.size()), INT32_MAX));
    return bytes;
}

} // namespace

void CTextWin::Restore()
{
    choiceWindow.Reset();
    history.Clear();
    state.workingText.clear();

    ReadInt(windowShown);
    uint32_t n = 0;
    if (ReadUInt(n)) state.workingText += ReadCountedBytes(*this, n);
    ReadInt(state.pageEnd);
    ReadInt(state.position);
    ReadInt(state.choiceKind);
    ReadInt(state.layout);
    ReadInt(state.waitIconRestart);
    ReadInt(state.pageVoice);
    ReadInt(state.pageVoiceCharacter);
    ReadInt(hoveredChoice);
    // A loaded game always waits for a click first, and auto mode counts
    // the whole loaded page as new: what it counted belongs to the page
    // before the load.
    state.clickWait = 1;
    state.autoModeCharacters = 0;
    ReadInt(fontChangePending);
    ReadInt(fontRestorePending);
    ReadInt(pendingFontSize);

    history.Clear();
    uint32_t pages = 0;
    ReadUInt(pages);
    // Every page takes at least its four numbers: a count beyond the bytes
    // that remain ends where the record ends.
    for (uint32_t i = 0; i < pages && Remaining() > 0; ++i) {
        int32_t voice = 0, speaker = 0, height = 0;
        uint32_t length = 0;
        ReadInt(voice);
        ReadInt(speaker);
        history.voices.push_back(voice);
        history.speakers.push_back(speaker);
        ReadUInt(length);
        std::string text = ReadCountedBytes(*this, length);
        // The text ends at its first zero byte.
        text.resize(strnlen(text.data(), text.size()));
        history.pageTexts.push_back(std::move(text));
        ReadInt(height);
        history.pageHeights.push_back(height);
    }
    // The panel has rows for 50 pages and counts the voices from the oldest.
    history.KeepNewest();
    ReadInt(dirtyRect.top);
    ReadInt(dirtyRect.left);
    ReadInt(dirtyRect.bottom);
    ReadInt(dirtyRect.right);
}
