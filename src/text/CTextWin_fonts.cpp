// Fonts and glyphs of the message window: the usable faces, the three text
// fonts chosen by character range (hiragana; symbols, Latin letters, digits
// and katakana; everything else) and the ruby font, and the blending of
// glyph coverage into the drawing surface: the text colour in a vertical
// gradient from white, a one-pixel outline of the bold glyph in a second
// colour, an optional half-transparent box behind the cell, and small
// hard-edged white ruby.

#include <cmath>
#include <cstring>

#include "platform/fonts/Fonts.h"
#include "platform/sys/Cp932.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "text/CTextWin.h"

namespace {

// The weight of the bold font that outline glyphs are rendered with.
constexpr int32_t kOutlineWeight = 900;
// "ＭＳ ゴシック" in CP932.
constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// Colours are packed with red in the low byte, then green, then blue.
int32_t Red(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }
int32_t Green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t Blue(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }

// Returns the 4-byte pixel at x, y. It gives null outside the surface or when the surface has no
// bits, so callers skip clipped pixels.
uint8_t* PixelAt(const TextSurface& s, int32_t x, int32_t y)
{
    if (!s.bits || x < 0 || y < 0 || x >= s.width || y >= s.height) return nullptr;
    return s.bits + static_cast<ptrdiff_t>(y) * s.pitch + static_cast<ptrdiff_t>(x) * 4;
}

// Clamps to 0..255: 300 becomes 255 and -4 becomes 0.
uint8_t Channel(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Fetches the glyph of the code from the font into the record; no bitmap
// when it has no pixels or the font is missing.
void FetchGlyph(plat::fonts::Font* font, uint32_t code, plat::fonts::GlyphFormat format, GlyphRecord& record)
{
    // Cleared first, so a failed fetch leaves an empty bitmap, which CompositeGlyph skips.
    record.metrics = plat::fonts::GlyphMetrics{};
    record.bitmap.clear();
    if (!font) return;
    // The first call, with no buffer, returns the size. The second fills the buffer, and if it
    // returns a different size the bitmap is dropped.
    const uint32_t size = font->GlyphOutline(code, format, record.metrics, nullptr, 0);
    if (size == 0) return;
    record.bitmap.assign(size, 0);
    if (font->GlyphOutline(code, format, record.metrics, record.bitmap.data(), size) != size) record.bitmap.clear();
}

} // namespace

int GlyphFontClass(uint32_t code)
{
    if (code >= 0x829F && code <= 0x82F1) return 0;
    if ((code >= 0x8141 && code <= 0x829A) || (code >= 0x8340 && code <= 0x878F)) return 1;
    return 2;
}

int EnumTextFontsProc(const std::string& fullName, const FontRecord& record, int32_t fontType, CTextWin& window)
{
    // A face is kept only if it is TrueType with character set 128, its full name is not empty,
    // does not begin with '@' and equals the record's face name. Each kept face goes into
    // fontRecords and faceNames at the same index, with height textSize and width 0. The result is
    // always 1.
    if (fontType != kTrueTypeFont || record.charSet != 128) return 1;
    if (fullName.empty() || fullName[0] == '@') return 1;
    if (fullName != std::string(record.faceName, strnlen(record.faceName, sizeof record.faceName))) return 1;
    FontRecord kept;
    CopyFontRecord(kept, record);
    kept.height = window.textSize;
    kept.width = 0;
    window.fontRecords.push_back(kept);
    window.faceNames.push_back(fullName);
    return 1;
}

void CTextWin::ListFonts()
{
    for (const std::string& family : plat::fonts::ListJapaneseFamilies()) {
        // Face names are game text: kept in CP932 like every other.
        const std::string name = Utf8ToCp932(family);
        FontRecord record;
        // The name is copied at most one byte short of the array.
        std::memcpy(record.faceName, name.data(), std::min(name.size(), sizeof record.faceName - 1));
        EnumTextFontsProc(name, record, kTrueTypeFont, *this);
    }
}

// Looks up the CP932 default face, then the platform's default Japanese family, and falls back to
// index 0 when neither is listed.
int32_t CTextWin::DefaultFaceIndex() const
{
    const auto find = [this](const std::string& cp932) {
        for (size_t i = 0; i < fontRecords.size(); ++i)
            if (cp932 == fontRecords[i].faceName) return static_cast<int32_t>(i);
        return -1;
    };
    int32_t index = find(kDefaultFace);
    // The face fontconfig stands in for it with, for Japanese text.
    if (index == -1) index = find(Utf8ToCp932(plat::fonts::DefaultJapaneseFamily()));
    return index == -1 ? 0 : index;
}

bool CTextWin::FaceIndexValid(int32_t index) const
{
    // Checked against both lists, because they are read separately.
    return index >= 0 && static_cast<size_t>(index) < faceNames.size() && static_cast<size_t>(index) < fontRecords.size();
}

// Every entry of faceIndex gets the same default index.
void CTextWin::ChooseDefaultFaces() { faceIndex.fill(DefaultFaceIndex()); }

const FontRecord* CTextWin::ChooseFontRecord(int32_t index) const
{
    // Null only when no face is listed; an index out of range gives the first face.
    if (fontRecords.empty()) return nullptr;
    if (FaceIndexValid(index)) return &fontRecords[static_cast<size_t>(index)];
    return &fontRecords[0];
}

// Width comes from the record, and height and weight from the arguments. The face name goes back
// to UTF-8 for the platform.
std::unique_ptr<plat::fonts::Font> CTextWin::NewFont(const FontRecord& record, int32_t height, int32_t weight) const
{
    plat::fonts::FontSpec spec;
    spec.height = height;
    spec.width = record.width;
    spec.weight = weight;
    spec.face = Cp932ToUtf8(std::string(record.faceName, strnlen(record.faceName, sizeof record.faceName)));
    return plat::fonts::CreateFont(spec);
}

// Builds the fonts in order. First class 0 through SetFontSize, which also sets fontSize and
// drawingFonts[0]. Then classes 1 and 2 into firstFonts and drawingFonts, then the ruby font.
// Returns 1, or 0 after the notice when a font cannot be made.
int CTextWin::CreateTextFonts(plat::Window* window, int32_t)
{
    // Without any usable face the system's default Japanese font serves.
    const FontRecord fallback;
    const auto record = [&](int32_t index) {
        const FontRecord* r = ChooseFontRecord(index);
        FontRecord out;
        CopyFontRecord(out, r ? *r : fallback);
        out.height = textSize;
        out.width = 0;
        return out;
    };
    const auto fail = [&] {
        if (window) window->MessageBox("フォントが見つかりませんでした。", "", plat::MB_ICONINFORMATION);
        return 0;
    };
    // A face that is not in the list (a font removed since it was chosen)
    // gives way to the default face, with the same notice.
    bool missing = false;
    for (int32_t& index : faceIndex)
        if (!fontRecords.empty() && !FaceIndexValid(index)) {
            index = DefaultFaceIndex();
            missing = true;
        }
    // The notice is shown once however many indices were replaced, and font creation goes on.
    if (missing) fail();

    const FontRecord hiragana = record(faceIndex[0]);
    auto font = NewFont(hiragana, hiragana.height, hiragana.weight);
    if (!font) return fail();
    firstFonts[0] = std::move(font);
    SetFontSize(hiragana);

    for (size_t k = 1; k < 3; ++k) {
        const FontRecord r = record(faceIndex[k]);
        font = NewFont(r, r.height, r.weight);
        if (!font) return fail();
        firstFonts[k] = std::move(font);
        // A second font of the same spec goes to drawingFonts, which is where DrawChar picks its
        // font.
        drawingFonts[k] = NewFont(r, r.height, r.weight);
    }

    FontRecord ruby = record(faceIndex[0]);
    // The ruby font is a third of the text size, for example 8 for textSize 24.
    ruby.height = textSize / 3;
    font = NewFont(ruby, ruby.height, ruby.weight);
    if (!font) return fail();
    rubyFont = std::move(font);
    return 1;
}

void CTextWin::SetFontSize(const FontRecord& record)
{
    // A height of 24 gives fontSize 24 and fontSizeMinusOne 23, so the pen advance is 23 +
    // characterGap.
    fontSize = record.height;
    fontSizeMinusOne = record.height - 1;
    MakeFont(record);
}

void CTextWin::MakeFont(const FontRecord& record)
{
    drawingFonts[0] = NewFont(record, record.height, record.weight);
    textContextFont = drawingFonts[0].get();
}

void CTextWin::FreeGlyphCaches()
{
    mainGlyphCache.Clear();
    outlineGlyphCache.Clear();
}

// Draws one character at the pen in this order: an optional background box, an optional outline
// from the bold glyph, then the main glyph with its gradient. Both caches are keyed by the byte
// pair. The first use renders and stores the glyph; later uses blend the stored bitmap.
// textContextFont ends as the class font.
void CTextWin::DrawChar(const TextSurface& surface, uint8_t c0, uint8_t c1)
{
    const int32_t x = state.penX, y = state.penY;
    glyphX = x;
    glyphY = y;
    const uint32_t code = static_cast<uint32_t>(c0) * 256 + c1;
    plat::fonts::Font* classFont = drawingFonts[static_cast<size_t>(GlyphFontClass(code))].get();
    textContextFont = classFont;

    // The box is one line step tall and one advance wide.
    if (backgroundFlag == 1) DrawGlyphBackground(lineGap + fontSize, fontSizeMinusOne + characterGap, surface);

    if (outlineFlag == 1) {
        const int32_t r = Red(outlineColor), g = Green(outlineColor), b = Blue(outlineColor);
        // The first outline copy is drawn one pixel right of the pen.
        glyphX = x + 1;
        GlyphRecord* outline = outlineGlyphCache.Find(c1, c0);
        if (!outline) {
            outline = outlineGlyphCache.Insert(c1, c0);
            std::unique_ptr<plat::fonts::Font> bold;
            if (classFont) {
                plat::fonts::FontSpec spec = classFont->Spec();
                spec.weight = kOutlineWeight;
                bold = plat::fonts::CreateFont(spec);
            }
            // The bold font lives only for this render; the cached bitmap keeps its result.
            textContextFont = bold.get();
            RenderGlyphGray8(c0, c1, surface, r, g, b, *outline, 0);
            textContextFont = classFont;
        } else {
            CompositeGlyph(surface, r, g, b, *outline, 0);
        }
        // The bold glyph at the four neighbours, right first.
        const int32_t around[3][2] = {{0, -1}, {0, 1}, {-1, 0}};
        for (const auto& d : around) {
            glyphX = x + d[0];
            glyphY = y + d[1];
            CompositeGlyph(surface, r, g, b, *outline, 0);
        }
        // The glyph position goes back to the pen so the main glyph sits on the cell.
        glyphX = x;
        glyphY = y;
    }

    const int32_t r = Red(textColor), g = Green(textColor), b = Blue(textColor);
    if (GlyphRecord* main = mainGlyphCache.Find(c1, c0)) {
        // Gradient flag 1 is passed only for the main glyph; outline glyphs stay one flat colour.
        CompositeGlyph(surface, r, g, b, *main, 1);
    } else {
        RenderGlyphGray8(c0, c1, surface, r, g, b, *mainGlyphCache.Insert(c1, c0), 1);
    }
}

void CTextWin::DrawGlyphBackground(int32_t rows, int32_t columns, const TextSurface& surface)
{
    // Fills rows by columns from the glyph position with black at alpha 128, clipped to the
    // surface.
    if (rows < 1 || columns < 1) return;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            if (uint8_t* p = PixelAt(surface, glyphX + x, glyphY + y)) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 128;
            }
}

void CTextWin::RenderGlyphGray8(uint8_t c0, uint8_t c1, const TextSurface& surface, int32_t red, int32_t green,
                                int32_t blue, GlyphRecord& record, int gradient)
{
    // The glyph comes from whatever textContextFont points at, which DrawChar sets to the class
    // font or the bold one.
    FetchGlyph(textContextFont, static_cast<uint32_t>(c0) * 256 + c1, plat::fonts::kGray8, record);
    // 65 levels become 0..255.
    for (uint8_t& v : record.bitmap) v = v >= 64 ? 255 : static_cast<uint8_t>(v * 4);
    CompositeGlyph(surface, red, green, blue, record, gradient);
}

void CTextWin::CompositeGlyph(const TextSurface& surface, int32_t red, int32_t green, int32_t blue,
                              const GlyphRecord& record, int gradient)
{
    if (record.bitmap.empty()) return;
    const plat::fonts::GlyphMetrics& m = record.metrics;
    // The base line lies font size below the top of the cell.
    const int32_t left = glyphX + m.originX;
    const int32_t top = glyphY + fontSize - m.originY;
    const int32_t given[3] = {red, green, blue};
    int32_t colour[3] = {red, green, blue};
    float step[3] = {0.f, 0.f, 0.f};
    // A font size of 0 leaves no height to run a gradient over.
    if (gradient && fontSize > 0) {
        const float h = static_cast<float>(fontSize) * 0.999f;
        for (int c = 0; c < 3; ++c) {
            step[c] = static_cast<float>(255 - given[c]) / h;
            // Each channel starts near white at the cell top and steps toward the given colour.
            // For example, fontSize 24 and red 0 give a step of 255 / 23.976 ≈ 10.64. A glyph with
            // originY 20 starts 4 rows down, at 255 - 42.5 ≈ 212.
            const float start = 255.f - static_cast<float>(fontSize - m.originY) * step[c];
            colour[c] = start < 0.f ? 0 : static_cast<int32_t>(std::min(start, 255.f));
        }
    }
    // The rows are capped by the bitmap's size, so a short bitmap is never read past its end.
    const uint32_t rowBytes = plat::fonts::GlyphRowBytes(m.blackBoxX);
    const size_t rows = rowBytes ? std::min<size_t>(m.blackBoxY, record.bitmap.size() / rowBytes) : 0;
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* coverage = record.bitmap.data() + row * rowBytes;
        for (uint32_t col = 0; col < rowBytes; ++col) {
            uint8_t* p = PixelAt(surface, left + static_cast<int32_t>(col), top + static_cast<int32_t>(row));
            if (!p) continue;
            const uint8_t a = coverage[col], d = p[3];
            // The surface is laid out B, G, R, A. An empty pixel takes the colour with the
            // coverage as alpha. A drawn pixel becomes colour × coverage plus itself × its own
            // alpha, and turns opaque.
            if (d == 0) {
                if (a == 0) {
                    p[3] = 0;
                } else {
                    p[0] = Channel(colour[2]);
                    p[1] = Channel(colour[1]);
                    p[2] = Channel(colour[0]);
                    p[3] = a;
                }
            } else if (a > 0) {
                const float fa = static_cast<float>(a) / 255.f, fd = static_cast<float>(d) / 255.f;
                // Sums past 255 are kept at 255.
                for (int c = 0; c < 3; ++c) {
                    uint8_t& dst = p[2 - c];
                    dst = Channel(static_cast<int32_t>(static_cast<float>(colour[c]) * fa + static_cast<float>(dst) * fd));
                }
                p[3] = 255;
            }
        }
        // After each row, each channel moves one step down while it is still above the given
        // value, and never below 0.
        for (int c = 0; c < 3; ++c) {
            if (colour[c] > given[c]) colour[c] = static_cast<int32_t>(static_cast<float>(colour[c]) - step[c]);
            if (colour[c] < 0) colour[c] = 0;
        }
    }
}

void CTextWin::DrawRubyText(int32_t pitch, int32_t baseCount, const std::string& ruby, const TextSurface& surface)
{
    const auto n = static_cast<int32_t>(ruby.size() / 2);
    // With no more ruby characters than base characters, the ruby is shifted right by a third of
    // the advance, for example 23 / 3 = 7 pixels plus 3.
    int32_t x = state.penX + 3 + (n <= baseCount ? fontSizeMinusOne / 3 : 0);
    const int32_t y = state.penY - fontSize / 3;
    textContextFont = rubyFont.get();
    // An odd last byte is ignored.
    for (size_t k = 0; k + 1 < ruby.size(); k += 2) {
        GlyphRecord glyph;
        FetchGlyph(rubyFont.get(), static_cast<uint32_t>(static_cast<uint8_t>(ruby[k])) * 256 + static_cast<uint8_t>(ruby[k + 1]),
                   plat::fonts::kGray2, glyph);
        if (!glyph.bitmap.empty()) {
            const plat::fonts::GlyphMetrics& m = glyph.metrics;
            const uint32_t rowBytes = plat::fonts::GlyphRowBytes(m.blackBoxX);
            // y + fontSize / 3 is penY again, so the ruby baseline falls on the cell's top edge.
            const int32_t left = x + m.originX, top = y + fontSize / 3 - m.originY;
            const size_t rows = rowBytes ? std::min<size_t>(m.blackBoxY, glyph.bitmap.size() / rowBytes) : 0;
            // Two of the five levels and more are opaque white; the rest of
            // the box becomes transparent.
            for (size_t row = 0; row < rows; ++row)
                for (uint32_t col = 0; col < rowBytes; ++col) {
                    uint8_t* p = PixelAt(surface, left + static_cast<int32_t>(col), top + static_cast<int32_t>(row));
                    if (!p) continue;
                    if (glyph.bitmap[row * rowBytes + col] >= 2) {
                        p[0] = p[1] = p[2] = p[3] = 255;
                    } else {
                        p[3] = 0;
                    }
                }
        }
        // Only the local x moves; the state's pen is left for the caller.
        x += pitch;
    }
}
