#pragma once
// The save and load screen (engine mode 2): a full screen of slots drawn in
// the scene's slot-screen frame instead of the game. The save screen shows
// the 50 normal slots; the load screen adds the 50 quick slots on a second
// page, switched with a tab. Each page lists its slots in two columns of 25
// that scroll with the wheel, a scroll bar and its thumb; every entry is a
// picture of its own with the slot's thumbnail, number, date and preview,
// and a "New" mark on the page's newest save. A double click picks a slot.
// Only the entries on the screen have pictures: an entry that scrolls into
// view is composed then, into the texture of one that left it.
//
// The 13 pictures come from the layout of page 0 (see SlotPage):
//   0, 1   entry frame of the save and of the load screen (its size is the
//          entry size)
//   2, 3   scroll bar and its thumb
//   4      page frame of the save screen; 5, 6 of the load screen showing
//          page 0 and page 1
//   7, 8   tab of the load screen while page 1 and while page 0 is shown
//   9, 10  background of the save and of the load screen
//   11     highlight of the clicked entry
//   12     a corner picture, built but never placed

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Rect.h"
#include "save/SlotPage.h"

class CPicture;
class D3DScene;
class LZW;
class ModelObj;
class TextureData;
namespace plat::fonts {
class Font;
}

inline constexpr int32_t kSlotScreenPictures = 13;

class SlotList {
public:
    // Makes a texture of a picture (the compositor's way of doing it).
    using TextureMaker = std::function<TextureData*(const CPicture&)>;

    SlotList();
    ~SlotList();
    SlotList(const SlotList&) = delete;
    SlotList& operator=(const SlotList&) = delete;

    SlotPage& Page(int32_t i) { return pages_[i == 0 ? 0 : 1]; }
    const SlotPage& Page(int32_t i) const { return pages_[i == 0 ? 0 : 1]; }
    // The load screen shows both pages; the save screen only page 0.
    bool IsLoadScreen() const { return loadScreen_; }
    void SetLoadScreen(bool load) { loadScreen_ = load; }

    // --- The screen ------------------------------------------------------
    // Builds every sprite, and the pictures of the entries in view, for the
    // pages as the last scan left them; pictures that are missing leave
    // their sprite out. The pictures given are not needed afterwards. An
    // entry frame that cannot be drawn is named on the terminal through the
    // archive it came from.
    void Build(D3DScene* scene, const std::array<const CPicture*, kSlotScreenPictures>& pictures,
               const TextureMaker& makeTexture, LZW* archive);
    // Places the sprites for this frame: the entries that came into view
    // get their pictures, those that left give theirs up.
    void Draw();
    // Frees every sprite and texture and the thumbnails; the drag and the
    // hover end. Memory freed goes back to the system.
    void ReleaseImages();
    // The thumbnails of both pages go (they are read again by the next scan).
    void DropThumbnails();
    // Entries that hold a picture now (those in view when last drawn).
    int32_t EntriesComposed() const;

    // --- Input (the pointer in game pixels; -1, -1 when it left) ---------
    int32_t mouseX = 0, mouseY = 0;
    void GrabThumb();
    void DragThumb();
    // A left-button release: ends a drag, switches the page on the tab,
    // scrolls a page in the scroll bar's column, else marks the entry under
    // the pointer. Always 0.
    int HitTest();
    // A double click: the entry under the pointer (0 to 99, the quick slots
    // from 50), or -1; it becomes the selection.
    int32_t Select();
    // A signed wheel delta: one row a notch of 120, up for a positive one.
    void ScrollByWheel(int32_t delta);

    // --- What the screen shows and what was picked -------------------------
    // The slot picked by the last double click within its page, -1 none.
    int32_t SelectedIndex() const { return selection_.flag == 1 ? selection_.index : -1; }
    const SlotPage& SelectedPage() const { return pages_[selection_.page]; }
    int32_t HitIndex() const { return hitIndex_; }
    int32_t ShownPage() const { return shownPage_; }
    int32_t ScrollOffset() const { return scroll_.offset; }
    int32_t LargestScrollOffset() const { return static_cast<int32_t>(scroll_.largestOffset); }
    int32_t ThumbY() const { return scroll_.thumbY; }
    plat::Rect EntryRect(int32_t entry) const
    {
        return entry >= 0 && entry < kEntries ? entryRects_[static_cast<size_t>(entry)] : plat::Rect{};
    }
    // Whether the screen's sprites exist.
    bool Built() const { return sprites_.scene != nullptr; }

    // The text of an entry as it is drawn: "Data %02d %s" with the date of a
    // usable save, "Data.%02d %s" with the status line of any other.
    static std::string EntryHeading(const SlotEntry& entry);

private:
    static constexpr int32_t kEntries = 100;
    static constexpr int32_t kRows = 25;
    static constexpr int32_t kListTop = 60;
    static constexpr int32_t kRowGap = 6;

    // The scroll bar and the list's position under it.
    struct Scroll {
        int32_t offset = 0;
        int32_t thumbY = 0;
        int32_t grab = 0;
        int32_t dragging = 0;
        int32_t thumbLeft = 0, thumbRight = 0, thumbHeight = 0;
        int32_t barX = 0;
        int32_t pageStep = 0;
        // Thumb pixels a row; 0 when the list does not scroll.
        float ratio = 0.f;
        float track = 0.f;
        float largestOffset = 0.f;
    };
    struct Selection {
        int32_t index = -1;
        int32_t flag = 0;
        int32_t page = 0;
    };
    // The sprites in the scene's slot-screen objects 1 to 8, and the
    // textures they show.
    struct Sprites {
        D3DScene* scene = nullptr;
        std::unique_ptr<ModelObj> entries, bar, thumb, frame, tab, background, highlight, corner;
        std::vector<std::unique_ptr<TextureData>> textures;
        // An entry's picture while it is in view (else null), and the
        // textures of entries that left the view, for the next to come in.
        std::vector<std::unique_ptr<TextureData>> entryTextures, spareEntries;
        // The entry frame over white, blue, green, red and alpha a pixel,
        // that each entry starts from, and the entry being composed.
        std::vector<uint8_t> entryBase, entryWork;
        std::unique_ptr<plat::fonts::Font> font;
        int32_t entryWidth = 0, entryHeight = 0;
        int32_t entryCount = 0;
        int32_t cornerShown = 0;
        int32_t sceneWidth = 0, sceneHeight = 0;
    };

    void ClampScroll();
    plat::Rect ThumbRect() const;
    int32_t RowHeight() const { return sprites_.entryHeight + kRowGap; }
    void BuildEntries(const CPicture* frame, LZW* archive);
    void LinkSceneObjects();
    // Where entry k of the shown page lies on the screen this frame.
    plat::Rect EntryPlace(int32_t k) const;
    bool InView(const plat::Rect& r) const;
    // Composes entry k into a texture of its own unless it has one.
    void ComposeEntry(int32_t k);
    // Entry k gives its texture to the spares.
    void RetireEntry(int32_t k);
    // The entries in view get their pictures, the others give them up.
    void ShowEntriesInView();
    // Frees the sprites and textures (Build starts with this).
    void FreeImages();

    SlotPage pages_[2];
    bool loadScreen_ = false;
    int32_t shownPage_ = 0;
    int32_t hitIndex_ = -1;
    int32_t tabHover_ = 0;
    plat::Rect tabRect_;
    std::array<plat::Rect, kEntries> entryRects_{};
    Scroll scroll_;
    Selection selection_;
    Sprites sprites_;
};
