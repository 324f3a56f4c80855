#pragma once
// The message window: the layout configuration from the title's settings,
// the line-break lists, the progress through the current message (a current
// and a saved text state), the page text, the fonts and glyph caches, the
// text textures with the screen quad that shows them, the choice windows it
// holds, the button maps of its two layouts and the message history.
//
// Text is drawn by the CPU into a system-memory texture (the drawing
// texture), copied after each step into the texture the screen quad shows.
// Only the alpha of the drawing texture is ever cleared: alpha 0 is
// transparent.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/CData.h"
#include "common/ScriptLine.h"
#include "platform/Rect.h"
#include "records/GGClickableMap.h"
#include "records/HitRegion.h"
#include "text/ChoiceWindows.h"
#include "text/GlyphCache.h"
#include "text/TextBacklog.h"

class CAnimation;
class CDraw;
class D3DScene;
class LZW;
class RHWObj;
class TextureData;
namespace gfx {
class Device;
}
namespace plat {
class Window;
namespace fonts {
class Font;
}
} // namespace plat

// A locked 32-bit surface: rows of pitch bytes, pixels blue, green, red,
// alpha. Writes outside width x height are dropped.
struct TextSurface {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A font description as the window keeps it for every usable face: sizes and
// weight, the character set, and the face name (CP932, at most 31 bytes and
// a terminating zero).
struct FontRecord {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 128;
    uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 1;
    char faceName[32] = {};
};

// The font of a character code (lead byte x 256 + trail byte): 0 hiragana,
// 1 symbols, Latin letters, digits, katakana, Greek, Cyrillic and box
// drawing, 2 everything else (kanji).
int GlyphFontClass(uint32_t code);

// Copies field by field; the face name with a bounded copy.
void CopyFontRecord(FontRecord& destination, const FontRecord& source);

// The enumeration callback of the font list: keeps TrueType faces of the
// Japanese character set whose full name is their face name and does not
// begin with '@'. Always 1 (go on).
inline constexpr int32_t kTrueTypeFont = 4;

// Sixteen white entries: the colour choosers' custom colours before the
// player picks any.
constexpr std::array<uint32_t, 16> WhiteColourTable()
{
    std::array<uint32_t, 16> table{};
    table.fill(0xFFFFFF);
    return table;
}
int EnumTextFontsProc(const std::string& fullName, const FontRecord& record, int32_t fontType, class CTextWin& window);

// Progress through the current page.
struct TextState {
    // Empties the working text and the previous page text.
    void ClearStrings();
    // Every field but the used height.
    void CopyFrom(const TextState& other);
    // Back to a fresh page record: counters 0, strings empty, flags 0, the
    // wait icon restarting, no layout, no voice.
    void ResetTextSettings();

    uint8_t lastLineKey = 0;
    // Byte offset of the next character in the current message; 0 at its
    // start.
    int32_t position = 0;
    int32_t pageLines = 0;
    int32_t lineCount = 0;
    int32_t penX = 0, penY = 0;
    // The current page as triplets: c0 '0' c1 per character, FE '0' FE per
    // line break, FF '0' FF N ruby... M base... per ruby group.
    std::string workingText;
    std::string previousPageText;
    int32_t clickWait = 0;
    // The page is full or waits to be closed: the next advance clears it.
    int32_t pageEnd = 0;
    // The next message start is tried with the fit test.
    int32_t fitTestArmed = 0;
    int32_t waitIconPlaced = 0;
    // A character was output in this step; the executive reads and clears it.
    int32_t characterShown = 0;
    plat::Rect hoverRect;
    // 0 none, 1 and 2 the select window, 3 the popup, 4 the selectpop.
    int32_t choiceKind = 0;
    int32_t waitIconRestart = 1;
    int32_t iconAtPageEnd = 0;
    int32_t top = 0, left = 0, right = 0, bottom = 0;
    // Height used by the page that ended last (pen y - top).
    int32_t usedHeight = 0;
    int32_t layout = -1;
    int32_t rememberedLayout = -1;
    int32_t pageVoice = -1;
    int32_t pageVoiceCharacter = -1;
    // Characters counted by auto mode; cleared at each new page.
    int32_t autoModeCharacters = 0;
    // Set by AcknowledgeClick.
    int32_t clicked = 0;
};

class CTextWin : public CData {
public:
    CTextWin();
    ~CTextWin() override;
    CTextWin(const CTextWin&) = delete;
    CTextWin& operator=(const CTextWin&) = delete;

    // The text window record (see CTextWin.cpp).
    void Store() override;
    void Restore() override;

    // --- Set-up and graphics -------------------------------------------
    // The one-time set-up from the title's settings; nothing while
    // initialized is 1.
    void Initialize(CDraw& compositor, plat::Window* window, LZW& archive, D3DScene* scene);
    void LoadWindowImages(LZW& archive, CDraw& compositor);
    void LoadWindowPicture(LZW& archive);
    // The window picture from the layer whose index "T:" names: its first
    // image at its first key point.
    void LoadWindowPictureFromLayer(LZW& archive, CDraw& compositor);
    void UseFirstLayout();
    void UseSecondLayout();
    // Copies the drawing texture into the shown texture.
    void UploadTextSurface();
    // Clears the alpha of the dirty rectangle of the drawing texture.
    void ClearTextSurface();
    // Gives the click-wait icon its textures and quad, once.
    void PrepareWaitIcon(LZW& archive, D3DScene* scene);
    // The click-wait icon's screen quad, once prepared; null before.
    RHWObj* WaitIconQuad() const;
    // The window's graphics for a screen of width x height: the shown and
    // drawing textures made blank and the screen quad over the shown one at
    // the depth, filed in the scene with the click-wait icon. Nothing
    // without a scene's device.
    void CreateGraphics(int32_t width, int32_t height, float depth);
    // The screen quad and the click-wait icon filed in the scene again (after
    // its sets were cleared, or when the window is shown).
    void FileScreenQuads();
    // The screen quad at the origin and the depth: drawn in the coming frame.
    void PlaceScreenQuad(float depth);
    // Releases the screen quad and both textures' device objects.
    void ReleaseGraphics();
    // The screen quad taken out of the scene, then the graphics released.
    void TakeDownGraphics();
    // Locks the drawing texture over the logical screen; bits null when it
    // cannot be locked (then nothing is drawn).
    TextSurface LockTextSurface();
    void UnlockTextSurface(const TextSurface& surface);

    // --- State ------------------------------------------------------------
    void SaveTextState();
    void RestoreTextState();
    void AcknowledgeClick();
    void EnterClickWait();

    // --- Layout rules -----------------------------------------------------
    void ParseLineBreakRules(std::string ah, std::string al, std::string wc);
    int CharBreakClass(uint8_t c0, uint8_t c1) const;
    void CheckWaitCharacter(uint8_t c0, uint8_t c1);
    void NewTextPage();
    void NewTextLine();
    void GrowDirtyRect();
    void PlaceWaitIcon(int32_t width, int32_t fontSize);
    // 1 when the message of the line does not fit on the page from the pen.
    int FitsOnPage(CDraw& compositor, const ScriptLine& line);
    // 0, or the break class of the next character when it started a page.
    int NextCharStep(const ScriptLine& line, CDraw& compositor);

    // --- Text output --------------------------------------------------------
    // The typewriter step: 0 when the line is finished (not a message, output
    // suppressed, or the message shown completely); 1 while it needs time, a
    // click or more characters.
    int StepTextOutput(CDraw& compositor, plat::Window* window, ScriptLine& line, int32_t frameTime,
                       int32_t voiceActive);
    // The whole message laid out without drawing or waiting: 0 when the line
    // is finished, 1 when it must be called again.
    int LayoutMessageAtOnce(CDraw& compositor, plat::Window* window, ScriptLine& line, int32_t frameTime,
                            int32_t voiceActive);
    // Draws the whole page again from the working text. Always 1.
    int DrawMessage(CDraw& compositor, plat::Window* window);

    // --- Fonts and glyphs ---------------------------------------------------
    // Lists the usable faces into faceNames and fontRecords.
    void ListFonts();
    // Makes the hiragana, katakana/alphanumeric and kanji fonts and the ruby
    // font at the text size (the size handed in is not applied); 1, or 0
    // when a font cannot be made (a message on the window; the fonts made
    // before stay).
    int CreateTextFonts(plat::Window* window, int32_t size);
    void SetFontSize(const FontRecord& record);
    void MakeFont(const FontRecord& record);
    // The default face: "ＭＳ ゴシック" when the list holds it, else the face
    // fontconfig gives Japanese text in its place, else the first one.
    int32_t DefaultFaceIndex() const;
    bool FaceIndexValid(int32_t index) const;
    // Every face index on the default face.
    void ChooseDefaultFaces();
    void DrawChar(const TextSurface& surface, uint8_t c0, uint8_t c1);
    void DrawCharAt(const TextSurface& surface, uint8_t c0, uint8_t c1) { DrawChar(surface, c0, c1); }
    void DrawGlyphBackground(int32_t rows, int32_t columns, const TextSurface& surface);
    void CompositeGlyph(const TextSurface& surface, int32_t red, int32_t green, int32_t blue, const GlyphRecord& record,
                        int gradient);
    // Fetches the 65-level glyph of the character from the font selected for
    // drawing into the record, then composites it.
    void RenderGlyphGray8(uint8_t c0, uint8_t c1, const TextSurface& surface, int32_t red, int32_t green, int32_t blue,
                          GlyphRecord& record, int gradient);
    void DrawRubyText(int32_t pitch, int32_t baseCount, const std::string& ruby, const TextSurface& surface);
    void FreeGlyphCaches();

    // --- Choices ------------------------------------------------------------
    // The window of the open choice: the select window for kinds 1 and 2,
    // the popups for 3 and 4; null for any other kind.
    CSelectWin* ActiveChoiceWindow();
    // Draws the items of a text choice (kinds 1 to 3) when they must be
    // drawn again, adding one hit rectangle per item.
    void DrawChoices();
    // Draws the item texts of the kind-4 window centred on its buttons.
    void DrawSelectpopChoices();
    // The item under the pointer highlighted; the items are drawn again only
    // when it changed. 1 when the pointer is over an item.
    int HoverTextChoice(int32_t x, int32_t y);
    // Kind 4: the item under the pointer recorded; 1 when there is one.
    int HoverChoice(int32_t x, int32_t y);
    // The highlight given by the waiting command ends, unless a menu script
    // runs.
    void ClearHoverIndex();

    // --- History ------------------------------------------------------------
    void PushPageToBacklog();
    int HistoryBack();
    int HistoryForward();
    void RenderBacklogPage();
    void RefreshBacklogPage();
    // One texture of rowWidth x rowHeight a history page, oldest first, for
    // the history panel's rows. The pen and the line counters of the page
    // in progress are left as they were.
    std::vector<std::unique_ptr<TextureData>> BuildHistoryList(gfx::Device* device, int32_t rowWidth,
                                                               int32_t rowHeight);
    // Draws history page i into a row from the pen, its lines font size + 5
    // apart, down to y = 184.
    void RenderHistoryEntry(const TextSurface& surface, size_t page);

    // --- Fields -------------------------------------------------------------
    int32_t windowShown = 0;
    // The window's transparency, which its map and the selection pages take:
    // 0 as drawn, 255 fully transparent.
    uint8_t windowAlpha = 0;
    // Colours are 0x00BBGGRR.
    uint32_t textColor = 0xFFFFFF;
    uint32_t outlineColor = 0;
    uint32_t dimTextColor = 0;
    uint32_t highlightColor = 0xFF;
    uint32_t secondTextColor = 0xFFFFFF;
    // The custom colours of the text and shadow colour choosers.
    std::array<uint32_t, 16> colourTableA = WhiteColourTable(), colourTableB = WhiteColourTable();
    // The current layout's last line index (lines - 1).
    int32_t lineLimit = 0;
    int32_t lineLimit0 = 0, popupLineAllowance = 0, lineLimit1 = 0;
    int32_t characterGap = 0;
    int32_t lineGap = 0;
    int32_t textSize = 0;
    int32_t edgeWidth = 0;
    std::array<plat::Rect, 2> layoutRect{};
    std::string lineStartList1, lineStartList2, waitCharacterList;
    // -1 not loaded; 0 a picture by id; 1 a picture of a layer; 2 the two
    // button maps.
    int32_t windowPictureMode = -1;
    std::array<std::unique_ptr<plat::fonts::Font>, 3> firstFonts, drawingFonts;
    std::unique_ptr<plat::fonts::Font> rubyFont;
    // The font selected into the text device context.
    plat::fonts::Font* textContextFont = nullptr;
    plat::Rect windowRect;
    // The layer that gives the window picture (window picture mode 1).
    const struct LayerRecord* windowLayer = nullptr;
    HitRegion choiceHitRegion;
    TextState state;
    TextState savedState;
    // Milliseconds gathered toward the next character.
    int32_t accumulator = 0;
    PopupWindow popupWindow;
    SelectpopWindow selectpopWindow;
    std::array<int32_t, 3> faceIndex{-1, -1, -1};
    CSelectWin choiceWindow;
    // The click-wait icon, held by the archive's animation cache.
    CAnimation* waitIcon = nullptr;
    int32_t fastSkip = 0;
    int32_t instantText = 0;
    int32_t characterDelay = 0;
    int32_t configuredCharacterDelay = 0;
    GGClickableMap* currentButtonMap = nullptr;
    std::array<GGClickableMap, 2> buttonMaps;
    int32_t clickDuringOutput = 0;
    TextBacklog history;
    std::string savedPageText;
    std::vector<int32_t> historyRowVoices, historyRowSpeakers;
    int32_t historyBrowsing = 0;
    int32_t initialized = 0;
    // Milliseconds a character that auto mode waits after a page.
    int32_t autoModeDelay = 125;
    // The fonts are to be made again at the pending size before the next
    // redraw (the size chosen in the settings); the restore is pending while
    // a menu script runs at the base size.
    int32_t fontChangePending = 0;
    int32_t pendingFontSize = 0;
    int32_t fontRestorePending = 0;
    // The highlight colours of a choice are in use unless -1.
    int32_t hoveredChoice = -1;
    int32_t choiceResult = -1;
    struct FixedIcon {
        int32_t flag = 0, x = 0, y = 0;
    };
    std::array<FixedIcon, 2> fixedWaitIcon{};
    // Usable faces (CP932 names) and their font records, same order.
    std::vector<std::string> faceNames;
    std::vector<FontRecord> fontRecords;
    // The device contexts of measuring and drawing exist (fonts are made
    // once for them).
    int32_t deviceContextsMade = 0;
    int32_t outlineFlag = 1;
    int32_t backgroundFlag = 0;
    uint8_t lineKey = 0;
    GlyphCache mainGlyphCache, outlineGlyphCache;
    std::unique_ptr<RHWObj> textQuad;
    std::unique_ptr<TextureData> shownTexture;
    std::unique_ptr<TextureData> drawingTexture;
    // Area of the drawing texture that holds text.
    plat::Rect dirtyRect;
    D3DScene* scene = nullptr;
    // While 1 the typewriter finishes every line at once without output.
    int32_t outputSuppressed = 0;
    // The cell of the glyph being drawn and the current font height.
    int32_t glyphX = 0, glyphY = 0;
    int32_t fontSize = 0, fontSizeMinusOne = 0;

    // Executive flags kept with the window.
    int32_t redrawRequest = 0;
    int32_t menuScript = 0;
    int32_t skipInEffect = 0;
    // The screen quad is placed at the origin by the tick.
    int32_t quadPlacement = 0;
    // The layers of the window's button map are shown.
    int32_t clickableLayersShown = 1;

private:
    // How a history page's lines are laid: the step of the pen from one line
    // to the next, and the bottom no line may pass.
    struct HistoryLines {
        int32_t step = 0;
        int32_t bottom = 0;
    };
    // Draws the stored text of one history page from the pen; true when the
    // area filled up before the text ended.
    bool DrawHistoryText(const TextSurface& surface, const std::string& text, const HistoryLines& lines);
    // The text area, button map and line limit of layout 0 or 1; the layout
    // field takes the value given.
    void TakeLayout(int which, int32_t layout);
    // Reads the plain character at position p of the line's message; bytes
    // outside the message read as 0.
    void ReadLineChar(const ScriptLine& line, int32_t p, uint8_t& c0, uint8_t& c1) const;
    uint8_t ReadLineByte(const ScriptLine& line, int32_t p) const;
    void AppendTriplet(uint8_t c0, uint8_t c1);
    // The break class of the next character when the current one must not
    // end the line (it would leave the next to begin one), else 0.
    int NextCharBreaks(const ScriptLine& line) const;
    // The end of a message (from the typewriter and the redraw).
    void FinishMessage();
    // Reads the ruby group at the position into its counts and strings and
    // appends it to the working text; the position moves past it.
    void ReadRubyGroup(const ScriptLine& line, int32_t end, std::string& ruby, std::string& base);
    void DrawRubyGroup(const TextSurface& surface, int32_t pitch, const std::string& ruby, const std::string& base);
    // The rules of one character and one ruby group of the typewriter; they
    // set result (-1 while unset).
    void TypeCharacter(const TextSurface& surface, CDraw& compositor, const ScriptLine& line, int32_t end,
                       int32_t frameTime, int& result);
    void TypeRubyGroup(const TextSurface& surface, const ScriptLine& line, int32_t end, int& result);
    // The font record for a face index, or null without any record.
    const FontRecord* ChooseFontRecord(int32_t index) const;
    std::unique_ptr<plat::fonts::Font> NewFont(const FontRecord& record, int32_t height, int32_t weight) const;
    // Draws the items from the pen, one font size a line within an item and
    // the window's spacing between items; with hit rectangles when asked.
    // Kind-4 items are centred on their buttons in the current colour.
    void DrawChoiceItems(const TextSurface& surface, CSelectWin& window, int32_t lineStartX, bool addRects,
                         bool centred);
};
