// Placeable WMF pictures played onto the device context, record by record.
//
// A record is its size in 16-bit words, its function and its parameters,
// most of them in the reverse order of the drawing call's arguments (y
// before x, bottom before top). Each record is read within its own words: a
// record too short for what its function reads is left out, and so is one
// that names an object the table does not hold. Objects take the lowest
// empty slot of a table of the size the header gives.
#include <algorithm>
#include <cstring>

#include "platform/image/Metafiles.h"
#include "platform/image/ReaderBytes.h"
#include "platform/image/metafile/Dib.h"
#include "platform/image/metafile/Drawing.h"
#include "platform/image/metafile/GdiDevice.h"

namespace image::metafile {
namespace {

using reader::Le16;
using reader::Le32;

// A record's parameters: 16-bit words from the record's seventh byte.
class Params {
public:
    Params(const uint8_t* p, size_t words) : p_(p), words_(words) {}
    size_t Words() const { return words_; }
    size_t Bytes() const { return words_ * 2; }
    const uint8_t* At(size_t word) const { return p_ + word * 2; }
    int16_t S(size_t i) const { return static_cast<int16_t>(Le16(p_ + 2 * i)); }
    uint16_t U(size_t i) const { return static_cast<uint16_t>(Le16(p_ + 2 * i)); }
    uint32_t U32(size_t i) const { return Le32(p_ + 2 * i); }

private:
    const uint8_t* p_;
    size_t words_;
};

constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;

class WmfPlayer {
public:
    WmfPlayer(GdiDevice& device) : dc_(device) {}
    void Play(WmfRecord function, const Params& p);
    // False once a count a record gives passed its words: the file is
    // unsound, and the picture is refused.
    bool Sound() const { return sound_; }

private:
    bool Need(bool ok)
    {
        sound_ = sound_ && ok;
        return ok;
    }
    std::vector<Point> Points(const Params& p, size_t at, size_t count) const
    {
        std::vector<Point> points(count);
        for (size_t i = 0; i < count; ++i) points[i] = {double(p.S(at + 2 * i)), double(p.S(at + 2 * i + 1))};
        return points;
    }
    void Text(const Params& p, bool extended);
    void Blit(WmfRecord function, const Params& p);
    void CreateRegion(const Params& p);
    const Brush* BrushAt(uint16_t index) const
    {
        const Object* o = dc_.Objects().At(index);
        return o ? std::get_if<Brush>(o) : nullptr;
    }
    const LogicalRegion* RegionAt(uint16_t index) const
    {
        const Object* o = dc_.Objects().At(index);
        return o ? std::get_if<LogicalRegion>(o) : nullptr;
    }
    std::shared_ptr<Palette> SelectedPalette();

    GdiDevice& dc_;
    bool sound_ = true;
    // The palette selected, as the table holds it, for the records that
    // change it in place.
    int32_t selectedPalette_ = -1;
};

std::shared_ptr<Palette> WmfPlayer::SelectedPalette()
{
    if (selectedPalette_ < 0) return nullptr;
    Object* o = dc_.Objects().At(static_cast<uint32_t>(selectedPalette_));
    auto* palette = o ? std::get_if<std::shared_ptr<Palette>>(o) : nullptr;
    return palette ? *palette : nullptr;
}

void WmfPlayer::Play(WmfRecord function, const Params& p)
{
    using enum WmfRecord;
    const size_t n = p.Words();
    switch (function) {
    // The drawing state.
    case META_SAVEDC: dc_.SaveDC(); break;
    case META_RESTOREDC: if (n >= 1) dc_.RestoreDC(p.S(0)); break;
    case META_SETBKMODE: if (n >= 1) dc_.SetBkMode(p.U(0)); break;
    case META_SETMAPMODE: if (n >= 1) dc_.SetMapMode(p.U(0)); break;
    case META_SETROP2: if (n >= 1) dc_.SetRop2(p.U(0)); break;
    case META_SETPOLYFILLMODE: if (n >= 1) dc_.SetPolyFillMode(p.U(0)); break;
    case META_SETSTRETCHBLTMODE: if (n >= 1) dc_.SetStretchBltMode(p.U(0)); break;
    case META_SETTEXTCHAREXTRA: if (n >= 1) dc_.SetTextCharExtra(p.S(0)); break;
    case META_SETBKCOLOR: if (n >= 2) dc_.SetBkColor(p.U32(0)); break;
    case META_SETTEXTCOLOR: if (n >= 2) dc_.SetTextColor(p.U32(0)); break;
    case META_SETTEXTJUSTIFICATION: if (n >= 2) dc_.SetTextJustification(p.S(1), p.U(0)); break;
    case META_SETWINDOWORG: if (n >= 2) dc_.SetWindowOrg(p.S(1), p.S(0)); break;
    case META_SETWINDOWEXT: if (n >= 2) dc_.SetWindowExt(p.S(1), p.S(0)); break;
    case META_SETVIEWPORTORG: if (n >= 2) dc_.SetViewportOrg(p.S(1), p.S(0)); break;
    case META_SETVIEWPORTEXT: if (n >= 2) dc_.SetViewportExt(p.S(1), p.S(0)); break;
    case META_OFFSETWINDOWORG: if (n >= 2) dc_.OffsetWindowOrg(p.S(1), p.S(0)); break;
    case META_OFFSETVIEWPORTORG: if (n >= 2) dc_.OffsetViewportOrg(p.S(1), p.S(0)); break;
    case META_SCALEWINDOWEXT: if (n >= 4) dc_.ScaleWindowExt(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_SCALEVIEWPORTEXT: if (n >= 4) dc_.ScaleViewportExt(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_SETTEXTALIGN: if (n >= 1) dc_.SetTextAlign(p.U(0)); break;
    case META_SETLAYOUT: if (n >= 2) dc_.SetLayout(p.U32(0)); break;

    // Lines and shapes.
    case META_LINETO: if (n >= 2) dc_.LineTo({double(p.S(1)), double(p.S(0))}); break;
    case META_MOVETO: if (n >= 2) dc_.MoveTo({double(p.S(1)), double(p.S(0))}); break;
    case META_ELLIPSE: if (n >= 4) dc_.Ellipse(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_RECTANGLE: if (n >= 4) dc_.Rectangle(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_ROUNDRECT: if (n >= 6) dc_.RoundRect(p.S(5), p.S(4), p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (n < 8) break;
        const Point start{double(p.S(3)), double(p.S(2))}, end{double(p.S(1)), double(p.S(0))};
        if (function == META_ARC) dc_.Arc(p.S(7), p.S(6), p.S(5), p.S(4), start, end);
        else if (function == META_PIE) dc_.Pie(p.S(7), p.S(6), p.S(5), p.S(4), start, end);
        else dc_.Chord(p.S(7), p.S(6), p.S(5), p.S(4), start, end);
        break;
    }
    case META_SETPIXEL: if (n >= 4) dc_.SetPixel({double(p.S(3)), double(p.S(2))}, p.U32(0)); break;
    case META_FLOODFILL: if (n >= 4) dc_.FloodFill({double(p.S(3)), double(p.S(2))}, p.U32(0), false); break;
    case META_EXTFLOODFILL: if (n >= 5) dc_.FloodFill({double(p.S(4)), double(p.S(3))}, p.U32(1), p.U(0) == 1); break;
    case META_POLYGON:
    case META_POLYLINE: {
        if (n < 1) break;
        const int16_t count = p.S(0);
        if (!Need(count >= 0 && size_t(count) * 2 <= n - 1)) break;
        if (function == META_POLYGON) dc_.Polygon(Points(p, 1, count));
        else dc_.Polyline(Points(p, 1, count));
        break;
    }
    case META_POLYPOLYGON: {
        if (n < 1) break;
        const size_t polygons = p.U(0);
        if (!Need(polygons <= n - 1)) break;
        size_t at = 1 + polygons, total = 0;
        std::vector<std::vector<Point>> all;
        for (size_t i = 0; i < polygons; ++i) total += p.U(1 + i);
        if (!Need(total * 2 <= n - at)) break;
        for (size_t i = 0; i < polygons; ++i) {
            const size_t count = p.U(1 + i);
            all.push_back(Points(p, at, count));
            at += 2 * count;
        }
        dc_.PolyPolygon(all);
        break;
    }

    // Clipping and regions.
    case META_OFFSETCLIPRGN: if (n >= 2) dc_.OffsetClipRgn(p.S(1), p.S(0)); break;
    case META_EXCLUDECLIPRECT: if (n >= 4) dc_.ExcludeClipRect(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_INTERSECTCLIPRECT: if (n >= 4) dc_.IntersectClipRect(p.S(3), p.S(2), p.S(1), p.S(0)); break;
    case META_SELECTCLIPREGION:
        if (n >= 1) {
            if (const LogicalRegion* r = RegionAt(p.U(0))) {
                if (const std::optional<QRegion> clip = dc_.PictureRegion(*r)) dc_.SelectClipRegion(*clip, RGN_COPY);
                else dc_.ClipRegionPastBound();
            }
        }
        break;
    case META_FILLREGION:
        if (n >= 2) {
            const LogicalRegion* r = RegionAt(p.U(0));
            const Brush* b = BrushAt(p.U(1));
            if (const std::optional<QRegion> q = r && b ? dc_.PictureRegion(*r) : std::nullopt) dc_.FillRegion(*q, *b);
        }
        break;
    case META_FRAMEREGION:
        if (n >= 4) {
            const LogicalRegion* r = RegionAt(p.U(0));
            const Brush* b = BrushAt(p.U(1));
            if (const std::optional<QRegion> q = r && b ? dc_.PictureRegion(*r) : std::nullopt)
                dc_.FrameRegion(*q, *b, p.S(3), p.S(2));
        }
        break;
    case META_INVERTREGION:
        if (n >= 1) {
            const LogicalRegion* r = RegionAt(p.U(0));
            if (const std::optional<QRegion> q = r ? dc_.PictureRegion(*r) : std::nullopt) dc_.InvertRegion(*q);
        }
        break;
    case META_PAINTREGION:
        if (n >= 1) {
            const LogicalRegion* r = RegionAt(p.U(0));
            if (const std::optional<QRegion> q = r ? dc_.PictureRegion(*r) : std::nullopt) dc_.PaintRegion(*q);
        }
        break;
    case META_CREATEREGION: CreateRegion(p); break;

    // Objects.
    case META_CREATEPENINDIRECT: {
        if (n < 5) break;
        Pen pen;
        pen.style = p.U(0);
        pen.width = p.S(1);
        pen.colour = p.U32(3);
        dc_.Objects().AddToFirstEmpty(pen);
        break;
    }
    case META_CREATEBRUSHINDIRECT:
        if (n >= 4) dc_.Objects().AddToFirstEmpty(LogicalBrush(p.U(0), p.U32(1), p.U(3)));
        break;
    case META_DIBCREATEPATTERNBRUSH: {
        // A monochrome pattern of the old kind takes the drawing's colours.
        if (n < 2) break;
        Dib dib;
        std::shared_ptr<const Dib> held;
        const ColourUse use = p.U(1) == 1 ? ColourUse::Palette : ColourUse::Rgb;
        if (ReadPackedDib(p.At(2), p.Bytes() - 4, use, dc_.PaletteColours(), dib) && !(held = dc_.HoldBitmap(std::move(dib))))
            break;
        const bool monochrome = held && held->monochrome;
        dc_.Objects().AddToFirstEmpty(PatternBrush(std::move(held), p.U(0) == BS_PATTERN && monochrome));
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        // A Bitmap16's fields, then eighteen bytes of no use, then its bits.
        Dib dib;
        std::shared_ptr<const Dib> held;
        if (p.Bytes() >= 32) {
            std::vector<uint8_t> bitmap(p.At(0), p.At(0) + 14);
            bitmap.insert(bitmap.end(), p.At(0) + 32, p.At(0) + p.Bytes());
            if (ReadBitmap16(bitmap.data(), bitmap.size(), dib) && !(held = dc_.HoldBitmap(std::move(dib)))) break;
        }
        const bool monochrome = held && held->monochrome;
        dc_.Objects().AddToFirstEmpty(PatternBrush(std::move(held), monochrome));
        break;
    }
    case META_CREATEFONTINDIRECT: {
        if (n < 9) break;
        Font font;
        font.height = p.S(0);
        font.width = p.S(1);
        font.escapement = p.S(2);
        font.orientation = p.S(3);
        font.weight = p.S(4);
        ReadFontStyles(font, p.At(5));
        // The face name: narrow characters up to a nought, in the font's
        // own code page.
        const uint8_t* face = p.At(9);
        const size_t most = std::min<size_t>(32, p.Bytes() - 18);
        std::string name;
        for (size_t i = 0; i < most && face[i]; ++i) name.push_back(static_cast<char>(face[i]));
        font.face = FaceName(name, font.charSet);
        dc_.Objects().AddToFirstEmpty(font);
        break;
    }
    case META_CREATEPALETTE: {
        if (n < 2) break;
        const size_t count = p.U(1);
        if (!Need(count * 2 <= n - 2) || count > kMaxPaletteEntries) break;
        auto palette = std::make_shared<Palette>();
        for (size_t i = 0; i < count; ++i) {
            palette->entries.push_back(PaletteEntry(p.At(2 + 2 * i)));
        }
        dc_.Objects().AddToFirstEmpty(palette);
        break;
    }
    case META_SETPALENTRIES:
    case META_ANIMATEPALETTE: {
        // New colours for entries of the palette selected.
        if (n < 2) break;
        const size_t start = p.U(0), count = p.U(1);
        std::shared_ptr<Palette> palette = SelectedPalette();
        if (!Need(count * 2 <= n - 2) || !palette) break;
        for (size_t i = 0; i < count && start + i < palette->entries.size(); ++i) {
            palette->entries[start + i] = PaletteEntry(p.At(2 + 2 * i));
        }
        break;
    }
    case META_RESIZEPALETTE: {
        std::shared_ptr<Palette> palette = SelectedPalette();
        if (n >= 1 && palette && p.U(0) <= kMaxPaletteEntries) palette->entries.resize(p.U(0), 0);
        break;
    }
    case META_SELECTPALETTE:
        if (n >= 1) {
            const Object* o = dc_.Objects().At(p.U(0));
            if (o && std::holds_alternative<std::shared_ptr<Palette>>(*o)) {
                selectedPalette_ = p.U(0);
                dc_.SelectPalette(p.U(0));
            }
        }
        break;
    case META_SELECTOBJECT: if (n >= 1) dc_.SelectObject(p.U(0)); break;
    case META_DELETEOBJECT:
        if (n >= 1) {
            if (p.U(0) == selectedPalette_) selectedPalette_ = -1;
            dc_.Objects().Remove(p.U(0));
        }
        break;

    // Text and bitmaps.
    case META_TEXTOUT: Text(p, false); break;
    case META_EXTTEXTOUT: Text(p, true); break;
    case META_PATBLT:
        if (n >= 6) dc_.PatBlt(p.S(5), p.S(4), p.S(3), p.S(2), static_cast<uint8_t>(p.U32(0) >> 16));
        break;
    case META_BITBLT: case META_STRETCHBLT: case META_DIBBITBLT: case META_DIBSTRETCHBLT: case META_SETDIBTODEV:
    case META_STRETCHDIB: Blit(function, p); break;
    default: break;
    }
}

void WmfPlayer::Text(const Params& p, bool extended)
{
    GdiDevice::Text text;
    std::string bytes;
    if (!extended) {
        // Length, the characters (to a whole word), then y and x.
        if (p.Words() < 1) return;
        const int16_t length = p.S(0);
        const size_t words = (size_t(std::max<int16_t>(length, 0)) + 1) / 2;
        if (!Need(length >= 0 && p.Words() >= 1 + words + 2)) return;
        bytes.assign(reinterpret_cast<const char*>(p.At(1)), size_t(length));
        text.reference = {double(p.S(2 + words)), double(p.S(1 + words))};
        dc_.TextOutNarrow(text, bytes);
        return;
    }
    // y, x, length, options, the rectangle where the options name one, the
    // characters (to a whole word), then an advance for each.
    if (p.Words() < 4) return;
    text.reference = {double(p.S(1)), double(p.S(0))};
    const int16_t length = p.S(2);
    text.options = p.U(3);
    size_t at = 4;
    if (text.options & (ETO_OPAQUE | ETO_CLIPPED)) {
        if (p.Words() < at + 4) return;
        text.rect = std::array<double, 4>{double(p.S(at)), double(p.S(at + 1)), double(p.S(at + 2)), double(p.S(at + 3))};
        at += 4;
    }
    const size_t words = (size_t(std::max<int16_t>(length, 0)) + 1) / 2;
    if (!Need(length >= 0 && p.Words() >= at + words)) return;
    bytes.assign(reinterpret_cast<const char*>(p.At(at)), size_t(length));
    at += words;
    if (p.Words() >= at + size_t(length))
        for (int16_t i = 0; i < length; ++i) text.dx.push_back(p.S(at + i));
    text.options &= ~uint32_t(ETO_PDY);
    dc_.TextOutNarrow(text, bytes);
}

void WmfPlayer::Blit(WmfRecord function, const Params& p)
{
    using enum WmfRecord;
    // The forms without a bitmap have as many parameter words as the
    // function's high byte says, one of them of no use; those with one carry
    // it after their numbers.
    const size_t plain = static_cast<uint16_t>(function) >> 8;
    const bool withBitmap = p.Words() != plain;
    const size_t n = p.Words();
    Dib dib;
    GdiDevice::Source source;
    const auto readDib = [&](size_t at, ColourUse use) {
        if (at > n || !ReadPackedDib(p.At(at), p.Bytes() - 2 * at, use, dc_.PaletteColours(), dib)) return false;
        source.dib = &dib;
        return true;
    };
    switch (function) {
    case META_BITBLT:
    case META_DIBBITBLT: {
        // rop, y and x in the source, height, width, y and x in the picture.
        if (n < (withBitmap ? 8u : 9u)) return;
        const uint8_t rop = static_cast<uint8_t>(p.U32(0) >> 16);
        const size_t d = withBitmap ? 4 : 5;
        const double h = p.S(d), w = p.S(d + 1), y = p.S(d + 2), x = p.S(d + 3);
        if (withBitmap) {
            const bool ok = function == META_DIBBITBLT ? readDib(8, ColourUse::Rgb)
                                               : ReadBitmap16(p.At(8), p.Bytes() - 16, dib) && (source.dib = &dib, source.dcColours = dib.monochrome, true);
            if (!ok) return;
            source.x = p.S(3);
            source.y = p.S(2);
            source.width = w;
            source.height = h;
        }
        dc_.StretchBlt(x, y, w, h, source, rop);
        return;
    }
    case META_STRETCHBLT:
    case META_DIBSTRETCHBLT: {
        // rop, the source's height, width, y, x, the picture's the same.
        if (n < (withBitmap ? 10u : 11u)) return;
        const uint8_t rop = static_cast<uint8_t>(p.U32(0) >> 16);
        const size_t d = withBitmap ? 6 : 7;
        if (withBitmap) {
            const bool ok = function == META_DIBSTRETCHBLT ? readDib(10, ColourUse::Rgb)
                                               : ReadBitmap16(p.At(10), p.Bytes() - 20, dib) && (source.dib = &dib, source.dcColours = dib.monochrome, true);
            if (!ok) return;
            source.height = p.S(2);
            source.width = p.S(3);
            source.y = p.S(4);
            source.x = p.S(5);
        }
        dc_.StretchBlt(p.S(d + 3), p.S(d + 2), p.S(d + 1), p.S(d), source, rop);
        return;
    }
    case META_STRETCHDIB: {
        // rop, colour use, the source's height, width, y, x, the picture's
        // the same, the DIB. The source's y counts from the bitmap's bottom
        // where its rows run bottom up.
        if (n < 11) return;
        const uint8_t rop = static_cast<uint8_t>(p.U32(0) >> 16);
        if (!readDib(11, p.U(2) == 1 ? ColourUse::Palette : ColourUse::Rgb)) return;
        source.height = p.S(3);
        source.width = p.S(4);
        source.y = p.S(5);
        source.x = p.S(6);
        if (RowsBottomUp(p.At(11), p.Bytes() - 22)) source.y = dib.Height() - source.y - source.height;
        dc_.StretchBlt(p.S(10), p.S(9), p.S(8), p.S(7), source, rop);
        return;
    }
    case META_SETDIBTODEV: {
        // Colour use, scans, the first scan, the source's y, x, height,
        // width, the picture's y and x, the DIB.
        if (n < 9) return;
        if (!readDib(9, p.U(0) == 1 ? ColourUse::Palette : ColourUse::Rgb)) return;
        const int32_t startScan = p.U(2);
        source.y = p.S(3);
        source.x = p.S(4);
        source.height = p.S(5);
        source.width = p.S(6);
        if (RowsBottomUp(p.At(9), p.Bytes() - 18)) source.y = dib.Height() - (source.y - startScan) - source.height;
        dc_.SetDIBitsToDevice(p.S(8), p.S(7), source);
        return;
    }
    default: return;
    }
}

void WmfPlayer::CreateRegion(const Params& p)
{
    // Six words of no use to us, then the number of scans, the largest
    // scan, the bounds, and each scan: its count of x coordinates, its top
    // and bottom, the left and right of each run, and the count again.
    LogicalRegion region;
    const size_t n = p.Words();
    if (n < 11) {
        dc_.Objects().AddToFirstEmpty(region);
        return;
    }
    const size_t scans = p.U(5);
    size_t at = 11;
    for (size_t s = 0; s < scans && at + 3 <= n; ++s) {
        const size_t count = p.U(at);
        const int top = p.S(at + 1), bottom = p.S(at + 2);
        if (count % 2 || at + 3 + count + 1 > n || p.U(at + 3 + count) != count) break;
        for (size_t k = 0; k < count; k += 2) {
            const int left = p.S(at + 3 + k), right = p.S(at + 4 + k);
            if (!(right > left && bottom > top)) continue;
            if (region.rects.size() < size_t(kMaxRegionRects))
                region.rects.push_back(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
            else
                region.pastBound = true;
        }
        at += 3 + count + 1;
    }
    dc_.Objects().AddToFirstEmpty(region);
}

} // namespace

Played PlayWmf(const uint8_t* data, size_t size, QImage& canvas, DrawingBound* bound)
{
    WmfLayout layout;
    if (!ReadWmfLayout(data, size, layout)) return Played::kRefused;
    if (uint32_t(canvas.width()) != layout.info.width || uint32_t(canvas.height()) != layout.info.height)
        return Played::kRefused;
    GdiDevice device(canvas);
    device.MapPlaceableBox(layout.left, layout.top, layout.right, layout.bottom);
    device.Objects().SetSize(Le16(data + kPlaceableSize + 10));
    WmfPlayer player(device);
    size_t at = kPlaceableSize + kHeaderSize;
    // The layout reading found every record inside the bytes and the last
    // one the end.
    for (uint32_t count = 0; count < kMaxRecords && size - at >= 6; ++count) {
        const uint32_t words = Le32(data + at);
        const auto function = static_cast<WmfRecord>(Le16(data + at + 4));
        if (words < 3 || words > (size - at) / 2) return Played::kRefused;
        if (words == 3 && function == WmfRecord::META_EOF) break;
        player.Play(function, Params(data + at + 6, words - 3));
        if (!player.Sound()) return Played::kRefused;
        if (device.PastBound() != DrawingBound::kNone) {
            if (bound) *bound = device.PastBound();
            return Played::kPastBound;
        }
        at += size_t(words) * 2;
    }
    device.Finish();
    return Played::kDrawn;
}

} // namespace image::metafile
