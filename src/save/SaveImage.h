#pragma once
// The save image: the whole content of one save file, built in memory at a
// snapshot point and written unchanged to a slot or a quick slot.
//
// Layout (32-bit little-endian numbers, texts CP932 without a terminator):
//   u32 version         the game's save version
//   u32 P, P bytes      the thumbnail: 160 x 120 pixels, blue, green, red,
//                       rows from the top (P = 57,600)
//   u32 T, T bytes      the slot title
//   u32 V, V bytes      the preview: the page's text or the open choices,
//                       at most 1024 bytes
//   nine records, each u32 L and L bytes, in the order of SaveRecord
// There is no count and no end marker.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/GrowBuffer.h"

class CData;

// The records of an image, in file order.
enum class SaveRecord : int32_t {
    Executive,
    Sound,
    TextWindow,
    SelectWin,
    PopupBase,
    PopupExtra,
    SelectpopBase,
    SelectpopExtra,
    Compositor,
};
inline constexpr int32_t kSaveRecordCount = 9;

inline constexpr int32_t kThumbnailWidth = 160;
inline constexpr int32_t kThumbnailHeight = 120;
inline constexpr int32_t kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3;
inline constexpr size_t kPreviewLimit = 1024;
// The save image grows by this much at a time.
inline constexpr int32_t kSaveImageStep = 60000;

// Appends an image to a buffer: the header first, then the records one by
// one in their order.
class SaveImageWriter {
public:
    // Clears the image (its capacity stays) and writes the header. The
    // thumbnail is written as given.
    SaveImageWriter(GrowBuffer& image, uint32_t version, const uint8_t* thumbnail, int32_t thumbnailSize,
                    const std::string& title, const std::string& preview);
    // The part's record as its last Store or StoreExtra left it.
    void Append(const CData& part);
    int32_t RecordsWritten() const { return records_; }

private:
    void PutU32(uint32_t v);
    GrowBuffer& image_;
    int32_t records_ = 0;
};

// Where the parts of an image lie. The spans point into the bytes parsed.
struct SaveImageView {
    struct Span {
        const uint8_t* data = nullptr;
        int32_t size = 0;
    };
    uint32_t version = 0;
    Span thumbnail;
    std::string title;
    std::string preview;
    std::array<Span, kSaveRecordCount> records;

    const Span& Record(SaveRecord r) const { return records[static_cast<size_t>(r)]; }
};

// Parses a whole image; nullopt when it is not whole: a field or a record
// runs past the end, or one of the nine records is missing. Bytes after the
// ninth record are not looked at.
std::optional<SaveImageView> ParseSaveImage(const uint8_t* bytes, size_t size);

// The preview of a page: the characters of the working text (3-byte cells,
// a ruby group passed over), at most 1024 bytes.
std::string PagePreview(const std::string& workingText);
// The preview of an open choice: "《選択肢》", each item between "「" and
// "」" without its control bytes, then 0xFE 0xFE; at most 1024 bytes.
std::string ChoicePreview(const std::vector<std::string>& items);
// The preview as the slot screen shows it: every 2-byte cell that holds the
// byte 0xFE left out.
std::string PreviewForSlot(const std::string& preview);
