// Clickable maps: the entry reader, the key-picture hit test, the closing
// step of a page and the map's stored record.

#include "records/GGClickableMap.h"

#include "common/ByteReader.h"

namespace {

// A count and that many values appended to the list; the count never reads
// past the entry.
void ReadList(ByteReader& in, std::vector<int32_t>& list)
{
    // A negative count reads nothing; a value missing at the end of the entry stops the list with
    // what was already read.
    int32_t count = 0;
    if (!in.ReadI32(count)) return;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!in.ReadI32(v)) return;
        list.push_back(v);
    }
}

// Top, left, bottom, right: the order the entries keep rectangles in.
void ReadRect(ByteReader& in, plat::Rect& r)
{
    in.ReadI32(r.top);
    in.ReadI32(r.left);
    in.ReadI32(r.bottom);
    in.ReadI32(r.right);
}

} // namespace

// --- BottonGG ----------------------------------------------------------------

void BottonGG::Reset()
{
    layer = -1;
    rect = plat::Rect{};
    for (ButtonEntries& e : entries) {
        e.images.clear();
        e.keys.clear();
    }
    value = scriptId = -1;
    state = kButtonNormal;
    snapshot = disabledWhileChoice = 0;
    bytes.Free();
    spare = mark = startSelected = 0;
    hoverSound = -1;
    index = -1;
    changed = autoCondition = 0;
}

void BottonGG::Reserve(int32_t n) { bytes.Reserve(n); }

BottonGG& BottonGG::CopyFrom(const BottonGG& other)
{
    // Returning early on self-copy matters, because clearing bytes first would empty the source
    // before its bytes were appended.
    if (this == &other) return *this;
    layer = other.layer;
    rect = other.rect;
    entries = other.entries;
    value = other.value;
    scriptId = other.scriptId;
    snapshot = other.snapshot;
    disabledWhileChoice = other.disabledWhileChoice;
    state = other.state;
    mark = other.mark;
    startSelected = other.startSelected;
    hoverSound = other.hoverSound;
    index = other.index;
    // The scratch bytes are copied by content: this buffer is emptied, then the source's filled
    // bytes are appended.
    bytes.Clear();
    if (other.bytes.size > 0) bytes.Append(other.bytes.data, other.bytes.size);
    changed = other.changed;
    autoCondition = other.autoCondition;
    return *this;
}

// --- GGClickableMap ----------------------------------------------------------

void GGClickableMap::Clear()
{
    buttons.clear();
    bytes.Clear();
    updateRegion.Clear();
    tailList.clear();
    shown = 0;
    ownLayer = -1;
    entryNumber = pageIndex = resultVariable = hoverIndex = -1;
    transition = 0;
    unbuilt = 1;
    fixedButton = -1;
    built = 0;
    cancelValue = pageUpValue = pageDownValue = -1;
    pointerOutside = 0;
    hitPictureEntry = -1;
    // Once the key picture is released, HitTest answers -1 until a key picture is loaded again.
    hitPicture.reset();
    alpha = 0;
    windowRect = plat::Rect{};
    hoverUpdateRequest = 0;
}

void GGClickableMap::Load(const GrowBuffer& entry)
{
    // The fill count is capped at the allocation and a negative one is read as empty, so the
    // reader never runs past the buffer.
    const int32_t size = entry.size < entry.capacity ? entry.size : entry.capacity;
    ByteReader in(entry.data, static_cast<size_t>(size > 0 ? size : 0));
    // Load appends: the buttons, the lists and the region grow on top of what is already there.
    in.ReadI32(ownLayer);
    ReadList(in, extraLayers);
    ReadList(in, unusedList2);
    ReadList(in, unusedList3);
    int32_t count = 0;
    in.ReadI32(count);
    // A count beyond the entry stops where the entry ends.
    for (int32_t i = 0; i < count && in.Remaining() >= 4; ++i) {
        BottonGG b;
        // The index is the button's position among all buttons of the map, including those loaded
        // earlier.
        b.index = static_cast<int32_t>(buttons.size());
        in.ReadI32(b.layer);
        ReadRect(in, b.rect);
        // The entry's top, left, bottom, right order is turned into Add's left, top, right,
        // bottom.
        updateRegion.Add(b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
        for (ButtonEntries& e : b.entries) {
            int32_t pairs = 0;
            // When the entry ends, this state and the states after it stay empty.
            if (!in.ReadI32(pairs)) break;
            for (int32_t k = 0; k < pairs; ++k) {
                int32_t image = 0, key = 0;
                if (!in.ReadI32(image) || !in.ReadI32(key)) break;
                e.images.push_back(image);
                e.keys.push_back(key);
            }
        }
        in.ReadI32(b.value);
        in.ReadI32(b.scriptId);
        in.ReadI32(b.snapshot);
        in.ReadI32(b.disabledWhileChoice);
        in.ReadI32(b.startSelected);
        in.ReadI32(b.hoverSound);
        in.ReadI32(b.autoCondition);
        // A start-selected button begins fixed. If several start selected, the last one loaded
        // becomes fixedButton.
        if (b.startSelected == 1) {
            b.state = kButtonFixed;
            fixedButton = b.index;
        }
        buttons.push_back(std::move(b));
    }
    ReadList(in, tailList);
    ReadRect(in, windowRect);
    in.ReadI32(cancelValue);
    in.ReadI32(pageUpValue);
    in.ReadI32(pageDownValue);
    in.ReadI32(hitPictureEntry);
}

int32_t GGClickableMap::HitTest(int32_t x, int32_t y, int32_t markedOnly) const
{
    if (y < 1 || !hitPicture) return -1;
    const KeyPicture& p = *hitPicture;
    if (x < 0 || x >= p.width || y >= p.height) return -1;
    // The position is widened to 64 bits so width * y cannot overflow. For example, width 640, y 2
    // and x 5 give key byte 1285.
    const int64_t at = static_cast<int64_t>(p.width) * y + x;
    const int64_t size = p.keys.size < p.keys.capacity ? p.keys.size : p.keys.capacity;
    // A position beyond the picture's filled bytes, or a picture with no bytes, answers -1.
    if (!p.keys.data || at >= size) return -1;
    const int32_t key = p.keys.data[at];
    // Buttons are scanned in order, so when two share a key the first one wins.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (markedOnly && buttons[i].mark != 1) continue;
        if (buttons[i].rect.top == key) return static_cast<int32_t>(i);
    }
    return -1;
}

void GGClickableMap::ClosePage()
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        BottonGG& b = buttons[i];
        b.mark = 0;
        // If several buttons start selected, the last in order becomes fixedButton.
        b.state = b.startSelected ? kButtonFixed : kButtonNormal;
        if (b.startSelected) fixedButton = static_cast<int32_t>(i);
    }
    hitPicture.reset();
    transition = 0;
    hoverIndex = -1;
}

void GGClickableMap::Store()
{
    // ClearRecord starts the record afresh, so only these two words are stored.
    ClearRecord();
    PutInt(resultVariable);
    PutInt(pageIndex);
}

void GGClickableMap::Restore()
{
    // This reads the words in the order Store writes them; a change to one must be made to the
    // other.
    ReadInt(resultVariable);
    ReadInt(pageIndex);
}
