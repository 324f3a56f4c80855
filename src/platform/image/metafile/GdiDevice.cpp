// The device context's state: the mapping of logical units to the picture,
// the objects and their selection, the saved states, and the regions
// records draw.
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"
#include "platform/image/metafile/Geometry.h"

namespace image::metafile {

bool ObjectTable::AddToFirstEmpty(Object object)
{
    for (Object& slot : slots_)
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return true;
        }
    return false;
}

bool ObjectTable::Put(uint32_t index, Object object)
{
    if (index >= slots_.size()) return false;
    slots_[index] = std::move(object);
    return true;
}

const Object* ObjectTable::At(uint32_t index) const
{
    if (index >= slots_.size() || std::holds_alternative<std::monostate>(slots_[index])) return nullptr;
    return &slots_[index];
}

Object* ObjectTable::At(uint32_t index)
{
    if (index >= slots_.size() || std::holds_alternative<std::monostate>(slots_[index])) return nullptr;
    return &slots_[index];
}

void ObjectTable::Remove(uint32_t index)
{
    if (index < slots_.size()) slots_[index] = std::monostate{};
}

Pen StockPen(uint32_t stock)
{
    Pen pen;
    if (stock == WHITE_PEN) pen.colour = 0xFFFFFF;
    if (stock == NULL_PEN) pen.style = PS_NULL;
    return pen;
}

Brush StockBrush(uint32_t stock)
{
    Brush brush;
    switch (stock) {
    case LTGRAY_BRUSH: brush.colour = 0xC0C0C0; break;
    case GRAY_BRUSH: brush.colour = 0x808080; break;
    case DKGRAY_BRUSH: brush.colour = 0x404040; break;
    case BLACK_BRUSH: brush.colour = 0; break;
    case NULL_BRUSH: brush.style = BS_NULL; break;
    default: brush.colour = 0xFFFFFF; break;  // white, and the colour brush's first colour
    }
    return brush;
}

Font StockFont(uint32_t stock)
{
    // The faces and cell heights of the platform's stock fonts; the toolkit
    // finds what this machine has nearest to them.
    Font font;
    switch (stock) {
    case OEM_FIXED_FONT: font = {12, 8, 0, 0, 400, false, false, false, 255, 0, 0, 0, 1, u"Terminal"}; break;
    case ANSI_FIXED_FONT: font = {12, 9, 0, 0, 400, false, false, false, 0, 0, 0, 0, 1, u"Courier"}; break;
    case ANSI_VAR_FONT: font = {13, 5, 0, 0, 400, false, false, false, 0, 0, 0, 0, 2, u"MS Sans Serif"}; break;
    case SYSTEM_FIXED_FONT: font = {15, 8, 0, 0, 400, false, false, false, 0, 0, 0, 0, 1, u"Fixedsys"}; break;
    case DEFAULT_GUI_FONT: font = {-11, 0, 0, 0, 400, false, false, false, 1, 0, 0, 0, 0, u"MS Shell Dlg"}; break;
    default: font = {16, 7, 0, 0, 700, false, false, false, 0, 0, 0, 0, 2, u"System"}; break;
    }
    return font;
}

std::shared_ptr<Palette> DefaultPalette()
{
    // The twenty colours every palette of the platform's displays reserves.
    static const std::shared_ptr<Palette> palette = std::make_shared<Palette>(Palette{{
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
        0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    }});
    return palette;
}

std::optional<QPainter::CompositionMode> CompositionOf(int rop2)
{
    switch (rop2) {
    case 1: return QPainter::RasterOp_ClearDestination;
    case 2: return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: return QPainter::RasterOp_NotSourceAndDestination;
    case 4: return QPainter::RasterOp_NotSource;
    case 5: return QPainter::RasterOp_SourceAndNotDestination;
    case 6: return QPainter::RasterOp_NotDestination;
    case 7: return QPainter::RasterOp_SourceXorDestination;
    case 8: return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: return QPainter::RasterOp_SourceAndDestination;
    case 10: return QPainter::RasterOp_NotSourceXorDestination;
    case 11: return std::nullopt;
    case 12: return QPainter::RasterOp_NotSourceOrDestination;
    case 14: return QPainter::RasterOp_SourceOrNotDestination;
    case 15: return QPainter::RasterOp_SourceOrDestination;
    case 16: return QPainter::RasterOp_SetDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

bool ScanFigures(const std::vector<Figure>& figures, Qt::FillRule rule, const QRect& box,
                 const std::function<bool(int y, const std::vector<std::pair<int, int>>& runs)>& onRow)
{
    // The pixels whose centres lie inside, found row by row from the edges
    // that cross the row's centre line, a pixel whose centre lies on an
    // edge taken where the edge is the run's left and left out where it is
    // its right, as the platform fills. A pixel's centre lies at its whole
    // coordinates: a point of the picture is where the platform's device
    // puts it, so that a pen three pixels wide along y = 40 covers rows 39
    // to 41.
    struct Edge {
        double x0, y0, slope;  // x at y: x0 + (y - y0) * slope
        int first, last;       // the rows whose centres it crosses
        int winding;
        double x = 0;          // where it crosses the row's centre line
    };
    std::vector<Edge> edges;
    const QRectF reach = QRectF(box).adjusted(-2, -2, 2, 2);
    for (const Figure& f : figures) {
        const std::vector<QPointF> cut = CutPolygon(f.points, reach);
        if (cut.size() < 3) continue;
        for (size_t i = 0; i < cut.size(); ++i) {
            const QPointF a = cut[i], b = cut[(i + 1) % cut.size()];
            if (a.y() == b.y()) continue;
            const QPointF top = a.y() < b.y() ? a : b, bottom = a.y() < b.y() ? b : a;
            // Rows whose centre y lies in [top, bottom).
            const int first = std::max(box.top(), static_cast<int>(std::ceil(top.y())));
            const int last = std::min(box.bottom(), static_cast<int>(std::ceil(bottom.y())) - 1);
            if (last < first) continue;
            edges.push_back({top.x(), top.y(), (bottom.x() - top.x()) / (bottom.y() - top.y()), first, last,
                             a.y() < b.y() ? 1 : -1});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> runs;
    // The edges crossing the row, kept in order of where they cross it: from
    // one row to the next that order changes only where edges cross, so
    // putting it right costs little more than a look at each.
    std::vector<Edge> active;
    size_t next = 0;
    const int firstRow = edges.empty() ? 0 : edges.front().first;
    int lastRow = firstRow - 1;
    for (const Edge& e : edges) lastRow = std::max(lastRow, e.last);
    for (int y = firstRow; y <= lastRow; ++y) {
        size_t kept = 0;
        for (const Edge& e : active)
            if (e.last >= y) active[kept++] = e;
        active.resize(kept);
        while (next < edges.size() && edges[next].first <= y) active.push_back(edges[next++]);
        for (Edge& e : active) e.x = e.x0 + (y - e.y0) * e.slope;
        size_t moves = 0;
        const size_t mostMoves = 4 * active.size() + 64;
        for (size_t i = 1; i < active.size() && moves <= mostMoves; ++i)
            for (size_t j = i; j > 0 && active[j].x < active[j - 1].x && ++moves <= mostMoves; --j)
                std::swap(active[j], active[j - 1]);
        // Edges that cross each other everywhere are sorted afresh.
        if (moves > mostMoves)
            std::sort(active.begin(), active.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
        runs.clear();
        int inside = 0;
        for (size_t i = 0; i + 1 < active.size(); ++i) {
            inside += rule == Qt::WindingFill ? active[i].winding : 1;
            const bool filled = rule == Qt::WindingFill ? inside != 0 : (inside & 1) != 0;
            if (!filled) continue;
            // The pixels whose centres lie in [this crossing, the next).
            const int from = std::max(box.left(), static_cast<int>(std::ceil(active[i].x)));
            const int to = std::min(box.right() + 1, static_cast<int>(std::ceil(active[i + 1].x)));
            if (to <= from) continue;
            if (!runs.empty() && runs.back().second >= from) runs.back().second = std::max(runs.back().second, to);
            else runs.emplace_back(from, to);
        }
        if (!onRow(y, runs)) return false;
    }
    return true;
}

std::optional<QRegion> RegionOfFigures(const std::vector<Figure>& figures, Qt::FillRule rule, const QRect& picture)
{
    // Each run of a row a rectangle, rows alike taken together (the painter
    // takes nearly a second over a clip path of a thousand teeth).
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previous;
    int bandStart = 0, end = 0;
    const auto flush = [&](int endRow) {
        for (const auto& [from, to] : previous) rects.emplace_back(from, bandStart, to - from, endRow - bandStart);
    };
    const bool within = ScanFigures(figures, rule, picture, [&](int y, const std::vector<std::pair<int, int>>& runs) {
        end = y + 1;
        if (runs == previous) return true;
        flush(y);
        previous = runs;
        bandStart = y;
        return rects.size() <= size_t(kMaxRegionRects);
    });
    if (!within) return std::nullopt;
    flush(end);
    if (rects.size() > size_t(kMaxRegionRects)) return std::nullopt;
    QRegion region;
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

void CoverFigures(const std::vector<Figure>& figures, Qt::FillRule rule, QImage& mask, QPoint origin)
{
    const QRect box(origin, mask.size());
    ScanFigures(figures, rule, box, [&](int y, const std::vector<std::pair<int, int>>& runs) {
        uint8_t* row = mask.scanLine(y - box.top());
        for (const auto& [from, to] : runs) std::memset(row + (from - box.left()), 255, static_cast<size_t>(to - from));
        return true;
    });
}

GdiDevice::GdiDevice(QImage& canvas)
    : canvas_(canvas),
      pixels_(reinterpret_cast<uint32_t*>(canvas.bits())),
      width_(canvas.width()),
      height_(canvas.height()),
      reach_(-2, -2, canvas.width() + 4, canvas.height() + 4),
      clipCache_(std::make_unique<ClipCache>()),
      glyphOutlines_(std::make_unique<GlyphOutlines>()),
      state_(std::make_unique<State>()),
      path_(std::make_unique<PathState>())
{
    state_->pen = StockPen(BLACK_PEN);
    state_->brush = StockBrush(WHITE_BRUSH);
    state_->font = StockFont(SYSTEM_FONT);
    state_->palette = DefaultPalette();
    painter_ = std::make_unique<QPainter>(&canvas_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
}

GdiDevice::~GdiDevice() = default;

void GdiDevice::MapPlaceableBox(int left, int top, int right, int bottom)
{
    State& s = *state_;
    s.mapMode = MM_ANISOTROPIC;
    s.windowX = left;
    s.windowY = top;
    s.windowW = right - left != 0 ? right - left : 1;
    s.windowH = bottom - top != 0 ? bottom - top : 1;
    s.viewportX = 0;
    s.viewportY = 0;
    s.viewportW = width_;
    s.viewportH = height_;
}

void GdiDevice::MapReferenceDevice(const QTransform& toPicture, double pixelsPerMillimetreX,
                                   double pixelsPerMillimetreY)
{
    playback_ = toPicture;
    pixelsPerMmX_ = pixelsPerMillimetreX;
    pixelsPerMmY_ = pixelsPerMillimetreY;
}

QTransform GdiDevice::Transform() const
{
    const State& s = *state_;
    const double sx = s.viewportW / s.windowW, sy = s.viewportH / s.windowH;
    const QTransform page(sx, 0, 0, sy, s.viewportX - s.windowX * sx, s.viewportY - s.windowY * sy);
    QTransform t = s.world * page * playback_;
    // A right-to-left layout mirrors the picture.
    if (s.layout & 1) t *= QTransform(-1, 0, 0, 1, width_, 0);
    return t;
}

QPointF GdiDevice::ToPicture(Point p) const { return Transform().map(QPointF(p.x, p.y)); }

QPointF GdiDevice::ToPictureRounded(Point p) const
{
    const QPointF q = ToPicture(p);
    return QPointF(RoundHalfAway(q.x()), RoundHalfAway(q.y()));
}

QPointF GdiDevice::ToPictureSixteenths(Point p) const
{
    const QPointF q = ToPicture(p);
    return QPointF(RoundHalfAway(q.x() * 16) / 16, RoundHalfAway(q.y() * 16) / 16);
}

bool GdiDevice::ToPictureAxisAligned() const
{
    const QTransform t = Transform();
    return t.m12() == 0 && t.m21() == 0;
}

// Objects.

void GdiDevice::SelectObject(uint32_t index)
{
    const Object* object = objects_.At(index);
    if (!object) return;
    if (const Pen* pen = std::get_if<Pen>(object)) state_->pen = *pen;
    else if (const Brush* brush = std::get_if<Brush>(object)) state_->brush = *brush;
    else if (const Font* font = std::get_if<Font>(object)) state_->font = *font;
    else if (const LogicalRegion* region = std::get_if<LogicalRegion>(object)) {
        if (const std::optional<QRegion> clip = PictureRegion(*region)) SelectClipRegion(*clip, RGN_COPY);
        else ClipRegionPastBound();
    }
}

void GdiDevice::SelectStockObject(uint32_t stock)
{
    switch (stock) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH:
    case DC_BRUSH:
        state_->brush = StockBrush(stock);
        break;
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN: case DC_PEN: state_->pen = StockPen(stock); break;
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT: case DEFAULT_GUI_FONT:
        state_->font = StockFont(stock);
        break;
    case DEFAULT_PALETTE: SelectStockPalette(); break;
    default: break;
    }
}

void GdiDevice::SelectPalette(uint32_t index)
{
    const Object* object = objects_.At(index);
    if (!object) return;
    if (const auto* palette = std::get_if<std::shared_ptr<Palette>>(object)) state_->palette = *palette;
}

void GdiDevice::SelectStockPalette() { state_->palette = DefaultPalette(); }

const std::vector<ColorRef>& GdiDevice::PaletteColours() const { return state_->palette->entries; }

std::shared_ptr<const Dib> GdiDevice::HoldBitmap(Dib&& dib)
{
    const size_t pixels = static_cast<size_t>(dib.Width()) * static_cast<size_t>(dib.Height());
    if (pixels > kMaxHeldBitmapPixels - heldBitmapPixels_) {
        pastBound_ = DrawingBound::kHeldBitmapPixels;
        return nullptr;
    }
    heldBitmapPixels_ += pixels;
    size_t& held = heldBitmapPixels_;
    return std::shared_ptr<const Dib>(new Dib(std::move(dib)), [&held, pixels](const Dib* d) {
        held -= pixels;
        delete d;
    });
}

// The drawing state.

void GdiDevice::SaveDC()
{
    if (saved_.size() >= kMaxSavedStates) return;
    saved_.push_back(std::make_unique<State>(*state_));
}

void GdiDevice::RestoreDC(int32_t which)
{
    // A negative number counts back from the last saved state, a positive
    // one names a saved state from the first.
    const int64_t depth = static_cast<int64_t>(saved_.size());
    const int64_t level = which < 0 ? depth + which + 1 : which;
    if (which == 0 || level < 1 || level > depth) return;
    state_ = std::move(saved_[static_cast<size_t>(level - 1)]);
    saved_.resize(static_cast<size_t>(level - 1));
    ClipChanged();
}

void GdiDevice::SetMapMode(int mode)
{
    State& s = *state_;
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return;
    // Going to the anisotropic mode keeps the extents there are; asking
    // for the mode one is in changes nothing.
    if (mode == s.mapMode && (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC)) return;
    s.mapMode = mode;
    if (mode == MM_ANISOTROPIC) return;
    // Fixed scales: logical units per millimetre, the y axis pointing up.
    double perMm = 0;
    switch (mode) {
    case MM_TEXT: break;
    case MM_LOMETRIC: case MM_ISOTROPIC: perMm = 10; break;
    case MM_HIMETRIC: perMm = 100; break;
    case MM_LOENGLISH: perMm = 100 / 25.4; break;
    case MM_HIENGLISH: perMm = 1000 / 25.4; break;
    case MM_TWIPS: perMm = 1440 / 25.4; break;
    default: break;
    }
    if (perMm == 0) {
        s.windowW = s.windowH = s.viewportW = s.viewportH = 1;
        return;
    }
    s.windowW = s.windowH = perMm;
    s.viewportW = pixelsPerMmX_;
    s.viewportH = -pixelsPerMmY_;
}

namespace {

// The isotropic mode keeps a logical unit as long either way: the larger
// of the viewport's scales comes down to the smaller.
void MakeIsotropic(GdiDevice::State& s, double mmPerPixelX, double mmPerPixelY)
{
    const double xdim = std::fabs(s.viewportW * mmPerPixelX / s.windowW);
    const double ydim = std::fabs(s.viewportH * mmPerPixelY / s.windowH);
    if (xdim == 0 || ydim == 0 || !std::isfinite(xdim) || !std::isfinite(ydim)) return;
    if (xdim > ydim)
        s.viewportW = s.viewportW * ydim / xdim;
    else if (ydim > xdim)
        s.viewportH = s.viewportH * xdim / ydim;
}

bool Usable(double v) { return std::isfinite(v) && v != 0 && std::fabs(v) < 1e12; }

} // namespace

void GdiDevice::SetWindowOrg(double x, double y)
{
    state_->windowX = x;
    state_->windowY = y;
}

void GdiDevice::SetWindowExt(double x, double y)
{
    State& s = *state_;
    if ((s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) || !Usable(x) || !Usable(y)) return;
    s.windowW = x;
    s.windowH = y;
    if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s, 1 / pixelsPerMmX_, 1 / pixelsPerMmY_);
}

void GdiDevice::SetViewportOrg(double x, double y)
{
    state_->viewportX = x;
    state_->viewportY = y;
}

void GdiDevice::SetViewportExt(double x, double y)
{
    State& s = *state_;
    if ((s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) || !Usable(x) || !Usable(y)) return;
    s.viewportW = x;
    s.viewportH = y;
    if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s, 1 / pixelsPerMmX_, 1 / pixelsPerMmY_);
}

void GdiDevice::OffsetWindowOrg(double dx, double dy)
{
    state_->windowX += dx;
    state_->windowY += dy;
}

void GdiDevice::OffsetViewportOrg(double dx, double dy)
{
    state_->viewportX += dx;
    state_->viewportY += dy;
}

void GdiDevice::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom)
{
    State& s = *state_;
    if (xDenom == 0 || yDenom == 0) return;
    SetWindowExt(std::trunc(s.windowW * xNum / xDenom), std::trunc(s.windowH * yNum / yDenom));
}

void GdiDevice::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom)
{
    State& s = *state_;
    if (xDenom == 0 || yDenom == 0) return;
    SetViewportExt(std::trunc(s.viewportW * xNum / xDenom), std::trunc(s.viewportH * yNum / yDenom));
}

namespace {

// A transform the drawing takes: finite, and not flattening the plane.
bool SoundTransform(const QTransform& t)
{
    const double values[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double v : values)
        if (!std::isfinite(v) || std::fabs(v) > 1e12) return false;
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    return std::isfinite(det) && std::fabs(det) > 1e-20;
}

QTransform OfXform(const Xform& x) { return QTransform(x.m11, x.m12, x.m21, x.m22, x.dx, x.dy); }

} // namespace

void GdiDevice::SetWorldTransform(const Xform& xform)
{
    const QTransform t = OfXform(xform);
    if (SoundTransform(t)) state_->world = t;
}

void GdiDevice::ModifyWorldTransform(const Xform& xform, uint32_t mode)
{
    QTransform t;
    switch (mode) {
    case 1: break;
    case 2: t = OfXform(xform) * state_->world; break;
    case 3: t = state_->world * OfXform(xform); break;
    case 4: t = OfXform(xform); break;
    default: return;
    }
    if (SoundTransform(t)) state_->world = t;
}

void GdiDevice::SetBkColor(ColorRef colour) { state_->background = colour; }
void GdiDevice::SetBkMode(int mode)
{
    if (mode == TRANSPARENT || mode == OPAQUE) state_->bkMode = mode;
}
void GdiDevice::SetTextColor(ColorRef colour) { state_->text = colour; }
void GdiDevice::SetTextAlign(uint32_t align) { state_->textAlign = align; }
void GdiDevice::SetPolyFillMode(int mode)
{
    if (mode == ALTERNATE || mode == WINDING) state_->fillMode = mode;
}
void GdiDevice::SetRop2(int rop2)
{
    if (rop2 >= R2_BLACK && rop2 <= R2_WHITE) state_->rop2 = rop2;
}
void GdiDevice::SetStretchBltMode(int mode)
{
    if (mode >= BLACKONWHITE && mode <= HALFTONE) state_->stretchMode = mode;
}
void GdiDevice::SetArcDirection(int direction)
{
    if (direction == AD_COUNTERCLOCKWISE || direction == AD_CLOCKWISE) state_->arcDirection = direction;
}
void GdiDevice::SetMiterLimit(double limit)
{
    if (std::isfinite(limit) && limit >= 1) state_->miterLimit = limit;
}
void GdiDevice::SetBrushOrg(int x, int y)
{
    state_->brushX = x;
    state_->brushY = y;
}
void GdiDevice::SetTextCharExtra(double extra)
{
    if (std::isfinite(extra)) state_->charExtra = extra;
}
void GdiDevice::SetTextJustification(double extra, int breaks)
{
    if (!std::isfinite(extra)) return;
    state_->justifyExtra = breaks > 0 ? extra : 0;
    state_->justifyBreaks = breaks > 0 ? breaks : 0;
}
void GdiDevice::SetLayout(uint32_t layout) { state_->layout = layout; }

// Colours and brushes.

uint32_t GdiDevice::Rgb(ColorRef colour) const
{
    if ((colour >> 24) == 1) {
        const std::vector<ColorRef>& entries = state_->palette->entries;
        const uint32_t index = colour & 0xFFFF;
        colour = index < entries.size() ? entries[index] : 0;
    }
    return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

QColor GdiDevice::Colour(ColorRef colour) const { return QColor::fromRgb(Rgb(colour)); }

namespace {

// The platform's hatches, eight by eight: the rows' bits, the leftmost
// pixel in the top bit.
const uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // down from left to right
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // up from left to right
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

} // namespace

QBrush GdiDevice::BrushOf(const Brush& brush) const
{
    const State& s = *state_;
    switch (brush.style) {
    case BS_NULL: return Qt::NoBrush;
    case BS_HATCHED: {
        if (brush.hatch > HS_DIAGCROSS) return QBrush(Colour(brush.colour));
        // Between the lines the background shows where the mode is opaque.
        QImage tile = NewImage(QSize(8, 8), QImage::Format_ARGB32);
        const uint32_t line = Rgb(brush.colour), gap = s.bkMode == OPAQUE ? Rgb(s.background) : 0;
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(tile.scanLine(y));
            for (int x = 0; x < 8; ++x) row[x] = (kHatches[brush.hatch][y] >> (7 - x) & 1) ? line : gap;
        }
        return QBrush(tile);
    }
    case BS_PATTERN: case BS_DIBPATTERN: case BS_DIBPATTERNPT: {
        if (!brush.pattern || brush.pattern->pixels.isNull()) return QBrush(Colour(brush.colour));
        const Dib& dib = *brush.pattern;
        const bool dcColours = brush.dcColours && dib.monochrome;
        const uint32_t zero = dcColours ? Rgb(s.text) : 0, one = dcColours ? Rgb(s.background) : 0;
        // A pattern may be as large as a bitmap may be: the tile made for
        // it is kept for the fills that follow in the same brush, rather
        // than made again for each.
        PatternTile& kept = patternTile_;
        if (kept.dib.lock() == brush.pattern && kept.dcColours == dcColours && kept.zero == zero && kept.one == one)
            return QBrush(kept.tile);
        kept = PatternTile{};
        QImage tile = NewImage(dib.pixels.size(), QImage::Format_RGB32);
        const int w = tile.width(), h = tile.height();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(tile.scanLine(y));
            const auto* from = reinterpret_cast<const uint32_t*>(dib.pixels.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (dcColours)
                    row[x] = dib.bits[static_cast<size_t>(y) * w + x] ? one : zero;
                else
                    row[x] = from[x] | 0xFF000000u;
            }
        }
        kept = PatternTile{brush.pattern, dcColours, zero, one, tile};
        return QBrush(tile);
    }
    default: return QBrush(Colour(brush.colour));
    }
}

std::optional<QRegion> GdiDevice::ReferenceRegion(const std::vector<QRect>& rects) const
{
    if (rects.size() > size_t(kMaxRegionRects)) return std::nullopt;
    QRegion out;
    const QRect picture(0, 0, width_, height_);
    std::vector<QRect> mapped;
    mapped.reserve(rects.size());
    for (const QRect& r : rects) {
        // Right and bottom lie outside: map the corners, then round.
        const QPointF a = playback_.map(QPointF(r.left(), r.top()));
        const QPointF b = playback_.map(QPointF(r.right() + 1.0, r.bottom() + 1.0));
        const double l = std::max(-1.0, std::min(RoundHalfAway(a.x()), RoundHalfAway(b.x())));
        const double rr = std::min(width_ + 1.0, std::max(RoundHalfAway(a.x()), RoundHalfAway(b.x())));
        const double t = std::max(-1.0, std::min(RoundHalfAway(a.y()), RoundHalfAway(b.y())));
        const double bb = std::min(height_ + 1.0, std::max(RoundHalfAway(a.y()), RoundHalfAway(b.y())));
        if (!(rr > l) || !(bb > t)) continue;
        const QRect q = QRect(int(l), int(t), int(rr - l), int(bb - t)) & picture;
        if (!q.isEmpty()) mapped.push_back(q);
    }
    // Rectangles as records give them need not be banded: adding them one
    // by one would cost their count squared, so they are gathered in halves.
    const std::function<QRegion(size_t, size_t)> unite = [&](size_t from, size_t to) -> QRegion {
        if (to - from == 1) return QRegion(mapped[from]);
        const size_t mid = (from + to) / 2;
        return unite(from, mid) | unite(mid, to);
    };
    if (!mapped.empty()) out = unite(0, mapped.size());
    if (out.rectCount() > kMaxRegionRects) return std::nullopt;
    return out;
}

std::optional<QRegion> GdiDevice::PictureRegion(const LogicalRegion& region) const
{
    if (region.pastBound || region.rects.size() > size_t(kMaxRegionRects)) return std::nullopt;
    const QTransform t = Transform();
    QRegion out;
    const QRect picture(0, 0, width_, height_);
    std::vector<QRegion> parts;
    for (const QRect& r : region.rects) {
        const std::optional<QRegion> part = RectangleRegion(t, r.left(), r.top(), r.right() + 1.0, r.bottom() + 1.0, picture);
        if (part && !part->isEmpty()) parts.push_back(*part);
    }
    const std::function<QRegion(size_t, size_t)> unite = [&](size_t from, size_t to) -> QRegion {
        if (to - from == 1) return parts[from];
        const size_t mid = (from + to) / 2;
        return unite(from, mid) | unite(mid, to);
    };
    if (!parts.empty()) out = unite(0, parts.size());
    if (out.rectCount() > kMaxRegionRects) return std::nullopt;
    return out;
}

void GdiDevice::FillRegion(const QRegion& region, const Brush& brush)
{
    if (region.isEmpty() || brush.style == BS_NULL || !CompositionOf(state_->rop2)) return;
    // A region's pixels are known: they are drawn from a mask of them, in
    // time of their count, where the painter would take a path of a shape
    // for each of a quarter of a million rectangles.
    const QRegion area = region & ClipOrPicture();
    if (area.isEmpty()) return;
    DrawCoverage(RegionCoverage(area, area.boundingRect()), brush);
}

void GdiDevice::PaintRegion(const QRegion& region) { FillRegion(region, state_->brush); }

void GdiDevice::FrameRegion(const QRegion& region, const Brush& brush, double width, double height)
{
    // The frame is what of the region lies within the given width and
    // height of its edge, in device units.
    const QTransform t = Transform();
    const QPointF d = t.map(QPointF(width, height)) - t.map(QPointF(0, 0));
    const int w = static_cast<int>(std::clamp(std::fabs(RoundHalfAway(d.x())), 1.0, double(width_)));
    const int h = static_cast<int>(std::clamp(std::fabs(RoundHalfAway(d.y())), 1.0, double(height_)));
    const QRegion inner = region & region.translated(w, 0) & region.translated(-w, 0) & region.translated(0, h) &
                          region.translated(0, -h);
    FillRegion(region - inner, brush);
}

void GdiDevice::InvertRegion(const QRegion& region)
{
    const QRegion area = region & ClipOrPicture();
    for (const QRect& r : area)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
            for (int x = r.left(); x <= r.right(); ++x) row[x] = ~row[x] | 0xFF000000u;
        }
}

void GdiDevice::Finish()
{
    painter_->end();
    const size_t n = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < n; ++i) pixels_[i] |= 0xFF000000u;
}

} // namespace image::metafile
