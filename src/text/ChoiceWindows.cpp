// The choice windows: items from the script's text lines, the popup's box
// measure, the copies of a suspended choice and the stored records.

#include "text/ChoiceWindows.h"

#include <algorithm>

#include "graphics/render/ModelObj.h"
#include "graphics/render/TextureData.h"

namespace {

// Marker appended after each collected text line. ComputeBoxSize looks for it in either byte of a
// pair.
constexpr uint8_t kItemLineEnd = 0xFE;

} // namespace

// --- CSelectWin --------------------------------------------------------------

void CSelectWin::Reset()
{
    // Every field goes back to its declared default except the three the header keeps. This
    // includes continuation and itemSpacing, which CopyBaseFields does not carry.
    pendingValue = 0;
    shown = 0;
    hovered = -1;
    redraw = 1;
    newItemPending = 0;
    cancelValue = -1;
    items.clear();
    values.clear();
    continuation = 0;
    itemSpacing = 0;
}

void CSelectWin::AddItemFromLine(const ScriptLine& line)
{
    // Only lines whose first raw byte is 'S' carry item text. The marker is tested before
    // decoding, so it is not XOR-ed.
    if (line.length < 1 || line.data[0] != 'S') return;
    // The text bytes are 1 .. length - 1, each XOR-ed with the line's key;
    // pairs are taken as C strings, so a zero ends a pair early.
    const int32_t end = std::min(line.length, ScriptLine::kCapacity);
    // Only the low byte of the key takes part in the XOR.
    const auto key = static_cast<uint8_t>(line.key);
    // Positions past the clamped end read as 0, which the pair loop treats as an empty byte.
    const auto byteAt = [&](int32_t i) { return i < end ? static_cast<uint8_t>(line.data[i] ^ key) : uint8_t{0}; };
    std::string text;
    // Example: with length 5 and decoded bytes 'A','B','C',0, the pairs are (A,B) and (C,0), so
    // the text is "ABC" followed by the line-end marker.
    for (int32_t i = 1; i < end - 1; i += 2) {
        const uint8_t c0 = byteAt(i), c1 = byteAt(i + 1);
        // A zero first byte drops the whole pair, even when the second byte is nonzero.
        if (c0 == 0) continue;
        text.push_back(static_cast<char>(c0));
        if (c1 != 0) text.push_back(static_cast<char>(c1));
    }
    // Every collected line ends with the marker, whether it starts an item or continues one. A
    // continued item therefore holds one marker per line.
    text.push_back(static_cast<char>(kItemLineEnd));
    // The pending flag is consumed here. Only the first line after it is set starts an item, and
    // later lines extend that item.
    if (newItemPending) {
        items.push_back(std::move(text));
        values.push_back(pendingValue);
        newItemPending = 0;
        return;
    }
    // A continuation before the first item has nothing to extend.
    if (items.empty()) return;
    // The continuation flag stays set until Reset. ComputeBoxSize adds one extra line height for
    // it.
    items.back() += text;
    continuation = 1;
}

// Copies every base field except continuation and itemSpacing, which each CopyFrom handles itself.
void CSelectWin::CopyBaseFields(const CSelectWin& other)
{
    items = other.items;
    values = other.values;
    pendingValue = other.pendingValue;
    resultVariable = other.resultVariable;
    shown = other.shown;
    hovered = other.hovered;
    redraw = other.redraw;
    newItemPending = other.newItemPending;
    resultMode = other.resultMode;
    sizeValue = other.sizeValue;
    cancelValue = other.cancelValue;
}

CSelectWin& CSelectWin::CopyFrom(const CSelectWin& other)
{
    if (this == &other) return *this;
    CopyBaseFields(other);
    continuation = other.continuation;
    itemSpacing = other.itemSpacing;
    return *this;
}

// Writes the record in the order laid out in the header, and Restore reads it back in the same
// order, so the two must change together. hovered, redraw, pendingValue, newItemPending and
// itemSpacing are not stored.
void CSelectWin::Store()
{
    ClearRecord();
    PutUInt(static_cast<uint32_t>(items.size()));
    for (const std::string& item : items) PutString(item);
    PutUInt(static_cast<uint32_t>(values.size()));
    for (int32_t v : values) PutInt(v);
    PutInt(shown);
    PutInt(resultMode);
    PutInt(resultVariable);
    PutInt(sizeValue);
    PutInt(cancelValue);
    PutInt(continuation);
}

void CSelectWin::Restore()
{
    items.clear();
    values.clear();
    uint32_t n = 0;
    ReadUInt(n);
    // Every text takes at least its length: a count beyond the record stops
    // where the record ends.
    for (uint32_t i = 0; i < n && Remaining() > 0; ++i) {
        uint32_t length = 0;
        ReadUInt(length);
        std::string text;
        // An item whose stated length exceeds what is left is kept as an empty text. Reading then
        // jumps to the buffer's end, which ends the loop.
        if (length <= static_cast<uint32_t>(Remaining())) {
            text.resize(length);
            ReadBytes(text.data(), static_cast<int32_t>(length));
            // Bytes from the first zero onward are dropped, so a restored text holds no embedded
            // zero.
            text.resize(std::find(text.begin(), text.end(), '\0') - text.begin());
        } else {
            readOffset = buffer.size;
        }
        items.push_back(std::move(text));
    }
    uint32_t v = 0;
    ReadUInt(v);
    // Values are read until their count or the record runs out, so values may end up shorter than
    // items.
    for (uint32_t i = 0; i < v && Remaining() > 0; ++i) {
        int32_t value = 0;
        ReadInt(value);
        values.push_back(value);
    }
    ReadInt(shown);
    ReadInt(resultMode);
    ReadInt(resultVariable);
    ReadInt(sizeValue);
    ReadInt(cancelValue);
    ReadInt(continuation);
    // The restored window is marked for drawing. hovered and the pending fields keep whatever they
    // held before.
    redraw = 1;
}

// --- PopupWindow -------------------------------------------------------------

PopupWindow::PopupWindow() = default;
PopupWindow::~PopupWindow() { ReleaseImages(); }

CSelectWin& PopupWindow::CopyFrom(const CSelectWin& other)
{
    if (this == &other) return *this;
    // Geometry arrives only when the source is also a PopupWindow. From any other window, only the
    // items and base fields are copied.
    if (const auto* p = dynamic_cast<const PopupWindow*>(&other)) {
        framePictureId = p->framePictureId;
        framePicture = p->framePicture;
        margin = p->margin;
        boxWidth = p->boxWidth;
        boxHeight = p->boxHeight;
        textX = p->textX;
        textY = p->textY;
        boxRight = p->boxRight;
        boxBottom = p->boxBottom;
        sizeComputed = p->sizeComputed;
        boxX = p->boxX;
        boxY = p->boxY;
        autoPosition = p->autoPosition;
    }
    // The base fields are copied after the geometry. This window's own continuation and
    // itemSpacing stay as they were.
    CopyBaseFields(other);
    return *this;
}

// Clearing the record first replaces whatever Store wrote. The eleven values must stay in the
// order RestoreExtra reads them. itemSpacing travels here because the base record leaves it out.
void PopupWindow::StoreExtra()
{
    ClearRecord();
    for (int32_t v : {boxWidth, boxHeight, textX, textY, boxRight, boxBottom, sizeComputed, boxX, boxY, itemSpacing,
                      autoPosition})
        PutInt(v);
}

void PopupWindow::RestoreExtra()
{
    for (int32_t* v : {&boxWidth, &boxHeight, &textX, &textY, &boxRight, &boxBottom, &sizeComputed, &boxX, &boxY,
                       &itemSpacing, &autoPosition})
        ReadInt(*v);
}

int32_t PopupWindow::ComputeBoxSize(int32_t characterStep, int32_t lineHeight)
{
    // Once measured, the size stays until sizeComputed is cleared, even if the items change.
    if (sizeComputed) return -1;
    int64_t widest = 0, height = 0;
    int32_t lines = 0;
    for (const std::string& item : items) {
        int64_t width = 0;
        // Each step covers two bytes, so one characterStep is counted per byte pair, not per byte.
        for (size_t i = 0; i < item.size(); i += 2) {
            const auto c0 = static_cast<uint8_t>(item[i]);
            const auto c1 = i + 1 < item.size() ? static_cast<uint8_t>(item[i + 1]) : uint8_t{0};
            // The scan stops at an item's first line end. Each item therefore adds exactly one
            // line height and takes the width of its first line. An item with no marker adds no
            // height.
            if (c0 == kItemLineEnd || c1 == kItemLineEnd) {
                height += lineHeight;
                ++lines;
                break;
            }
            width += characterStep;
        }
        widest = std::max(widest, width);
    }
    if (continuation) height += lineHeight;
    // Example: one item "AB" plus the marker, with characterStep 10, lineHeight 20 and margin 4,
    // gives width 10 and height 20. The box is then 10 + 10 + 20 = 40 wide and 20 + 4 = 24 high,
    // with the text at boxX + 4, boxY + 4.
    boxWidth = static_cast<int32_t>(widest + characterStep + 5 * static_cast<int64_t>(margin));
    boxHeight = static_cast<int32_t>(height + margin);
    textX = boxX + margin;
    textY = boxY + margin;
    sizeComputed = 1;
    return lines;
}

// The quad is destroyed before the texture. The texture gets its own Release call before its
// object is freed.
void PopupWindow::ReleaseImages()
{
    frameQuad.reset();
    if (frameTexture) frameTexture->Release();
    frameTexture.reset();
}

// --- SelectpopWindow ---------------------------------------------------------

SelectpopWindow::SelectpopWindow() = default;
SelectpopWindow::~SelectpopWindow() { ReleaseImages(); }

// As with PopupWindow, the picture and geometry fields arrive only from another SelectpopWindow.
// built is left alone.
CSelectWin& SelectpopWindow::CopyFrom(const CSelectWin& other)
{
    if (this == &other) return *this;
    if (const auto* p = dynamic_cast<const SelectpopWindow*>(&other)) {
        pictureId1 = p->pictureId1;
        pictureId2 = p->pictureId2;
        picture1 = p->picture1;
        originX = p->originX;
        originY = p->originY;
        textX = p->textX;
        textY = p->textY;
        firstRight = p->firstRight;
        firstBottom = p->firstBottom;
        boxX = p->boxX;
        boxY = p->boxY;
        itemCount = p->itemCount;
    }
    CopyBaseFields(other);
    return *this;
}

void SelectpopWindow::StoreExtra()
{
    ClearRecord();
    // built is stored here, unlike in CopyFrom. The order must match the one RestoreExtra reads.
    for (int32_t v : {originX, originY, textX, textY, firstRight, firstBottom, built, boxX, boxY, itemSpacing, itemCount})
        PutInt(v);
}

void SelectpopWindow::RestoreExtra()
{
    for (int32_t* v : {&originX, &originY, &textX, &textY, &firstRight, &firstBottom, &built, &boxX, &boxY, &itemSpacing,
                       &itemCount})
        ReadInt(*v);
}

// Zeroes built and itemCount, so no items count as built. positions is not cleared.
void SelectpopWindow::ReleaseImages()
{
    built = 0;
    itemCount = 0;
    itemQuads.clear();
    if (normalTexture) normalTexture->Release();
    if (highlightTexture) highlightTexture->Release();
    normalTexture.reset();
    highlightTexture.reset();
}
