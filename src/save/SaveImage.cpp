/*
 * Builds and parses the save image and makes its preview texts. SaveImageWriter clears a
 * GrowBuffer and writes the header: version, thumbnail, title, and the preview cut to
 * kPreviewLimit. Each Append then adds one length-prefixed record. ParseSaveImage reads the same
 * layout back into spans that point into the caller's bytes. PagePreview and ChoicePreview make
 * the stored preview, and PreviewForSlot strips its control cells for display.
 */
#include "save/SaveImage.h"

#include <algorithm>

#include "common/ByteReader.h"
#include "common/CData.h"

namespace {

// "《選択肢》", "「" and "」" in CP932.
constexpr char kChoicesHeading[] = "\x81\x73\x91\x49\x91\xF0\x8E\x88\x81\x74";
constexpr char kOpenQuote[] = "\x81\x75";
constexpr char kCloseQuote[] = "\x81\x76";
// ChoicePreview drops the byte pairs holding it and ends its text with two of them; PreviewForSlot
// drops every 2-byte cell holding it.
constexpr uint8_t kControl = 0xFE;

// Two bytes as the C string they would make: nothing after a zero.
void AppendShortString(std::string& out, uint8_t first, uint8_t second)
{
    // A zero first byte gives nothing even when the second is not zero, so (0, 'a') appends
    // nothing and ('a', 0) appends only 'a'.
    if (first == 0) return;
    out.push_back(static_cast<char>(first));
    if (second != 0) out.push_back(static_cast<char>(second));
}

// Reading past the end gives 0, so callers can look one to three bytes ahead at the tail without a
// bounds check, and the missing byte then ends the short string.
uint8_t ByteAt(const std::string& s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

void Cut(std::string& s)
{
    // The loops check the limit only before a whole cell or item, so they can overshoot it; this
    // trims the result back to exactly 1024 bytes.
    if (s.size() > kPreviewLimit) s.resize(kPreviewLimit);
}

} // namespace

SaveImageWriter::SaveImageWriter(GrowBuffer& image, uint32_t version, const uint8_t* thumbnail, int32_t thumbnailSize,
                                 const std::string& title, const std::string& preview)
    : image_(image)
{
    image_.Clear();
    PutU32(version);
    // A null thumbnail or a negative size writes a zero-length field, so the size prefix always
    // matches the bytes appended.
    thumbnailSize = thumbnail ? std::max(thumbnailSize, 0) : 0;
    PutU32(static_cast<uint32_t>(thumbnailSize));
    image_.Append(thumbnail, thumbnailSize);
    PutU32(static_cast<uint32_t>(title.size()));
    image_.Append(title.data(), static_cast<int32_t>(title.size()));
    // The cut happens here as well, so the header's V never exceeds 1024 whatever preview the
    // caller passes.
    const size_t previewSize = std::min(preview.size(), kPreviewLimit);
    PutU32(static_cast<uint32_t>(previewSize));
    image_.Append(preview.data(), static_cast<int32_t>(previewSize));
}

void SaveImageWriter::PutU32(uint32_t v)
{
    uint8_t bytes[4];
    StoreU32LE(bytes, v);
    image_.Append(bytes, 4);
}

void SaveImageWriter::Append(const CData& part)
{
    // A negative buffer size is written as an empty record. records_ counts Append calls; the
    // record order is whatever order the caller appends in.
    const int32_t size = std::max(part.buffer.size, 0);
    PutU32(static_cast<uint32_t>(size));
    image_.Append(part.buffer.data, size);
    ++records_;
}

std::optional<SaveImageView> ParseSaveImage(const uint8_t* bytes, size_t size)
{
    ByteReader in(bytes, size);
    SaveImageView view;
    // Each span reads a u32 length and rejects one larger than the bytes left before skipping, so
    // a span never points past the end. The spans keep pointing into `bytes`, which must outlive
    // the view.
    auto span = [&](SaveImageView::Span& out) {
        uint32_t n = 0;
        if (!in.ReadU32(n) || n > in.Remaining()) return false;
        out.data = in.Current();
        out.size = static_cast<int32_t>(n);
        return in.Skip(n);
    };
    SaveImageView::Span title, preview;
    // Fields are read in file order, and any one that is short gives nullopt.
    if (!in.ReadU32(view.version) || !span(view.thumbnail) || !span(title) || !span(preview)) return std::nullopt;
    for (SaveImageView::Span& record : view.records)
        if (!span(record)) return std::nullopt;
    // The title ends at its first zero byte.
    const auto* t = reinterpret_cast<const char*>(title.data);
    // Only the title stops at a zero; the preview keeps all V bytes, zeros included.
    view.title.assign(t, std::find(t, t + title.size, '\0'));
    view.preview.assign(reinterpret_cast<const char*>(preview.data), static_cast<size_t>(preview.size));
    return view;
}

std::string PagePreview(const std::string& workingText)
{
    std::string out;
    // The working text comes in 3-byte cells, and the loop stops as soon as the output reaches the
    // limit.
    for (size_t at = 0; at < workingText.size() && out.size() < kPreviewLimit;) {
        // The character is taken from the cell's first and third bytes; the middle byte is not
        // copied.
        const uint8_t b0 = ByteAt(workingText, at), b2 = ByteAt(workingText, at + 2);
        if (b0 == 0xFF && b2 == 0xFF) {
            // A ruby group: its count of cells follows the opening cell.
            const auto n = static_cast<int8_t>(ByteAt(workingText, at + 3));
            // For example, n = 2 skips 3 × 2 + 5 = 11 bytes. The count byte is signed, so 0xFE
            // reads as -2 and gives -1, which is raised to 3.
            const int64_t step = 3 * static_cast<int64_t>(n) + 5;
            // A damaged count must not walk back or stand still.
            at += static_cast<size_t>(std::max<int64_t>(step, 3));
            continue;
        }
        // A cell whose first byte is zero adds nothing but still moves on by 3.
        AppendShortString(out, b0, b2);
        at += 3;
    }
    Cut(out);
    return out;
}

std::string ChoicePreview(const std::vector<std::string>& items)
{
    std::string out = kChoicesHeading;
    for (const std::string& item : items) {
        // The limit is checked only between items, so one long item can run past 1024 until Cut
        // trims it.
        if (out.size() >= kPreviewLimit) break;
        const std::string quoted = kOpenQuote + item + kCloseQuote;
        for (size_t at = 0; at < quoted.size();) {
            const uint8_t a = ByteAt(quoted, at), b = ByteAt(quoted, at + 1);
            // A pair touching 0xFE moves on by a single byte, so the byte just before a 0xFE is
            // dropped with it. For 'x', 0xFE, 'y', 'z', the pairs at 0 and 1 are skipped and "yz"
            // is kept.
            if (a == kControl || b == kControl) {
                ++at;
                continue;
            }
            AppendShortString(out, a, b);
            at += 2;
        }
    }
    // The end marker is appended after the items; if the text is already at 1023 bytes or more,
    // the Cut below removes part or all of it.
    out.push_back(static_cast<char>(kControl));
    out.push_back(static_cast<char>(kControl));
    Cut(out);
    return out;
}

std::string PreviewForSlot(const std::string& preview)
{
    std::string out;
    // Cells are taken in steps of 2 from offset 0, and a cell holding 0xFE in either byte is
    // dropped whole; unlike the builders, zero bytes are copied.
    for (size_t at = 0; at < preview.size(); at += 2) {
        const uint8_t a = ByteAt(preview, at), b = ByteAt(preview, at + 1);
        if (a == kControl || b == kControl) continue;
        out.push_back(static_cast<char>(a));
        // For an odd-length preview the last lone byte is kept, without the 0 that ByteAt
        // supplies.
        if (at + 1 < preview.size()) out.push_back(static_cast<char>(b));
    }
    return out;
}
