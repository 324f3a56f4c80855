#pragma once
// The drawing state a metafile's records speak of, as the platform's drawing
// keeps it: colours, pens, brushes, fonts and palettes as the records create
// them, the numbers the records use for modes and operations, and the
// bounds that hold what one file may make the player keep.

#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/image/Metafiles.h"
#include "platform/image/metafile/Dib.h"

namespace image::metafile {

// 0x00BBGGRR; a top byte of 1 names a palette entry by the low 16 bits, 2 a
// colour matched in the palette (taken as the colour itself).
using ColorRef = uint32_t;

// What one file may make the player hold; past a bound the record that
// would pass it is left out (the bounds that refuse the picture instead are
// the drawing program's, in Metafiles.h, and the points of shapes and of
// the path below).
inline constexpr size_t kMaxSavedStates = 4096;        // the save and restore stack
inline constexpr size_t kMaxPathPoints = kMaxShapePoints;     // points of the path being built
inline constexpr size_t kMaxPolygonPoints = kMaxShapePoints;  // points of one shape
inline constexpr size_t kMaxPaletteEntries = 1024;
inline constexpr size_t kMaxDashes = 16;               // entries of a pen's own dash style
// Curves are drawn as lines of at most a quarter of a pixel's error, up to
// this many for one ellipse or Bézier.
inline constexpr int kMaxCurveSegments = 4096;

// Mapping modes.
enum : int { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
// Background modes, fill modes, arc directions, stretch modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };
enum : int { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
// The binary raster operations of pens and brushes, 1 (black) to 16 (white).
enum : int { R2_BLACK = 1, R2_NOP = 11, R2_COPYPEN = 13, R2_WHITE = 16 };
// Region combinations.
enum : int { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

// Text alignment and output options.
enum : uint32_t {
    TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_HORIZONTAL = 6, TA_BOTTOM = 8, TA_BASELINE = 24, TA_VERTICAL = 24
};
enum : uint32_t { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4, ETO_GLYPH_INDEX = 0x10, ETO_PDY = 0x2000 };

// Pen styles and the bits of an extended pen.
enum : uint32_t {
    PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE,
    PS_STYLE_MASK = 0xF,
    PS_ENDCAP_ROUND = 0, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00,
    PS_JOIN_ROUND = 0, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
    PS_GEOMETRIC = 0x10000
};
// Brush styles and hatches.
enum : uint32_t { BS_SOLID = 0, BS_NULL, BS_HATCHED, BS_PATTERN, BS_INDEXED, BS_DIBPATTERN, BS_DIBPATTERNPT };
enum : uint32_t { HS_HORIZONTAL = 0, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };

// Font character sets the player reads narrow text by.
enum : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, SHIFTJIS_CHARSET = 128 };

// Stock objects, by the numbers EMF records give them.
enum : uint32_t {
    WHITE_BRUSH = 0, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN,
    OEM_FIXED_FONT = 10, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_PALETTE,
    SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT, DC_BRUSH, DC_PEN
};

struct Pen {
    uint32_t style = PS_SOLID;  // with the end cap, join and geometric bits of an extended pen
    double width = 0;           // in logical units; cosmetic pens are one pixel whatever it says
    ColorRef colour = 0;
    bool extended = false;      // made by an extended pen record, whose cosmetic pens are one pixel
    uint32_t brushStyle = BS_SOLID;
    uint32_t hatch = 0;
    std::vector<double> dashes;  // a user style's entries
};

struct Brush {
    uint32_t style = BS_SOLID;
    ColorRef colour = 0xFFFFFF;
    uint32_t hatch = 0;
    // A pattern brush's bitmap. A monochrome pattern whose colours come from
    // the drawing state (text colour for 0 bits, background for 1) marks
    // dcColours.
    std::shared_ptr<const Dib> pattern;
    bool dcColours = false;
};

struct Font {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charSet = 0, outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    std::u16string face;
};

struct Palette {
    std::vector<ColorRef> entries;
};

// A font's eight bytes of styles, as both formats give them after its
// numbers: italic, underline, strike-out, character set, the three
// precisions and qualities, pitch and family.
inline void ReadFontStyles(Font& font, const uint8_t* b)
{
    font.italic = b[0];
    font.underline = b[1];
    font.strikeOut = b[2];
    font.charSet = b[3];
    font.outPrecision = b[4];
    font.clipPrecision = b[5];
    font.quality = b[6];
    font.pitchAndFamily = b[7];
}

// A palette entry: red, green, blue, then flags of no use here.
inline ColorRef PaletteEntry(const uint8_t* e) { return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16; }

// A brush as a logical brush record gives it. Pattern styles come by records
// of their own, with their bitmaps: here they are solid.
inline Brush LogicalBrush(uint32_t style, ColorRef colour, uint32_t hatch)
{
    Brush brush;
    brush.style = style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID;
    brush.colour = colour;
    brush.hatch = hatch;
    return brush;
}

// A pattern brush of a bitmap; a bitmap that could not be read makes a
// black brush.
inline Brush PatternBrush(std::shared_ptr<const Dib> pattern, bool dcColours)
{
    Brush brush;
    if (!pattern) {
        brush.colour = 0;
        return brush;
    }
    brush.style = BS_DIBPATTERNPT;
    brush.pattern = std::move(pattern);
    brush.dcColours = dcColours;
    return brush;
}

// A region of a WMF, in logical units: its rectangles, each left, top,
// right, bottom with the right and bottom outside.
struct LogicalRegion {
    std::vector<QRect> rects;  // as QRect::setCoords(left, top, right - 1, bottom - 1)
    bool pastBound = false;    // more rectangles than kMaxRegionRects, which are not kept
};

// What a slot of the object table holds. Palettes are shared: a record that
// changes a palette's entries changes the palette selected too.
using Object = std::variant<std::monostate, Pen, Brush, Font, std::shared_ptr<Palette>, LogicalRegion>;

// A point in logical units.
struct Point {
    double x = 0, y = 0;
};

// A part of a shape or path in device pixels: a run of points, closed or
// not.
struct Figure {
    std::vector<QPointF> points;
    bool closed = false;
};

// The six numbers of a world transform: x' = x m11 + y m21 + dx, y' = x m12
// + y m22 + dy.
struct Xform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

} // namespace image::metafile
