#pragma once
// The choice windows: the items the reader chooses among, each a text and a
// value. CSelectWin holds the text choices drawn in the message window
// (kinds 1 and 2), PopupWindow those drawn on a framed box (kind 3) and
// SelectpopWindow those drawn on button pictures (kind 4). The message
// window holds the live windows, the executive a backup of each.
//
// Item texts are CP932 bytes; every line of an item ends with the byte 0xFE.
//
// Stored record of all three (32-bit little-endian): the item count and
// each text as a length and its bytes, the value count and the values, then
// the shown flag, result mode, result variable, size value, cancel value and
// continuation flag. The two popups add a second record of their own
// geometry (StoreExtra).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/CData.h"
#include "common/ScriptLine.h"

class CPicture;
class ModelObj;
class TextureData;

class CSelectWin : public CData {
public:
    CSelectWin() = default;
    ~CSelectWin() override = default;
    CSelectWin(const CSelectWin&) = delete;
    CSelectWin& operator=(const CSelectWin&) = delete;

    void Store() override;
    void Restore() override;
    // The items and every field from the pending value to the item spacing.
    virtual CSelectWin& CopyFrom(const CSelectWin& other);

    // Closed for the next opening: no items, nothing pending, not shown;
    // the result variable, the result mode and the size value stay.
    void Reset();
    // A text line of the script while the window collects items: a new item
    // with the pending value when one is pending, else a continuation of
    // the last item. Other lines are ignored.
    void AddItemFromLine(const ScriptLine& line);

    std::vector<std::string> items;
    std::vector<int32_t> values;
    int32_t pendingValue = 0;
    int32_t resultVariable = 0;
    int32_t shown = 0;
    int32_t hovered = -1;
    int32_t redraw = 1;
    int32_t newItemPending = 0;
    // 1 the chosen value goes to the result variable, 2 it is a line to jump
    // to, 0 closed.
    int32_t resultMode = 0;
    int32_t sizeValue = 0;
    // The value a cancel gives; -1 when the window cannot be cancelled.
    int32_t cancelValue = -1;
    // A text line was appended to an existing item.
    int32_t continuation = 0;
    // Added below each item when drawing.
    int32_t itemSpacing = 0;

protected:
    // The base fields from the pending value to the cancel value.
    void CopyBaseFields(const CSelectWin& other);
};

// Kind 3: text items on a framed box, placed by the opening command or
// centred on the screen from the frame picture's size.
class PopupWindow : public CSelectWin {
public:
    PopupWindow();
    ~PopupWindow() override;

    // The geometry, the items and the base fields up to the cancel value;
    // not the frame objects, the continuation flag or the item spacing.
    CSelectWin& CopyFrom(const CSelectWin& other) override;
    // The box geometry, 11 values, in a record of its own.
    void StoreExtra();
    void RestoreExtra();
    // The number of item lines; each line of an item adds a line height, a
    // continuation one more, and the widest item sets the width. Measured
    // once: -1 while the size computed flag is set.
    int32_t ComputeBoxSize(int32_t characterStep, int32_t lineHeight);
    // The frame quad and its texture destroyed (the caller takes the quad
    // out of the scene first).
    void ReleaseImages();

    int32_t framePictureId = -1;
    // Borrowed from the picture cache.
    CPicture* framePicture = nullptr;
    int32_t margin = 0;
    int32_t boxWidth = 0, boxHeight = 0;
    // Where the first item's text starts.
    int32_t textX = 0, textY = 0;
    int32_t boxRight = 0, boxBottom = 0;
    int32_t sizeComputed = 0;
    // Where the frame is placed.
    int32_t boxX = 0, boxY = 0;
    int32_t autoPosition = 0;
    std::unique_ptr<ModelObj> frameQuad;
    std::unique_ptr<TextureData> frameTexture;
};

// Kind 4: one button picture per item, its text centred on it.
class SelectpopWindow : public CSelectWin {
public:
    SelectpopWindow();
    ~SelectpopWindow() override;

    // The picture ids, the normal picture, the geometry, the item count,
    // the items and the base fields up to the cancel value; not the quads,
    // the textures, the built flag, the continuation flag or the spacing.
    CSelectWin& CopyFrom(const CSelectWin& other) override;
    // Geometry, built flag, box position, spacing and item count: 11 values.
    void StoreExtra();
    void RestoreExtra();
    // The item quads and both textures destroyed (the caller takes the quads
    // out of the scene first); no items built.
    void ReleaseImages();

    // Picture 1 is the normal button, picture 2 the highlighted one.
    int32_t pictureId1 = -1, pictureId2 = -1;
    // Borrowed from the picture cache.
    CPicture* picture1 = nullptr;
    CPicture* picture2 = nullptr;
    // The column's origin, where the item texts start, and the right and
    // bottom of the first button.
    int32_t originX = 0, originY = 0;
    int32_t textX = 0, textY = 0;
    int32_t firstRight = 0, firstBottom = 0;
    // The position the opening command gave.
    int32_t boxX = 0, boxY = 0;
    // The item quads exist (laid out).
    int32_t built = 0;
    int32_t itemCount = 0;
    std::vector<std::unique_ptr<ModelObj>> itemQuads;
    // Where each item quad is placed.
    std::vector<std::pair<int32_t, int32_t>> positions;
    std::unique_ptr<TextureData> normalTexture, highlightTexture;
};
