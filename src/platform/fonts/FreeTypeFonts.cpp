// Fonts through FreeType, their files found by fontconfig. The metrics are
// the ones the message window was laid out with: a positive height is the
// cell height (the font's Windows ascent plus descent), and the coverage is
// quantised to 65 or 5 levels.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/fonts/Fonts.h"

namespace plat::fonts {
namespace {

// Weights from 600 up are bold.
constexpr int32_t kBoldWeight = 600;
// Used as the cell height in pixels when FontSpec::height is 0.
constexpr int32_t kDefaultHeight = 16;

// Identifies one face as a file path plus the face's index inside a collection file; ordering by
// path and then by index lets it key a std::map.
struct FaceKey {
    std::string path;
    int index = 0;
    bool operator<(const FaceKey& o) const { return path != o.path ? path < o.path : index < o.index; }
};

// embolden is set when bold was asked for but the matched face is lighter than demibold, so the
// glyphs are thickened by FreeType instead.
struct Match {
    FaceKey file;
    bool embolden = false;
};

// The one FreeType library and the faces opened from it, shared by every
// font: a face is opened once per file and sized per font.
class Library {
public:
    ~Library()
    {
        for (auto& [key, face] : faces_) FT_Done_Face(face);
        if (library_) FT_Done_FreeType(library_);
    }

    // Returns the cached face for key, or else opens it; the FreeType library is initialised on
    // the first open. It returns null when initialisation or opening fails or the face has no
    // outlines. Failures are not cached, so a later call tries again.
    FT_Face Face(const FaceKey& key)
    {
        if (auto it = faces_.find(key); it != faces_.end()) return it->second;
        if (!library_ && FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return nullptr;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_, key.path.c_str(), key.index, &face) != 0) return nullptr;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        faces_[key] = face;
        return face;
    }

    // When fontFile is nonempty, every lookup returns that file with index 0. matches caches
    // fontconfig's answer per (family, bold) pair, so each pair is matched only once.
    std::string fontFile;
    std::map<std::pair<std::string, bool>, Match> matches;

private:
    FT_Library library_ = nullptr;
    std::map<FaceKey, FT_Face> faces_;
};

// Fonts share the library with this holder, so that a font destroyed after
// the holder (by a static object at exit) still finds its face.
const std::shared_ptr<Library>& LibPtr()
{
    // Each font holds a copy of this shared_ptr, so the Library and its open faces live until the
    // last font is gone.
    static const auto lib = std::make_shared<Library>();
    return lib;
}

Library& Lib() { return *LibPtr(); }

bool FindFontFile(const FontSpec& spec, Match& out)
{
    // A weight of 600 or more selects bold both for the fontconfig pattern and for the embolden
    // decision below.
    const bool bold = spec.weight >= kBoldWeight;
    Library& lib = Lib();
    if (!lib.fontFile.empty()) {
        out = Match{{lib.fontFile, 0}, bold};
        return true;
    }
    if (auto it = lib.matches.find({spec.face, bold}); it != lib.matches.end()) {
        out = it->second;
        return true;
    }
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    // An empty face leaves the family out, so fontconfig may pick any scalable face that covers
    // ja.
    if (!spec.face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(spec.face.c_str()));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    // Asking for scalable fonts excludes bitmap-only faces, which Library::Face would reject
    // anyway.
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    bool ok = false;
    if (found) {
        FcChar8* file = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
            // For example, with bold asked and a match whose weight is FC_WEIGHT_REGULAR (below
            // demibold), embolden is true; a match with a bold face gives false.
            out = Match{{reinterpret_cast<const char*>(file), index}, bold && weight < FC_WEIGHT_DEMIBOLD};
            // Only a successful match is cached; a failure leaves no entry, so the next request
            // runs fontconfig again.
            lib.matches[{spec.face, bold}] = out;
            ok = true;
        }
        FcPatternDestroy(found);
    }
    FcLangSetDestroy(langs);
    FcPatternDestroy(pattern);
    return ok;
}

// CP932 code to a Unicode code point; 0 when the code is no character.
char32_t CodePoint(uint32_t code)
{
    static std::unordered_map<uint32_t, char32_t> cache;
    if (auto it = cache.find(code); it != cache.end()) return it->second;
    // The code splits into a lead (high byte) and a trail byte; for example 0x82A0 gives lead 0x82
    // and trail 0xA0.
    const uint8_t lead = static_cast<uint8_t>(code >> 8), trail = static_cast<uint8_t>(code);
    char in[2];
    size_t inLeft = 0;
    if (code > 0xFFFF) return 0;
    // A zero lead means a single-byte code, which is passed to iconv as one byte.
    if (lead == 0) {
        in[0] = static_cast<char>(trail);
        inLeft = 1;
    } else {
        // These are the CP932 ranges for double-byte lead and trail bytes; a pair outside them is
        // cached as 0 without calling iconv.
        const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        const bool trailOk = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
        if (!leadOk || !trailOk) return cache[code] = 0;
        in[0] = static_cast<char>(lead);
        in[1] = static_cast<char>(trail);
        inLeft = 2;
    }
    // The converter is opened once; if it cannot be opened, every code converts to 0, and that 0
    // is cached too.
    static iconv_t cd = iconv_open("UTF-32LE", "CP932");
    char32_t cp = 0;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        // Resetting the conversion state keeps state left by an earlier call from affecting this
        // one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        unsigned char out[4] = {};
        char* src = in;
        char* dst = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        // The conversion must fill all 4 output bytes, which is exactly one UTF-32 code unit; the
        // bytes are assembled little-endian to match UTF-32LE.
        if (iconv(cd, &src, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
            cp = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
    }
    return cache[code] = cp;
}

class FreeTypeFont final : public Font {
public:
    // Each font gets its own FT_Size on the shared face, so fonts of different sizes can share one
    // face. If FT_New_Size fails, size_ stays null and both Sized and GlyphOutline fail.
    FreeTypeFont(const FontSpec& spec, FT_Face face, bool embolden)
        : library_(LibPtr()), spec_(spec), face_(face), embolden_(embolden)
    {
        if (FT_New_Size(face_, &size_) != 0) size_ = nullptr;
    }
    ~FreeTypeFont() override
    {
        if (size_) FT_Done_Size(size_);
    }
    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    // Activates this font's size and then requests the nominal em height; a width of 0 lets
    // FreeType scale the width with the height.
    bool Sized()
    {
        if (!size_ || FT_Activate_Size(size_) != 0) return false;
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = EmHeight26();
        request.width = spec_.width > 0 ? static_cast<FT_Long>(spec_.width) * 64 : 0;
        return FT_Request_Size(face_, &request) == 0;
    }

    uint32_t GlyphOutline(uint32_t code, GlyphFormat format, GlyphMetrics& metrics, uint8_t* buffer,
                          uint32_t bufferSize) override
    {
        metrics = GlyphMetrics{};
        const char32_t cp = CodePoint(code);
        // The size is activated on every call because the face is shared and another font's size
        // may be active.
        if (cp == 0 || !size_ || FT_Activate_Size(size_) != 0) return 0;
        const FT_UInt index = FT_Get_Char_Index(face_, cp);
        // FT_LOAD_NO_BITMAP skips embedded bitmaps, so the slot holds an outline that the
        // emboldening and the rendering below can work on.
        if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return 0;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
        FT_Pos advance = slot->advance.x;
        if (embolden_) {
            // Simulated bold: one pixel wider, as the heavier face would be.
            FT_Outline_EmboldenXY(&slot->outline, 64, 0);
            // 64 in 26.6 fixed point is one pixel, so the pen advances by one extra pixel to match
            // the wider outline.
            advance += 64;
        }
        // Rounds the 26.6 advance to whole pixels; for example 1000 (15.625 px) gives (1000 + 32)
        // >> 6 = 16.
        metrics.cellIncX = static_cast<int16_t>((advance + 32) >> 6);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return 0;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return 0;
        metrics.blackBoxX = bm.width;
        metrics.blackBoxY = bm.rows;
        metrics.originX = slot->bitmap_left;
        metrics.originY = slot->bitmap_top;
        const uint32_t rowBytes = GlyphRowBytes(bm.width);
        const uint32_t size = rowBytes * bm.rows;
        // Acts as a size query: when buffer is null or too small, the byte count is returned
        // without writing anything, but metrics are already filled.
        if (!buffer || bufferSize < size) return size;
        const uint32_t levels = format == kGray2 ? 4 : 64;
        std::memset(buffer, 0, size);
        for (uint32_t y = 0; y < bm.rows; ++y) {
            const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            uint8_t* dst = buffer + static_cast<size_t>(y) * rowBytes;
            // Scales FreeType's 0..255 coverage to 0..levels with rounding; for example 255 gives
            // (255*64+127)/255 = 64 and 128 gives 8319/255 = 32.
            for (uint32_t x = 0; x < bm.width; ++x) dst[x] = static_cast<uint8_t>((src[x] * levels + 127) / 255);
        }
        return size;
    }

    const FontSpec& Spec() const override { return spec_; }

private:
    // The em height in 26.6 pixels: a cell height is scaled by the em over
    // the Windows ascent plus descent.
    FT_Long EmHeight26() const
    {
        const int64_t h = spec_.height == 0 ? kDefaultHeight : spec_.height;
        // A negative height is the em in pixels itself; for example -12 gives 768 in 26.6.
        if (h < 0) return static_cast<FT_Long>(-h * 64);
        int64_t cell = 0;
        // The OS/2 table's Windows ascent plus descent is preferred; a version of 0xFFFF marks the
        // table as absent, and the hhea ascender and descender and then the em are the fallbacks.
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
            cell = static_cast<int64_t>(os2->usWinAscent) + os2->usWinDescent;
        if (cell <= 0) cell = static_cast<int64_t>(face_->ascender) - face_->descender;
        if (cell <= 0) cell = face_->units_per_EM;
        // Rounded division; for example height 16, units_per_EM 2048 and a cell of 2300 give
        // (16*64*2048 + 1150)/2300 = 912, an em of 14.25 px.
        return static_cast<FT_Long>((h * 64 * face_->units_per_EM + cell / 2) / cell);
    }

    std::shared_ptr<Library> library_;
    FontSpec spec_;
    FT_Face face_;
    FT_Size size_ = nullptr;
    bool embolden_;
};

} // namespace

std::unique_ptr<Font> CreateFont(const FontSpec& spec)
{
    Match match;
    if (!FindFontFile(spec, match)) return nullptr;
    FT_Face face = Lib().Face(match.file);
    if (!face) return nullptr;
    auto font = std::make_unique<FreeTypeFont>(spec, face, match.embolden);
    // A font whose size cannot be set is discarded, and the caller gets null.
    if (!font->Sized()) return nullptr;
    return font;
}

// The matches cache is kept, but FindFontFile checks fontFile first, so the cache is bypassed
// while a path is set.
void UseFontFile(const std::string& path) { Lib().fontFile = path; }

} // namespace plat::fonts
