/*
 * Writes WMF and EMF files by keeping each record as its own little-endian byte vector, in the
 * order added, and wrapping them in headers only when File is called. The headers' sizes, record
 * counts, largest record and checksum are computed there from the kept records. WmfWriter's
 * records are a size in 16-bit words, a function and 16-bit parameters; EmfWriter's are a 32-bit
 * type, a byte size and 32-bit parameters. Fill gives each object it makes the next table slot,
 * while Objects and Handles can only raise the header's count. NextRecordAt lets tests find where
 * a record they add will sit.
 */
#include "support/MetafileWriter.h"

#include <algorithm>
#include <cmath>

namespace support {

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    // The low half goes first, so the four bytes are least significant first.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

namespace {

// Packs (blue, green, red) into a word with red in the low byte: pure red {0, 0, 255} gives 0xFF.
uint32_t ColourRef(std::array<uint8_t, 3> bgr) { return bgr[2] | bgr[1] << 8 | bgr[0] << 16; }

constexpr uint16_t kCreatePen = 0x02FA, kCreateBrush = 0x02FC, kSelectObject = 0x012D, kRectangle = 0x041B,
                   kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kMoveTo = 0x0214, kLineTo = 0x0213;
constexpr uint16_t kNullPen = 5, kSolid = 0, kSetMapMode = 0x0103, kAnisotropic = 8;

constexpr uint32_t kEmrSelectObject = 37, kEmrCreateBrush = 39, kEmrRectangle = 43, kEmrEof = 14;
constexpr uint32_t kStockNullPen = 0x80000008;

} // namespace

PixelFn RectanglesPixel(std::vector<FilledRect> rects)
{
    return [rects = std::move(rects)](uint32_t x, uint32_t y) {
        std::array<uint8_t, 3> c{0, 0, 0};
        for (const FilledRect& r : rects)
            if (int(x) >= r.left && int(x) <= r.right && int(y) >= r.top && int(y) <= r.bottom) c = r.colour;
        return c;
    };
}

WmfWriter::WmfWriter(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch)
    : box_{left, top, right, bottom}, inch_(inch)
{
    // WMF records list their parameters in reverse order, so y comes before x.
    Record(kSetWindowOrg, {top, left});
    // A box 0, 0, 100, 50 gives the extent 50 high, 100 wide.
    Record(kSetWindowExt, {static_cast<int16_t>(bottom - top), static_cast<int16_t>(right - left)});
}

// Returns the current count as the new object's slot, then counts it.
uint16_t WmfWriter::NewObject() { return objects_++; }

WmfWriter& WmfWriter::Objects(uint16_t count)
{
    objects_ = std::max(objects_, count);
    return *this;
}

WmfWriter& WmfWriter::Window(int16_t x, int16_t y, int16_t w, int16_t h, bool anisotropic)
{
    // Takes the first two records to be the constructor's window origin and extent, drops them and
    // writes the new window records at the front.
    std::vector<Bytes> rest(records_.begin() + 2, records_.end());
    records_.clear();
    if (anisotropic) Record(kSetMapMode, {kAnisotropic});
    Record(kSetWindowOrg, {y, x});
    if (w != 0 || h != 0) Record(kSetWindowExt, {h, w});
    records_.insert(records_.end(), rest.begin(), rest.end());
    return *this;
}

WmfWriter& WmfWriter::Record(uint16_t function, const std::vector<int16_t>& params)
{
    Bytes r;
    // The size counts words: two for itself, one for the function, one per parameter, so a
    // rectangle's four give 7 words.
    Put32(r, static_cast<uint32_t>(3 + params.size()));
    Put16(r, function);
    for (int16_t p : params) Put16(r, static_cast<uint16_t>(p));
    records_.push_back(std::move(r));
    return *this;
}

// An object is made and selected for each shape, never deleted, so each
// takes the next slot of the table.
WmfWriter& WmfWriter::Fill(const FilledRect& f)
{
    const uint32_t c = ColourRef(f.colour);
    // A null-style pen and a solid brush are each made and selected, taking two slots per
    // rectangle.
    Record(kCreatePen, {kNullPen, 0, 0, 0, 0});
    Record(kSelectObject, {static_cast<int16_t>(NewObject())});
    Record(kCreateBrush, {kSolid, static_cast<int16_t>(c & 0xFFFF), static_cast<int16_t>(c >> 16), 0});
    Record(kSelectObject, {static_cast<int16_t>(NewObject())});
    // A rectangle's right and bottom lie outside it, and without an outline
    // it is a pixel smaller still.
    return Record(kRectangle, {static_cast<int16_t>(f.bottom + 2), static_cast<int16_t>(f.right + 2), f.top, f.left});
}

WmfWriter& WmfWriter::Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1, std::array<uint8_t, 3> colour,
                           int16_t width)
{
    const uint32_t c = ColourRef(colour);
    // Pen parameters: style, width, an unused 0, then the colour word as low and high halves.
    Record(kCreatePen, {kSolid, width, 0, static_cast<int16_t>(c & 0xFFFF), static_cast<int16_t>(c >> 16)});
    Record(kSelectObject, {static_cast<int16_t>(NewObject())});
    Record(kMoveTo, {y0, x0});
    return Record(kLineTo, {y1, x1});
}

size_t WmfWriter::NextRecordAt() const
{
    size_t at = 22 + 18;  // the placeable header, the metafile header
    for (const Bytes& r : records_) at += r.size();
    return at;
}

Bytes WmfWriter::File(bool placeable) const
{
    Bytes body;
    // Starts at 3, the size in words of the end record added below.
    uint32_t largest = 3;
    for (const Bytes& r : records_) {
        body.insert(body.end(), r.begin(), r.end());
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(r.size() / 2));
    }
    Put32(body, 3);
    Put16(body, 0);
    Bytes out;
    if (placeable) {
        Put32(out, 0x9AC6CDD7);
        Put16(out, 0);
        for (int16_t v : box_) Put16(out, static_cast<uint16_t>(v));
        Put16(out, inch_);
        Put32(out, 0);
        uint16_t sum = 0;
        // The checksum XORs the first ten 16-bit words of the placeable header.
        for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
        Put16(out, sum);
    }
    Put16(out, 1);       // in memory
    Put16(out, 9);       // header words
    Put16(out, 0x0300);  // version
    // The file size in words includes the 18-byte metafile header.
    Put32(out, static_cast<uint32_t>((18 + body.size()) / 2));
    Put16(out, objects_);
    Put32(out, largest);
    Put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Selecting the stock null pen first leaves every rectangle without an outline.
EmfWriter::EmfWriter(uint32_t w, uint32_t h) : w_(w), h_(h) { Record(kEmrSelectObject, {kStockNullPen}); }

EmfWriter& EmfWriter::Record(uint32_t type, const std::vector<uint32_t>& params)
{
    Bytes r;
    Put32(r, type);
    Put32(r, static_cast<uint32_t>(8 + 4 * params.size()));
    for (uint32_t p : params) Put32(r, p);
    records_.push_back(std::move(r));
    return *this;
}

EmfWriter& EmfWriter::Handles(uint32_t count)
{
    handles_ = std::max(handles_, count);
    return *this;
}

EmfWriter& EmfWriter::Fill(const FilledRect& f)
{
    // Handles start at 1, so the first brush takes slot 1 and the next one 2.
    const uint32_t brush = handles_++;
    Record(kEmrCreateBrush, {brush, 0, ColourRef(f.colour), 0});
    Record(kEmrSelectObject, {brush});
    // As in a WMF, a rectangle without an outline stops two short.
    return Record(kEmrRectangle, {uint32_t(f.left), uint32_t(f.top), uint32_t(f.right + 2), uint32_t(f.bottom + 2)});
}

size_t EmfWriter::NextRecordAt() const
{
    size_t at = 88;  // the header record
    for (const Bytes& r : records_) at += r.size();
    return at;
}

Bytes EmfWriter::File() const
{
    constexpr uint32_t kHeaderSize = 88;
    // 960 pixels to 254 millimetres: 96 to the inch.
    constexpr uint32_t kDevicePixels = 960, kDeviceMillimetres = 254;
    Bytes body;
    for (const Bytes& r : records_) body.insert(body.end(), r.begin(), r.end());
    // The end record: 20 bytes, no palette entries, its palette offset 16, and its own size again
    // last.
    const Bytes eof = [] {
        Bytes e;
        Put32(e, kEmrEof);
        Put32(e, 20);
        Put32(e, 0);
        Put32(e, 16);
        Put32(e, 20);
        return e;
    }();
    body.insert(body.end(), eof.begin(), eof.end());
    Bytes out;
    Put32(out, 1);
    Put32(out, kHeaderSize);
    for (uint32_t v : {0u, 0u, w_ - 1, h_ - 1}) Put32(out, v);  // bounds, inclusive
    // The frame is in hundredths of a millimetre: 96 pixels give 2540.
    for (uint32_t v : {0u, 0u, uint32_t(std::lround(w_ * 2540.0 / 96)), uint32_t(std::lround(h_ * 2540.0 / 96))})
        Put32(out, v);                                               // frame
    Put32(out, 0x464D4520);                                        // " EMF"
    Put32(out, 0x10000);                                           // version
    Put32(out, static_cast<uint32_t>(kHeaderSize + body.size()));  // bytes
    // Counts the header and end records as well as the added ones.
    Put32(out, static_cast<uint32_t>(records_.size() + 2));        // records
    Put16(out, static_cast<uint16_t>(handles_));
    Put16(out, 0);
    // Three zero words: the description's length and offset, and the palette entries.
    for (int i = 0; i < 3; ++i) Put32(out, 0);  // description, palette
    Put32(out, kDevicePixels);
    Put32(out, kDevicePixels);
    Put32(out, kDeviceMillimetres);
    Put32(out, kDeviceMillimetres);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace support
