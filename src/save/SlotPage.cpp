/*
 * Fills the two save pages from their slot files and parses a page's layout text. ScanPage builds
 * one entry per slot, and ReadSlotHead walks each file's fields: version, thumbnail, title,
 * preview, then the records. Each field is a 32-bit little-endian length and its bytes, and one
 * that runs past the end is refused. Only a file whose every record is framed becomes usable; any
 * other keeps a status line, and its thumbnail memory is freed. The newest usable file on a page
 * is marked. The last helpers name slot files, recognise them, and pick the quick slot to
 * overwrite.
 */
#include "save/SlotPage.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "common/ByteReader.h"
#include "common/NumberStrings.h"
#include "platform/sys/Cp932.h"
#include "platform/sys/Files.h"
#include "save/SaveImage.h"

namespace {

// Byte i of the text; bytes past its end count as the zero byte 0xFF.
uint8_t LayoutByte(const std::string& text, size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0xFF; }

// The page's time to beat: 2 January 1970, 00:00 local time.
int64_t NewestStart()
{
    std::tm start{};
    start.tm_year = 70;
    start.tm_mday = 2;
    start.tm_isdst = -1;
    // mktime's seconds scaled by 10^9 for comparison with slot file times; tm_isdst of -1 leaves
    // mktime to decide whether summer time applies.
    return static_cast<int64_t>(std::mktime(&start)) * 1000000000;
}

// The most of a title and a preview that a slot keeps, and of the date.
constexpr uint32_t kTextLimit = 1023;
constexpr uint32_t kDateLimit = 63;

} // namespace

SlotHead ReadSlotHead(const std::string& path, uint32_t version, std::vector<uint8_t>& thumbnail)
{
    SlotHead head;
    // The unreadable status stays on every early return except a version mismatch, which replaces
    // it.
    head.statusLine = Utf8ToCp932(kUnreadableText);
    thumbnail.clear();
    plat::sys::ReadFile file;
    if (!file.Open(path)) return head;
    const int64_t size = file.Size();
    int64_t at = 0;
    auto u32 = [&](uint32_t& v) {
        uint8_t b[4];
        if (!file.ReadExactlyAt(at, b, 4)) return false;
        v = LoadU32LE(b);
        at += 4;
        return true;
    };
    // A field of n bytes at the position, refused when it runs past the
    // end; its first `keep` bytes are read into `out` when given.
    auto field = [&](uint32_t n, auto* out, uint32_t keep) {
        // Compared in 64 bits, so a huge n cannot wrap past the end check.
        if (n > size - at) return false;
        if (out) {
            // Only `keep` bytes are stored, but `at` still moves by all n. For example, a
            // 2000-byte title keeps 1023.
            out->resize(std::min(n, keep));
            if (!out->empty() && !file.ReadExactlyAt(at, out->data(), out->size())) return false;
        }
        at += n;
        return true;
    };
    uint32_t fileVersion = 0, n = 0;
    if (!u32(fileVersion)) return head;
    if (fileVersion != version) {
        head.statusLine = Utf8ToCp932(kOtherVersionText);
        return head;
    }
    std::string date;
    // The fields come in order: thumbnail, title, preview, each a length and its bytes.
    if (!u32(n) || !field(n, &thumbnail, kThumbnailBytes) || !u32(n) || !field(n, &head.title, kTextLimit) ||
        !u32(n) || !field(n, &head.preview, kTextLimit)) {
        thumbnail.clear();
        return head;
    }
    // The first record (the executive's) begins with the date.
    uint32_t recordLength = 0;
    // The record's end is fixed before its date is read, so `at` jumps past the whole record
    // whatever the date's length.
    bool whole = u32(recordLength) && recordLength <= size - at;
    const int64_t next = at + recordLength;
    // recordLength >= 4 is checked first so that recordLength - 4 cannot wrap below zero; the date
    // must lie inside its record.
    whole = whole && recordLength >= 4 && u32(n) && n <= recordLength - 4 && field(n, &date, kDateLimit);
    at = next;
    // The remaining records are only checked for framing; their bytes are skipped unread.
    for (int32_t r = 1; whole && r < kSaveRecordCount; ++r) whole = u32(n) && field(n, static_cast<std::string*>(nullptr), 0);
    if (!whole) {
        thumbnail.clear();
        return head;
    }

    head.state = kSlotUsable;
    head.statusLine = date;
    head.preview = PreviewForSlot(head.preview);
    // A title keeps what comes before its first zero byte.
    head.title.resize(head.title.find('\0') == std::string::npos ? head.title.size() : head.title.find('\0'));
    return head;
}

namespace {

void ScanPage(SlotPage& page, int32_t pageIndex, const std::string& folder, uint32_t version)
{
    page.Clear();
    // A save must be newer than this start to count. The strict comparison below means a tie keeps
    // the lower slot.
    int64_t newestTime = NewestStart();
    for (int32_t j = 0; j < kSlotsPerPage; ++j) {
        SlotEntry entry;
        entry.path = SlotFileName(folder, pageIndex, j);
        entry.slotNumber = j;
        std::vector<uint8_t>& thumbnail = page.Thumbnail(j);
        const int64_t written = plat::sys::ModificationTime(entry.path);
        if (written < 0) {
            // No file: an empty slot; its thumbnail's memory goes.
            std::vector<uint8_t>().swap(thumbnail);
            entry.statusLine = page.Label();
            entry.state = kSlotEmpty;
        } else {
            SlotHead head = ReadSlotHead(entry.path, version, thumbnail);
            // A file that is not usable keeps no thumbnail, and its memory is released.
            if (head.state != kSlotUsable) std::vector<uint8_t>().swap(thumbnail);
            entry.state = head.state;
            entry.statusLine = std::move(head.statusLine);
            entry.title = std::move(head.title);
            entry.preview = std::move(head.preview);
            if (entry.state == kSlotUsable && written > newestTime) {
                newestTime = written;
                page.SetNewest(j);
            }
        }
        page.Append(std::move(entry));
    }
}

} // namespace

SlotPage::SlotPage() : thumbnails_(kThumbnailSlots) {}

void SlotPage::ParseSlotPageLayout(std::string text)
{
    // Without a marker, the label keeps its earlier value and the numbers start at byte 0.
    const size_t marker = text.find(static_cast<char>(kLayoutNumberMarker));
    size_t at = 0;
    if (marker != std::string::npos) {
        label_ = text.substr(0, marker);
        at = marker + 1;
    }
    auto next = [&](uint8_t& hi, uint8_t& lo) {
        hi = LayoutByte(text, at);
        lo = LayoutByte(text, at + 1);
        at += 2;
    };
    uint8_t hi = 0, lo = 0;
    for (int32_t& id : layout_.pictureIds) {
        next(hi, lo);
        // The high byte of a picture id is signed.
        id = DecodeSignedLayoutNumber(hi, lo);
    }
    for (int32_t& number : layout_.numbers) {
        next(hi, lo);
        number = DecodeLayoutNumber(hi, lo);
        // 9999 reads as 0.
        if (number == 9999) number = 0;
    }
    for (uint32_t& colour : layout_.colours) {
        colour = 0;
        // The three values fill the low byte first, giving 0x00BBGGRR when they come red, green,
        // blue.
        for (int shift = 0; shift < 24; shift += 8) {
            next(hi, lo);
            const uint32_t component = static_cast<uint32_t>(DecodeLayoutNumber(hi, lo)) & 0xFF;
            colour |= component << shift;
        }
    }
    // Restores the full set of thumbnail slots if it was shrunk.
    if (thumbnails_.size() < kThumbnailSlots) thumbnails_.resize(kThumbnailSlots);
}

void SlotPage::Clear()
{
    entries_.clear();
    filesFound_ = 0;
    usableFiles_ = 0;
    newest_ = -1;
}

void SlotPage::DropThumbnails()
{
    for (std::vector<uint8_t>& t : thumbnails_) std::vector<uint8_t>().swap(t);
}

void SlotPage::Append(SlotEntry entry)
{
    // Unreadable and other-version files count as found but not usable.
    if (entry.state != kSlotEmpty) ++filesFound_;
    if (entry.state == kSlotUsable) ++usableFiles_;
    entries_.push_back(std::move(entry));
}

std::string SlotFileName(const std::string& folder, int32_t page, int32_t slot)
{
    char name[32];
    // Any page other than 0 is the quick page. For example, slot 7 gives save07.dat on page 0 and
    // Qsave07.dat on page 1.
    std::snprintf(name, sizeof name, page == 0 ? "save%02d.dat" : "Qsave%02d.dat", slot);
    return plat::sys::JoinPath(folder, name);
}

bool IsSaveFileName(const std::string& name)
{
    if (name == kGlobalSaveFileName) return true;
    for (int32_t page = 0; page < 2; ++page)
        for (int32_t slot = 0; slot < kSlotsPerPage; ++slot)
            if (name == SlotFileName("", page, slot)) return true;
    return false;
}

void ScanSlotPages(SlotPage& normal, SlotPage& quick, bool bothPages, const std::string& folder, uint32_t version)
{
    ScanPage(normal, 0, folder, version);
    // A page left unscanned is emptied so it shows no stale entries.
    if (bothPages) ScanPage(quick, 1, folder, version);
    else quick.Clear();
}

int32_t ChooseQuickSaveSlot(const std::string& folder)
{
    // The search starts from the largest time, so any file is older.
    int64_t oldest = std::numeric_limits<int64_t>::max();
    int32_t choice = 0;
    for (int32_t n = 0; n < kSlotsPerPage; ++n) {
        const int64_t written = plat::sys::ModificationTime(SlotFileName(folder, 1, n));
        // The first missing slot is taken at once. Otherwise the oldest file is chosen, and a tie
        // goes to the lower number.
        if (written < 0) return n;
        if (written < oldest) {
            oldest = written;
            choice = n;
        }
    }
    return choice;
}
