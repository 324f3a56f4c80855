// Placeable WMF pictures, played by libwmf and drawn by its own rasterizer.
//
// libwmf has a long record of memory faults on damaged files, so it sees a
// file only after our walk over its records (MetafileHeaders.cpp), and what
// it does is bounded from outside: its allocations go through a counter
// with a ceiling, every drawing call it makes passes a guard that checks a
// deadline and the size of what it is asked to draw, and the calls whose
// cost its drawing layer does not bound (flood fills, which it fills by
// recursion) are not made.
//
// The library's headers define short macros (U8, U16) that collide with the
// toolkit's, so nothing else is included here.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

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

struct Run {
    wmfFunctionReference library{};  // the drawing layer's own calls
    std::chrono::steady_clock::time_point deadline;
    size_t held = 0;
    double pixelsPerUnitX = 0, pixelsPerUnitY = 0;  // the library's device units to pixels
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

// Every drawing call the player makes passes here first.
template <auto Member, class Data>
void Guarded(wmfAPI* api, Data* data)
{
    if (OutOfTime(api)) return;
    HoldPen(api, data->dc);
    if (auto call = RunOf(api).library.*Member) call(api, data);
}

void GuardedText(wmfAPI* api, wmfDrawText_t* text)
{
    if (OutOfTime(api) || text->font_height * RunOf(api).pixelsPerUnitY > kMaxTextPixels) return;
    RunOf(api).library.draw_text(api, text);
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

void Guard(wmfFunctionReference& calls)
{
    using F = wmfFunctionReference;
    calls.device_begin = Begin;
    calls.device_end = End;
    calls.flood_interior = NoFlood;
    calls.flood_exterior = NoFlood;
    calls.draw_pixel = Guarded<&F::draw_pixel, wmfDrawPixel_t>;
    calls.draw_pie = Guarded<&F::draw_pie, wmfDrawArc_t>;
    calls.draw_chord = Guarded<&F::draw_chord, wmfDrawArc_t>;
    calls.draw_arc = Guarded<&F::draw_arc, wmfDrawArc_t>;
    calls.draw_ellipse = Guarded<&F::draw_ellipse, wmfDrawArc_t>;
    calls.draw_line = Guarded<&F::draw_line, wmfDrawLine_t>;
    calls.poly_line = Guarded<&F::poly_line, wmfPolyLine_t>;
    calls.draw_polygon = Guarded<&F::draw_polygon, wmfPolyLine_t>;
    calls.draw_polypolygon = Guarded<&F::draw_polypolygon, wmfPolyPoly_t>;
    calls.draw_rectangle = Guarded<&F::draw_rectangle, wmfDrawRectangle_t>;
    calls.rop_draw = Guarded<&F::rop_draw, wmfROP_Draw_t>;
    calls.bmp_draw = Guarded<&F::bmp_draw, wmfBMP_Draw_t>;
    calls.draw_text = GuardedText;
    calls.region_frame = Guarded<&F::region_frame, wmfPolyRectangle_t>;
    calls.region_paint = Guarded<&F::region_paint, wmfPolyRectangle_t>;
    calls.region_clip = Guarded<&F::region_clip, wmfPolyRectangle_t>;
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
