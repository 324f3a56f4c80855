// Pictures: copies, run-time composition and the engine's own 'a' kind.

#include "archive/CPicture.h"

#include <algorithm>
#include <cstring>

namespace {

// a x b for a, b >= 0, saturated at INT64_MAX.
int64_t Times(int64_t a, int64_t b) { return b != 0 && a > INT64_MAX / b ? INT64_MAX : a * b; }
// The length a plane needs for h rows of rowLength bytes.
int64_t PlaneNeeds(int64_t rowLength, int64_t height) { return Times(rowLength, height); }

// The 'a' header always has this many packed values, read in order.
constexpr int kHeaderValues = 20;
// Byte 0 is the kind letter and byte 1 is unused, so the values begin at byte 2.
constexpr size_t kHeaderStart = 2;

// Copies a w x h block of 3-byte pixels from (sx, sy) of one plane to (dx, dy)
// of another, each stepped by its own row length. Only the parts inside both
// planes are copied; `fill` (when not negative) goes to the destination's
// pixels whose source row is missing from its plane.
void CopyBlock(GrowBuffer& to, int32_t toWidth, int32_t dx, int32_t dy, const GrowBuffer& from, int32_t fromWidth,
               int32_t sx, int32_t sy, int32_t w, int32_t h, int fill)
{
    // A missing destination plane or an empty block copies nothing. A missing source is allowed
    // and falls through to the fill below.
    if (!to.data || w <= 0 || h <= 0) return;
    // Columns: clip to the left edges of both pictures and to their widths.
    int64_t cols = w;
    // shift is the number of leading columns left of x = 0 in either picture. With dx = -2, sx = 1
    // and w = 10, shift is 2, cols is 8, toX is 0 and fromX is 3, before the width clip.
    const int64_t shift = std::max<int64_t>({0, -static_cast<int64_t>(dx), -static_cast<int64_t>(sx)});
    cols -= shift;
    const int64_t toX = static_cast<int64_t>(dx) + shift, fromX = static_cast<int64_t>(sx) + shift;
    cols = std::min<int64_t>({cols, toWidth - toX, fromWidth - fromX});
    if (cols <= 0) return;
    // Rows are padded, so width 5 gives 15 + 1 = 16 bytes a row.
    const int64_t toRow = PictureRowLength(toWidth), fromRow = PictureRowLength(fromWidth);
    const int64_t bytes = 3 * cols;
    for (int64_t r = 0; r < h; ++r) {
        const int64_t ty = dy + r, fy = sy + r;
        // Destination rows above the top are skipped. Rows past the plane's end stop the loop,
        // since every later row lies further on.
        if (ty < 0) continue;
        // Row starts are compared with the plane before the column is added,
        // so that no offset overflows.
        const int64_t toStart = Times(ty, toRow);
        if (toStart > to.capacity) break;
        const int64_t t = toStart + 3 * toX;
        // The test is written as a subtraction so that t + bytes never overflows; it is measured
        // against the capacity, not the size.
        if (t > to.capacity - bytes) break;
        // A source row above the top or past its plane gets INT64_MAX, which fails the test below
        // and leads to the fill.
        const int64_t fromStart = fy < 0 ? INT64_MAX : Times(fy, fromRow);
        const int64_t f = fromStart > from.capacity ? INT64_MAX : fromStart + 3 * fromX;
        if (from.data && f <= from.capacity - bytes)
            std::memcpy(to.data + t, from.data + f, static_cast<size_t>(bytes));
        else if (fill >= 0)
            std::memset(to.data + t, fill, static_cast<size_t>(bytes));
    }
}


// Keeps the id, position, markers and reference count; only the geometry, flags and planes are
// reset.
void ClearPicture(CPicture& p)
{
    p.width = p.height = 0;
    p.colourLength = p.alphaLength = p.sideLength = 0;
    p.flags = 0;
    p.alphaPlane.Free();
    p.colourPlane.Free();
}

} // namespace

std::unique_ptr<CPicture> NewPicture()
{
    auto p = std::make_unique<CPicture>();
    p->radixMarker = kPictureRadix;
    p->terminatorMarker = kPictureTerminator;
    p->zeroMarker = kPictureZero;
    p->holdsImageFile = 0;
    return p;
}

CPicture& CPicture::Assign(const CPicture& other)
{
    CopyFrom(other);
    // The count is raised unsigned, so it wraps instead of overflowing.
    referenceCount = static_cast<int32_t>(static_cast<uint32_t>(referenceCount) + 1);
    return *this;
}

void CPicture::CopyFrom(const CPicture& other)
{
    if (this == &other) return;
    flags = other.flags;
    height = other.height;
    width = other.width;
    sideLength = other.sideLength;
    alphaLength = other.alphaLength;
    colourLength = other.colourLength;
    // The whole capacity of the other plane is copied, not just its size; a plane with no data
    // gives an empty plane.
    AssignBuffer(alphaPlane, other.alphaPlane.data, other.alphaPlane.data ? other.alphaPlane.capacity : 0);
    AssignBuffer(colourPlane, other.colourPlane.data, other.colourPlane.data ? other.colourPlane.capacity : 0);
    x = other.x;
    y = other.y;
    id = other.id;
    rect = other.rect;
    restoreMarks[0] = other.restoreMarks[0];
    restoreMarks[1] = other.restoreMarks[1];
    holdsImageFile = other.holdsImageFile;
}

void CPicture::AssignBuffer(GrowBuffer& plane, const uint8_t* source, int32_t n)
{
    // A length of 0 or less frees the plane rather than keeping old bytes.
    if (n <= 0) {
        plane.Free();
        return;
    }
    plane.Resize(n);
    // With a null source nothing is copied, which is why AllocateBuffers zeroes the planes itself.
    if (source) std::memcpy(plane.data, source, static_cast<size_t>(n));
    plane.size = n;
}

int CPicture::LoadPlanes(const uint8_t* alphaBlock, const uint8_t* colourBlock)
{
    // Both bits are needed. A picture with alpha but without the load bit leaves its alpha plane
    // as it was, and the decoder skips the alpha block's bytes.
    if ((flags & kPictureHasAlpha) && (flags & kPictureLoadAlpha)) {
        // Each plane is filled whole from its block, so no clearing first.
        AssignBuffer(alphaPlane, alphaBlock, alphaLength);
        AssignBuffer(colourPlane, colourBlock, colourLength);
        return 1;
    }
    AssignBuffer(colourPlane, colourBlock, colourLength);
    return 0;
}

void CPicture::AllocateBuffers(int32_t px, int32_t py, int32_t w, int32_t h)
{
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    const int64_t n = PlaneNeeds(PictureRowLength(w), h);
    // A size beyond int32 becomes 0, which frees both planes. For example, w = 5 and h = 2 give 16
    // x 2 = 32 bytes.
    const int32_t length = n > INT32_MAX ? 0 : static_cast<int32_t>(n);
    flags = 0;
    height = h;
    width = w;
    colourLength = alphaLength = length;
    // w x h is computed in 32 bits and wraps on overflow.
    sideLength = static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(h));
    AssignBuffer(colourPlane, nullptr, length);
    AssignBuffer(alphaPlane, nullptr, length);
    if (length > 0) {
        std::memset(colourPlane.data, 0, static_cast<size_t>(length));
        std::memset(alphaPlane.data, 0, static_cast<size_t>(length));
    }
    x = px;
    y = py;
    id = -1;
    // The right and bottom edges are px + w and py + h, added unsigned: px = 10 and w = 5 give
    // right = 15.
    rect = {px, py, static_cast<int32_t>(static_cast<uint32_t>(px) + static_cast<uint32_t>(w)),
            static_cast<int32_t>(static_cast<uint32_t>(py) + static_cast<uint32_t>(h))};
}

void CPicture::CopyPictureRect(CPicture& destination, const plat::Rect& r) const
{
    // A rect whose right edge lies left of its left edge gives a negative size, and CopyBlock then
    // copies nothing.
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left));
    const int32_t h = static_cast<int32_t>(static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top));
    // A fill of -1 leaves colour rows that have no source as they were, while missing alpha
    // becomes 0xFF.
    CopyBlock(destination.colourPlane, destination.width, 0, 0, colourPlane, width, r.left, r.top, w, h, -1);
    CopyBlock(destination.alphaPlane, destination.width, 0, 0, alphaPlane, width, r.left, r.top, w, h, 0xFF);
}

void CPicture::CopyPictureRectAlpha(const CPicture& source, const plat::Rect& r)
{
    const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(r.right) - static_cast<uint32_t>(r.left));
    const int32_t h = static_cast<int32_t>(static_cast<uint32_t>(r.bottom) - static_cast<uint32_t>(r.top));
    // Here the source is read from (0, 0) and written at the rect's top-left corner.
    CopyBlock(colourPlane, width, r.left, r.top, source.colourPlane, source.width, 0, 0, w, h, -1);
    CopyBlock(alphaPlane, width, r.left, r.top, source.alphaPlane, source.width, 0, 0, w, h, 0xFF);
}

bool ReadPackedValue(const uint8_t* blob, size_t length, size_t& at, const CPicture& m, uint32_t& value)
{
    if (at >= length) return false;
    const uint8_t first = blob[at];
    // The first byte is a digit even when it equals the radix or terminator byte. With the default
    // markers, bytes 5, 233, 233, 7, 239 give d0 = 5, k = 2, d1 = 7, so (233 x 2 + 7) x 233 + 5 =
    // 110214.
    const uint32_t d0 = first == m.zeroMarker ? 0 : first;
    uint32_t k = 0, d1 = 0;
    for (size_t p = at + 1; p < length; ++p) {
        const uint8_t b = blob[p];
        if (b == m.terminatorMarker) {
            const uint32_t r = m.radixMarker;
            value = (r * k + d1) * r + d0;
            at = p + 1;
            return true;
        }
        if (b == m.radixMarker)
            ++k;
        else
            d1 = b == m.zeroMarker ? 0 : b;
    }
    // No terminator before the end: at is left unchanged.
    return false;
}

int32_t DecodePackedPicture(CPicture& picture, const uint8_t* blob, size_t length)
{
    uint32_t v[kHeaderValues];
    size_t at = kHeaderStart;
    for (uint32_t& value : v) {
        if (!ReadPackedValue(blob, length, at, picture, value)) {
            ClearPicture(picture);
            return -1;
        }
    }
    // The values are reinterpreted as int32, so 0xFFFFFFFF becomes -1 and fails the sign check
    // below.
    const int64_t w = static_cast<int32_t>(v[0]), colour = static_cast<int32_t>(v[1]);
    const int64_t alpha = static_cast<int32_t>(v[6]), h = static_cast<int32_t>(v[13]);
    const int64_t side = static_cast<int32_t>(v[17]);
    const uint8_t flags = static_cast<uint8_t>(v[10]);
    // The fields are set before validation; ClearPicture zeroes them again on failure.
    picture.width = static_cast<int32_t>(w);
    picture.colourLength = static_cast<int32_t>(colour);
    picture.alphaLength = static_cast<int32_t>(alpha);
    picture.flags = flags;
    picture.height = static_cast<int32_t>(h);
    picture.sideLength = static_cast<int32_t>(side);

    // Every block must lie inside the blob, and each plane must hold its rows:
    // 3 bytes a pixel with alpha; a key picture's one byte a pixel at least
    // without.
    const bool hasAlpha = flags & kPictureHasAlpha;
    const bool loadsAlpha = hasAlpha && (flags & kPictureLoadAlpha);
    const int64_t rgbRow = PictureRowLength(w);
    bool sound = w >= 0 && h >= 0 && colour >= 0 && alpha >= 0 && side >= 0;
    // Two side blocks of sideLength bytes each come first. For example, at = 60, side = 10 and
    // alpha = colour = 48 with alpha give alphaAt = 80 and colourAt = 128, so the blob needs at
    // least 176 bytes.
    const int64_t alphaAt = static_cast<int64_t>(at) + 2 * side;
    const int64_t colourAt = alphaAt + (hasAlpha ? alpha : 0);
    sound = sound && colourAt + colour <= static_cast<int64_t>(length);
    // For a 4 x 4 picture, colour must be at least 48 bytes with alpha, or 16 without.
    sound = sound && colour >= PlaneNeeds(hasAlpha ? rgbRow : w, h);
    sound = sound && (!loadsAlpha || alpha >= PlaneNeeds(rgbRow, h));
    if (!sound) {
        ClearPicture(picture);
        return -1;
    }
    // The checks above keep both blocks inside the blob, so LoadPlanes never copies past its end.
    picture.LoadPlanes(blob + alphaAt, blob + colourAt);
    // The returned offset is the end of the header, where the side blocks begin.
    return static_cast<int32_t>(at);
}
