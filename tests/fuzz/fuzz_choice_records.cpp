// Reads any bytes as a clickable-map entry (then hit-tests it through a key
// picture made of the same bytes) and as the stored records of the choice
// windows; the first input byte picks which.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/image/Image.h"
#include "records/GGClickableMap.h"
#include "text/ChoiceWindows.h"

// The picture files of the texture code, which the windows' records never
// reach; the fuzz tree has no image library.
namespace image {
bool ReadImageInfo(const uint8_t*, size_t, ImageInfo&) { return false; }
bool DecodeImage(const uint8_t*, size_t, Picture&) { return false; }
bool EncodeJpeg(const uint8_t*, uint32_t, uint32_t, int32_t, int, std::vector<uint8_t>&) { return false; }
bool WriteFileBytes(const std::string&, const std::vector<uint8_t>&) { return false; }
} // namespace image

namespace {

void FuzzMap(const uint8_t* data, size_t size)
{
    GrowBuffer entry(256);
    entry.Append(data, static_cast<int32_t>(size));
    GGClickableMap map;
    map.Load(entry);
    // Every button took at least one word of the entry.
    if (map.buttons.size() * 4 > size) __builtin_trap();
    map.hitPicture = std::make_unique<KeyPicture>();
    map.hitPicture->width = 16;
    map.hitPicture->height = static_cast<int32_t>(size / 16);
    map.hitPicture->keys.Append(data, static_cast<int32_t>(size));
    for (int32_t y = -1; y < 20; y += 3)
        for (int32_t x = -1; x < 20; x += 3) {
            const int32_t hit = map.HitTest(x, y, (x + y) & 1);
            if (hit < -1 || hit >= static_cast<int32_t>(map.buttons.size())) __builtin_trap();
        }
    map.updateRegion.HitTest(10, 10);
    map.ClosePage();
    map.LoadRecord(data, static_cast<int32_t>(size));
    map.Restore();
    map.Store();
}

void FuzzWindows(const uint8_t* data, size_t size)
{
    PopupWindow popup;
    popup.LoadRecord(data, static_cast<int32_t>(size));
    popup.Restore();
    if (popup.items.size() * 4 > size || popup.values.size() * 4 > size) __builtin_trap();
    popup.RestoreExtra();
    popup.sizeComputed = 0;
    popup.ComputeBoxSize(23, 24);
    popup.Store();
    SelectpopWindow strip;
    strip.LoadRecord(data, static_cast<int32_t>(size));
    strip.RestoreExtra();
    strip.CopyFrom(popup);
    strip.StoreExtra();
    // The bytes as a text line of the script, new item or continuation.
    ScriptLine line;
    const size_t n = size < static_cast<size_t>(ScriptLine::kCapacity) ? size : ScriptLine::kCapacity;
    std::memcpy(line.data, data, n);
    line.length = static_cast<int32_t>(n);
    line.key = n > 1 ? data[1] : 0;
    popup.newItemPending = n > 2 ? data[2] & 1 : 0;
    popup.AddItemFromLine(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    if (data[0] & 1) FuzzMap(data + 1, size - 1);
    else FuzzWindows(data + 1, size - 1);
    return 0;
}
