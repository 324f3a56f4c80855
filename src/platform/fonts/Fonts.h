#pragma once
// The fonts of the system: the families that can show Japanese text, and
// fonts that give glyph coverage bitmaps with the metrics the message window
// lays its text out by (cell height, glyph origin from the base line, rows
// padded to 4 bytes, 65 or 5 grey levels).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::fonts {

// Family names (UTF-8) of the installed fonts that cover Japanese, sorted,
// without repeats.
std::vector<std::string> ListJapaneseFamilies();

// The family fontconfig gives a Japanese text that asks for the usual
// Windows gothic face; empty when fontconfig offers none.
std::string DefaultJapaneseFamily();

// Tests install a fixed list; nullptr puts the system's back.
using FamilyLister = std::function<std::vector<std::string>()>;
void InstallFamilyLister(FamilyLister lister);

// What a font is asked for. height > 0 is the cell height in pixels (ascent
// plus descent), height < 0 the em height, 0 a default of 16; weight 400 is
// regular, 700 and above bold.
struct FontSpec {
    int32_t height = 0;
    int32_t width = 0;
    int32_t weight = 400;
    std::string face;  // family name, UTF-8
};

// Black box of a glyph's pixels: its size, the offset of its top-left pixel
// from the pen on the base line (y counts upward), and the pen's advance.
struct GlyphMetrics {
    uint32_t blackBoxX = 0, blackBoxY = 0;
    int32_t originX = 0, originY = 0;
    int16_t cellIncX = 0, cellIncY = 0;
};

// Coverage formats: 5 levels (0..4) or 65 levels (0..64), one byte a pixel.
enum GlyphFormat : uint32_t { kGray2 = 4, kGray8 = 6 };

// Bytes of one bitmap row: the width padded up to a multiple of 4.
inline uint32_t GlyphRowBytes(uint32_t width) { return (width + 3) & ~3u; }

class Font {
public:
    virtual ~Font() = default;
    // The coverage bitmap of a double-byte CP932 character code (lead byte x
    // 256 + trail byte). Returns the bitmap's byte count (rows padded to 4
    // bytes) and fills metrics; fills buffer when it is given and holds at
    // least that many bytes. 0 when the glyph has no pixels (a space, a
    // character the font lacks, a code that is no character).
    virtual uint32_t GlyphOutline(uint32_t code, GlyphFormat format, GlyphMetrics& metrics, uint8_t* buffer,
                                  uint32_t bufferSize) = 0;
    // The description the font was made from.
    virtual const FontSpec& Spec() const = 0;
};

// A font of the family that fontconfig matches for the description (with lang=ja);
// null when no font file can be loaded.
std::unique_ptr<Font> CreateFont(const FontSpec& spec);

// Tests: every font comes from this file, whatever its family; an empty path
// puts fontconfig's matching back.
void UseFontFile(const std::string& path);

} // namespace plat::fonts
