// Placeable WMF pictures, played by libwmf and drawn by its own rasterizer.
//
// libwmf has a long record of memory faults on damaged files, so it sees a
// file only after our walk over its records (MetafileHeaders.cpp), and what
// it does is bounded from outside: its allocations go through a counter
// with a ceiling, and every drawing call it makes passes a guard that checks
// a deadline and cuts what it is asked to draw to the picture, since its
// drawing layer walks every row and column of a shape, the picture's or
// not. Calls whose cost cannot be cut are not made: flood fills (filled by
// recursion), arcs and bitmaps far larger than the picture, and bitmaps
// whose header promises more pixels than their bytes hold.
//
// The library's headers define short macros (U8, U16) that collide with the
// toolkit's, so nothing else is included here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/image/Image.h"
#include "platform/image/Metafiles.h"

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
// How long a picture may take to draw.
constexpr auto kMaxPlayTime = std::chrono::seconds(3);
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
    std::chrono::steady_clock::time_point deadline;
    size_t held = 0;
    double pixelsPerUnitX = 0, pixelsPerUnitY = 0;  // the library's device units to pixels
    wmfD_Rect reach{};                              // the picture and its margin, in device units
    void* image = nullptr;                          // the drawing layer's picture
    Picture* out = nullptr;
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

bool OutOfTime(wmfAPI* api)
{
    if (std::chrono::steady_clock::now() < RunOf(api).deadline) return false;
    api->err = wmf_E_UserExit;
    return true;
}

int Status(void* context, float) { return std::chrono::steady_clock::now() >= static_cast<Run*>(context)->deadline; }

// A pen wider than the limit is drawn at the limit.
void HoldPen(wmfAPI* api, wmfDC* dc)
{
    const Run& run = RunOf(api);
    wmfPen* pen = dc ? WMF_DC_PEN(dc) : nullptr;
    if (!pen) return;
    if (pen->width * run.pixelsPerUnitX > kMaxPenPixels) pen->width = kMaxPenPixels / run.pixelsPerUnitX;
    if (pen->height * run.pixelsPerUnitY > kMaxPenPixels) pen->height = kMaxPenPixels / run.pixelsPerUnitY;
}

// Whether the call may go ahead: there is time left, and its pen is held.
bool Admit(wmfAPI* api, wmfDC* dc)
{
    if (OutOfTime(api)) return false;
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
    const double w = b->crop.w * b->pixel_width * run.pixelsPerUnitX;
    const double h = b->crop.h * b->pixel_height * run.pixelsPerUnitY;
    const double reachPixels = (run.reach.BR.x - run.reach.TL.x) * run.pixelsPerUnitX *
                               (run.reach.BR.y - run.reach.TL.y) * run.pixelsPerUnitY;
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
    if (OutOfTime(api) || !r->buffer || r->length <= 0 ||
        !ReadDibInfo(r->buffer, static_cast<size_t>(r->length), info))
        return;
    RunOf(api).library.bmp_read(api, r);
}

// Text whose glyphs would be larger than the limit either way is left out:
// the layer takes the glyph pictures it asks for as given.
void GuardedText(wmfAPI* api, wmfDrawText_t* text)
{
    const Run& run = RunOf(api);
    const double height = text->font_height * run.pixelsPerUnitY;
    const double width = text->font_height * text->font_ratio * run.pixelsPerUnitX;
    if (OutOfTime(api) || !(height <= kMaxTextPixels) || !(width <= kMaxTextPixels)) return;
    run.library.draw_text(api, text);
}

void NoFlood(wmfAPI*, wmfFlood_t*) {}

// The drawing layer keeps its picture as the first member of its own data;
// a fresh picture is white there, and ours start black.
void* LayerPicture(wmfAPI* api) { return *static_cast<void**>(WMF_GD_GetData(api)->gd_data); }

void Begin(wmfAPI* api)
{
    Run& run = RunOf(api);
    run.library.device_begin(api);
    if (api->err != wmf_E_None) return;
    run.image = LayerPicture(api);
    const wmf_gd_t* device = WMF_GD_GetData(api);
    std::memset(wmf_gd_image_pixels(run.image), 0, sizeof(int) * device->width * device->height);
}

// The picture is taken before the layer lets it go; told to write no file,
// the layer then frees it itself.
void End(wmfAPI* api)
{
    Run& run = RunOf(api);
    if (run.image && run.image == LayerPicture(api)) {
        const wmf_gd_t* device = WMF_GD_GetData(api);
        const int* pixels = wmf_gd_image_pixels(run.image);
        Picture& out = *run.out;
        out.width = device->width;
        out.height = device->height;
        out.bgra.resize(static_cast<size_t>(out.width) * out.height * 4);
        for (size_t i = 0; i < static_cast<size_t>(out.width) * out.height; ++i) {
            const uint32_t rgb = static_cast<uint32_t>(pixels[i]);
            out.bgra[i * 4 + 0] = static_cast<uint8_t>(rgb);
            out.bgra[i * 4 + 1] = static_cast<uint8_t>(rgb >> 8);
            out.bgra[i * 4 + 2] = static_cast<uint8_t>(rgb >> 16);
            out.bgra[i * 4 + 3] = 255;
        }
    }
    run.library.device_end(api);
}

// The guards stand in for the layer's own calls; a call the layer does not
// have stays empty, for the player then draws the shape another way.
void Guard(wmfFunctionReference& calls)
{
    using F = wmfFunctionReference;
    const auto stand = [&](auto member, auto guard) {
        if (calls.*member) calls.*member = guard;
    };
    stand(&F::device_begin, Begin);
    stand(&F::device_end, End);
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

} // namespace

bool DecodeWmf(const uint8_t* data, size_t size, Picture& out)
{
    metafile::WmfLayout layout;
    if (!metafile::ReadWmfLayout(data, size, layout)) return false;

    Run run;
    run.deadline = std::chrono::steady_clock::now() + kMaxPlayTime;
    Picture picture;
    run.out = &picture;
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
    wmf_status_function(api, &run, Status);

    // In its own units (points) the library measures what it draws from the
    // window origin; the picture is the bounding box.
    const double unitsPerLogical = 72.0 / layout.inch;
    wmf_gd_t* device = WMF_GD_GetData(api);
    // Told to write a PNG file and given none, the layer frees its picture
    // at the end of the play.
    device->type = wmf_gd_png;
    device->flags = 0;
    device->width = layout.info.width;
    device->height = layout.info.height;
    device->bbox.TL.x = static_cast<float>((layout.left - layout.originX) * unitsPerLogical);
    device->bbox.TL.y = static_cast<float>((layout.top - layout.originY) * unitsPerLogical);
    device->bbox.BR.x = static_cast<float>((layout.right - layout.originX) * unitsPerLogical);
    device->bbox.BR.y = static_cast<float>((layout.bottom - layout.originY) * unitsPerLogical);
    run.pixelsPerUnitX = layout.info.width / ((layout.right - layout.left) * unitsPerLogical);
    run.pixelsPerUnitY = layout.info.height / ((layout.bottom - layout.top) * unitsPerLogical);
    run.reach.TL.x = static_cast<float>(device->bbox.TL.x - kMarginPixels / run.pixelsPerUnitX);
    run.reach.TL.y = static_cast<float>(device->bbox.TL.y - kMarginPixels / run.pixelsPerUnitY);
    run.reach.BR.x = static_cast<float>(device->bbox.BR.x + kMarginPixels / run.pixelsPerUnitX);
    run.reach.BR.y = static_cast<float>(device->bbox.BR.y + kMarginPixels / run.pixelsPerUnitY);

    wmfD_Rect scanned;
    // The library reads the bytes and never writes them.
    bool ok = wmf_mem_open(api, const_cast<unsigned char*>(data), static_cast<long>(size)) == wmf_E_None &&
              wmf_scan(api, 0, &scanned) == wmf_E_None && wmf_play(api, 0, &scanned) == wmf_E_None;
    wmf_api_destroy(api);
    ok = ok && picture.width == layout.info.width && picture.height == layout.info.height;
    if (ok) out = std::move(picture);
    return ok;
}

} // namespace image
