// Text: the font a record describes, found among the toolkit's fonts, its
// characters placed as the platform places them (the reference point and
// the alignment, the escapement, each character's advance) and drawn in the
// text colour, over the background where the mode or the options say so.
//
// Glyphs are drawn at their size in the picture's pixels, turned and
// stretched by a transform; a glyph far larger than the picture is drawn as
// an outline cut to it, and a glyph wholly outside it is not drawn.
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"
#include "platform/image/metafile/Geometry.h"
#include "platform/sys/Cp932.h"

namespace image::metafile {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The converter's name of the code page narrow text of a character set is
// written in. The default set, and the machine's own (OEM), are those of
// the machines the games were made for: CP932.
const char* CodePageOf(uint8_t charSet)
{
    switch (charSet) {
    case 0: return "CP1252";
    case 77: return "MACINTOSH";
    case 129: return "CP949";
    case 130: return "JOHAB";
    case 134: return "GBK";
    case 136: return "BIG5";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return "CP932";
    }
}

// Whether a byte begins a character of two in the code page.
bool LeadByte(const char* codePage, uint8_t b)
{
    const std::string_view cp = codePage;
    if (cp == "CP932") return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (cp == "CP949" || cp == "GBK" || cp == "BIG5") return b >= 0x81 && b <= 0xFE;
    if (cp == "JOHAB") return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    return false;
}

// The family the toolkit is asked for where the record names none.
void ChooseFamily(QFont& font, const Font& f)
{
    QString face = QString::fromStdU16String(f.face);
    const qsizetype nought = face.indexOf(QChar(0));
    if (nought >= 0) face.truncate(nought);
    const uint8_t family = f.pitchAndFamily & 0xF0;
    const bool fixed = (f.pitchAndFamily & 3) == 1 || family == 0x30;
    const QFont::StyleHint hint = fixed ? QFont::Monospace
                                  : family == 0x10 ? QFont::Serif
                                  : family == 0x40 ? QFont::Cursive
                                  : family == 0x50 ? QFont::Decorative
                                                   : QFont::SansSerif;
    font.setStyleHint(hint);
    if (face.isEmpty()) face = fixed ? QStringLiteral("Monospace") : hint == QFont::Serif ? QStringLiteral("Serif") : QStringLiteral("Sans Serif");
    font.setFamilies({face});
}

double Length(QPointF v) { return std::hypot(v.x(), v.y()); }

} // namespace

QPainterPath GdiDevice::GlyphOutlines::Of(const QFont& font, const QString& glyph)
{
    std::pair<QFont, QString> key(font, glyph);
    if (const auto found = held_.constFind(key); found != held_.cend()) return *found;
    QPainterPath outline;
    outline.addText(0, 0, font, glyph);
    const auto elements = static_cast<size_t>(outline.elementCount());
    if (held_.size() < kMaxHeldOutlines && elements <= kMaxHeldOutlineElements - elements_) {
        held_.insert(std::move(key), outline);
        elements_ += elements;
    }
    return outline;
}

std::u16string FaceName(const std::string& bytes, uint8_t charSet)
{
    const char* codePage = CodePageOf(charSet);
    const std::string utf8 = charSet == SYMBOL_CHARSET ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toStdString()
                             : std::string_view(codePage) == "CP932" ? Cp932ToUtf8(bytes)
                                                                : CodePageToUtf8(bytes, codePage);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

void GdiDevice::TextOutWide(const Text& text, const std::u16string& chars)
{
    // A character of two units (a surrogate pair) takes both advances.
    std::vector<size_t> units;
    for (size_t i = 0; i < chars.size();) {
        const bool pair = chars[i] >= 0xD800 && chars[i] < 0xDC00 && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 &&
                          chars[i + 1] < 0xE000;
        units.push_back(pair ? 2 : 1);
        i += units.back();
    }
    std::u16string mended = chars;
    for (size_t i = 0, c = 0; c < units.size(); i += units[c++])
        if (units[c] == 1 && mended[i] >= 0xD800 && mended[i] < 0xE000) mended[i] = 0xFFFD;
    // The advances come one a unit; the drawing takes one a character.
    const size_t step = (text.options & ETO_PDY) ? 2 : 1;
    std::vector<double> dx;
    if (text.dx.size() >= chars.size() * step) {
        for (size_t i = 0, c = 0; c < units.size(); i += units[c++])
            for (size_t k = 0; k < step; ++k) {
                double sum = 0;
                for (size_t u = 0; u < units[c]; ++u) sum += text.dx[(i + u) * step + k];
                dx.push_back(sum);
            }
    }
    DrawText(text, mended, units, dx);
}

void GdiDevice::TextOutNarrow(const Text& text, const std::string& bytes)
{
    const uint8_t charSet = state_->font.charSet;
    std::u16string chars;
    std::vector<size_t> units;
    std::vector<double> dx;
    const size_t step = (text.options & ETO_PDY) ? 2 : 1;
    const bool hasDx = text.dx.size() >= bytes.size() * step;
    const char* codePage = CodePageOf(charSet);
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        const size_t n = (i + 1 < bytes.size() && LeadByte(codePage, b)) ? 2 : 1;
        std::u16string c;
        if (charSet == SYMBOL_CHARSET) {
            c = std::u16string(1, char16_t(b));
        } else {
            const std::string_view one(bytes.data() + i, n);
            const std::string utf8 = std::string_view(codePage) == "CP932" ? Cp932ToUtf8(one) : CodePageToUtf8(one, codePage);
            c = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
            if (c.empty()) c.assign(1, u'\uFFFD');
        }
        chars += c;
        units.push_back(c.size());
        if (hasDx) {
            // The bytes' advances add up to the character's.
            double x = 0, y = 0;
            for (size_t k = 0; k < n; ++k) {
                x += text.dx[(i + k) * step];
                if (step == 2) y += text.dx[(i + k) * step + 1];
            }
            dx.push_back(x);
            if (step == 2) dx.push_back(y);
        }
        i += n;
    }
    DrawText(text, chars, units, dx);
}

void GdiDevice::DrawText(const Text& text, const std::u16string& chars, const std::vector<size_t>& unitsOfChars,
                         const std::vector<double>& advances)
{
    const State& s = *state_;
    const QTransform t = Transform();
    const bool fromPosition = s.textAlign & TA_UPDATECP;
    const Point reference = fromPosition ? s.position : text.reference;
    const QPointF origin = ToPictureRounded(reference);

    // The rectangle of the options, in the picture's pixels.
    std::optional<QRegion> rect;
    if (text.rect) {
        const auto& r = *text.rect;
        Figure f;
        for (const QPointF& p : {QPointF(r[0], r[1]), QPointF(r[2], r[1]), QPointF(r[2], r[3]), QPointF(r[0], r[3])}) {
            const QPointF q = t.map(p);
            f.points.emplace_back(RoundHalfAway(q.x()), RoundHalfAway(q.y()));
        }
        f.closed = true;
        rect = RegionOfFigures({f}, Qt::OddEvenFill, QRect(0, 0, width_, height_));
    }
    if ((text.options & ETO_OPAQUE) && rect && !path_->open) {
        Brush background;
        background.colour = s.background;
        FillRegion(*rect, background);
    }
    if (chars.empty() || (text.options & ETO_GLYPH_INDEX) || !ApplicationForText()) return;

    // How the font's space, a pixel at its size, comes to the picture. With
    // no world transform text stands upright and keeps its proportions
    // whatever the mapping's scales, as the platform's compatible drawing
    // has it; the reference device's mapping onto the picture, and a world
    // transform, shape it as they shape the rest.
    const Font& f = s.font;
    const double sx = s.viewportW / s.windowW, sy = s.viewportH / s.windowH;
    QTransform m;  // logical units to the picture, for the font's size
    if (s.world.isIdentity()) {
        m = QTransform(std::fabs(sy), 0, 0, std::fabs(sy), 0, 0) * QTransform(playback_.m11(), playback_.m12(), playback_.m21(), playback_.m22(), 0, 0);
    } else {
        const QTransform lin(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
        m = QTransform(sx < 0 ? -1 : 1, 0, 0, sy < 0 ? -1 : 1, 0, 0) * lin;
    }
    const double perLogical = Length(m.map(QPointF(0, 1)));  // pixels of the font's height a logical unit
    if (!(perLogical > 0) || !std::isfinite(perLogical)) return;
    const QTransform g(m.m11() / perLogical, m.m12() / perLogical, m.m21() / perLogical, m.m22() / perLogical, 0, 0);

    QFont font;
    ChooseFamily(font, f);
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setKerning(false);
    if (f.quality == 3) font.setStyleStrategy(QFont::NoAntialias);
    // A negative height is the characters' own, a positive one their cell's
    // (ascent and descent); nought the platform's default.
    double em = 0;
    if (f.height < 0) {
        em = -double(f.height) * perLogical;
    } else {
        const double cell = f.height == 0 ? 16 * Length(QPointF(playback_.m21(), playback_.m22())) : f.height * perLogical;
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cellOf100 = metrics.ascent() + metrics.descent();
        em = cellOf100 > 0 ? cell * 100 / cellOf100 : cell;
    }
    if (!(em >= 0.5) || !std::isfinite(em)) return;
    // The average character's width, for a font that asks for another, as
    // a stretch of the glyphs across.
    const double xPerLogical = Length(t.map(QPointF(1, 0)) - t.map(QPointF(0, 0)));
    const double gx = std::max(Length(g.map(QPointF(1, 0))), 1e-9);
    double stretch = 1;
    if (f.width != 0) {
        QFont probe = font;
        probe.setPixelSize(100);
        const double average = QFontMetricsF(probe).averageCharWidth() * em / 100;
        if (average > 0) stretch = std::fabs(double(f.width)) * xPerLogical / gx / average;
    }
    if (!std::isfinite(stretch) || stretch <= 1e-6 || stretch >= 1e6) return;
    // The baseline's direction: the escapement turns it counterclockwise.
    const double angle = f.escapement / 10.0 * kPi / 180;
    const QTransform turn(std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 0, 0);
    const QTransform d = turn * g;  // the font's space to the picture

    // The toolkit's glyph rasteriser fails on glyphs turned, squashed or
    // made tiny in ways a file can ask for, and then reads a bitmap it
    // never made; so its bitmaps are used only for glyphs that stand
    // upright, at most twice as long one way as the other, of two pixels or
    // more either way and no larger than the picture. Every other glyph is
    // drawn from its outline, taken at a moderate size and cut to the
    // picture, which needs no rasteriser of the font's. How far and how
    // small is told by the longest and shortest stretch of the glyph's
    // square.
    const QTransform shape = QTransform(stretch, 0, 0, 1, 0, 0) * d;
    const double sum = shape.m11() * shape.m11() + shape.m12() * shape.m12() + shape.m21() * shape.m21() + shape.m22() * shape.m22();
    const double area = std::fabs(shape.m11() * shape.m22() - shape.m12() * shape.m21());
    const double spread = std::sqrt(std::max(0.0, sum * sum - 4 * area * area));
    const double longest = std::sqrt((sum + spread) / 2), shortest = area / std::max(longest, 1e-300);
    if (!std::isfinite(longest) || !(shortest > 0)) return;
    const bool upright = shape.m12() == 0 && shape.m21() == 0 && shape.m11() > 0 && shape.m22() > 0;
    const double mostGlyph = 2.0 * std::max(width_, height_) + 64;
    const bool outlines =
        path_->open || !upright || longest / shortest > 2 || em * shortest < 2 || em < 2 || em * longest > mostGlyph;
    const double drawnEm = outlines ? 256 : em;
    font.setPixelSize(static_cast<int>(std::max(1.0, std::round(drawnEm))));
    const double toEm = outlines ? em / 256 : em / std::max(1.0, std::round(drawnEm));
    const QFontMetricsF metrics(font);

    // Advances along the baseline, in the font's pixels.
    const bool pdy = text.options & ETO_PDY;
    const size_t step = pdy ? 2 : 1;
    const bool given = advances.size() >= unitsOfChars.size() * step;
    const double perAdvance = xPerLogical / gx;
    std::vector<QPointF> at;  // each character's origin along the line
    std::vector<QString> glyphs;
    QPointF pen(0, 0);
    size_t unit = 0;
    for (size_t c = 0; c < unitsOfChars.size(); ++c) {
        const QString glyph = QString::fromUtf16(chars.data() + unit, static_cast<qsizetype>(unitsOfChars[c]));
        unit += unitsOfChars[c];
        at.push_back(pen);
        glyphs.push_back(glyph);
        if (given) {
            const double ax = advances[c * step] * perAdvance;
            const double ay = pdy ? -advances[c * step + 1] * perAdvance : 0;
            pen += QPointF(ax, ay);
        } else {
            double a = metrics.horizontalAdvance(glyph) * toEm * stretch + s.charExtra * perAdvance;
            if (glyph == QStringLiteral(" ") && s.justifyBreaks > 0) a += s.justifyExtra / s.justifyBreaks * perAdvance;
            pen.rx() += a;
        }
    }
    const double total = pen.x();
    const double ascent = metrics.ascent() * toEm, descent = metrics.descent() * toEm;
    double shiftX = 0, shiftY = 0;
    const uint32_t horizontal = s.textAlign & TA_HORIZONTAL, vertical = s.textAlign & TA_VERTICAL;
    if (horizontal == TA_CENTER) shiftX = -total / 2;
    else if (horizontal == TA_RIGHT) shiftX = -total;
    if (vertical == 0) shiftY = ascent;
    else if (vertical == TA_BOTTOM) shiftY = -descent;
    const auto toPicture = [&](QPointF p) { return origin + d.map(p + QPointF(shiftX, shiftY)); };

    if (fromPosition && horizontal != TA_CENTER) {
        // The position moves along the line to the text's other end; the
        // alignment's shift down to the baseline is the drawing's alone, so
        // that the pieces of one line stay on it.
        const QPointF end = origin + d.map(QPointF(horizontal == TA_RIGHT ? -total : total, 0));
        const QPointF back = t.inverted().map(end);
        state_->position = {back.x(), back.y()};
    }

    if (path_->open) {
        // The glyphs' outlines join the path as closed figures.
        for (size_t c = 0; c < glyphs.size(); ++c) {
            const QPainterPath glyph = glyphOutlines_->Of(font, glyphs[c]);
            const QPointF o = toPicture(at[c]);
            const QTransform place = QTransform(toEm * stretch, 0, 0, toEm, 0, 0) * d * QTransform::fromTranslate(o.x(), o.y());
            std::vector<Figure> figures;
            for (const QPolygonF& polygon : place.map(glyph).toSubpathPolygons())
                figures.push_back(Figure{std::vector<QPointF>(polygon.begin(), polygon.end()), true});
            Emit(std::move(figures), false, false);
        }
        return;
    }

    // The characters' cells, and as far past them as a glyph may reach:
    // what the painter may touch. A glyph reaches past its cell by about
    // its size, in the picture's pixels as far as the glyph is stretched
    // there: by its width, and along the longest stretch of the mapping,
    // which may draw it many times longer one way than the other.
    const Figure cells{{toPicture({0, -ascent}), toPicture({total, -ascent}), toPicture({total, descent}), toPicture({0, descent})}, true};
    const double reach = std::max(ascent + descent, em) * std::max({1.0, stretch, longest});
    const QRectF picture(0, 0, width_, height_);
    double left = cells.points[0].x(), right = left, top = cells.points[0].y(), bottom = top;
    const auto take = [&](QPointF q) {
        left = std::min(left, q.x());
        right = std::max(right, q.x());
        top = std::min(top, q.y());
        bottom = std::max(bottom, q.y());
    };
    for (const QPointF& corner : cells.points) take(corner);
    // Advances across the line may carry a glyph off it.
    for (const QPointF& origin : at) take(toPicture(origin));
    const QRectF box = std::isfinite(reach)
                           ? QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-reach, -reach, reach, reach) & picture
                           : picture;
    const std::optional<QRegion> within = (text.options & ETO_CLIPPED) ? rect : std::nullopt;

    // The background behind the characters' cells.
    if (s.bkMode == OPAQUE && !(text.options & ETO_OPAQUE)) {
        // Advances may carry the box far past the picture.
        const std::vector<QPointF> cut = CutPolygon(cells.points, reach_);
        QPainterPath area;
        if (cut.size() >= 3) area.addPolygon(QPolygonF(QList<QPointF>(cut.begin(), cut.end())));
        Painting p(*this, area.boundingRect(), false, within);
        p->fillPath(area, Colour(s.background));
    }

    Painting p(*this, box, false, within);
    // A font that asks for no smoothing gets none, from its bitmaps or its
    // outlines.
    p->setRenderHint(QPainter::Antialiasing, f.quality != 3);
    p->setRenderHint(QPainter::TextAntialiasing, f.quality != 3);
    p->setFont(font);
    p->setPen(Colour(s.text));
    for (size_t c = 0; c < glyphs.size(); ++c) {
        const QPointF o = toPicture(at[c]);
        const double advance = c + 1 < at.size() ? Length(at[c + 1] - at[c]) : total - at[c].x();
        const double span = reach + std::fabs(advance) * std::max(1.0, Length(d.map(QPointF(1, 0))));
        if (!picture.adjusted(-span, -span, span, span).contains(o)) continue;
        const QTransform place = QTransform(toEm * stretch, 0, 0, toEm, 0, 0) * d * QTransform::fromTranslate(o.x(), o.y());
        if (!outlines) {
            p->setTransform(place);
            p->drawText(QPointF(0, 0), glyphs[c]);
            continue;
        }
        const QPainterPath glyph = glyphOutlines_->Of(font, glyphs[c]);
        QPainterPath cut;
        cut.setFillRule(Qt::WindingFill);
        for (const QPolygonF& polygon : place.map(glyph).toSubpathPolygons()) {
            const std::vector<QPointF> part = CutPolygon(std::vector<QPointF>(polygon.begin(), polygon.end()), reach_);
            if (part.size() >= 3) cut.addPolygon(QPolygonF(QList<QPointF>(part.begin(), part.end())));
        }
        p->resetTransform();
        p->fillPath(cut, Colour(s.text));
    }
    p->resetTransform();
    p->setRenderHint(QPainter::Antialiasing, false);
}

} // namespace image::metafile
