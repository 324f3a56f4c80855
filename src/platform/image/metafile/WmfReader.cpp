// Placeable WMF pictures, played by libwmf and drawn by its own rasterizer.
//
// libwmf has a long record of memory faults on damaged files, so it sees a
// file only after our walk over its records (MetafileHeaders.cpp), and only
// in the drawing program, which bounds its time and memory from outside.
// Within that, what it does is cut down to the picture: its allocations go
// through a counter with a ceiling, and every drawing call it makes passes
// a guard that cuts what it is asked to draw to the picture, since its
// drawing layer walks every row and column of a shape, the picture's or
// not. Calls whose cost cannot be cut are not made: flood fills (filled by
// recursion), arcs and bitmaps far larger than the picture, and bitmaps
// whose header promises more pixels than their bytes hold.
//
// The library is reached through its public interface alone: it draws into
// a picture of its own, which starts white, so a black rectangle over the
// whole of it is drawn first by records put in front of the file's; it
// hands the picture over as a PNG file written to us.
//
// The library's headers define short macros (U8, U16) that collide with the
// toolkit's, so nothing else is included here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"
#include "platform/image/ReaderBytes.h"
#include "platform/image/metafile/Drawing.h"

extern "C" {
#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/gd.h>
}

namespace image {
namespace {

// What the library may hold at once, beside the picture it draws on.
constexpr size_t kMaxLibraryBytes = size_t{64} << 20;
// The drawing layer strokes a wide line by stamping a pen picture of the
// line's width at each of its points, and renders text as glyph pictures of
// the font's height: both are held to these sizes in pixels, past which a
// pen is drawn at the limit and text is left out.
constexpr double kMaxPenPixels = 64;
constexpr double kMaxTextPixels = 1024;
// Shapes are cut to the picture grown by this margin, wider than any pen.
constexpr double kMarginPixels = kMaxPenPixels + 2;
// An arc or a bitmap more than this many times the picture's size (a side,
// an area) is left out.
constexpr double kMaxShapeTimes = 16;

struct Run {
    wmfFunctionReference library{};  // the drawing layer's own calls
    size_t held = 0;
    // The library's device units to pixels, each way; below nought where
    // the window runs the other way.
    double pixelsPerUnitX = 0, pixelsPerUnitY = 0;
    wmfD_Rect reach{};              // the picture and its margin, in device units
    std::vector<uint8_t> png;       // the picture as the layer writes it
    size_t mostPngBytes = 0;
};

Run& RunOf(wmfAPI* api) { return *static_cast<Run*>(api->user_data); }

// Allocations, each with its size in front, counted against the ceiling.
constexpr size_t kSizeField = alignof(std::max_align_t);

void* Allocate(void* context, size_t size)
{
    Run& run = *static_cast<Run*>(context);
    if (size > kMaxLibraryBytes - run.held) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeField));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    run.held += size;
    return block + kSizeField;
}

void Free(void* context, void* memory)
{
    if (!memory) return;
    auto* block = static_cast<unsigned char*>(memory) - kSizeField;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<Run*>(context)->held -= size;
    std::free(block);
}

void* Reallocate(void* context, void* memory, size_t size)
{
    if (!memory) return Allocate(context, size);
    size_t old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(memory) - kSizeField, sizeof old);
    void* moved = Allocate(context, size);
    if (!moved) return nullptr;
    std::memcpy(moved, memory, old < size ? old : size);
    Free(context, memory);
    return moved;
}

// A pen wider than the limit is drawn at the limit.
void HoldPen(wmfAPI* api, wmfDC* dc)
{
    const Run& run = RunOf(api);
    wmfPen* pen = dc ? WMF_DC_PEN(dc) : nullptr;
    if (!pen) return;
    const double perX = std::fabs(run.pixelsPerUnitX), perY = std::fabs(run.pixelsPerUnitY);
    if (pen->width * perX > kMaxPenPixels) pen->width = kMaxPenPixels / perX;
    if (pen->height * perY > kMaxPenPixels) pen->height = kMaxPenPixels / perY;
}

// Whether the call may go ahead; its pen is held.
bool Admit(wmfAPI* api, wmfDC* dc)
{
    HoldPen(api, dc);
    return true;
}

template <auto Member, class Data>
void Guarded(wmfAPI* api, Data* data)
{
    if (Admit(api, data->dc)) (RunOf(api).library.*Member)(api, data);
}

// The drawing layer fills a shape over all of its rows and columns, the
// picture's or not, so a shape is cut to the picture first, with a margin
// wider than any pen so that no outline along a cut shows.
double Clamp(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

wmfD_Coord ClampToReach(const Run& run, wmfD_Coord p)
{
    return {static_cast<float>(Clamp(p.x, run.reach.TL.x, run.reach.BR.x)),
            static_cast<float>(Clamp(p.y, run.reach.TL.y, run.reach.BR.y))};
}

// A rectangle's fill is the same cut to the reach; a rounded one that had to
// be cut keeps its corners outside it and is drawn square.
void GuardedRectangle(wmfAPI* api, wmfDrawRectangle_t* r)
{
    if (!Admit(api, r->dc)) return;
    const Run& run = RunOf(api);
    wmfDrawRectangle_t cut = *r;
    cut.TL = ClampToReach(run, r->TL);
    cut.BR = ClampToReach(run, r->BR);
    if (cut.TL.x != r->TL.x || cut.TL.y != r->TL.y || cut.BR.x != r->BR.x || cut.BR.y != r->BR.y)
        cut.width = cut.height = 0;
    run.library.draw_rectangle(api, &cut);
}

void GuardedRop(wmfAPI* api, wmfROP_Draw_t* r)
{
    if (!Admit(api, r->dc)) return;
    const Run& run = RunOf(api);
    wmfROP_Draw_t cut = *r;
    cut.TL = ClampToReach(run, r->TL);
    cut.BR = ClampToReach(run, r->BR);
    run.library.rop_draw(api, &cut);
}

template <auto Member>
void GuardedRegion(wmfAPI* api, wmfPolyRectangle_t* r)
{
    if (!Admit(api, r->dc)) return;
    const Run& run = RunOf(api);
    std::vector<wmfD_Coord> tl(r->TL, r->TL + r->count), br(r->BR, r->BR + r->count);
    for (wmfD_Coord& p : tl) p = ClampToReach(run, p);
    for (wmfD_Coord& p : br) p = ClampToReach(run, p);
    wmfPolyRectangle_t cut = *r;
    cut.TL = tl.data();
    cut.BR = br.data();
    (run.library.*Member)(api, &cut);
}

// An ellipse, arc, pie or chord far larger than the picture is left out:
// the layer fills a pie or chord over the whole of its box.
template <auto Member>
void GuardedArc(wmfAPI* api, wmfDrawArc_t* a)
{
    if (!Admit(api, a->dc)) return;
    const Run& run = RunOf(api);
    const double limitX = kMaxShapeTimes * (run.reach.BR.x - run.reach.TL.x);
    const double limitY = kMaxShapeTimes * (run.reach.BR.y - run.reach.TL.y);
    if (std::fabs(a->BR.x - a->TL.x) > limitX || std::fabs(a->BR.y - a->TL.y) > limitY) return;
    (run.library.*Member)(api, a);
}

// A line cut to the reach (Liang and Barsky); false when none of it is there.
bool CutLine(const wmfD_Rect& box, wmfD_Coord& a, wmfD_Coord& b)
{
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.TL.x, box.BR.x - a.x, a.y - box.TL.y, box.BR.y - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const wmfD_Coord from = a;
    a = {static_cast<float>(from.x + t0 * dx), static_cast<float>(from.y + t0 * dy)};
    b = {static_cast<float>(from.x + t1 * dx), static_cast<float>(from.y + t1 * dy)};
    return true;
}

void GuardedLine(wmfAPI* api, wmfDrawLine_t* l)
{
    if (!Admit(api, l->dc)) return;
    const Run& run = RunOf(api);
    wmfDrawLine_t cut = *l;
    if (CutLine(run.reach, cut.from, cut.to)) run.library.draw_line(api, &cut);
}

// A polyline cut to the reach: each run of it inside drawn as a polyline.
void GuardedPolyLine(wmfAPI* api, wmfPolyLine_t* l)
{
    if (!Admit(api, l->dc)) return;
    const Run& run = RunOf(api);
    std::vector<wmfD_Coord> piece;
    const auto flush = [&] {
        if (piece.size() >= 2) {
            wmfPolyLine_t cut = *l;
            cut.pt = piece.data();
            cut.count = static_cast<U16>(piece.size());
            run.library.poly_line(api, &cut);
        }
        piece.clear();
    };
    for (unsigned i = 0; i + 1 < l->count; ++i) {
        wmfD_Coord a = l->pt[i], b = l->pt[i + 1];
        if (!CutLine(run.reach, a, b)) {
            flush();
            continue;
        }
        if (piece.empty() || piece.back().x != a.x || piece.back().y != a.y) {
            flush();
            piece.push_back(a);
        }
        piece.push_back(b);
    }
    flush();
}

// A polygon cut to the reach edge by edge (Sutherland and Hodgman): inside
// the reach it covers what the whole one covers, under either filling rule.
std::vector<wmfD_Coord> CutPolygon(const wmfD_Rect& box, const wmfD_Coord* pt, size_t count)
{
    std::vector<wmfD_Coord> in(pt, pt + count), out;
    for (int side = 0; side < 4; ++side) {
        const auto inside = [&](wmfD_Coord p) {
            switch (side) {
            case 0: return p.x >= box.TL.x;
            case 1: return p.x <= box.BR.x;
            case 2: return p.y >= box.TL.y;
            default: return p.y <= box.BR.y;
            }
        };
        const auto cross = [&](wmfD_Coord a, wmfD_Coord b) {
            const double edge = side == 0 ? box.TL.x : side == 1 ? box.BR.x : side == 2 ? box.TL.y : box.BR.y;
            const double t = side < 2 ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
            return wmfD_Coord{static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y))};
        };
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            const wmfD_Coord a = in[i], b = in[(i + 1) % in.size()];
            if (inside(a)) out.push_back(a);
            if (inside(a) != inside(b)) out.push_back(cross(a, b));
        }
        in.swap(out);
    }
    return in;
}

void GuardedPolygon(wmfAPI* api, wmfPolyLine_t* p)
{
    if (!Admit(api, p->dc)) return;
    const Run& run = RunOf(api);
    std::vector<wmfD_Coord> cut = CutPolygon(run.reach, p->pt, p->count);
    if (cut.size() < 3 || cut.size() > UINT16_MAX) return;
    wmfPolyLine_t shape = *p;
    shape.pt = cut.data();
    shape.count = static_cast<U16>(cut.size());
    run.library.draw_polygon(api, &shape);
}

void GuardedPolyPolygon(wmfAPI* api, wmfPolyPoly_t* p)
{
    if (!Admit(api, p->dc)) return;
    const Run& run = RunOf(api);
    std::vector<std::vector<wmfD_Coord>> cut;
    for (unsigned i = 0; i < p->npoly; ++i) {
        cut.push_back(CutPolygon(run.reach, p->pt[i], p->count[i]));
        if (cut.back().size() < 3 || cut.back().size() > UINT16_MAX) cut.pop_back();
    }
    if (cut.empty()) return;
    std::vector<wmfD_Coord*> points;
    std::vector<U16> counts;
    for (auto& c : cut) {
        points.push_back(c.data());
        counts.push_back(static_cast<U16>(c.size()));
    }
    wmfPolyPoly_t shapes = *p;
    shapes.pt = points.data();
    shapes.count = counts.data();
    shapes.npoly = static_cast<U16>(cut.size());
    run.library.draw_polypolygon(api, &shapes);
}

// A bitmap is drawn pixel by pixel over its whole stretched size, counted
// unsigned: one stretched to a negative size (mirrored) or far past the
// picture is left out.
void GuardedBitmap(wmfAPI* api, wmfBMP_Draw_t* b)
{
    if (!Admit(api, b->dc)) return;
    const Run& run = RunOf(api);
    const double w = b->crop.w * b->pixel_width * std::fabs(run.pixelsPerUnitX);
    const double h = b->crop.h * b->pixel_height * std::fabs(run.pixelsPerUnitY);
    const double reachPixels = (run.reach.BR.x - run.reach.TL.x) * std::fabs(run.pixelsPerUnitX) *
                               (run.reach.BR.y - run.reach.TL.y) * std::fabs(run.pixelsPerUnitY);
    if (!(w >= 0 && h >= 0) || (w + 2) * (h + 2) > kMaxShapeTimes * reachPixels) return;
    run.library.bmp_draw(api, b);
}

// The layer reads a bitmap over the whole size its header gives, so the
// header must first be found sound and its pixels inside its bytes; a
// bitmap that is not stays unread, and the records that draw it draw
// nothing.
void GuardedBitmapRead(wmfAPI* api, wmfBMP_Read_t* r)
{
    ImageInfo info;
    if (!r->buffer || r->length <= 0 ||
        !ReadDibInfo(r->buffer, static_cast<size_t>(r->length), info))
        return;
    RunOf(api).library.bmp_read(api, r);
}

// Text whose glyphs would be larger than the limit either way is left out:
// the layer takes the glyph pictures it asks for as given.
void GuardedText(wmfAPI* api, wmfDrawText_t* text)
{
    const Run& run = RunOf(api);
    const double height = text->font_height * std::fabs(run.pixelsPerUnitY);
    const double width = text->font_height * text->font_ratio * std::fabs(run.pixelsPerUnitX);
    if (!(height <= kMaxTextPixels) || !(width <= kMaxTextPixels)) return;
    run.library.draw_text(api, text);
}

void NoFlood(wmfAPI*, wmfFlood_t*) {}

// The layer's picture as a PNG file, held to what a picture of its size
// can come to.
int TakePng(void* context, char* buffer, int length)
{
    Run& run = *static_cast<Run*>(context);
    if (length <= 0) return length;
    if (static_cast<size_t>(length) > run.mostPngBytes - run.png.size()) return 0;
    run.png.insert(run.png.end(), buffer, buffer + length);
    return length;
}

// The guards stand in for the layer's own calls; a call the layer does not
// have stays empty, for the player then draws the shape another way.
void Guard(wmfFunctionReference& calls)
{
    using F = wmfFunctionReference;
    const auto stand = [&](auto member, auto guard) {
        if (calls.*member) calls.*member = guard;
    };
    stand(&F::flood_interior, NoFlood);
    stand(&F::flood_exterior, NoFlood);
    stand(&F::draw_pixel, Guarded<&F::draw_pixel, wmfDrawPixel_t>);
    stand(&F::draw_pie, GuardedArc<&F::draw_pie>);
    stand(&F::draw_chord, GuardedArc<&F::draw_chord>);
    stand(&F::draw_arc, GuardedArc<&F::draw_arc>);
    stand(&F::draw_ellipse, GuardedArc<&F::draw_ellipse>);
    stand(&F::draw_line, GuardedLine);
    stand(&F::poly_line, GuardedPolyLine);
    stand(&F::draw_polygon, GuardedPolygon);
    stand(&F::draw_polypolygon, GuardedPolyPolygon);
    stand(&F::draw_rectangle, GuardedRectangle);
    stand(&F::rop_draw, GuardedRop);
    stand(&F::bmp_draw, GuardedBitmap);
    stand(&F::bmp_read, GuardedBitmapRead);
    stand(&F::draw_text, GuardedText);
    stand(&F::region_frame, GuardedRegion<&F::region_frame>);
    stand(&F::region_paint, GuardedRegion<&F::region_paint>);
    stand(&F::region_clip, GuardedRegion<&F::region_clip>);
}

// Where the library puts the corners of the window, in its device units:
// it measures from its own window origin (the first the file sets, else
// 0, 0) and scales by its mapping mode, a placeable file's being its units
// to the inch in points, then takes the viewport origin off. The window is
// the first the file sets, by default the placeable box. False where the
// window maps onto nothing: an extent of nought.
bool WindowInDevice(const metafile::WmfLayout& l, wmfD_Rect& box)
{
    const metafile::WmfMapping& m = l.mapping;
    const double originX = m.windowOriginSet ? m.windowX : l.left;
    const double originY = m.windowOriginSet ? m.windowY : l.top;
    const double extentX = m.windowExtentSet ? m.windowWidth : l.right - l.left;
    const double extentY = m.windowExtentSet ? m.windowHeight : l.bottom - l.top;
    const double libraryX = m.windowOriginSet ? m.windowX : 0, libraryY = m.windowOriginSet ? m.windowY : 0;
    double perX = 72.0 / l.inch, perY = perX;
    switch (m.mapModeSet ? m.mapMode : 0) {
    case 7:  // isotropic and anisotropic: the viewport's extent over the window's
    case 8: {
        // Both are the library's, 1024 each way until the file sets them.
        const double viewportX = m.viewportExtentSet ? m.viewportWidth : 1024;
        const double viewportY = m.viewportExtentSet ? m.viewportHeight : 1024;
        const double windowX = m.windowExtentSet ? m.windowWidth : 1024;
        const double windowY = m.windowExtentSet ? m.windowHeight : 1024;
        if (windowX == 0 || windowY == 0) return false;
        perX = viewportX / windowX;
        perY = viewportY / windowY;
        break;
    }
    // Fixed scales: a point, a tenth and a hundredth of a millimetre, a
    // hundredth and a thousandth of an inch, a twip.
    case 1: perX = perY = 1; break;
    case 2: perX = perY = 72 / 254.0; break;
    case 3: perX = perY = 72 / 2540.0; break;
    case 4: perX = perY = 0.72; break;
    case 5: perX = perY = 0.072; break;
    case 6: perX = perY = 0.05; break;
    default: break;
    }
    if (m.mapMode != 7 && m.mapMode != 8) {
        // A fixed scale turns with the library's window extent.
        if (m.windowExtentSet && m.windowWidth < 0) perX = -perX;
        if (m.windowExtentSet && m.windowHeight < 0) perY = -perY;
    }
    const double viewportOriginX = m.viewportOriginSet ? m.viewportX * perX : 0;
    const double viewportOriginY = m.viewportOriginSet ? m.viewportY * perY : 0;
    const double left = (originX - libraryX) * perX - viewportOriginX;
    const double top = (originY - libraryY) * perY - viewportOriginY;
    const double right = left + extentX * perX, bottom = top + extentY * perY;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        left == right || top == bottom)
        return false;
    box.TL = {static_cast<float>(left), static_cast<float>(top)};
    box.BR = {static_cast<float>(right), static_cast<float>(bottom)};
    return true;
}

// Records put in front of the file's: a black rectangle over all the
// library can show, drawn with objects and a window origin of its own
// between a save and a restore of the drawing state, so that the file's
// records find the state as they would have. The library's own state saves
// leave its mapping mode unsound, so the rectangle is drawn in the mode it
// starts in, a placeable file's points, its window origin set so that the
// logical units' range lies around the picture.
constexpr uint16_t kSaveDc = 0x001E, kRestoreDc = 0x0127, kSetWindowOrg = 0x020B, kCreateBrush = 0x02FC,
                   kCreatePen = 0x02FA, kSelectObject = 0x012D, kDeleteObject = 0x01F0, kRectangle = 0x041B;
constexpr uint16_t kNullPen = 5;

void PutWord(std::vector<uint8_t>& f, uint32_t v)
{
    f.push_back(static_cast<uint8_t>(v));
    f.push_back(static_cast<uint8_t>(v >> 8));
}

void PutRecord(std::vector<uint8_t>& f, uint16_t function, std::initializer_list<int32_t> params)
{
    const uint32_t words = static_cast<uint32_t>(3 + params.size());
    PutWord(f, words & 0xFFFF);
    PutWord(f, words >> 16);
    PutWord(f, function);
    for (int32_t p : params) PutWord(f, static_cast<uint32_t>(p) & 0xFFFF);
}

constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;

// The file with the black rectangle in front of its records, over the
// reach (in device units) when the logical units at inch to the inch can
// cover it. Its two objects are made in the first slots and deleted before
// the file's records make theirs.
std::vector<uint8_t> OnBlack(const uint8_t* data, size_t size, uint32_t inch, const wmfD_Rect& reach)
{
    const double unitsPerPoint = inch / 72.0;
    const auto origin = [&](double low, double high) {
        return static_cast<int32_t>(std::clamp(-(low + high) / 2 * unitsPerPoint, double{INT16_MIN}, double{INT16_MAX}));
    };
    std::vector<uint8_t> black;
    PutRecord(black, kSaveDc, {});
    PutRecord(black, kSetWindowOrg, {origin(reach.TL.y, reach.BR.y), origin(reach.TL.x, reach.BR.x)});
    PutRecord(black, kCreateBrush, {0, 0, 0, 0});  // solid, black
    PutRecord(black, kSelectObject, {0});
    PutRecord(black, kCreatePen, {kNullPen, 0, 0, 0, 0});
    PutRecord(black, kSelectObject, {1});
    PutRecord(black, kRectangle, {INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN});
    PutRecord(black, kRestoreDc, {-1});
    PutRecord(black, kDeleteObject, {0});
    PutRecord(black, kDeleteObject, {1});

    const size_t records = kPlaceableSize + kHeaderSize;
    std::vector<uint8_t> file(data, data + records);
    file.insert(file.end(), black.begin(), black.end());
    file.insert(file.end(), data + records, data + size);
    // The header's size in words, its count of objects and its largest
    // record, each at least what the rectangle needs.
    uint8_t* header = file.data() + kPlaceableSize;
    const auto put32 = [](uint8_t* p, uint32_t v) {
        for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    };
    put32(header + 6, static_cast<uint32_t>((file.size() - kPlaceableSize) / 2));
    if (reader::Le16(header + 10) < 2) {
        header[10] = 2;
        header[11] = 0;
    }
    put32(header + 12, std::max<uint32_t>(reader::Le32(header + 12), 8));
    return file;
}

} // namespace

namespace metafile {

bool DrawWmf(const uint8_t* data, size_t size, Picture& out)
{
    WmfLayout layout;
    if (!ReadWmfLayout(data, size, layout)) return false;
    wmfD_Rect window;
    if (!WindowInDevice(layout, window)) return false;

    Run run;
    // A PNG file is never larger than its rows unpacked by more than a
    // little for each row and each block of the deflate stream.
    run.mostPngBytes = static_cast<size_t>(layout.info.width * 4 + 8) * layout.info.height * 2 + (size_t{1} << 20);
    wmfAPI_Options options{};
    options.context = &run;
    options.malloc = Allocate;
    options.realloc = Reallocate;
    options.free = Free;
    options.function = wmf_gd_function;
    const unsigned long flags =
        WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return false;
    }
    api->user_data = &run;
    auto* calls = static_cast<wmfFunctionReference*>(api->function_reference);
    run.library = *calls;
    Guard(*calls);

    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_png;
    device->flags = WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->sink.context = &run;
    device->sink.function = TakePng;
    device->width = layout.info.width;
    device->height = layout.info.height;
    device->bbox = window;
    run.pixelsPerUnitX = layout.info.width / (double(window.BR.x) - window.TL.x);
    run.pixelsPerUnitY = layout.info.height / (double(window.BR.y) - window.TL.y);
    const double marginX = kMarginPixels / std::fabs(run.pixelsPerUnitX);
    const double marginY = kMarginPixels / std::fabs(run.pixelsPerUnitY);
    run.reach.TL.x = static_cast<float>(std::min(window.TL.x, window.BR.x) - marginX);
    run.reach.TL.y = static_cast<float>(std::min(window.TL.y, window.BR.y) - marginY);
    run.reach.BR.x = static_cast<float>(std::max(window.TL.x, window.BR.x) + marginX);
    run.reach.BR.y = static_cast<float>(std::max(window.TL.y, window.BR.y) + marginY);

    std::vector<uint8_t> file = OnBlack(data, size, layout.inch, run.reach);
    wmfD_Rect scanned;
    bool ok = wmf_mem_open(api, file.data(), static_cast<long>(file.size())) == wmf_E_None &&
              wmf_scan(api, 0, &scanned) == wmf_E_None && wmf_play(api, 0, &scanned) == wmf_E_None;
    wmf_api_destroy(api);
    return ok && PictureOfPng(run.png, layout.info.width, layout.info.height, out);
}

} // namespace metafile
} // namespace image
