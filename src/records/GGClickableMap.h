#pragma once
// A clickable map: a page of buttons hit by their rectangles or through a
// key picture whose pixel bytes name the buttons. The selection pages of the
// choice commands and the message window's button bars are clickable maps;
// the compositor draws their buttons by state and the executive turns hits
// into actions.
//
// Map entry (little-endian 32-bit words, read only as far as the entry goes):
//   own layer; three counted lists (the first the extra layers); a button
//   count and the button records; a counted tail list; the window rectangle
//   as top, left, bottom, right; the cancel value, the PageUp and PageDown
//   values and the key picture's entry number in table 'o' (-1 none).
// Button record:
//   layer; rectangle as top, left, bottom, right (the top is the key in a
//   map hit through its key picture); for each of the four states a count
//   and that many (image index, key) pairs; value, script id, snapshot flag,
//   disabled-while-a-choice-is-open flag, start-selected flag, hover sound,
//   auto-mode condition.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/CData.h"
#include "common/GrowBuffer.h"
#include "records/HitRegion.h"

// The states of a button, each with its own entries.
enum ButtonState : int32_t {
    kButtonHover = 0,
    kButtonNormal = 1,
    kButtonFixed = 2,
    kButtonAuto = 3,
};

// The entries of one state: (image index, key) pairs of the button's layer,
// held side by side.
struct ButtonEntries {
    std::vector<int32_t> images, keys;
    // Only pairs that both lists hold count.
    size_t Count() const { return images.size() < keys.size() ? images.size() : keys.size(); }
};

// The key picture of a map hit through it: one key byte a pixel, rows of
// width bytes, the top row first. The archive decodes it from table 'o'.
struct KeyPicture {
    int32_t width = 0, height = 0;
    GrowBuffer keys{1};
};

// One button of a clickable map.
struct BottonGG {
    BottonGG() { Reset(); }
    // Every field to its start; the entries emptied.
    void Reset();
    // Room for n more scratch bytes, growing by 128.
    void Reserve(int32_t n);
    // Everything but the spare word.
    BottonGG& CopyFrom(const BottonGG& other);
    ButtonEntries& Entries(int32_t state) { return entries[static_cast<size_t>(state & 3)]; }
    const ButtonEntries& Entries(int32_t state) const { return entries[static_cast<size_t>(state & 3)]; }

    int32_t layer = -1;
    plat::Rect rect;
    std::array<ButtonEntries, 4> entries;
    // The answer the button gives (-1 none) and the script it enters (-1
    // none).
    int32_t value = -1;
    int32_t scriptId = -1;
    int32_t state = kButtonNormal;
    // A click builds the save image before the button's script runs.
    int32_t snapshot = 0;
    int32_t disabledWhileChoice = 0;
    GrowBuffer bytes{128};
    int32_t spare = 0;
    // Set by the mark command; a value-form page answers only to marked
    // buttons.
    int32_t mark = 0;
    // The button starts in the fixed state.
    int32_t startSelected = 0;
    int32_t hoverSound = -1;
    // The button's position in its map.
    int32_t index = -1;
    // The button's pictures must be drawn again.
    int32_t changed = 0;
    // 0 always, 1 only while auto mode is off, 2 only while it is on.
    int32_t autoCondition = 0;
};

class GGClickableMap : public CData {
public:
    GGClickableMap() { Clear(); }

    // The result variable, then the stored word.
    void Store() override;
    void Restore() override;

    // The buttons, the scratch bytes, the update region and the tail list
    // emptied, every field to its start; the three value lists stay.
    void Clear();
    // Appends what the entry holds; a word that lies beyond the buffer's
    // fill count is not read and its field keeps its value.
    void Load(const GrowBuffer& entry);
    // The button whose key stands in the key picture at the point; with
    // markedOnly only marked buttons answer. -1 for none, for y < 1 and for
    // points outside the key picture.
    int32_t HitTest(int32_t x, int32_t y, int32_t markedOnly) const;
    // The page closes: marks cleared, every button back to its start state,
    // the key picture released, no hover and no transition.
    void ClosePage();

    int32_t shown = 0;
    int32_t ownLayer = -1;
    std::vector<BottonGG> buttons;
    std::vector<int32_t> extraLayers;
    // The entry's second and third value lists: kept, nothing reads them;
    // their role is unknown.
    std::vector<int32_t> unusedList3, unusedList2;
    GrowBuffer bytes{1024};
    // Every button's rectangle, in button order.
    HitRegion updateRegion;
    int32_t entryNumber = -1;
    // The page's index in the executive's list of pages.
    int32_t pageIndex = -1;
    int32_t resultVariable = -1;
    int32_t hoverIndex = -1;
    int32_t transition = 0;
    // 1 until the page's layers are placed by a show or a hover update.
    int32_t unbuilt = 1;
    // The button that starts selected; the hover marking leaves it alone.
    int32_t fixedButton = -1;
    int32_t built = 0;
    int32_t cancelValue = -1;
    int32_t pageUpValue = -1;
    int32_t pageDownValue = -1;
    std::vector<int32_t> tailList;
    int32_t pointerOutside = 0;
    // The key picture: its entry in table 'o' (-1: the buttons are hit by
    // their rectangles) and, once loaded, the picture, owned by the map.
    int32_t hitPictureEntry = -1;
    std::unique_ptr<KeyPicture> hitPicture;
    // The page's transparency: 0 as drawn, 255 fully transparent.
    uint8_t alpha = 0;
    // The sliding area; empty for a page that does not slide.
    plat::Rect windowRect;
    // The tick redraws the buttons in their normal pictures.
    int32_t hoverUpdateRequest = 0;
};
