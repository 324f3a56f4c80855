// Clipping: the clip and meta regions the drawing states hold, the painter
// set for each drawing within them, and the drawing of covered pixels by the
// binary raster operations.
//
// A region may hold a quarter of a million rectangles (a clip path of a
// comb's teeth). The toolkit's painter, given such a region as its clip,
// asks for memory of its rectangles times the rows they span, gigabytes; so
// the painter is given only the regions it holds cheaply, and otherwise the
// region's bounds, the device putting back what it drew outside the region
// from a mask of the region's pixels. Saved states share the region they
// were saved with until it changes, and the rectangles of all the regions
// held at once are bounded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image/Metafiles.h"
#include "platform/image/metafile/GdiDevice.h"
#include "platform/image/metafile/GdiDevice_state.h"

namespace image::metafile {
namespace {

// Whether the painter would hold the region, of these bounds, at more than
// kPainterClipSpans: it is then given the bounds alone.
bool TooComplexForThePainter(const QRegion& region, const QRect& bounds)
{
    return region.rectCount() > 1 && int64_t{region.rectCount()} * bounds.height() > kPainterClipSpans;
}

} // namespace

// The clip as the drawing uses it.

const std::optional<QRegion>& GdiDevice::EffectiveClip() const
{
    ClipCache& c = *clipCache_;
    if (c.valid) return c.region;
    const State& s = *state_;
    c = ClipCache{};
    c.valid = true;
    if (s.clip && s.meta) c.region = s.clip->Region() & s.meta->Region();
    else if (s.clip) c.region = s.clip->Region();
    else if (s.meta) c.region = s.meta->Region();
    if (c.region) {
        c.bounds = c.region->boundingRect();
        c.complex = TooComplexForThePainter(*c.region, c.bounds);
    }
    return c.region;
}

QRegion GdiDevice::ClipOrPicture() const
{
    // Every region the states hold lies within the picture.
    const std::optional<QRegion>& clip = EffectiveClip();
    return clip ? *clip : QRegion(0, 0, width_, height_);
}

bool GdiDevice::ClipContains(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const uint8_t* row = ClipRow(y);
    return !row || row[x] != 0;
}

const uint8_t* GdiDevice::ClipRow(int y) const
{
    if (!EffectiveClip()) return nullptr;
    ClipCache& c = *clipCache_;
    if (y < c.bounds.top() || y > c.bounds.bottom()) {
        if (c.outside.empty()) c.outside.assign(static_cast<size_t>(width_), 0);
        return c.outside.data();
    }
    // The mask of the picture's whole width, so that a row is read from
    // its first pixel.
    if (!c.mask) c.mask = std::make_unique<Coverage>(RegionCoverage(*c.region, QRect(0, c.bounds.top(), width_, c.bounds.height())));
    return c.mask->mask.constScanLine(y - c.bounds.top());
}

GdiDevice::Coverage GdiDevice::RegionCoverage(const QRegion& region, const QRect& box)
{
    Coverage covered;
    covered.box = box;
    covered.mask = NewImage(box.size(), QImage::Format_Grayscale8);
    covered.mask.fill(0);
    for (const QRect& r : region & box)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(covered.mask.scanLine(y - box.top()) + (r.left() - box.left()), 255, static_cast<size_t>(r.width()));
    return covered;
}

void GdiDevice::ClipChanged()
{
    clipCache_->valid = false;
    painterClipSet_ = false;
}

std::shared_ptr<const GdiDevice::HeldRegion> GdiDevice::Hold(QRegion region)
{
    if (heldRegionRects_ + static_cast<size_t>(region.rectCount()) > kMaxHeldClipRectangles) {
        pastBound_ = DrawingBound::kHeldClipRectangles;
        return nullptr;
    }
    return std::make_shared<const HeldRegion>(std::move(region), heldRegionRects_);
}

// The painter for one drawing.

GdiDevice::Painting::Painting(GdiDevice& device, const QRectF& box, bool rop2, const std::optional<QRegion>& within)
    : device_(device), painter_(*device.painter_)
{
    const std::optional<QRegion>& clip = device.EffectiveClip();
    const ClipCache& cache = *device.clipCache_;
    const QRect picture(0, 0, device.width_, device.height_);
    QRect bounds = clip ? cache.bounds : picture;
    bool complex = clip && cache.complex;
    if (within) {
        // The narrower clip is this drawing's alone: the next drawing sets
        // the states' clip again.
        QRegion narrower = *within & (clip ? *clip : QRegion(picture));
        bounds = narrower.boundingRect();
        complex = TooComplexForThePainter(narrower, bounds);
        if (complex) {
            within_ = std::move(narrower);
            painter_.setClipRect(bounds);
        } else {
            painter_.setClipRegion(narrower);
        }
        device.painterClipSet_ = false;
    } else if (!device.painterClipSet_) {
        if (!clip) painter_.setClipping(false);
        else if (complex) painter_.setClipRect(bounds);
        else painter_.setClipRegion(*clip);
        device.painterClipSet_ = true;
    }
    if (complex) {
        // What the painter may draw: the box (a pixel more each way, for
        // its rounding) within the bounds it was given. Whatever putting
        // it back needs is made here, where a failure to allocate may
        // still leave the drawing: the destructor only reads.
        kept_ = (box.adjusted(-1, -1, 1, 1) & QRectF(bounds)).toAlignedRect() & bounds;
        if (!kept_.isEmpty()) {
            before_ = Checked(device.canvas_.copy(kept_), kept_.size());
            if (within_) inside_ = RegionCoverage(*within_, kept_).mask;
            else device.ClipRow(kept_.top());
        }
    }
    painter_.resetTransform();
    painter_.setBrushOrigin(device.state_->brushX, device.state_->brushY);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    const std::optional<QPainter::CompositionMode> mode =
        rop2 ? CompositionOf(device.state_->rop2) : QPainter::CompositionMode_SourceOver;
    painter_.setCompositionMode(mode.value_or(QPainter::CompositionMode_SourceOver));
}

GdiDevice::Painting::~Painting()
{
    if (kept_.isEmpty()) return;
    // The painter's drawing is done when its calls return: what it drew
    // outside the clip is put back.
    for (int y = kept_.top(); y <= kept_.bottom(); ++y) {
        uint32_t* row = device_.pixels_ + static_cast<size_t>(y) * device_.width_;
        const auto* old = reinterpret_cast<const uint32_t*>(before_.constScanLine(y - kept_.top()));
        // The clip's pixels of the row, counted from the kept ones' first.
        const uint8_t* in = within_ ? inside_.constScanLine(y - kept_.top()) : device_.ClipRow(y) + kept_.left();
        for (int x = 0; x < kept_.width(); ++x)
            if (!in[x]) row[kept_.left() + x] = old[x];
    }
}

// Covered pixels drawn by the binary raster operations.

std::optional<GdiDevice::SpanBrush> GdiDevice::SpanBrushOf(const Brush& brush) const
{
    if (brush.style == BS_NULL || !CompositionOf(state_->rop2)) return std::nullopt;
    // The brush's colour at each pixel: a hatch's gaps, transparent where
    // the mode is, are left alone.
    SpanBrush b;
    const QBrush q = BrushOf(brush);
    // A pattern's tile of RGB32 is opaque as it stands, and is read as it
    // is rather than copied.
    if (q.style() == Qt::TexturePattern) {
        const QImage& texture = q.textureImage();
        b.tile = texture.format() == QImage::Format_RGB32 || texture.format() == QImage::Format_ARGB32
                     ? texture
                     : Checked(texture.convertToFormat(QImage::Format_ARGB32), texture.size());
        b.opaque = b.tile.format() == QImage::Format_RGB32;
        // A hatch's tile is small enough to look at.
        if (!b.opaque && int64_t{b.tile.width()} * b.tile.height() <= 64) {
            b.opaque = true;
            for (int y = 0; y < b.tile.height(); ++y)
                for (int x = 0; x < b.tile.width(); ++x)
                    b.opaque = b.opaque && (reinterpret_cast<const uint32_t*>(b.tile.constScanLine(y))[x] >> 24) == 0xFF;
        }
    }
    b.solid = q.color().rgba();
    b.copy = state_->rop2 == R2_COPYPEN;
    // Bit k of the operation's index less one is its result where the
    // colour's bit is that of 2 and the picture's that of 1.
    const uint32_t rop = static_cast<uint32_t>(state_->rop2 - 1);
    for (uint32_t k = 0; k < 4; ++k) b.rop[k] = (rop >> k & 1) ? ~0u : 0u;
    return b;
}

void GdiDevice::DrawSpan(const SpanBrush& brush, int y, int from, int to, const uint8_t* covered)
{
    const uint8_t* clip = ClipRow(y);
    uint32_t* row = pixels_ + static_cast<size_t>(y) * width_;
    const bool every = !covered && !clip;
    const auto drawn = [&](int x) { return (!covered || covered[x - from]) && (!clip || clip[x]); };
    if (brush.tile.isNull()) {
        const uint32_t colour = brush.solid | 0xFF000000u;
        if (brush.copy && every) {
            // One colour put in place: most fills.
            std::fill(row + from, row + to, colour);
        } else if (brush.copy) {
            for (int x = from; x < to; ++x)
                if (drawn(x)) row[x] = colour;
        } else {
            // One colour's operation keeps the pixel's bits where the
            // colour's make zeros and ones of them alike: the bits of
            // zeros' result, and of ones'.
            const uint32_t zeros = (~colour & brush.rop[0]) | (colour & brush.rop[2]);
            const uint32_t ones = (~colour & brush.rop[1]) | (colour & brush.rop[3]);
            const auto apply = [zeros, ones](uint32_t pixel) { return (~pixel & zeros) | (pixel & ones) | 0xFF000000u; };
            if (every) {
                for (int x = from; x < to; ++x) row[x] = apply(row[x]);
            } else {
                for (int x = from; x < to; ++x)
                    if (drawn(x)) row[x] = apply(row[x]);
            }
        }
        return;
    }
    // The tile's row and column are found once for the run, and the column
    // stepped along it.
    const int tw = brush.tile.width();
    const auto* tileRow =
        reinterpret_cast<const uint32_t*>(brush.tile.constScanLine(TileOffset(y, state_->brushY, brush.tile.height())));
    int tx = TileOffset(from, state_->brushX, tw);
    if (brush.copy && brush.opaque && every) {
        // The tile's row laid along the run, a piece at a time.
        for (int x = from; x < to;) {
            const int n = std::min(tw - tx, to - x);
            std::copy(tileRow + tx, tileRow + tx + n, row + x);
            x += n;
            tx = 0;
        }
        return;
    }
    // The operation's masks, apart from the brush the pixels might alias.
    const std::array<uint32_t, 4> rop = brush.rop;
    for (int x = from; x < to; ++x) {
        const uint32_t colour = tileRow[tx];
        if (++tx == tw) tx = 0;
        if ((colour >> 24) == 0 || !drawn(x)) continue;
        row[x] = brush.copy ? colour | 0xFF000000u : ApplyRop(rop, colour, row[x]);
    }
}

void GdiDevice::DrawCoverage(const Coverage& coverage, const Brush& brush)
{
    const std::optional<SpanBrush> b = coverage.mask.isNull() ? std::nullopt : SpanBrushOf(brush);
    if (!b) return;
    const QRect box = coverage.box & QRect(0, 0, width_, height_);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uint8_t* covered = coverage.mask.constScanLine(y - coverage.box.top()) + (box.left() - coverage.box.left());
        DrawSpan(*b, y, box.left(), box.right() + 1, covered);
    }
}

// The clip region.

void GdiDevice::CombineClip(const QRegion& region, int mode)
{
    State& s = *state_;
    const QRegion picture(0, 0, width_, height_);
    const QRegion base = s.clip ? s.clip->Region() : picture;
    // A rectangle round the whole clip, intersected, leaves it as it is.
    if (mode == RGN_AND && s.clip && region.rectCount() == 1 && region.boundingRect().contains(base.boundingRect())) return;
    QRegion result;
    switch (mode) {
    case RGN_AND: result = base & region; break;
    case RGN_OR: result = base | region; break;
    case RGN_XOR: result = base ^ region; break;
    case RGN_DIFF: result = base - region; break;
    case RGN_COPY: result = region; break;
    default: return;
    }
    result &= picture;
    if (result.rectCount() > kMaxRegionRects) {
        ClipRegionPastBound();
        return;
    }
    // A clip that stays as it was stays shared with the states saved with it.
    if (s.clip && result.rectCount() == base.rectCount() && result == base) return;
    if (std::shared_ptr<const HeldRegion> held = Hold(std::move(result))) s.clip = std::move(held);
    ClipChanged();
}

std::optional<QRegion> RectangleRegion(const QTransform& t, double left, double top, double right, double bottom,
                                       const QRect& picture)
{
    QPointF corners[4];
    int i = 0;
    for (const QPointF& p : {QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)}) {
        const QPointF q = t.map(p);
        corners[i++] = QPointF(RoundHalfAway(q.x()), RoundHalfAway(q.y()));
    }
    if (t.m12() == 0 && t.m21() == 0) {
        const QRectF box = QRectF(corners[0], corners[2]).normalized() & QRectF(picture);
        return QRegion(box.toAlignedRect() & picture);
    }
    return RegionOfFigures({Figure{std::vector<QPointF>(corners, corners + 4), true}}, Qt::OddEvenFill, picture);
}

void GdiDevice::IntersectClipRect(double left, double top, double right, double bottom)
{
    if (const std::optional<QRegion> r = RectangleRegion(Transform(), left, top, right, bottom, QRect(0, 0, width_, height_)))
        CombineClip(*r, RGN_AND);
}

void GdiDevice::ExcludeClipRect(double left, double top, double right, double bottom)
{
    if (const std::optional<QRegion> r = RectangleRegion(Transform(), left, top, right, bottom, QRect(0, 0, width_, height_)))
        CombineClip(*r, RGN_DIFF);
}

void GdiDevice::OffsetClipRgn(double dx, double dy)
{
    State& s = *state_;
    if (!s.clip) return;
    const QTransform t = Transform();
    const QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
    const double x = RoundHalfAway(d.x()), y = RoundHalfAway(d.y());
    if (!(std::fabs(x) < 1e6 && std::fabs(y) < 1e6)) return;
    if (x == 0 && y == 0) return;
    QRegion moved = s.clip->Region().translated(static_cast<int>(x), static_cast<int>(y)) & QRegion(0, 0, width_, height_);
    if (std::shared_ptr<const HeldRegion> held = Hold(std::move(moved))) s.clip = std::move(held);
    ClipChanged();
}

void GdiDevice::SelectClipRegion(const std::optional<QRegion>& region, int mode)
{
    if (!region) {
        if (mode == RGN_COPY) {
            state_->clip.reset();
            ClipChanged();
        }
        return;
    }
    CombineClip(*region, mode);
}

void GdiDevice::SetMetaRgn()
{
    State& s = *state_;
    if (s.clip) {
        if (!s.meta) {
            s.meta = s.clip;
        } else if (std::shared_ptr<const HeldRegion> held = Hold(s.meta->Region() & s.clip->Region())) {
            s.meta = std::move(held);
        }
    }
    s.clip.reset();
    ClipChanged();
}

} // namespace image::metafile
